// SPDX-License-Identifier: MIT
#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace sw {

QString WithBackslash(const QString& path)
{
    // Only a single "/" is looked for, so "a//" comes back unchanged and the empty text becomes
    // "/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WithoutBackslash(const QString& path)
{
    // The size check keeps the root "/" whole; only one slash is removed, so "/a//" gives "/a/".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return path.chopped(1);
    return path;
}

bool isPathText(const QString& text)
{
    return text.startsWith(QLatin1Char('/')) ||
           (text.size() >= 2 && text.at(1) == QLatin1Char(':'));
}

QString findFileNoCase(const QString& dir, const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QDir folder(dir);
    // The exact name is tried first, so the usual case needs no listing of the folder.
    if (QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    // Hidden and system entries are listed too, so a name starting with "." can match; sorting by
    // name decides which of several case variants wins, e.g. "A.xls" before "a.xls".
    const QStringList entries = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return QString();
}

bool isReadOnly(const QString& path)
{
    const QFileInfo info(path);
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Either test is enough: a file with mode 0444 counts as read-only even for a user to whom
    // isWritable says yes, such as root.
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

WriteBlock writeBlock(const QString& path)
{
    // The kernel answers EROFS for a read-only mount before it looks at any permission.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno == EROFS)
        return WriteBlock::ReadOnlyFileSystem;
    // Any other failure of access (no permission, no such file) falls through to the permission
    // test.
    return isReadOnly(path) ? WriteBlock::ReadOnly : WriteBlock::None;
}

QString writeBlockReason(WriteBlock block, bool folder)
{
    const QString what = folder ? QStringLiteral("folder") : QStringLiteral("file");
    switch (block) {
    case WriteBlock::None: break;
    case WriteBlock::ReadOnly: return QStringLiteral("the %1 is read-only").arg(what);
    case WriteBlock::ReadOnlyFileSystem:
        return QStringLiteral("the %1 is on a read-only file system").arg(what);
    }
    // WriteBlock::None leaves the switch and gives the empty text.
    return {};
}

QString configDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored and the home fallback used instead; a trailing "/" is dropped to
    // match the fallback's form.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return WithoutBackslash(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString tempDir()
{
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return WithoutBackslash(value);
    }
    return QStringLiteral("/tmp");
}

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return WithoutBackslash(xdg);

    // A shared temporary folder: someone else may have put a link or their own folder under our
    // name, so only a directory that is ours and private is used.
    const QString dir = tempDir() + QStringLiteral("/sheetwise-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(dir);
    // EEXIST is accepted so that the folder from an earlier run is reused; it is then checked
    // exactly as a new one is.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name fails the S_ISDIR test
    // below.
    if (::lstat(native.constData(), &st) != 0)
        return QString();
    // The mode must be exactly 0700, with no setuid, setgid or sticky bit: 0755 or 01700 is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700)
        return QString();
    return dir;
}

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the program file is found through the /proc/self/exe link.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

}  // namespace sw
