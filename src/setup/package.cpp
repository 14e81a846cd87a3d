// SPDX-License-Identifier: MIT
#include "setup/package.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include "core/paths.h"
#include "setup/payload.h"
#include "zip/ziparchive.h"

namespace setup {

namespace {

// What the extraction writes: the text after the last "/" or "\".
QString lastComponent(const QString& name)
{
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

bool isFolderEntry(const sw::zip::ZipEntry& e)
{
    if ((e.externalAttributes & 0x10) != 0 || S_ISDIR(e.unixMode))
        return true;
    return e.size == 0 && (e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\')));
}

// The stored mode when the archive was made on Unix, else read-only or not from the DOS bits.
mode_t modeOf(const sw::zip::ZipEntry& e)
{
    return mode_t(e.unixMode ? (e.unixMode & 0777) : ((e.externalAttributes & 1) ? 0444 : 0644));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why an entry cannot be installed; empty when it can. The wizard unpacks into the work folder
// that holds the payload itself, so an entry of that name would replace the archive being
// installed, and the files installed would come from another archive than the one shown.
QString refusal(const sw::zip::ZipEntry& e)
{
    const QString name = lastComponent(e.name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("has no file name that can be written");
    if (S_ISLNK(e.unixMode))
        return QStringLiteral("is a symbolic link; links are not installed");
    if (name.compare(QLatin1String(kPayloadName), Qt::CaseInsensitive) == 0)
        return QStringLiteral("has the name of the installer's own package archive (") +
               QLatin1String(kPayloadName) + QStringLiteral(")");
    return QString();
}

// The name an extraction gives its files until they are complete. A run that was killed leaves
// them behind; the next one removes them.
QByteArray partName()
{
    return ".fxk-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
}

bool isPartName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length <= 10 || std::strncmp(name, ".fxk-", 5) != 0 ||
        std::strcmp(name + length - 5, ".part") != 0)
        return false;
    for (const char* c = name + 5; c < name + length - 5; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z')))
            return false;
    return true;
}

// Takes what is written and keeps nothing: reading an entry through it checks its CRC.
class Discard : public QIODevice {
public:
    explicit Discard(const std::function<void()>& tick) : m_tick(tick)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (m_tick)
            m_tick();
        return size;
    }

private:
    std::function<void()> m_tick;
};

// An entry's bytes go to a new file through its descriptor. A block of zeros becomes a hole, as
// cp makes it, so an entry of mostly zeros costs no disk for them. Every write error keeps the
// system's reason. `tick` runs after each block, so a caller can keep its window live.
class EntryFile : public QIODevice {
public:
    EntryFile(int fd, const std::function<void()>& tick) : m_fd(fd), m_tick(tick)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // True once a write has failed: the error string then has the system's reason.
    bool failed() const { return m_failed; }
    // Sets the file's length (a trailing hole is no data written).
    [[nodiscard]] bool finish()
    {
        if (::ftruncate(m_fd, off_t(m_length)) != 0) {
            setErrorString(systemError(errno));
            return false;
        }
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_tick)
            m_tick();
        const bool zeros =
            size > 0 && data[0] == 0 && std::memcmp(data, data + 1, size_t(size - 1)) == 0;
        if (zeros && size >= 4096) {
            m_length += size;
            return size;
        }
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(size - done), off_t(m_length));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                setErrorString(systemError(n < 0 ? errno : ENOSPC));
                m_failed = true;
                return -1;
            }
            done += n;
            m_length += n;
        }
        return size;
    }

private:
    int m_fd;
    std::function<void()> m_tick;
    qint64 m_length = 0;
    bool m_failed = false;
};

// The install folder, opened once: every file is created and renamed relative to this descriptor
// and never through a path, so a name in the folder that is a symbolic link is replaced itself
// and nothing outside the folder is written. Names are matched without regard to case through an
// index of the folder built once and kept up to date.
class TargetFolder {
public:
    ~TargetFolder()
    {
        discardPending();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    [[nodiscard]] bool open(const QString& path)
    {
        m_path = path;
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = QStringLiteral("Could not open folder ") + path + QStringLiteral(": ") +
                      systemError(errno);
            return false;
        }
        DIR* dir = ::fdopendir(::dup(m_fd));
        if (!dir) {
            m_error = QStringLiteral("Could not list folder ") + path + QStringLiteral(": ") +
                      systemError(errno);
            return false;
        }
        ::rewinddir(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Left by a run that was killed before its renames: unlinking removes a link itself.
            if (isPartName(entry->d_name) && entry->d_type != DT_DIR &&
                ::unlinkat(m_fd, entry->d_name, 0) == 0)
                continue;
            add(QFile::decodeName(entry->d_name));
        }
        ::closedir(dir);
        return true;
    }

    // Free bytes on the folder's file system for this user.
    qint64 freeBytes() const
    {
        struct statvfs fs {};
        if (::fstatvfs(m_fd, &fs) != 0)
            return -1;
        return qint64(fs.f_bavail) * qint64(fs.f_frsize);
    }

    // The name a file called `name` is written under: the existing one whatever its letter
    // case (the exact name first, then the first in sort order), else `name` itself.
    QString nameFor(const QString& name) const
    {
        if (m_names.contains(name))
            return name;
        return m_folded.value(name.toCaseFolded(), name);
    }

    // Writes the entry into a new file of the folder, to be renamed over `name` by commit().
    [[nodiscard]] bool write(sw::zip::ZipReader& reader, int index, const QString& name,
                             const QString& archivePath, const std::function<void()>& tick)
    {
        const sw::zip::ZipEntry& e = reader.entries()[size_t(index)];
        const QString target = sw::WithBackslash(m_path) + name;
        QByteArray temp;
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp = partName();
            fd = ::openat(m_fd, temp.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            m_error = QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                      systemError(errno);
            return false;
        }
        const auto failed = [&](const QString& message) {
            ::close(fd);
            ::unlinkat(m_fd, temp.constData(), 0);
            m_error = message;
            return false;
        };
        EntryFile file(fd, tick);
        if (!reader.extract(index, &file)) {
            // A write error names the file written; anything else is the archive's.
            if (file.failed())
                return failed(QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                              file.errorString());
            return failed(archivePath + QStringLiteral(": ") + reader.errorString());
        }
        if (!file.finish())
            return failed(QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                          file.errorString());
        // Time stamp and mode through the descriptor, before the name is given to the file.
        if (e.modified.isValid()) {
            const qint64 secs = e.modified.toSecsSinceEpoch();
            const timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
            ::futimens(fd, times);
        }
        ::fchmod(fd, modeOf(e));
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlinkat(m_fd, temp.constData(), 0);
            m_error = QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                      systemError(error);
            return false;
        }
        // The name is taken now, so that a later entry of other letter case finds it.
        add(name);
        m_pending.push_back({temp, QFile::encodeName(name)});
        m_pendingBytes += e.size;
        if (m_pending.size() >= 256 || m_pendingBytes >= (quint64(64) << 20))
            return commit();
        return true;
    }

    // Gives the written files their names: first the folder's file system is synced once for
    // the whole batch, so that no name ever points to data that a crash could lose, then each
    // file is renamed over its name, which replaces whatever has it, a link included, and
    // follows nothing.
    [[nodiscard]] bool commit()
    {
        if (m_pending.empty())
            return true;
        if (::syncfs(m_fd) != 0) {
            m_error = QStringLiteral("Could not write into ") + m_path + QStringLiteral(": ") +
                      systemError(errno);
            discardPending();
            return false;
        }
        while (!m_pending.empty()) {
            const auto& [temp, name] = m_pending.front();
            if (::renameat(m_fd, temp.constData(), m_fd, name.constData()) != 0) {
                m_error = QStringLiteral("Could not write ") + sw::WithBackslash(m_path) +
                          QFile::decodeName(name) + QStringLiteral(": ") + systemError(errno);
                discardPending();
                return false;
            }
            m_pending.pop_front();
        }
        m_pendingBytes = 0;
        return true;
    }

    QString errorString() const { return m_error; }

private:
    // A failed extraction leaves no half-named files behind.
    void discardPending()
    {
        for (const auto& [temp, name] : m_pending)
            ::unlinkat(m_fd, temp.constData(), 0);
        m_pending.clear();
        m_pendingBytes = 0;
    }

    void add(const QString& name)
    {
        if (m_names.contains(name))
            return;
        m_names.insert(name);
        const QString key = name.toCaseFolded();
        const auto it = m_folded.find(key);
        if (it == m_folded.end())
            m_folded.insert(key, name);
        else if (name < *it)
            *it = name;
    }

    QString m_path;
    int m_fd = -1;
    QSet<QString> m_names;
    QHash<QString, QString> m_folded;
    std::deque<std::pair<QByteArray, QByteArray>> m_pending;  // temporary name, final name
    quint64 m_pendingBytes = 0;
    QString m_error;
};

}  // namespace

struct Package::Private {
    QFile file;
    std::unique_ptr<sw::zip::ZipReader> reader;
};

Package::Package(const QString& archivePath, const QString& baseDirectory)
    : d(std::make_unique<Private>()), m_archivePath(archivePath), m_baseDirectory(baseDirectory)
{}

Package::~Package() = default;

bool Package::open()
{
    d->reader.reset();
    d->file.close();
    if (!QFileInfo::exists(m_archivePath))
        return true;
    d->file.setFileName(m_archivePath);
    if (!d->file.open(QIODevice::ReadOnly)) {
        m_error = m_archivePath + QStringLiteral(": ") + d->file.errorString();
        return false;
    }
    auto reader = std::make_unique<sw::zip::ZipReader>(&d->file);
    if (!reader->open()) {
        m_error = m_archivePath + QStringLiteral(": ") + reader->errorString();
        d->file.close();
        return false;
    }
    d->reader = std::move(reader);
    return true;
}

QStringList Package::names() const
{
    QStringList result;
    if (d->reader)
        for (const sw::zip::ZipEntry& e : d->reader->entries())
            result.append(e.name);
    return result;
}

bool Package::extractAll(const std::function<void()>& tick)
{
    if (!d->reader)
        return true;
    const auto& entries = d->reader->entries();
    // Every name is checked before anything is written.
    if (!checkNames())
        return false;
    // Damaged directory sizes may add up past what a file system holds: the sum stops there, so
    // that both figures of the message below say the same.
    quint64 needed = 0;
    for (const sw::zip::ZipEntry& e : entries)
        if (!isFolderEntry(e))
            needed = qMin(needed + qMin<quint64>(e.size, quint64(LLONG_MAX)), quint64(LLONG_MAX));

    TargetFolder folder;
    if (!folder.open(m_baseDirectory)) {
        m_error = folder.errorString();
        return false;
    }
    // The directory's sizes bound what is written (an entry that inflates further is damaged),
    // so a package that cannot fit is refused before its first byte.
    const qint64 free = folder.freeBytes();
    if (free >= 0 && needed > quint64(free)) {
        const QLocale c = QLocale::c();
        m_error = m_archivePath + QStringLiteral(": unpacking needs ") +
                  c.formattedDataSize(qint64(needed)) +
                  QStringLiteral(" (%1 bytes), but only ").arg(needed) + c.formattedDataSize(free) +
                  QStringLiteral(" are free in ") + m_baseDirectory;
        return false;
    }

    for (size_t i = 0; i < entries.size(); ++i) {
        const sw::zip::ZipEntry& e = entries[i];
        if (isFolderEntry(e))
            continue;
        // A file of the same name in other letter case is the one replaced.
        if (tick)
            tick();
        const QString name = folder.nameFor(lastComponent(e.name));
        if (!folder.write(*d->reader, int(i), name, m_archivePath, tick)) {
            m_error = folder.errorString();
            return false;
        }
    }
    if (!folder.commit()) {
        m_error = folder.errorString();
        return false;
    }
    return true;
}

bool Package::checkNames()
{
    if (!d->reader)
        return true;
    for (const sw::zip::ZipEntry& e : d->reader->entries()) {
        if (isFolderEntry(e))
            continue;  // no folders are created or restored
        if (const QString why = refusal(e); !why.isEmpty()) {
            m_error =
                m_archivePath + QStringLiteral(": entry \"") + e.name + QStringLiteral("\" ") + why;
            return false;
        }
    }
    return true;
}

bool Package::verify(const std::function<void()>& tick)
{
    if (!checkNames())
        return false;
    if (!d->reader)
        return true;
    const auto& entries = d->reader->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (isFolderEntry(entries[i]))
            continue;
        Discard sink(tick);
        if (!d->reader->extract(int(i), &sink)) {
            m_error = m_archivePath + QStringLiteral(": ") + d->reader->errorString();
            return false;
        }
    }
    return true;
}

Result<std::unique_ptr<Package>> OpenPackage(const QString& archivePath,
                                             const QString& baseDirectory, Asker& asker)
{
    auto package = std::make_unique<Package>(archivePath, baseDirectory);
    while (!package->open()) {
        // The reason names the archive already: "Could not open <archive>: <why>".
        const Question retry{QStringLiteral("Confirm"),
                             QStringLiteral("Could not open ") + package->errorString(),
                             archivePath, Button::Retry | Button::Cancel, Icon::Question};
        if (asker.ask(retry) != Button::Retry)
            return Fatal{};
    }
    return package;
}

Result<PackageCheck> CheckPackage(const Package& package)
{
    PackageCheck result;
    bool zorplm = false, filter = false, lib = false;
    for (const QString& stored : package.names()) {
        // Here only "\" and ":" end a folder: a library stored inside a folder does not count.
        const qsizetype cut =
            qMax(stored.lastIndexOf(QLatin1Char('\\')), stored.lastIndexOf(QLatin1Char(':')));
        const QString name = stored.mid(cut + 1).toUpper();
        zorplm = zorplm || name == QLatin1String("ZORPLM7.DLL");
        filter = filter || name == QLatin1String("FXKFILT.DLL");
        lib = lib || name == QLatin1String("FXKLIB.DLL");
        if (name.contains(QLatin1String(".BMP")))
            result.pictureName = name;
        if (name == QLatin1String("README.TXT"))
            result.hasReadMe = true;
    }
    if (!zorplm || !filter || !lib)
        return fatalError(
            package.archivePath() +
                QStringLiteral(" must contain ZORPLM7.DLL, FXKFILT.DLL and FXKLIB.DLL"),
            package.archivePath());
    return result;
}

Result<UnzipResult> UnzipPackage(const QString& targetFolder, Asker& asker,
                                 const std::function<void()>& tick)
{
    const Result<QString> work = workFolder();
    if (!work.ok())
        return work.fatal();
    const Result<std::unique_ptr<Package>> package =
        OpenPackage(*work + QString::fromLatin1(kPayloadName), targetFolder, asker);
    if (!package.ok())
        return package.fatal();
    const Result<PackageCheck> check = CheckPackage(**package);
    if (!check.ok())
        return check.fatal();
    UnzipResult result;
    result.pictureName = check->pictureName;
    result.hasReadMe = check->hasReadMe;
    if (!(*package)->extractAll(tick)) {
        result.error = (*package)->errorString();
        return result;
    }
    result.extracted = true;
    return result;
}

}  // namespace setup
