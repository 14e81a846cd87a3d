// SPDX-License-Identifier: MIT
#include "package.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "paths.h"
#include "payload.h"
#include "prompt.h"
#include "ziparchive.h"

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
QFile::Permissions permissionsOf(const sw::zip::ZipEntry& e)
{
    const quint32 mode =
        e.unixMode ? (e.unixMode & 0777) : ((e.externalAttributes & 1) ? 0444 : 0644);
    QFile::Permissions p;
    const std::pair<quint32, QFile::Permissions> bits[] = {
        {0400, QFile::ReadOwner | QFile::ReadUser},
        {0200, QFile::WriteOwner | QFile::WriteUser},
        {0100, QFile::ExeOwner | QFile::ExeUser},
        {0040, QFile::ReadGroup},
        {0020, QFile::WriteGroup},
        {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther},
        {0002, QFile::WriteOther},
        {0001, QFile::ExeOther}};
    for (const auto& [bit, perm] : bits)
        if (mode & bit)
            p |= perm;
    return p;
}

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

bool Package::extractAll()
{
    if (!d->reader)
        return true;
    const auto& entries = d->reader->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const sw::zip::ZipEntry& e = entries[i];
        if (isFolderEntry(e))
            continue;  // no folders are created or restored
        const QString name = lastComponent(e.name);
        // Only a plain name stays inside the target folder.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            m_error = m_archivePath + QStringLiteral(": entry \"") + e.name +
                      QStringLiteral("\" has no file name that can be written");
            return false;
        }
        if (S_ISLNK(e.unixMode)) {
            m_error = m_archivePath + QStringLiteral(": entry \"") + e.name +
                      QStringLiteral("\" is a symbolic link; links are not installed");
            return false;
        }
        // A file of the same name in other letter case is the one replaced.
        QString target = sw::findFileNoCase(m_baseDirectory, name);
        if (target.isEmpty())
            target = sw::WithBackslash(m_baseDirectory) + name;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                      out.errorString();
            return false;
        }
        if (!d->reader->extract(int(i), &out)) {
            m_error = m_archivePath + QStringLiteral(": ") + d->reader->errorString();
            return false;
        }
        if (!out.commit()) {
            m_error = QStringLiteral("Could not write ") + target + QStringLiteral(": ") +
                      out.errorString();
            return false;
        }
        QFile written(target);
        written.setPermissions(permissionsOf(e) | QFile::WriteOwner | QFile::ReadOwner);
        if (e.modified.isValid() && written.open(QIODevice::Append)) {
            written.setFileTime(e.modified, QFileDevice::FileModificationTime);
            written.setFileTime(e.modified, QFileDevice::FileAccessTime);
            written.close();
        }
        written.setPermissions(permissionsOf(e));
    }
    return true;
}

std::unique_ptr<Package> OpenPackage(const QString& archivePath, const QString& baseDirectory)
{
    auto package = std::make_unique<Package>(archivePath, baseDirectory);
    while (!package->open()) {
        if (ask(QStringLiteral("Confirm"), QStringLiteral("Could not open ") + archivePath,
                QMessageBox::Retry | QMessageBox::Cancel,
                QMessageBox::Question) != QMessageBox::Retry)
            throw Fatal{1};
    }
    return package;
}

PackageCheck CheckPackage(const Package& package)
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
        fatal(package.archivePath() +
              QStringLiteral(" must contain ZORPLM7.DLL, FXKFILT.DLL and FXKLIB.DLL"));
    return result;
}

UnzipResult UnzipPackage(const QString& targetFolder)
{
    UnzipResult result;
    const std::unique_ptr<Package> package =
        OpenPackage(workFolder() + QString::fromLatin1(kPayloadName), targetFolder);
    const PackageCheck check = CheckPackage(*package);
    result.pictureName = check.pictureName;
    result.hasReadMe = check.hasReadMe;
    if (!package->extractAll()) {
        result.error = package->errorString();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace setup
