// SPDX-License-Identifier: MIT
// Installer files, build mode, the work folder and the package archive.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include "core/paths.h"
#include "setup/package.h"
#include "setup/payload.h"
#include "setupkit.h"

using namespace setup;

namespace {

// Builds the 8 bytes at the end of a built installer: signature then payload length, each a
// little-endian 32-bit integer; e.g. trailer(123456, 4) is 40 E2 01 00 04 00 00 00.
QByteArray trailer(qint32 signature, qint32 length)
{
    QByteArray t(8, '\0');
    qToLittleEndian<qint32>(signature, t.data());
    qToLittleEndian<qint32>(length, t.data() + 4);
    return t;
}

// What a test compares after a run: the exit code and everything written to standard error.
struct Run {
    int exitCode = -1;
    QString err;
};

// The program as its own process, windowless, from `cwd`, with `extra` in its environment.
Run runProgram(const QString& program, const QStringList& args, const QString& cwd,
               const QList<QPair<QString, QString>>& extra = {})
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SHEETWISE_BATCH"), QStringLiteral("1"));
    for (const auto& [name, value] : extra)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A run still going after 60 s aborts the whole test program.
    if (!p.waitForFinished(60000))
        qFatal("program did not finish");
    // Standard output is ignored; only the error stream is compared.
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// A copy of packsetup in its own folder, with the package beside it.
QString placeProgram(const Sandbox& box, const QByteArray& zip = makeZip(packageItems("named")))
{
    const QString bin = box.path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString program = bin + QStringLiteral("/packsetup");
    // SW_PACKSETUP is the built program. Copying it gives it a folder the test owns, so that
    // folder is the program's own folder.
    QFile::copy(QStringLiteral(SW_PACKSETUP), program);
    // This file is what the relative argument "pkg.zip" names when the program runs from bin.
    writeFile(bin + QStringLiteral("/pkg.zip"), zip);
    return program;
}

}  // namespace

// Tests the installer program: its private work folder, building an installer from program,
// archive and trailer, reading the trailer back, and checking and unpacking the package archive.
class TestPayload : public QObject {
    Q_OBJECT
private slots:
    void workFolderIsPrivateUnderTemp();
    void workFolderFallsBackWhenTempIsUnset();
    void workFolderRefusesWhatIsNotOurs_data();
    void workFolderRefusesWhatIsNotOurs();
    void clearTempFolderRemovesFilesThenFolder();

    void buildModeCountsPathsFromTheCurrentFolder();
    void buildModeFailures_data();
    void buildModeFailures();
    void buildModeOnAFullDiskSaysWhy_data();
    void buildModeOnAFullDiskSaysWhy();
    void plainProgramIsNotAnInstaller_data();
    void plainProgramIsNotAnInstaller();
    void installerBuiltFromAnInstallerCarriesTheLastPayload();
    void installModeWithoutDisplayLeavesWorkFolder();

    void readTrailerRejectsDamage_data();
    void readTrailerRejectsDamage();
    void payloadCopyCarriesTrailerAndStillExtracts();

    void checkPackageNames_data();
    void checkPackageNames();
    void archiveThatIsNoZipAsksRetryOrCancel();
    void extractionFlattensAndKeepsStampsAndModes();
    void extractionReplacesExistingFilesWhateverTheirCase();
    void namesWithoutUtf8FlagAreDosCodePage();
    void extractionRefusesEscapesAndLinks_data();
    void extractionRefusesEscapesAndLinks();
    void damagedArchivesFailCleanly_data();
    void damagedArchivesFailCleanly();
};

void TestPayload::workFolderIsPrivateUnderTemp()
{
    Sandbox box;
    // A long TEMP is used whole.
    const QString longTemp = box.path(QString(150, u'T'));
    QDir().mkpath(longTemp);
    qputenv("TEMP", QFile::encodeName(longTemp));
    // The work folder is TMP_FXK under TEMP, returned with a trailing slash.
    QCOMPARE(*workFolder(), longTemp + QStringLiteral("/TMP_FXK/"));
    // Mode 0700: for the running user, the User flags are the same bits as the Owner flags.
    QCOMPARE(QFile::permissions(longTemp + QStringLiteral("/TMP_FXK")),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    // Missing parents are created; an empty name is the temporary folder itself.
    qputenv("TEMP", QFile::encodeName(box.path(QStringLiteral("a/b"))));
    QCOMPARE(*TempFolder(QString()), box.path(QStringLiteral("a/b/")));
    // A named folder is created under the base, with its missing parents "a" and "b" too.
    QCOMPARE(*TempFolder(QStringLiteral("X")), box.path(QStringLiteral("a/b/X/")));
}

void TestPayload::workFolderFallsBackWhenTempIsUnset()
{
    Sandbox box;
    // TMPDIR is saved and put back at the end, since the test unsets it.
    const QByteArray savedTmpdir = qgetenv("TMPDIR");
    qunsetenv("TEMP");
    qputenv("TMPDIR", QFile::encodeName(box.path(QStringLiteral("alt"))));
    // With TEMP unset, TMPDIR is the base.
    QCOMPARE(*workFolder(), box.path(QStringLiteral("alt/TMP_FXK/")));
    // Without either, the base is /tmp (not created here: another run may be using it).
    qunsetenv("TMPDIR");
    // tempDir only computes the path here; nothing is created.
    QCOMPARE(sw::tempDir(), QStringLiteral("/tmp"));
    // If TMPDIR was unset before the test, it stays unset.
    if (!savedTmpdir.isNull())
        qputenv("TMPDIR", savedTmpdir);
}

void TestPayload::workFolderRefusesWhatIsNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    // Each row puts something at TMP_FXK other than a private folder of the running user: a link,
    // a folder that others may read and enter, or a plain file.
    QTest::newRow("link to another folder") << "link";
    QTest::newRow("folder open to others") << "0755";
    QTest::newRow("plain file") << "file";
}

void TestPayload::workFolderRefusesWhatIsNotOurs()
{
    QFETCH(QString, kind);
    Sandbox box;
    Prompts prompts;
    const QString folder = box.temp() + QStringLiteral("/TMP_FXK");
    if (kind == QLatin1String("link")) {
        QDir().mkpath(box.path(QStringLiteral("elsewhere")));
        QFile::setPermissions(box.path(QStringLiteral("elsewhere")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The link's target is itself a private folder, so only the fact that TMP_FXK is a link is
        // refused.
        QVERIFY(QFile::link(box.path(QStringLiteral("elsewhere")), folder));
    } else if (kind == QLatin1String("0755")) {
        QVERIFY(QDir().mkpath(folder));
        // chmod after mkpath sets exactly 0755, whatever the umask gave mkpath.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else {
        writeFile(folder, "x");
    }
    // workFolder fails instead of using or repairing what is there.
    const Result<QString> work = workFolder();
    QVERIFY(!work.ok());
    prompts.tell(work.fatal());
    // All three cases give one message that names the folder.
    QCOMPARE(prompts.texts(),
             QStringList{QStringLiteral("Could not create temporary directory ") + folder});
}

void TestPayload::clearTempFolderRemovesFilesThenFolder()
{
    Sandbox box;
    // Each workFolder() call yields the same folder, creating it when needed.
    writeFile(*workFolder() + QStringLiteral("a.dll"), "a");
    writeFile(*workFolder() + QStringLiteral(".hidden"), "h");
    // The hidden file goes too, and then the empty folder itself.
    QVERIFY(ClearTempFolder(QStringLiteral("TMP_FXK")).ok());
    QVERIFY(!QFileInfo::exists(box.work()));

    // A sub-folder stays, and so does the folder that holds it.
    writeFile(*workFolder() + QStringLiteral("a.dll"), "a");
    QDir().mkpath(box.work() + QStringLiteral("sub"));
    // Success is reported even when the folder has to stay.
    QVERIFY(ClearTempFolder(QStringLiteral("TMP_FXK")).ok());
    QVERIFY(!QFileInfo::exists(box.work() + QStringLiteral("a.dll")));
    // The sub-folder survives: clearing does not recurse.
    QVERIFY(QFileInfo(box.work() + QStringLiteral("sub")).isDir());
}

void TestPayload::buildModeCountsPathsFromTheCurrentFolder()
{
    // As the README writes it, run from another folder than the program's: a bare name and a
    // relative path both count from the current folder, and nothing is written beside the program.
    Sandbox box;
    const QString program = placeProgram(box);
    const QString bin = QFileInfo(program).absolutePath();
    const QString elsewhere = box.path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere + QStringLiteral("/inst"));
    // The real archive sits only in the current folder.
    QVERIFY(QFile::copy(bin + QStringLiteral("/pkg.zip"), elsewhere + QStringLiteral("/pkg.zip")));
    // bin's pkg.zip becomes text, so resolving "pkg.zip" beside the program would fail instead of
    // building.
    writeFile(bin + QStringLiteral("/pkg.zip"), "not this one");

    const Run run =
        runProgram(program, {QStringLiteral("pkg.zip"), QStringLiteral("inst/out.exe")}, elsewhere);
    // The message names the output by its absolute path.
    QCOMPARE(run.err, QStringLiteral("packsetup: ") + elsewhere +
                          QStringLiteral("/inst/out.exe intstaller built\n"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/out.exe")));
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/inst")));

    const QByteArray zip = readAll(elsewhere + QStringLiteral("/pkg.zip"));
    const QByteArray stub = readAll(program);
    const QByteArray built = readAll(elsewhere + QStringLiteral("/inst/out.exe"));
    // The built file is the program, the archive and an 8-byte trailer, in that order.
    QCOMPARE(built.size(), stub.size() + zip.size() + 8);
    QVERIFY(built.startsWith(stub));
    QCOMPARE(built.mid(stub.size(), zip.size()), zip);
    // The signature 123456, stored little-endian.
    QCOMPARE(built.right(8).left(4), QByteArray("\x40\xE2\x01\x00", 4));
    QCOMPARE(built.right(8), trailer(123456, qint32(zip.size())));
    // The output gets the program's permissions, so the installer stays executable.
    QCOMPARE(QFile::permissions(elsewhere + QStringLiteral("/inst/out.exe")),
             QFile::permissions(program));
    // The archive was only looked at: the work folder stays behind, empty.
    QVERIFY(QDir(box.work()).isEmpty());
}

void TestPayload::buildModeFailures_data()
{
    QTest::addColumn<QByteArray>("archive");  // written as bin/pkg.zip
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // "%1" is the program's folder

    const QByteArray good = makeZip(packageItems("named"));
    // Two arguments that name no file: the first missing one is reported.
    QTest::newRow("nonsense") << good << QStringList{"nonsense1", "nonsense2"}
                              << "packsetup: Could not find %1/nonsense1\n";
    // Starts with the local header signature but has no directory, so opening fails. In batch mode
    // the retry question comes out on the error stream as its caption and text.
    QTest::newRow("not a zip") << QByteArray("PK\3\4 this is no archive")
                               << QStringList{"pkg.zip", "out.exe"}
                               << "Confirm: Could not open %1/pkg.zip: not a zip archive or its "
                                  "directory is damaged\n";
    // Every entry is read once: what the installer would refuse is refused here, by name.
    QByteArray noise(5000, '\0');
    // Fills the entry with deterministic varied bytes, each below 251.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + (i >> 3) * 104729) % 251);
    QByteArray badData = makeZip(packageItems("named", {{"data.bin", noise}}));
    // Flips a byte 20 past the first "data.bin", aiming into the entry's data after its name in
    // the local header, so only reading the data finds the damage.
    badData[badData.indexOf("data.bin") + 20] ^= 0x55;
    QTest::newRow("entry data damaged") << badData << QStringList{"pkg.zip", "out.exe"}
                                        << "packsetup: %1/pkg.zip: entry data.bin is damaged\n";
    // "sub/.." flattens to "..", which cannot be written.
    QTest::newRow("entry without a file name")
        << makeZip(packageItems("named", {{"sub/..", "x"}})) << QStringList{"pkg.zip", "out.exe"}
        << "packsetup: %1/pkg.zip: entry \"sub/..\" has no file name that can be written\n";
    QTest::newRow("link entry")
        << makeZip(packageItems("named", {{"evil", "/etc", 0120777}}))
        << QStringList{"pkg.zip", "out.exe"}
        << "packsetup: %1/pkg.zip: entry \"evil\" is a symbolic link; links are not installed\n";
    // "Fxk.Zip" matches FXK.zip without case.
    QTest::newRow("entry named as the payload")
        << makeZip(packageItems("named", {{"Fxk.Zip", "x"}})) << QStringList{"pkg.zip", "out.exe"}
        << "packsetup: %1/pkg.zip: entry \"Fxk.Zip\" has the name of the installer's own "
           "package archive (FXK.zip)\n";
    // makeZip alone, without packageItems, leaves FXKFILT.DLL out; the message still lists all
    // three.
    QTest::newRow("library missing")
        << makeZip({{"ZORPLM7.DLL", "z"}, {"FXKLIB.DLL", "l"}}) << QStringList{"pkg.zip", "out.exe"}
        << "packsetup: %1/pkg.zip must contain ZORPLM7.DLL, FXKFILT.DLL and FXKLIB.DLL\n";
    // "./pkg.zip" is the archive under another spelling, and the message keeps the spelling as
    // given.
    QTest::newRow("output is the archive")
        << good << QStringList{"pkg.zip", "./pkg.zip"}
        << "packsetup: Could not build %1/./pkg.zip: it is the archive or this program itself.\n";
    // Using the program itself as the output would overwrite the running stub.
    QTest::newRow("output is the program")
        << good << QStringList{"pkg.zip", "packsetup"}
        << "packsetup: Could not build %1/packsetup: it is the archive or this program itself.\n";
}

void TestPayload::buildModeFailures()
{
    QFETCH(QByteArray, archive);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Sandbox box;
    const QString program = placeProgram(box, archive);
    const QString bin = QFileInfo(program).absolutePath();
    // Bytes taken before the run, so the test can show the program was left unchanged.
    const QByteArray programBytes = readAll(program);
    // Runs from bin, so relative arguments count from there.
    const Run run = runProgram(program, args, bin);
    QCOMPARE(run.err, QString(message).replace("%1", bin));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readAll(bin + QStringLiteral("/pkg.zip")), archive);
    QCOMPARE(readAll(program), programBytes);
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/out.exe")));
}

void TestPayload::buildModeOnAFullDiskSaysWhy_data()
{
    QTest::addColumn<int>("room");  // bytes the disk takes; below 0: counted from the full size
    QTest::newRow("full from the start") << 0;
    QTest::newRow("full in the archive") << -2000;
    QTest::newRow("full in the trailer") << -4;
}

void TestPayload::buildModeOnAFullDiskSaysWhy()
{
    // The output's folder is on a disk that fills up (see diskfull_preload.c): the build fails
    // with the system's reason and the file, and leaves nothing behind.
    QFETCH(int, room);
    Sandbox box;
    const QString program = placeProgram(box);
    const QString bin = QFileInfo(program).absolutePath();
    const QString full = box.path(QStringLiteral("full"));
    QDir().mkpath(full);
    // The size a finished build would have: program, archive and trailer.
    const qint64 total = QFileInfo(program).size() + QFileInfo(bin + "/pkg.zip").size() + 8;
    // e.g. room -4 gives total - 4, so writing fails within the last 8 bytes, the trailer. Room 0
    // fails on the first byte.
    const qint64 limit = room < 0 ? total + room : room;
    // The preload library is given the folder that fills up and its byte limit through these
    // variables.
    const Run run = runProgram(program, {QStringLiteral("pkg.zip"), full + "/out.exe"}, bin,
                               {{"LD_PRELOAD", SW_DISKFULL_PRELOAD},
                                {"SW_FULL_DIR", full},
                                {"SW_FULL_BYTES", QString::number(limit)}});
    QCOMPARE(run.exitCode, 1);
    // The message names the system's reason and the output file.
    QVERIFY2(run.err.startsWith("packsetup: Could not ") &&
                 run.err.contains(full + "/out.exe: No space left on device"),
             qPrintable(run.err));
    // The partly written output is removed.
    QVERIFY(QDir(full).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestPayload::plainProgramIsNotAnInstaller_data()
{
    QTest::addColumn<QStringList>("args");
    // Any count of arguments other than two makes the plain program, which has no trailer, try to
    // install, and that fails.
    QTest::newRow("none") << QStringList{};
    QTest::newRow("one") << QStringList{"pkg.zip"};
    QTest::newRow("three") << QStringList{"pkg.zip", "out.exe", "more"};
}

void TestPayload::plainProgramIsNotAnInstaller()
{
    QFETCH(QStringList, args);
    Sandbox box;
    const QString program = placeProgram(box);
    const Run run = runProgram(program, args, box.root());
    // The second line says how to make an installer of the plain program.
    QCOMPARE(run.err, QStringLiteral("packsetup: ") + program +
                          QStringLiteral(" has not been successfully built as an install "
                                         "utility. / To build an installer: packsetup ARCHIVE.zip "
                                         "OUTPUT\n"));
    QCOMPARE(run.exitCode, 1);
    // No work folder exists afterwards: the program gave up before creating one.
    QVERIFY(!QFileInfo::exists(box.work()));
}

void TestPayload::installerBuiltFromAnInstallerCarriesTheLastPayload()
{
    Sandbox box;
    const QString program = placeProgram(box);
    const QString bin = QFileInfo(program).absolutePath();
    QCOMPARE(runProgram(program, {"pkg.zip", "first"}, bin).exitCode, 0);
    const QByteArray second = makeZip(packageItems("other", {{"README.TXT", "second"}}));
    writeFile(bin + QStringLiteral("/pkg2.zip"), second);
    // The first installer is still a working program with its payload behind it.
    const Run run = runProgram(bin + QStringLiteral("/first"), {"pkg2.zip", "second"}, bin);
    QCOMPARE(run.exitCode, 0);
    const QByteArray first = readAll(bin + QStringLiteral("/first"));
    const QByteArray built = readAll(bin + QStringLiteral("/second"));
    // The whole first installer, trailer included, is the stub of the second, so the second file
    // carries two payloads and two trailers.
    QCOMPARE(built, first + second + trailer(123456, qint32(second.size())));

    // ReadTrailer reads only the last trailer, which gives the second archive's length.
    const Result<qint32> length = ReadTrailer(bin + QStringLiteral("/second"));
    QVERIFY(length.ok());
    QCOMPARE(*length, qint32(second.size()));
    const Result<QString> copy = UnpackPayload(bin + QStringLiteral("/second"), *length);
    QVERIFY(copy.ok());
    // The copy is the last payload followed by its own trailer.
    QCOMPARE(readAll(*copy), second + trailer(123456, *length));
}

void TestPayload::installModeWithoutDisplayLeavesWorkFolder()
{
    Sandbox box;
    const QString program = placeProgram(box);
    const QString bin = QFileInfo(program).absolutePath();
    QCOMPARE(runProgram(program, {"pkg.zip", "inst"}, bin).exitCode, 0);
    // The work folder is removed first, so its absence after the run shows the install run left
    // none.
    QVERIFY(ClearTempFolder(QStringLiteral("TMP_FXK")).ok());
    const Run run = runProgram(bin + QStringLiteral("/inst"), {}, bin);
    // The batch environment set by runProgram gives no display, so install mode stops here.
    QCOMPARE(run.err, QStringLiteral("packsetup: The installation wizard needs a display.\n"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFileInfo::exists(box.work()));
}

void TestPayload::readTrailerRejectsDamage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");  // empty: accepted
    const QString notBuilt =
        QStringLiteral("%1 has not been successfully built as an install utility.");
    // Fewer than 8 bytes leaves no trailer to read.
    QTest::newRow("empty") << QByteArray() << "Error reading data signature";
    QTest::newRow("seven bytes") << QByteArray(7, 'x') << "Error reading data signature";
    // A signature that differs by one.
    QTest::newRow("wrong signature") << QByteArray("stub") + trailer(123457, 0) << notBuilt;
    QTest::newRow("negative length") << QByteArray("stub") + trailer(123456, -1) << notBuilt;
    // Claims 5 bytes where only 4 precede the trailer.
    QTest::newRow("length past the start") << QByteArray("stub") + trailer(123456, 5) << notBuilt;
    // The largest positive qint32, far past the file's start.
    QTest::newRow("huge length") << QByteArray("stub") + trailer(123456, 0x7fffffff) << notBuilt;
    // The length equals everything before the trailer, leaving a stub of zero bytes, which is
    // accepted.
    QTest::newRow("whole file is payload") << QByteArray("stub") + trailer(123456, 4) << QString();
}

void TestPayload::readTrailerRejectsDamage()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    Sandbox box;
    Prompts prompts;
    const QString path = box.path(QStringLiteral("installer"));
    writeFile(path, file);
    const Result<qint32> length = ReadTrailer(path);
    if (message.isEmpty()) {
        QVERIFY(length.ok());
        // An accepted length is the file size minus the 8 trailer bytes.
        QCOMPARE(*length, qint32(file.size() - 8));
        return;
    }
    QVERIFY(!length.ok());
    prompts.tell(length.fatal());
    QCOMPARE(prompts.texts(), QStringList{QString(message).replace("%1", path)});
}

void TestPayload::payloadCopyCarriesTrailerAndStillExtracts()
{
    Sandbox box;
    Prompts prompts;
    const QByteArray zip = makeZip(packageItems("named", {{"README.TXT", "hello"}}));
    const QString installer = box.path(QStringLiteral("installer"));
    // BuildInstaller is given this 3000-byte file as the stub instead of the program.
    writeFile(box.path(QStringLiteral("stub")), QByteArray(3000, 's'));
    writeFile(box.path(QStringLiteral("pkg.zip")), zip);
    QVERIFY(BuildInstaller(box.path(QStringLiteral("pkg.zip")), installer,
                           box.path(QStringLiteral("stub")))
                .ok());

    // ReadTrailer's length selects the payload, whose copy lands in the work folder as FXK.zip.
    const Result<QString> copy = UnpackPayload(installer, *ReadTrailer(installer));
    QCOMPARE(*copy, box.work() + QStringLiteral("FXK.zip"));
    // The copy keeps the 8-byte trailer after the archive.
    QCOMPARE(QFileInfo(*copy).size(), zip.size() + 8);
    // Unzips the copy into the work folder itself; the trailing trailer bytes do not stop it.
    const Result<UnzipResult> result = UnzipPackage(*workFolder(), prompts);
    QVERIFY(result.ok());
    QVERIFY2(result->extracted, qPrintable(result->error));
    // hasReadMe comes from the top-level README.TXT.
    QVERIFY(result->hasReadMe);
    QCOMPARE(readAll(box.work() + QStringLiteral("README.TXT")), QByteArray("hello"));
    QCOMPARE(readAll(box.work() + QStringLiteral("FXKLib.DLL")),
             pluginBytes("named", "FXKLib.DLL"));
}

void TestPayload::checkPackageNames_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("readMe");

    // Mixed letter case, which the check ignores.
    const QList<QByteArray> libs = {"ZORPLM7.DLL", "FXKFilt.dll", "FXKLib.DLL"};
    QTest::newRow("the three") << libs << true << "" << false;
    QTest::newRow("lower case") << QList<QByteArray>{"zorplm7.dll", "fxkfilt.dll", "fxklib.dll"}
                                << true << "" << false;
    // Behind slash folders the libraries do not count: they must be at top level.
    QTest::newRow("inside a folder")
        << QList<QByteArray>{"pkg/ZORPLM7.DLL", "pkg/FXKFILT.DLL", "pkg/FXKLIB.DLL"} << false << ""
        << false;
    // After a backslash or a colon the name that follows counts, unlike after a slash.
    QTest::newRow("backslash and colon folders")
        << QList<QByteArray>{"pkg\\ZORPLM7.DLL", "c:FXKFILT.DLL", "FXKLIB.DLL"} << true << ""
        << false;
    // FXKFILT.DL is a near name and does not count.
    QTest::newRow("one missing") << QList<QByteArray>{"ZORPLM7.DLL", "FXKLIB.DLL", "FXKFILT.DL"}
                                 << false << "" << false;
    // The picture name comes back upper-cased. Of two .bmp names the later one wins, and the next
    // row shows LOGO.BMP.TXT is taken too.
    QTest::newRow("two pictures, the later wins")
        << libs + QList<QByteArray>{"first.bmp", "Logo.Bmp", "notes.txt"} << true << "LOGO.BMP"
        << false;
    QTest::newRow("picture name anywhere")
        << libs + QList<QByteArray>{"LOGO.BMP.TXT"} << true << "LOGO.BMP.TXT" << false;
    // A read-me counts only at top level; docs/README.TXT leaves hasReadMe false.
    QTest::newRow("read-me") << libs + QList<QByteArray>{"ReadMe.txt"} << true << "" << true;
    QTest::newRow("read-me in a folder")
        << libs + QList<QByteArray>{"docs/README.TXT"} << true << "" << false;
}

void TestPayload::checkPackageNames()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, accepted);
    QFETCH(QString, picture);
    QFETCH(bool, readMe);
    Sandbox box;
    Prompts prompts;
    QList<ZipItem> items;
    for (const QByteArray& name : names)
        items.append({name, "x"});
    const QString path = box.path(QStringLiteral("pkg.zip"));
    writeFile(path, makeZip(items));
    const auto package = OpenPackage(path, box.path(QStringLiteral("out")), prompts);
    QVERIFY(package.ok());
    // OpenPackage's result holds a pointer to the package, hence the double dereference.
    const Result<PackageCheck> check = CheckPackage(**package);
    if (!accepted) {
        QVERIFY(!check.ok());
        prompts.tell(check.fatal());
        QCOMPARE(prompts.texts(),
                 QStringList{path + " must contain ZORPLM7.DLL, FXKFILT.DLL and FXKLIB.DLL"});
        return;
    }
    QVERIFY(check.ok());
    QCOMPARE(check->pictureName, picture);
    QCOMPARE(check->hasReadMe, readMe);
    // Success shows no message box.
    QVERIFY(prompts.boxes.isEmpty());
}

void TestPayload::archiveThatIsNoZipAsksRetryOrCancel()
{
    Sandbox box;
    const QString path = box.path(QStringLiteral("pkg.zip"));
    writeFile(path, "no zip here");
    {
        Prompts prompts;
        // Retry and then Cancel: the broken archive is asked about twice before the open gives up.
        prompts.answers = {QMessageBox::Retry, QMessageBox::Cancel};
        const auto opened = OpenPackage(path, box.temp(), prompts);
        QVERIFY(!opened.ok());
        QVERIFY(!opened.fatal().message);  // the user chose the end: nothing more is said
        QCOMPARE(opened.fatal().exitCode, 1);
        // One box per answer.
        QCOMPARE(prompts.boxes.size(), 2);
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(prompts.boxes[0].text,
                 QStringLiteral("Could not open ") + path +
                     QStringLiteral(": not a zip archive or its directory is damaged"));
        QCOMPARE(prompts.boxes[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
    }
    {
        // Retry after the file has been mended opens it.
        Prompts prompts;
        // The hook runs in place of the box: it mends the file and answers Retry, so the second
        // try opens it.
        setPromptHook([&](const QString&, const QString&, QMessageBox::StandardButtons) {
            writeFile(path, makeZip(packageItems("bare")));
            return int(QMessageBox::Retry);
        });
        const auto package = OpenPackage(path, box.temp(), prompts);
        QVERIFY(package.ok());
        // The bare package holds three entries.
        QCOMPARE((*package)->names().size(), 3);
    }
    // A path where no file is opens as an archive without entries.
    Prompts prompts;
    const auto none = OpenPackage(box.path(QStringLiteral("absent.zip")), box.temp(), prompts);
    QVERIFY(none.ok());
    QVERIFY((*none)->names().isEmpty());
    // No file, no question.
    QVERIFY(prompts.boxes.isEmpty());
}

void TestPayload::extractionFlattensAndKeepsStampsAndModes()
{
    Sandbox box;
    Prompts prompts;
    const QDateTime stamp(QDate(1999, 12, 31), QTime(23, 58, 0));
    // stagePayload places the archive as the payload copy that UnzipPackage reads; the entries
    // cover a folder, a nested path and a backslash path.
    box.stagePayload(
        makeZip(packageItems("bare", {{"docs/", "", 040755},
                                      {"docs/guide/README.TXT", "read me", 0640, stamp},
                                      {"art\\logo.bmp", "BM", 0444, stamp}})));
    const QString target = box.path(QStringLiteral("target"));
    QDir().mkpath(target);
    const Result<UnzipResult> result = UnzipPackage(target, prompts);
    QVERIFY(result.ok());
    QVERIFY2(result->extracted, qPrintable(result->error));
    // Only plain files, under the last part of each name; docs, guide and art are not created.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"FXKFilt.dll", "FXKLib.DLL", "README.TXT", "ZORPLM7.DLL", "logo.bmp"}));
    QCOMPARE(readAll(target + "/README.TXT"), QByteArray("read me"));
    QCOMPARE(QFileInfo(target + "/README.TXT").lastModified(), stamp);
    // The library keeps the stamp its entry carries.
    QCOMPARE(QFileInfo(target + "/FXKLib.DLL").lastModified(),
             QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target + "/README.TXT").constData(), &st), 0);
    // Modes are set exactly as stored, here 0640 and 0444, and 0755 for the library.
    QCOMPARE(st.st_mode & 0777, 0640u);
    QCOMPARE(::stat(QFile::encodeName(target + "/logo.bmp").constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0444u);
    QCOMPARE(::stat(QFile::encodeName(target + "/FXKFilt.dll").constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0755u);
}

void TestPayload::extractionReplacesExistingFilesWhateverTheirCase()
{
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("named")));
    const QString target = box.path(QStringLiteral("target"));
    // The existing lower-case name must be kept, and ZORPLM7.DLL is made read-only before the
    // extraction.
    writeFile(target + "/fxklib.dll", "old");
    writeFile(target + "/ZORPLM7.DLL", "old");
    QFile::setPermissions(target + "/ZORPLM7.DLL", QFile::ReadOwner);
    const Result<UnzipResult> result = UnzipPackage(target, prompts);
    QVERIFY(result.ok());
    QVERIFY2(result->extracted, qPrintable(result->error));
    // The content is replaced despite the read-only mode and the other letter case.
    QCOMPARE(readAll(target + "/fxklib.dll"), pluginBytes("named", "FXKLib.DLL"));
    QCOMPARE(readAll(target + "/ZORPLM7.DLL"), pluginBytes("named", "ZORPLM7.DLL"));
    // Three files: no second spelling was created beside an existing one.
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 3);
}

void TestPayload::namesWithoutUtf8FlagAreDosCodePage()
{
    Sandbox box;
    Prompts prompts;
    // Written as UTF-8 "Ä.TXT", then turned into the DOS bytes 8E 99 ("ÄÖ") without the flag.
    QByteArray zip = makeZip(packageItems("bare", {{"\xC3\x84.TXT", "dos"}}));
    for (const char* header : {"PK\3\4", "PK\1\2"}) {
        for (qsizetype at = zip.indexOf(header); at >= 0; at = zip.indexOf(header, at + 4)) {
            // Flags sit at offset 6 in a local header and at offset 8 in a directory record. 0x08
            // in their second byte is bit 11, the UTF-8 name flag, which is cleared here.
            const int flagAt = int(at) + (header[2] == 3 ? 6 : 8);
            zip[flagAt + 1] = char(zip[flagAt + 1] & ~0x08);
        }
    }
    // The new name has the same byte length, so the headers' name lengths still fit.
    zip.replace(QByteArray("\xC3\x84.TXT"), QByteArray("\x8E\x99.TXT"));
    box.stagePayload(zip);
    const QString target = box.path(QStringLiteral("target"));
    QDir().mkpath(target);
    const Result<UnzipResult> result = UnzipPackage(target, prompts);
    QVERIFY(result.ok());
    QVERIFY2(result->extracted, qPrintable(result->error));
    // The file is found only if the reader mapped the name's bytes through the DOS code page
    // instead of reading them as UTF-8.
    QCOMPARE(readAll(target + QString::fromUtf8("/\u00C4\u00D6.TXT")), QByteArray("dos"));
}

void TestPayload::extractionRefusesEscapesAndLinks_data()
{
    QTest::addColumn<ZipItem>("entry");
    QTest::addColumn<QString>("error");
    // Every row's name ends in an empty part, "." or "..", with backslash also counted as a
    // separator.
    QTest::newRow("dot dot") << ZipItem{"..", "x"} << "has no file name that can be written";
    QTest::newRow("ends in dot dot")
        << ZipItem{"a/..", "x"} << "has no file name that can be written";
    QTest::newRow("backslash dot dot")
        << ZipItem{"a\\..", "x"} << "has no file name that can be written";
    QTest::newRow("dot") << ZipItem{"a/.", "x"} << "has no file name that can be written";
    QTest::newRow("empty last part")
        << ZipItem{"a/", "not empty"} << "has no file name that can be written";
    // A link whose content would point two folders up.
    QTest::newRow("link") << ZipItem{"evil", "../../outside", 0120777} << "is a symbolic link";
    // Only the last part of the name is compared with FXK.zip.
    QTest::newRow("payload's name")
        << ZipItem{"pkg\\fxk.ZIP", "PK"}
        << "has the name of the installer's own package archive (FXK.zip)";
}

void TestPayload::extractionRefusesEscapesAndLinks()
{
    QFETCH(ZipItem, entry);
    QFETCH(QString, error);
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("bare", {entry})));
    // The target is two levels down, so a ".." escape would land in deep.
    const QString target = box.path(QStringLiteral("deep/target"));
    QDir().mkpath(target);
    const Result<UnzipResult> result = UnzipPackage(target, prompts);
    // The refusal is reported inside the result, not as a fatal error.
    QVERIFY(result.ok());
    QVERIFY(!result->extracted);
    QVERIFY2(result->error.contains(error), qPrintable(result->error));
    // The error names the payload copy and then the entry.
    QVERIFY(result->error.startsWith(box.work() + QStringLiteral("FXK.zip: entry")));
    QVERIFY(!QFileInfo::exists(target + "/evil"));
    // No file reached the parent folder.
    QCOMPARE(QDir(box.path("deep")).entryList(QDir::Files).size(), 0);
}

void TestPayload::damagedArchivesFailCleanly_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("opens");  // the directory reads, the damage shows on extraction
    const QByteArray zip = makeZip(packageItems("bare", {{"data.bin", QByteArray(5000, 'q')}}));
    // Position of the last end record and of the first directory record, used as bases for the
    // offsets below.
    const qsizetype eocd = zip.lastIndexOf("PK\5\6");
    const qsizetype central = zip.indexOf("PK\1\2");
    // Cut at half, the end record is lost.
    QTest::newRow("truncated at half") << zip.left(zip.size() / 2) << false;
    QTest::newRow("no end record") << zip.left(eocd) << false;
    QByteArray badCount = zip;
    // Offset 10 of the end record is the total entry count; 0xffff asks for more records than
    // exist.
    qToLittleEndian<quint16>(0xffff, badCount.data() + eocd + 10);
    QTest::newRow("entry count too high") << badCount << false;
    QByteArray badOffset = zip;
    // Offset 16 is the directory's offset, set past the file's end.
    qToLittleEndian<quint32>(0x7ffffff0, badOffset.data() + eocd + 16);
    QTest::newRow("directory offset past the end") << badOffset << false;
    QByteArray badSize = zip;
    // Offset 24 of a directory record is the uncompressed size; the directory still reads, and
    // extraction fails.
    qToLittleEndian<quint32>(0xfffffff0, badSize.data() + central + 24);  // first entry's size
    QTest::newRow("entry size extreme") << badSize << true;
    QByteArray badData = zip;
    badData[52] = char(badData[52] ^ 0x55);  // inside the first entry's data
    QTest::newRow("entry data damaged") << badData << true;
    QByteArray badLocal = zip;
    // Overwrites the local header signature at byte 0; the directory still reads.
    qToLittleEndian<quint32>(0x12345678, badLocal.data());
    QTest::newRow("local header damaged") << badLocal << true;
}

void TestPayload::damagedArchivesFailCleanly()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, opens);
    Sandbox box;
    Prompts prompts;
    box.stagePayload(archive);
    const QString target = box.path(QStringLiteral("target"));
    QDir().mkpath(target);
    const Result<UnzipResult> result = UnzipPackage(target, prompts);
    // When open fails, the result is not ok after exactly one Confirm box, the retry question.
    if (!opens) {
        QVERIFY(!result.ok());
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Confirm"));
        return;
    }
    QVERIFY(result.ok());
    QVERIFY(!result->extracted);
    // The extraction error starts with the payload copy's path.
    QVERIFY(result->error.startsWith(box.work() + QStringLiteral("FXK.zip: ")));
}

QTEST_GUILESS_MAIN(TestPayload)
#include "tst_setup_payload.moc"
