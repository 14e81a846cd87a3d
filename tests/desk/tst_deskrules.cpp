// SPDX-License-Identifier: MIT
// The builder's rules that need no window: naming, Save as names, template paths, the recent list,
// the window list, the template-builder checks and the range keys.
#include <QtTest>

#include "core/ext2.h"
#include "desk/blankchecks.h"
#include "desk/editorfields.h"
#include "desk/modstate.h"
#include "desk/recentfiles.h"
#include "desk/reportrules.h"

using namespace desk;

// Each slot calls one of the builder's rule functions or the RecentFiles class directly and
// compares its result with fixed values, so no main window or editor is created.
class TestDeskRules : public QObject {
    Q_OBJECT

private slots:
    void newNames()
    {
        // newReportName takes a zero-based count and numbers from one: 0 gives "No Name 1", 2
        // gives "No Name 3".
        QCOMPARE(newReportName(0), QStringLiteral("No Name 1"));
        QCOMPARE(newReportName(2), QStringLiteral("No Name 3"));
        // isNeverSaved matches "No Name" even in a folder part of the path, while a lower-case "no
        // name 1.pr" counts as saved.
        QVERIFY(isNeverSaved(QStringLiteral("/home/u/No Name 1/a.pr")));
        QVERIFY(!isNeverSaved(QStringLiteral("/home/u/no name 1.pr")));
    }

    void cascadeGeometry_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QRect>>("expected");
        // Each row gives the area, the window count and the rectangles cascadeGeometry must
        // return; a single window takes the whole area.
        QTest::newRow("one fills the area")
            << QSize(500, 300) << 1 << QList<QRect>{{0, 0, 500, 300}};
        // Offsets step by 30 and every window shrinks by the last offset so the last still ends at
        // the area's edge: 500 - 2 x 30 = 440 and 300 - 2 x 30 = 240.
        QTest::newRow("three share one size")
            << QSize(500, 300) << 3
            << QList<QRect>{{0, 0, 440, 240}, {30, 30, 440, 240}, {60, 60, 440, 240}};
        // 300 - 5 x 30 = 150 is under 160: five to a round, then again from the top-left.
        QTest::newRow("seven start a second round")
            << QSize(500, 300) << 7
            << QList<QRect>{{0, 0, 380, 180},   {30, 30, 380, 180},   {60, 60, 380, 180},
                            {90, 90, 380, 180}, {120, 120, 380, 180}, {0, 0, 380, 180},
                            {30, 30, 380, 180}};
        // Below the 240x160 minimum every window sits at the origin and is cut to the area itself,
        // so each place still lies inside it.
        QTest::newRow("an area smaller than the smallest window")
            << QSize(100, 50) << 2 << QList<QRect>{{0, 0, 100, 50}, {0, 0, 100, 50}};
        // Zero windows give an empty list.
        QTest::newRow("none") << QSize(500, 300) << 0 << QList<QRect>{};
    }

    void cascadeGeometry()
    {
        QFETCH(QSize, area);
        QFETCH(int, count);
        QFETCH(QList<QRect>, expected);
        // 30 is the step between windows and 240x160 the smallest size a window may shrink to; the
        // loop then checks every place lies within the area.
        const QList<QRect> places = desk::cascadeGeometry(area, count, 30, QSize(240, 160));
        QCOMPARE(places, expected);
        for (const QRect& place : places)
            QVERIFY(QRect(QPoint(0, 0), area).contains(place));
    }

    // Rows pair the name chosen in the Save as dialog with the definition name saveAsFileName
    // returns and the template path definitionToSave derives from that name.
    void saveAsNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("templatePath");
        // A name with no extension gets ".pr", and the template is the same path ending in ".xls".
        QTest::newRow("plain") << "/r/sales"
                               << "/r/sales.pr"
                               << "/r/sales.xls";
        // A name already ending in ".pr" is kept, not given a second ".pr".
        QTest::newRow("has .pr") << "/r/sales.pr"
                                 << "/r/sales.pr"
                                 << "/r/sales.xls";
        // Upper case counts too: ".PRO" is kept as typed.
        QTest::newRow("upper .PRO") << "/r/sales.PRO"
                                    << "/r/sales.PRO"
                                    << "/r/sales..xls";
        // A ".pr" in a folder name is enough for the name to be kept without adding ".pr".
        QTest::newRow(".pr in a folder") << "/r/a.prj/sales"
                                         << "/r/a.prj/sales"
                                         << "/r/a.prj/sa.xls";
        QTest::newRow(".prn") << "/r/x.prn"
                              << "/r/x.prn"
                              << "/r/x..xls";
        // Any other extension stays and ".pr" is appended after it, so the template becomes
        // "x.txt.xls".
        QTest::newRow(".txt gets .pr") << "/r/x.txt"
                                       << "/r/x.txt.pr"
                                       << "/r/x.txt.xls";
    }
    void saveAsNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, fileName);
        QFETCH(QString, templatePath);
        QCOMPARE(saveAsFileName(chosen), fileName);
        // Default fields are enough here, since only the template path, which follows from the
        // file name, is compared.
        EditorFields fields;
        QCOMPARE(definitionToSave(fields, fileName).excel, templatePath);
    }

    void definitionFromFields()
    {
        // definitionToSave takes path and table from aliasText and tableBoxText while aliasMode is
        // set, and from directory and tableEdit otherwise.
        EditorFields f;
        f.reportName = QStringLiteral("Sales");
        f.aliasMode = true;
        f.aliasText = QStringLiteral("SHOP");
        f.tableBoxText = QStringLiteral("orders.dbf");
        f.directory = QStringLiteral("/ignored/");
        f.tableEdit = QStringLiteral("ignored.dbf");
        // columnar and several come out as view 1 and list 1.
        f.columnar = true;
        f.several = true;
        f.fromText = QString();
        // Range edits are read as numbers, so the leading zero drops: "0250" gives 250.
        f.toText = QStringLiteral("0250");
        f.sqlOn = true;
        f.condition = QStringLiteral("where QTY > 1");
        f.selectHead = QStringLiteral("Select * from orders.dbf");
        sw::DeskDefinition d = definitionToSave(f, QStringLiteral("/r/a.pr"));
        QCOMPARE(d.path, QStringLiteral("SHOP"));
        QCOMPARE(d.db, QStringLiteral("orders.dbf"));
        QCOMPARE(d.view, 1);
        QCOMPARE(d.list, 1);
        QCOMPARE(d.from, 0);  // an empty range edit counts as 0
        QCOMPARE(d.to, 250);
        // With aliasMode off, directory and tableEdit take over and the table name is stored with
        // its spaces.
        f.aliasMode = false;
        f.tableEdit = QStringLiteral("  t.dbf ");
        d = definitionToSave(f, QStringLiteral("/r/a.pr"));
        QCOMPARE(d.path, QStringLiteral("/ignored/"));
        QCOMPARE(d.db, QStringLiteral("  t.dbf "));  // as typed
    }

    // Why a sibling program could not be started, for each kind of bad program file.
    void siblingStartFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // "" for a folder, "-" for nothing
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("reason");
        // The shared headline for every case but a missing file, which takes the catalogue's
        // file-not-found message; the spaces on both sides are part of the expected text.
        const QString cannot = QStringLiteral(" Program cannot be started ");
        QTest::newRow("missing") << "SHEETFILL" << QByteArray("-") << false
                                 << sw::catalogue(sw::kMsgFileNotFound) << "no such file";
        QTest::newRow("folder") << "SHEETFILL" << QByteArray() << true << cannot
                                << "a folder, not a program";
        // A file with an ELF header but no owner execute bit is reported as lacking permission.
        QTest::newRow("no execute bit")
            << "blankmaker"
            << QByteArray(
                   "\x7f"
                   "ELF")
            << false << cannot << "the file may not be executed (no execute permission)";
        // An executable file holding plain text is reported as refused by the system.
        QTest::newRow("not a program")
            << "blankmaker" << QByteArray("junk\n") << true << cannot
            << "the system refused to start it (a damaged program file, or one for another "
               "system)";
    }

    void siblingStartFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(QString, headline);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString program = dir.filePath(name);
        if (content.isEmpty()) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (content != "-") {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // Group and other bits stay off, so only the owner execute bit decides whether the
            // file may run.
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
            if (executable)
                permissions |= QFile::ExeOwner;
            QVERIFY(file.setPermissions(permissions));
        }
        const SiblingFailure failure = siblingStartFailure(program);
        QCOMPARE(failure.headline, headline);
        QCOMPARE(failure.reason, reason);
    }

    void recentFiles()
    {
        // The constructor keeps the given entries in order, empty ones included, and pads the list
        // to four slots.
        RecentFiles recent({QStringLiteral("/a.pr"), QString(), QStringLiteral("/c.pr")});
        QCOMPARE(recent.entries(), QStringList({"/a.pr", "", "/c.pr", ""}));
        // add returns false for a path already listed and leaves the order as it was; true means
        // the list changed.
        QVERIFY(!recent.add(QStringLiteral("/c.pr")));  // listed: not even reordered
        QCOMPARE(recent.entry(1), QStringLiteral("/a.pr"));
        // Paths compare case-sensitively, so "/A.pr" is new; each new path goes to the front and
        // the last slot drops, which after three adds has pushed out "/c.pr" and the padding.
        QVERIFY(recent.add(QStringLiteral("/A.pr")));  // case counts
        QVERIFY(recent.add(QStringLiteral("/d.pr")));
        QVERIFY(recent.add(QStringLiteral("/e.pr")));
        QCOMPARE(recent.entries(), QStringList({"/e.pr", "/d.pr", "/A.pr", "/a.pr"}));
        // entry counts from 1, so 0 and 5 fall outside the four slots and give an empty string.
        QCOMPARE(recent.entry(0), QString());
        QCOMPARE(recent.entry(5), QString());
    }

    void windowListShowsFirstNine()
    {
        // Ten names, so the tenth shows that windowListItems stops at nine.
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names.append(QStringLiteral("/r/w%1.pr").arg(i));
        const QList<WindowItem> items = windowListItems(names);
        QCOMPARE(items.size(), 9);
        // Tags count from 0 and captions show the file name without its folder; a name with no
        // folder, like "No Name 1", is shown as it is.
        QCOMPARE(items.first().tag, 0);
        QCOMPARE(items.first().caption, QStringLiteral("w0.pr"));
        QCOMPARE(items.last().tag, 8);
        QCOMPARE(items.last().caption, QStringLiteral("w8.pr"));
        QCOMPARE(windowListItems({QStringLiteral("No Name 1")}).first().caption,
                 QStringLiteral("No Name 1"));
    }

    void blankChecks_data()
    {
        // Each row holds the report file name, alias mode, database path or alias, table and
        // template path, then the catalogue title and text expected when the check fails.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("alias");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("templatePath");
        QTest::addColumn<int>("title");  // -1: passes
        QTest::addColumn<QString>("text");
        const QString ok = QStringLiteral("/r/a.pr");
        const QString xls = QStringLiteral("/r/a.xls");
        const QString save = sw::catalogue(sw::kMsgSaveTheReport);
        const QString path = sw::catalogue(sw::kMsgEnterDatabasePath);
        const QString table = sw::catalogue(sw::kMsgDatabaseNotDefined);
        QTest::newRow("all set") << ok << false << "/d/"
                                 << "t.dbf" << xls << -1 << "";
        // A name without a folder, like "No Name 2", counts as never saved, and so does a file
        // saved under a No Name name.
        QTest::newRow("never saved") << "No Name 2" << false << "/d/"
                                     << "t.dbf" << xls << int(sw::kMsgAttention) << save;
        QTest::newRow("saved under No Name") << "/r/No Name 1.pr" << false << "/d/"
                                             << "t.dbf" << xls << int(sw::kMsgAttention) << save;
        QTest::newRow("no database") << ok << false << ""
                                     << "t.dbf" << xls << int(sw::kMsgError) << path;
        // In alias mode an alias containing upper-case "FALSE" fails as a missing database path,
        // while lower-case "myfalse" passes.
        QTest::newRow("FALSE database") << ok << true << "MYFALSE"
                                        << "t" << xls << int(sw::kMsgError) << path;
        QTest::newRow("false is fine") << ok << true << "myfalse"
                                       << "t" << xls << -1 << "";
        // A table of blanks fails with a path but passes with an alias; an empty table fails
        // either way.
        QTest::newRow("blank table, path") << ok << false << "/d/"
                                           << "   " << xls << int(sw::kMsgError) << table;
        QTest::newRow("blank table, alias") << ok << true << "SHOP"
                                            << "   " << xls << -1 << "";
        QTest::newRow("no table, alias") << ok << true << "SHOP"
                                         << "" << xls << int(sw::kMsgError) << table;
        // A missing template fails under the error title with an empty text.
        QTest::newRow("no template") << ok << false << "/d/"
                                     << "t.dbf"
                                     << "" << int(sw::kMsgError) << "";
    }
    void blankChecks()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, alias);
        QFETCH(QString, database);
        QFETCH(QString, table);
        QFETCH(QString, templatePath);
        QFETCH(int, title);
        QFETCH(QString, text);
        const BlankCheck check =
            checkBlankBuilder({fileName, database, table, alias, templatePath});
        // A title of -1 in the data means the check must pass; only failing rows compare title and
        // text.
        QCOMPARE(check.passed, title < 0);
        if (title >= 0) {
            QCOMPARE(check.title, sw::catalogue(title));
            QCOMPARE(check.text, text);
        }
    }

    void rangeKeys()
    {
        // Only ASCII digits and backspace may be typed into a range edit.
        for (QChar c : QStringLiteral("0123456789\b"))
            QVERIFY(rangeKeyPasses(c));
        // Letters, signs, the decimal point, space, comma, an accented letter and a digit from
        // another script are all refused.
        for (QChar c : QStringLiteral("a-+. ,eé٣"))
            QVERIFY2(!rangeKeyPasses(c), qPrintable(QString(c)));
    }

    void modStateMarks()
    {
        // marked turns a saved state into modified, while new stays new and modified stays
        // modified.
        QCOMPARE(marked(ModState::msSaved), ModState::msModified);
        QCOMPARE(marked(ModState::msNew), ModState::msNew);
        QCOMPARE(marked(ModState::msModified), ModState::msModified);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, enough since none of these checks opens a
// window.
QTEST_GUILESS_MAIN(TestDeskRules)
#include "tst_deskrules.moc"
