// SPDX-License-Identifier: MIT
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "db/redalias.h"
#include "fixtures.h"

// Each test gets its own configuration folder holding three aliases, and checks how
// sw::PathOrAliasDir and sw::GetAliasPath turn text into a folder or file path.
class TestRedAlias : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pathOrAliasDir_data();
    void pathOrAliasDir();
    void getAliasPath_data();
    void getAliasPath();
    void relativeConfigFolderIsIgnored();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// XDG_CONFIG_HOME is set before fixtures::addAlias runs, so the aliases land in this test's own
// folder and no alias from an earlier test or from the user's own configuration is seen.
void TestRedAlias::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    fixtures::addAlias(QStringLiteral("SALES"), QStringLiteral("/srv/sales"));
    fixtures::addAlias(QStringLiteral("slashed"), QStringLiteral("/srv/slashed/"));
    fixtures::addAlias(QStringLiteral("shop"), QStringLiteral("/srv/shop.sqlite"), true);
}

// Text that is an absolute path, a root or a drive is returned as it stands. Any other text is
// looked up as an alias name, and a separator is appended to what the lookup gives.
void TestRedAlias::pathOrAliasDir_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute path unchanged, no separator added") << "/data/dbf"
                                                                 << "/data/dbf";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("drive path") << "C:\\DATA"
                                << "C:\\DATA";
    QTest::newRow("bare drive") << "c:"
                                << "c:";
    QTest::newRow("alias") << "SALES"
                           << "/srv/sales/";
    QTest::newRow("alias in other case") << "Sales"
                                         << "/srv/sales/";
    // The separator is appended even when the alias path already ends with one, so "/srv/slashed/"
    // becomes "/srv/slashed//".
    QTest::newRow("alias path with separator gets a second one") << "slashed"
                                                                 << "/srv/slashed//";
    QTest::newRow("SQLite alias gives its file") << "shop"
                                                 << "/srv/shop.sqlite/";
    // No alias is named "data/dbf", so the lookup gives "/" (as getAliasPath shows for an unknown
    // name), and the appended separator makes that "//".
    QTest::newRow("relative path is an alias name") << "data/dbf"
                                                    << "//";
    QTest::newRow("network path is an alias name") << "\\\\server\\share"
                                                   << "//";
    QTest::newRow("unknown alias") << "NOSUCH"
                                   << "//";
}

void TestRedAlias::pathOrAliasDir()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(sw::PathOrAliasDir(text), expected);
}

// Unlike pathOrAliasDir, the alias path comes back exactly as stored, and an unknown or empty name
// gives "/".
void TestRedAlias::getAliasPath_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alias") << "sales"
                           << "/srv/sales";
    QTest::newRow("upper case") << "SLASHED"
                                << "/srv/slashed/";
    QTest::newRow("unknown") << "nosuch"
                             << "/";
    QTest::newRow("empty") << ""
                           << "/";
}

void TestRedAlias::getAliasPath()
{
    QFETCH(QString, alias);
    QFETCH(QString, expected);
    QCOMPARE(sw::GetAliasPath(alias), expected);
}

void TestRedAlias::relativeConfigFolderIsIgnored()
{
    // A relative XDG_CONFIG_HOME is not a configuration folder: the aliases, like the settings,
    // come from ~/.config, whatever the current folder holds under that relative name.
    const QByteArray home = qgetenv("HOME");
    // The alias "where" is written twice: into HOME's .config, and into work/cfg, the folder the
    // relative "cfg" would name once the current folder is work. Only the home entry may be found.
    const QString cwd = QDir::currentPath();
    const QString root = m_dir->filePath(QStringLiteral("relative"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/home/.config")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/work/cfg")));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/.config")));
    fixtures::addAlias(QStringLiteral("where"), QStringLiteral("/from/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/work/cfg")));
    fixtures::addAlias(QStringLiteral("where"), QStringLiteral("/from/relative"));
    QVERIFY(QDir::setCurrent(root + QStringLiteral("/work")));
    qputenv("XDG_CONFIG_HOME", "cfg");

    const QString found = sw::GetAliasPath(QStringLiteral("where"));

    // The current folder and HOME are restored before QCOMPARE, because a failing QCOMPARE returns
    // at once and would leave them changed. XDG_CONFIG_HOME is set again by the next init().
    QDir::setCurrent(cwd);
    qputenv("HOME", home);
    QCOMPARE(found, QStringLiteral("/from/home"));
}

QTEST_GUILESS_MAIN(TestRedAlias)
#include "tst_redalias.moc"
