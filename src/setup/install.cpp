// SPDX-License-Identifier: MIT
#include "setup/install.h"

#include <dlfcn.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/paths.h"
#include "setup/package.h"
#include "setup/payload.h"

// The process environment, passed unchanged to each program that posix_spawn starts.
extern char** environ;

namespace setup {

namespace {

// Reads 16 bytes. The first field is read low byte first, so the bytes 01 02 03 04 give 04030201.
// The last eight bytes keep their order.
QString guidText(const unsigned char g[16])
{
    // A GUID's first three fields are little-endian numbers, the last eight bytes as they lie.
    const quint32 d1 =
        quint32(g[0]) | quint32(g[1]) << 8 | quint32(g[2]) << 16 | quint32(g[3]) << 24;
    const quint16 d2 = quint16(g[4] | g[5] << 8);
    const quint16 d3 = quint16(g[6] | g[7] << 8);
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(d1, 8, 16, QLatin1Char('0'))
                       .arg(d2, 4, 16, QLatin1Char('0'))
                       .arg(d3, 4, 16, QLatin1Char('0'));
    // Two hex digits per byte, with a dash before byte 10, give groups of 4 and 12 digits; with
    // the braces the text is 38 characters.
    for (int i = 8; i < 16; ++i) {
        if (i == 10)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(g[i], 2, 16, QLatin1Char('0'));
    }
    return text.toUpper() + QLatin1Char('}');
}

// A path whose file name is looked up in its folder without regard to case.
QString existingFile(const QString& path)
{
    const QFileInfo info(path);
    // Empty when no name matches or when the match is not a regular file, for example a folder
    // named like the library.
    const QString found = sw::findFileNoCase(info.path(), info.fileName());
    return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

PluginIdentity queryOrEmpty(const QString& path)
{
    PluginIdentity id = QueryPlugin(path);
    // Trimmed and upper-cased, so the comparison in overwriteQuestion ignores blanks and letter
    // case.
    id.name = id.name.trimmed().toUpper();
    id.identifier = id.identifier.trimmed().toUpper();
    return id;
}

// The installation stops: `text` is shown as its failure, after the messages `before`.
Installation failed(const QString& text, const QString& file, QList<Message> before = {})
{
    // The failure line goes after the earlier messages, keeping the order that
    // Installation::messages promises.
    before.append(
        Message{QStringLiteral("packsetup"), QStringLiteral("Installation failed: ") + text, file});
    return Installation{Installation::Outcome::Failed, before};
}

// The overwrite question's text: the same plug-in again, or another one that would be lost.
QString overwriteQuestion(const QString& folder, const PluginIdentity& old,
                          const PluginIdentity& fresh)
{
    const QString nl = QStringLiteral("\n");
    // Both texts must match; a library with the same name but another identifier counts as another
    // plug-in.
    if (old.name == fresh.name && old.identifier == fresh.identifier) {
        return folder + QStringLiteral(" already contains a DirectX plugin!") + nl +
               QStringLiteral("  Details: ") + old.name + QStringLiteral(" (ID = ") +
               old.identifier + QStringLiteral(")") + nl + nl +
               QStringLiteral("This seems to be the same plugin as the one you are installing.") +
               nl + nl + QStringLiteral("Overwrite existing plugin in ") + folder +
               QStringLiteral("?");
    }
    return folder + QStringLiteral(" already contains another DirectX plugin!") + nl +
           QStringLiteral("  Existing plugin: ") + old.name + QStringLiteral(" (ID = ") +
           old.identifier + QStringLiteral(")") + nl + QStringLiteral("  You are installing: ") +
           fresh.name + QStringLiteral(" (ID = ") + fresh.identifier + QStringLiteral(")") + nl +
           nl + QStringLiteral("Installing over the top of this plugin will delete it,") + nl +
           QStringLiteral("however, the Windows registry may still think it exists.") + nl +
           QStringLiteral(
               "This will cause problems if a program attempts to load "
               "the deleted plugin.") +
           nl + nl + QStringLiteral("If you really want to install to this directory, press Yes,") +
           nl + QStringLiteral("If you would like to select another directory, press No.") + nl +
           nl + QStringLiteral("Overwrite existing plugin in ") + folder + QStringLiteral("?");
}

// The same folder whatever the spelling: ".", "//", a trailing "/." or a link to it.
bool sameFolder(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    // False when either path cannot be stat'ed or the first is not a folder. Equal device and
    // inode numbers mean one folder, however the paths are spelled.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

Result<Installation> InstallPackage(const QString& pathFieldText, Asker& asker,
                                    const std::function<void()>& tick)
{
    // Blanks around the typed text are dropped before any comparison or file work.
    const QString folder = sw::WithoutBackslash(pathFieldText.trimmed());
    // A failure to find the work folder ends the whole run, not just this installation.
    const Result<QString> work = workFolder();
    if (!work.ok())
        return work.fatal();
    // Installing there would have the close of the wizard delete what was just installed.
    if (folder.toUpper() == sw::WithoutBackslash(*work).toUpper() || sameFolder(folder, *work))
        return failed(QStringLiteral("Cannot enstall to ") + folder +
                          QStringLiteral(" we are using it as a temporary working directory."),
                      folder);

    // The filter library's path in the target folder; the same path is later handed to REGSVR32.
    const QString filter = sw::WithBackslash(folder) + QStringLiteral("FXKFilt.dll");
    if (!existingFile(filter).isEmpty()) {
        const PluginIdentity old = queryOrEmpty(filter);
        const PluginIdentity fresh = queryOrEmpty(*work + QStringLiteral("FXKLib.DLL"));
        // If FXKFilt.dll does not load, or reports neither export, no question is asked and
        // installation goes on.
        if (!old.name.isEmpty() || !old.identifier.isEmpty()) {
            // The question is about replacing files: a held Enter key must not say Yes.
            const Question overwrite{QStringLiteral("Warning"),
                                     overwriteQuestion(folder, old, fresh),
                                     folder,
                                     Button::Yes | Button::No,
                                     Icon::Warning,
                                     Button::No};
            // Any answer but Yes declines with no messages. This includes Cancel and the No that
            // safeAnswer picks in a windowless run.
            if (asker.ask(overwrite) != Button::Yes)
                return Installation{Installation::Outcome::Declined, {}};
        }
    }

    // An empty path text fails here, before any folder is made.
    if (folder.isEmpty())
        return failed(QStringLiteral("Unable to create directory"), folder);
    // The result of mkpath is not used; the folder test below accepts an existing folder as well
    // as a new one.
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        return failed(QStringLiteral("Could not create directory ") + folder, folder);

    // A fatal end of extraction ends the run. An extraction that only failed becomes an ordinary
    // failure with its own text.
    const Result<UnzipResult> unzipped = UnzipPackage(folder, asker, tick);
    if (!unzipped.ok())
        return unzipped.fatal();
    if (!unzipped->extracted)
        return failed(unzipped->error, folder);

    // Looked up only after extraction, so a missing REGSVR32.EXE leaves the extracted files in
    // place.
    const QString regsvr = FindRegSvr32();
    if (regsvr.isEmpty())
        return failed(
            QStringLiteral("Could not find REGSVR32.EXE in your Windows or System directories") +
                QStringLiteral("\nLooked in %1 and %2; set WINDIR to a folder whose system32 "
                               "folder holds REGSVR32.EXE.")
                    .arg(systemFolder(), windowsFolder()),
            QString());
    // The library path is one argument however many blanks it holds.
    const ProcessRun run = RunAndWait(regsvr, {filter});
    // A pid of 0 means the program did not start. The start message goes before the failure line,
    // but only when ExecErrorMessage gave one.
    if (run.pid == 0) {
        QList<Message> before;
        if (run.message)
            before.append(*run.message);
        return failed(QStringLiteral("Failure running registration command") +
                          QStringLiteral("\n") + QStringLiteral("Command: ") + regsvr,
                      regsvr, before);
    }
    // What REGSVR32 itself reports is its own business: it shows its outcome to the user.
    return Installation{Installation::Outcome::Installed, {}};
}

namespace {

// tv_sec stays 0, so ms must be below 1000; 20 ms becomes 20,000,000 ns.
void sleepMs(int ms)
{
    const timespec ts{0, long(ms) * 1000000L};
    ::nanosleep(&ts, nullptr);
}

}  // namespace

PluginIdentity QueryPlugin(const QString& libraryPath)
{
    PluginIdentity result;
    // Uses the same case-insensitive lookup as InstallPackage, so both FXKFilt.DLL and fxkfilt.dll
    // are found.
    const QString path = existingFile(libraryPath);
    if (path.isEmpty())
        return result;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
    // and gives empty texts. RTLD_LOCAL keeps its symbols out of later loads.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return result;
    // Closes the library on every return from here on, after the exports have been called.
    struct Unload {
        void* h;
        ~Unload() { ::dlclose(h); }
    } unload{handle};

    using NameFn = qint32 (*)(char*, qint32);
    using IdFn = qint32 (*)(unsigned char*);
    if (auto fn = reinterpret_cast<NameFn>(::dlsym(handle, "FexaEffectName"))) {
        // 129 zeroed bytes with 128 given to the export, so a shorter name is ended by the zeros
        // already there.
        char buffer[129];
        std::memset(buffer, 0, sizeof buffer);
        fn(buffer, 128);
        buffer[128] = '\0';  // a library that fills all 128 still ends here
        result.name = QString::fromLocal8Bit(buffer);
    }
    if (auto fn = reinterpret_cast<IdFn>(::dlsym(handle, "FexaEffectCLSID"))) {
        unsigned char guid[16];
        // Zeroed first, so bytes the export does not write are zeros and not stack contents.
        std::memset(guid, 0, sizeof guid);
        fn(guid);
        result.identifier = guidText(guid);
    }
    return result;
}

QStringList defaultWindowsFolders()
{
    // The suite this program runs from first (an installed bin/, or a build folder's), then the
    // suite installed in /usr/local and the one of the Debian package. An installer copied
    // elsewhere finds the installed suite's folder that way.
    return {QDir::cleanPath(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/../lib/sheetwise/windows")),
            QStringLiteral("/usr/local/lib/sheetwise/windows"),
            QStringLiteral("/usr/lib/sheetwise/windows")};
}

QString windowsFolder()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    // WINDIR is taken as it is set, without checking that the folder exists.
    if (!windir.isEmpty())
        return sw::WithoutBackslash(windir);
    const QStringList candidates = defaultWindowsFolders();
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir())
            return folder;
    // When no candidate exists the second one is returned anyway, so later paths and error texts
    // still name a folder.
    return candidates.at(1);
}

QString systemFolder()
{
    return sw::WithBackslash(windowsFolder()) + QStringLiteral("system32");
}

QString FindRegSvr32()
{
    // The system folder is searched first, and the first regular file found wins.
    for (const QString& folder : {systemFolder(), windowsFolder()}) {
        const QString found =
            existingFile(sw::WithBackslash(folder) + QStringLiteral("REGSVR32.EXE"));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

ProcessRun RunAndWait(const QString& program, const QStringList& arguments)
{
    // storage owns the encoded bytes. argv is built only after storage is complete, so its
    // pointers stay valid through the spawn.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    // posix_spawn needs the argument list to end with a null pointer; argv[0] is the program path
    // itself.
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Plain posix_spawn searches no PATH, so program must be a path. It returns an error number
    // instead of setting errno.
    const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // The command line for the message quotes arguments that hold blanks; the program path
        // stays as given.
        QString commandLine = program;
        for (const QString& a : arguments)
            commandLine += QLatin1Char(' ') + QuoteIfSpaced(a);
        return ProcessRun{0, ExecErrorMessage(commandLine, rc)};
    }
    // The window stays live while the program runs: events every 100 ms or sooner.
    for (;;) {
        // Events run only when an application object exists, for at most 50 ms each time, so the
        // loop also works without one.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::sched_yield();
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Ends when the child is reaped or when waitpid fails for a reason other than an
        // interrupt; the exit status is never read.
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        sleepMs(20);
    }
    // A program that started always gives its pid, whatever its exit status.
    return ProcessRun{qint64(pid), std::nullopt};
}

std::optional<Message> ExecErrorMessage(const QString& commandLine, int code)
{
    // Codes from -31 to 31 give a message. For example, 2 shows as "Return code: 2", and -5 shows
    // as 4294967291 through the unsigned conversion.
    if (code >= 32 || code <= -32)
        return std::nullopt;
    return Message{QStringLiteral("packsetup"),
                   QCoreApplication::applicationFilePath() +
                       QStringLiteral(" could not execute command.") + QStringLiteral("\n") +
                       QStringLiteral("Current directory: ") + QDir::currentPath() +
                       QStringLiteral("\n") + QStringLiteral("Return code: ") +
                       QString::number(quint32(code)) + QStringLiteral("\n") +
                       QStringLiteral("Command: ") + commandLine,
                   QString()};
}

QString QuoteIfSpaced(const QString& path)
{
    // Only the space character counts: a tab does not trigger quoting, and quotes inside the path
    // are left as they are.
    return path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path;
}

}  // namespace setup
