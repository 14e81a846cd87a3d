// SPDX-License-Identifier: MIT
// The package archive written into a folder: links already in the folder, large (zip64) entries,
// the free space of the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>
#include <QtEndian>
#include <limits>

#include "setup/package.h"
#include "setupkit.h"
#include "zip/ziparchive.h"

using namespace setup;

namespace {

// Time stamp given to the test entry; extraction must set it on the written file, so a write
// through a link would carry it onto the file outside.
const QDateTime kStamp(QDate(2001, 2, 3), QTime(4, 5, 6));

// Holds everything an extraction could change about a file, so comparing two of these shows
// whether a file outside the folder was touched at all.
struct FileState {
    QByteArray data;
    QDateTime modified;
    QFile::Permissions permissions;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    const QFileInfo info(path);
    return {readAll(path), info.lastModified(), info.permissions()};
}

// Writes the low `bytes` bytes of `value`, least significant first, which is the byte order of
// every zip field; e.g. 0x1234 with 2 bytes appends 34 12. Higher bytes are dropped, so a value
// too large for its field is cut without notice.
void appendLe(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// One entry written by hand, as other zip writers may store it: the 32-bit sizes (in both
// headers) and the directory's extra field as given.
struct RawEntry {
    QByteArray name = "entry.bin";
    QByteArray data = "x";  // the stored bytes
    quint16 flags = 0;
    quint16 method = 0;
    quint32 compressedSize = 1;
    quint32 size = 1;
    QByteArray extra;  // of the directory record
};

// Builds a one-entry archive in this order: local header, name and data, one central directory
// record, then the end record that points at it. Both headers carry the same flags, method and
// sizes from `e`. Only the directory record carries `e.extra`, so a zip64 field here is seen only
// by a reader that takes sizes from the directory.
QByteArray rawZip(const RawEntry& e)
{
    QByteArray zip;
    // Local file header signature, then version needed 45, the zip64-capable version.
    appendLe(zip, 0x04034b50, 4);
    appendLe(zip, 45, 2);
    appendLe(zip, e.flags, 2);
    appendLe(zip, e.method, 2);
    // Four bytes that fill the modification time and date fields together.
    appendLe(zip, 0x2143, 4);
    appendLe(zip, 0, 4);  // crc
    appendLe(zip, e.compressedSize, 4);
    appendLe(zip, e.size, 4);
    appendLe(zip, quint64(e.name.size()), 2);
    // The local header has no extra field.
    appendLe(zip, 0, 2);
    zip += e.name + e.data;
    // Offset of the central directory, needed by the end record below.
    const qsizetype central = zip.size();
    appendLe(zip, 0x02014b50, 4);
    // Version made by; its high byte marks the external attributes below as Unix mode bits.
    appendLe(zip, 0x031e, 2);
    appendLe(zip, 45, 2);
    appendLe(zip, e.flags, 2);
    appendLe(zip, e.method, 2);
    appendLe(zip, 0x2143, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, e.compressedSize, 4);
    appendLe(zip, e.size, 4);
    appendLe(zip, quint64(e.name.size()), 2);
    appendLe(zip, quint64(e.extra.size()), 2);
    // Comment length, disk number and internal attributes, all zero.
    appendLe(zip, 0, 2);
    appendLe(zip, 0, 2);
    appendLe(zip, 0, 2);
    // External attributes hold a regular file of mode 0644 in their upper 16 bits, as Unix zip
    // writers store it.
    appendLe(zip, quint64(0100644) << 16, 4);
    // Local header offset: the only entry starts at byte 0.
    appendLe(zip, 0, 4);
    zip += e.name + e.extra;
    const qsizetype centralSize = zip.size() - central;
    // End of central directory record: disk numbers zero, one entry on this disk and one in total,
    // the directory's size and offset, and no comment.
    appendLe(zip, 0x06054b50, 4);
    appendLe(zip, 0, 4);
    appendLe(zip, 1, 2);
    appendLe(zip, 1, 2);
    appendLe(zip, quint64(centralSize), 4);
    appendLe(zip, quint64(central), 4);
    appendLe(zip, 0, 2);
    return zip;
}

// A zip64 extra field (tag 1) with the given 64-bit values, cut to `length` bytes of data.
QByteArray zip64Field(const QList<quint64>& values, int length = -1)
{
    QByteArray data;
    for (quint64 v : values)
        appendLe(data, v, 8);
    // A non-negative `length` cuts the data, so the field declares fewer bytes than its values
    // need; e.g. one value with length 4 gives a data size of 4 instead of 8.
    if (length >= 0)
        data.truncate(length);
    QByteArray field;
    // Header id 1, then the data size; a reader that trusts that size reads exactly that many
    // bytes of values.
    appendLe(field, 1, 2);
    appendLe(field, quint64(data.size()), 2);
    return field + data;
}

// One stored entry whose directory claims `declared` bytes through a zip64 field.
QByteArray zipDeclaring(const QByteArray& name, const QByteArray& data, quint64 declared)
{
    // Only the uncompressed size is the 0xffffffff placeholder, so the zip64 field holds that
    // single value, which is read as the entry's size. The compressed size stays the real data
    // length.
    RawEntry e;
    e.name = name;
    e.data = data;
    e.compressedSize = quint32(data.size());
    e.size = 0xffffffff;
    e.extra = zip64Field({declared});
    return rawZip(e);
}

}  // namespace

// Tests Package opening, verifying and extracting an archive into a folder, and tests the zip
// reader and writer with zip64 sizes and entry counts.
class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void linksInTheFolderAreReplacedNotFollowed_data();
    void linksInTheFolderAreReplacedNotFollowed();
    void namesMatchWithoutCaseThroughoutOneExtraction();
    void packageLargerThanTheFreeSpace_data();
    void packageLargerThanTheFreeSpace();
    void verifyReadsEveryEntryAndWritesNothing_data();
    void verifyReadsEveryEntryAndWritesNothing();
    void partFilesOfAKilledRunAreRemoved();
    void damagedOrUnreadableEntries_data();
    void damagedOrUnreadableEntries();
    void zip64EntryOfMoreThan4GiB();
    void writerNeedsZip64ForEntriesOf4GiB();
    void archivesOf65535EntriesAndMore_data();
    void archivesOf65535EntriesAndMore();
};

void TestPackage::linksInTheFolderAreReplacedNotFollowed_data()
{
    QTest::addColumn<QString>("link");    // name of the link in the install folder
    QTest::addColumn<QString>("target");  // where it points ("%1" is the sandbox)
    // Each row puts a link where the entry README.TXT will land: by exact name, by another letter
    // case, as a relative path, to a path that does not yet exist, and to a folder. Following the
    // dangling row would create a file outside, and following the folder row would put a file
    // inside `outside`.
    QTest::newRow("same name") << "readme.txt"
                               << "%1/outside/victim";
    QTest::newRow("other letter case") << "README.TXT"
                                       << "%1/outside/victim";
    QTest::newRow("relative link") << "ReadMe.txt"
                                   << "../outside/victim";
    QTest::newRow("dangling link") << "readme.txt"
                                   << "%1/outside/created";
    QTest::newRow("link to a folder") << "readme.txt"
                                      << "%1/outside";
}

void TestPackage::linksInTheFolderAreReplacedNotFollowed()
{
    // Whoever could write into the install folder first must not choose which file the
    // installer (often root) overwrites, or whose time stamp and mode it sets.
    QFETCH(QString, link);
    QFETCH(QString, target);
    Sandbox box;
    const QString folder = box.path("install");
    QDir().mkpath(folder);
    const QString victim = box.path("outside/victim");
    writeFile(victim, "precious");
    // Mode 0600 and a 1999 stamp both differ from what the entry sets (0755, kStamp), so a write
    // through the link would show in FileState even if the data happened to match.
    QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner);
    const QDateTime old(QDate(1999, 1, 1), QTime(0, 0));
    {
        QFile f(victim);
        // Opened for appending, so setting the time leaves the content intact.
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const FileState before = stateOf(victim);
    // Listing before and after catches a file created through the dangling link or inside the
    // linked folder.
    const QStringList outsideBefore = QDir(box.path("outside")).entryList(QDir::AllEntries);
    // `%1` becomes the sandbox root. The relative row has no `%1` and resolves against the install
    // folder, so it reaches the same victim.
    QVERIFY(QFile::link(QString(target).replace("%1", box.root()), folder + "/" + link));

    // The entry carries mode 0755 and kStamp; both are checked on the result below.
    writeFile(box.path("pkg.zip"), makeZip({{"README.TXT", "package text", 0755, kStamp}}));
    Package package(box.path("pkg.zip"), folder);
    QVERIFY(package.open());
    QVERIFY2(package.extractAll(), qPrintable(package.errorString()));

    QCOMPARE(stateOf(victim), before);
    QCOMPARE(QDir(box.path("outside")).entryList(QDir::AllEntries), outsideBefore);
    // The link itself became the package's file, under the name it had.
    const QString written = folder + "/" + link;
    const QFileInfo info(written);
    QVERIFY(!info.isSymLink());
    QVERIFY(info.isFile());
    QCOMPARE(readAll(written), QByteArray("package text"));
    QCOMPARE(info.lastModified(), kStamp);
    // Mode 0755 gives owner execute and other read, but never other write; only these three bits
    // are compared.
    QCOMPARE(info.permissions() & (QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther),
             QFile::ExeOwner | QFile::ReadOther);
    // Exactly one name means no part file was left behind and the entry kept the link's spelling
    // instead of adding README.TXT beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{link});
}

void TestPackage::namesMatchWithoutCaseThroughoutOneExtraction()
{
    // A name already in the folder, and a name an earlier entry of the same package wrote, are
    // both replaced whatever the letter case; the exact name wins over a near one.
    Sandbox box;
    const QString folder = box.path("install");
    writeFile(folder + "/Old.DLL", "old");
    writeFile(folder + "/keep.txt", "near");
    writeFile(folder + "/Keep.txt", "exact");
    // Entries are flattened to their last part, so dir/Data.bin writes Data.bin and the later
    // DATA.BIN replaces it, leaving "second". Keep.txt matches one existing file exactly and
    // keep.txt only without case, so only Keep.txt is replaced.
    writeFile(box.path("pkg.zip"), makeZip({{"OLD.dll", "new"},
                                            {"dir/Data.bin", "first"},
                                            {"DATA.BIN", "second"},
                                            {"Keep.txt", "replaced"}}));
    Package package(box.path("pkg.zip"), folder);
    QVERIFY(package.open());
    QVERIFY2(package.extractAll(), qPrintable(package.errorString()));
    QDir dir(folder);
    // Exactly four files: no entry added a second spelling of a name already present.
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"Data.bin", "Keep.txt", "Old.DLL", "keep.txt"}));
    QCOMPARE(readAll(folder + "/Old.DLL"), QByteArray("new"));
    QCOMPARE(readAll(folder + "/Data.bin"), QByteArray("second"));
    QCOMPARE(readAll(folder + "/Keep.txt"), QByteArray("replaced"));
    QCOMPARE(readAll(folder + "/keep.txt"), QByteArray("near"));
}

void TestPackage::packageLargerThanTheFreeSpace_data()
{
    QTest::addColumn<quint64>("declared");
    QTest::addColumn<qint64>("needed");  // both figures of the message
    // 1 << 50 bytes appears in the message twice: as a C-locale formatted size and as a raw byte
    // count.
    QTest::newRow("a petabyte") << (quint64(1) << 50) << (qint64(1) << 50);
    // A damaged size past what a file system holds is counted as that limit, in both figures.
    QTest::newRow("beyond 64-bit signed") << ~quint64(15) << std::numeric_limits<qint64>::max();
}

void TestPackage::packageLargerThanTheFreeSpace()
{
    // The sizes the directory declares are checked before anything is written.
    QFETCH(quint64, declared);
    QFETCH(qint64, needed);
    Sandbox box;
    const QString folder = box.path("install");
    QDir().mkpath(folder);
    // The entry stores one byte but declares `declared` bytes. Its directory is still
    // self-consistent, so open() succeeds.
    writeFile(box.path("pkg.zip"), zipDeclaring("huge.bin", "x", declared));
    Package package(box.path("pkg.zip"), folder);
    QVERIFY(package.open());
    // open() reads only the directory, so the entry is listed even though extraction will refuse
    // it.
    QCOMPARE(package.names(), QStringList{"huge.bin"});
    QVERIFY(!package.extractAll());
    const QString message = package.errorString();
    // The message is the archive path, a colon, and the needed size both human-readable and in
    // bytes. Then comes the free space, which depends on the machine and is matched only by the
    // words around it.
    const QString figures = QStringLiteral("unpacking needs ") +
                            QLocale::c().formattedDataSize(needed) + QStringLiteral(" (") +
                            QString::number(needed) + QStringLiteral(" bytes), but only ");
    QVERIFY2(message.startsWith(box.path("pkg.zip") + ": " + figures), qPrintable(message));
    QVERIFY2(message.endsWith(" are free in " + folder), qPrintable(message));
    // An empty folder proves the check ran before any file was written.
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestPackage::verifyReadsEveryEntryAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("error");  // what errorString() holds after the path; empty: sound
    // The sound row includes a folder entry "docs/", which verify accepts.
    QTest::newRow("sound") << makeZip(packageItems("bare", {{"docs/", "", 040755}})) << "";
    RawEntry placeholder;
    // The size placeholder with no zip64 field to resolve it.
    placeholder.size = 0xffffffff;
    QTest::newRow("size placeholder without zip64 field")
        << rawZip(placeholder) << "entry entry.bin is damaged";
    RawEntry bigData = placeholder;
    bigData.compressedSize = 0xffffffff;
    // Both sizes are placeholders, so the field holds size 1 and then compressed size 2^40, far
    // beyond the archive's length.
    bigData.extra = zip64Field({1, quint64(1) << 40});
    QTest::newRow("zip64 compressed size past the archive")
        << rawZip(bigData) << "entry entry.bin is damaged";
    QTest::newRow("zip64 size larger than the data")
        << zipDeclaring("big.bin", "x", quint64(1) << 33) << "entry big.bin is damaged";
    RawEntry badCrc;
    // The sizes of 1 still match; only the content no longer fits the zero CRC.
    badCrc.data = "y";  // the headers' CRC is 0
    QTest::newRow("checksum") << rawZip(badCrc) << "entry entry.bin fails its checksum";
    RawEntry bzip2;
    bzip2.method = 12;
    QTest::newRow("unknown method")
        << rawZip(bzip2) << "entry entry.bin uses compression method 12, which is not supported";
    // "." flattens to no usable file name.
    QTest::newRow("dot") << makeZip({{".", "x"}})
                         << "entry \".\" has no file name that can be written";
    // Mode 0120777 marks the entry as a symbolic link.
    QTest::newRow("link") << makeZip({{"l", "/etc", 0120777}})
                          << "entry \"l\" is a symbolic link; links are not installed";
    // FXK.ZIP matches FXK.zip without case. FXK.zip is the name of the installer's archive copy in
    // its work folder.
    QTest::newRow("payload's name")
        << makeZip({{"FXK.ZIP", "x"}})
        << "entry \"FXK.ZIP\" has the name of the installer's own package archive (FXK.zip)";
}

void TestPackage::verifyReadsEveryEntryAndWritesNothing()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, error);
    Sandbox box;
    const QString folder = box.path("install");
    QDir().mkpath(folder);
    writeFile(box.path("pkg.zip"), archive);
    Package package(box.path("pkg.zip"), folder);
    // Every row opens, because the faults lie in entry data or names, which only verify reads.
    QVERIFY2(package.open(), qPrintable(package.errorString()));
    // verify() returns true only for the sound row. On failure, the message is the archive path, a
    // colon and the row's text.
    QCOMPARE(package.verify(), error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(package.errorString(), box.path("pkg.zip") + ": " + error);
    // verify writes nothing, whether it succeeds or fails.
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestPackage::partFilesOfAKilledRunAreRemoved()
{
    // A run killed before its renames leaves its hidden files; the next one removes those of its
    // own naming and nothing else (a link among them goes itself, not what it points at).
    Sandbox box;
    const QString folder = box.path("install");
    // A part file of the expected naming, left by a killed run; it must be removed.
    writeFile(folder + "/.fxk-1a2b3c.part", "left over");
    writeFile(box.path("outside"), "kept");
    // A link with the part-file naming is removed as a link, and `outside` keeps its content.
    QVERIFY(QFile::link(box.path("outside"), folder + "/.fxk-zz.part"));
    // Near misses that must stay: an upper-case middle, an empty middle, a prefix before the dot,
    // and another suffix.
    for (const char* kept : {".fxk-ABC.part", ".fxk-.part", "x.fxk-1.part", ".fxk-1.partial"})
        writeFile(folder + '/' + kept, "kept");
    writeFile(box.path("pkg.zip"), makeZip({{"a.txt", "a"}}));
    Package package(box.path("pkg.zip"), folder);
    QVERIFY(package.open());
    QVERIFY2(package.extractAll(), qPrintable(package.errorString()));
    // System is included so a link left behind would be listed too. Only the four near misses and
    // the extracted file remain.
    QCOMPARE(
        QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{".fxk-.part", ".fxk-1.partial", ".fxk-ABC.part", "a.txt", "x.fxk-1.part"}));
    QCOMPARE(readAll(box.path("outside")), QByteArray("kept"));
}

void TestPackage::damagedOrUnreadableEntries_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("opens");     // the directory reads; the fault shows on extraction
    QTest::addColumn<QString>("error");  // what errorString() contains
    RawEntry placeholder;
    placeholder.size = 0xffffffff;
    QTest::newRow("size placeholder without zip64 field")
        << rawZip(placeholder) << true << "entry entry.bin is damaged";
    RawEntry shortField = placeholder;
    // Gives 4 bytes of field data where the size placeholder needs 8, so the directory read fails
    // at open.
    shortField.extra = zip64Field({1}, 4);
    QTest::newRow("zip64 field too short")
        << rawZip(shortField) << false << "damaged zip directory: entry entry.bin";
    RawEntry fieldPastRecord = placeholder;
    // Keeps the 4-byte header and 2 bytes of data. The header still declares 8 bytes, which runs
    // past the record's 6-byte extra field.
    fieldPastRecord.extra = zip64Field({1}).left(6);
    QTest::newRow("zip64 field past the record")
        << rawZip(fieldPastRecord) << false << "damaged zip directory: entry entry.bin";
    RawEntry bigData = placeholder;
    bigData.compressedSize = 0xffffffff;
    bigData.extra = zip64Field({1, quint64(1) << 40});
    QTest::newRow("compressed size past the archive")
        << rawZip(bigData) << true << "entry entry.bin is damaged";
    RawEntry encrypted;
    // Flag bit 0 marks the entry as encrypted.
    encrypted.flags = 1;
    QTest::newRow("encrypted") << rawZip(encrypted) << true << "entry entry.bin is encrypted";
    RawEntry bzip2;
    bzip2.method = 12;
    QTest::newRow("unknown method")
        << rawZip(bzip2) << true
        << "entry entry.bin uses compression method 12, which is not supported";
}

void TestPackage::damagedOrUnreadableEntries()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, opens);
    QFETCH(QString, error);
    Sandbox box;
    const QString folder = box.path("install");
    QDir().mkpath(folder);
    // The placeholder makes an entry count as 0xffffffff bytes. With less free space, the
    // free-space message would come instead of the expected one, so every row is skipped.
    if (QStorageInfo(folder).bytesAvailable() < (qint64(4) << 30))
        QSKIP("the placeholder's 4 GiB would not fit: the free-space check answers first");
    writeFile(box.path("pkg.zip"), archive);
    Package package(box.path("pkg.zip"), folder);
    // Rows marked false already fail in open(); the others fail only in extractAll().
    QCOMPARE(package.open(), opens);
    if (opens)
        QVERIFY(!package.extractAll());
    // Every message starts with the archive path and a colon.
    QVERIFY2(package.errorString().startsWith(box.path("pkg.zip") + ": ") &&
                 package.errorString().contains(error),
             qPrintable(package.errorString()));
    // Nothing is left in the folder, not even the file being written.
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestPackage::zip64EntryOfMoreThan4GiB()
{
    // An entry of 4.3 GB, written by another zip writer from a sparse file: its sizes are in the
    // zip64 field. It is streamed (the test would not have the memory otherwise) and written
    // with holes for its zeros.
    const QString python = QStringLiteral(SW_DEBIAN_PYTHON);
    // SW_DEBIAN_PYTHON names the interpreter; without it the test is skipped.
    if (!QFileInfo(python).isExecutable())
        QSKIP("Debian's python3 is not installed");
    Sandbox box;
    // Larger than 2^32 (4294967296), so 32-bit size fields cannot hold it.
    const qint64 size = 4300000000;
    // The script writes "head", extends the file with a hole through truncate, and writes "tail"
    // at the end. It then deflates the file at level 1 with a small second entry behind it, so the
    // sizes and the second entry's offset need zip64.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "src, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
        "with open(src, 'wb') as f:\n"
        "    f.write(b'head')\n"
        "    f.truncate(size - 4)\n"
        "    f.seek(size - 4)\n"
        "    f.write(b'tail')\n"
        "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
        "    z.write(src, 'big.bin')\n"
        "    z.writestr('after.txt', 'after')\n");
    QProcess py;
    py.start(python,
             {"-c", script, box.path("big.src"), box.path("pkg.zip"), QString::number(size)});
    // Allows ten minutes for the compression.
    QVERIFY(py.waitForFinished(600000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QFile::remove(box.path("big.src"));
    // The deflated zeros keep the archive under 64 MiB; this bounds what the test writes to disk.
    QVERIFY(QFileInfo(box.path("pkg.zip")).size() < 64 << 20);

    QFile file(box.path("pkg.zip"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    sw::zip::ZipReader reader(&file);
    QVERIFY(reader.open());
    // The reader sees both entries and the full 64-bit size from the zip64 field.
    QCOMPARE(reader.entries().size(), size_t(2));
    QCOMPARE(reader.entries()[0].size, quint64(size));

    const QString folder = box.path("install");
    QDir().mkpath(folder);
    Package package(box.path("pkg.zip"), folder);
    QVERIFY(package.open());
    QVERIFY2(package.extractAll(), qPrintable(package.errorString()));
    const QString big = folder + "/big.bin";
    QCOMPARE(QFileInfo(big).size(), size);
    QFile out(big);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.read(4), QByteArray("head"));
    QVERIFY(out.seek(size / 2));
    // A read from the middle must give zeros.
    QCOMPARE(out.read(4), QByteArray(4, '\0'));
    QVERIFY(out.seek(size - 4));
    // Asking for 8 bytes at 4 before the end returns only the last 4, which shows the file ends
    // there.
    QCOMPARE(out.read(8), QByteArray("tail"));
    // The entry after the big one is found, so offsets past 4 GiB are read correctly.
    QCOMPARE(readAll(folder + "/after.txt"), QByteArray("after"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(big).constData(), &st), 0);
    // st_blocks counts 512-byte units. Fewer than 64 MiB allocated means the zeros were left as
    // holes instead of being written out.
    QVERIFY2(qint64(st.st_blocks) * 512 < (64 << 20), "the zeros take disk space");
}

void TestPackage::writerNeedsZip64ForEntriesOf4GiB()
{
    // Our own writer: an entry that reaches 4 GiB is refused without the zip64 option (minizip
    // would cut its sizes and call it done) and written readably with it.
    class Counter : public QIODevice {
    public:
        qint64 count = 0;

    protected:
        // Never read from; returns -1 as an error.
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64 size) override
        {
            count += size;
            return size;
        }
    };
    Sandbox box;
    // 4 GiB plus 12345 bytes: just past 2^32 and not a whole number of blocks.
    const qint64 size = (qint64(4) << 30) + 12345;
    // One MiB of zeros, written over and over.
    const QByteArray block(1 << 20, '\0');
    // The first pass, without zip64, must fail. The second pass reopens the file WriteOnly, which
    // truncates it, and writes the archive that is read below.
    for (const bool zip64 : {false, true}) {
        QFile file(box.path("written.zip"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        sw::zip::ZipWriter writer(&file);
        QVERIFY(writer.open());
        sw::zip::ZipEntryOptions options;
        options.level = 1;
        options.background = true;
        options.zip64 = zip64;
        QVERIFY(writer.beginEntry("big.bin", options));
        for (qint64 done = 0; done < size; done += block.size())
            QVERIFY(writer.write(block.constData(), qMin<qint64>(block.size(), size - done)));
        // endEntry() fails exactly when zip64 is off.
        QCOMPARE(writer.endEntry(), zip64);
        if (!zip64) {
            QCOMPARE(writer.errorString(),
                     QStringLiteral("entry big.bin has 4 GiB or more: it needs zip64"));
            // The refused archive is never finished; the second pass replaces it.
            continue;
        }
        QVERIFY(writer.addEntry("after.txt", "after", 5));
        QVERIFY(writer.finish());
    }
    QFile file(box.path("written.zip"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    sw::zip::ZipReader reader(&file);
    QVERIFY(reader.open());
    QCOMPARE(reader.entries().size(), size_t(2));
    QCOMPARE(reader.entries()[0].size, quint64(size));
    Counter counter;
    counter.open(QIODevice::WriteOnly);
    // extract() streams the whole entry into the counter, and the count confirms the declared
    // size.
    QVERIFY2(reader.extract(0, &counter), qPrintable(reader.errorString()));
    QCOMPARE(counter.count, size);
    QByteArray after;
    // The second entry is readable, so the directory's offsets past 4 GiB are right.
    QVERIFY(reader.read(1, &after));
    QCOMPARE(after, QByteArray("after"));
}

void TestPackage::archivesOf65535EntriesAndMore_data()
{
    QTest::addColumn<int>("entries");
    // 65535 is 0xffff, the largest 16-bit count, which zip reserves as the placeholder that sends
    // readers to the zip64 record.
    QTest::newRow("65,535: the count is the placeholder") << 65535;
    QTest::newRow("70,000: the count needs zip64") << 70000;
}

void TestPackage::archivesOf65535EntriesAndMore()
{
    // From 65,535 entries on, the real count is only in the zip64 end records: our writer must
    // write them and our reader must see every entry; another reader checks the archive.
    QFETCH(int, entries);
    Sandbox box;
    const QString path = box.path("many.zip");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        sw::zip::ZipWriter writer(&file);
        QVERIFY(writer.open());
        sw::zip::ZipEntryOptions stored;
        stored.level = 0;
        // Each entry is stored (level 0) with its own name as its data.
        for (int i = 0; i < entries; ++i) {
            const QByteArray name = "e" + QByteArray::number(i) + ".txt";
            QVERIFY(writer.addEntry(name, name.constData(), name.size(), stored));
        }
        QVERIFY(writer.finish());
    }
    // This folder is never created, because only open() and names() are used.
    Package package(path, box.path("unused"));
    QVERIFY2(package.open(), qPrintable(package.errorString()));
    const QStringList names = package.names();
    QCOMPARE(names.size(), entries);
    // The last name checks both the order of the entries and that none was lost.
    QCOMPARE(names.last(), QStringLiteral("e%1.txt").arg(entries - 1));

    const QString python = QStringLiteral(SW_DEBIAN_PYTHON);
    if (!QFileInfo(python).isExecutable())
        QSKIP("Debian's python3 is not installed");
    QProcess py;
    // Python's zipfile counts the entries, and testzip checks every CRC, returning None when all
    // pass.
    py.start(python, {"-c",
                      "import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "print(len(z.infolist()), z.testzip())\n",
                      path});
    QVERIFY(py.waitForFinished(120000));
    // Expected output: the count, a space, then None.
    QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray::number(entries) + " None");
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_setup_package.moc"
