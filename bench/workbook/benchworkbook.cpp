// SPDX-License-Identifier: MIT
// Speed and memory of the engine as the report generator drives it. Without arguments the
// program runs every scenario and the libxlsxwriter floor in child processes (so that each
// peak memory is its own) and prints one table.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "childrun.h"
#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"

using namespace sw::xl;

namespace {

// Header in row 1, field markers in row 2, a blank row 3 that the last record will take, and
// totals in row 4 over rows 2 to 3 (so the range grows with every inserted row).
void makeColumnarTemplate(const QString& path)
{
    WorkbookDocument doc;
    // The first sheet is renamed REPORT so the scenarios can find it by name. Results of the set
    // calls are discarded.
    const int id = doc.sheetId(0);
    (void)doc.setSheetName(id, QStringLiteral("REPORT"));
    const char* titles[] = {"Name", "Amount", "Date", "City", "Price", "Count", "Note", "Due"};
    const char* fields[] = {"~NAME",  "~AMOUNT", "~DATE", "~CITY",
                            "~PRICE", "~COUNT",  "~NOTE", "~DUE"};
    // Column c + 1 gets its title in row 1 and its marker in row 2, for columns 1 to 8. The
    // formulas below sum columns 2 and 5.
    for (int c = 0; c < 8; ++c) {
        (void)doc.setCellText(id, 1, c + 1, QString::fromLatin1(titles[c]));
        (void)doc.setCellText(id, 2, c + 1, QString::fromLatin1(fields[c]));
    }
    (void)doc.setCellFormula(id, 4, 2, QStringLiteral("SUM(B2:B3)"));
    (void)doc.setCellFormula(id, 4, 5, QStringLiteral("SUM(E2:E3)"));
    // A failed save is only reported; runColumnar and runCopies still go on to open the path.
    if (doc.save(path) != WorkbookDocument::Status::Ok)
        std::fprintf(stderr, "%s\n", qPrintable(doc.errorString()));
}

// Writes one record of eight columns from index i. Columns 2 and 5 get a two-decimal format and
// column 6 none. The two date columns take serial values that cycle through 3650 consecutive
// values.
void writeRecord(Worksheet* sheet, int row, int i)
{
    sheet->setCell(row, 1, QStringLiteral("Customer %1").arg(i + 1));
    sheet->setNumber(row, 2, 1234.5 + i, QStringLiteral("0.00"));
    sheet->setDate(row, 3, 36224 + (i % 3650), QStringLiteral("dd.mm.yy"));
    sheet->setCell(row, 4, (i % 2) ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"));
    sheet->setNumber(row, 5, 10.25 * (i % 100), QStringLiteral("0.00"));
    sheet->setNumber(row, 6, i % 1000);
    sheet->setCell(row, 7, QStringLiteral("Note %1").arg(i * 7));
    sheet->setDate(row, 8, 40000 + (i % 3650), QStringLiteral("dd.mm.yy"));
}

// The columnar report, call for call: one copy, then per record an inserted row and 8 writes.
int runColumnar(const QString& dir, int records)
{
    // The template and the saved result share one path, so the file left on disk is the filled
    // report.
    const QString path = dir + QStringLiteral("/columnar.xls");
    makeColumnarTemplate(path);
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(path);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    const int markerRow = 2;
    int offset = 0;
    // Trace for records = 3: record 1 copies the sheet and writes row 2. Record 2 inserts at row 3
    // and writes row 3. Record 3 inserts nothing and writes row 4, the blank row pushed down by
    // the one insertion. So records - 2 rows are inserted, each one moving the totals down.
    for (int n = 1; n <= records; ++n) {
        if (n == 1) {
            app->sheets(QStringLiteral("REPORT"))->copy(report);
        } else {
            offset += 1;
            if (n < records) {
                // Every insertion first selects the sheet at the highest index, the one every
                // record is written to.
                app->sheets(wb->sheetCount() - 1)->select();
                const int r = markerRow + offset;
                app->selectRows(QStringLiteral("%1:%1").arg(r));
                app->insertSelection(2);
            }
        }
        // The record's row is marker row 2 plus offset, where offset is n - 1.
        writeRecord(wb->sheet(wb->sheetCount() - 1), markerRow + offset, n - 1);
    }
    app->setCutCopyMode(false);
    app->setDisplayAlerts(false);
    wb->saveAs(path);
    return 0;
}

// One sheet per record.
int runCopies(const QString& dir, int records)
{
    // Same template as the columnar report; here REPORT is copied once for each record.
    const QString path = dir + QStringLiteral("/copies.xls");
    makeColumnarTemplate(path);
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(path);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    // Each copy call is followed by a write to row 2 of the sheet at the highest index.
    for (int n = 1; n <= records; ++n) {
        app->sheets(QStringLiteral("REPORT"))->copy(report);
        writeRecord(wb->sheet(wb->sheetCount() - 1), 2, n - 1);
    }
    wb->saveAs(path);
    return 0;
}

// A form report on one sheet: a ten-row card pasted below the previous one per record.
int runBlocks(const QString& dir, int records)
{
    // The block template is built here: labels with a colon in column 1 and markers ~F0 to ~F7 in
    // column 2, rows 1 to 8. Unlike the columnar template, a failed save ends the run with 1.
    const QString path = dir + QStringLiteral("/blocks.xls");
    {
        WorkbookDocument doc;
        const int id = doc.sheetId(0);
        (void)doc.setSheetName(id, QStringLiteral("REPORT"));
        const char* titles[] = {"Name", "Amount", "Date", "City", "Price", "Count", "Note", "Due"};
        for (int f = 0; f < 8; ++f) {
            (void)doc.setCellText(id, f + 1, 1, QString::fromLatin1(titles[f]) + QLatin1Char(':'));
            (void)doc.setCellText(id, f + 1, 2, QStringLiteral("~F%1").arg(f));
        }
        if (doc.save(path) != WorkbookDocument::Status::Ok)
            return 1;
    }
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(path);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    int offset = 0;
    // Record 1 works on the copy at offset 0. Each later record copies A1:B10 from REPORT and
    // pastes it ten rows lower. E.g. record 3 has offset 20, pastes at A21 and fills B21 to B28,
    // leaving rows 29 and 30 of its block blank.
    for (int n = 1; n <= records; ++n) {
        if (n == 1) {
            app->sheets(QStringLiteral("REPORT"))->copy(report);
        } else {
            app->sheets(QStringLiteral("REPORT"))->select();
            app->selectRange(QStringLiteral("A1:B10"));
            app->copySelection();
            wb->sheet(wb->sheetCount() - 1)->select();
            offset += 10;
            app->selectRange(QStringLiteral("A%1").arg(offset + 1));
            app->pasteToActiveSheet();
        }
        Worksheet* sheet = wb->sheet(wb->sheetCount() - 1);
        const int i = n - 1;
        // Field f goes to row offset + f + 1 in column 2, beside its label, with the same values
        // writeRecord uses.
        sheet->setCell(offset + 1, 2, QStringLiteral("Customer %1").arg(i + 1));
        sheet->setNumber(offset + 2, 2, 1234.5 + i, QStringLiteral("0.00"));
        sheet->setDate(offset + 3, 2, 36224 + (i % 3650), QStringLiteral("dd.mm.yy"));
        sheet->setCell(offset + 4, 2,
                       (i % 2) ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"));
        sheet->setNumber(offset + 5, 2, 10.25 * (i % 100), QStringLiteral("0.00"));
        sheet->setNumber(offset + 6, 2, i % 1000);
        sheet->setCell(offset + 7, 2, QStringLiteral("Note %1").arg(i * 7));
        sheet->setDate(offset + 8, 2, 40000 + (i % 3650), QStringLiteral("dd.mm.yy"));
    }
    app->setCutCopyMode(false);
    wb->saveAs(path);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode takes a scenario, a folder and an optional record count, 100,000 by default. An
    // unknown scenario returns 2; an AutomationError prints its message and returns 1.
    if (args.size() >= 4 && args[1] == QLatin1String("--run")) {
        const int records = args.size() >= 5 ? args[4].toInt() : 100000;
        try {
            if (args[2] == QLatin1String("columnar"))
                return runColumnar(args[3], records);
            if (args[2] == QLatin1String("copies"))
                return runCopies(args[3], records);
            if (args[2] == QLatin1String("blocks"))
                return runBlocks(args[3], records);
        } catch (const AutomationError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 2;
    }
    // Parent mode: record counts for the three scenarios, in argument order, 100,000, 200 and
    // 10,000 by default.
    const int records = args.size() >= 2 ? args[1].toInt() : 100000;
    const int copies = args.size() >= 3 ? args[2].toInt() : 200;
    const int blocks = args.size() >= 4 ? args[3].toInt() : 10000;
    QTemporaryDir dir;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string tmp = dir.path().toStdString();
    struct Row {
        std::string name;
        bench::ChildResult result;
        size_t floor;  // the row this one is measured against
    };
    std::vector<Row> rows;
    // Floor rows sit at indexes 0, 2 and 4 and point at themselves, so their cpu/floor reads 1.00.
    // Each engine row follows its floor and points at it. The floor program gets an output path, a
    // count and an optional layout word.
    rows.push_back(
        {"libxlsxwriter floor, " + std::to_string(records) + " records x 8 cells",
         bench::runChild({SW_FLOOR_PROGRAM, tmp + "/floor.xlsx", std::to_string(records)}), 0});
    rows.push_back({"engine columnar report, " + std::to_string(records) + " records x 8 cells",
                    bench::runChild({self, "--run", "columnar", tmp, std::to_string(records)}), 0});
    rows.push_back({"libxlsxwriter floor, " + std::to_string(copies) + " one-record sheets",
                    bench::runChild({SW_FLOOR_PROGRAM, tmp + "/floorsheets.xlsx",
                                     std::to_string(copies), "sheets"}),
                    2});
    rows.push_back({"engine sheet copies, " + std::to_string(copies) + " one-record sheets",
                    bench::runChild({self, "--run", "copies", tmp, std::to_string(copies)}), 2});
    rows.push_back({"libxlsxwriter floor, " + std::to_string(blocks) + " ten-row blocks",
                    bench::runChild({SW_FLOOR_PROGRAM, tmp + "/floorblocks.xlsx",
                                     std::to_string(blocks), "blocks"}),
                    4});
    rows.push_back({"engine form report, " + std::to_string(blocks) + " ten-row blocks pasted",
                    bench::runChild({self, "--run", "blocks", tmp, std::to_string(blocks)}), 4});
    // cpu/floor divides each row's CPU seconds by those of its floor row.
    std::printf("%-52s %9s %9s %9s %9s %6s\n", "scenario", "wall s", "cpu s", "cpu/floor",
                "peak MB", "exit");
    for (const Row& r : rows)
        std::printf("%-52s %9.3f %9.3f %9.2f %9.1f %6d\n", r.name.c_str(), r.result.seconds,
                    r.result.cpuSeconds, r.result.cpuSeconds / rows[r.floor].result.cpuSeconds,
                    r.result.peakMb, r.result.status);
    // Sizes are read after every child has finished writing into the temporary folder. f + 1 drops
    // the leading slash from the printed name.
    for (const char* f : {"/floor.xlsx", "/columnar.xls", "/floorsheets.xlsx", "/copies.xls",
                          "/floorblocks.xlsx", "/blocks.xls"})
        std::printf("%-20s %10lld bytes\n", f + 1,
                    (long long)QFileInfo(dir.path() + QLatin1String(f)).size());
    return 0;
}
