// SPDX-License-Identifier: MIT
#include "setup/payload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "core/paths.h"
#include "setup/package.h"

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Fatal cannotWrite(const QString& path, const QString& reason)
{
    return fatalError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + reason,
                      path);
}

// The output is written through its descriptor: Qt's file writes report a failed or short write
// to a full disk as "Unknown error", and a save file whose buffered bytes fail only at the flush
// still commits. Here every write error keeps the system's reason.
Status writeAll(QFileDevice& out, const char* data, qint64 size, const QString& outPath)
{
    while (size > 0) {
        const ssize_t n = ::write(out.handle(), data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return cannotWrite(outPath, systemError(n == 0 ? ENOSPC : errno));
        data += n;
        size -= n;
    }
    return {};
}

// Copies the rest of `in` to `out` with read and write; returns the bytes copied.
Result<qint64> copyByBlocks(QFile& in, QFileDevice& out, const QString& outPath)
{
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(block.data(), kBlock);
        if (n < 0)
            return fatalError(QStringLiteral("Could not read ") + in.fileName() +
                                  QStringLiteral(": ") + in.errorString(),
                              in.fileName());
        if (n == 0)
            return total;
        if (const Status written = writeAll(out, block.constData(), n, outPath); !written.ok())
            return written.fatal();
        total += n;
    }
}

// Copies the rest of `in` to `out`; returns the bytes copied, or the end naming the file.
// The kernel copies file to file itself where it can, as cp does, which spares the trip through
// user memory; otherwise the copy goes block by block.
Result<qint64> copyRest(QFile& in, QFileDevice& out, const QString& outPath)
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
        const int error = errno;
        return fatalError(QStringLiteral("Could not copy ") + in.fileName() +
                              QStringLiteral(" to ") + outPath + QStringLiteral(": ") +
                              systemError(error),
                          outPath);
    }
    // The offsets were given explicitly: put both files where the copy ended.
    if (::lseek(out.handle(), outOffset, SEEK_SET) < 0 || !in.seek(inOffset))
        return cannotWrite(outPath, systemError(errno));
    return qint64(outOffset - outStart);
}

Status openForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        return fatalError(QStringLiteral("Could not read ") + file.fileName() +
                              QStringLiteral(": ") + file.errorString(),
                          file.fileName());
    return {};
}

Status commit(QSaveFile& out, const QString& path)
{
    if (!out.commit())
        return cannotWrite(path, out.errorString());
    return {};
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

Result<QString> TempFolder(const QString& name)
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
        return fatalError(QStringLiteral("Could not create temporary directory ") + folder, folder);
    return result;
}

Result<QString> workFolder()
{
    return TempFolder(QString::fromLatin1(kWorkFolderName));
}

Status ClearTempFolder(const QString& name)
{
    const Result<QString> folder = TempFolder(name);
    if (!folder.ok())
        return folder.fatal();
    const QDir dir(*folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files)
        QFile::remove(*folder + file);  // a file that will not go simply stays
    QDir().rmdir(sw::WithoutBackslash(*folder));
    return {};
}

QString resolveArgument(const QString& argument)
{
    // As for any program here: a relative path counts from the current folder, never from the
    // program's (which would write an installer into bin/, as root into /usr/bin).
    return argument.isEmpty() ? argument : QDir::current().absoluteFilePath(argument);
}

Status BuildInstaller(const QString& archivePath, const QString& outputPath,
                      const QString& programFile)
{
    const auto tooLarge = [&outputPath] {
        return fatalError(QStringLiteral("Could not build ") + outputPath +
                              QStringLiteral(": an installer cannot exceed 2147483647 bytes."),
                          outputPath);
    };
    // The output replaces its file only at the end, but an output that is an input would still
    // lose that input: refuse it before anything is written.
    if (sameFile(outputPath, archivePath) || sameFile(outputPath, programFile))
        return fatalError(QStringLiteral("Could not build ") + outputPath +
                              QStringLiteral(": it is the archive or this program itself."),
                          outputPath);

    QFile program(programFile);
    if (const Status opened = openForReading(program); !opened.ok())
        return opened;
    QFile archive(archivePath);
    if (const Status opened = openForReading(archive); !opened.ok())
        return opened;
    if (program.size() + archive.size() + kTrailerSize > kMaxInstallerSize)
        return tooLarge();

    // Until commit() the output is a temporary file, which any return below discards.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotWrite(outputPath, out.errorString());
    const Result<qint64> stub = copyRest(program, out, outputPath);
    if (!stub.ok())
        return stub.fatal();
    const Result<qint64> length = copyRest(archive, out, outputPath);
    if (!length.ok())
        return length.fatal();
    // The sizes were checked up front, but a file that grew while being copied is caught here.
    if (*stub + *length + kTrailerSize > kMaxInstallerSize)
        return tooLarge();
    uchar trailer[kTrailerSize];
    qToLittleEndian<qint32>(kSignature, trailer);
    qToLittleEndian<qint32>(qint32(*length), trailer + 4);
    const Status written =
        writeAll(out, reinterpret_cast<const char*>(trailer), kTrailerSize, outputPath);
    if (!written.ok())
        return written;
    if (const Status committed = commit(out, outputPath); !committed.ok())
        return committed;
    // An installer is a program: it runs like the packsetup it was made from.
    QFile::setPermissions(outputPath, QFile::permissions(programFile));
    return {};
}

Result<qint32> ReadTrailer(const QString& programFile)
{
    QFile file(programFile);
    if (const Status opened = openForReading(file); !opened.ok())
        return opened.fatal();
    const qint64 size = file.size();
    uchar trailer[kTrailerSize];
    if (size < kTrailerSize || !file.seek(size - kTrailerSize) ||
        file.read(reinterpret_cast<char*>(trailer), kTrailerSize) != kTrailerSize)
        return fatalError(QStringLiteral("Error reading data signature"), programFile);
    const qint32 signature = qFromLittleEndian<qint32>(trailer);
    const qint32 length = qFromLittleEndian<qint32>(trailer + 4);
    // A length that points before the start of the file is no installer either.
    if (signature != kSignature || length < 0 || length > size - kTrailerSize)
        return fatalError(
            programFile + QStringLiteral(" has not been successfully built as an install utility."),
            programFile);
    return length;
}

Result<QString> UnpackPayload(const QString& programFile, qint32 length)
{
    QFile file(programFile);
    if (const Status opened = openForReading(file); !opened.ok())
        return opened.fatal();
    const Result<QString> work = workFolder();
    if (!work.ok())
        return work.fatal();
    const QString target = *work + QString::fromLatin1(kPayloadName);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotWrite(target, out.errorString());
    // The trailer goes along: the archive is read with those 8 bytes behind it.
    if (!file.seek(file.size() - kTrailerSize - length))
        return fatalError(QStringLiteral("Could not read ") + programFile + QStringLiteral(": ") +
                              file.errorString(),
                          programFile);
    if (const Result<qint64> copied = copyRest(file, out, target); !copied.ok())
        return copied.fatal();
    if (const Status committed = commit(out, target); !committed.ok())
        return committed.fatal();
    return target;
}

namespace {

// Build mode: the archive is checked as the installer will check it, then the installer written.
Status buildMode(const QStringList& arguments, const QString& programFile, Asker& asker)
{
    const QString archivePath = resolveArgument(arguments.at(0));
    if (!QFileInfo(archivePath).isFile())
        return fatalError(QStringLiteral("Could not find ") + archivePath, archivePath);
    const Result<QString> work = workFolder();
    if (!work.ok())
        return work.fatal();
    {
        const Result<std::unique_ptr<Package>> package = OpenPackage(archivePath, *work, asker);
        if (!package.ok())
            return package.fatal();
        if (const Result<PackageCheck> check = CheckPackage(**package); !check.ok())
            return check.fatal();
        // An installer is built only from an archive that installs: every entry is read once.
        if (!(*package)->verify())
            return fatalError((*package)->errorString(), archivePath);
    }
    const QString outputPath = resolveArgument(arguments.at(1));
    return BuildInstaller(archivePath, outputPath, programFile);
}

RunStart endWith(const Fatal& fatal)
{
    RunStart start;
    if (fatal.message)
        start.messages.append(*fatal.message);
    start.exitCode = fatal.exitCode;
    return start;
}

}  // namespace

RunStart PrepareRun(const QStringList& arguments, const QString& programFile, Asker& asker,
                    bool windowless)
{
    if (arguments.size() == 2) {
        const Status built = buildMode(arguments, programFile, asker);
        if (!built.ok())
            return endWith(built.fatal());
        const QString outputPath = resolveArgument(arguments.at(1));
        RunStart start;
        start.messages.append(Message{QStringLiteral("packsetup"),
                                      outputPath + QStringLiteral(" intstaller built"),
                                      outputPath});
        return start;
    }
    const Result<qint32> length = ReadTrailer(programFile);
    if (!length.ok()) {
        // Most often packsetup itself, started without a package: say how to build one.
        Fatal fatal = length.fatal();
        if (fatal.message)
            fatal.message->text +=
                QStringLiteral("\nTo build an installer: packsetup ARCHIVE.zip OUTPUT");
        return endWith(fatal);
    }
    if (windowless)
        return endWith(fatalError(QStringLiteral("The installation wizard needs a display.")));
    if (const Result<QString> copied = UnpackPayload(programFile, *length); !copied.ok())
        return endWith(copied.fatal());
    RunStart start;
    start.showWizard = true;
    return start;
}

}  // namespace setup
