// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>
#include <QString>

namespace sw {

// Sections and keys of a report definition (".pr") file. Each name exists here once.
namespace def {
inline constexpr QLatin1String kReport("REPORT");
inline constexpr QLatin1String kExcel("Excel");
inline constexpr QLatin1String kName("Name");
inline constexpr QLatin1String kDb("DB");
inline constexpr QLatin1String kAlias("Alias");
inline constexpr QLatin1String kPath("Path");
inline constexpr QLatin1String kView("View");
inline constexpr QLatin1String kList("List");
inline constexpr QLatin1String kExcelForm("EXCEL FORM");
inline constexpr QLatin1String kFrom("From");
inline constexpr QLatin1String kTo("To");

inline constexpr QLatin1String kSql("SQL");  // section
inline constexpr QLatin1String kOnOff("OnOff");
inline constexpr QLatin1String kSqlText("SQL");  // key of section SQL: the condition
inline constexpr QLatin1String kSelect("Select");

inline constexpr QLatin1String kFormSize("FormSize");
inline constexpr QLatin1String kRow("ROW");
inline constexpr QLatin1String kCol("COL");

inline constexpr QLatin1String kBlankmaker("BLANKMAKER");
inline constexpr QLatin1String kTForm("TForm");
// The window class blankmaker answers; written as the value of BLANKMAKER TForm.
inline constexpr QLatin1String kMainFormClass("TMainForm");

// View: 0 form report, 1 columnar report. List: 0 one sheet, 1 one sheet per record.
inline constexpr int kViewForm = 0;
inline constexpr int kViewColumnar = 1;
inline constexpr int kListSingle = 0;
inline constexpr int kListSeveral = 1;
}  // namespace def

// Paths in a definition may be relative to the definition's own folder, so that a folder of
// definitions, tables and templates works wherever it lies. `Excel` (a file) is relative when it is
// not a path text (isPathText); `Path` (a directory or an alias name) only when it is "." or ".."
// or holds a "/" without being a path text: a bare name stays an alias. Absolute texts, alias names
// and empty texts come back unchanged; a resolved `Path` keeps a trailing "/".
QString resolveDefinitionFile(const QString& definitionFile, const QString& excel);
QString resolveDefinitionDatabase(const QString& definitionFile, const QString& path);

// What the report generator reads at start. Missing keys give these defaults.
struct FillDefinition {
    QString name, path, excel, db, sql, select;
    int view = 0, list = 0, row = 0, col = 0, from = 1, to = 1;
    bool onOff = false;
    // DB is read only when the query is not "Select" + condition; false means it was not read.
    bool dbRead = false;

    // The query is the select clause and the condition: switched on and both given.
    bool usesCondition() const { return onOff && !sql.isEmpty() && !select.isEmpty(); }
};

// Reads, in this order: Name, Path, View, List, Excel, ROW, COL, From, To, OnOff, SQL, Select, and
// DB unless onOff is set and both the condition and the select clause are non-empty. Excel keeps
// its letter case. Excel and Path are resolved against the definition's folder (see above). A
// missing file gives the defaults.
FillDefinition readFillDefinition(const QString& file);

// Everything the builder shell edits. Missing keys give these defaults.
struct DeskDefinition {
    QString excel, name, db;
    bool alias = false;
    QString path;
    int view = 0, list = 0;
    bool excelForm = false;
    int from = 1, to = 1;
    bool onOff = false;
    QString sql, select;
};

// The builder shell's open: Excel, Name, DB, Alias, Path, View, List, EXCEL FORM, From, To, OnOff,
// SQL, Select.
DeskDefinition readDeskDefinition(const QString& file);

// The builder shell's save: Excel, Name, Alias, Path, DB, View, List, EXCEL FORM, From, To in
// REPORT, then OnOff, SQL, Select in SQL. The caller derives `excel` (see templatePathFor). Stops
// at the first write that fails; *error then names the file. FormSize and BLANKMAKER are left as
// they are.
[[nodiscard]] bool writeDeskDefinition(const QString& file, const DeskDefinition& definition,
                                       QString* error);

// Written before the template builder is started: BLANKMAKER TForm = TMainForm.
[[nodiscard]] bool writeBlankmakerWindowClass(const QString& file, QString* error);

// The template workbook the builder shell records for a definition: its path less the last three
// characters, followed by ".xls" ("/rep/sales.pr" gives "/rep/sales.xls", "/rep/x.prn"
// "/rep/x..xls").
QString templatePathFor(const QString& definitionFile);

// The Excel a save of the builder shell writes into `definitionFile`, which already holds
// `recordedExcel` (empty for a new file): templatePathFor(definitionFile), unless the recorded text
// names that very file (it is kept as written, a relative text included) or names a workbook that
// exists while the derived one does not (a template blankmaker created or found elsewhere is not
// lost by the next save).
QString templatePathOnSave(const QString& definitionFile, const QString& recordedExcel);

// What the template builder reads at start. Missing keys give these defaults.
struct BlankDefinition {
    QString name, db, path;
    int view = 0, list = 0;
    QString excel;      // resolved against the definition's folder
    QString excelText;  // Excel as the file holds it: written back unchanged when it was found
    int row = 0, col = 0;
};

// The template builder's start: Name, DB, Path, View, List, Excel, ROW, COL. Excel and Path are
// resolved against the definition's folder.
BlankDefinition readBlankDefinition(const QString& file);

// The template builder's Close: REPORT Excel, FormSize ROW, FormSize COL, REPORT Name. Stops at the
// first write that fails; *error then names the file.
[[nodiscard]] bool writeBlankmakerClose(const QString& file, const QString& excel, int row, int col,
                                        const QString& name, QString* error);

// Why `file` is no report definition at all: it has no REPORT section (binary junk, UTF-16 text,
// another kind of file), so every key reads as its default. The text names the file; empty when
// the section is there.
QString missingReportSection(const QString& file);

}  // namespace sw
