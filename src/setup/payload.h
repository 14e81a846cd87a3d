// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "setup/outcome.h"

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
// have been planted by another user. A Fatal end when that does not hold.
Result<QString> TempFolder(const QString& name);
// The work folder: TempFolder("TMP_FXK").
Result<QString> workFolder();
// Deletes every file of TempFolder(name) (not sub-folders), then the folder when it is empty. A
// file that will not go simply stays; only TempFolder's refusal ends the run.
Status ClearTempFolder(const QString& name);

// A command-line path made absolute: a relative one counts from the current folder.
QString resolveArgument(const QString& argument);

// Writes outputPath as programFile + archive + trailer, atomically, with the run bits of the
// program file. A Fatal end on a missing or unreadable input, a failed write, an output that is
// one of the inputs, or an installer that would exceed 2^31 - 1 bytes; the output then stays as
// it was.
Status BuildInstaller(const QString& archivePath, const QString& outputPath,
                      const QString& programFile);
// The payload length from the trailer of programFile. A Fatal end when the file carries no valid
// trailer.
Result<qint32> ReadTrailer(const QString& programFile);
// Copies the payload with its trailer into "FXK.zip" of the work folder; returns that path.
Result<QString> UnpackPayload(const QString& programFile, qint32 length);

// How the program starts: the wizard, or the end with an exit status after the messages.
struct RunStart {
    bool showWizard = false;
    QList<Message> messages;  // to be shown in this order before the wizard or the end
    int exitCode = 0;         // without the wizard: the program's exit status
};
// Two arguments: build mode (the archive is checked, asking `asker` to retry one that does not
// open, every entry is read once as the installer will read it, and the installer written). Any
// other number: install mode (the payload is copied to the work folder and the wizard is to be
// shown). When `windowless` is set in install mode, the start says that the wizard needs a display
// and ends with status 1 before touching the work folder.
[[nodiscard]] RunStart PrepareRun(const QStringList& arguments, const QString& programFile,
                                  Asker& asker, bool windowless = false);

}  // namespace setup
