// SPDX-License-Identifier: MIT
// Files as they come: workbooks of other formats, damaged archives and parts, cells of every
// kind, atomic saves, and the zip layer underneath.
#include <sys/resource.h>

#include <QBuffer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "templatekit.h"
#include "testfiles.h"
#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"
#include "zip/ziparchive.h"

using namespace sw::xl;

namespace {

using testsupport::readAll;
using testsupport::writeFile;

// Wraps raw row XML in a worksheet root with the main spreadsheet namespace and a sheetData
// element. The rows are pasted in verbatim and never checked, so a test can hand in exactly the
// broken or unusual markup it wants the loader to meet.
QByteArray minimalSheet(const QByteArray& sheetData)
{
    return QByteArray(
               R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)") +
           sheetData + "</sheetData></worksheet>";
}

using templatekit::templateWith;

}  // namespace

// Each slot is a Qt test function; the ones with a _data twin run once per row that twin adds.
// Every row gets a fresh temporary directory from init.
class TestWorkbookFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void unreadableFilesGiveClearErrors_data();
    void unreadableFilesGiveClearErrors();
    void cellsOfEveryKindShowTheirText_data();
    void cellsOfEveryKindShowTheirText();
    void saveAsCreatesAndReplacesFiles();
    void failedSaveLeavesTheOldFile();
    void zipKeepsOrderTimesModesAndRawNames();
    void zipReadsArchivesWithBytesAroundThem();
    void zipRefusesDamagedEntries();
    void zipDeflatesInTheBackground();

private:
    // Replaced before every test function and data row, so files written by one row never show up
    // in the next; path() resolves names inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

// Qt runs init before each test function and each data row. XDG_CONFIG_HOME is pointed into the
// fresh directory, so any configuration the code under test looks up goes there rather than into
// the user's home.
void TestWorkbookFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
}

void TestWorkbookFiles::unreadableFilesGiveClearErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    using S = WorkbookDocument::Status;
    // Eight signature bytes padded with 504 zeros make a 512-byte file. It must be recognised as
    // another workbook format and rejected as WrongFormat, not Damaged.
    QTest::newRow("Excel 97-2003")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0')
        << int(S::WrongFormat) << "save it as an Excel 2007 or later workbook";
    {
        // Builds an archive in memory whose first entry is a mimetype part, so the row checks that
        // a zip of another format is also reported as WrongFormat.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        sw::zip::ZipWriter w(&buf);
        const QByteArray mime = "application/vnd.oasis.opendocument.spreadsheet";
        QVERIFY(w.open() &&
                w.addEntry("mimetype", mime.constData(), mime.size(), {QDateTime(), 0, 0}) &&
                w.addEntry("content.xml", "<x/>", 4) && w.finish());
        QTest::newRow("OpenDocument")
            << buf.data() << int(S::WrongFormat) << "save it as an Excel 2007 or later workbook";
    }
    QTest::newRow("empty file") << QByteArray() << int(S::Damaged) << "is not an Excel workbook";
    QTest::newRow("text file") << QByteArray("Name;City\nA;B\n") << int(S::Damaged)
                               << "is not an Excel workbook";

    // The scratch file lives in the system temp folder, because Qt runs this data function before
    // init has set up m_dir for the rows. The process id in the name keeps parallel runs apart.
    const QString scratch = QDir::temp().filePath(
        QStringLiteral("sw_tst_files_%1.xlsx").arg(QCoreApplication::applicationPid()));
    QVERIFY(templatekit::writePackage(scratch, templatekit::richTemplate()));
    const QByteArray good = readAll(scratch);
    QFile::remove(scratch);
    // Half of a valid package drops the archive's closing directory, so the file cannot be read as
    // a zip at all.
    QTest::newRow("cut in half") << good.left(good.size() / 2) << int(S::Damaged)
                                 << "is not an Excel workbook";

    // Writes the given parts as a package to the scratch path, reads back the bytes and removes
    // the file, so each row carries its content in memory.
    const auto package = [&](const templatekit::Parts& parts) {
        const bool ok = templatekit::writePackage(scratch, parts);
        const QByteArray data = ok ? readAll(scratch) : QByteArray();
        QFile::remove(scratch);
        return data;
    };
    QTest::newRow("broken sheet XML")
        << package(templateWith(
               {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\">"}}))
        << int(S::Damaged) << "xl/worksheets/sheet1.xml is damaged";
    // As the expected message shows, an empty part value leaves that part out of the package.
    QTest::newRow("missing sheet part") << package(templateWith({{"xl/worksheets/sheet2.xml", {}}}))
                                        << int(S::Damaged) << "xl/worksheets/sheet2.xml is missing";
    QTest::newRow("no content types") << package(templateWith({{"[Content_Types].xml", {}}}))
                                      << int(S::Damaged) << "is not an Excel workbook";
    // Index 99 lies past the end of the template's shared strings, so the reference has nothing to
    // resolve to.
    QTest::newRow("shared string out of range")
        << package(
               templateWith({{"xl/worksheets/sheet2.xml",
                              minimalSheet(R"(<row r="1"><c r="A1" t="s"><v>99</v></c></row>)")}}))
        << int(S::Damaged) << "missing shared string";
    // A reference must be letters followed by digits; "1A" reverses them.
    QTest::newRow("bad cell reference")
        << package(templateWith({{"xl/worksheets/sheet2.xml",
                                  minimalSheet(R"(<row r="1"><c r="1A"><v>1</v></c></row>)")}}))
        << int(S::Damaged) << "bad cell reference 1A";
    // 1048577 is one past the sheet's last row, 1048576.
    QTest::newRow("row number out of range")
        << package(templateWith({{"xl/worksheets/sheet2.xml",
                                  minimalSheet(R"(<row r="1048577"><c><v>1</v></c></row>)")}}))
        << int(S::Damaged) << "row number out of range";
    QTest::newRow("number that is none")
        << package(templateWith({{"xl/worksheets/sheet2.xml",
                                  minimalSheet(R"(<row r="1"><c r="A1"><v>abc</v></c></row>)")}}))
        << int(S::Damaged) << "cell A1 holds no number";
    // from_chars reads these, no other reader does: a saved copy would be unreadable
    for (const char* v : {"inf", "-INF", "nan", "infinity"})
        QTest::addRow("number that is %s", v)
            << package(templateWith({{"xl/worksheets/sheet2.xml",
                                      minimalSheet(QByteArray(R"(<row r="1"><c r="A1"><v>)") + v +
                                                   "</v></c></row>")}}))
            << int(S::Damaged) << "cell A1 holds no number";
    // Flips one byte 40 bytes after the first occurrence of the sheet's name in the archive. That
    // lands in the entry's data, so the archive still opens but reading that entry must fail.
    QByteArray flipped = good;
    const int at = flipped.indexOf("xl/worksheets/sheet1.xml") + 40;  // inside that entry's data
    flipped[at] = char(flipped[at] ^ 0x55);
    QTest::newRow("damaged entry data") << flipped << int(S::Damaged) << "is damaged";
}

void TestWorkbookFiles::unreadableFilesGiveClearErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The space in the name and the .xls suffix check that the reported path is the full name
    // exactly as given, whatever its extension.
    const QString file = path(QStringLiteral("report template.xls"));
    QVERIFY(writeFile(file, content));

    WorkbookDocument doc;
    QCOMPARE(int(doc.load(file)), status);
    QVERIFY2(doc.errorString().contains(file), qPrintable(doc.errorString()));
    QVERIFY2(doc.errorString().contains(message), qPrintable(doc.errorString()));
    // A failed load must leave the document in its previous state, here the new document's single
    // sheet.
    QCOMPARE(doc.sheetName(doc.sheetId(0)), QStringLiteral("Sheet1"));  // the document is as it was

    // The same file through the automation layer must raise AutomationError with the same message,
    // open no workbook, and leave the file's bytes untouched.
    auto app = Application::create(QStringLiteral("Excel.Application"));
    try {
        app->openWorkbook(file);
        QFAIL("opened");
    } catch (const AutomationError& e) {
        QVERIFY(QString::fromStdString(e.what()).contains(message));
    }
    QCOMPARE(app->workbookCount(), 0);
    QCOMPARE(readAll(file), content);  // nothing changed on disk
}

void TestWorkbookFiles::cellsOfEveryKindShowTheirText_data()
{
    // Each row puts this element into the template's second sheet, so every cell type passes
    // through the same loader and writer.
    QTest::addColumn<QByteArray>("cell");  // the <c> element of A1
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("openpyxl");  // what an independent reader sees after a save

    QTest::newRow("number") << QByteArray(R"(<c r="A1"><v>12.5</v></c>)") << "12.5"
                            << "12.5";
    QTest::newRow("number without r") << QByteArray(R"(<c><v>3</v></c>)") << "3"
                                      << "3";
    QTest::newRow("shared string") << QByteArray(R"(<c r="A1" t="s"><v>1</v></c>)") << "Name"
                                   << "Name";
    QTest::newRow("rich shared string")
        << QByteArray(R"(<c r="A1" t="s"><v>10</v></c>)") << "Bold and plain"
        << "Bold and plain";
    QTest::newRow("inline string")
        << QByteArray(R"(<c r="A1" t="inlineStr"><is><t>inline</t></is></c>)") << "inline"
        << "inline";
    QTest::newRow("inline rich")
        << QByteArray(
               R"(<c r="A1" t="inlineStr"><is><r><t>in</t></r><r><rPr><i/></rPr><t>line</t></r></is></c>)")
        << "inline"
        << "inline";
    // The two readers show the same value in their own way: this program shows TRUE, while
    // Python's str of True gives True.
    QTest::newRow("boolean") << QByteArray(R"(<c r="A1" t="b"><v>1</v></c>)") << "TRUE"
                             << "True";
    QTest::newRow("error") << QByteArray(R"(<c r="A1" t="e"><v>#DIV/0!</v></c>)") << "#DIV/0!"
                           << "#DIV/0!";
    // openpyxl reads formulas rather than cached results, so the third column holds the formula
    // with its escaped ampersand decoded.
    QTest::newRow("formula with text result")
        << QByteArray(R"(<c r="A1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>)") << "ab"
        << "=\"a\"&\"b\"";
    // Style 3 in the template formats 1234.5 with a thousands separator and two decimals, giving
    // 1,234.50. The other reader sees the formula instead.
    QTest::newRow("formula with number result")
        << QByteArray(R"(<c r="A1" s="3"><f>1000+234.5</f><v>1234.5</v></c>)") << "1,234.50"
        << "=1000+234.5";
    QTest::newRow("formula without result") << QByteArray(R"(<c r="A1"><f>NOW()</f></c>)") << ""
                                            << "=NOW()";
    // A cell that carries a style but no value shows as empty, and openpyxl reports None.
    QTest::newRow("styled empty") << QByteArray(R"(<c r="A1" s="2"/>)") << ""
                                  << "None";
    // _x000D_ decodes to a carriage return. _x005F_ stands for an underscore, so _x005F_x0041_
    // becomes the literal text _x0041_ and is not decoded a second time.
    QTest::newRow("escaped characters")
        << QByteArray(R"(<c r="A1" t="inlineStr"><is><t>a_x000D_b_x005F_x0041_</t></is></c>)")
        << "a\rb_x0041_"
        << "a\rb_x0041_";
    // Cells arrive out of order and A1 appears twice. The first A1 must win, and the value must
    // survive a save and a read by openpyxl.
    QTest::newRow("written twice")
        << QByteArray(R"(<c r="B1"><v>2</v></c><c r="A1"><v>1</v></c><c r="A1"><v>3</v></c>)")
        << "1"
        << "1";
}

void TestWorkbookFiles::cellsOfEveryKindShowTheirText()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, shown);
    QFETCH(QString, openpyxl);
    const QString file = path(QStringLiteral("kinds.xlsx"));
    QVERIFY(templatekit::writePackage(
        file, templateWith({{"xl/worksheets/sheet2.xml",
                             minimalSheet("<row r=\"1\">" + cell + "</row>")}})));
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(file);
    // Rows are checked three ways: in the loaded workbook, after saveAs and a reopen, and by
    // openpyxl, which finds the sheet under the name Data.
    QCOMPARE(wb->sheet(2)->cell(1, 1), shown);
    const QString out = path(QStringLiteral("kinds out.xlsx"));
    wb->saveAs(out);
    QCOMPARE(app->openWorkbook(out)->sheet(2)->cell(1, 1), shown);
    const QJsonDocument seen = templatekit::runPython(
        templatekit::openpyxlPrelude() +
            QStringLiteral("print(json.dumps({'v': str(wb['Data']['A1'].value)}))"),
        out);
    QCOMPARE(seen.object().value(QStringLiteral("v")).toString(), openpyxl);
}

void TestWorkbookFiles::saveAsCreatesAndReplacesFiles()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->addWorkbook();
    wb->sheet(1)->setCell(1, 1, QStringLiteral("first"));
    // The folder "new" does not exist. The ".." must be resolved before writing, which the
    // fullName comparison below checks.
    const QString file = path(QStringLiteral("new/../book.xls"));
    wb->saveAs(file);
    QCOMPARE(wb->fullName(), path(QStringLiteral("book.xls")));
    wb->sheet(1)->setCell(1, 1, QStringLiteral("second"));
    // save then saveAs onto the same path checks that both overwrite an existing file, and that
    // openpyxl reads the second value.
    wb->save();
    wb->saveAs(path(QStringLiteral("book.xls")));
    const QJsonDocument seen = templatekit::runPython(
        templatekit::openpyxlPrelude() +
            QStringLiteral("print(json.dumps({'v': wb.active['A1'].value}))"),
        path(QStringLiteral("book.xls")));
    QCOMPARE(seen.object().value(QStringLiteral("v")).toString(), QStringLiteral("second"));
    // no temporary files stay behind
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"book.xls"}));
    // A missing folder is not created; saving into it throws.
    QVERIFY_THROWS_EXCEPTION(AutomationError,
                             wb->saveAs(path(QStringLiteral("no such folder/book.xls"))));
}

void TestWorkbookFiles::failedSaveLeavesTheOldFile()
{
    const QString file = path(QStringLiteral("old.xls"));
    QVERIFY(templatekit::writePackage(file, templatekit::richTemplate()));
    const QByteArray before = readAll(file);

    WorkbookDocument doc;
    QCOMPARE(doc.load(file), WorkbookDocument::Status::Ok);
    // 2000 rows make the new package larger than the old file, so the write hits the limit set
    // below.
    for (int r = 1; r <= 2000; ++r)
        QCOMPARE(
            doc.setCellText(doc.sheetId(0), r, 1, QStringLiteral("row %1 of a long report").arg(r)),
            WorkbookDocument::Status::Ok);
    // a disk that fills up half way: writes beyond the old file's size fail
    rlimit old{};
    // RLIMIT_FSIZE caps the size of files this process writes. Ignoring SIGXFSZ turns an oversized
    // write from a fatal signal into a failed write.
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const WorkbookDocument::Status st = doc.save(file);
    // The old limit is restored right after the save, before any QCOMPARE can leave the test early
    // with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    QCOMPARE(st, WorkbookDocument::Status::FileError);
    QVERIFY2(doc.errorString().contains(file), qPrintable(doc.errorString()));
    // The old file must be byte-for-byte intact, and no temporary file may be left next to it.
    QCOMPARE(readAll(file), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"old.xls"}));
    // and once there is room, the same document saves
    QCOMPARE(doc.save(file), WorkbookDocument::Status::Ok);
    QVERIFY(readAll(file) != before);
}

void TestWorkbookFiles::zipKeepsOrderTimesModesAndRawNames()
{
    const QString file = path(QStringLiteral("a.zip"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        sw::zip::ZipWriter w(&f);
        QVERIFY(w.open());
        // Six seconds is even, and zip timestamps keep only two-second steps, so this time reads
        // back exactly.
        const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
        // The option triples give time, Unix mode and a third value. The entry given 0 there reads
        // back with method 0, stored.
        QVERIFY(w.addEntry("zeta.txt", "z", 1, {when, 0100600, -1}));
        QVERIFY(w.addEntry("setup/run.sh", "#!/bin/sh\n", 10, {when, 0100755, 9}));
        QVERIFY(w.addEntry("stored.bin", "ssss", 4, {when, 0, 0}));
        QVERIFY(w.addEntry(QByteArray("caf\xc3\xa9.txt"), "e", 1, {when, 0, -1}));
        QVERIFY(w.finish());
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    sw::zip::ZipReader r(&f);
    QVERIFY(r.open());
    QStringList names;
    for (const auto& e : r.entries())
        names << e.name;
    // Entries come back in the order written, not sorted: zeta.txt stays first.
    QCOMPARE(names, QStringList({"zeta.txt", "setup/run.sh", "stored.bin",
                                 QStringLiteral("caf\u00e9.txt")}));
    QCOMPARE(r.entries()[0].modified, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    QCOMPARE(r.entries()[0].unixMode, 0100600u);
    QCOMPARE(r.entries()[1].unixMode, 0100755u);
    QCOMPARE(r.entries()[2].method, 0);
    // The non-ASCII name keeps its raw UTF-8 bytes and carries the UTF-8 flag, so it decodes to
    // café.txt.
    QCOMPARE(r.entries()[3].rawName, QByteArray("caf\xc3\xa9.txt"));
    QVERIFY(r.entries()[3].utf8Name);
    QByteArray data;
    QVERIFY(r.read(1, &data));
    QCOMPARE(data, QByteArray("#!/bin/sh\n"));
    // an independent reader agrees
    const QJsonDocument seen = templatekit::runPython(
        QStringLiteral("import sys, json, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "print(json.dumps([[i.filename, i.external_attr >> 16, list(i.date_time), "
                       "z.read(i).decode()] for i in z.infolist()]))\n"),
        file);
    // Python prints modes in decimal: octal 0100600 is 33152 and 0100755 is 33261. Entries written
    // with mode 0 are expected to read back as 33188, octal 0100644.
    QCOMPARE(
        seen.toJson(QJsonDocument::Compact),
        QByteArray(
            R"([["zeta.txt",33152,[2001,2,3,4,5,6],"z"],["setup/run.sh",33261,[2001,2,3,4,5,6],"#!/bin/sh\n"],)"
            R"(["stored.bin",33188,[2001,2,3,4,5,6],"ssss"],["café.txt",33188,[2001,2,3,4,5,6],"e"]])"));
}

void TestWorkbookFiles::zipReadsArchivesWithBytesAroundThem()
{
    QBuffer archive;
    archive.open(QIODevice::WriteOnly);
    sw::zip::ZipWriter w(&archive);
    QVERIFY(w.open() && w.addEntry("readme.txt", "hello", 5) && w.addEntry("pic.bmp", "BM", 2) &&
            w.finish());
    // a program in front and a trailer behind, as an installer carries its payload
    QByteArray wrapped =
        QByteArray(10000, 'P') + archive.data() + QByteArray("\x10\x27\0\0\0\0\0\0", 8);
    // The archive sits after 10000 filler bytes and before eight trailing bytes. Its recorded
    // offsets no longer match positions in the buffer, yet the reader must still open it and read
    // both entries.
    QBuffer in(&wrapped);
    QVERIFY(in.open(QIODevice::ReadOnly));
    sw::zip::ZipReader r(&in);
    QVERIFY2(r.open(), qPrintable(r.errorString()));
    QCOMPARE(int(r.entries().size()), 2);
    QByteArray data;
    // indexOf finds pic.bmp at 1. Reading it before entry 0 checks that reads do not depend on
    // order.
    QVERIFY(r.read(r.indexOf(QStringLiteral("pic.bmp")), &data));
    QCOMPARE(data, QByteArray("BM"));
    QVERIFY(r.read(0, &data));
    QCOMPARE(data, QByteArray("hello"));
}

void TestWorkbookFiles::zipRefusesDamagedEntries()
{
    QBuffer archive;
    archive.open(QIODevice::WriteOnly);
    sw::zip::ZipWriter w(&archive);
    const QByteArray text = QByteArray("some text that compresses well. ").repeated(50);
    QVERIFY(w.open() && w.addEntry("a.txt", text.constData(), text.size()) && w.finish());
    QByteArray bytes = archive.data();
    // Byte 45 is ten bytes past the 30-byte fixed local header plus the five-byte name, so it
    // lands in the deflated data.
    bytes[45] = char(bytes[45] ^ 0xff);  // inside the compressed data
    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    sw::zip::ZipReader r(&in);
    QVERIFY(r.open());
    QByteArray data;
    // The read must fail and name the entry. Index 7 does not exist in a one-entry archive, and
    // must fail too.
    QVERIFY(!r.read(0, &data));
    QVERIFY(r.errorString().contains(QStringLiteral("a.txt")));
    QVERIFY(!r.read(7, &data));
}

namespace {

// A device that takes `room` bytes and then fails every write, as a full disk does.
class FullDevice : public QIODevice {
public:
    // Opens itself for writing at once, so a writer is handed a device that is already open.
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write that would go past m_room is refused whole, with no partial write. The -1 makes
    // QIODevice::write report failure, with the reason in errorString.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (written.size() + size > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    qint64 m_room;
};

}  // namespace

void TestWorkbookFiles::zipDeflatesInTheBackground()
{
    // many chunks, so the queue between the two threads fills and drains
    QByteArray text;
    // Each iteration appends a cell element of at least 22 bytes, so the text runs to several
    // megabytes, split into 100000-byte writes.
    for (int i = 0; i < 200000; ++i)
        text +=
            "<c r=\"A" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i * 7) + "</v></c>";
    sw::zip::ZipEntryOptions background;
    background.background = true;

    QBuffer archive;
    archive.open(QIODevice::WriteOnly);
    sw::zip::ZipWriter w(&archive);
    QVERIFY(w.open() && w.beginEntry("sheet.xml", background));
    for (qsizetype at = 0; at < text.size(); at += 100000)
        QVERIFY(w.write(text.constData() + at, qMin<qsizetype>(100000, text.size() - at)));
    // An entry added after a background entry checks that the writer has finished that entry
    // before the next one starts.
    QVERIFY(w.endEntry() && w.addEntry("after.txt", "x", 1) && w.finish());
    QBuffer in(&archive.buffer());
    QVERIFY(in.open(QIODevice::ReadOnly));
    sw::zip::ZipReader r(&in);
    QVERIFY2(r.open(), qPrintable(r.errorString()));
    QByteArray data;
    QVERIFY2(r.read(0, &data), qPrintable(r.errorString()));  // the CRC is checked too
    QCOMPARE(data.size(), text.size());
    QVERIFY(data == text);
    QCOMPARE(r.entries()[0].method, 8);
    // Method 8 is deflate. The repetitive markup must shrink below a third of its size.
    QVERIFY(r.entries()[0].compressedSize < quint64(text.size()) / 3);

    // the device fills up half way: the failure comes back, with the device's reason
    FullDevice full(100000);
    sw::zip::ZipWriter failing(&full);
    QVERIFY(failing.open() && failing.beginEntry("sheet.xml", background));
    bool ok = true;
    for (qsizetype at = 0; ok && at < text.size(); at += 100000)
        ok = failing.write(text.constData() + at, qMin<qsizetype>(100000, text.size() - at));
    ok = ok && failing.endEntry();
    QVERIFY(!ok);
    QVERIFY2(failing.errorString().contains(QStringLiteral("No space left on device")),
             qPrintable(failing.errorString()));
}

// Builds a main function with a QCoreApplication and no GUI. The moc include supplies the
// meta-object code that the slots above need.
QTEST_GUILESS_MAIN(TestWorkbookFiles)
#include "tst_workbook_files.moc"
