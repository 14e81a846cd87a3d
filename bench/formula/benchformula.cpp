// SPDX-License-Identifier: MIT
// What computing formula values costs the report generator. Two tables:
//  - a columnar report of 10,000 / 100,000 / 1,000,000 records with totals below, filled call
//    for call as the generator fills it, then saved: the evaluation's share of the whole run;
//  - a form report whose block holds a per-row formula (=B2*C2), pasted once per record, at
//    1,000 / 10,000 / 100,000 records: the evaluation's cost per formula, which stays flat;
//  - running totals and whole-column lookups at 10,000 / 30,000 / 100,000 formulas: the cost
//    per formula, which stays flat too.
// Arguments: the largest size of each table, to run a smaller set
// ("bench_formula 100000 10000 30000").

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"

using namespace sw::xl;

namespace {

// Processor time of the whole process (the save deflates on a second thread): on a machine
// shared with other work, wall time says more about the neighbours than about the engine.
class CpuTimer {
public:
    void start() { m_start = now(); }
    void restart() { start(); }
    double elapsed() const { return now() - m_start; }

private:
    static double now()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double m_start = 0;
};

double seconds(const CpuTimer& t)
{
    return t.elapsed();
}

// Header in row 1, markers in row 2, a blank row 3 for the last record, totals from row 4.
void makeColumnarTemplate(const QString& path)
{
    WorkbookDocument doc;
    const int id = doc.sheetId(0);
    (void)doc.setSheetName(id, QStringLiteral("REPORT"));
    const char* titles[] = {"Name", "Amount", "City", "Price", "Count"};
    const char* fields[] = {"~NAME", "~AMOUNT", "~CITY", "~PRICE", "~COUNT"};
    for (int c = 0; c < 5; ++c) {
        (void)doc.setCellText(id, 1, c + 1, QString::fromLatin1(titles[c]));
        (void)doc.setCellText(id, 2, c + 1, QString::fromLatin1(fields[c]));
    }
    (void)doc.setCellText(id, 4, 1, QStringLiteral("Total"));
    (void)doc.setCellFormula(id, 4, 2, QStringLiteral("SUM(B2:B3)"));
    (void)doc.setCellFormula(id, 4, 4, QStringLiteral("ROUND(AVERAGE(D2:D3),2)"));
    (void)doc.setCellFormula(id, 4, 5, QStringLiteral("COUNT(E2:E3)"));
    (void)doc.setCellFormula(id, 5, 2, QStringLiteral("MAX(B2:B3)-MIN(B2:B3)"));
    (void)doc.setCellFormula(id, 5, 3, QStringLiteral("COUNTIF(C2:C3,\"Berlin\")"));
    (void)doc.setCellFormula(id, 5, 1,
                             QStringLiteral("IF(SUM(E2:E3)>0,\"Items: \"&COUNTA(A2:A3),\"none\")"));
    if (doc.save(path) != WorkbookDocument::Status::Ok)
        std::fprintf(stderr, "%s\n", qPrintable(doc.errorString()));
}

struct Run {
    double fill = 0, evaluate = 0, save = 0;
};

Run columnar(const QString& dir, int records)
{
    const QString path = dir + QStringLiteral("/columnar.xls");
    makeColumnarTemplate(path);
    Run run;
    CpuTimer t;
    t.start();
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(path);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    int offset = 0;
    for (int n = 1; n <= records; ++n) {
        if (n == 1) {
            app->sheets(QStringLiteral("REPORT"))->copy(report);
        } else {
            offset += 1;
            if (n < records) {
                app->sheets(wb->sheetCount() - 1)->select();
                app->selectRows(QStringLiteral("%1:%1").arg(2 + offset));
                app->insertSelection(2);
            }
        }
        Worksheet* sheet = wb->sheet(wb->sheetCount() - 1);
        const int row = 2 + offset, i = n - 1;
        sheet->setCell(row, 1, QStringLiteral("Customer %1").arg(i + 1));
        sheet->setNumber(row, 2, 1234.5 + i, QStringLiteral("0.00"));
        sheet->setCell(row, 3, (i % 2) ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"));
        sheet->setNumber(row, 4, 10.25 * (i % 100), QStringLiteral("0.00"));
        sheet->setNumber(row, 5, i % 1000);
    }
    run.fill = seconds(t);
    // the values a save needs, computed ahead of it so that their cost shows on its own
    t.restart();
    (void)wb->document().partData(QStringLiteral("xl/workbook.xml"));
    run.evaluate = seconds(t);
    t.restart();
    app->setDisplayAlerts(false);
    wb->save();
    run.save = seconds(t);
    app->quit();
    return run;
}

// The form report's block: markers in rows 1-2, a per-row formula in D2, pasted per record.
double formReport(int records, double* build)
{
    CpuTimer t;
    t.start();
    WorkbookDocument doc;
    const int id = doc.sheetId(0);
    (void)doc.setCellText(id, 1, 1, QStringLiteral("~NAME"));
    (void)doc.setCellText(id, 2, 1, QStringLiteral("Amount"));
    (void)doc.setCellFormula(id, 2, 4, QStringLiteral("B2*C2"));
    const int copy = doc.copySheet(id, id);
    for (int n = 0; n < records; ++n) {
        const int top = 1 + 3 * n;
        if (n > 0)
            (void)doc.pasteBlock(id, CellRange{1, 1, 3, 4}, copy, top, 1);
        (void)doc.setCellText(copy, top, 1, QStringLiteral("Record %1").arg(n + 1));
        (void)doc.setCellNumber(copy, top + 1, 2, 2.5 + n % 10, QString());
        (void)doc.setCellNumber(copy, top + 1, 3, n % 17, QString());
    }
    *build = seconds(t);
    t.restart();
    (void)doc.partData(QStringLiteral("xl/workbook.xml"));
    const double evaluate = seconds(t);
    // one value checked, so that nothing is optimised away and the run is known to be right
    const int last = 2 + 3 * (records - 1);
    const double want = (2.5 + (records - 1) % 10) * ((records - 1) % 17);
    if (doc.cellValue(copy, last, 4).number != want)
        std::fprintf(stderr, "wrong value in D%d\n", last);
    return evaluate;
}

// A sheet of n running totals over a computed column (B_i = A_i*3, C_i = SUM($B$1:B_i)) or of
// n exact lookups over whole columns (C_i = VLOOKUP(A_i,A:B,2,FALSE)): the evaluation's seconds.
double sharedRanges(int n, bool lookups)
{
    WorkbookDocument doc;
    const int id = doc.sheetId(0);
    for (int r = 1; r <= n; ++r) {
        if (lookups) {
            (void)doc.setCellNumber(id, r, 1, 3.0 * r, QString());
            (void)doc.setCellNumber(id, r, 2, r, QString());
            (void)doc.setCellFormula(id, r, 3, QStringLiteral("VLOOKUP(A%1,A:B,2,FALSE)").arg(r));
        } else {
            (void)doc.setCellNumber(id, r, 1, r, QString());
            (void)doc.setCellFormula(id, r, 2, QStringLiteral("A%1*3").arg(r));
            (void)doc.setCellFormula(id, r, 3, QStringLiteral("SUM($B$1:B%1)").arg(r));
        }
    }
    CpuTimer t;
    t.start();
    (void)doc.partData(QStringLiteral("xl/workbook.xml"));
    const double evaluate = seconds(t);
    const double want = lookups ? double(n) : 3.0 * n * (n + 1) / 2;
    if (doc.cellValue(id, n, 3).number != want)
        std::fprintf(stderr, "wrong value in row %d\n", n);
    return evaluate;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int maxColumnar = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int maxForm = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int maxShared = argc > 3 ? std::atoi(argv[3]) : 100000;
    QTemporaryDir dir;

    std::printf("Processor seconds of the process.\n\nColumnar report with totals below\n");
    std::printf("%10s %9s %9s %9s %9s %11s\n", "records", "fill s", "eval s", "save s", "total s",
                "eval share");
    for (int records = 10000; records <= maxColumnar; records *= 10) {
        const Run r = columnar(dir.path(), records);
        const double total = r.fill + r.evaluate + r.save;
        std::printf("%10d %9.3f %9.4f %9.3f %9.3f %10.2f%%\n", records, r.fill, r.evaluate, r.save,
                    total, 100.0 * r.evaluate / total);
        std::fflush(stdout);
    }

    std::printf("\nForm report, one per-row formula a record\n");
    std::printf("%10s %9s %9s %13s\n", "formulas", "build s", "eval s", "eval us/each");
    for (int records = 1000; records <= maxForm; records *= 10) {
        double build = 0;
        const double evaluate = formReport(records, &build);
        std::printf("%10d %9.3f %9.4f %13.3f\n", records, build, evaluate,
                    1e6 * evaluate / records);
        std::fflush(stdout);
    }

    // each formula reads a range that grows by one cell, or the same whole columns: without
    // the running totals and the lookup index kept between formulas the cost per formula
    // would grow with the sheet
    std::printf("\nRunning totals SUM($B$1:B_i) and lookups VLOOKUP(A_i,A:B,2,FALSE)\n");
    std::printf("%10s %11s %13s %11s %13s\n", "formulas", "totals s", "totals us/1", "lookups s",
                "lookups us/1");
    for (int n : {10000, 30000, 100000}) {
        if (n > maxShared)
            break;
        const double totals = sharedRanges(n, false), lookups = sharedRanges(n, true);
        std::printf("%10d %11.3f %13.3f %11.3f %13.3f\n", n, totals, 1e6 * totals / n, lookups,
                    1e6 * lookups / n);
        std::fflush(stdout);
    }
    return 0;
}
