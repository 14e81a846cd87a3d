// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "setup/outcome.h"

namespace setup {

/*
 * The package archive as the installer sees it: opened by path (any bytes may follow the archive),
 * its stored names in archive order, and extraction of every entry into one folder under the last
 * component of its name.
 */
class Package {
public:
    Package(const QString& archivePath, const QString& baseDirectory);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // False with errorString() when the file exists and is no readable zip archive. A path where
    // no file exists opens as an archive without entries.
    [[nodiscard]] bool open();
    QString archivePath() const { return m_archivePath; }
    QString baseDirectory() const { return m_baseDirectory; }
    // The stored names in archive order, decoded.
    QStringList names() const;
    // Writes every file entry into the base folder under the last component of its name ("/" and
    // "\" both separate), replacing files of the same name (letter case aside) and keeping the
    // stored time stamp and mode. Each file is written beside its name and renamed over it, so a
    // symbolic link of that name is replaced, never followed. Folder entries are skipped. An
    // entry whose last component is empty, "." or ".." or "FXK.zip" (any case), a link entry, a
    // package larger than the free space of the folder (checked first) or a damaged entry stops
    // it with an error. Hidden ".fxk-*.part" files that a killed run left are removed first.
    // `tick` runs often during the extraction (every block written), for a window to stay live.
    [[nodiscard]] bool extractAll(const std::function<void()>& tick = {});
    // False with errorString() naming the entry when one could not be installed: a name that
    // extraction refuses (as extractAll does; also "FXK.zip", the name of the installer's own
    // payload), or data that does not inflate to its size and CRC. Reads every entry once and
    // writes nothing; `tick` as for extractAll.
    [[nodiscard]] bool verify(const std::function<void()>& tick = {});
    QString errorString() const { return m_error; }

private:
    [[nodiscard]] bool checkNames();

    struct Private;
    std::unique_ptr<Private> d;
    QString m_archivePath;
    QString m_baseDirectory;
    QString m_error;
};

struct PackageCheck {
    QString pictureName;  // upper-cased; empty when there is none
    bool hasReadMe = false;
};

// A new open package. When the file is no readable archive, `asker` is asked to retry or cancel;
// Cancel is a Fatal end without a further message.
Result<std::unique_ptr<Package>> OpenPackage(const QString& archivePath,
                                             const QString& baseDirectory, Asker& asker);
// The picture and read-me of the package; a Fatal end when one of the three libraries is missing.
Result<PackageCheck> CheckPackage(const Package& package);

struct UnzipResult {
    bool extracted = false;
    QString pictureName;
    bool hasReadMe = false;
    QString error;  // why the extraction failed, naming the archive or the file written
};
// Opens "FXK.zip" of the work folder (as OpenPackage), checks it and extracts it into target;
// `tick` as for Package::extractAll. A failed extraction is a value; a package that does not open
// or lacks a library is a Fatal end.
Result<UnzipResult> UnzipPackage(const QString& targetFolder, Asker& asker,
                                 const std::function<void()>& tick = {});

}  // namespace setup
