// SPDX-License-Identifier: MIT
#include "core/settings.h"

#include <QDir>

#include "core/inifile.h"
#include "core/paths.h"

namespace sw {
namespace {

// Section and key names of the settings file. EXCEL Show is read by readDeskSettings and
// readGeneratorShowFlag and written by writeShowOption; the readers differ only in the default
// they give.
constexpr QLatin1String kMainForm("MainForm");
constexpr QLatin1String kWidth("Width");
constexpr QLatin1String kHeight("Height");
constexpr QLatin1String kLeft("Left");
constexpr QLatin1String kTop("Top");
constexpr QLatin1String kDialog("DIALOG");
constexpr QLatin1String kOpen("Open");
constexpr QLatin1String kMenu("MENU");
constexpr QLatin1String kExcel("EXCEL");
constexpr QLatin1String kShow("Show");

// The configuration folder may not exist yet on a fresh account.
IniFile settingsForWriting()
{
    // The folder is created before the IniFile is constructed, so the writes that follow go to a
    // folder that exists even on a first run.
    QDir().mkpath(configDir());
    return IniFile(settingsFilePath());
}

// Puts the file's own error text into *error when error is not null, and always returns false, so
// a caller can end with `return failed(ini, error);`.
bool failed(const IniFile& ini, QString* error)
{
    if (error)
        *error = ini.errorString();
    return false;
}

}  // namespace

QString settingsFilePath()
{
    return configDir() + QStringLiteral("/sw_desk.ini");
}

QString aliasFilePath()
{
    return configDir() + QStringLiteral("/sw_alias.ini");
}

DeskSettings readDeskSettings(const DeskSettings& defaults)
{
    // Every key is read from this one IniSnapshot of the file.
    const IniSnapshot ini(settingsFilePath());
    // Starting from a copy of defaults keeps lastDir when DIALOG Open is missing or empty.
    DeskSettings s = defaults;
    s.width = ini.readInteger(kMainForm, kWidth, defaults.width);
    s.height = ini.readInteger(kMainForm, kHeight, defaults.height);
    s.left = ini.readInteger(kMainForm, kLeft, defaults.left);
    s.top = ini.readInteger(kMainForm, kTop, defaults.top);
    s.showReport = ini.readBool(kExcel, kShow, defaults.showReport);
    // The list is rebuilt so that it has exactly kRecentCount entries whatever the size of
    // defaults.recent. value(i) gives an empty string past its end, so with two default entries,
    // MENU 3 and 4 default to empty.
    s.recent = QStringList();
    for (int i = 0; i < settings::kRecentCount; ++i)
        s.recent.append(ini.readString(kMenu, QString::number(i + 1), defaults.recent.value(i)));
    // Unlike the other keys, an empty Open value does not replace the default directory.
    const QString open = ini.readString(kDialog, kOpen);
    if (!open.isEmpty())
        s.lastDir = open;
    return s;
}

bool writeDeskSettings(const DeskSettings& s, QString* error)
{
    IniFile ini = settingsForWriting();
    // The writes run in order and || stops at the first failure, so any keys after it keep their
    // old values in the file.
    if (!ini.writeInteger(kMainForm, kWidth, s.width) ||
        !ini.writeInteger(kMainForm, kHeight, s.height) ||
        !ini.writeInteger(kMainForm, kLeft, s.left) || !ini.writeInteger(kMainForm, kTop, s.top) ||
        !ini.writeString(kDialog, kOpen, s.lastDir))
        return failed(ini, error);
    // The keys are "1" to "4". value(i) writes an empty string for a missing entry, so a shorter
    // list still overwrites every old MENU key.
    for (int i = 0; i < settings::kRecentCount; ++i) {
        if (!ini.writeString(kMenu, QString::number(i + 1), s.recent.value(i)))
            return failed(ini, error);
    }
    // On success, a message left over from an earlier call is cleared.
    if (error)
        error->clear();
    return true;
}

bool writeShowOption(bool show, QString* error)
{
    IniFile ini = settingsForWriting();
    if (!ini.writeBool(kExcel, kShow, show))
        return failed(ini, error);
    if (error)
        error->clear();
    return true;
}

bool readGeneratorShowFlag()
{
    // The generator's default is true, while DeskSettings::showReport defaults to false.
    return IniFile(settingsFilePath()).readBool(kExcel, kShow, true);
}

QString readSpreadsheetProgram()
{
    // Trimming and lower-casing let " LibreOffice " match. Any other value, empty included, gives
    // the builtin program.
    const QString value = IniFile(settingsFilePath())
                              .readString(kExcel, QStringLiteral("Program"), QString())
                              .trimmed()
                              .toLower();
    return value == QLatin1String(kProgramLibreOffice) ? value
                                                       : QString::fromLatin1(kProgramBuiltin);
}

bool writeSpreadsheetProgram(const QString& program, QString* error)
{
    IniFile ini = settingsForWriting();
    if (!ini.writeString(kExcel, QStringLiteral("Program"), program))
        return failed(ini, error);
    if (error)
        error->clear();
    return true;
}

}  // namespace sw

namespace sw {

int readWorkbookMemoryLimit()
{
    // A default of 0 makes a missing key and any value of 0 or less fall back to
    // kDefaultWorkbookMemoryMegabytes.
    const int megabytes =
        IniFile(settingsFilePath())
            .readInteger(QLatin1String(kExcelSection), QLatin1String(kWorkbookMemoryLimitKey), 0);
    return megabytes > 0 ? megabytes : kDefaultWorkbookMemoryMegabytes;
}

QueryLimits readQueryLimits()
{
    const IniFile ini(settingsFilePath());
    const QString section = QLatin1String(kQueryLimitsSection);
    QueryLimits limits;
    // A missing, zero or negative value leaves the member default of QueryLimits in place.
    const int seconds = ini.readInteger(section, QLatin1String(kQueryTimeLimitKey), 0);
    if (seconds > 0)
        limits.seconds = seconds;
    const int megabytes = ini.readInteger(section, QLatin1String(kTempStorageLimitKey), 0);
    if (megabytes > 0)
        limits.tempMegabytes = megabytes;
    return limits;
}

}  // namespace sw
