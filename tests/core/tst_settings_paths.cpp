// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/inifile.h"
#include "core/paths.h"
#include "core/settings.h"
#include "testfiles.h"

namespace {

using testsupport::readAll;

}  // namespace

// Tests for the configuration paths, the settings reader and writer and the path helpers; every
// slot runs with XDG_CONFIG_HOME pointed into a fresh temporary folder made by init.
class TestSettingsPaths : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filesLiveInTheConfigFolder();
    void missingSettingsGiveDefaults();
    void readsInAnyLayout();
    void writesAtExitAndKeepsOtherLines();
    void showOptionDefaultsDiffer();
    void refusedWriteNamesTheFile();

    void withBackslash_data();
    void withBackslash();
    void withoutBackslash_data();
    void withoutBackslash();
    void isPathText_data();
    void isPathText();
    void findFileNoCase();
    void runtimeDirIsPrivate();

private:
    // Replaced in each init, so the previous test's folder is deleted when its QTemporaryDir is
    // destroyed and no test sees another's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The config folder inside m_dir; init names it but does not create it, so the writer tests
    // start with no folder at all.
    QString m_config;
};

void TestSettingsPaths::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_config = m_dir->filePath(QStringLiteral("config"));
    // sw::configDir reads this variable, so settingsFilePath and aliasFilePath land in m_config
    // for the whole slot.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
}

void TestSettingsPaths::cleanup()
{
    // Unset after every slot, so each slot starts only from the value its own init sets.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestSettingsPaths::filesLiveInTheConfigFolder()
{
    QCOMPARE(sw::configDir(), m_config);
    QCOMPARE(sw::settingsFilePath(), m_config + QStringLiteral("/sw_desk.ini"));
    QCOMPARE(sw::aliasFilePath(), m_config + QStringLiteral("/sw_alias.ini"));
    qputenv("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    // Without a usable XDG_CONFIG_HOME the folder falls back to .config under the home folder,
    // both for a relative value and for an unset variable.
    QCOMPARE(sw::configDir(), QDir::homePath() + QStringLiteral("/.config"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(sw::configDir(), QDir::homePath() + QStringLiteral("/.config"));
}

void TestSettingsPaths::missingSettingsGiveDefaults()
{
    // With no settings file the reader gives 551 by 343, four empty recent entries and an
    // unchecked show option.
    const sw::DeskSettings s = sw::readDeskSettings();
    QCOMPARE(s.width, 551);
    QCOMPARE(s.height, 343);
    QCOMPARE(s.lastDir, QString());
    QCOMPARE(s.recent, QStringList(4));
    QVERIFY(!s.showReport);

    sw::DeskSettings design;
    design.width = 600;
    design.left = 17;
    design.lastDir = QStringLiteral("/start");
    // A DeskSettings passed in supplies the value of every key the file lacks, so width 600, left
    // 17 and the start folder come back unchanged.
    const sw::DeskSettings t = sw::readDeskSettings(design);
    QCOMPARE(t.width, 600);
    QCOMPARE(t.left, 17);
    QCOMPARE(t.lastDir, QStringLiteral("/start"));
}

void TestSettingsPaths::readsInAnyLayout()
{
    QVERIFY(QDir().mkpath(m_config));
    QVERIFY(testsupport::writeFile(
        sw::settingsFilePath(),
        "[menu]\r\n2=/r/b.pr\r\n1=/r/a.pr\r\n[mainform]\r\nwidth=0x300\r\n"
        "Height=bad\r\nTop=-4\r\n[Dialog]\r\nOpen=\r\n[excel]\r\nshow=1\r\n"));
    // The file shows what the reader accepts: sections and keys in any case, CRLF line ends, menu
    // entries out of order placed by their number, 0x300 read as 768, "bad" leaving the default
    // height 343, and a negative top kept.
    const sw::DeskSettings s = sw::readDeskSettings();
    QCOMPARE(s.width, 0x300);
    QCOMPARE(s.height, 343);
    QCOMPARE(s.top, -4);
    // Only two menu entries are present, so the list is padded with empty strings to four.
    QCOMPARE(s.recent, QStringList({"/r/a.pr", "/r/b.pr", "", ""}));
    QCOMPARE(s.lastDir, QString());  // empty Open leaves it as it was
    QVERIFY(s.showReport);
}

void TestSettingsPaths::writesAtExitAndKeepsOtherLines()
{
    // No configuration folder yet: writing creates it.
    sw::DeskSettings s;
    s.width = 700;
    s.height = 400;
    s.left = 10;
    s.top = 20;
    s.lastDir = QStringLiteral("/home/u/reports");
    s.recent = QStringList({"/a.pr", "/my dir/b.pr", "", ""});
    QString error;
    // The error string is the failure message, so a refused write shows its reason.
    QVERIFY2(sw::writeDeskSettings(s, &error), qPrintable(error));
    QVERIFY(sw::writeShowOption(true, &error));
    // The writer uses LF line ends and spells the sections MainForm, DIALOG, MENU and EXCEL; empty
    // recent entries are still written as 3= and 4=.
    QCOMPARE(
        readAll(sw::settingsFilePath()),
        QByteArray(
            "[MainForm]\nWidth=700\nHeight=400\nLeft=10\nTop=20\n[DIALOG]\nOpen=/home/u/reports\n"
            "[MENU]\n1=/a.pr\n2=/my dir/b.pr\n3=\n4=\n[EXCEL]\nShow=1\n"));

    // A second exit rewrites in place; lines nobody owns stay.
    QVERIFY(testsupport::writeFile(
        sw::settingsFilePath(), "; mine\n" + readAll(sw::settingsFilePath()) + "[Other]\nx=1\n"));
    // The recent list shifts down by one; the rewrite has to change the existing MENU values where
    // they stand rather than add a second section.
    s.recent = QStringList({"/c.pr", "/a.pr", "/my dir/b.pr", ""});
    QVERIFY(sw::writeDeskSettings(s, &error));
    QVERIFY(sw::writeShowOption(false, &error));
    // The expected bytes keep "; mine" first and [Other] last, with only the owned values changed:
    // recent entries 1 to 4 and Show=0.
    QCOMPARE(
        readAll(sw::settingsFilePath()),
        QByteArray(
            "; mine\n[MainForm]\nWidth=700\nHeight=400\nLeft=10\nTop=20\n[DIALOG]\n"
            "Open=/home/u/reports\n[MENU]\n1=/c.pr\n2=/a.pr\n3=/my dir/b.pr\n4=\n[EXCEL]\nShow=0\n"
            "[Other]\nx=1\n"));
    // Reading back what was written gives the same recent list, folder and show option.
    const sw::DeskSettings back = sw::readDeskSettings();
    QCOMPARE(back.recent, s.recent);
    QCOMPARE(back.lastDir, s.lastDir);
    QVERIFY(!back.showReport);
}

void TestSettingsPaths::showOptionDefaultsDiffer()
{
    // Without the key the builder shell leaves its option unchecked while the generator shows the
    // work.
    QVERIFY(!sw::readDeskSettings().showReport);
    QVERIFY(sw::readGeneratorShowFlag());
    QString error;
    // After a write both readers follow the stored value, in each direction.
    QVERIFY(sw::writeShowOption(false, &error));
    QVERIFY(!sw::readGeneratorShowFlag());
    QVERIFY(sw::writeShowOption(true, &error));
    QVERIFY(sw::readGeneratorShowFlag());
    QVERIFY(sw::readDeskSettings().showReport);
}

void TestSettingsPaths::refusedWriteNamesTheFile()
{
    QVERIFY(QDir().mkpath(m_config));
    QVERIFY(testsupport::writeFile(sw::settingsFilePath(), "[EXCEL]\nShow=1\n"));
    // Owner read only: the file can still be read but not rewritten.
    QVERIFY(QFile::setPermissions(sw::settingsFilePath(), QFile::ReadOwner));
    QString error;
    QVERIFY(!sw::writeShowOption(false, &error));
    // Each refused write must name the settings file in its error text; error is cleared between
    // calls so the second check cannot pass on the first message.
    QVERIFY(error.contains(sw::settingsFilePath()));
    error.clear();
    QVERIFY(!sw::writeDeskSettings(sw::DeskSettings(), &error));
    QVERIFY(error.contains(sw::settingsFilePath()));
    // A refused write leaves the file's bytes exactly as they were.
    QCOMPARE(readAll(sw::settingsFilePath()), QByteArray("[EXCEL]\nShow=1\n"));
}

// The rows show a single "/" appended only when missing; an empty path becomes "/" and a relative
// path gets one too.
void TestSettingsPaths::withBackslash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("adds") << "/data"
                          << "/data/";
    QTest::newRow("keeps") << "/data/"
                           << "/data/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("empty") << ""
                           << "/";
    QTest::newRow("relative") << "data"
                              << "data/";
}

void TestSettingsPaths::withBackslash()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(sw::WithBackslash(path), expected);
}

// Exactly one trailing "/" is removed, so "//" loses only the last, and a lone "/" is kept as the
// root.
void TestSettingsPaths::withoutBackslash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("removes") << "/data/"
                             << "/data";
    QTest::newRow("only one") << "/data//"
                              << "/data/";
    QTest::newRow("none") << "/data"
                          << "/data";
    QTest::newRow("root kept") << "/"
                               << "/";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSettingsPaths::withoutBackslash()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(sw::WithoutBackslash(path), expected);
}

// True only for an absolute Unix path or a drive letter followed by a colon; an alias name, a
// relative path, a path starting with two backslashes, a single character and empty text are all
// false.
void TestSettingsPaths::isPathText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("absolute") << "/data/dbf" << true;
    QTest::newRow("root") << "/" << true;
    QTest::newRow("drive") << "C:\\DATA" << true;
    QTest::newRow("bare drive") << "c:" << true;
    QTest::newRow("alias") << "DBDEMOS" << false;
    QTest::newRow("relative") << "data/dbf" << false;
    QTest::newRow("network") << "\\\\server\\share" << false;
    QTest::newRow("one character") << "a" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettingsPaths::isPathText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(sw::isPathText(text), expected);
}

// Two files whose names differ only in case check that an exact spelling is preferred over another
// spelling.
void TestSettingsPaths::findFileNoCase()
{
    const QString dir = m_dir->path();
    QVERIFY(testsupport::writeFile(dir + QStringLiteral("/README.TXT"), "x"));
    QVERIFY(testsupport::writeFile(dir + QStringLiteral("/FXKFilt.dll"), "x"));
    QVERIFY(testsupport::writeFile(dir + QStringLiteral("/fxkfilt.DLL"), "x"));
    QCOMPARE(sw::findFileNoCase(dir, QStringLiteral("readme.txt")),
             dir + QStringLiteral("/README.TXT"));
    // A trailing "/" on the folder does not give a doubled separator in the result.
    QCOMPARE(sw::findFileNoCase(dir + QLatin1Char('/'), QStringLiteral("README.TXT")),
             dir + QStringLiteral("/README.TXT"));
    // The exact name wins over another spelling.
    QCOMPARE(sw::findFileNoCase(dir, QStringLiteral("fxkfilt.DLL")),
             dir + QStringLiteral("/fxkfilt.DLL"));
    // A missing file, an empty name and a missing folder all give an empty string.
    QCOMPARE(sw::findFileNoCase(dir, QStringLiteral("missing.txt")), QString());
    QCOMPARE(sw::findFileNoCase(dir, QString()), QString());
    QCOMPARE(sw::findFileNoCase(dir + QStringLiteral("/nowhere"), QStringLiteral("readme.txt")),
             QString());
}

void TestSettingsPaths::runtimeDirIsPrivate()
{
    // Both variables are saved for the end; TEMP is pointed at m_dir so the fallback folder lands
    // in the slot's own temporary folder.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TEMP");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TEMP", QFile::encodeName(m_dir->path()));
    // With XDG_RUNTIME_DIR unset the expected folder is sheetwise-<uid> under TEMP, for example
    // sheetwise-1000 for user id 1000.
    const QString expected = m_dir->filePath(QStringLiteral("sheetwise-%1").arg(::getuid()));

    QCOMPARE(sw::tempDir(), m_dir->path());
    QCOMPARE(sw::runtimeDir(), expected);  // created
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(expected).constData(), &st) == 0);
    // Masking with 07777 keeps the permission and special bits and drops the file type bits, so
    // only mode 0700 passes.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(sw::runtimeDir(), expected);  // and used again

    // A folder others could enter is refused, and so is a link to a private folder.
    QVERIFY(::chmod(QFile::encodeName(expected).constData(), 0755) == 0);
    // With the folder opened to group and others the function gives an empty string instead of
    // using it.
    QCOMPARE(sw::runtimeDir(), QString());
    QVERIFY(QDir().rmdir(expected));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("elsewhere"))));
    QVERIFY(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("elsewhere"))).constData(),
                    0700) == 0);
    // A link at the expected name is refused even though its target has mode 0700.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), expected));
    QCOMPARE(sw::runtimeDir(), QString());
    QVERIFY(QFile::remove(expected));
    // A plain file at that name is refused as well.
    QVERIFY(testsupport::writeFile(expected, "not a folder"));
    QCOMPARE(sw::runtimeDir(), QString());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
    // A set XDG_RUNTIME_DIR is returned as it is, without a sheetwise- subfolder.
    QCOMPARE(sw::runtimeDir(), m_dir->path());

    // An empty saved value is restored as unset.
    savedRuntime.isEmpty() ? qunsetenv("XDG_RUNTIME_DIR")
                           : qputenv("XDG_RUNTIME_DIR", savedRuntime);
    savedTemp.isEmpty() ? qunsetenv("TEMP") : qputenv("TEMP", savedTemp);
}

QTEST_GUILESS_MAIN(TestSettingsPaths)
#include "tst_settings_paths.moc"
