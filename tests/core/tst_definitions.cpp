// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "core/inifile.h"
#include "core/reportdefinition.h"
#include "testfiles.h"

namespace {

using testsupport::readAll;

// Uses CRLF line endings and covers all four sections, so the readers are checked against every
// key at once and deskRoundTrip can demand the same bytes back. With OnOff=1 and both SQL and
// Select filled in, DB must not be read.
const QByteArray kFullDefinition =
    "[REPORT]\r\n"
    "Excel=/Rep/Sales.XLS\r\n"
    "Name=Sales 2024\r\n"
    "Alias=1\r\n"
    "Path=DBDEMOS\r\n"
    "DB=customer.db\r\n"
    "View=1\r\n"
    "List=1\r\n"
    "EXCEL FORM=1\r\n"
    "From=3\r\n"
    "To=12\r\n"
    "[SQL]\r\n"
    "OnOff=1\r\n"
    "SQL=where City='Paris'\r\n"
    "Select=Select * from customer.db\r\n"
    "[FormSize]\r\n"
    "ROW=4\r\n"
    "COL=6\r\n"
    "[BLANKMAKER]\r\n"
    "TForm=TMainForm\r\n";

// A named pipe that gives `content` to its first reader and an empty file to every later one, as
// a definition rewritten between two reads would. A reader that opens the file once per key sees
// the first key only.
class OncePipe {
public:
    // The path is encoded once with QFile::encodeName and kept, so the writer thread and the
    // destructor open the same bytes. mkfifo fails when the path already exists, so a second pipe
    // at the same path needs the first one removed.
    OncePipe(const QString& path, const QByteArray& content) : m_path(QFile::encodeName(path))
    {
        // Mode 0600 gives access to the owner only. On failure isValid() reports false, and
        // neither the thread nor the destructor's cleanup runs.
        m_ok = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_ok)
            return;
        // content is captured by value, so the thread holds its own copy for the writes that
        // follow.
        m_thread = std::thread([this, content] {
            // A blocking O_WRONLY open of a FIFO returns only once a reader opens the other end.
            // The single write therefore goes to the first reader, which then reads to end of file
            // after the close.
            int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0) {
                [[maybe_unused]] const auto n =
                    ::write(fd, content.constData(), size_t(content.size()));
                ::close(fd);
            }
            // Each later open is matched to one reader and closed at once without writing, so that
            // reader gets end of file at once, which looks like an empty file. The stop flag is
            // checked only between opens.
            while (!m_stop) {
                fd = ::open(m_path.constData(), O_WRONLY);  // waits for the next reader
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    // Does nothing when mkfifo failed, because then no thread was started.
    ~OncePipe()
    {
        if (!m_ok)
            return;
        // The flag is set before the reading end is opened, so the writer's open that this
        // unblocks is followed by a check that ends the loop.
        m_stop = true;
        // Opening the reading end lets the writer's pending open return and see the stop.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        // The reading end stays open until after the join, so any further writer open returns at
        // once rather than blocking the join. The FIFO file itself is left on disk.
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    // Tests check this before reading, because a failed mkfifo would leave no file at the path at
    // all.
    bool isValid() const { return m_ok; }

private:
    // Kept in local 8-bit encoding, because the POSIX calls take a char path.
    QByteArray m_path;
    bool m_ok = false;
    // Atomic because the destructor writes it on the test's thread while the writer thread reads
    // it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

// Each test function reads or writes sales.pr inside a temporary folder of its own. The readers
// under test are readFillDefinition, readDeskDefinition and readBlankDefinition. The writers are
// writeDeskDefinition, writeBlankmakerClose and writeBlankmakerWindowClass.
class TestDefinitions : public QObject {
    Q_OBJECT

private slots:
    void init();

    void fillReadsEveryKey();
    void fillReadsDbOnlyWithoutQuery_data();
    void fillReadsDbOnlyWithoutQuery();
    void readersUseTheirDefaults();
    void readersReadTheFileOnce();

    void deskSavesInOrderAndKeepsForeignKeys();
    void deskRoundTrip();
    void blankmakerWindowClass();
    void blankmakerCloseKeepsName();
    void refusedWriteNamesTheFile();
    void templatePath_data();
    void templatePath();
    void relativePathsCountFromTheDefinition_data();
    void relativePathsCountFromTheDefinition();
    void saveKeepsARecordedTemplate_data();
    void saveKeepsARecordedTemplate();

private:
    // Held by pointer so that init() can replace it. Resetting it destroys the previous
    // QTemporaryDir, which by default removes that folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

// QtTest calls init() before every test function and every data row, so no test sees another's
// file.
void TestDefinitions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("sales.pr"));
}

// Although DB=customer.db is present, the fill reader leaves db empty and dbRead false. This is
// because the query is on and both its texts are filled in.
void TestDefinitions::fillReadsEveryKey()
{
    QVERIFY(testsupport::writeFile(m_file, kFullDefinition));
    const sw::FillDefinition d = sw::readFillDefinition(m_file);
    QCOMPARE(d.name, QStringLiteral("Sales 2024"));
    QCOMPARE(d.path, QStringLiteral("DBDEMOS"));
    QCOMPARE(d.excel, QStringLiteral("/Rep/Sales.XLS"));  // case kept
    QCOMPARE(d.view, 1);
    QCOMPARE(d.list, 1);
    QCOMPARE(d.row, 4);
    QCOMPARE(d.col, 6);
    QCOMPARE(d.from, 3);
    QCOMPARE(d.to, 12);
    QVERIFY(d.onOff);
    QCOMPARE(d.sql, QStringLiteral("where City='Paris'"));
    QCOMPARE(d.select, QStringLiteral("Select * from customer.db"));
    QVERIFY(!d.dbRead);
    QCOMPARE(d.db, QString());
}

// dbRead is true unless all three hold: OnOff=1, SQL is non-empty, and Select is non-empty. Each
// row breaks one condition, and the last row has no SQL section at all.
void TestDefinitions::fillReadsDbOnlyWithoutQuery_data()
{
    QTest::addColumn<QByteArray>("sqlSection");
    QTest::addColumn<bool>("dbRead");

    QTest::newRow("query used") << QByteArray("OnOff=1\nSQL=where a=1\nSelect=Select * from t\n")
                                << false;
    QTest::newRow("switched off") << QByteArray("OnOff=0\nSQL=where a=1\nSelect=Select * from t\n")
                                  << true;
    QTest::newRow("empty condition")
        << QByteArray("OnOff=1\nSQL=\nSelect=Select * from t\n") << true;
    QTest::newRow("empty select") << QByteArray("OnOff=1\nSQL=where a=1\n") << true;
    QTest::newRow("no SQL section") << QByteArray() << true;
}

void TestDefinitions::fillReadsDbOnlyWithoutQuery()
{
    QFETCH(QByteArray, sqlSection);
    QFETCH(bool, dbRead);

    // DB sits in REPORT and is the same in every row, so only the SQL section decides whether it
    // is read.
    QVERIFY(testsupport::writeFile(m_file, "[REPORT]\nDB=orders.dbf\n[SQL]\n" + sqlSection));
    const sw::FillDefinition d = sw::readFillDefinition(m_file);
    QCOMPARE(d.dbRead, dbRead);
    // db is filled exactly when dbRead is true, and otherwise stays empty.
    QCOMPARE(d.db, dbRead ? QStringLiteral("orders.dbf") : QString());
}

// The three checked keys lie in REPORT, FormSize and SQL. A reader that opened the pipe again for
// a later section would see an empty file and fall back to defaults.
void TestDefinitions::readersReadTheFileOnce()
{
    // Every key of a definition comes from one reading of the file, not one reading per key.
    {
        OncePipe pipe(m_file, kFullDefinition);
        QVERIFY(pipe.isValid());
        const sw::FillDefinition d = sw::readFillDefinition(m_file);
        QCOMPARE(d.name, QStringLiteral("Sales 2024"));
        QCOMPARE(d.col, 6);
        QCOMPARE(d.select, QStringLiteral("Select * from customer.db"));
    }
    // The FIFO outlives its OncePipe. It has to go before the second mkfifo at the same path.
    QVERIFY(QFile::remove(m_file));
    {
        OncePipe pipe(m_file, kFullDefinition);
        QVERIFY(pipe.isValid());
        const sw::DeskDefinition d = sw::readDeskDefinition(m_file);
        QCOMPARE(d.excel, QStringLiteral("/Rep/Sales.XLS"));
        QCOMPARE(d.select, QStringLiteral("Select * from customer.db"));
    }
}

// Both missing and unreadable numbers give from=1, to=1 and view=0. FormSize falls back to row and
// col 0, and the query is off, so DB is read.
void TestDefinitions::readersUseTheirDefaults()
{
    // No file at all, and a file without FormSize and with unreadable numbers.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("[REPORT]\nFrom=x\nTo=\nView=one\n")}) {
        // The empty content comes first and is not written, so the first pass reads from a folder
        // where sales.pr does not exist yet.
        if (!content.isEmpty())
            QVERIFY(testsupport::writeFile(m_file, content));
        const sw::FillDefinition f = sw::readFillDefinition(m_file);
        QCOMPARE(f.from, 1);
        QCOMPARE(f.to, 1);
        QCOMPARE(f.view, 0);
        QCOMPARE(f.row, 0);
        QCOMPARE(f.col, 0);
        QVERIFY(!f.onOff);
        QVERIFY(f.dbRead);

        const sw::DeskDefinition d = sw::readDeskDefinition(m_file);
        QCOMPARE(d.from, 1);
        QCOMPARE(d.to, 1);
        QVERIFY(!d.alias);
        QVERIFY(!d.excelForm);
        QCOMPARE(d.excel, QString());

        const sw::BlankDefinition b = sw::readBlankDefinition(m_file);
        QCOMPARE(b.row, 0);
        QCOMPARE(b.col, 0);
        QCOMPARE(b.view, 0);
    }
}

// On a new file the desk writer puts REPORT keys in a fixed order, then SQL, with LF endings.
// OnOff=0 and SQL= are written from the struct's defaults.
void TestDefinitions::deskSavesInOrderAndKeepsForeignKeys()
{
    sw::DeskDefinition d;
    d.excel = sw::templatePathFor(m_file);
    d.name = QStringLiteral("Sales");
    d.alias = false;
    d.path = QStringLiteral("/data/");
    d.db = QStringLiteral("CUSTOMER.DB");
    d.view = 0;
    d.list = 1;
    d.from = 0;
    d.to = 25;
    d.select = QStringLiteral("Select * from CUSTOMER.DB");
    QString error;
    QVERIFY2(sw::writeDeskDefinition(m_file, d, &error), qPrintable(error));
    const QByteArray excel = d.excel.toLocal8Bit();
    QCOMPARE(readAll(m_file),
             QByteArray("[REPORT]\nExcel=" + excel +
                        "\nName=Sales\nAlias=0\nPath=/data/\nDB=CUSTOMER.DB\nView=0\n"
                        "List=1\nEXCEL FORM=0\nFrom=0\nTo=25\n"
                        "[SQL]\nOnOff=0\nSQL=\nSelect=Select * from CUSTOMER.DB\n"));

    // The template builder's keys survive a later save in place.
    QVERIFY(sw::writeBlankmakerWindowClass(m_file, &error));
    // This Excel value is overwritten by the desk save that follows, as the expected text shows.
    // The BLANKMAKER and FormSize sections stay where they were.
    QVERIFY(sw::writeBlankmakerClose(m_file, QStringLiteral("/elsewhere/Sales.xls"), 3, 5, d.name,
                                     &error));
    // Only the name changes, so the only differing line in the second expected text is Name.
    d.name = QStringLiteral("Sales, renamed");
    QVERIFY(sw::writeDeskDefinition(m_file, d, &error));
    QCOMPARE(readAll(m_file),
             QByteArray("[REPORT]\nExcel=" + excel +
                        "\nName=Sales, renamed\nAlias=0\nPath=/data/\nDB=CUSTOMER.DB\n"
                        "View=0\nList=1\nEXCEL FORM=0\nFrom=0\nTo=25\n"
                        "[SQL]\nOnOff=0\nSQL=\nSelect=Select * from CUSTOMER.DB\n"
                        "[BLANKMAKER]\nTForm=TMainForm\n[FormSize]\nROW=3\nCOL=5\n"));
}

// Reading and writing back gives the same bytes, CRLF endings included. Writing therefore keeps
// each line's ending and each key's place.
void TestDefinitions::deskRoundTrip()
{
    QVERIFY(testsupport::writeFile(m_file, kFullDefinition));
    const sw::DeskDefinition d = sw::readDeskDefinition(m_file);
    QCOMPARE(d.excel, QStringLiteral("/Rep/Sales.XLS"));
    QVERIFY(d.alias);
    QVERIFY(d.excelForm);
    QCOMPARE(d.db, QStringLiteral("customer.db"));
    QCOMPARE(d.from, 3);
    QCOMPARE(d.to, 12);
    QVERIFY(d.onOff);
    QString error;
    QVERIFY(sw::writeDeskDefinition(m_file, d, &error));
    QCOMPARE(readAll(m_file), kFullDefinition);  // nothing changes, not even the line endings
}

// A file without BLANKMAKER gets the section appended at the end, after the existing sections.
void TestDefinitions::blankmakerWindowClass()
{
    QVERIFY(testsupport::writeFile(m_file, "[REPORT]\nName=x\n"));
    QString error;
    QVERIFY(sw::writeBlankmakerWindowClass(m_file, &error));
    QCOMPARE(readAll(m_file), QByteArray("[REPORT]\nName=x\n[BLANKMAKER]\nTForm=TMainForm\n"));
}

// The blankmaker reader takes the name, database, path, template and size from one file. The Close
// then rewrites Excel, ROW and COL in place, and Name stays as it is because the same name is
// passed back.
void TestDefinitions::blankmakerCloseKeepsName()
{
    QVERIFY(testsupport::writeFile(m_file, kFullDefinition));
    const sw::BlankDefinition b = sw::readBlankDefinition(m_file);
    QCOMPARE(b.name, QStringLiteral("Sales 2024"));
    QCOMPARE(b.db, QStringLiteral("customer.db"));
    QCOMPARE(b.path, QStringLiteral("DBDEMOS"));
    QCOMPARE(b.excel, QStringLiteral("/Rep/Sales.XLS"));
    QCOMPARE(b.row, 4);
    QCOMPARE(b.col, 6);

    QString error;
    QVERIFY(
        sw::writeBlankmakerClose(m_file, QStringLiteral("/new/Sales.xls"), 9, 7, b.name, &error));
    QByteArray expected = kFullDefinition;
    expected.replace("Excel=/Rep/Sales.XLS", "Excel=/new/Sales.xls");
    expected.replace("ROW=4", "ROW=9");
    expected.replace("COL=6", "COL=7");
    QCOMPARE(readAll(m_file), expected);

    // A definition without FormSize gets it at the end, in the Close order.
    QVERIFY(testsupport::writeFile(m_file, "[REPORT]\nName=N\n"));
    // Here Excel is added to the end of REPORT, and FormSize follows as a new section with ROW
    // before COL.
    QVERIFY(sw::writeBlankmakerClose(m_file, QStringLiteral("/a.xls"), 1, 2, QStringLiteral("N"),
                                     &error));
    QCOMPARE(readAll(m_file),
             QByteArray("[REPORT]\nName=N\nExcel=/a.xls\n[FormSize]\nROW=1\nCOL=2\n"));
}

// With the file made read-only, each writer returns false and names the file in its error text.
// The content stays exactly as it was.
void TestDefinitions::refusedWriteNamesTheFile()
{
    QVERIFY(testsupport::writeFile(m_file, kFullDefinition));
    QVERIFY(QFile::setPermissions(m_file, QFile::ReadOwner));
    QString error;
    QVERIFY(!sw::writeDeskDefinition(m_file, sw::DeskDefinition(), &error));
    QVERIFY2(error.contains(m_file), qPrintable(error));
    error.clear();
    QVERIFY(!sw::writeBlankmakerClose(m_file, QString(), 0, 0, QString(), &error));
    QVERIFY(error.contains(m_file));
    error.clear();
    QVERIFY(!sw::writeBlankmakerWindowClass(m_file, &error));
    QVERIFY(error.contains(m_file));
    QCOMPARE(readAll(m_file), kFullDefinition);
}

// The rows show the rule: the last three characters are dropped and ".xls" is appended. For
// example, "/rep/x.prn" loses "prn", giving "/rep/x." plus ".xls", which is "/rep/x..xls". "ab"
// leaves nothing, so the result is ".xls".
void TestDefinitions::templatePath_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/rep/sales.pr"
                           << "/rep/sales.xls";
    QTest::newRow("case kept") << "/Rep/Sales.PR"
                               << "/Rep/Sales.xls";
    QTest::newRow(".pr inside the name") << "/rep/x.prn"
                                         << "/rep/x..xls";
    QTest::newRow("blanks in the path") << "/my reports/a b.pr"
                                        << "/my reports/a b.xls";
    QTest::newRow("shorter than three") << "ab"
                                        << ".xls";
}

void TestDefinitions::templatePath()
{
    QFETCH(QString, definition);
    QFETCH(QString, expected);
    QCOMPARE(sw::templatePathFor(definition), expected);
}

// Path and Excel as the generator and the template builder see them, for a definition in
// <dir>/reports/sales.pr; the builder shell's reader keeps the texts as written.
void TestDefinitions::relativePathsCountFromTheDefinition_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("excel");
    // An absolute, drive-letter or bare path stays as written. A bare name such as SHOP counts as
    // an alias and is not joined to the folder.
    QTest::addColumn<QString>("resolvedPath");  // "@" stands for <dir>/reports
    QTest::addColumn<QString>("resolvedExcel");

    QTest::newRow("beside the definition") << "./"
                                           << "sales.xls"
                                           << "@/"
                                           << "@/sales.xls";
    QTest::newRow("dot without slash") << "."
                                       << "./t/sales.xls"
                                       << "@"
                                       << "@/t/sales.xls";
    QTest::newRow("parent folder") << "../data/"
                                   << "../out/s.xls"
                                   << "@/../data/"
                                   << "@/../out/s.xls";
    QTest::newRow("absolute stays") << "/srv/data/"
                                    << "/srv/out/s.xls"
                                    << "/srv/data/"
                                    << "/srv/out/s.xls";
    QTest::newRow("drive-letter text stays") << "c:/data/"
                                             << "c:/s.xls"
                                             << "c:/data/"
                                             << "c:/s.xls";
    QTest::newRow("bare name is an alias") << "SHOP"
                                           << ""
                                           << "SHOP"
                                           << "";
    QTest::newRow("sub folder") << "data/dbf/"
                                << "x y.xls"
                                << "@/data/dbf/"
                                << "@/x y.xls";
}

void TestDefinitions::relativePathsCountFromTheDefinition()
{
    QFETCH(QString, path);
    QFETCH(QString, excel);
    QFETCH(QString, resolvedPath);
    QFETCH(QString, resolvedExcel);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("reports")));
    const QString file = m_dir->filePath(QStringLiteral("reports/sales.pr"));
    QVERIFY(testsupport::writeFile(
        file, "[REPORT]\nPath=" + path.toUtf8() + "\nExcel=" + excel.toUtf8() + "\n"));
    const QString folder = m_dir->filePath(QStringLiteral("reports"));
    // QDir::cleanPath drops a trailing slash, so the slash is put back. For example, "@/../data/"
    // becomes "<dir>/data/".
    const auto expected = [&](QString text) {
        text.replace(QLatin1Char('@'), folder);
        // ".." is folded away as a path would be, a trailing "/" kept.
        if (text.contains(QLatin1String(".."))) {
            const bool slash = text.endsWith(QLatin1Char('/'));
            text = QDir::cleanPath(text) + (slash ? QStringLiteral("/") : QString());
        }
        return text;
    };

    // The fill and blank readers resolve relative Path and Excel against the definition's folder.
    // The blank reader also keeps the Excel text as written in excelText.
    const sw::FillDefinition fill = sw::readFillDefinition(file);
    QCOMPARE(fill.path, expected(resolvedPath));
    QCOMPARE(fill.excel, expected(resolvedExcel));
    const sw::BlankDefinition blank = sw::readBlankDefinition(file);
    QCOMPARE(blank.path, expected(resolvedPath));
    QCOMPARE(blank.excel, expected(resolvedExcel));
    QCOMPARE(blank.excelText, excel);
    // The desk reader changes nothing, so a later desk save writes back the texts as they stood.
    const sw::DeskDefinition desk = sw::readDeskDefinition(file);
    QCOMPARE(desk.path, path);
    QCOMPARE(desk.excel, excel);

    // The same relative definition read through a relative path from another folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const sw::FillDefinition fromElsewhere =
        sw::readFillDefinition(QStringLiteral("reports/sales.pr"));
    // The working folder is restored before the comparison, because a failing QCOMPARE returns at
    // once and would otherwise leave later tests in another folder.
    QVERIFY(QDir::setCurrent(previous));
    // The result equals the absolute expectation, so resolving uses the definition's own folder
    // even when it is reached through a path relative to the working folder.
    QCOMPARE(fromElsewhere.excel, expected(resolvedExcel));
}

// What a save writes as Excel, given the workbooks that exist in the definition's folder.
void TestDefinitions::saveKeepsARecordedTemplate_data()
{
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");  // "@" stands for the definition's folder

    QTest::newRow("new file") << "" << QStringList() << "@/sales.xls";
    QTest::newRow("derived exists")
        << "@/other.xls" << QStringList({"sales.xls", "other.xls"}) << "@/sales.xls";
    QTest::newRow("recorded created elsewhere")
        << "@/other.xls" << QStringList({"other.xls"}) << "@/other.xls";
    QTest::newRow("neither exists") << "@/other.xls" << QStringList() << "@/sales.xls";
    QTest::newRow("relative naming the derived one") << "sales.xls" << QStringList() << "sales.xls";
    QTest::newRow("relative elsewhere kept")
        << "sub/t.xls" << QStringList({"sub/t.xls"}) << "sub/t.xls";
    QTest::newRow("recorded found without case")
        << "@/OTHER.xls" << QStringList({"other.xls"}) << "@/OTHER.xls";
}

void TestDefinitions::saveKeepsARecordedTemplate()
{
    QFETCH(QString, recorded);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    const QString folder = m_dir->path();
    for (const QString& name : existing) {
        QVERIFY(QDir(folder).mkpath(QFileInfo(name).path()));
        QVERIFY(testsupport::writeFile(QDir(folder).filePath(name), "PK"));
    }
    recorded.replace(QLatin1Char('@'), folder);
    expected.replace(QLatin1Char('@'), folder);
    // m_file is <folder>/sales.pr, so the derived template is <folder>/sales.xls.
    QCOMPARE(sw::templatePathOnSave(m_file, recorded), expected);
}

// Starts a QCoreApplication rather than a GUI application, because none of these tests opens a
// window.
QTEST_GUILESS_MAIN(TestDefinitions)
#include "tst_definitions.moc"
