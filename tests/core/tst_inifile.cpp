// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/inifile.h"
#include "testfiles.h"

using sw::IniFile;

namespace {

using testsupport::readAll;

// Byte strings with NULs in them, without counting by hand.
template <qsizetype N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the terminating NUL of the literal, so N - 1 keeps every byte before it, including
    // embedded NULs that a plain const char* constructor would stop at; for example,
    // bytes("a\x00b") has N = 4 and yields the 3 bytes a, NUL, b.
    return QByteArray(text, N - 1);
}

}  // namespace

// Each private slot is a Qt Test case, and a slot whose name ends in _data supplies the rows for
// the slot of the same name without that suffix; init() runs before every test function and before
// every data row.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // Gives every test and row a fresh, empty temporary folder and a path inside it, so no case
    // sees a file left by another.
    void init();

    void writeKeepsOtherBytes_data();
    void writeKeepsOtherBytes();
    void writeIntegerAndFlag();

    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void listsSectionsKeysAndLines();
    void roundTripsNonAsciiAndBlanks();
    void undecodableValueWrittenBackKeepsItsBytes();

    void refusedWrites_data();
    void refusedWrites();
    void readOnlyFileSystem();
    void replacesFileAtomically();
    void lockedFileIsNotWritten();
    void concurrentWritersLoseNothing();

private:
    // Path of the ini file under test; it points into m_dir and is reset by init().
    QString m_path;
    // Held by pointer so init() can replace it; destroying the old QTemporaryDir removes the
    // previous folder and all files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is set here and no file is created, so rows such as "new file" start with the
    // file absent.
    m_path = m_dir->filePath(QStringLiteral("report.pr"));
}

// In each row, exists says whether before is written to disk first, and after is the exact byte
// content expected after one writeString of section/key/value; together the rows pin down that a
// write touches only the matching value or inserts one line, leaving every other byte alone.
void TestIniFile::writeKeepsOtherBytes_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // With no file on disk, the write creates it with a header line and a key line, both ended by
    // LF.
    QTest::newRow("new file") << false << QByteArray() << "REPORT"
                              << "Name"
                              << "Sales" << QByteArray("[REPORT]\nName=Sales\n");
    // An empty value still writes the key as "SQL=", rather than leaving the key out.
    QTest::newRow("empty string is bare key=") << false << QByteArray() << "SQL"
                                               << "SQL"
                                               << "" << QByteArray("[SQL]\nSQL=\n");
    QTest::newRow("empty existing file") << true << QByteArray() << "A"
                                         << "k"
                                         << "v" << QByteArray("[A]\nk=v\n");
    // Only the text after '=' on the matching line changes; the CRLF endings, the leading comment,
    // the indented Path line and the blank line are kept byte for byte.
    QTest::newRow("rewrite keeps place, CRLF and comments")
        << true
        << QByteArray(
               "; made by hand\r\n[REPORT]\r\nName=old\r\n  Path = c:\\x  "
               "\r\n\r\n[SQL]\r\nOnOff=1\r\n")
        << "REPORT"
        << "Name"
        << "new"
        << QByteArray(
               "; made by hand\r\n[REPORT]\r\nName=new\r\n  Path = c:\\x  "
               "\r\n\r\n[SQL]\r\nOnOff=1\r\n");
    QTest::newRow("names match without case, file's spelling kept")
        << true << QByteArray("[report]\nNAME=a\n") << "REPORT"
        << "Name"
        << "b" << QByteArray("[report]\nNAME=b\n");
    // The key's own leading part "  x  =" is kept, but the old value and the blanks around it are
    // replaced by the bare new value, so "  x  =  1  " becomes "  x  =2".
    QTest::newRow("odd spacing before the value kept")
        << true << QByteArray("[ A ]\n  x  =  1  \n") << "a"
        << "X"
        << "2" << QByteArray("[ A ]\n  x  =2\n");
    // A new key goes right after the last key line of its section, ahead of the blank and comment
    // lines that follow it, not just before the next header.
    QTest::newRow("new key right after the section's last key")
        << true << QByteArray("[A]\nx=1\n\n; tail\n[B]\ny=2\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\nx=1\nz=3\n\n; tail\n[B]\ny=2\n");
    // When the section has no key yet, the new line goes directly under the header, before the
    // comment.
    QTest::newRow("new key in a section without keys")
        << true << QByteArray("[A]\n; only a comment\n[B]\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\nz=3\n; only a comment\n[B]\n");
    // A new section is appended at the end of the file and uses the file's CRLF endings for both
    // of its lines.
    QTest::newRow("new section at the end, CRLF file")
        << true << QByteArray("[A]\r\nx=1\r\n") << "B"
        << "k"
        << "v" << QByteArray("[A]\r\nx=1\r\n[B]\r\nk=v\r\n");
    // A line break is added to the unterminated last line before the new key, and the new key line
    // itself ends in LF.
    QTest::newRow("new key, no final line break") << true << QByteArray("[A]\nx=1") << "A"
                                                  << "y"
                                                  << "2" << QByteArray("[A]\nx=1\ny=2\n");
    QTest::newRow("new section, no final line break") << true << QByteArray("[A]\nx=1") << "B"
                                                      << "k"
                                                      << "v" << QByteArray("[A]\nx=1\n[B]\nk=v\n");
    // Only the first section matching "A" without case, and the first x inside it, are rewritten;
    // the later x=2 and the whole [a] section keep their old values.
    QTest::newRow("duplicates: first section and first key win")
        << true << QByteArray("[A]\nx=1\nx=2\n[a]\nx=3\n") << "A"
        << "x"
        << "9" << QByteArray("[A]\nx=9\nx=2\n[a]\nx=3\n");
    QTest::newRow("key with a blank")
        << true << QByteArray("[REPORT]\nEXCEL FORM=0\nFrom=1\n") << "REPORT"
        << "EXCEL FORM"
        << "1" << QByteArray("[REPORT]\nEXCEL FORM=1\nFrom=1\n");
    // "[A" without a closing ] does not open a section, so no section A is found and a new [A] is
    // appended; the x=1 under the junk line is left untouched.
    QTest::newRow("header without ] is junk, kept") << true << QByteArray("[A\nx=1\n") << "A"
                                                    << "x"
                                                    << "2" << QByteArray("[A\nx=1\n[A]\nx=2\n");
    // A key above every header belongs to no section, so writing A/x adds a new x under [A]
    // instead of changing the top line.
    QTest::newRow("key before any section is not in a section")
        << true << QByteArray("x=1\n[A]\n") << "A"
        << "x"
        << "2" << QByteArray("x=1\n[A]\nx=2\n");
    // A ';' line is a comment even when it holds '='; since [A] then has no keys, the new key goes
    // directly under the header, ahead of the comment.
    QTest::newRow("comment that looks like a key is not a key")
        << true << QByteArray("[A]\n;x=1\n") << "A"
        << "x"
        << "2" << QByteArray("[A]\nx=2\n;x=1\n");
    // bytes() keeps the NULs; the junk line and the bin value, with its control bytes and CR
    // before LF, must come back unchanged next to the rewritten x.
    QTest::newRow("binary junk and NUL bytes survive")
        << true << bytes("\x00\xff\xfe\x01\n[A]\nbin=\x01\x02\x00z\r\nx=1\n") << "A"
        << "x"
        << "2" << bytes("\x00\xff\xfe\x01\n[A]\nbin=\x01\x02\x00z\r\nx=2\n");
    // A UTF-8 byte-order mark before the first header is kept, and the header after it is still
    // recognised.
    QTest::newRow("byte-order mark kept") << true << QByteArray("\xEF\xBB\xBF[A]\nx=1\n") << "A"
                                          << "x"
                                          << "2" << QByteArray("\xEF\xBB\xBF[A]\nx=2\n");
    // In a file holding only the byte-order mark, the new section is written after the mark, not
    // in front of it.
    QTest::newRow("byte-order mark alone, new section")
        << true << QByteArray("\xEF\xBB\xBF") << "A"
        << "k"
        << "v" << QByteArray("\xEF\xBB\xBF[A]\nk=v\n");
    // A 200000-byte line ahead of the section checks that no line-length limit truncates or drops
    // it on rewrite.
    const QByteArray longLine(200000, 'q');
    QTest::newRow("very long line survives") << true << QByteArray(longLine + "\n[A]\nx=1\n") << "A"
                                             << "y"
                                             << "2" << QByteArray(longLine + "\n[A]\nx=1\ny=2\n");
}

// Compares the whole file byte for byte after a single write, then reads the value back through
// the same object; "<default>" would come back only if the written key could not be found again.
void TestIniFile::writeKeepsOtherBytes()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // When exists is false the path stays absent; "empty existing file" instead writes zero bytes,
    // so an empty file and a missing one are both covered.
    if (exists)
        QVERIFY(testsupport::writeFile(m_path, before));
    IniFile ini(m_path);
    // QVERIFY2 prints errorString(), so a failing row shows why the write was refused.
    QVERIFY2(ini.writeString(section, key, value), qPrintable(ini.errorString()));
    QCOMPARE(readAll(m_path), after);
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), value);
}

// writeInteger writes a signed decimal, and writeBool writes 1 or 0; each new section is appended
// after the previous ones, in the order the writes happen.
void TestIniFile::writeIntegerAndFlag()
{
    IniFile ini(m_path);
    QVERIFY(ini.writeInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), -12));
    QVERIFY(ini.writeBool(QStringLiteral("SQL"), QStringLiteral("OnOff"), true));
    QVERIFY(ini.writeBool(QStringLiteral("REPORT"), QStringLiteral("Alias"), false));
    QCOMPARE(readAll(m_path),
             QByteArray("[FormSize]\nROW=-12\n[SQL]\nOnOff=1\n[REPORT]\nAlias=0\n"));
}

// In each row, expected is the "<default>" fallback whenever the lookup must miss.
void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString def = QStringLiteral("<default>");
    QTest::newRow("missing section") << QByteArray("[A]\nx=1\n") << "B"
                                     << "x" << def;
    QTest::newRow("missing key") << QByteArray("[A]\nx=1\n") << "A"
                                 << "y" << def;
    QTest::newRow("key in another section") << QByteArray("[A]\n[B]\nx=1\n") << "A"
                                            << "x" << def;
    // A key that is present with an empty value returns "", not the default.
    QTest::newRow("bare key= is empty, not default") << QByteArray("[A]\nx=\n") << "A"
                                                     << "x"
                                                     << "";
    QTest::newRow("without case") << QByteArray("[report]\nexcel=c:\\A.xls\n") << "REPORT"
                                  << "Excel"
                                  << "c:\\A.xls";
    // Blanks and tabs around the header name, the key and the value are trimmed, and the CR before
    // LF is dropped; the blank inside "a b" is kept.
    QTest::newRow("blanks and tabs trimmed") << QByteArray("  [ A ]  \n\t x \t= a b \t\r\n") << "A"
                                             << "x"
                                             << "a b";
    QTest::newRow("first key wins") << QByteArray("[A]\nx=1\nX=2\n") << "A"
                                    << "x"
                                    << "1";
    // Only the first section matching A without case is searched, so the x in the later [a] is not
    // found; duplicate sections are not merged.
    QTest::newRow("first section wins") << QByteArray("[A]\ny=1\n[a]\nx=2\n") << "A"
                                        << "x" << def;
    QTest::newRow("key with blank") << QByteArray("[REPORT]\nEXCEL FORM=1\n") << "REPORT"
                                    << "EXCEL FORM"
                                    << "1";
    // The value is everything after the first '='; later '=' and ';' characters belong to the
    // value, so no inline comment is cut off.
    QTest::newRow("value keeps '=' and ';'") << QByteArray("[SQL]\nSQL=where a=1 ; x\n") << "SQL"
                                             << "SQL"
                                             << "where a=1 ; x";
    // A key spelled like a comment line still does not match that comment.
    QTest::newRow("comment is not a key") << QByteArray("[A]\n; x=1\n") << "A"
                                          << "; x" << def;
    QTest::newRow("line without = is not a key") << QByteArray("[A]\nx\n") << "A"
                                                 << "x" << def;
    // An unclosed header does not open section A, so the x=1 under it sits in no section.
    QTest::newRow("header without ]") << QByteArray("[A\nx=1\n") << "A"
                                      << "x" << def;
    // A lone CR does not end a line, so this content is one line, and no key x in section A is
    // found.
    QTest::newRow("CR only line endings are one line") << QByteArray("[A]\rx=1\r") << "A"
                                                       << "x" << def;
    // Lines of binary bytes without '=' are skipped, and the key after them is still found.
    QTest::newRow("binary junk around") << bytes("\xff\x00\xfe\n[A]\n\x01\x02\nx=1\n") << "A"
                                        << "x"
                                        << "1";
    // A long condition must not lose its end: the report would silently hold other records.
    QTest::newRow("long value read whole")
        << QByteArray("[A]\nx=" + QByteArray(3000, 'v') + " AND ACTIVE\n") << "A"
        << "x" << QString(3000, QLatin1Char('v')) + QStringLiteral(" AND ACTIVE");
    // The byte-order mark does not hide the first header.
    QTest::newRow("UTF-8 byte-order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[REPORT]\r\nName=x\r\n") << "REPORT"
        << "Name"
        << "x";
}

// Reads through a fresh temporary IniFile, so the result comes from the bytes just written to
// disk.
void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(testsupport::writeFile(m_path, content));
    QCOMPARE(IniFile(m_path).readString(section, key, QStringLiteral("<default>")), expected);
}

// Each value is stored as n=value in [A], and 77 is the default passed to readInteger, so 77 in
// expected means the value was rejected.
void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("blanks around") << QByteArray("  42  ") << 42;
    // A 0x or 0X prefix reads hex; 0xFFFFFFFF fills 32 bits and reads as -1, while 0x100000000
    // needs 33 bits and is rejected, as are a sign after the prefix, a bare prefix and a non-hex
    // digit.
    QTest::newRow("hex 0x") << QByteArray("0x1F") << 31;
    QTest::newRow("hex 0X") << QByteArray("0X10") << 16;
    QTest::newRow("hex 32 bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("hex too long") << QByteArray("0x100000000") << 77;
    QTest::newRow("hex prefix only") << QByteArray("0x") << 77;
    QTest::newRow("hex with sign") << QByteArray("0x-1") << 77;
    QTest::newRow("bad hex digit") << QByteArray("0x1G") << 77;
    // The whole trimmed value must be a number: text, trailing text, a fraction, an empty value or
    // a decimal beyond the int range gives the default, never a partly parsed number.
    QTest::newRow("text") << QByteArray("abc") << 77;
    QTest::newRow("trailing text") << QByteArray("12abc") << 77;
    QTest::newRow("empty") << QByteArray("") << 77;
    QTest::newRow("overflow") << QByteArray("99999999999") << 77;
    QTest::newRow("float") << QByteArray("1.5") << 77;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    // Blanks around the value survive into the file, so the "blanks around" row checks that
    // trimming happens before parsing.
    QVERIFY(testsupport::writeFile(m_path, "[A]\nn=" + value + "\n"));
    QCOMPARE(IniFile(m_path).readInteger(QStringLiteral("A"), QStringLiteral("n"), 77), expected);
}

// A numeric value, including negatives such as -3 and hex such as 0x0, is true unless it is zero;
// a value that is not a number, or a missing key, returns the default rather than false.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("[A]\nb=1\n") << false << true;
    QTest::newRow("0") << QByteArray("[A]\nb=0\n") << true << false;
    QTest::newRow("any non-zero") << QByteArray("[A]\nb=-3\n") << false << true;
    QTest::newRow("hex zero") << QByteArray("[A]\nb=0x0\n") << true << false;
    QTest::newRow("not a number") << QByteArray("[A]\nb=yes\n") << false << false;
    QTest::newRow("not a number, default true") << QByteArray("[A]\nb=no\n") << true << true;
    QTest::newRow("missing, default true") << QByteArray("[A]\n") << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    QVERIFY(testsupport::writeFile(m_path, content));
    QCOMPARE(IniFile(m_path).readBool(QStringLiteral("A"), QStringLiteral("b"), defaultValue),
             expected);
}

// The content mixes a key above every header, a comment, a duplicate key in a different case and a
// later section whose name differs from the first only in case.
void TestIniFile::listsSectionsKeysAndLines()
{
    QVERIFY(testsupport::writeFile(
        m_path,
        "top=1\n[dbdemos]\nPATH = /data/demo \n; note\nDRIVER=SQLITE\npath=again\n"
        "[Other]\nx=1\n[DBDEMOS]\nlate=1\n"));
    const IniFile ini(m_path);
    // Each section is listed once, in the spelling of its first appearance; the later [DBDEMOS] is
    // not listed, and the top-level key adds no name.
    QCOMPARE(ini.sectionNames(), QStringList({"dbdemos", "Other"}));
    // Section lookup ignores case; key names come back trimmed and in their first spelling, the
    // duplicate "path" and the comment are dropped, and "late" from the later duplicate section is
    // left out.
    QCOMPARE(ini.keyNames(QStringLiteral("DbDemos")), QStringList({"PATH", "DRIVER"}));
    // sectionLines keeps duplicate keys, drops comments, and trims around '=' to give "key=value";
    // an unknown section gives an empty list.
    QCOMPARE(ini.sectionLines(QStringLiteral("DBDEMOS")),
             QStringList({"PATH=/data/demo", "DRIVER=SQLITE", "path=again"}));
    QCOMPARE(ini.sectionLines(QStringLiteral("missing")), QStringList());

    // A file that does not exist reads as empty: it has no sections, and every lookup returns its
    // default.
    const IniFile none(m_dir->filePath(QStringLiteral("none.ini")));
    QCOMPARE(none.sectionNames(), QStringList());
    QCOMPARE(none.readInteger(QStringLiteral("A"), QStringLiteral("b"), 5), 5);
}

void TestIniFile::roundTripsNonAsciiAndBlanks()
{
    IniFile ini(m_path);
    const QString text = QStringLiteral("Árvíztűrő tükörfúrógép");
    QVERIFY(ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Name"), text));
    QCOMPARE(ini.readString(QStringLiteral("REPORT"), QStringLiteral("Name")), text);
    // The expected bytes come from toLocal8Bit, so this check follows the locale's 8-bit encoding
    // rather than fixing one.
    QCOMPARE(readAll(m_path), QByteArray("[REPORT]\nName=") + text.toLocal8Bit() + "\n");

    // Stored as given, read back trimmed, as the profile functions always did.
    QVERIFY(ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Name"),
                            QStringLiteral("  padded  ")));
    // The blanks are written to the file as given, but readString trims them on the way back.
    QCOMPARE(readAll(m_path), QByteArray("[REPORT]\nName=  padded  \n"));
    QCOMPARE(ini.readString(QStringLiteral("REPORT"), QStringLiteral("Name")),
             QStringLiteral("padded"));
}

// Bytes the locale's encoding cannot decode read as replacement characters; written back
// unchanged they stay as they were, and a changed value replaces them.
void TestIniFile::undecodableValueWrittenBackKeepsItsBytes()
{
    const QByteArray cp1251("\xCE\xF2\xF7\xB8\xF2");  // a Windows-1251 name
    QVERIFY(testsupport::writeFile(m_path, "[REPORT]\r\nName=" + cp1251 + " \xFF\xC0\r\nDB=x\r\n"));
    IniFile ini(m_path);
    const QString read = ini.readString(QStringLiteral("REPORT"), QStringLiteral("Name"));
    QVERIFY(read.contains(QChar::ReplacementCharacter));
    // Writing back the very string that was read must leave the original bytes, as the compare on
    // the file below shows; the later DB write checks that they also survive a further rewrite of
    // the file.
    QVERIFY(ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Name"), read));
    QVERIFY(ini.writeString(QStringLiteral("REPORT"), QStringLiteral("DB"), QStringLiteral("y")));
    QCOMPARE(readAll(m_path), "[REPORT]\r\nName=" + cp1251 + " \xFF\xC0\r\nDB=y\r\n");

    // Once the value differs, it is encoded anew: the expected bytes are the UTF-8 of the new
    // string, so the undecodable bytes are replaced.
    QVERIFY(ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Name"), read + u'!'));
    QCOMPARE(readAll(m_path), "[REPORT]\r\nName=" + (read + u'!').toUtf8() + "\r\nDB=y\r\n");
}

// setup names a fault in the environment ("file", "folder", "missing"), or is empty when the input
// itself must be refused: a line break in the value or key, ']' in the section, '=' in the key, or
// a key that is blank only.
void TestIniFile::refusedWrites_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("read-only file") << "file"
                                    << "A"
                                    << "x"
                                    << "2";
    QTest::newRow("read-only folder") << "folder"
                                      << "A"
                                      << "x"
                                      << "2";
    QTest::newRow("missing folder") << "missing"
                                    << "A"
                                    << "x"
                                    << "2";
    QTest::newRow("line break in value") << ""
                                         << "A"
                                         << "x"
                                         << "1\n[B]\ny=2";
    QTest::newRow("line break in key") << ""
                                       << "A"
                                       << "x\ny"
                                       << "2";
    QTest::newRow("] in section") << ""
                                  << "A]"
                                  << "x"
                                  << "2";
    QTest::newRow("= in key") << ""
                              << "A"
                              << "x=y"
                              << "2";
    QTest::newRow("empty key") << ""
                               << "A"
                               << " "
                               << "2";
}

// Every refused write returns false, names the path in errorString(), leaves the file's bytes as
// they were, and leaves no other regular file in the folder.
void TestIniFile::refusedWrites()
{
    QFETCH(QString, setup);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    QString path = m_path;
    const QByteArray before("; keep\n[A]\nx=1\n");
    if (setup == QLatin1String("missing")) {
        // Neither "no" nor "no/such" exists, so nothing is created and the listing below expects
        // no files at all.
        path = m_dir->filePath(QStringLiteral("no/such/report.pr"));
    } else {
        QVERIFY(testsupport::writeFile(path, before));
        if (setup == QLatin1String("file"))
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Mode 0555 only blocks creating files in the folder, while report.pr itself stays
        // writable, so this row fails because of the folder.
        if (setup == QLatin1String("folder"))
            QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0555) == 0);
    }

    IniFile ini(path);
    const bool written = ini.writeString(section, key, value);
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0700);
    // The folder mode was restored just above, before any check can return, so QTemporaryDir can
    // still delete the folder when a check fails.
    QVERIFY(!written);
    QVERIFY2(ini.errorString().contains(path), qPrintable(ini.errorString()));
    if (setup != QLatin1String("missing"))
        QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             setup == QLatin1String("missing") ? QStringList()
                                               : QStringList{QStringLiteral("report.pr")});
}

// A file and a folder on a file system mounted read-only are refused as that, not as read-only
// files. The mount is a read-only bind mount of a temporary folder in a user and mount namespace
// of its own, made by util-linux's unshare; this same test, started inside it, does the writes.
void TestIniFile::readOnlyFileSystem()
{
    // The variable is set only in the child started below, where the folder is mounted read-only;
    // there this branch runs the checks, and in the parent it is empty.
    const QString inside = qEnvironmentVariable("SW_READONLY_MOUNT");
    if (!inside.isEmpty()) {
        const QString existing = inside + QStringLiteral("/report.pr");
        // The file exists on the read-only mount, so the message must blame the file system and
        // not the file's permissions.
        IniFile file(existing);
        QVERIFY(!file.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
        QCOMPARE(file.errorString(),
                 "Cannot write " + existing + ": the file is on a read-only file system");
        // new.pr does not exist, so creating it fails at the folder, and the message says so.
        IniFile created(inside + QStringLiteral("/new.pr"));
        QVERIFY(
            !created.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
        QCOMPARE(created.errorString(),
                 "Cannot write " + inside + "/new.pr: the folder is on a read-only file system");
        return;
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed");
    QVERIFY(testsupport::writeFile(m_path, "[A]\nx=1\n"));
    const QString folder = m_dir->path();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SW_READONLY_MOUNT"), folder);
    child.setProcessEnvironment(env);
    // In the sh -c script $0 is "sh", $1 the folder and $2 this test binary; the script binds the
    // folder onto itself and remounts it read-only, exits with 77 if either mount fails, and then
    // execs the binary to run only readOnlyFileSystem; --map-root-user makes the child root in its
    // own user namespace, which mount needs.
    child.start(unshare,
                {"--user", "--map-root-user", "--mount", "sh", "-c",
                 "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" || exit 77; "
                 "exec \"$2\" readOnlyFileSystem",
                 "sh", folder, QCoreApplication::applicationFilePath()});
    // Waits up to 60 seconds; waitForFinished returns false on timeout, which fails the test.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // Exit code 77 from the script, or unshare's own failure message, means this machine cannot
    // make the mount, so the test is skipped instead of failed.
    if (child.exitCode() == 77 || output.contains("unshare failed"))
        QSKIP("no read-only mount can be made here (user namespaces are not allowed)");
    QVERIFY2(child.exitCode() == 0, output.constData());
    // Besides exit code 0, the child's PASS line for this function is required, so a child that
    // ran no test does not count as a pass.
    QVERIFY2(output.contains("PASS   : TestIniFile::readOnlyFileSystem()"), output.constData());
    // The read-only mount exists only in the child's namespace, so the parent sees the normal
    // folder and the original, unchanged bytes.
    QCOMPARE(readAll(m_path), QByteArray("[A]\nx=1\n"));
}

void TestIniFile::replacesFileAtomically()
{
    // A hard link still sees the old bytes afterwards: the file was replaced by a rename, not
    // rewritten in place, and no temporary or lock file stays behind.
    QVERIFY(testsupport::writeFile(m_path, "[A]\nx=1\n"));
    // The hard link shares the original file's data, so an in-place rewrite would show up through
    // it as well.
    const QString link = m_dir->filePath(QStringLiteral("old.pr"));
    QVERIFY(::link(QFile::encodeName(m_path).constData(), QFile::encodeName(link).constData()) ==
            0);
    IniFile ini(m_path);
    QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
    QCOMPARE(readAll(m_path), QByteArray("[A]\nx=2\n"));
    QCOMPARE(readAll(link), QByteArray("[A]\nx=1\n"));
    // QDir::Files lists only regular files, so seeing just these two names rules out a leftover
    // temporary or lock file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"old.pr", "report.pr"}));
}

void TestIniFile::lockedFileIsNotWritten()
{
    QVERIFY(testsupport::writeFile(m_path, "[A]\nx=1\n"));
    // Holds a lock at m_path + ".lock", the name the writer is expected to lock, from outside the
    // IniFile.
    QLockFile other(m_path + QStringLiteral(".lock"));
    // A timeout of 0 tries once and returns at once.
    QVERIFY(other.tryLock(0));
    IniFile ini(m_path);
    // A 50 ms lock timeout makes the refused write fail quickly, instead of waiting out the
    // default.
    ini.setLockTimeout(50);
    QVERIFY(!ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
    QVERIFY(ini.errorString().contains(m_path));
    QCOMPARE(readAll(m_path), QByteArray("[A]\nx=1\n"));
    other.unlock();
    // After the other lock is released the same object writes again, so an earlier refusal does
    // not stick.
    QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
}

void TestIniFile::concurrentWritersLoseNothing()
{
    // Four processes add keys to one file at once; without the lock around read-modify-write
    // some of their keys would be overwritten by another writer's older copy.
    constexpr int kWriters = 4;
    constexpr int kKeys = 15;
    QVERIFY(testsupport::writeFile(m_path, "; shared\n"));
    QList<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child writes its own section W0 to W3 with 15 keys, and each writeInteger is a full
        // read-modify-write of the shared file.
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            IniFile ini(m_path);
            // writeInteger is called before && tests ok, so every key is still tried after a
            // failed one.
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = ini.writeInteger(QStringLiteral("W%1").arg(w), QStringLiteral("k%1").arg(k),
                                      k) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children << pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        // Every child is waited for; exit status 0 means all 15 of its writes returned true.
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(m_path);
    // Four sections of 15 keys each show that no writer's keys were overwritten by another
    // writer's older copy, and the check below shows that the leading comment survived all 60
    // rewrites.
    QCOMPARE(ini.sectionNames().size(), kWriters);
    for (int w = 0; w < kWriters; ++w)
        QCOMPARE(ini.keyNames(QStringLiteral("W%1").arg(w)).size(), kKeys);
    QVERIFY(readAll(m_path).startsWith("; shared\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
