// SPDX-License-Identifier: MIT
// The editor window: change rules and ModState, the key rules, the modes, the table list and
// browse, the condition edit's place and the start of the template builder.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "core/ext2.h"
#include "core/inifile.h"
#include "db/database.h"
#include "deskfixture.h"

using namespace desk;

// Each slot declares its own local fixture and window. openSaved gives the slots that need a
// loaded report a saved definition to start from, so every edit there starts in msSaved.
class TestEditor : public QObject {
    Q_OBJECT

private:
    // A saved report in path mode, open in the fixture's main window.
    static TForm1* openSaved(DeskFixture& f)
    {
        // The window is created before the definition is written; OpenReport below then loads the
        // file into a new editor.
        TMainForm& main = f.create();
        // This is a path-mode definition: Path and DB name a table and there is no Alias key.
        // blankBuilderStart needs that table, because a blank table name fails its check before
        // any start.
        const QString file =
            f.writeFile(QStringLiteral("r.pr"),
                        "[REPORT]\nExcel=/r/r.xls\nName=R\nDB=t.dbf\nPath=/data/\nTo=9\n");
        // A refused open returns nullptr instead of an editor. changeRules QVERIFYs the result
        // before using it.
        return main.OpenReport(file) ? f.active() : nullptr;
    }

private slots:
    // Each row names one edit and whether it takes a saved report to msModified. The table box has
    // two rows because the outcome depends on how its text arrives. Picking an alias is the other
    // edit that leaves the state alone.
    void changeRules_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("marks");
        QTest::newRow("report name") << "Edit1" << true;
        QTest::newRow("table name") << "Edit2" << true;
        QTest::newRow("record from") << "Edit3" << true;
        QTest::newRow("record to") << "Edit4" << true;
        QTest::newRow("condition") << "Edit5" << true;
        QTest::newRow("columnar") << "RB2" << true;
        QTest::newRow("several") << "RB4" << true;
        QTest::newRow("alias mode") << "RB6" << true;
        QTest::newRow("sql on") << "CheckBox1" << true;
        // keyClicks goes through the box's line edit as typing would, and that marks the report.
        // The next row's setEditText sets the same text from code and leaves msSaved in place.
        QTest::newRow("table box typed") << "ComboBox2" << true;
        QTest::newRow("table box from code") << "ComboBox2 code" << false;
        // Emitting textActivated for an alias that is in the list still counts as no change.
        QTest::newRow("alias picked") << "ComboBox1" << false;
    }
    // The same edit runs twice. The first time it runs on the loaded report, which must go to
    // msModified or stay msSaved as the row says. The second time it runs on a fresh report, which
    // must stay msNew either way.
    void changeRules()
    {
        QFETCH(QString, what);
        QFETCH(bool, marks);
        DeskFixture f;
        TForm1* w = openSaved(f);
        QVERIFY(w);
        QVERIFY(w->modState() == ModState::msSaved);
        // The loaded report already enables CheckBox1 (see loadSetsControls). Enabling it here
        // keeps the sql-on row from depending on that.
        f.child<QCheckBox>("CheckBox1")->setEnabled(true);
        // Each lambda looks its widget up only when it runs. That lets the one map serve both the
        // loaded window and the new window opened further down.
        const std::map<QString, std::function<void()>> edits = {
            {"Edit1", [&] { f.child<QLineEdit>("Edit1")->setText("x"); }},
            {"Edit2", [&] { f.child<QLineEdit>("Edit2")->setText("u.dbf"); }},
            {"Edit3", [&] { f.child<QLineEdit>("Edit3")->setText("2"); }},
            {"Edit4", [&] { f.child<QLineEdit>("Edit4")->setText("3"); }},
            {"Edit5", [&] { f.child<QLineEdit>("Edit5")->setText("where 1"); }},
            {"RB2", [&] { f.child<QRadioButton>("RB2")->setChecked(true); }},
            {"RB4", [&] { f.child<QRadioButton>("RB4")->setChecked(true); }},
            {"RB6", [&] { f.child<QRadioButton>("RB6")->setChecked(true); }},
            {"CheckBox1", [&] { f.child<QCheckBox>("CheckBox1")->setChecked(true); }},
            {"ComboBox2",
             [&] {
                 auto* box = f.child<QComboBox>("ComboBox2");
                 // ComboBox2 is hidden in path mode (see modesAndTableList), so it is shown before
                 // keys go to its line edit.
                 box->setVisible(true);
                 QTest::keyClicks(box->lineEdit(), "q");
             }},
            {"ComboBox2 code", [&] { f.child<QComboBox>("ComboBox2")->setEditText("q"); }},
            {"ComboBox1",
             [&] {
                 auto* box = f.child<QComboBox>("ComboBox1");
                 // NOWHERE is first added as an item, so the emitted text is a real entry of the
                 // list. The emit then stands in for a pick.
                 box->addItem("NOWHERE");
                 emit box->textActivated("NOWHERE");
             }},
        };
        // edits is const, so at() is the lookup. A row whose name has no entry throws
        // std::out_of_range instead of running nothing.
        edits.at(what)();
        QVERIFY(w->modState() == (marks ? ModState::msModified : ModState::msSaved));

        // A new report stays new whatever is edited.
        f.form->N2Click();
        QVERIFY(f.active()->modState() == ModState::msNew);
        // A new report starts with CheckBox1 disabled (see newNamesAndControls), so it is enabled
        // again before the same edit is repeated.
        f.child<QCheckBox>("CheckBox1")->setEnabled(true);
        edits.at(what)();
        QVERIFY(f.active()->modState() == ModState::msNew);
    }

    // Choosing columnar forces single sheets and disables several. Going back to form enables
    // several again but does not check it, so the forced RB3 stays checked.
    void reportTypeAndSheets()
    {
        DeskFixture f;
        openSaved(f);
        auto* several = f.child<QRadioButton>("RB4");
        // Several is checked first, so the switch to columnar has a choice to undo.
        several->setChecked(true);
        f.child<QRadioButton>("RB2")->setChecked(true);  // columnar: single, several disabled
        QVERIFY(f.child<QRadioButton>("RB3")->isChecked());
        QVERIFY(!several->isEnabled());
        f.child<QRadioButton>("RB1")->setChecked(true);  // form: several back, choice kept
        QVERIFY(several->isEnabled());
        QVERIFY(f.child<QRadioButton>("RB3")->isChecked());
    }

    // The alias file holds three kinds of entry: a path alias to a real folder with two tables, a
    // path alias to a folder that is not there, and an ODBC alias with a DSN.
    void modesAndTableList()
    {
        DeskFixture f;
        QDir(f.dir.path()).mkpath(QStringLiteral("shop"));
        // The two table files are empty and their extensions differ in case: .dbf in lower case
        // and .DB in upper case. Both must be listed.
        f.writeFile(QStringLiteral("shop/orders.dbf"), "");
        f.writeFile(QStringLiteral("shop/Items.DB"), "");
        f.writeFile(QStringLiteral("config/sw_alias.ini"),
                    "[SHOP]\nPATH=" + QFile::encodeName(f.path(QStringLiteral("shop"))) +
                        "\n[BROKEN]\nPATH=/nonexistent/dir\n"
                        "[SALES]\nDRIVER=ODBC\nDSN=salesdata\n");
        TMainForm& main = f.create();
        main.N2Click();
        // RB6 switches to alias mode. The two combo boxes show, and the path-mode edit, button and
        // label hide.
        f.child<QRadioButton>("RB6")->setChecked(true);
        for (const char* name : {"ComboBox1", "ComboBox2"})
            QVERIFY2(!f.child<QWidget>(name)->isHidden(), name);
        for (const char* name : {"Edit2", "Button2", "Label2"})
            QVERIFY2(f.child<QWidget>(name)->isHidden(), name);

        auto* aliases = f.child<QComboBox>("ComboBox1");
        auto* tables = f.child<QComboBox>("ComboBox2");
        // Each alias says where it leads; an ODBC alias names its data source.
        QCOMPARE(aliases->itemData(aliases->findText(QStringLiteral("SALES")), Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("ODBC data source salesdata"));
        QCOMPARE(aliases->itemData(aliases->findText(QStringLiteral("SHOP")), Qt::ToolTipRole)
                     .toString(),
                 f.path(QStringLiteral("shop")));
        // Text typed into the table box before the alias is picked must survive the refill of the
        // list.
        tables->setEditText(QStringLiteral("typed"));
        aliases->setCurrentIndex(aliases->findText(QStringLiteral("SHOP")));
        emit aliases->textActivated(QStringLiteral("SHOP"));
        QStringList listed;
        for (int i = 0; i < tables->count(); ++i)
            listed.append(tables->itemText(i));
        // The test does not fix the order in which the folder is listed, so the names are sorted
        // before the compare.
        listed.sort(Qt::CaseInsensitive);
        QCOMPARE(listed, QStringList({"Items.DB", "orders.dbf"}));
        QCOMPARE(tables->currentText(), QStringLiteral("typed"));  // the text stays

        aliases->setCurrentIndex(aliases->findText(QStringLiteral("BROKEN")));
        emit aliases->textActivated(QStringLiteral("BROKEN"));
        QCOMPARE(tables->count(), 0);  // a failed list empties the box silently
        QCOMPARE(tables->currentText(), QString());
        QVERIFY(f.messages.isEmpty());

        // Typing into the alias box changes nothing: an alias is picked from the list.
        QTest::keyClicks(aliases->lineEdit(), "zz");
        QCOMPARE(aliases->currentText(), QStringLiteral("BROKEN"));

        // Back to path mode with an empty directory: the alias's directory is taken.
        aliases->setCurrentIndex(aliases->findText(QStringLiteral("SHOP")));
        // The alias box still holds SHOP when path mode comes back. Label2 therefore gets the SHOP
        // folder with a trailing slash added.
        f.child<QRadioButton>("RB5")->setChecked(true);
        QCOMPARE(f.child<QLabel>("Label2")->text(), f.path(QStringLiteral("shop")) + "/");
        QVERIFY(!f.child<QWidget>("Edit2")->isHidden());
        QVERIFY(f.child<QWidget>("ComboBox1")->isHidden());
    }

    // The browse dialog's start folder comes from LastDir the first time. After that it comes from
    // Label2, the folder of the last chosen table. When the directory text is no path, it falls
    // back and adds a slash.
    void tableBrowse()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        main.state().LastDir = QStringLiteral("/last/");
        main.N2Click();
        f.child<QLineEdit>("Edit2")->setText(QStringLiteral("old.dbf"));
        // Two answers are queued: the empty one is the cancelled first browse and the second is
        // the chosen file.
        f.files = {QString(), QStringLiteral("/data/x/Cust.DBF")};
        auto* browse = f.child<QPushButton>("Button2");
        browse->click();  // cancelled: nothing changes
        // A cancelled browse still records its request. That lets the start folder, the preset
        // file name and the four-part filter be checked.
        QCOMPARE(f.requests.last().initialDir, QStringLiteral("/last/"));
        QCOMPARE(f.requests.last().fileName, QStringLiteral("old.dbf"));
        QCOMPARE(f.requests.last().filter,
                 QStringLiteral("*.DB (*.DB);;*.DBF (*.DBF);;*.CSV (*.CSV);;*.TXT (*.TXT)"));
        QCOMPARE(f.child<QLineEdit>("Edit2")->text(), QStringLiteral("old.dbf"));
        browse->click();
        // The chosen path is split into name and folder. For example, /data/x/Cust.DBF gives
        // Cust.DBF in Edit2 and /data/x/ in Label2, and the select head follows the new name.
        QCOMPARE(f.child<QLineEdit>("Edit2")->text(), QStringLiteral("Cust.DBF"));
        QCOMPARE(f.child<QLabel>("Label2")->text(), QStringLiteral("/data/x/"));
        QCOMPARE(f.child<QLabel>("Label13")->text(), QStringLiteral("Select * from Cust.DBF"));

        // The directory label starts the next browse; a text that is no path is an alias.
        f.files = {QStringLiteral("/data/x/b.db")};
        browse->click();
        QCOMPARE(f.requests.last().initialDir, QStringLiteral("/data/x/"));
        main.N2Click();
        f.child<QRadioButton>("RB6")->setChecked(true);
        // The text nosuchalias matches no alias. When path mode returns, there is no alias
        // directory to take.
        f.child<QComboBox>("ComboBox1")->setEditText(QStringLiteral("nosuchalias"));
        f.child<QRadioButton>("RB5")->setChecked(true);
        f.files = {QString()};
        f.child<QPushButton>("Button2")->click();
        QCOMPARE(f.requests.last().initialDir, QStringLiteral("//"));  // the fallback and "/"
    }

    // The notice appears at the first key typed into Edit2 in each window. Later keys in the same
    // window add nothing, and a new window shows it once more.
    void tableNoticeOncePerWindow()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        main.N2Click();
        auto* edit = f.child<QLineEdit>("Edit2");
        QTest::keyClicks(edit, "ab");
        QCOMPARE(edit->text(), QStringLiteral("ab"));  // the key is typed as usual
        // The notice is recorded as title, text and button count joined by '|', with 0 buttons
        // here.
        const QString notice = sw::catalogue(sw::kMsgAttention) + "|" +
                               sw::catalogue(sw::kMsgFileShouldBeCreated) + "|0";
        QCOMPARE(f.messages, QStringList(notice));
        QVERIFY(f.active()->tableNoticeShown());
        main.N2Click();
        QTest::keyClicks(f.child<QLineEdit>("Edit2"), "c");
        // One key typed in the second window gives one more notice, for two in all.
        QCOMPARE(f.messages, QStringList({notice, notice}));
    }

    void rangeEditsTakeDigits()
    {
        DeskFixture f;
        openSaved(f);
        for (const char* name : {"Edit3", "Edit4"}) {
            auto* edit = f.child<QLineEdit>(name);
            edit->clear();
            // In '1a2-3.45x6' the letters, the minus and the dot are refused. The 5 and the 6 come
            // after four digits are already in, so only 1234 remains.
            QTest::keyClicks(edit, "1a2-3.45x6");
            QCOMPARE(edit->text(), QStringLiteral("1234"));  // digits only, at most four
            // Backspace still works on a full edit.
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QStringLiteral("123"));
            edit->setText(QStringLiteral("7z"));  // pasted text is not filtered
            QCOMPARE(edit->text(), QStringLiteral("7z"));
        }
    }

    // Edit5 sits 5 pixels to the right of Label13. A longer table name widens the head and moves
    // the condition, but it keeps its width. Only a panel resize changes the width.
    void conditionFollowsTheSelectHead()
    {
        DeskFixture f;
        openSaved(f);
        auto* head = f.child<QLabel>("Label13");
        auto* condition = f.child<QLineEdit>("Edit5");
        auto* panel = f.child<QWidget>("Panel6");
        const int width = condition->width();
        f.child<QLineEdit>("Edit2")->setText(QStringLiteral("a_much_longer_table_name.dbf"));
        QCOMPARE(condition->x(), head->x() + head->width() + 5);
        QCOMPARE(condition->width(), width);  // only a resize changes the width
        // After the resize the width is the panel width less the edit's x and 90. For example, a
        // 600-pixel panel with the edit at x 200 gives 310.
        panel->resize(panel->width() + 100, panel->height());
        QCOMPARE(condition->width(), panel->width() - condition->x() - 90);

        auto* sql = f.child<QCheckBox>("CheckBox1");
        QVERIFY(sql->isEnabled());
        // The SQL check box enables and disables the head and the condition together.
        sql->setChecked(true);
        QVERIFY(head->isEnabled() && condition->isEnabled());
        sql->setChecked(false);
        QVERIFY(!head->isEnabled() && !condition->isEnabled());
    }

    // The start of the template builder is checked through four outcomes in turn: a recorded
    // start, a failed start, a failed check and an unsaved new report.
    void blankBuilderStart()
    {
        DeskFixture f;
        TForm1* w = openSaved(f);
        TMainForm& main = *f.form;
        // The sibling folder is set to bin under the test's folder, so the recorded program path
        // is known in advance.
        main.setSiblingDir(f.path(QStringLiteral("bin")));
        main.N12Click();
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.starts.size(), 1);
        QCOMPARE(f.starts.first().first, f.path(QStringLiteral("bin/blankmaker")));
        QCOMPARE(f.starts.first().second, QStringList(w->fileName()));
        // After the start, the definition's BLANKMAKER section holds TForm=TMainForm.
        QCOMPARE(sw::IniFile(w->fileName())
                     .readString(QStringLiteral("BLANKMAKER"), QStringLiteral("TForm")),
                 QStringLiteral("TMainForm"));
        QVERIFY(main.isMinimized());
        QVERIFY(!main.isEnabled());
        // WMBuilderClosed is called by hand here, so the window is restored before the next case
        // begins.
        main.WMBuilderClosed();

        // A failed start restores the window, leaves it enabled and names the program it tried.
        f.startSucceeds = false;
        main.N12Click();
        QVERIFY(!main.isMinimized());
        QVERIFY(main.isEnabled());
        QCOMPARE(
            f.messages,
            QStringList(sw::catalogue(sw::kMsgError) + "|" + sw::catalogue(sw::kMsgFileNotFound) +
                        "\n" + f.path(QStringLiteral("bin/blankmaker")) + ": no such file|1"));
        f.messages.clear();

        // A failed check shows its message and starts nothing.
        f.child<QLineEdit>("Edit2")->setText(QStringLiteral("  "));
        // The earlier start is cleared, so the empty check below shows that this click started
        // nothing.
        f.starts.clear();
        main.N12Click();
        QCOMPARE(f.messages, QStringList(sw::catalogue(sw::kMsgError) + "|" +
                                         sw::catalogue(sw::kMsgDatabaseNotDefined) + "|1"));
        QVERIFY(f.starts.isEmpty());
        QVERIFY(main.isEnabled());

        // A new report has no file yet, so the start is refused with the save-the-report notice.
        main.N2Click();
        f.messages.clear();
        main.N12Click();
        QCOMPARE(f.messages, QStringList(sw::catalogue(sw::kMsgAttention) + "|" +
                                         sw::catalogue(sw::kMsgSaveTheReport) + "|1"));
    }

    // The starter runs a shell that exits with 3 and sends no window message. No WMBuilderClosed
    // is called, so the window must re-enable itself within 30 seconds.
    void builderEndingWithoutMessage()
    {
        DeskFixture f;
        openSaved(f);
        TMainForm& main = *f.form;
        // A template builder that ends at once and says nothing.
        main.setProgramStarter([](const QString&, const QStringList&, qint64* pid) {
            return QProcess::startDetached(QStringLiteral("/bin/sh"), {"-c", "exit 3"}, QString(),
                                           pid);
        });
        main.N12Click();
        QVERIFY(!main.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(main.isEnabled(), 30000);
        QVERIFY(!main.isMinimized());
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
