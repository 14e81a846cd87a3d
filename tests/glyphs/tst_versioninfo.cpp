// SPDX-License-Identifier: MIT
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include "glyphs/programsection.h"
#include "glyphs/versionblock.h"
#include "glyphs/vqzversioninfo.h"

using namespace glyphs;

namespace {

VersionBlockContents sampleContents()
{
    VersionBlockContents c;
    c.language = 0x0409;
    c.codePage = 0x04B0;
    c.strings = {
        {"FileVersion", "2.3.4.5"}, {"Empty", ""}, {"Comments", "\u00e1rv\u00edzt\u0171r\u0151"}};
    return c;
}

// A component that reads a given block instead of the program's own.
class BlockVersionInfo : public TVqzVersionInfo {
public:
    // The lambda captures the block by value, so each call returns its own copy and the array
    // passed in may go away after construction; an empty array stands for a program with no block
    // at all.
    explicit BlockVersionInfo(const QByteArray& block)
        : TVqzVersionInfo(nullptr, [block] { return block; })
    {}
};

// Takes the bytes by value, so each test row gets its own damaged copy while the original stays
// intact; the two bytes at offset are overwritten in little-endian order, and offset + 2 must not
// pass the end of the array.
QByteArray patched16(QByteArray bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

}  // namespace

class TestVersionInfo : public QObject {
    Q_OBJECT
private slots:
    // This test program carries iconscope's block, as the program does.
    void propertiesOfTheRealBlock()
    {
        TVqzVersionInfo info;
        // Lang gives the language and code page as eight upper-case hex digits, and that key
        // chooses the string table every getter below reads.
        QCOMPARE(info.Lang(), QStringLiteral("040E04E2"));
        QCOMPARE(info.FileVersion(), QStringLiteral("1.0.0.7"));
        QCOMPARE(info.ProductVersion(), QStringLiteral("1.0.0.0"));
        QCOMPARE(info.LegalTradeMark(), QString(""));
        QCOMPARE(info.FileDescription(), QStringLiteral("Iconscope"));
        QCOMPARE(info.ProductName(), QStringLiteral("Iconscope"));
        QCOMPARE(info.InternalName(), QStringLiteral("iconscope"));
        // Stored as "OriginalFilename": keys match without regard to case.
        QCOMPARE(info.OriginalFileName(), QStringLiteral("iconscope.exe"));
        // Only checked to be nonempty and not its own key name, since unknownLanguageReadsKeys
        // shows that a missing entry comes back as the name of its key.
        QVERIFY(!info.CompanyName().isEmpty() && info.CompanyName() != "CompanyName");
        // The same value must also be reachable through QObject::property, which finds only
        // properties declared to Qt's meta-object system.
        QCOMPARE(info.property("FileVersion").toString(), QStringLiteral("1.0.0.7"));
    }

    void unknownLanguageReadsKeys()
    {
        TVqzVersionInfo info;
        // The block has no table for this language, so each getter falls back to its key name;
        // this also shows the spellings "LegalTrademarks" and "LegalCopyright" behind
        // LegalTradeMark and LegalCopyRight.
        info.setLang(QStringLiteral("040904B0"));
        QCOMPARE(info.CompanyName(), QStringLiteral("CompanyName"));
        QCOMPARE(info.LegalTradeMark(), QStringLiteral("LegalTrademarks"));
        QCOMPARE(info.LegalCopyRight(), QStringLiteral("LegalCopyright"));
        QCOMPARE(info.FileVersion(), QStringLiteral("FileVersion"));
        info.setLang(QStringLiteral("040e04e2"));  // case does not count
        QCOMPARE(info.FileVersion(), QStringLiteral("1.0.0.7"));
    }

    void longLanguageIsCut()
    {
        TVqzVersionInfo info;
        // Everything past eight characters is dropped: "040E04E2XY" keeps "040E04E2", and that key
        // still finds the program's table.
        info.setLang(QStringLiteral("040E04E2XY"));
        QCOMPARE(info.Lang(), QStringLiteral("040E04E2"));
        QCOMPARE(info.FileVersion(), QStringLiteral("1.0.0.7"));
    }

    void noBlockLeavesFieldsEmpty()
    {
        // With no block at all the getters give empty strings, not key names; damagedBlocks shows
        // that a nonempty but unreadable block gives key names instead.
        BlockVersionInfo info{QByteArray()};
        QCOMPARE(info.FileVersion(), QString());
        QCOMPARE(info.Comments(), QString());
    }

    void writtenValuesReadBack()
    {
        const QByteArray block = writeVersionBlock(sampleContents());
        // The written block is padded to a multiple of four bytes, and its first little-endian
        // 16-bit word holds the block's whole length.
        QCOMPARE(block.size() % 4, 0);
        QCOMPARE(qFromLittleEndian<quint16>(block.constData()), quint16(block.size()));
        QCOMPARE(queryVersionValue(block, "StringFileInfo\\040904B0\\FileVersion"), "2.3.4.5");
        // Every part of the path is matched without regard to case.
        QCOMPARE(queryVersionValue(block, "stringfileinfo\\040904b0\\fileversion"), "2.3.4.5");
        QCOMPARE(queryVersionValue(block, "StringFileInfo\\040904B0\\Comments"),
                 QString("\u00e1rv\u00edzt\u0171r\u0151"));
        QCOMPARE(queryVersionValue(block, "StringFileInfo\\040904B0\\Empty"), QString(""));
        QVERIFY(!queryVersionValue(block, "StringFileInfo\\040904B0\\Missing"));
        // Only the table named in the path is searched, so a table for another language is never
        // used as a fallback.
        QVERIFY(!queryVersionValue(block, "StringFileInfo\\040E04E2\\FileVersion"));
        // A leading backslash makes the lookup fail; it is not read as the root.
        QVERIFY(!queryVersionValue(block, "\\StringFileInfo\\040904B0\\FileVersion"));

        BlockVersionInfo info{block};
        info.setLang(QStringLiteral("040904B0"));
        QCOMPARE(info.FileVersion(), QStringLiteral("2.3.4.5"));
        // Even with a readable block, a key missing from the table falls back to its name.
        QCOMPARE(info.ProductName(), QStringLiteral("ProductName"));
    }

    // A damaged block finds nothing and never reads outside its bytes.
    void damagedBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        const QByteArray good = writeVersionBlock(sampleContents());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << good.left(3);
        QTest::newRow("cut in the root key") << good.left(20);
        QTest::newRow("cut in the fixed part") << good.left(60);
        QTest::newRow("cut in the strings") << good.left(good.size() - 60);
        // Offset 0 holds the root's total length, as writtenValuesReadBack checks; offset 2,
        // patched below, is the length the row name calls the fixed part.
        QTest::newRow("root longer than the bytes") << patched16(good, 0, 0xffff);
        QTest::newRow("root shorter than its header") << patched16(good, 0, 4);
        QTest::newRow("root length zero") << patched16(good, 0, 0);
        QTest::newRow("fixed part longer than the root") << patched16(good, 2, 0xfff0);
        // Keeps 40 bytes and sets the low byte of every 16-bit unit from offset 6 to 39 to 'A', so
        // no unit there is zero. The root length then becomes 40, and the key scan must stop at
        // the block's end.
        QByteArray noTerminator = good.left(40);
        for (int i = 6; i < 40; i += 2)
            noTerminator[i] = 'A';
        QTest::newRow("key without its zero") << patched16(noTerminator, 0, 40);
        // StringFileInfo starts right after the 92-byte root header and fixed part.
        QTest::newRow("child longer than its parent") << patched16(good, 92, 0xfff0);
        QTest::newRow("child length zero") << patched16(good, 92, 0);
        // An odd length of 7, so the parser can count on neither even lengths nor room for a child
        // header.
        QTest::newRow("child length odd and tiny") << patched16(good, 92, 7);
        // All 0xff bytes give a root length of 0xffff, far past 512 bytes; all zero bytes give a
        // root length of zero.
        QTest::newRow("garbage") << QByteArray(512, '\xff');
        QTest::newRow("zeros") << QByteArray(512, '\0');
    }
    void damagedBlocks()
    {
        QFETCH(QByteArray, block);
        QVERIFY(!queryVersionValue(block, "StringFileInfo\\040904B0\\FileVersion"));
        BlockVersionInfo info{block};
        info.setLang(QStringLiteral("040904B0"));
        // Any nonempty block counts as present, however damaged, so the getter falls back to the
        // key name; only the empty row gives an empty string.
        QCOMPARE(info.FileVersion(), block.isEmpty() ? QString() : QStringLiteral("FileVersion"));
    }

    void programFileCarriesTheBlock()
    {
        // ICONSCOPE_PATH comes from the build; the same section name kVersionSectionName is used
        // when reading the test program itself further down.
        const QByteArray block =
            readElfSection(QStringLiteral(ICONSCOPE_PATH), kVersionSectionName);
        QCOMPARE(queryVersionValue(block, "StringFileInfo\\040E04E2\\FileVersion"), "1.0.0.7");
        // Only presence is checked: paths outside StringFileInfo resolve too.
        QCOMPARE(queryVersionValue(block, "VarFileInfo\\Translation").has_value(), true);
        // An unknown section name gives an empty array.
        QVERIFY(readElfSection(QStringLiteral(ICONSCOPE_PATH), "no such section").isEmpty());
    }

    // Damaged program files give no section; nothing outside the file is read.
    void damagedProgramFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The test program carries the block too (see propertiesOfTheRealBlock), so its own bytes
        // serve as a well-formed file to damage.
        QFile self(QCoreApplication::applicationFilePath());
        QVERIFY(self.open(QIODevice::ReadOnly));
        const QByteArray good = self.readAll();
        // Makes sure the undamaged file yields the section, so every empty result in
        // damagedProgramFiles comes from the damage alone.
        QVERIFY(!readElfSection(QCoreApplication::applicationFilePath(), kVersionSectionName)
                     .isEmpty());
        // Works like patched16 but writes an 8-byte field into a fresh copy of good for each row.
        const auto patched64 = [&good](int offset, quint64 value) {
            QByteArray bytes = good;
            qToLittleEndian(value, bytes.data() + offset);
            return bytes;
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a program") << QByteArray("#!/bin/sh\necho hello\n");
        QTest::newRow("header only") << good.left(64);
        QTest::newRow("cut before the section table") << good.left(good.size() / 2);
        // In the ELF64 header, 0x28 holds the section table offset, 0x3A the entry size, 0x3C the
        // section count and 0x3E the index of the section-name table.
        QTest::newRow("section table past the end") << patched64(0x28, 0x7ffffffffffffff0ull);
        // An all-ones offset makes offset plus size wrap past 2^64, so the bounds check must hold
        // even when the sum wraps.
        QTest::newRow("section table offset wraps") << patched64(0x28, ~0ull);
        QTest::newRow("section count huge") << patched16(good, 0x3C, 0xffff);
        QTest::newRow("names index out of range") << patched16(good, 0x3E, 0xfffe);
        // ELF64 section entries are 64 bytes long, so a stated size of 40 must be rejected and not
        // used as the stride.
        QTest::newRow("entry size wrong") << patched16(good, 0x3A, 40);
        QByteArray bigEndian = good;
        // Byte 5 of the ELF identification gives the data encoding, and 2 marks big-endian.
        bigEndian[5] = 2;
        QTest::newRow("big-endian") << bigEndian;
        // Every section's offset and size made absurd.
        QByteArray wild = good;
        // Reads the table offset and count from the good file, then sets each 64-byte entry's
        // offset field (byte 24) to just under 2^64 and its size field (byte 32) to a huge value.
        // These writes rely on the table lying inside the undamaged file.
        const quint64 table = qFromLittleEndian<quint64>(good.constData() + 0x28);
        const quint16 count = qFromLittleEndian<quint16>(good.constData() + 0x3C);
        for (quint16 i = 0; i < count; ++i) {
            qToLittleEndian(~0ull - 8, wild.data() + table + i * 64 + 24);
            qToLittleEndian(0x7fffffffffffull, wild.data() + table + i * 64 + 32);
        }
        QTest::newRow("sections past the end") << wild;
        QByteArray names = good;
        for (quint16 i = 0; i < count; ++i)
            qToLittleEndian(quint32(0xfffffff0), names.data() + table + i * 64);
        QTest::newRow("names past the name table") << names;
    }
    void damagedProgramFiles()
    {
        QFETCH(QByteArray, file);
        // QBuffer turns the bytes into a device that readElfSection can read, so damaged images
        // need no files on disk.
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(readElfSection(buffer, kVersionSectionName).isEmpty());
    }
};

QTEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
