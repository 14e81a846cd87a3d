// SPDX-License-Identifier: MIT
// The main window: New, Open, load, Save, Save as, recent files, the Windows menu, settings, the
// template builder's messages, Generate Report and closing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>
#include <thread>

#include "core/ext2.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "desk/helpwindow.h"
#include "deskfixture.h"
#include "desktop/windowchannel.h"

using namespace desk;

namespace {

// Builds a message in the form the fixture records it: the catalogue title, the text and the
// button count joined by '|'. For example, msg(kMsgFileNotFound, path, 1) gives that catalogue
// text, then |path|1.
QString msg(int title, const QString& text, int buttons)
{
    return sw::catalogue(title) + QLatin1Char('|') + text + QLatin1Char('|') +
           QString::number(buttons);
}

// The five controls that follow whether a report is open.
QList<bool> reportControls(const TMainForm& main)
{
    // The tool buttons come first and the actions after them. Index 2 is therefore SB16 and index
    // 4 is N16, which generateIsDisabledWhileItsGeneratorRuns relies on.
    QList<bool> states;
    for (const char* name : {"SB6", "SB12", "SB16"})
        states.append(main.findChild<QToolButton*>(QLatin1String(name))->isEnabled());
    for (const char* name : {"N12", "N16"})
        states.append(main.findChild<QAction*>(QLatin1String(name))->isEnabled());
    return states;
}

// These are the expected lists when all five report controls are on, or all off.
const QList<bool> kAllOn{true, true, true, true, true};
const QList<bool> kAllOff{false, false, false, false, false};

}  // namespace

// Each slot builds its own local fixture. Most slots drive the main window through its click
// handlers and read files back with sw::IniFile or sw::readDeskDefinition.
class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // With no report open, the five report controls are off while N6 stays on. The recent-file and
    // window items are hidden.
    void startState()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        QCOMPARE(main.windowTitle(), QStringLiteral("Sheetwise Builder 2.5 D5"));
        QCOMPARE(reportControls(main), kAllOff);
        QVERIFY(main.findChild<QAction*>(QStringLiteral("N6"))->isEnabled());
        QCOMPARE(main.findChild<QToolButton*>(QStringLiteral("SB12"))->toolTip(),
                 QStringLiteral("Blank Build"));
        for (const char* name : {"N11", "N21", "N31", "N41", "NLine", "N15", "N91"})
            QVERIFY2(!main.findChild<QAction*>(QLatin1String(name))->isVisible(), name);
        // The background picture is a 47x26 image at 24 bits. The MDI area uses it as its texture.
        const QImage picture = TMainForm::backgroundPicture();
        QCOMPARE(picture.size(), QSize(47, 26));
        QCOMPARE(picture.depth(), 24);
        QCOMPARE(main.mdiArea()->background().textureImage().size(), QSize(47, 26));

        auto* exit = main.findChild<QPushButton*>(QStringLiteral("ExplorerButton1"));
        QCOMPARE(exit->text(), QStringLiteral("  Exit"));
        QVERIFY(exit->isFlat());
        // The flat Exit button hides the main window.
        exit->click();
        QVERIFY(!main.isVisible());
    }

    // Two clicks of N2Click give No Name 2. Its name shows in the title, the file name and Edit1,
    // with the default range 1 to 10 and path mode.
    void newNamesAndControls()
    {
        DeskFixture f;
        f.writeFile(QStringLiteral("config/sw_alias.ini"),
                    "[SHOP]\nPATH=/srv/shop\n[ARCHIVE]\nPATH=/srv/arc\n");
        TMainForm& main = f.create();
        main.N2Click();
        main.N2Click();
        TForm1* w = f.active();
        QCOMPARE(w->windowTitle(), QStringLiteral("No Name 2"));
        QCOMPARE(w->fileName(), QStringLiteral("No Name 2"));
        QCOMPARE(f.child<QLineEdit>("Edit1")->text(), QStringLiteral("No Name 2"));
        QCOMPARE(f.child<QLineEdit>("Edit3")->text(), QStringLiteral("1"));
        QCOMPARE(f.child<QLineEdit>("Edit4")->text(), QStringLiteral("10"));
        QCOMPARE(f.child<QLabel>("Label13")->text(), QStringLiteral("Select * from "));
        for (const char* name : {"CheckBox1", "Label13", "Edit5"})
            QVERIFY2(!f.child<QWidget>(name)->isEnabled(), name);
        for (const char* name : {"RB1", "RB3", "RB5"})
            QVERIFY2(f.child<QRadioButton>(name)->isChecked(), name);
        // Two aliases are loaded from sw_alias.ini. ARCHIVE is item 0 although SHOP is written
        // first, and no alias is selected.
        auto* aliases = f.child<QComboBox>("ComboBox1");
        QCOMPARE(aliases->count(), 2);
        QCOMPARE(aliases->itemText(0), QStringLiteral("ARCHIVE"));
        QCOMPARE(aliases->currentText(), QString());
        QVERIFY(w->modState() == ModState::msNew);
        QVERIFY(w->isMaximized());
        QCOMPARE(reportControls(main), kAllOn);

        // After a window closes, New counts again: two open reports may share a name.
        main.findChild<QMdiArea*>()->subWindowList().first()->close();  // "No Name 1", unsaved
        QCOMPARE(main.editorCount(), 1);
        main.N2Click();
        QCOMPARE(f.active()->fileName(), QStringLiteral("No Name 2"));
    }

    // Four opens run in a row: a missing file, a read-only file, a good file, and the good file
    // again.
    void openRefusals()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString good = f.writeFile(QStringLiteral("good.pr"), "[REPORT]\nName=Good\n");
        const QString readOnly = f.writeFile(QStringLiteral("ro.pr"), "[REPORT]\nName=RO\n");
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const QString missing = f.path(QStringLiteral("gone.pr"));

        // The chosen files are queued in order, one for each N3Click.
        f.files = {missing, readOnly, good, good};
        for (int i = 0; i < 4; ++i)
            main.N3Click();
        QCOMPARE(f.messages,
                 QStringList({msg(sw::kMsgFileNotFound, missing, 1),
                              msg(sw::kMsgFileNotFound,
                                  readOnly + "\nThe file is read-only: a report definition "
                                             "is opened for saving too. Make it writable, "
                                             "or open a copy of it.",
                                  1),
                              msg(sw::kMsgFileAlreadyOpen, good, 1)}));
        // Only the good file opened. Each of the three refusals left one message.
        QCOMPARE(main.editorCount(), 1);
        QVERIFY(!QFile::exists(missing));  // opening never creates the file
        QCOMPARE(f.requests.first().filter, QStringLiteral("Files report (*.pr)"));
        // LastDir becomes the chosen files' folder with a slash. The recent list is newest first:
        // choosing good a second time added no second entry, so the fourth slot stays empty.
        QCOMPARE(main.state().LastDir, f.dir.path() + QLatin1Char('/'));
        // Every chosen file is a recent file, whatever came of the load.
        QCOMPARE(main.state().recent.entries(), QStringList({good, readOnly, missing, QString()}));
        QCOMPARE(reportControls(main), kAllOn);
    }

    // The first row sets every key in path mode. The second uses alias mode with View=2 and
    // List=7, which are not 1, so it selects neither columnar nor several.
    void loadSetsControls_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("path mode, columnar, several") << QByteArray(
            "[REPORT]\nExcel=/t/a.xls\nName=Sales\nDB=orders.dbf\nAlias=0\nPath=/data/\n"
            "View=1\nList=1\nEXCEL FORM=1\nFrom=3\nTo=40\n[SQL]\nOnOff=1\nSQL=where QTY > 1\n"
            "Select=Select * from orders.dbf\n");
        QTest::newRow("alias mode, defaults") << QByteArray(
            "[REPORT]\nAlias=1\nPath=SHOP\nDB=items\nView=2\nList=7\n[SQL]\nSelect=S\n");
    }
    // Every control is compared with what sw::readDeskDefinition reads from the same file. The
    // report is then saved, and View and List must come back reduced to 0 or 1.
    void loadSetsControls()
    {
        QFETCH(QByteArray, text);
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"), text);
        QVERIFY(main.OpenReport(file));
        TForm1* w = f.active();
        QVERIFY(w->modState() == ModState::msSaved);
        QCOMPARE(w->windowTitle(), QStringLiteral("r.pr"));
        QCOMPARE(w->fileName(), file);
        QVERIFY(f.child<QCheckBox>("CheckBox1")->isEnabled());
        const sw::DeskDefinition d = sw::readDeskDefinition(file);
        QCOMPARE(w->templatePath(), d.excel);
        QCOMPARE(f.child<QLabel>("Label3")->text(), d.excel);
        QCOMPARE(f.child<QLineEdit>("Edit1")->text(), d.name);
        QCOMPARE(f.child<QRadioButton>("RB6")->isChecked(), d.alias);
        QCOMPARE(f.child<QComboBox>("ComboBox1")->isHidden(), !d.alias);
        QCOMPARE(f.child<QLineEdit>("Edit2")->isHidden(), d.alias);
        if (d.alias) {
            QCOMPARE(f.child<QComboBox>("ComboBox1")->currentText(), d.path);
            QCOMPARE(f.child<QComboBox>("ComboBox2")->currentText(), d.db);
            QCOMPARE(f.child<QComboBox>("ComboBox2")->count(), 0);  // filled on a change only
            QCOMPARE(f.child<QLineEdit>("Edit2")->text(), QString());
            QCOMPARE(f.child<QLabel>("Label2")->text(), QString());
        } else {
            QCOMPARE(f.child<QLabel>("Label2")->text(), d.path);
            QCOMPARE(f.child<QLineEdit>("Edit2")->text(), d.db);
        }
        // Only the value 1 selects the columnar report and the several sheets.
        QCOMPARE(f.child<QRadioButton>("RB2")->isChecked(), d.view == 1);
        QCOMPARE(f.child<QRadioButton>("RB4")->isChecked(), d.list == 1);
        // Several is disabled exactly when View is 1.
        QCOMPARE(f.child<QRadioButton>("RB4")->isEnabled(), d.view != 1);
        QCOMPARE(w->excelForm(), d.excelForm);
        QCOMPARE(f.child<QLineEdit>("Edit3")->text(), QString::number(d.from));
        QCOMPARE(f.child<QLineEdit>("Edit4")->text(), QString::number(d.to));
        QCOMPARE(f.child<QCheckBox>("CheckBox1")->isChecked(), d.onOff);
        QCOMPARE(f.child<QLabel>("Label13")->isEnabled(), d.onOff);
        QCOMPARE(f.child<QLineEdit>("Edit5")->isEnabled(), d.onOff);
        QCOMPARE(f.child<QLineEdit>("Edit5")->text(), d.sql);
        auto* head = f.child<QLabel>("Label13");
        QCOMPARE(head->text(), d.select);
        // The condition edit is placed 5 pixels past the select head at load, just as after an
        // edit.
        QCOMPARE(f.child<QLineEdit>("Edit5")->x(), head->x() + head->width() + 5);

        // Saving writes back what was loaded: List 1 stays even though "Several" is disabled.
        main.N6Click();
        const sw::DeskDefinition saved = sw::readDeskDefinition(file);
        // For example, List=7 saves as 0 and List=1 saves as 1. View follows the same rule.
        QCOMPARE(saved.list, d.list == 1 ? 1 : 0);
        QCOMPARE(saved.view, d.view == 1 ? 1 : 0);
        QCOMPARE(saved.excelForm, d.excelForm);
        QCOMPARE(saved.path, d.path);
        QCOMPARE(saved.db, d.db);
        QCOMPARE(saved.select, d.select);
    }

    // A damaged definition loads what it can: junk lines are skipped, bad numbers take the
    // defaults, long values are cut; nothing crashes or hangs.
    void damagedDefinitions_data()
    {
        // from is Edit3's expected text. name goes through left(225) below, so the long row
        // expects 225 characters in Edit1.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::newRow("empty") << QByteArray() << ""
                               << "1";
        // The explicit length 29 covers the whole text. The literal starts with a zero byte, which
        // would end it at once without a length. The From=7 after the junk still loads.
        QTest::newRow("binary junk before the section")
            << QByteArray("\x00\xff\xfe[\x01]\n=\n\x00=\x00\n[REPORT]\nFrom=7\n", 29) << ""
            << "7";
        QTest::newRow("truncated header") << QByteArray("[REPORT]\nName=A\n[SQ") << "A"
                                          << "1";
        // Only From is checked: twenty digits do not fit, so it takes the default 1.
        QTest::newRow("huge numbers")
            << QByteArray("[REPORT]\nFrom=99999999999999999999\nTo=-5\nView=0x7fffffff\n") << ""
            << "1";
        // 0x10 is read as 16, so a hex prefix is accepted. The settings test reads Height=0x1f4 as
        // 500 in the same way.
        QTest::newRow("hex from") << QByteArray("[REPORT]\nFrom=0x10\n") << ""
                                  << "16";
        QTest::newRow("long name") << QByteArray("[REPORT]\nName=" + QByteArray(3000000, 'n'))
                                   << QString(2047, QLatin1Char('n')) << "1";
    }
    // Every row opens and stays msSaved, whatever was skipped or cut.
    void damagedDefinitions()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, from);
        DeskFixture f;
        TMainForm& main = f.create();
        QVERIFY(main.OpenReport(f.writeFile(QStringLiteral("bad.pr"), text)));
        QCOMPARE(f.child<QLineEdit>("Edit1")->text(), name.left(225));
        QCOMPARE(f.child<QLineEdit>("Edit3")->text(), from);
        QVERIFY(f.active()->modState() == ModState::msSaved);
    }

    // A file without a REPORT section (binary junk, UTF-16 text) is no definition: the open says
    // so, naming the file, and opens no empty report that a save would write into it.
    void filesThatAreNoDefinitions_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\x01]\n=\n\x00=\x00\n", 13);
        const QString utf16 = QStringLiteral("[REPORT]\r\nName=Sales\r\n");
        // The UTF-16 text holds a REPORT section in its characters, but the open finds none in the
        // bytes and refuses it like the junk.
        QTest::newRow("UTF-16 text")
            << QByteArray("\xff\xfe", 2) +
                   QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
        QTest::newRow("another INI file") << QByteArray("[Desktop Entry]\nName=x\n");
    }
    void filesThatAreNoDefinitions()
    {
        QFETCH(QByteArray, text);
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("junk.pr"), text);
        QVERIFY(!main.OpenReport(file));
        QCOMPARE(f.messages,
                 QStringList(msg(sw::kMsgError,
                                 file + ": the report definition has no [REPORT] section", 1)));
        QCOMPARE(main.editorCount(), 0);
        // The refused file is left byte for byte as it was written.
        QCOMPARE(DeskFixture::read(file), text);
    }

    // The chosen name sales has no extension. The definition is written as sales.pr, and its
    // template is set to sales.xls beside it.
    void saveAsWritesTheKeysInOrder()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        main.N2Click();
        f.child<QLineEdit>("Edit2")->setText(QStringLiteral("t.dbf"));
        f.files = {f.path(QStringLiteral("sales"))};
        main.N6Click();  // a new report saves through Save as
        const QString file = f.path(QStringLiteral("sales.pr"));
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests.first().title, QStringLiteral("Save Report"));
        QVERIFY(f.requests.first().kind == FileRequest::Save);
        const QString xls = f.path(QStringLiteral("sales.xls"));
        // A fresh file gets the REPORT keys from Excel to To, then the SQL section with OnOff, SQL
        // and Select. Path is empty because no folder was chosen in path mode.
        QCOMPARE(DeskFixture::read(file),
                 QByteArray("[REPORT]\nExcel=" + xls.toLocal8Bit() +
                            "\nName=No Name 1\nAlias=0\nPath=\nDB=t.dbf\nView=0\nList=0\n"
                            "EXCEL FORM=0\nFrom=1\nTo=10\n[SQL]\nOnOff=0\nSQL=\n"
                            "Select=Select * from t.dbf\n"));
        TForm1* w = f.active();
        QVERIFY(w->modState() == ModState::msSaved);
        QCOMPARE(w->fileName(), file);
        QCOMPARE(w->windowTitle(), QStringLiteral("sales.pr"));
        QCOMPARE(w->templatePath(), xls);
        QCOMPARE(f.child<QLabel>("Label3")->text(), xls);
        // The saved file becomes recent entry 1. N11 shows its name and the separator NLine
        // appears.
        QCOMPARE(main.state().recent.entry(1), file);
        auto* first = main.findChild<QAction*>(QStringLiteral("N11"));
        QVERIFY(first->isVisible());
        QCOMPARE(first->text(), QStringLiteral("sales.pr"));
        QVERIFY(main.findChild<QAction*>(QStringLiteral("NLine"))->isVisible());

        // Cancelling the dialog changes nothing.
        main.N7Click();
        QCOMPARE(w->fileName(), file);
    }

    // The leading comment line, FormSize and BLANKMAKER keep their places, and the CRLF line ends
    // stay. REPORT is rewritten with all its keys, and the SQL section, which was absent, is added
    // at the end.
    void saveKeepsOtherSections()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(
            QStringLiteral("old.pr"),
            "; kept\r\n[FormSize]\r\nROW=4\r\nCOL=3\r\n[REPORT]\r\nName=Old\r\nExcel=/x.xls\r\n"
            "[BLANKMAKER]\r\nTForm=TMainForm\r\n");
        QVERIFY(main.OpenReport(file));
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("New"));
        QVERIFY(f.active()->modState() == ModState::msModified);
        main.N6Click();
        // Excel comes back as old.xls beside the definition, not as the /x.xls that was read.
        const QByteArray x = QFile::encodeName(f.path(QStringLiteral("old.xls")));
        QCOMPARE(DeskFixture::read(file),
                 QByteArray("; kept\r\n[FormSize]\r\nROW=4\r\nCOL=3\r\n[REPORT]\r\nName=New\r\n"
                            "Excel=" +
                            x +
                            "\r\nAlias=0\r\nPath=\r\nDB=\r\nView=0\r\nList=0\r\n"
                            "EXCEL FORM=0\r\nFrom=1\r\nTo=1\r\n[BLANKMAKER]\r\nTForm=TMainForm\r\n"
                            "[SQL]\r\nOnOff=0\r\nSQL=\r\nSelect=\r\n"));
        QVERIFY(f.active()->modState() == ModState::msSaved);
    }

    // The file is made read-only after the load, so Save fails with a single error that names the
    // file. The window stays msModified.
    void refusedSaveKeepsTheEdits()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nName=A\n");
        QVERIFY(main.OpenReport(file));
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("B"));
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        main.N6Click();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().startsWith(sw::catalogue(sw::kMsgError) + QLatin1Char('|')));
        QVERIFY(f.messages.first().contains(file));
        QVERIFY(f.active()->modState() == ModState::msModified);

        // Asked on close, the refused save keeps the window open.
        f.answers = {1};
        QVERIFY(!f.active()->close());
        QCOMPARE(main.editorCount(), 1);
    }

    // MENU slots 1 to 4 in sw_desk.ini map to N11, N21, N31 and N41. The empty slot 3 hides N31
    // while slot 4 still shows.
    void recentFilesAtStartAndClick()
    {
        DeskFixture f;
        const QString a = f.writeFile(QStringLiteral("a.pr"), "[REPORT]\nName=A\n");
        const QString gone = f.path(QStringLiteral("gone.pr"));
        const QString c = f.writeFile(QStringLiteral("c.pr"), "[REPORT]\nName=C\n");
        f.writeFile(QStringLiteral("config/sw_desk.ini"),
                    "[MENU]\n1=" + QFile::encodeName(gone) + "\n2=" + QFile::encodeName(a) +
                        "\n3=\n4=" + QFile::encodeName(c) + "\n");
        TMainForm& main = f.create();
        const auto item = [&](const char* name) {
            return main.findChild<QAction*>(QLatin1String(name));
        };
        QCOMPARE(item("N11")->text(), QStringLiteral("gone.pr"));
        QCOMPARE(item("N21")->text(), QStringLiteral("a.pr"));
        QVERIFY(!item("N31")->isVisible());
        QVERIFY(item("N41")->isVisible());
        QVERIFY(item("NLine")->isVisible());
        // The tag property carries the slot number, so N41 holds 4.
        QCOMPARE(item("N41")->property("tag").toInt(), 4);

        item("N11")->trigger();  // the file is gone: entry 0, the list stays
        QCOMPARE(f.messages, QStringList(msg(sw::kMsgFileNotFound, gone, 1)));
        QCOMPARE(main.editorCount(), 0);
        item("N41")->trigger();  // opens, without reordering the list
        QCOMPARE(f.active()->fileName(), c);
        QCOMPARE(main.state().recent.entries(), QStringList({gone, a, QString(), c}));

        // A new recent file pushes the others down and the last one out.
        main.AddRecentFile(f.path(QStringLiteral("d.pr")));
        QCOMPARE(main.state().recent.entries(),
                 QStringList({f.path(QStringLiteral("d.pr")), gone, a, QString()}));
        // Entry 1 has moved to slot 2, so N21 now shows gone.pr. The empty entry is now in slot 4,
        // so N41 hides.
        QCOMPARE(item("N21")->text(), QStringLiteral("gone.pr"));
        QVERIFY(!item("N41")->isVisible());
    }

    // Ten new windows are opened, and the menu lists nine. The newest, No Name 10, comes first
    // with tag 0, down to No Name 2 with tag 8. No Name 1 is left out.
    void windowsMenuListsNine()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        for (int i = 0; i < 10; ++i)
            main.N2Click();
        main.N14Click();
        const char* names[] = {"N15", "N22", "N32", "N42", "N51", "N61", "N71", "N81", "N91"};
        for (int i = 0; i < 9; ++i) {
            QAction* item = main.findChild<QAction*>(QLatin1String(names[i]));
            QVERIFY(item->isVisible());
            QCOMPARE(item->property("tag").toInt(), i);
            // Active first, then back through the order the windows were active in.
            QCOMPARE(item->text(), QStringLiteral("No Name %1").arg(10 - i));
        }
        // N42 has tag 3, which is No Name 7 (10 - 3). Triggering it activates that window, which
        // then leads the list.
        main.findChild<QAction*>(QStringLiteral("N42"))->trigger();
        QCOMPARE(f.active()->fileName(), QStringLiteral("No Name 7"));
        main.N14Click();
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("N15"))->text(),
                 QStringLiteral("No Name 7"));

        // With one window left, only one item shows.
        f.answers.clear();
        // No answers are queued, so each close question gets the no answer, as in
        // closeQuestionAndLastWindow. The unsaved new windows close without files.
        while (main.editorCount() > 1)
            main.N4Click();
        main.N14Click();
        QVERIFY(main.findChild<QAction*>(QStringLiteral("N15"))->isVisible());
        QVERIFY(!main.findChild<QAction*>(QStringLiteral("N22"))->isVisible());
    }

    // Height=0x1f4 is read as 500, so the window starts at 700x500. The Other section is unknown
    // to the program and must survive the exit.
    void settingsReadAtStartWrittenAtExit()
    {
        DeskFixture f;
        const QString ini = f.path(QStringLiteral("config/sw_desk.ini"));
        f.writeFile(QStringLiteral("config/sw_desk.ini"),
                    "[MainForm]\nWidth=700\nHeight=0x1f4\nLeft=5\nTop=6\n[EXCEL]\nShow=1\n"
                    "[DIALOG]\nOpen=/data/reports/\n[Other]\nx=1\n");
        TMainForm& main = f.create();
        QCOMPARE(main.size(), QSize(700, 500));
        QVERIFY(main.findChild<QAction*>(QStringLiteral("Show"))->isChecked());
        QCOMPARE(main.state().LastDir, QStringLiteral("/data/reports/"));
        // StartDir is the working directory at start.
        QCOMPARE(main.state().StartDir, QDir::currentPath());

        main.findChild<QAction*>(QStringLiteral("Show"))->trigger();  // written at once
        QCOMPARE(sw::IniFile(ini).readString(QStringLiteral("EXCEL"), QStringLiteral("Show")),
                 QStringLiteral("0"));

        // At exit the settings are written before the first window asks its question.
        main.N2Click();
        main.resize(640, 480);
        QByteArray atQuestion;
        // The dialog function copies the settings file at the moment the close question comes,
        // then answers 2, which is no.
        main.setDialogFunction([&](const QString&, const QString&, int, int) {
            atQuestion = DeskFixture::read(ini);
            return 2;
        });
        QVERIFY(main.close());
        // Width=640 is already in the file at the question, so the settings were written before
        // any window was asked.
        QVERIFY(atQuestion.contains("Width=640"));
        const sw::IniFile s(ini);
        QCOMPARE(s.readInteger(QStringLiteral("MainForm"), QStringLiteral("Height"), 0), 480);
        QCOMPARE(s.readString(QStringLiteral("DIALOG"), QStringLiteral("Open")),
                 QStringLiteral("/data/reports/"));
        // MENU is written with all four keys even though no recent file was added.
        QCOMPARE(s.keyNames(QStringLiteral("MENU")), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(s.readString(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("1"));
    }

    // The config folder loses its write permission, so writing the settings at exit fails.
    void readOnlySettingsFolderStillExits()
    {
        DeskFixture f;
        const QString config = f.path(QStringLiteral("config"));
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nName=Old\n");
        QVERIFY(main.OpenReport(file));
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("Renamed"));
        QVERIFY(QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The guard gives write permission back on every way out of the slot, failed checks
        // included, because files cannot be removed from a folder that lacks it.
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(
                config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        // The settings' write error, then the report's own question: OK, but its file refuses
        // the save too, and the report stays open with its edits.
        f.answers = {1, 1};
        // The report file is made read-only too, so the save that follows the OK answer fails.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        QVERIFY2(!main.close(), qPrintable(f.messages.join(" // ")));
        // There are three messages: the settings error naming the folder, the save question, and
        // then the refused save.
        QCOMPARE(f.messages.size(), 3);
        QVERIFY(f.messages.at(0).startsWith(sw::catalogue(sw::kMsgError) + '|'));
        QVERIFY2(f.messages.at(0).contains(config), qPrintable(f.messages.at(0)));
        QVERIFY(f.messages.at(1).startsWith(sw::catalogue(sw::kMsgSaveQuestion) + '|'));
        QVERIFY(main.isVisible());

        // The next Exit says nothing more of the settings and ends.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.messages.clear();
        f.answers = {2};  // do not save
        QVERIFY(main.close());
        // Only the save question appears: the settings error is not shown a second time.
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.at(0).startsWith(sw::catalogue(sw::kMsgSaveQuestion) + '|'));
        QVERIFY(!main.isVisible());
    }

    // Three new windows are cascaded in a main window at its design size. Each must fit the MDI
    // viewport, none may be maximised, and each must have its own corner.
    void cascadedWindowsFitTheMainWindow()
    {
        DeskFixture f;
        TMainForm& main = f.create();  // the design size: smaller than an editor's strips
        for (int i = 0; i < 3; ++i)
            main.N2Click();
        QMdiSubWindow* active = main.mdiArea()->activeSubWindow();
        main.findChild<QAction*>(QStringLiteral("Cascade1"))->trigger();
        const QRect area = main.mdiArea()->viewport()->rect();
        QList<QPoint> corners;
        for (QMdiSubWindow* window : main.mdiArea()->subWindowList()) {
            QVERIFY(!window->isMaximized());
            QVERIFY2(area.contains(window->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(window->x())
                                                                       .arg(window->y())
                                                                       .arg(window->width())
                                                                       .arg(window->height())));
            corners << window->pos();
        }
        QCOMPARE(QSet<QPoint>(corners.begin(), corners.end()).size(), 3);  // each one offset
        // The active window stays active, on top of the cascade.
        QCOMPARE(main.mdiArea()->activeSubWindow(), active);
        // The active window's top-left is the largest in both x and y, so it sits last in the
        // cascade.
        for (const QPoint& corner : corners)
            QVERIFY(corner.x() <= active->x() && corner.y() <= active->y());
    }

    // ink adds, over every pixel, the distance of its gray level from the face. An enabled button
    // must show more than twice the ink of its disabled look.
    void disabledToolButtonsLookDisabled()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        // How much a button's picture stands out from its face.
        const auto ink = [](QWidget* button) {
            const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The top-left pixel is taken as the face colour.
            const QRgb face = image.pixel(0, 0);
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += qAbs(qGray(image.pixel(x, y)) - qGray(face));
            return sum;
        };
        const char* names[] = {"SB6", "SB12", "SB16"};
        QList<qint64> disabled;
        for (const char* name : names) {
            auto* button = main.findChild<QToolButton*>(QLatin1String(name));
            QVERIFY(!button->isEnabled());
            disabled << ink(button);
        }
        main.N2Click();
        for (int i = 0; i < 3; ++i) {
            auto* button = main.findChild<QToolButton*>(QLatin1String(names[i]));
            QVERIFY(button->isEnabled());
            const qint64 enabled = ink(button);
            // For example, 1000 when disabled needs more than 2000 when enabled.
            QVERIFY2(disabled.at(i) * 2 < enabled,
                     qPrintable(QStringLiteral("%1: %2 disabled, %3 enabled")
                                    .arg(names[i])
                                    .arg(disabled.at(i))
                                    .arg(enabled)));
        }
    }

    // With no settings file written by the test, the window has the size 551x343, Show is off and
    // LastDir is empty.
    void settingsDefaults()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        QCOMPARE(main.size(), QSize(551, 343));
        QVERIFY(!main.findChild<QAction*>(QStringLiteral("Show"))->isChecked());
        QCOMPARE(main.state().LastDir, QString());
    }

    // The program choice is written at once to EXCEL/Program, as libreoffice for
    // ProgramLibreOffice. The checked item is read from the file again each time the N17 menu is
    // about to show.
    void spreadsheetProgramChoice()
    {
        DeskFixture f;
        const QString ini = f.path(QStringLiteral("config/sw_desk.ini"));
        TMainForm& main = f.create();
        auto* builtin = main.findChild<QAction*>(QStringLiteral("ProgramBuiltin"));
        auto* calc = main.findChild<QAction*>(QStringLiteral("ProgramLibreOffice"));
        QVERIFY(builtin && calc);
        QVERIFY(builtin->isChecked());  // the default
        calc->trigger();                // written at once
        QCOMPARE(sw::IniFile(ini).readString(QStringLiteral("EXCEL"), QStringLiteral("Program")),
                 QStringLiteral("libreoffice"));
        QVERIFY(calc->isChecked() && !builtin->isChecked());
        // an edit by hand shows when the menu opens
        QVERIFY(sw::IniFile(ini).writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"),
                                             QStringLiteral("builtin")));
        emit main.findChild<QMenu*>(QStringLiteral("N17"))->aboutToShow();
        QVERIFY(builtin->isChecked());
    }

    // The close question wraps the report name in << >> and offers 2 buttons. An empty answer
    // queue gives no.
    void closeQuestionAndLastWindow()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nName=Old\n");
        QVERIFY(main.OpenReport(file));
        main.N2Click();
        // Unsaved new report, answer NO: closes without a file; one window is left.
        main.N4Click();
        QCOMPARE(f.messages, QStringList(msg(sw::kMsgSaveQuestion, "<< No Name 2 >>", 2)));
        QCOMPARE(main.editorCount(), 1);
        QCOMPARE(reportControls(main), kAllOn);

        // A saved report closes without a question; a modified one saves on OK.
        f.messages.clear();
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("Renamed"));
        // Answer 1 saves, so the file's name becomes Renamed. With no editor left, all five
        // controls go off.
        f.answers = {1};
        main.N4Click();
        QCOMPARE(f.messages, QStringList(msg(sw::kMsgSaveQuestion, "<< Renamed >>", 2)));
        QCOMPARE(sw::readDeskDefinition(file).name, QStringLiteral("Renamed"));
        QCOMPARE(main.editorCount(), 0);
        QCOMPARE(reportControls(main), kAllOff);

        // A new report whose Save as is cancelled stays open with its edits.
        main.N2Click();
        // OK on a new report goes through Save as. No file is queued, so that fails and close
        // returns false.
        f.answers = {1};
        QVERIFY(!f.active()->close());
        QCOMPARE(main.editorCount(), 1);
        f.messages.clear();
        // The saved report is reopened and closes without a question.
        main.OpenReport(file);
        QVERIFY(f.active()->close());  // saved: no question
        QVERIFY(f.messages.isEmpty());
    }

    // N4, N6 and N7 are off with no window open. After N2Click they are checked through the EXCEL1
    // menu's signal instead.
    void fileMenuFollowsTheWindows()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        auto* fileMenu = main.findChild<QMenu*>(QStringLiteral("N1"));
        emit fileMenu->aboutToShow();
        for (const char* name : {"N4", "N6", "N7"})
            QVERIFY2(!main.findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
        main.N2Click();
        emit main.findChild<QMenu*>(QStringLiteral("EXCEL1"))->aboutToShow();
        for (const char* name : {"N4", "N6", "N7"})
            QVERIFY2(main.findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    }

    // Generate is refused for a new report, which gets a save-the-report notice. For a modified
    // report it starts nothing. After Save it starts the generator.
    void generateReport()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        main.setSiblingDir(QStringLiteral("/opt/sw/bin"));
        main.N2Click();
        main.N16Click();
        // The notice uses kMsgSaveTheReport as its title and the report name as its text.
        QCOMPARE(f.messages, QStringList(msg(sw::kMsgSaveTheReport, "No Name 1", 1)));
        const QString file = f.writeFile(QStringLiteral("r y.pr"), "[REPORT]\nName=R\n");
        QVERIFY(main.OpenReport(file));
        f.child<QLineEdit>("Edit4")->setText(QStringLiteral("5"));
        main.N16Click();  // modified
        QVERIFY(f.starts.isEmpty());
        main.N6Click();
        main.N16Click();
        QCOMPARE(f.starts.size(), 1);
        // The program is SHEETFILL in the sibling folder set above.
        QCOMPARE(f.starts.first().first, QStringLiteral("/opt/sw/bin/SHEETFILL"));
        QCOMPARE(f.starts.first().second, QStringList(file));  // one argument, blanks and all
        QVERIFY(main.isEnabled());
    }

    // The real lookup, in a folder without the siblings (this test's own): each start says
    // which program file it tried and why, and the builder does not stay minimised or disabled.
    void missingSiblingsAreReported()
    {
        // With recordStarts off, both starts go to the real lookup. Here that is the test's own
        // application folder, which lacks the siblings.
        DeskFixture f;
        f.recordStarts = false;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"),
                                         "[REPORT]\nName=R\nPath=/data/\nDB=t.dbf\nExcel=/r.xls\n");
        QVERIFY(main.OpenReport(file));
        const QString dir = QCoreApplication::applicationDirPath();
        main.N16Click();
        main.N12Click();
        // Each message is the file-not-found catalogue line, a newline, then the program path that
        // was tried and the reason.
        const QString missing = sw::catalogue(sw::kMsgFileNotFound) + QLatin1Char('\n') + dir;
        QCOMPARE(f.messages,
                 QStringList({msg(sw::kMsgError, missing + "/SHEETFILL: no such file", 1),
                              msg(sw::kMsgError, missing + "/blankmaker: no such file", 1)}));
        QVERIFY(main.isEnabled());
        QVERIFY(!main.isMinimized());
    }

    // A template the template builder made elsewhere survives the next Save; once a workbook
    // exists beside the definition, Save points at it as always.
    void saveKeepsAnExistingTemplate()
    {
        // The template made/r.xls exists, so the first save keeps it. Once r.xls appears beside
        // r.pr, the next save points at that file.
        DeskFixture f;
        TMainForm& main = f.create();
        QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("made")));
        const QString made = f.writeFile(QStringLiteral("made/r.xls"), "PK");
        const QString file =
            f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nName=R\nExcel=" + made.toUtf8() + "\n");
        QVERIFY(main.OpenReport(file));
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("R2"));
        main.N6Click();
        QCOMPARE(sw::IniFile(file).readString(QStringLiteral("REPORT"), QStringLiteral("Excel")),
                 made);
        QCOMPARE(f.active()->templatePath(), made);
        const QString beside = f.writeFile(QStringLiteral("r.xls"), "PK");
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("R3"));
        main.N6Click();
        QCOMPARE(sw::IniFile(file).readString(QStringLiteral("REPORT"), QStringLiteral("Excel")),
                 beside);
    }

    // Save as under a new name takes the template (copied under the new derived name) and the
    // marked area along; a workbook already under that name is replaced only after a Yes.
    void saveAsUnderANewNameKeepsTemplateAndArea_data()
    {
        QTest::addColumn<bool>("targetThere");  // a workbook already has the new derived name
        QTest::addColumn<int>("answer");        // to the question about replacing it
        QTest::addColumn<bool>("saved");
        QTest::newRow("new name") << false << 2 << true;
        QTest::newRow("workbook there, replaced") << true << 1 << true;
        QTest::newRow("workbook there, kept: nothing saved") << true << 2 << false;
    }
    // Save as from old.pr to new writes new.pr and copies old.xls to new.xls. FormSize ROW 7 and
    // COL 3 are carried along.
    void saveAsUnderANewNameKeepsTemplateAndArea()
    {
        QFETCH(bool, targetThere);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        DeskFixture f;
        TMainForm& main = f.create();
        // The template bytes are compared after the copy, and old.xls must be unchanged.
        const QByteArray workbook("PK\3\4 the laid-out template");
        f.writeFile(QStringLiteral("old.xls"), workbook);
        const QString old =
            f.writeFile(QStringLiteral("old.pr"),
                        "[REPORT]\nName=R\nExcel=old.xls\nDB=t.dbf\n[FormSize]\nROW=7\nCOL=3\n");
        if (targetThere)
            f.writeFile(QStringLiteral("new.xls"), "someone else's");
        QVERIFY(main.OpenReport(old));
        f.files = {f.path(QStringLiteral("new"))};
        // For the replace question, 1 replaces and 2 keeps. In the new-name row the answer is
        // queued but never asked for.
        f.answers = {answer};
        main.N7Click();
        const QString copy = f.path(QStringLiteral("new.xls"));
        const QString file = f.path(QStringLiteral("new.pr"));
        if (targetThere)
            QCOMPARE(f.messages,
                     QStringList(msg(sw::kMsgAttention,
                                     copy +
                                         "\nThis workbook exists already. Replace it with a "
                                         "copy of " +
                                         f.path(QStringLiteral("old.xls")) + "?",
                                     2)));
        else
            QCOMPARE(f.messages, QStringList());
        QCOMPARE(QFileInfo::exists(file), saved);
        // When the workbook is kept, new.pr is not written, new.xls is untouched and the window
        // still shows old.pr.
        if (!saved) {
            QCOMPARE(DeskFixture::read(copy), QByteArray("someone else's"));
            QCOMPARE(f.active()->fileName(), old);
            return;
        }
        QCOMPARE(DeskFixture::read(copy), workbook);
        QCOMPARE(DeskFixture::read(f.path(QStringLiteral("old.xls"))), workbook);
        const sw::IniFile saved2(file);
        QCOMPARE(saved2.readString(QStringLiteral("REPORT"), QStringLiteral("Excel")), copy);
        QCOMPARE(saved2.readInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), 0), 7);
        QCOMPARE(saved2.readInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), 0), 3);
        QCOMPARE(f.active()->templatePath(), copy);
    }

    // While the generator started for a report runs (a real process here), Generate is disabled
    // for that report, and pressing it again starts nothing; it comes back once the process ends.
    void generateIsDisabledWhileItsGeneratorRuns()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        int started = 0;
        // The starter counts its calls and runs sleep 1 detached, so a real process with a pid
        // lasts about a second.
        main.setProgramStarter([&started](const QString&, const QStringList&, qint64* pid) {
            ++started;
            return QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("1")},
                                           QString(), pid);
        });
        const QString file = f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nName=R\n");
        QVERIFY(main.OpenReport(file));
        main.N16Click();
        QCOMPARE(started, 1);
        // Indices 2 and 4, SB16 and N16, are off for this report while the rest stay on.
        QCOMPARE(reportControls(main), (QList<bool>{true, true, false, true, false}));
        main.N16Click();
        QCOMPARE(started, 1);
        // Another report may generate meanwhile.
        main.N2Click();
        QCOMPARE(reportControls(main), kAllOn);
        // Closing the new report makes the first one active again. Once sleep has ended, within 5
        // s, every control is on and a second start goes through.
        f.active()->close();
        QTRY_COMPARE_WITH_TIMEOUT(reportControls(main), kAllOn, 5000);
        main.N16Click();
        QCOMPARE(started, 2);
    }

    // For each builder message, the window is minimised and disabled, and the message is sent from
    // another thread. The window must come back enabled and restored.
    void builderMessages()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString file = f.writeFile(QStringLiteral("r.pr"), "[REPORT]\nExcel=/old.xls\n");
        QVERIFY(main.OpenReport(file));
        // The file's Excel key is changed behind the window, so the label shows whether the
        // message re-read it.
        QVERIFY(sw::IniFile(file).writeString(QStringLiteral("REPORT"), QStringLiteral("Excel"),
                                              QStringLiteral("/new/r.xls")));
        for (int message : {sw::kMsgBuilderClosed, sw::kMsgBuilderRelocated}) {
            main.showMinimized();
            main.setEnabled(false);
            bool sent = false;
            // The sender waits for the answer, so it cannot run on the window's own thread.
            std::thread sender([&] { sent = sw::sendWindowMessage("TMainForm", message, 20000); });
            QTRY_VERIFY_WITH_TIMEOUT(main.isEnabled(), 20000);
            sender.join();
            QVERIFY(sent);
            QVERIFY(!main.isMinimized());
            // Only 1029 re-reads the template path.
            const QString expected = message == sw::kMsgBuilderClosed ? "/old.xls" : "/new/r.xls";
            QCOMPARE(f.active()->templatePath(), expected);
            QCOMPARE(f.child<QLabel>("Label3")->text(), expected);
        }
    }

    // Runs the real program with SHEETWISE_BATCH=1. It must exit normally with code 1 and write
    // that it needs a display to stderr.
    void needsADisplay()
    {
        QProcess desk;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SHEETWISE_BATCH"), QStringLiteral("1"));
        desk.setProcessEnvironment(env);
        desk.start(QStringLiteral(SHEETDESK_PATH), {});
        QVERIFY(desk.waitForFinished(60000));
        QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desk.exitCode(), 1);
        QVERIFY(desk.readAllStandardError().contains("needs a display"));
    }

    void helpAndAbout()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        // F1 goes to the window only once it is active, so the test waits for that before the key.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        auto* help = main.findChild<HelpWindow*>();
        QVERIFY(help && help->isVisible());
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Generate Report")));
        // The steps of a report are counted as they are listed.
        QFile page(QStringLiteral(":/desk/sheetdesk.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // The page states its step count in a word. The test counts the <li> tags between <ol
        // id="steps"> and the next </ol>, so five items need the word five.
        const QRegularExpression said(QStringLiteral("made in (\\w+) steps:"));
        const QRegularExpressionMatch count = said.match(html);
        QVERIFY(count.hasMatch());
        const int from = html.indexOf(QLatin1String("<ol id=\"steps\">"));
        const int to = html.indexOf(QLatin1String("</ol>"), from);
        QVERIFY(from >= 0 && to > from);
        const int items = int(html.mid(from, to - from).count(QLatin1String("<li>")));
        // value() returns an empty string for an index past seven, so more than seven steps fail
        // the compare.
        const QStringList words{"none", "one", "two", "three", "four", "five", "six", "seven"};
        QCOMPARE(count.captured(1), words.value(items));

        QString title, product, licence;
        // About1Click shows a modal box. The zero-delay timer fires inside the box's event loop,
        // reads its labels and closes it, and only then does About1Click return.
        QTimer::singleShot(0, &main, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            title = box->windowTitle();
            product = box->findChild<QLabel*>(QStringLiteral("ProductName"))->text();
            licence = box->findChild<QLabel*>(QStringLiteral("Licence"))->text();
            box->close();
        });
        main.About1Click();
        QCOMPARE(title, QStringLiteral("About"));
        QCOMPARE(product, QStringLiteral("Sheetwise Builder 2.5 D5"));
        QCOMPARE(licence, QStringLiteral("Sheetwise 2.5 \u2014 Copyright 2026 The Sheetwise "
                                         "developers, MIT License"));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
