// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/paths.h"
#include "core/settings.h"
#include "core/windowless.h"
#include "workbook/calcapplication.h"

namespace sw::xl {

namespace {

// Beside the program, where an installed suite keeps its plugins, and the build folder.
QStringList pluginCandidates()
{
    const QString dir = sw::programDir();
    QStringList candidates{
        dir + QLatin1Char('/') + QLatin1String(kCalcPluginName),
        dir + QStringLiteral("/../lib/sheetwise/") + QLatin1String(kCalcPluginName)};
#ifdef SW_CALC_PLUGIN_BUILD_PATH
    candidates << QStringLiteral(SW_CALC_PLUGIN_BUILD_PATH);
#endif
    return candidates;
}

// Calc gets a window only where the program itself shows windows on a real display.
bool calcHeadless()
{
    if (sw::isWindowless())
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

[[noreturn]] void refuse(const QString& reason)
{
    throw AutomationError(reason.toStdString());
}

}  // namespace

std::unique_ptr<Application> createCalcApplication()
{
    QString plugin;
    for (const QString& candidate : pluginCandidates())
        if (QFileInfo(candidate).isFile()) {
            plugin = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    if (plugin.isEmpty())
        refuse(QStringLiteral("This build has no LibreOffice support (it was built without the "
                              "LibreOffice SDK); set Program=builtin in section [EXCEL] of %1.")
                   .arg(sw::settingsFilePath()));

    // Loaded once and kept: UNO's own libraries stay loaded for the life of the process anyway.
    void* handle = ::dlopen(QFile::encodeName(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        refuse(QStringLiteral("LibreOffice is not installed: install the package "
                              "libreoffice-calc (%1).")
                   .arg(QString::fromLocal8Bit(::dlerror())));
    auto create = reinterpret_cast<CalcCreateFunction>(::dlsym(handle, kCalcCreateSymbol));
    if (!create)
        refuse(QStringLiteral("%1 is not a LibreOffice plugin of this suite.").arg(plugin));

    CalcStartOptions options;
    options.runtimeDir = sw::runtimeDir();
    options.headless = calcHeadless();
    if (options.runtimeDir.isEmpty())
        refuse(
            QStringLiteral("There is no private runtime folder for LibreOffice's profile "
                           "(see XDG_RUNTIME_DIR)."));
    return std::unique_ptr<Application>(create(options));
}

Program configuredProgram()
{
    return sw::readSpreadsheetProgram() == QLatin1String(sw::kProgramLibreOffice)
               ? Program::LibreOffice
               : Program::Builtin;
}

}  // namespace sw::xl
