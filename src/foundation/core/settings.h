// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace sw {

// The shared settings file, "sw_desk.ini" in configDir().
QString settingsFilePath();

// The database alias file, "sw_alias.ini" in configDir(): one section per alias.
QString aliasFilePath();

namespace settings {
inline constexpr int kDesignWidth = 551;  // the builder shell's design size
inline constexpr int kDesignHeight = 343;
inline constexpr int kRecentCount = 4;
}  // namespace settings

// What the builder shell keeps in the settings file. The member defaults are the design values.
struct DeskSettings {
    int width = settings::kDesignWidth;
    int height = settings::kDesignHeight;
    int left = 0;
    int top = 0;
    QString lastDir;
    QStringList recent = QStringList(settings::kRecentCount);  // 1 (index 0) is the most recent
    bool showReport = false;
};

// The builder shell's start: MainForm Width, Height, Left, Top; EXCEL Show; MENU 1 to 4; DIALOG
// Open (only when not empty). Missing keys keep the values of `defaults`. `recent` always has four
// entries.
DeskSettings readDeskSettings(const DeskSettings& defaults = DeskSettings());

// The builder shell's exit: MainForm Width, Height, Left, Top; DIALOG Open; MENU 1 to 4 (empty
// entries as empty values). Stops at the first write that fails; *error then names the file.
[[nodiscard]] bool writeDeskSettings(const DeskSettings& settings, QString* error);

// EXCEL Show, written as soon as the menu command toggles it.
[[nodiscard]] bool writeShowOption(bool show, QString* error);

// EXCEL Show as the report generator reads it: default true.
bool readGeneratorShowFlag();

// EXCEL Program: the spreadsheet program the template builder and the generator drive,
// "builtin" (the in-process engine, the default) or "libreoffice" (LibreOffice Calc).
inline constexpr const char* kProgramBuiltin = "builtin";
inline constexpr const char* kProgramLibreOffice = "libreoffice";
// The value in lower case; a missing, empty or unknown value gives "builtin".
QString readSpreadsheetProgram();
[[nodiscard]] bool writeSpreadsheetProgram(const QString& program, QString* error);

}  // namespace sw

namespace sw {

// EXCEL WorkbookMemoryLimit: how many megabytes the cells of one workbook the engine opens may
// take (default 2048). A workbook whose cells would need more is refused before they are built.
// A value of 0 or less gives the default.
inline constexpr const char* kExcelSection = "EXCEL";
inline constexpr const char* kWorkbookMemoryLimitKey = "WorkbookMemoryLimit";
inline constexpr int kDefaultWorkbookMemoryMegabytes = 2048;
int readWorkbookMemoryLimit();

// Limits of one database query, section DATABASE of the settings file: QueryTimeLimit in
// seconds (default 300) and TempStorageLimit in megabytes (default 1024). A value of 0 or less
// gives the default. TempStorageLimit counts what SQLite itself allocates beyond the loaded
// tables, not the process: the process's peak reaches about twice the limit.
struct QueryLimits {
    static constexpr int kDefaultSeconds = 300;
    static constexpr int kDefaultTempMegabytes = 1024;
    int seconds = kDefaultSeconds;
    int tempMegabytes = kDefaultTempMegabytes;
};
QueryLimits readQueryLimits();
inline constexpr const char* kQueryLimitsSection = "DATABASE";
inline constexpr const char* kQueryTimeLimitKey = "QueryTimeLimit";
inline constexpr const char* kTempStorageLimitKey = "TempStorageLimit";

}  // namespace sw
