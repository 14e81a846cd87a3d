// SPDX-License-Identifier: MIT
// The peak memory of opening a workbook, per cell: one sheet of plain numbers and one of shared
// strings, at three sizes. Each load runs in a child process of its own, and the peak of a child
// that opens a one-row workbook is taken off, so what is left is the cost of the cells.
// Arguments: up to three cell counts (default 1,000,000, 2,000,000 and 6,000,000).

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "childrun.h"
#include "workbook/workbookdocument.h"
#include "zip/ziparchive.h"

namespace {

// Cells per row; column letters are 'A' + c, so A to J.
constexpr int kColumns = 10;
// Size of the shared string table; string cells cycle through its indexes.
constexpr int kDistinctStrings = 1000;

bool addText(sw::zip::ZipWriter& zip, const char* name, const std::string& text)
{
    // Writes a whole entry in one call with the writer's default options.
    return zip.addEntry(name, text.data(), qint64(text.size()));
}

// A workbook whose one sheet holds `cells` cells in rows of ten, as spreadsheet programs write
// them (each cell with its reference): numbers, or indexes into the shared strings.
bool writeWorkbook(const QString& path, long long cells, bool strings)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    sw::zip::ZipWriter zip(&file);
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string officeRels =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    // The fixed parts come first: content types for the workbook, sheet and shared strings; the
    // root relationship; the one-sheet workbook; and its links to the sheet and the strings. The
    // && chain stops at the first step that fails.
    bool ok = zip.open() &&
              addText(zip, "[Content_Types].xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://"
                      "schemas.openxmlformats.org/package/2006/content-types\"><Default "
                      "Extension=\"rels\" ContentType=\"application/"
                      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                      "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"" +
                          ct +
                          "sheet.main+xml\"/><Override PartName=\"/xl/"
                          "worksheets/sheet1.xml\" ContentType=\"" +
                          ct +
                          "worksheet+xml\"/><Override "
                          "PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
                          ct + "sharedStrings+xml\"/></Types>") &&
              addText(zip, "_rels/.rels",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
                      "schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                      "Id=\"rId1\" Type=\"" +
                          officeRels +
                          "/officeDocument\" "
                          "Target=\"xl/workbook.xml\"/></Relationships>") &&
              addText(zip, "xl/workbook.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main +
                          "\" xmlns:r=\"" + officeRels +
                          "\"><sheets><sheet name=\"Sheet1\" "
                          "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
              addText(zip, "xl/_rels/workbook.xml.rels",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://"
                      "schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                      "Id=\"rId1\" Type=\"" +
                          officeRels +
                          "/worksheet\" "
                          "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                          officeRels +
                          "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                          "</Relationships>");
    // The shared strings are written for both kinds, so the number workbook carries the same 1,000
    // strings and differs only in its cells.
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + main + "\">";
    for (int i = 0; i < kDistinctStrings; ++i)
        sst += "<si><t>Customer " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    ok = ok && addText(zip, "xl/sharedStrings.xml", sst);

    sw::zip::ZipEntryOptions options;
    options.level = 1;
    // The sheet is streamed through beginEntry, write and endEntry at compression level 1, not
    // built whole like the parts above.
    ok = ok && zip.beginEntry("xl/worksheets/sheet1.xml", options);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>";
    // Rounds up: e.g. 25 cells make 3 rows, the last holding 5 cells, because the inner loop also
    // stops when written reaches cells.
    const long long rows = (cells + kColumns - 1) / kColumns;
    long long written = 0;
    for (long long r = 1; ok && r <= rows; ++r) {
        const std::string rn = std::to_string(r);
        out += "<row r=\"" + rn + "\">";
        // written counts cells across all rows. Cell 12 is "C2", holding string index 12, or the
        // number 12 * 0.25 + 1, printed by std::to_string as 4.000000.
        for (int c = 0; c < kColumns && written < cells; ++c, ++written) {
            out += "<c r=\"";
            out += char('A' + c);
            out += rn;
            if (strings)
                out += "\" t=\"s\"><v>" + std::to_string(written % kDistinctStrings);
            else
                out += "\"><v>" + std::to_string(double(written) * 0.25 + 1);
            out += "</v></c>";
        }
        out += "</row>";
        // Flushing once the buffer passes 1 MiB keeps this writer's memory small at any cell
        // count; a failed write ends the row loop through ok.
        if (out.size() > (1 << 20)) {
            ok = zip.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    // Whatever remains after the last flush is written along with the closing tags.
    out += "</sheetData></worksheet>";
    ok = ok && zip.write(out.data(), qint64(out.size())) && zip.endEntry() && zip.finish();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode: loads the workbook and exits 0, or prints the error and exits 1. The parent
    // measures the child's peak.
    if (args.size() == 3 && args[1] == QLatin1String("--load")) {
        sw::xl::WorkbookDocument doc;
        if (doc.load(args[2]) != sw::xl::WorkbookDocument::Status::Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(doc.errorString()));
            return 1;
        }
        return 0;
    }
    // Up to three arguments replace the defaults in order; later arguments are ignored.
    std::vector<long long> sizes = {1000000, 2000000, 6000000};
    for (int i = 1; i < args.size() && i <= 3; ++i)
        sizes[size_t(i - 1)] = args[i].toLongLong();

    QTemporaryDir dir;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const QString small = dir.filePath(QStringLiteral("small.xlsx"));
    // kColumns cells fill exactly one row, which makes the baseline workbook.
    if (!writeWorkbook(small, kColumns, false))
        return 1;
    // The baseline peak covers the program, its libraries and the fixed parts. It is subtracted
    // from every later peak.
    const bench::ChildResult base = bench::runChild({self, "--load", small.toStdString()});
    std::printf("baseline (one row): %.1f MB peak\n", base.peakMb);
    std::printf("%-16s %10s %9s %9s %10s %6s\n", "cells", "kind", "wall s", "peak MB", "bytes/cell",
                "exit");
    // All number sizes run first, then all string sizes.
    for (const bool strings : {false, true}) {
        for (const long long cells : sizes) {
            // Each size reuses one path and removes the file after its child, so only one large
            // workbook is on disk at a time.
            const QString path = dir.filePath(QStringLiteral("load.xlsx"));
            if (!writeWorkbook(path, cells, strings))
                return 1;
            const bench::ChildResult r = bench::runChild({self, "--load", path.toStdString()});
            // Example: a 200.0 MB peak over a 20.0 MB baseline for 6,000,000 cells gives 180 *
            // 1048576 / 6e6, about 31.5 bytes per cell.
            const double perCell = (r.peakMb - base.peakMb) * 1048576.0 / double(cells);
            std::printf("%-16lld %10s %9.2f %9.1f %10.1f %6d\n", cells,
                        strings ? "strings" : "numbers", r.seconds, r.peakMb, perCell, r.status);
            QFile::remove(path);
        }
    }
    return 0;
}
