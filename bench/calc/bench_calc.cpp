// SPDX-License-Identifier: MIT
// Runs the SHEETFILL process without windows on one columnar report of eight fields, once with
// the built-in engine and once with LibreOffice Calc ([EXCEL] Program=), at three sizes, and
// prints both in one table. LibreOffice's time includes its start (one record shows it).
//
//   bench_calc [divisor=1]   (divides every size, for a quick look)
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "childrun.h"
#include "core/inifile.h"
#include "db/dbfwriter.h"
#include "workbook/xlapplication.h"

namespace {

const char* const kFields[] = {"NAME", "AMOUNT", "HIRED", "CITY", "PRICE", "COUNT", "NOTE", "DUE"};

bool writeTable(const QString& path, int records)
{
    sw::db::DbfWriter writer;
    writer.addField(QStringLiteral("NAME"), 'C', 30);
    writer.addField(QStringLiteral("AMOUNT"), 'N', 12, 2);
    writer.addField(QStringLiteral("HIRED"), 'D');
    writer.addField(QStringLiteral("CITY"), 'C', 12);
    writer.addField(QStringLiteral("PRICE"), 'N', 10, 2);
    writer.addField(QStringLiteral("COUNT"), 'N', 6);
    writer.addField(QStringLiteral("NOTE"), 'C', 20);
    writer.addField(QStringLiteral("DUE"), 'D');
    if (!writer.open(path))
        return false;
    for (int i = 0; i < records; ++i) {
        const QVariantList values{QStringLiteral("Customer %1").arg(i + 1),
                                  1234.5 + i,
                                  QDate(1899, 12, 30).addDays(36224 + (i % 3650)),
                                  (i % 2) ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"),
                                  10.25 * (i % 100),
                                  i % 1000,
                                  QStringLiteral("Note %1").arg(i * 7),
                                  QDate(1899, 12, 30).addDays(40000 + (i % 3650))};
        if (!writer.append(values))
            return false;
    }
    return writer.close();
}

// The template (headings, the marker row) and the definition; returns the definition's path.
QString writeReport(const QString& dir, const QString& name, int records)
{
    const QString workbookPath = dir + QLatin1Char('/') + name + QStringLiteral(".xls");
    auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
    sw::xl::Workbook* book = excel->addWorkbook();
    sw::xl::Worksheet* sheet = book->sheet(1);
    sheet->setName(QStringLiteral("REPORT"));
    for (int f = 0; f < 8; ++f) {
        sheet->setCell(1, f + 1, QString::fromLatin1(kFields[f]));
        sheet->setCell(2, f + 1, QLatin1Char('~') + QString::fromLatin1(kFields[f]));
    }
    book->saveAs(workbookPath);
    excel->quit();

    const QString definition = dir + QLatin1Char('/') + name + QStringLiteral(".pr");
    sw::IniFile ini(definition);
    const bool ok =
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Excel"), workbookPath) &&
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Path"), dir + QLatin1Char('/')) &&
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("DB"),
                        name + QStringLiteral(".dbf")) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("View"), 1) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("List"), 0) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("From"), 1) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("To"), records) &&
        ini.writeInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), 2) &&
        ini.writeInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), 8);
    if (!ok || !writeTable(dir + QLatin1Char('/') + name + QStringLiteral(".dbf"), records))
        return QString();
    return definition;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int divisor = args.size() > 1 ? std::max(1, args[1].toInt()) : 1;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("SHEETWISE_BATCH", "1");
    const QString settings = dir.path() + QStringLiteral("/sw_desk.ini");

    std::printf("%-12s %8s %9s %9s %11s %5s\n", "program", "records", "wall s", "cpu s",
                "us/record", "exit");
    for (const char* program : {"builtin", "libreoffice"}) {
        if (!sw::IniFile(settings).writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"),
                                               QString::fromLatin1(program))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(settings));
            return 1;
        }
        // Per-record costs are net of a one-record run: the start-up (LibreOffice's above
        // all) does not hide how the cost per record grows.
        const QString baseDefinition = writeReport(dir.path(), QStringLiteral("base"), 1);
        const bench::ChildResult base =
            bench::runChild({SHEETFILL_PROGRAM, baseDefinition.toStdString()});
        std::printf("%-12s %8d %9.3f %9.3f %11s %5d\n", program, 1, base.seconds, base.cpuSeconds,
                    "-", base.status);
        for (int size : {1000, 10000, 100000}) {
            const int records = std::max(1, size / divisor);
            const QString definition =
                writeReport(dir.path(), QStringLiteral("report%1").arg(records), records);
            if (definition.isEmpty()) {
                std::fprintf(stderr, "cannot write the report's files\n");
                return 1;
            }
            const bench::ChildResult run =
                bench::runChild({SHEETFILL_PROGRAM, definition.toStdString()});
            std::printf("%-12s %8d %9.3f %9.3f %11.1f %5d\n", program, records, run.seconds,
                        run.cpuSeconds, 1e6 * (run.seconds - base.seconds) / records, run.status);
            std::fflush(stdout);
        }
    }
    return 0;
}
