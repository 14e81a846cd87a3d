// SPDX-License-Identifier: MIT
#include "setup/registration.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "core/paths.h"
#include "setup/install.h"

namespace setup {

QString registrationLine(const QDateTime& when, const QString& libraryPath, const QString& name,
                         const QString& clsid)
{
    // The time is converted to UTC before ISO formatting, so 12:00 local at UTC+2 is written as
    // …T10:00:00Z.
    QString line =
        when.toUTC().toString(Qt::ISODate) + QStringLiteral("  registered  ") + libraryPath;
    // An empty name or CLSID leaves out its whole part, label included.
    if (!name.isEmpty())
        line += QStringLiteral("  effect \"%1\"").arg(name);
    if (!clsid.isEmpty())
        line += QStringLiteral("  CLSID ") + clsid;
    // A line end inside a name would make two lines of one registration.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

Registration registerLibrary(const QString& libraryPath, const QString& windowsFolder,
                             const QDateTime& when)
{
    Registration result;
    // The path is made absolute, so the log names the same file whatever folder the caller ran in.
    const QString path = QFileInfo(libraryPath).absoluteFilePath();
    // logPath is filled before any check, so a failed result still names the log.
    result.logPath = sw::WithBackslash(windowsFolder) + QLatin1String(kRegistrationLogName);
    if (!QFileInfo(path).isFile()) {
        result.error = path + QStringLiteral(": no such file");
        return result;
    }
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved symbol fails
    // here. The handle is closed at once, since only loading is tested.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.error = path + QStringLiteral(" is not a library that can be registered: ") +
                       QString::fromLocal8Bit(::dlerror());
        return result;
    }
    ::dlclose(handle);
    const PluginIdentity identity = QueryPlugin(path);
    result.line = registrationLine(when, path, identity.name, identity.identifier);

    // The folder's lock serialises registrations; the log itself is replaced by each of them.
    const int folder =
        ::open(QFile::encodeName(windowsFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // flock waits while another registration holds the folder's lock. The message takes errno from
    // whichever of open or flock failed.
    if (folder < 0 || ::flock(folder, LOCK_EX) != 0) {
        result.error = QStringLiteral("Could not record the registration in %1: %2")
                           .arg(result.logPath, QString::fromLocal8Bit(std::strerror(errno)));
        if (folder >= 0)
            ::close(folder);
        return result;
    }
    QByteArray log;
    // A missing or unreadable log counts as empty, so the first registration creates it.
    if (QFile old(result.logPath); old.open(QIODevice::ReadOnly))
        log = old.readAll();
    // A last line without a line end gets one, so the new line does not join it.
    if (!log.isEmpty() && !log.endsWith('\n'))
        log += '\n';
    log += result.line.toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the log only on commit, so a failed write
    // leaves the old log as it was.
    QSaveFile out(result.logPath);
    const bool written =
        out.open(QIODevice::WriteOnly) && out.write(log) == log.size() && out.commit();
    ::close(folder);  // releases the lock
    if (!written) {
        result.error = QStringLiteral("Could not record the registration in %1: %2")
                           .arg(result.logPath, out.errorString());
        return result;
    }
    result.registered = true;
    return result;
}

}  // namespace setup
