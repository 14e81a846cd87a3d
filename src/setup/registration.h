// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

namespace setup {

// The log the suite's REGSVR32.EXE keeps in the Windows folder, one line per registration.
inline constexpr char kRegistrationLogName[] = "registrations.log";

// What registering a library came to: the line recorded, or why nothing was.
struct Registration {
    bool registered = false;
    QString line;   // as written to the log, without its line end
    QString error;  // complete, naming the file
    QString logPath;
};

// The line for one registration: the time (UTC), the library's path, and its effect name and
// CLSID when it exports them, separated by two blanks.
QString registrationLine(const QDateTime& when, const QString& libraryPath, const QString& name,
                         const QString& clsid);

// Registers `libraryPath` as the suite's REGSVR32.EXE does: the file must be a library that loads
// (now-binding), and the registration is added to registrations.log in `windowsFolder`. The log is
// rewritten atomically under a lock of the folder, so registrations running together lose no line.
Registration registerLibrary(const QString& libraryPath, const QString& windowsFolder,
                             const QDateTime& when = QDateTime::currentDateTimeUtc());

}  // namespace setup
