// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "setup/outcome.h"

namespace setup {

// A plug-in library's identity, as its two exports report it.
struct PluginIdentity {
    QString name;        // text up to the first zero byte of the name buffer
    QString identifier;  // the class identifier as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
};

// Loads the library at path (its file name found without regard to case) and asks its exports
// FexaEffectName and FexaEffectCLSID; a missing export leaves its text empty, a file that is
// missing or no loadable library gives two empty texts. The library is unloaded again.
PluginIdentity QueryPlugin(const QString& libraryPath);

// The Windows folder: $WINDIR when set, else the first folder of defaultWindowsFolders() that
// exists (when none does, /usr/local/lib/sheetwise/windows).
QString windowsFolder();
// lib/sheetwise/windows beside the running program's bin/, /usr/local/lib/sheetwise/windows, and
// /usr/lib/sheetwise/windows (the Debian package's).
QStringList defaultWindowsFolders();
// Its "system32" sub-folder.
QString systemFolder();
// "REGSVR32.EXE" (letter case aside) in the system folder, else in the Windows folder; empty when
// in neither.
QString FindRegSvr32();

// A program started by RunAndWait: its process id, or 0 and the message when it did not start.
struct ProcessRun {
    qint64 pid = 0;
    std::optional<Message> message;
};
// Starts program with arguments (no shell, no quoting: each argument is passed as it stands) and
// waits for it, keeping the application's events flowing at least every 100 ms.
ProcessRun RunAndWait(const QString& program, const QStringList& arguments);
// The message for a command that did not start with `code`; none for codes of 32 and above.
std::optional<Message> ExecErrorMessage(const QString& commandLine, int code);
// The path in double quotes when it holds a blank: the form shown to the user.
QString QuoteIfSpaced(const QString& path);

// What an installation came to. Declined: No to the question about the plug-in already there.
struct Installation {
    enum class Outcome { Installed, Declined, Failed };
    Outcome outcome = Outcome::Failed;
    QList<Message> messages;  // to be shown in this order; "Installation failed: ..." comes last
    bool installed() const { return outcome == Outcome::Installed; }
};
// Installs the package of the work folder into the folder typed in the path field, then has
// REGSVR32.EXE register its filter library. `asker` is asked before a plug-in already in the
// folder is replaced (and to retry a package that does not open); `tick` runs often while the
// package is extracted.
Result<Installation> InstallPackage(const QString& pathFieldText, Asker& asker,
                                    const std::function<void()>& tick = {});

}  // namespace setup
