// SPDX-License-Identifier: MIT
#include "payload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "package.h"
#include "paths.h"
#include "prompt.h"
#include "windowless.h"

namespace setup {

namespace {

constexpr qint64 kBlock = 1 << 20;

// The folder itself must be ours alone: lstat, so a link planted under our name is refused.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The output is written through its descriptor: Qt's file writes report a failed or short write
// to a full disk as "Unknown error", and a save file whose buffered bytes fail only at the flush
// still commits. Here every write error keeps the system's reason.
void writeAll(QFileDevice& out, const char* data, qint64 size, const QString& outPath)
{
    while (size > 0) {
        const ssize_t n = ::write(out.handle(), data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            fatal(QStringLiteral("Could not write ") + outPath + QStringLiteral(": ") +
                  systemError());
        }
        data += n;
        size -= n;
    }
}

// Copies the rest of `in` to `out` with read and write; returns the bytes copied.
qint64 copyByBlocks(QFile& in, QFileDevice& out, const QString& outPath)
{
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(block.data(), kBlock);
        if (n < 0)
            fatal(QStringLiteral("Could not read ") + in.fileName() + QStringLiteral(": ") +
                  in.errorString());
        if (n == 0)
            return total;
        writeAll(out, block.constData(), n, outPath);
        total += n;
    }
}

// Copies the rest of `in` to `out`; returns the bytes copied. Fatal, naming the file, on an error.
// The kernel copies file to file itself where it can, as cp does, which spares the trip through
// user memory; otherwise the copy goes block by block.
qint64 copyRest(QFile& in, QFileDevice& out, const QString& outPath)
{
    loff_t inOffset = in.pos();
    const loff_t outStart = ::lseek(out.handle(), 0, SEEK_CUR);
    loff_t outOffset = outStart;
    for (;;) {
        const ssize_t n =
            ::copy_file_range(in.handle(), &inOffset, out.handle(), &outOffset, size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (outOffset == outStart && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                      errno == EOPNOTSUPP || errno == EBADF))
            return copyByBlocks(in, out, outPath);
        fatal(QStringLiteral("Could not copy ") + in.fileName() + QStringLiteral(" to ") + outPath +
              QStringLiteral(": ") + systemError());
    }
    // The offsets were given explicitly: put both files where the copy ended.
    if (::lseek(out.handle(), outOffset, SEEK_SET) < 0 || !in.seek(inOffset))
        fatal(QStringLiteral("Could not write ") + outPath + QStringLiteral(": ") + systemError());
    return qint64(outOffset - outStart);
}

void openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        fatal(QStringLiteral("Could not read ") + file.fileName() + QStringLiteral(": ") +
              file.errorString());
}

void commit(QSaveFile& out, const QString& path)
{
    if (!out.commit())
        fatal(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + out.errorString());
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

QString TempFolder(const QString& name)
{
    QString result = sw::WithBackslash(sw::tempDir());
    if (!name.isEmpty())
        result += sw::WithBackslash(name);
    const QString folder = sw::WithoutBackslash(result);
    const QByteArray native = QFile::encodeName(folder);
    // Parents as the user's umask says; the work folder itself private from the start.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        // Reported below as a folder that could not be created.
    }
    if (!isPrivateFolder(folder))
        fatal(QStringLiteral("Could not create temporary directory ") + folder);
    return result;
}

QString workFolder()
{
    return TempFolder(QString::fromLatin1(kWorkFolderName));
}

void ClearTempFolder(const QString& name)
{
    const QString folder = TempFolder(name);
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
        QFile::remove(folder + file);  // a file that will not go simply stays
    QDir().rmdir(sw::WithoutBackslash(folder));
}

QString resolveArgument(const QString& argument, const QString& programDir)
{
    if (argument.contains(QLatin1Char('/')))
        return argument;
    return sw::WithBackslash(programDir) + argument;
}

void BuildInstaller(const QString& archivePath, const QString& outputPath,
                    const QString& programFile)
{
    // The output replaces its file only at the end, but an output that is an input would still
    // lose that input: refuse it before anything is written.
    if (sameFile(outputPath, archivePath) || sameFile(outputPath, programFile))
        fatal(QStringLiteral("Could not build ") + outputPath +
              QStringLiteral(": it is the archive or this program itself."));

    QFile program(programFile);
    openForReading(program);
    QFile archive(archivePath);
    openForReading(archive);
    if (program.size() + archive.size() + kTrailerSize > kMaxInstallerSize)
        fatal(QStringLiteral("Could not build ") + outputPath +
              QStringLiteral(": an installer cannot exceed 2147483647 bytes."));

    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fatal(QStringLiteral("Could not write ") + outputPath + QStringLiteral(": ") +
              out.errorString());
    const qint64 stub = copyRest(program, out, outputPath);
    const qint64 length = copyRest(archive, out, outputPath);
    // The sizes were checked up front, but a file that grew while being copied is caught here.
    if (stub + length + kTrailerSize > kMaxInstallerSize)
        fatal(QStringLiteral("Could not build ") + outputPath +
              QStringLiteral(": an installer cannot exceed 2147483647 bytes."));
    uchar trailer[kTrailerSize];
    qToLittleEndian<qint32>(kSignature, trailer);
    qToLittleEndian<qint32>(qint32(length), trailer + 4);
    writeAll(out, reinterpret_cast<const char*>(trailer), kTrailerSize, outputPath);
    commit(out, outputPath);
    // An installer is a program: it runs like the packsetup it was made from.
    QFile::setPermissions(outputPath, QFile::permissions(programFile));
}

qint32 ReadTrailer(const QString& programFile)
{
    QFile file(programFile);
    openForReading(file);
    const qint64 size = file.size();
    uchar trailer[kTrailerSize];
    if (size < kTrailerSize || !file.seek(size - kTrailerSize) ||
        file.read(reinterpret_cast<char*>(trailer), kTrailerSize) != kTrailerSize)
        fatal(QStringLiteral("Error reading data signature"));
    const qint32 signature = qFromLittleEndian<qint32>(trailer);
    const qint32 length = qFromLittleEndian<qint32>(trailer + 4);
    // A length that points before the start of the file is no installer either.
    if (signature != kSignature || length < 0 || length > size - kTrailerSize)
        fatal(programFile +
              QStringLiteral(" has not been successfully built as an install utility."));
    return length;
}

QString UnpackPayload(const QString& programFile, qint32 length)
{
    QFile file(programFile);
    openForReading(file);
    const QString target = workFolder() + QString::fromLatin1(kPayloadName);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fatal(QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
              out.errorString());
    // The trailer goes along: the archive is read with those 8 bytes behind it.
    if (!file.seek(file.size() - kTrailerSize - length))
        fatal(QStringLiteral("Could not read ") + programFile + QStringLiteral(": ") +
              file.errorString());
    copyRest(file, out, target);
    commit(out, target);
    return target;
}

bool PrepareRun(const QStringList& arguments, const QString& programFile, bool windowless)
{
    const QString programDir = QFileInfo(programFile).absolutePath();
    if (arguments.size() == 2) {
        const QString archivePath = resolveArgument(arguments.at(0), programDir);
        if (!QFileInfo(archivePath).isFile())
            fatal(QStringLiteral("Could not find ") + archivePath);
        {
            const std::unique_ptr<Package> package = OpenPackage(archivePath, workFolder());
            CheckPackage(*package);
        }
        const QString outputPath = resolveArgument(arguments.at(1), programDir);
        BuildInstaller(archivePath, outputPath, programFile);
        say(outputPath + QStringLiteral(" intstaller built"));
        return false;
    }
    const qint32 length = ReadTrailer(programFile);
    if (windowless) {
        sw::printWindowlessMessage(QStringLiteral("packsetup"),
                                   QStringLiteral("The installation wizard needs a display."));
        throw Fatal{1};
    }
    UnpackPayload(programFile, length);
    return true;
}

}  // namespace setup
