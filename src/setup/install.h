// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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

// The Windows folder: $WINDIR when set, else /usr/local/lib/sheetwise/windows.
QString windowsFolder();
// Its "system32" sub-folder.
QString systemFolder();
// "REGSVR32.EXE" (letter case aside) in the system folder, else in the Windows folder; empty when
// in neither.
QString FindRegSvr32();

// Starts program with arguments (no shell, no quoting: each argument is passed as it stands) and
// waits for it, keeping the application's events flowing at least every 100 ms. Returns the
// process id, or 0 when nothing started (after ReportExecError).
qint64 RunAndWait(const QString& program, const QStringList& arguments);
// The message for a command that did not start, for codes below 32.
void ReportExecError(const QString& commandLine, int code);
// The path in double quotes when it holds a blank: the form shown to the user.
QString QuoteIfSpaced(const QString& path);

// Installs the package of the work folder into the folder typed in the path field, then has
// REGSVR32.EXE register its filter library. Every failure has been shown when it returns false,
// except a No to the overwrite question. `tick` runs often while the package is extracted.
bool InstallPackage(const QString& pathFieldText, const std::function<void()>& tick = {});

}  // namespace setup
