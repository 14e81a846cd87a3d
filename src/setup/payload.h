// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace setup {

// The installer file is the packsetup program file, the package archive, then an 8-byte trailer:
// the signature and the archive's length, both 32-bit signed little-endian. A reader finds
// everything from the end; only the last trailer counts.
constexpr qint32 kSignature = 123456;
constexpr qint64 kTrailerSize = 8;
constexpr qint64 kMaxInstallerSize = 0x7fffffff;

inline constexpr char kWorkFolderName[] = "TMP_FXK";
inline constexpr char kPayloadName[] = "FXK.zip";

// TEMP, then TMPDIR, then /tmp, with the folder `name` (when not empty) below it, written with a
// trailing "/". The folder is created when missing (parents too). The last folder must be a real
// directory owned by the user with mode 0700: under a shared temporary folder anything else could
// have been planted by another user. Ends the program (Fatal) when that does not hold.
QString TempFolder(const QString& name);
// The work folder: TempFolder("TMP_FXK").
QString workFolder();
// Deletes every file of TempFolder(name) (not sub-folders), then the folder when it is empty.
// Never fails.
void ClearTempFolder(const QString& name);

// A command-line path without any folder part is taken beside the program file; any other path
// is used as given.
QString resolveArgument(const QString& argument, const QString& programDir);

// Writes outputPath as programFile + archive + trailer, atomically, with the run bits of the
// program file. Fatal on a missing or unreadable input, a failed write, an output that is one of
// the inputs, or an installer that would exceed 2^31 - 1 bytes.
void BuildInstaller(const QString& archivePath, const QString& outputPath,
                    const QString& programFile);
// The payload length from the trailer of programFile. Fatal when the file carries no valid
// trailer.
qint32 ReadTrailer(const QString& programFile);
// Copies the payload with its trailer into "FXK.zip" of the work folder; returns that path.
QString UnpackPayload(const QString& programFile, qint32 length);

// The program start: true when the wizard is to be shown. Two arguments: build mode (messages,
// then false or Fatal). Any other number: install mode (the payload is copied to the work folder
// and the result is true). When `windowless` is set in install mode, the program says on
// standard error that the wizard needs a display and ends (Fatal) before touching the work folder.
bool PrepareRun(const QStringList& arguments, const QString& programFile, bool windowless = false);

}  // namespace setup
