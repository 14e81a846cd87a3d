// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace templatekit {

using Parts = std::vector<std::pair<QByteArray, QByteArray>>;  // name, content, in archive order

// Writes the parts as a zip archive; false on failure.
bool writePackage(const QString& path, const Parts& parts);

/*
 * A template as a spreadsheet program saves it, written part by part: sheet "REPORT" with a
 * merged title (A1:D1, row height 30), headers in row 2, markers in row 3, a blank row 4,
 * totals in row 5 (B5 = SUM(B3:B4)), a shared formula in E3:E4 (B3*2), a merged A6:C6, B7 =
 * B5, a conditional format on B3:B4, a list validation on D3:D4, a hyperlink on A7, column
 * widths, print settings, a picture anchored at rows 8-10 (zero-based 7-9), a comment on A3;
 * sheet "Data" with A1 = REPORT!B5 and a rich-text string; a print area for REPORT, a global
 * name Total = REPORT!$B$5, a calculation chain and a custom XML part.
 */
Parts richTemplate();

// The rich template with some parts replaced (an empty content drops the part).
Parts templateWith(const std::vector<std::pair<QByteArray, QByteArray>>& replaced);

// Converts files with LibreOffice Calc, headless, in a profile of its own, into outDir;
// `format` as soffice's --convert-to takes it ("csv", "xlsx"). One soffice run for all files,
// since it is slow to start. False (and a warning with its output) when it fails to run.
// `recalculate`: Calc computes every formula anew instead of keeping the stored values.
bool convertWithCalc(const QStringList& files, const QString& format, const QString& outDir,
                     bool recalculate = false);

// The CSV conversion of LibreOffice: UTF-8, comma separated, cells as they are shown.
QString calcCsvFormat();

// Runs a Python script with Debian's interpreter (where openpyxl lives), the path as argv[1];
// returns its standard output parsed as JSON, or a null document (and a warning) on failure.
QJsonDocument runPython(const QString& script, const QString& path, QString* errorOutput = nullptr);

// A prelude for those scripts: imports, warnings as errors, `wb` loaded from argv[1] through a
// file object (openpyxl refuses names ending in .xls), and `out` to be dumped as JSON.
QString openpyxlPrelude();

// What openpyxl sees of every sheet and of the workbook, as JSON: see templatekit.cpp.
QJsonDocument openpyxlDump(const QString& path);

}  // namespace templatekit
