// SPDX-License-Identifier: MIT
#include "workbook/calcprocess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace sw::xl::calc {

namespace {

// soffice.bin asks its launcher for a restart with this status after it made a new profile.
constexpr int kRestartStatus = 81;

}  // namespace

QString CalcProcess::programDir()
{
    const QString chosen = qEnvironmentVariable("UNO_PATH");
    return chosen.isEmpty() ? buildProgramDir() : QDir::cleanPath(chosen);
}

QString CalcProcess::buildProgramDir()
{
    return QStringLiteral(SW_LIBREOFFICE_PROGRAM_DIR);
}

CalcProcess::CalcProcess(const CalcStartOptions& options) : m_options(options)
{
    const QString unique =
        QStringLiteral("%1-%2-%3")
            .arg(::getuid())
            .arg(::getpid())
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    m_pipe = QStringLiteral("sheetwise-calc-") + unique;
    m_profile = m_options.runtimeDir + QStringLiteral("/sheetwise-calc-") + unique;
    removeStaleProfiles();
}

void CalcProcess::removeStaleProfiles() const
{
    // A program that was killed could not remove its profile: it goes once its process is gone.
    const QString mine = QStringLiteral("sheetwise-calc-%1-").arg(::getuid());
    const QStringList found =
        QDir(m_options.runtimeDir).entryList({mine + QLatin1Char('*')}, QDir::Dirs);
    for (const QString& name : found) {
        const QString pid = name.mid(mine.size()).section(QLatin1Char('-'), 0, 0);
        if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
            QDir(m_options.runtimeDir + QLatin1Char('/') + name).removeRecursively();
    }
}

CalcProcess::~CalcProcess()
{
    stop(0);
}

QString CalcProcess::connectUrl() const
{
    return QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(m_pipe);
}

bool CalcProcess::start()
{
    const QString dir = programDir();
    if (!QFileInfo(dir + QStringLiteral("/soffice.bin")).isFile() ||
        !QFileInfo(dir + QStringLiteral("/libsclo.so")).isFile()) {
        m_error = QStringLiteral(
                      "LibreOffice Calc is not installed in %1: install the package "
                      "libreoffice-calc.")
                      .arg(dir);
        return false;
    }
    if (!m_options.headless) {
        // libreoffice-calc-nogui is Calc built without its user interface: it lacks Calc's dialog
        // library and window layouts, and aborts as soon as it opens a window, even beside the
        // window system plugins of libreoffice-core. Without those plugins (the X11 one on an X
        // server, see launch()) nothing shows at all.
        const QString plugin = qEnvironmentVariableIsEmpty("DISPLAY")
                                   ? QStringLiteral("libvclplug_*.so")
                                   : QStringLiteral("libvclplug_gen*.so");
        if (QDir(dir).entryList({plugin}, QDir::Files).isEmpty() ||
            !QFileInfo(dir + QStringLiteral("/libscuilo.so")).isFile()) {
            m_error = QStringLiteral(
                "This LibreOffice cannot show windows: install the package "
                "libreoffice-calc (libreoffice-calc-nogui runs without "
                "windows only).");
            return false;
        }
    }
    if (!QDir().mkpath(m_profile) ||
        !QFile::setPermissions(m_profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("The profile folder %1 could not be made.").arg(m_profile);
        return false;
    }
    return launch();
}

bool CalcProcess::launch()
{
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile).toString(),
        QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(m_pipe),
        QStringLiteral("--norestore"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--nofirststartwizard"),
    };
    if (m_options.headless)
        arguments << QStringLiteral("--headless");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SAL_ENABLE_FILE_LOCKING"), QStringLiteral("1"));
    if (m_options.headless) {
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        // Calc's X11 window system plugin, not its GTK one. Under GTK, a document opened through
        // UNO is set up on the bridge's thread; setting up its menu bar asks for the clipboard's
        // contents there, which runs GTK's event loop on that thread while the main thread waits
        // for the same loop, and now and then neither gets the answer: the open never returns.
        // The X11 plugin runs its own event loop and reads the clipboard with a time limit. A
        // desktop with no X server at all (Wayland alone) keeps Calc's own choice.
        if (env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gen"));
    }
    m_process.setProcessEnvironment(env);
    m_process.setProgram(programDir() + QStringLiteral("/soffice.bin"));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] {
        // Dies with the program: a killed or crashed program leaves no LibreOffice behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error =
            QStringLiteral("LibreOffice could not be started: %1.").arg(m_process.errorString());
        return false;
    }
    return true;
}

bool CalcProcess::waitForExit(int ms)
{
    if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms)) {
        if (m_process.exitStatus() == QProcess::NormalExit &&
            m_process.exitCode() == kRestartStatus && m_restarts < 3) {
            ++m_restarts;
            return !launch();
        }
        m_error = QStringLiteral("LibreOffice ended at start (exit status %1).")
                      .arg(m_process.exitCode());
        return true;
    }
    return false;
}

void CalcProcess::stop(int graceMs)
{
    if (m_process.state() != QProcess::NotRunning) {
        if (graceMs <= 0 || !m_process.waitForFinished(graceMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    if (!m_profile.isEmpty() && QFileInfo(m_profile).isDir())
        QDir(m_profile).removeRecursively();
}

}  // namespace sw::xl::calc
