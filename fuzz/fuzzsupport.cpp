// SPDX-License-Identifier: MIT
#include "fuzzsupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace fuzz {

namespace {

// Truncates first, then writes with pwrite at absolute offsets, so the descriptor's own position
// plays no part; an interrupted write is retried.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    // Without this a shorter input would keep the tail of a longer one: 7 bytes, then 2, must
    // leave a file of 2.
    if (::ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, or the loop would never end.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

const QString kPrefix = QStringLiteral("sw-fuzz-");

// Folders "sw-fuzz-<pid>-..." of processes that no longer run: runs killed while a scratch
// folder existed.
void removeLeftovers(const QString& parent)
{
    const QDir dir(parent);
    for (const QString& name : dir.entryList({kPrefix + QLatin1Char('*')}, QDir::Dirs)) {
        bool ok = false;
        // For "sw-fuzz-4321-abcXYZ" the text after the prefix is "4321-abcXYZ" and the part before
        // its first '-' is "4321".
        const qint64 pid = name.mid(kPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // Signal 0 only checks that the process exists; only ESRCH means it is gone, so a folder
        // of a process under another user (EPERM) stays.
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(dir.filePath(name)).removeRecursively();
    }
}

}  // namespace

QString inputFile(const char* name, const uint8_t* data, size_t size)
{
    // One anonymous file per name for the whole run, rewritten for every input.
    static QHash<QByteArray, int> files;
    // A name not yet seen gets 0 here, which the test below takes as no file yet.
    int& fd = files[QByteArray(name)];
    if (fd <= 0) {
        fd = ::memfd_create(name, MFD_CLOEXEC);
        if (fd < 0)
            std::abort();
    }
    if (!writeAll(fd, data, size))
        std::abort();
    // The path only works inside this process.
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

QString scratchParent()
{
    // In memory where there is a memory file system: the INI writes sync every file to disk.
    return QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                         : QDir::tempPath();
}

ScratchFolder::ScratchFolder()
{
    // Only the first folder of a process sweeps.
    static bool swept = false;
    if (!swept) {
        removeLeftovers(scratchParent());
        swept = true;
    }
    // For example "/dev/shm/sw-fuzz-4321-XXXXXX"; mkdtemp replaces the Xs in place, so the path is
    // read back from the buffer.
    QByteArray templ = QFile::encodeName(scratchParent() + QLatin1Char('/') + kPrefix +
                                         QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(templ.data()))
        std::abort();
    m_path = QFile::decodeName(templ);
}

ScratchFolder::~ScratchFolder()
{
    // Takes whatever the reader wrote beside the input as well.
    QDir(m_path).removeRecursively();
}

QString ScratchFolder::writeFile(const char* name, const uint8_t* data, size_t size) const
{
    const QString path = m_path + QLatin1Char('/') + QString::fromLatin1(name);
    QFile file(path);
    // A failed open or short write ends the run rather than feeding the reader part of an input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

}  // namespace fuzz
