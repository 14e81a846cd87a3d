// SPDX-License-Identifier: MIT
#include "core/reportdefinition.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <initializer_list>

#include "core/inifile.h"
#include "core/paths.h"

namespace sw {
namespace {

// Runs the writes in order and stops at the first one the file refuses.
bool writeInOrder(IniFile& ini, std::initializer_list<std::function<bool()>> writes, QString* error)
{
    for (const auto& write : writes) {
        // A failing write ends the run: the writes before it are already on disk, each being its
        // own read-modify-write, and the ones after it are not attempted.
        if (!write()) {
            if (error)
                *error = ini.errorString();
            return false;
        }
    }
    // Cleared on success, so a caller that reuses one error text does not see an earlier message.
    if (error)
        error->clear();
    return true;
}

QString definitionFolder(const QString& definitionFile)
{
    // A relative definition path is taken against the current folder here.
    return QFileInfo(definitionFile).absolutePath();
}

// Template names are found without regard to case, as the file system they come from did.
bool workbookExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The folder part is used as given and only the last name is matched without case; a folder
    // whose name matches is no workbook, hence the isFile test.
    const QString found = findFileNoCase(info.absolutePath(), info.fileName());
    return !found.isEmpty() && QFileInfo(found).isFile();
}

}  // namespace

QString resolveDefinitionFile(const QString& definitionFile, const QString& excel)
{
    // For "/rep/a.pr", "tpl/x.xls" gives "/rep/tpl/x.xls" and "../x.xls" gives "/x.xls";
    // "/t/x.xls" and "C:\x.xls" come back as they are.
    if (excel.isEmpty() || isPathText(excel))
        return excel;
    return QDir::cleanPath(QDir(definitionFolder(definitionFile)).filePath(excel));
}

QString resolveDefinitionDatabase(const QString& definitionFile, const QString& path)
{
    // "DATA" stays an alias name; for a definition in /rep, "." gives "/rep" and "data/" gives
    // "/rep/data/".
    const bool relative = path == QLatin1String(".") || path == QLatin1String("..") ||
                          (path.contains(QLatin1Char('/')) && !isPathText(path));
    if (!relative)
        return path;
    QString resolved = QDir::cleanPath(QDir(definitionFolder(definitionFile)).filePath(path));
    // cleanPath removes a trailing "/", so it is put back when the text had one.
    if (path.endsWith(QLatin1Char('/')))
        resolved = WithBackslash(resolved);
    return resolved;
}

FillDefinition readFillDefinition(const QString& file)
{
    const IniSnapshot ini(file);  // one reading of the file for all its keys
    FillDefinition d;
    d.name = ini.readString(def::kReport, def::kName);
    d.path = ini.readString(def::kReport, def::kPath);
    d.view = ini.readInteger(def::kReport, def::kView, 0);
    d.list = ini.readInteger(def::kReport, def::kList, 0);
    d.excel = ini.readString(def::kReport, def::kExcel);
    d.row = ini.readInteger(def::kFormSize, def::kRow, 0);
    d.col = ini.readInteger(def::kFormSize, def::kCol, 0);
    d.from = ini.readInteger(def::kReport, def::kFrom, 1);
    d.to = ini.readInteger(def::kReport, def::kTo, 1);
    d.onOff = ini.readBool(def::kSql, def::kOnOff, false);
    d.sql = ini.readString(def::kSql, def::kSqlText);
    d.select = ini.readString(def::kSql, def::kSelect);
    // DB is left unread when the condition query applies; dbRead tells the caller which case it
    // got.
    if (!d.usesCondition()) {
        d.db = ini.readString(def::kReport, def::kDb);
        d.dbRead = true;
    }
    d.path = resolveDefinitionDatabase(file, d.path);
    d.excel = resolveDefinitionFile(file, d.excel);
    return d;
}

DeskDefinition readDeskDefinition(const QString& file)
{
    const IniSnapshot ini(file);  // one reading of the file for all its keys
    DeskDefinition d;
    // No path is resolved here: the shell shows the texts as the file holds them, and a save
    // writes them back that way.
    d.excel = ini.readString(def::kReport, def::kExcel);
    d.name = ini.readString(def::kReport, def::kName);
    d.db = ini.readString(def::kReport, def::kDb);
    d.alias = ini.readBool(def::kReport, def::kAlias, false);
    d.path = ini.readString(def::kReport, def::kPath);
    d.view = ini.readInteger(def::kReport, def::kView, 0);
    d.list = ini.readInteger(def::kReport, def::kList, 0);
    d.excelForm = ini.readBool(def::kReport, def::kExcelForm, false);
    d.from = ini.readInteger(def::kReport, def::kFrom, 1);
    d.to = ini.readInteger(def::kReport, def::kTo, 1);
    d.onOff = ini.readBool(def::kSql, def::kOnOff, false);
    d.sql = ini.readString(def::kSql, def::kSqlText);
    d.select = ini.readString(def::kSql, def::kSelect);
    return d;
}

bool writeDeskDefinition(const QString& file, const DeskDefinition& d, QString* error)
{
    IniFile ini(file);
    // The list order is the key order of a new file, since a new key goes at the end of its
    // section. The lambdas hold ini and d by reference and all run before this call returns.
    return writeInOrder(
        ini,
        {
            [&] { return ini.writeString(def::kReport, def::kExcel, d.excel); },
            [&] { return ini.writeString(def::kReport, def::kName, d.name); },
            [&] { return ini.writeBool(def::kReport, def::kAlias, d.alias); },
            [&] { return ini.writeString(def::kReport, def::kPath, d.path); },
            [&] { return ini.writeString(def::kReport, def::kDb, d.db); },
            [&] { return ini.writeInteger(def::kReport, def::kView, d.view); },
            [&] { return ini.writeInteger(def::kReport, def::kList, d.list); },
            [&] { return ini.writeBool(def::kReport, def::kExcelForm, d.excelForm); },
            [&] { return ini.writeInteger(def::kReport, def::kFrom, d.from); },
            [&] { return ini.writeInteger(def::kReport, def::kTo, d.to); },
            [&] { return ini.writeBool(def::kSql, def::kOnOff, d.onOff); },
            [&] { return ini.writeString(def::kSql, def::kSqlText, d.sql); },
            [&] { return ini.writeString(def::kSql, def::kSelect, d.select); },
        },
        error);
}

bool writeBlankmakerWindowClass(const QString& file, QString* error)
{
    IniFile ini(file);
    return writeInOrder(
        ini, {[&] { return ini.writeString(def::kBlankmaker, def::kTForm, def::kMainFormClass); }},
        error);
}

QString templatePathFor(const QString& definitionFile)
{
    // qMax keeps a name shorter than three characters from giving a negative count: "ab" gives
    // ".xls".
    return definitionFile.left(qMax<qsizetype>(0, definitionFile.size() - 3)) +
           QStringLiteral(".xls");
}

QString templatePathOnSave(const QString& definitionFile, const QString& recordedExcel)
{
    const QString derived = templatePathFor(definitionFile);
    if (recordedExcel.isEmpty())
        return derived;
    const QString recorded = resolveDefinitionFile(definitionFile, recordedExcel);
    // derived is made absolute because recorded is already resolved: for "/rep/sales.pr", a
    // recorded "sales.xls" resolves to "/rep/sales.xls" and is kept as the text "sales.xls".
    if (QDir::cleanPath(recorded) == QDir::cleanPath(QFileInfo(derived).absoluteFilePath()))
        return recordedExcel;
    // Both lookups ignore case, so a "SALES.XLS" on disk counts as the derived workbook and the
    // derived path is written.
    if (!workbookExists(derived) && workbookExists(recorded))
        return recordedExcel;
    return derived;
}

BlankDefinition readBlankDefinition(const QString& file)
{
    const IniSnapshot ini(file);  // one reading of the file for all its keys
    BlankDefinition d;
    d.name = ini.readString(def::kReport, def::kName);
    d.db = ini.readString(def::kReport, def::kDb);
    d.path = ini.readString(def::kReport, def::kPath);
    d.view = ini.readInteger(def::kReport, def::kView, 0);
    d.list = ini.readInteger(def::kReport, def::kList, 0);
    // excelText keeps the text before resolution, so the builder can write back exactly what the
    // file held.
    d.excelText = ini.readString(def::kReport, def::kExcel);
    d.row = ini.readInteger(def::kFormSize, def::kRow, 0);
    d.col = ini.readInteger(def::kFormSize, def::kCol, 0);
    d.path = resolveDefinitionDatabase(file, d.path);
    d.excel = resolveDefinitionFile(file, d.excelText);
    return d;
}

bool writeBlankmakerClose(const QString& file, const QString& excel, int row, int col,
                          const QString& name, QString* error)
{
    IniFile ini(file);
    // Excel and Name go to REPORT, ROW and COL to FormSize; a failure part way leaves the earlier
    // values written.
    return writeInOrder(ini,
                        {
                            [&] { return ini.writeString(def::kReport, def::kExcel, excel); },
                            [&] { return ini.writeInteger(def::kFormSize, def::kRow, row); },
                            [&] { return ini.writeInteger(def::kFormSize, def::kCol, col); },
                            [&] { return ini.writeString(def::kReport, def::kName, name); },
                        },
                        error);
}

QString missingReportSection(const QString& file)
{
    // Matched without case, as IniFile matches sections, so a "[report]" section counts.
    if (IniFile(file).sectionNames().contains(def::kReport, Qt::CaseInsensitive))
        return {};
    return QStringLiteral("%1: the report definition has no [%2] section").arg(file, def::kReport);
}

}  // namespace sw
