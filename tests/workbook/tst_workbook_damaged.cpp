// SPDX-License-Identifier: MIT
// Damaged and hostile templates: a report run on each is refused with an error naming the part,
// or saves a workbook that openpyxl and LibreOffice Calc open. Read-only templates and the
// modes and owners of saved files.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "templatekit.h"
#include "testfiles.h"
#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"
#include "zip/ziparchive.h"

using namespace sw::xl;
using templatekit::templateWith;

namespace {

using testsupport::readAll;

// Writes the parts as a zip package in a throwaway directory and returns its bytes. It returns an
// empty array when the write fails, and the test loop rejects an empty package before running the
// case. The directory is removed on return, after readAll has already taken the bytes.
QByteArray packageBytes(const templatekit::Parts& parts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.zip"));
    return templatekit::writePackage(file, parts) ? readAll(file) : QByteArray();
}

// Looks up one part of the rich template by its exact entry name. An unknown name gives an empty
// array.
QByteArray partOf(const QByteArray& name)
{
    for (const auto& [n, data] : templatekit::richTemplate())
        if (n == name)
            return data;
    return {};
}

// Returns a rich-template part with every occurrence of `from` replaced by `to`. Stopping with
// qFatal when `from` is absent keeps a case from quietly running on an undamaged part if the
// template text no longer matches.
QByteArray edited(const QByteArray& name, const QByteArray& from, const QByteArray& to)
{
    QByteArray data = partOf(name);
    if (!data.contains(from))
        qFatal("%s holds no %s", name.constData(), from.constData());
    return data.replace(from, to);
}

// The uncompressed size that the central directory records for an entry, set to `size`.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    // Walks the central directory headers by their signature. In each header, the two bytes at
    // offset 28 give the name length, the name starts at offset 46 and the uncompressed size sits
    // at offset 24, all little-endian. Only this central directory record is changed, so the size
    // the archive claims no longer matches the data stored for the entry.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype i) { return uchar(zip[i]) | (uchar(zip[i + 1]) << 8); };
        if (zip.mid(at + 46, u16(at + 28)) != name)
            continue;
        // Writes `size` as four little-endian bytes over the recorded uncompressed size.
        for (int k = 0; k < 4; ++k)
            zip[at + 24 + k] = char((size >> (8 * k)) & 0xff);
        return zip;
    }
    // No header carried the name, so the case could not damage anything and the build of cases
    // stops here.
    qFatal("no entry %s", name.constData());
}

// One damaged template: a label for failure messages, the complete archive bytes written as the
// template file, and the text the run's error must contain.
struct Damage {
    const char* name;
    QByteArray package;
    QString refusal;  // empty: the run must end with a workbook other programs open
};

// The first cases must still produce a workbook; those with a refusal text must fail with that
// text. The size cases start from one intact package and change only a declared size.
std::vector<Damage> damagedTemplates()
{
    const QByteArray ctNs =
        R"(xmlns="http://schemas.openxmlformats.org/package/2006/content-types")";
    const QByteArray wbOverride =
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    const QByteArray sheetOverride =
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    const QByteArray core = partOf("docProps/core.xml");

    std::vector<Damage> t;
    // Only the namespace of the content types changes. Its overrides are otherwise intact, yet
    // none of them can be matched by name.
    t.push_back({"content types in another namespace",
                 packageBytes(templateWith(
                     {{"[Content_Types].xml",
                       edited("[Content_Types].xml", ctNs, R"(xmlns="urn:example:other")")}})),
                 {}});
    t.push_back({"content types without the workbook",
                 packageBytes(templateWith(
                     {{"[Content_Types].xml", edited("[Content_Types].xml", wbOverride, "")}})),
                 {}});
    // The sheet gets a second, conflicting override. There is also an override for a part the
    // package lacks, a Default without an Extension, and an Override without a ContentType. The
    // original sheet override follows them.
    t.push_back(
        {"content types doubled, dangling and half",
         packageBytes(templateWith(
             {{"[Content_Types].xml",
               edited("[Content_Types].xml", sheetOverride,
                      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="text/plain"/>)"
                      R"(<Override PartName="/xl/nothing.xml" ContentType="application/xml"/>)"
                      R"(<Default ContentType="image/png"/><Override PartName="/xl/styles.xml"/>)" +
                          sheetOverride)}})),
         {}});
    // a styles part that the workbook does not name: the engine adds styles of its own, under a
    // free name, so that the saved archive does not hold two entries of one name
    const QByteArray relsWithoutStyles = edited(
        "xl/_rels/workbook.xml.rels",
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)",
        "");
    t.push_back({"styles part without its relationship",
                 packageBytes(templateWith({{"xl/_rels/workbook.xml.rels", relsWithoutStyles}})),
                 {}});
    // Adds 16385 empty cells to row 2, one more than the 16384 columns a sheet can hold. The
    // refusal names that row.
    t.push_back({"a row of more cells than a sheet has columns",
                 packageBytes(templateWith(
                     {{"xl/worksheets/sheet1.xml",
                       edited("xl/worksheets/sheet1.xml", R"(<row r="2">)",
                              "<row r=\"2\">" + QByteArray("<c/>").repeated(16385))}})),
                 "has more cells in row 2 than columns"});
    // A content types part cut off mid-element cannot be parsed at all, and the run is refused.
    t.push_back({"content types not XML",
                 packageBytes(templateWith({{"[Content_Types].xml", "<Types><Default"}})),
                 "[Content_Types].xml is damaged"});
    // Cuts 30 bytes off the core properties so the XML ends unclosed. The run must still save.
    t.push_back({"core properties not XML",
                 packageBytes(templateWith({{"docProps/core.xml", core.left(core.size() - 30)}})),
                 {}});
    t.push_back({"core properties with a date that is none",
                 packageBytes(templateWith(
                     {{"docProps/core.xml",
                       edited("docProps/core.xml", "</dc:creator>",
                              "</dc:creator><dcterms:created xmlns:dcterms=\"http://purl.org/dc/"
                              "terms/\">yesterday</dcterms:created>")}})),
                 {}});
    // The row style 42 and the cell style 99 index past the end of the template's style list.
    t.push_back({"styles past the end of the style list",
                 packageBytes(templateWith(
                     {{"xl/worksheets/sheet1.xml",
                       edited("xl/worksheets/sheet1.xml", R"(<row r="2"><c r="A2" t="s">)",
                              R"(<row r="2" s="42" customFormat="1"><c r="A2" s="99" t="s">)")}})),
                 {}});
    // The columns are a range whose min is above its max, a range running past column 16384 and a
    // range starting at 0.
    t.push_back({"columns from 0, backwards and past the last",
                 packageBytes(templateWith(
                     {{"xl/worksheets/sheet1.xml",
                       edited("xl/worksheets/sheet1.xml", R"(<col min="1" max="1")",
                              R"(<col min="5" max="3"/><col min="16000" max="20000" width="2"/>)"
                              R"(<col min="0" max="1" style="77")")}})),
                 {}});
    t.push_back({"strings and a sheet name that are not UTF-8",
                 packageBytes(templateWith(
                     {{"xl/sharedStrings.xml", edited("xl/sharedStrings.xml", "<t>Footer</t>",
                                                      "<t>Foo\xff\xfeter \xc3</t>")},
                      {"xl/workbook.xml",
                       edited("xl/workbook.xml", R"(name="Data")", "name=\"Da\xe9ta\"")}})),
                 {}});
    {
        // "extraX.bin" and "extra\x84.bin" are both ten bytes long. Replacing the raw bytes
        // everywhere renames the entry in its local header and in the central directory alike,
        // without shifting any offset in the archive.
        templatekit::Parts parts = templatekit::richTemplate();
        parts.emplace_back("xl/media/extraX.bin", "code page 437");
        parts.emplace_back("xl/media/bad\xff.bin", "flagged as UTF-8, but not");
        QByteArray zip = packageBytes(parts);
        zip.replace("extraX.bin", "extra\x84.bin");  // the name stays unflagged: DOS code page
        t.push_back({"zip entry names that are not UTF-8", zip, {}});
    }
    const QByteArray good = packageBytes(templatekit::richTemplate());
    // 2000000000 bytes divided by 1048576 is 1907.35, so the refusal reports 1907 MB.
    t.push_back({"a part that would inflate to 2 GB",
                 withDeclaredSize(good, "xl/worksheets/sheet2.xml", 2000000000u),
                 "xl/worksheets/sheet2.xml is refused: it would inflate to 1907 MB"});
    // 300u << 20 is 314572800 bytes. The message is matched only up to "from " because the
    // compressed size that follows depends on how the part was deflated.
    t.push_back({"a part that would inflate to 5000 times its size",
                 withDeclaredSize(good, "customXml/item1.xml", 300u << 20),
                 "customXml/item1.xml is refused: it would inflate from "});
    // A declared size of 100 bytes is far less than sheet1 inflates to. The mismatch surfaces when
    // the entry is opened, as damage rather than as a size refusal.
    t.push_back({"a part that inflates to more than it says",
                 withDeclaredSize(good, "xl/worksheets/sheet1.xml", 100),
                 "is damaged: cannot open entry xl/worksheets/sheet1.xml"});
    return t;
}

// What a columnar report run does to its template: a filled copy of "REPORT" with a row
// inserted, saved over the template.
void runReport(Application& app, const QString& file)
{
    // Opens the template and fills a copy of REPORT at rows 3 and 4, inserting a row at row 4 in
    // between. Cells are addressed as row, column from 1. The damaged-template test later expects
    // these three cells in the first sheet.
    Workbook* wb = app.openWorkbook(file);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    Worksheet* copy = report->copy(report);
    copy->setCell(3, 1, QStringLiteral("Ann"));
    copy->setNumber(3, 2, 1234.5, QStringLiteral("0.00"));
    copy->setDate(3, 3, 36224, QStringLiteral("dd.mm.yy"));
    copy->select();
    app.selectRows(QStringLiteral("4:4"));
    app.insertSelection(2);
    copy->setCell(4, 1, QStringLiteral("Bob"));
    // Alerts are switched off before saveAs, which writes over the very file the workbook was
    // opened from.
    app.setDisplayAlerts(false);
    wb->saveAs(file);
}

}  // namespace

// init runs before each test function and gives it a fresh temporary directory. Every file a test
// makes lives in that directory.
class TestWorkbookDamaged : public QObject {
    Q_OBJECT

private slots:
    void init();
    void damagedTemplatesAreMendedOrRefused();
    void allocationFailureIsAClearError();
    void readOnlyTemplatesAndModes();

private:
    // Replaced in init, so the previous test's directory and its files are deleted when the old
    // pointer goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestWorkbookDamaged::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWorkbookDamaged::damagedTemplatesAreMendedOrRefused()
{
    // Collects the workbooks that were accepted, so that Calc converts them all in one run at the
    // end.
    QStringList saved;
    int n = 0;
    for (const Damage& damage : damagedTemplates()) {
        const QString row = QString::fromUtf8(damage.name);
        QVERIFY2(!damage.package.isEmpty(), damage.name);
        // The files are named t1.xlsx, t2.xlsx and so on in case order, so each CSV later maps
        // back to its case.
        const QString file = path(QStringLiteral("t%1.xlsx").arg(++n));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(damage.package) > 0);
        out.close();

        // Each case gets a new application, so state from an earlier refused run cannot carry
        // over.
        auto app = Application::create(QStringLiteral("Excel.Application"));
        QString error;
        // Only AutomationError counts as a refusal. Any other exception ends the test function.
        try {
            runReport(*app, file);
        } catch (const AutomationError& e) {
            error = QString::fromUtf8(e.what());
        }
        // A refused case must name both the part and the template path. It must also leave the
        // file on disk byte for byte the damaged package that was written.
        if (!damage.refusal.isEmpty()) {
            QVERIFY2(error.contains(damage.refusal) && error.contains(file),
                     qPrintable(row + QStringLiteral(": ") + error));
            QVERIFY2(readAll(file) == damage.package, damage.name);
            continue;
        }
        // An accepted case must raise no error and must save an archive that opens. The archive
        // must not hold two entries with the same stored name bytes.
        QVERIFY2(error.isEmpty(), qPrintable(row + QStringLiteral(": ") + error));
        {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            sw::zip::ZipReader zip(&in);
            QVERIFY2(zip.open(), damage.name);
            QSet<QByteArray> names;
            for (const sw::zip::ZipEntry& entry : zip.entries()) {
                QVERIFY2(!names.contains(entry.rawName),
                         qPrintable(row + QStringLiteral(": two entries named ") + entry.name));
                names.insert(entry.rawName);
            }
        }
        // The copy is checked in worksheets[0]. The strings case below shows that copies come
        // before the original in the saved sheet order.
        const QJsonDocument seen =
            templatekit::runPython(templatekit::openpyxlPrelude() + QStringLiteral(R"(
out['sheets'] = wb.sheetnames
out['values'] = [[c.value for c in r] for ws in wb.worksheets for r in ws.iter_rows()]
ws = wb.worksheets[0]
out['copy'] = [ws['A3'].value, ws['C3'].number_format, ws['A4'].value]
print(json.dumps(out, default=str))
)"),
                                   file);
        QVERIFY2(!seen.isNull(), damage.name);
        QCOMPARE(seen.object().value("copy").toArray(), QJsonArray({"Ann", "dd.mm.yy", "Bob"}));
        saved << file;
        // In this case the invalid byte in the sheet name comes back from openpyxl as U+FFFD.
        if (row.startsWith(QLatin1String("strings")))
            QCOMPARE(seen.object().value("sheets").toArray(),
                     QJsonArray({"REPORT (2)", "REPORT", QStringLiteral("Da\uFFFDta")}));
    }

    // one Calc run for all saved workbooks
    const QString csvDir = path(QStringLiteral("csv"));
    // Each CSV takes the workbook's base name. Both names written by runReport must appear in it.
    QVERIFY(templatekit::convertWithCalc(saved, QStringLiteral("csv"), csvDir));
    for (const QString& file : saved) {
        const QString csv =
            csvDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".csv");
        const QByteArray text = readAll(csv);
        QVERIFY2(text.contains("Ann") && text.contains("Bob"),
                 qPrintable(file + QStringLiteral(" in Calc: ") + QString::fromUtf8(text)));
    }
}

// Memory that runs out while a template is read is the engine's error, not a crash.
void TestWorkbookDamaged::allocationFailureIsAClearError()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
    // a stored part of 200 MB: within the size limits, beyond the memory left
    templatekit::Parts parts = templatekit::richTemplate();
    // Writes the rich template plus an extra entry of 200 chunks of 1 MiB, 209715200 bytes in all.
    // The entry is stored rather than compressed, so no declared-size check refuses it.
    const QString file = path(QStringLiteral("big.xlsx"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        sw::zip::ZipWriter w(&f);
        QVERIFY(w.open());
        for (const auto& [name, data] : parts)
            QVERIFY(w.addEntry(name, data.constData(), data.size()));
        QVERIFY(w.beginEntry("xl/media/big.bin", {QDateTime(), 0, 0}));
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 200; ++i)
            QVERIFY(w.write(chunk.constData(), chunk.size()));
        QVERIFY(w.endEntry() && w.finish());
    }
    // Keeps the current address-space limit so it can be put back after the load.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
    long pages = 0;
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        // The first field of /proc/self/statm is the process's total virtual size, counted in
        // pages.
        pages = statm.readAll().split(' ').value(0).toLong();
    }
    rlimit low = old;
    // The limit is set to the current size plus 100 MiB. For example, 60000 pages of 4096 bytes
    // give 245760000 bytes, plus 104857600, a limit of 350617600. That leaves too little room to
    // hold the 200 MiB part.
    low.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(100) << 20);
    // The document is constructed before the limit drops, so only the load itself runs short of
    // memory.
    WorkbookDocument doc;
    QCOMPARE(setrlimit(RLIMIT_AS, &low), 0);
    const WorkbookDocument::Status st = doc.load(file);
    // The old limit is restored before any QCOMPARE. A failing QCOMPARE returns at once and would
    // otherwise leave the process limited.
    setrlimit(RLIMIT_AS, &old);
    QCOMPARE(st, WorkbookDocument::Status::TooLarge);
    QCOMPARE(doc.errorString(),
             file + QStringLiteral(": there is not enough memory to open the workbook"));
}

// A template without any write permission is refused whoever runs the program (root too), as
// the INI files are; a save keeps the mode and, where it may, the owner of the file it replaces.
void TestWorkbookDamaged::readOnlyTemplatesAndModes()
{
    const QString file = path(QStringLiteral("t.xls"));
    QVERIFY(templatekit::writePackage(file, templatekit::richTemplate()));
    const QByteArray before = readAll(file);
    auto app = Application::create(QStringLiteral("Excel.Application"));

    // Mode 0444: nobody, the owner included, has write permission.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    try {
        runReport(*app, file);
        QFAIL("a read-only template was replaced");
    } catch (const AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(
                     file + QStringLiteral(": cannot write the workbook: the file "
                                           "is read-only")),
                 e.what());
    }
    // The refused save must leave both the content and the 0444 mode untouched.
    QCOMPARE(readAll(file), before);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0444));
    app->quit();

    // a folder without write permission
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    // The file is writable again but its folder is now read and search only. The load succeeds,
    // and the save fails with a message naming the folder.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    WorkbookDocument doc;
    QCOMPARE(doc.load(file), WorkbookDocument::Status::Ok);
    QCOMPARE(doc.save(file), WorkbookDocument::Status::FileError);
    QVERIFY2(doc.errorString().contains(QStringLiteral("the folder is read-only")),
             qPrintable(doc.errorString()));
    // Write permission comes back before the next save, and so that QTemporaryDir can delete the
    // directory.
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // mode 0640 and, for root, another owner stay
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    // Giving a file to another owner needs root, so the owner part of the check runs only under
    // root.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 4321, 4321), 0);
    runReport(*app, file);
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(st.st_uid, uid_t(4321));
        QCOMPARE(st.st_gid, gid_t(4321));
    }
    // The content differs from the template, which shows that the save really replaced the file.
    QVERIFY(readAll(file) != before);
}

QTEST_GUILESS_MAIN(TestWorkbookDamaged)
#include "tst_workbook_damaged.moc"
