// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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

// The UNO libraries the plugin links, in the order they need each other.
constexpr const char* kUnoLibraries[] = {"libuno_sal.so.3", "libuno_salhelpergcc3.so.3",
                                         "libuno_cppu.so.3", "libuno_cppuhelpergcc3.so.3"};

// The office whose UNO runtime this process loads: the one the plugin was built against, else
// the one whose soffice is on PATH (as LibreOffice's own application loader finds it).
#ifdef SW_LIBREOFFICE_PROGRAM_DIR
const QString kBuiltAgainst = QStringLiteral(SW_LIBREOFFICE_PROGRAM_DIR);
#else
const QString kBuiltAgainst = QStringLiteral("/usr/lib/libreoffice/program");
#endif

QString unoProgramDir()
{
    QStringList candidates{kBuiltAgainst};
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty())
        candidates << QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    for (const QString& dir : candidates)
        if (QFileInfo(dir + QLatin1Char('/') + QLatin1String(kUnoLibraries[0])).isFile())
            return dir;
    return QString();
}

// Debian puts links to the UNO libraries on the loader's path, but those libraries find their
// own companions (libreglo.so, libunoidllo.so) only beside their real files, through $ORIGIN.
// Loaded first by their paths in the office's program folder, they are the ones the plugin's
// dependencies resolve to, and no search path is needed in the plugin.
void loadUnoRuntime()
{
    static bool loaded = false;
    if (loaded)
        return;
    const QString dir = unoProgramDir();
    if (dir.isEmpty())
        refuse(QStringLiteral("LibreOffice is not installed: install the package "
                              "libreoffice-calc (no UNO runtime in %1 or beside soffice on PATH).")
                   .arg(kBuiltAgainst));
    for (const char* name : kUnoLibraries) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (!::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            refuse(QStringLiteral("LibreOffice's UNO library %1 could not be loaded: %2")
                       .arg(path, QString::fromLocal8Bit(::dlerror())));
    }
    loaded = true;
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

    loadUnoRuntime();
    // Loaded once and kept: UNO's own libraries stay loaded for the life of the process anyway.
    void* handle = ::dlopen(QFile::encodeName(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        refuse(QStringLiteral("The LibreOffice plugin %1 could not be loaded: %2")
                   .arg(plugin, QString::fromLocal8Bit(::dlerror())));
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
