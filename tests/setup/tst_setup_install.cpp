// SPDX-License-Identifier: MIT
// Installing into the chosen folder, plug-in identities and the registration program.
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "setup/install.h"
#include "setup/package.h"
#include "setup/payload.h"
#include "setup/registration.h"
#include "setupkit.h"

using namespace setup;

namespace {
// The identifier the "named" and "lower" fixtures export; kOtherId is the one exported by the
// "other" fixture.
const QString kNamedId = QStringLiteral("{44332211-6655-8877-99AA-BBCCDDEEF001}");
const QString kOtherId = QStringLiteral("{04030201-0605-0807-090A-0B0C0D0E0F10}");

// The installation as the wizard runs it: what it returns is shown through `prompts`.
Result<Installation> installShown(Prompts& prompts, const QString& field)
{
    // A Result holds either an Installation or a fatal message; both paths go through
    // prompts.tell, so the test can check every outcome as recorded boxes, just as the wizard
    // shows them.
    const Result<Installation> installation = InstallPackage(field, prompts);
    if (installation.ok())
        prompts.tell(installation->messages);
    else
        prompts.tell(installation.fatal());
    return installation;
}

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void queryPluginReadsBothExports_data();
    void queryPluginReadsBothExports();
    void quoteIfSpaced_data();
    void quoteIfSpaced();
    void findRegSvr32LooksInSystemThenWindowsFolder();
    void runAndWaitKeepsEventsFlowing();
    void runAndWaitReportsWhatDidNotStart();

    void installsAndRegistersOnce_data();
    void installsAndRegistersOnce();
    void installFailures_data();
    void installFailures();
    void missingRegistrationProgramAfterExtraction();
    void registrationThatCannotStart();
    void installedPluginQuestions_data();
    void installedPluginQuestions();
    void suiteRegistrationProgramRecordsEachLibrary_data();
    void suiteRegistrationProgramRecordsEachLibrary();
    void defaultWindowsFolderIsTheSuites();
};

void TestInstall::queryPluginReadsBothExports_data()
{
    // A path relative to the sandbox, built from a variant folder and a file name.
    QTest::addColumn<QString>("file");  // in the sandbox folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("both exports") << "named/FXKLib.DLL"
                                  << "Fexa Blur" << kNamedId;
    // QueryPlugin returns the exported name as it is, with its blanks and lower case; only the
    // question test trims it and upper-cases it for comparison.
    QTest::newRow("name with blanks") << "lower/FXKLib.DLL"
                                      << "  fexa blur " << kNamedId;
    // Only FXKLib.DLL is written, so this row is found only if the lookup matches the file name
    // without regard to case.
    QTest::newRow("other case of the file name") << "named/fxklib.dll"
                                                 << "Fexa Blur" << kNamedId;
    // A library without the exports, a missing file and a file that is not a library all give an
    // empty name and identifier instead of an error.
    QTest::newRow("no exports") << "bare/FXKLib.DLL"
                                << ""
                                << "";
    QTest::newRow("missing file") << "named/ABSENT.DLL"
                                  << ""
                                  << "";
    QTest::newRow("not a library") << "text/FXKLib.DLL"
                                   << ""
                                   << "";
}

void TestInstall::queryPluginReadsBothExports()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, id);
    Sandbox box;
    for (const char* variant : {"named", "lower", "bare"})
        writeFile(box.path(QString::fromLatin1(variant) + "/FXKLib.DLL"),
                  pluginBytes(QString::fromLatin1(variant), "FXKLib.DLL"));
    // The file starts with "MZ" but holds nothing else of a library.
    writeFile(box.path("text/FXKLib.DLL"), "MZ not a library");
    const PluginIdentity identity = QueryPlugin(box.path(file));
    QCOMPARE(identity.name, name);
    QCOMPARE(identity.identifier, id);
}

void TestInstall::quoteIfSpaced_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "/opt/fxk/FXKFilt.dll"
                           << "/opt/fxk/FXKFilt.dll";
    QTest::newRow("blank") << "/opt/my fxk/FXKFilt.dll"
                           << "\"/opt/my fxk/FXKFilt.dll\"";
    // Only a space counts as a blank: a tab leaves the path unquoted, and an empty path stays
    // empty without quotes.
    QTest::newRow("tab is no blank") << "/opt/a\tb"
                                     << "/opt/a\tb";
    QTest::newRow("empty") << ""
                           << "";
}

void TestInstall::quoteIfSpaced()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(QuoteIfSpaced(path), shown);
}

void TestInstall::findRegSvr32LooksInSystemThenWindowsFolder()
{
    Sandbox box;
    const QString system = box.windows() + "/system32/REGSVR32.EXE";
    // The Sandbox has copied REGSVR32.EXE into windows/system32 and pointed WINDIR at the windows
    // folder, so the system folder is found first.
    QCOMPARE(FindRegSvr32(), system);

    QFile::remove(system);
    // With that copy gone and nothing in the windows folder itself, the result is an empty string.
    QCOMPARE(FindRegSvr32(), QString());
    writeFile(box.windows() + "/regsvr32.exe", "#!/bin/sh\n");
    // A lower-case regsvr32.exe directly in the windows folder is found second and is returned
    // with its own spelling.
    QCOMPARE(FindRegSvr32(), box.windows() + "/regsvr32.exe");
}

void TestInstall::runAndWaitKeepsEventsFlowing()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // The 10 ms timer counts events handled while RunAndWait waits; a wait that blocked the event
    // loop would leave ticks at 0 for the 0.6 s sleep.
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    const ProcessRun run = RunAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("0.6")});
    QVERIFY(run.pid > 0);
    QVERIFY(!run.message);
    // The elapsed time shows that RunAndWait returned only after the child had finished.
    QVERIFY(clock.elapsed() >= 500);
    // At least one tick for every 100 ms would be 5; a loaded machine may lose some.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestInstall::runAndWaitReportsWhatDidNotStart()
{
    Sandbox box;
    Prompts prompts;
    const QString missing = box.path("no such program");
    // The argument holds a blank, so the command shown quotes it; the return code 2 is the errno
    // value for a file that does not exist.
    const ProcessRun run = RunAndWait(missing, {QStringLiteral("/a b/FXKFilt.dll")});
    QCOMPARE(run.pid, 0);
    QVERIFY(run.message);
    prompts.tell(*run.message);
    QCOMPARE(prompts.texts(),
             QStringList{QCoreApplication::applicationFilePath() +
                         " could not execute command.\nCurrent directory: " + QDir::currentPath() +
                         "\nReturn code: 2\nCommand: " + missing + " \"/a b/FXKFilt.dll\""});
    // Codes of 32 and above are not shown.
    QVERIFY(!ExecErrorMessage(QStringLiteral("x"), 32));
    // Negative codes give no message either.
    QVERIFY(!ExecErrorMessage(QStringLiteral("x"), -40));
}

void TestInstall::installsAndRegistersOnce_data()
{
    // Rows also check the trimming of the typed folder: blanks around it and a trailing slash are
    // dropped, but blanks inside are kept.
    QTest::addColumn<QString>("field");   // "%1" is the sandbox
    QTest::addColumn<QString>("folder");  // where the files go
    QTest::addColumn<QString>("exitCode");
    QTest::newRow("plain") << "%1/Plugins/FXK"
                           << "%1/Plugins/FXK"
                           << "0";
    QTest::newRow("blanks around, trailing slash") << "  %1/Plugins/FXK/  "
                                                   << "%1/Plugins/FXK"
                                                   << "0";
    QTest::newRow("blanks inside") << "%1/My Plugins/F X K"
                                   << "%1/My Plugins/F X K"
                                   << "0";
    QTest::newRow("registration reports failure") << "%1/FXK"
                                                  << "%1/FXK"
                                                  << "3";
}

void TestInstall::installsAndRegistersOnce()
{
    QFETCH(QString, field);
    QFETCH(QString, folder);
    QFETCH(QString, exitCode);
    Sandbox box;
    Prompts prompts;
    // Set after the Sandbox has saved its own values, so the variable is still put back when the
    // test ends; the row with exit code 3 shows that a failing registration program is still
    // reported as installed, with no box.
    qputenv("REGSVR_EXIT", exitCode.toLatin1());
    box.stagePayload(makeZip(packageItems("named", {{"README.TXT", "text"}})));
    folder = folder.arg(box.root());
    const Result<Installation> installation = installShown(prompts, field.arg(box.root()));
    QVERIFY(installation.ok());
    QVERIFY(installation->installed());
    QVERIFY(prompts.boxes.isEmpty());
    QCOMPARE(readAll(folder + "/README.TXT"), QByteArray("text"));
    // The extracted file takes its time from the archive entry, which is the ZipItem default.
    QCOMPARE(QFileInfo(folder + "/README.TXT").lastModified(),
             QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    // One call, the library path as one argument, unquoted.
    QCOMPARE(box.registrations(), QStringList{folder + "/FXKFilt.dll"});
}

void TestInstall::installFailures_data()
{
    QTest::addColumn<QString>("field");    // "%1" is the sandbox, "%w" the work folder
    QTest::addColumn<QString>("message");  // the box's text starts with it
    const QString cannot = QStringLiteral(
        "Installation failed: Cannot enstall to %1 we are using it as a temporary working "
        "directory.");
    // Fields and messages keep the "%w" and "%1" placeholders, which fill() replaces once the
    // sandbox exists; the message repeats the folder as typed, only trimmed and without a trailing
    // slash.
    QTest::newRow("work folder") << "%w" << cannot.arg("%w");
    QTest::newRow("work folder, other case, slash")
        << "%1/TMP/tmp_fxk/" << cannot.arg("%1/TMP/tmp_fxk");
    QTest::newRow("work folder, blanks") << " %w/ " << cannot.arg("%w");
    // Other spellings of the same folder: compared as a folder, not as text.
    QTest::newRow("work folder, /./") << "%1/tmp/./TMP_FXK" << cannot.arg("%1/tmp/./TMP_FXK");
    QTest::newRow("work folder, //") << "%1/tmp//TMP_FXK/" << cannot.arg("%1/tmp//TMP_FXK");
    QTest::newRow("work folder, trailing /.") << "%w/." << cannot.arg("%w/.");
    // The link resolves to the work folder and is refused, while the message shows the link's own
    // path.
    QTest::newRow("link to the work folder") << "%1/worklink" << cannot.arg("%1/worklink");
    // A field of blanks only is empty after trimming.
    QTest::newRow("empty") << "   "
                           << "Installation failed: Unable to create directory";
    // afile is a regular file, so no folder can be created beneath it.
    QTest::newRow("folder under a file")
        << "%1/afile/FXK"
        << "Installation failed: Could not create directory %1/afile/FXK";
    // Only the start of the message is fixed; the rest comes from the archive reader.
    QTest::newRow("damaged package") << "%1/FXK"
                                     << "Installation failed: %w/FXK.zip: entry data.bin ";
}

void TestInstall::installFailures()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    Sandbox box;
    Prompts prompts;
    QByteArray zip = makeZip(packageItems("named", {{"data.bin", QByteArray(3000, 'a')}}));
    if (QByteArray(QTest::currentDataTag()) == "damaged package") {
        // A byte inside the last entry's compressed data.
        const qsizetype at = zip.indexOf("data.bin") + 8 + 4;
        zip[at] = char(zip[at] ^ 0x5a);
    }
    box.stagePayload(zip);
    // The file for the "folder under a file" row and the link for the link row are made for every
    // row.
    writeFile(box.path("afile"), "x");
    const QString root = box.root();
    // chopped(1) drops the trailing slash that work() ends with, so the link and the messages use
    // the plain folder path.
    const QString work = box.work().chopped(1);
    QVERIFY(QFile::link(work, box.path("worklink")));
    auto fill = [&](QString text) { return text.replace("%w", work).replace("%1", root); };
    const Result<Installation> installation = installShown(prompts, fill(field));
    // Failures still arrive as an ok Result with the Failed outcome, so their text reaches the
    // boxes through the Installation's messages.
    QVERIFY(installation.ok());
    QCOMPARE(installation->outcome, Installation::Outcome::Failed);
    QCOMPARE(prompts.boxes.size(), 1);
    QVERIFY2(prompts.boxes[0].text.startsWith(fill(message)), qPrintable(prompts.boxes[0].text));
    QVERIFY(box.registrations().isEmpty());
    // Nothing was written into the work folder besides the payload.
    QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList{"FXK.zip"});
}

void TestInstall::missingRegistrationProgramAfterExtraction()
{
    Sandbox box;
    Prompts prompts;
    // Removing the copied program makes the lookup fail only after extraction, so the library is
    // already in place, as the last check shows.
    QFile::remove(box.windows() + "/system32/REGSVR32.EXE");
    box.stagePayload(makeZip(packageItems("named")));
    const Result<Installation> installation = installShown(prompts, box.path("FXK"));
    QVERIFY(installation.ok());
    QCOMPARE(installation->outcome, Installation::Outcome::Failed);
    // The second line names the folders looked in and what to do.
    QCOMPARE(prompts.texts(),
             QStringList{"Installation failed: Could not find REGSVR32.EXE in your "
                         "Windows or System directories\nLooked in " +
                         box.windows() + "/system32 and " + box.windows() +
                         "; set WINDIR to a folder whose system32 folder holds REGSVR32.EXE."});
    QCOMPARE(readAll(box.path("FXK/FXKLib.DLL")), pluginBytes("named", "FXKLib.DLL"));
}

void TestInstall::registrationThatCannotStart()
{
    Sandbox box;
    Prompts prompts;
    const QString regsvr = box.windows() + "/system32/REGSVR32.EXE";
    // Without execute permission the program cannot start; the first box reports return code 13,
    // the errno value for denied permission, and quotes the library path because the folder name
    // holds a blank.
    QFile::setPermissions(regsvr, QFile::ReadOwner | QFile::WriteOwner);  // not runnable
    box.stagePayload(makeZip(packageItems("named")));
    const QString folder = box.path("my FXK");
    const Result<Installation> installation = installShown(prompts, folder);
    QVERIFY(installation.ok());
    QCOMPARE(installation->outcome, Installation::Outcome::Failed);
    QCOMPARE(prompts.boxes.size(), 2);
    QCOMPARE(prompts.boxes[0].text,
             QCoreApplication::applicationFilePath() +
                 " could not execute command.\nCurrent directory: " + QDir::currentPath() +
                 "\nReturn code: 13\nCommand: " + regsvr + " \"" + folder + "/FXKFilt.dll\"");
    // The second box is the failure that the Installation reports after the exec error.
    QCOMPARE(prompts.boxes[1].text,
             "Installation failed: Failure running registration command\nCommand: " + regsvr);
}

void TestInstall::installedPluginQuestions_data()
{
    QTest::addColumn<QString>("installed");  // variant of the FXKFilt.dll already there
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");  // "%1" is the folder; empty: none asked
    QTest::addColumn<bool>("result");

    // The dialog shows the existing plug-in's name upper-cased, whatever its exported spelling.
    const QString same = QStringLiteral(
                             "%1 already contains a DirectX plugin!\n"
                             "  Details: FEXA BLUR (ID = ") +
                         kNamedId +
                         QStringLiteral(
                             ")\n"
                             "\n"
                             "This seems to be the same plugin as the one you are installing.\n"
                             "\n"
                             "Overwrite existing plugin in %1?");
    const QString other =
        QStringLiteral(
            "%1 already contains another DirectX plugin!\n"
            "  Existing plugin: FEXA GLOW (ID = ") +
        kOtherId +
        QStringLiteral(
            ")\n"
            "  You are installing: FEXA BLUR (ID = ") +
        kNamedId +
        QStringLiteral(
            ")\n"
            "\n"
            "Installing over the top of this plugin will delete it,\n"
            "however, the Windows registry may still think it exists.\n"
            "This will cause problems if a program attempts to load the deleted plugin.\n"
            "\n"
            "If you really want to install to this directory, press Yes,\n"
            "If you would like to select another directory, press No.\n"
            "\n"
            "Overwrite existing plugin in %1?");
    QTest::newRow("same plug-in, Yes") << "named" << int(QMessageBox::Yes) << same << true;
    QTest::newRow("same after trimming and upper-casing, No")
        << "lower" << int(QMessageBox::No) << same << false;
    QTest::newRow("different plug-in, Yes") << "other" << int(QMessageBox::Yes) << other << true;
    QTest::newRow("different plug-in, No") << "other" << int(QMessageBox::No) << other << false;
    // A library without the exports gives nothing to compare, so installation goes ahead without
    // asking and the queued answer 0 is never used.
    QTest::newRow("no exports: no question") << "bare" << 0 << QString() << true;
}

void TestInstall::installedPluginQuestions()
{
    QFETCH(QString, installed);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, result);
    Sandbox box;
    Prompts prompts;
    prompts.answers = {answer};
    box.stagePayload(makeZip(packageItems("named")));
    QVERIFY(UnzipPackage(*workFolder(), prompts)->extracted);  // as the wizard's set-up leaves it
    const QString folder = box.path("Plugins/FXK");
    // The existing library's name differs in case from the package's FXKFilt.dll; it is still
    // detected, and the final check reads it under this same name.
    writeFile(folder + "/fxkfilt.DLL", pluginBytes(installed, "FXKFilt.dll"));
    const Result<Installation> installation = installShown(prompts, "  " + folder + "/ ");
    QVERIFY(installation.ok());
    QCOMPARE(installation->outcome,
             result ? Installation::Outcome::Installed : Installation::Outcome::Declined);
    if (question.isEmpty()) {
        QVERIFY(prompts.boxes.isEmpty());
    } else {
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Warning"));
        QCOMPARE(prompts.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(prompts.boxes[0].text.split('\n'), question.arg(folder).split('\n'));
    }
    // A declined installation runs no registration at all.
    QCOMPARE(box.registrations().size(), result ? 1 : 0);
    // Declined: nothing touched; installed: the package's library replaced the old one.
    QCOMPARE(readAll(folder + "/fxkfilt.DLL"),
             pluginBytes(result ? "named" : installed, "FXKFilt.dll"));
}

void TestInstall::suiteRegistrationProgramRecordsEachLibrary_data()
{
    // The file to register; @ stands for the test's folder, # for the log's path.
    QTest::addColumn<QString>("variant");  // plug-in fixture, or "text" for a file that is none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("logged");  // the log line after the time, or the error
    // Log fields are separated by two spaces, and the effect name and CLSID are added only when
    // the library exports them.
    QTest::newRow("name and CLSID") << "named" << 0
                                    << "registered  @/FXKFilt.dll  effect \"Fexa Blur\"  CLSID "
                                       "{44332211-6655-8877-99AA-BBCCDDEEF001}";
    QTest::newRow("no exports") << "bare" << 0 << "registered  @/FXKFilt.dll";
    QTest::newRow("not a library")
        << "text" << 1 << "REGSVR32: @/FXKFilt.dll is not a library that can be registered: ";
    // An empty variant writes no file, so the program is given a path that does not exist.
    QTest::newRow("missing") << "" << 1 << "REGSVR32: @/FXKFilt.dll: no such file";
    QTest::newRow("log not writable")
        << "named" << 1 << "REGSVR32: Could not record the registration in #";
}

void TestInstall::suiteRegistrationProgramRecordsEachLibrary()
{
    // The real program the suite installs, started as the installer starts it.
    QFETCH(QString, variant);
    QFETCH(int, exitCode);
    QFETCH(QString, logged);
    Sandbox box;
    const QString dir = box.path("lib");
    QDir().mkpath(dir);
    if (variant == QLatin1String("text"))
        writeFile(dir + "/FXKFilt.dll", "MZ but no library");
    else if (!variant.isEmpty())
        writeFile(dir + "/FXKFilt.dll", pluginBytes(variant, "FXKFilt.dll"));
    const QString windows = box.path("win");
    QDir().mkpath(windows);
    const QString log = windows + "/registrations.log";
    // This earlier line must survive a registration and be the only line after a failure.
    writeFile(log, "2020-01-01T00:00:00Z  registered  /earlier/FXKFilt.dll\n");
    if (QTest::currentDataTag() == QLatin1String("log not writable")) {
        // Permission bits do not stop root, so this row cannot fail for root and is skipped.
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        // With the folder read-only the program cannot record the registration and must exit with
        // 1.
        QFile::setPermissions(windows, QFile::ReadOwner | QFile::ExeOwner);
    }
    QProcess regsvr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINDIR", windows);
    regsvr.setProcessEnvironment(env);
    regsvr.start(QStringLiteral(SW_SUITE_REGSVR32), {dir + "/FXKFilt.dll"});
    QVERIFY(regsvr.waitForFinished(30000));
    // Write permission is restored before any check can return early, so QTemporaryDir can still
    // remove the folder.
    QFile::setPermissions(windows, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(regsvr.exitCode(), exitCode);
    logged.replace('@', dir).replace('#', log);
    const QStringList lines = QString::fromUtf8(readAll(log)).split('\n', Qt::SkipEmptyParts);
    if (exitCode == 0) {
        QCOMPARE(lines.size(), 2);  // the earlier registration stays
        const QString line = lines.last();
        // The first field is the time, which must parse as an ISO date; the remainder from the
        // second field on must equal the expected text.
        QVERIFY2(QDateTime::fromString(line.section("  ", 0, 0), Qt::ISODate).isValid(),
                 qPrintable(line));
        QCOMPARE(line.section("  ", 1), logged);
    } else {
        QCOMPARE(lines.size(), 1);
        const QString err = QString::fromLocal8Bit(regsvr.readAllStandardError());
        // Only the start of the error is fixed, since the reason that follows comes from the
        // failing call.
        QVERIFY2(err.startsWith(logged), qPrintable(err));
    }
}

void TestInstall::defaultWindowsFolderIsTheSuites()
{
    // Without WINDIR: the folder of the suite this program belongs to comes first.
    Sandbox box;
    // Unset after the Sandbox has saved WINDIR, so the variable is restored when the test ends.
    qunsetenv("WINDIR");
    const QStringList folders = defaultWindowsFolders();
    QCOMPARE(folders.size(), 3);
    QCOMPARE(folders.at(0),
             QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib/sheetwise/windows"));
    QCOMPARE(folders.at(1), QStringLiteral("/usr/local/lib/sheetwise/windows"));
    QCOMPARE(folders.at(2), QStringLiteral("/usr/lib/sheetwise/windows"));
    // The first that exists; none on a machine without the suite installed gives /usr/local's.
    QString expected = folders.at(1);
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir()) {
            expected = folder;
            break;
        }
    QCOMPARE(windowsFolder(), expected);
    QCOMPARE(systemFolder(), expected + "/system32");
    // A trailing slash in WINDIR is removed in the returned folder.
    qputenv("WINDIR", QFile::encodeName(box.windows() + "/"));
    QCOMPARE(windowsFolder(), box.windows());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_setup_install.moc"
