// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <thread>

#include "blank/insert.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "core/windowless.h"
#include "fakemainform.h"
#include "fillfixture.h"
#include "modalhelper.h"
#include "testfiles.h"
#include "workbook/xlapplication.h"

using namespace filltest;

namespace {

using testsupport::readAll;

// The sheet names of a workbook as an independent reader sees them.
QString sheetNamesByOpenpyxl(const QString& path)
{
    // The workbook is read by a separate Python interpreter with openpyxl, not through the code
    // under test. On a timeout or a non-zero exit the error output is returned instead, so a
    // comparison against the expected list fails and prints Python's own reason.
    QProcess python;
    // The path is passed as sys.argv[1] rather than pasted into the script text, so spaces or
    // quotes in it need no escaping. The script prints the names in Python list syntax, for
    // example ['report'].
    python.start(QStringLiteral(SW_DEBIAN_PYTHON),
                 {"-c",
                  "import sys, openpyxl\n"
                  "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
                  "print(wb.sheetnames)\n",
                  path});
    // A minute allows for a slow interpreter start. Both a hang and an import or parse failure
    // take the error branch.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    // trimmed removes the newline that print adds, so the result compares equal to a bare literal
    // such as "['report']".
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

}  // namespace

// Qt Test suite that drives blank::TInsertForm through its widgets, found by object name, and
// checks three things: the message-box lines caught by the windowless sink, the message codes the
// fake main form receives, and the bytes left on disk.
class TestTemplateBuilder : public QObject {
    Q_OBJECT

private slots:
    // Gives each test a fresh fixture, runtime folder, current folder, fake shell and sink, so no
    // test sees files or messages left by another.
    void init();
    // Tears down in reverse order of init. The form goes first, while the folders and the fake
    // shell it may still use exist.
    void cleanup();

    // Each *_data slot fills the rows that QtTest runs its same-named test with, once per row.
    void cellAddress_data();
    void cellAddress();
    void wrongParameterCount_data();
    void wrongParameterCount();
    void missingDefinition();
    void tableThatCannotBeOpened_data();
    void tableThatCannotBeOpened();
    void templateFoundWhereRecorded();
    void templateFoundInCurrentDirectory();
    void templateMissingEverywhere_data();
    void templateMissingEverywhere();
    void relativeTemplateStaysRelative();
    void damagedTemplateIsReportedAndWindowStays();
    void errorBoxesOpenAboveTheWindow_data();
    void errorBoxesOpenAboveTheWindow();
    void insertionRaisesTheMarkedArea();
    void emptyFieldChoiceStoresTildeAlone();
    void firstCloseShowsSizeSecondWritesAndSaves();
    void sizeFieldsAreWhatCloseWrites_data();
    void sizeFieldsAreWhatCloseWrites();
    void fieldListTakesOnlyTheTablesFields();
    void nameInAnotherCodePageKeepsItsBytes();
    void closeBoxWritesNothingAndQuits();
    void refusedDefinitionWriteKeepsTheWindowOpen();
    void windowMessageToTheForm();
    void workbookWindowPicksTypesAndSwitchesSheets();
    void workbookWindowAsTheUserMeetsIt();
    void programNeedsADisplay();
    void libreOfficeCalcTakesTheMarkers();

private:
    // Creates the window for `arguments` and lets its first timer tick run the start-up.
    void start(const QStringList& arguments);
    // Finds a widget of the form by object name and returns null if there is none. m_form must
    // exist, so call it only after start.
    template <typename T>
    T* child(const char* name) const
    {
        return m_form->findChild<T*>(QLatin1String(name));
    }
    // Writes people.pr through the fixture and returns its path. Each entry of keys is a
    // "Section/Key" name such as "FormSize/ROW" with the value to store.
    QString definition(const std::map<QString, QString>& keys = {});

    std::unique_ptr<Fixture> m_fx;
    // XDG_RUNTIME_DIR is pointed here in init, so whatever the program puts in its runtime folder
    // is removed with this test.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // An empty folder made the current directory, so the template lookup in the current directory
    // sees only what a test places there.
    std::unique_ptr<QTemporaryDir> m_cwd;
    QString m_savedCwd;
    // Stands in for the builder shell and records the integer message codes sent to it, in order
    // of arrival.
    std::unique_ptr<FakeMainForm> m_mainForm;
    // Recreated by each call to start. Most checks reach its children through child<T>().
    std::unique_ptr<blank::TInsertForm> m_form;
    QStringList m_shown;  // "caption: text" of every message box
};

void TestTemplateBuilder::init()
{
    m_fx = std::make_unique<Fixture>();
    m_runtime = std::make_unique<QTemporaryDir>();
    m_cwd = std::make_unique<QTemporaryDir>();
    // Set before any form is created, so the program under test reads the per-test folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_savedCwd = QDir::currentPath();
    // Relative lookups made by the program resolve inside m_cwd from here on, until cleanup
    // restores m_savedCwd.
    QVERIFY(QDir::setCurrent(m_cwd->path()));
    // The people table in dBase form. Later tests expect its fields to appear in the list as NAME,
    // AGE, SALARY, BORN, MEMBER.
    m_fx->writeTable(Backend::DBase, peopleColumns(), peopleRecords());
    m_mainForm = std::make_unique<FakeMainForm>();
    // Several tests compare messages(), so a fake that is not listening would make those
    // comparisons meaningless.
    QVERIFY(m_mainForm->isListening());
    m_shown.clear();
    // From here on every message the program would show as a box arrives as one line. The caption
    // and the text are joined by ": ", and lines of text by " / ".
    sw::setWindowlessSink([this](const QString& line) { m_shown << line; });
}

void TestTemplateBuilder::cleanup()
{
    m_form.reset();
    m_mainForm.reset();
    sw::setWindowlessSink({});
    // Restored before m_cwd is reset, so the temporary folder is not removed while it is still the
    // current directory.
    QDir::setCurrent(m_savedCwd);
    m_cwd.reset();
    m_runtime.reset();
    m_fx.reset();
}

void TestTemplateBuilder::start(const QStringList& arguments)
{
    // Replaces any earlier form and destroys it. missingDefinition relies on this when it calls
    // start twice.
    m_form = std::make_unique<blank::TInsertForm>(arguments);
    m_form->show();
    // Timer2 drives the start-up after show(). An interval other than 10 ms fails here before any
    // start-up check runs.
    auto* timer = child<QTimer>("Timer2");
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 10);
    // The tick stops the timer and runs the whole start-up before it returns.
    QTRY_VERIFY(!timer->isActive());
    // Lets events posted during the start-up tick run before the caller checks the window or
    // m_shown.
    QTest::qWait(0);
}

QString TestTemplateBuilder::definition(const std::map<QString, QString>& keys)
{
    return m_fx->writeDefinition(QStringLiteral("people.pr"), keys);
}

// Columns are numbered from 1 in base 26 with no zero digit. For example, 27 = 1·26 + 1 gives AA,
// 52 = 1·26 + 26 gives AZ, and 703 = 1·676 + 1·26 + 1 gives AAA.
void TestTemplateBuilder::cellAddress_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::newRow("A1") << 1 << 1 << "A1";
    QTest::newRow("Z") << 26 << 7 << "Z7";
    QTest::newRow("AA") << 27 << 10 << "AA10";
    QTest::newRow("AZ") << 52 << 1 << "AZ1";
    QTest::newRow("BA") << 53 << 2 << "BA2";
    // 702 = 26·26 + 26 is the last two-letter column, ZZ. The row is written as given, with no
    // limit applied here.
    QTest::newRow("ZZ") << 702 << 65536 << "ZZ65536";
    // Past ZZ spreadsheets go on with three letters.
    QTest::newRow("AAA") << 703 << 1 << "AAA1";
    // 16384 = 24·676 + 6·26 + 4, that is X, F and D, with the row 1048576 written out in full.
    QTest::newRow("XFD") << 16384 << 1048576 << "XFD1048576";
}

void TestTemplateBuilder::cellAddress()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, address);
    QCOMPARE(blank::CellAddress(column, row), address);
}

void TestTemplateBuilder::wrongParameterCount_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Both rows fail the same check. Exactly one argument is wrong, and a second one is allowed,
    // as templateFoundWhereRecorded shows.
    QTest::newRow("none") << QStringList();
    QTest::newRow("three") << QStringList{"a.pr", "b", "c"};
}

void TestTemplateBuilder::wrongParameterCount()
{
    QFETCH(QStringList, arguments);
    start(arguments);
    // The design's code, then what blankmaker expected (lines joined by " / " without windows).
    QCOMPARE(m_shown, QStringList{QStringLiteral("ERROR: NUM 1 / blankmaker expects the path of a "
                                                 "report definition (.pr) as its first argument; "
                                                 "it was given %1 arguments.")
                                      .arg(arguments.size())});
    // The window was never left visible: the run ended during the start-up tick.
    QVERIFY(!m_form->isVisible());
    // Ended before the builder shell's window was looked for: nobody is told.
    QCOMPARE(m_mainForm->messages(), QList<int>());
}

void TestTemplateBuilder::missingDefinition()
{
    // A path in the fixture folder that no file occupies.
    start({m_fx->path(QStringLiteral("absent.pr"))});
    QCOMPARE(m_shown, QStringList{"ERROR: NUM 2 / The report definition " +
                                  m_fx->path(QStringLiteral("absent.pr")) +
                                  " does not exist; blankmaker expects the path of an existing "
                                  ".pr file."});
    // Cleared so the second start's lines are counted alone.
    m_shown.clear();
    // An empty name makes the fixture's folder itself, which exists but is not a file.
    start({m_fx->path(QString())});  // a folder
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown.first().startsWith("ERROR: NUM 2 / The report definition " +
                                        m_fx->path(QString()) + " is not a file;"),
             qPrintable(m_shown.first()));
    // m_form is now the second form. Neither run reached the point where the shell is told.
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_mainForm->messages(), QList<int>());
}

void TestTemplateBuilder::tableThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    // An empty contents value writes nothing, so the table file is simply absent.
    QTest::addColumn<QByteArray>("contents");  // written as the table file when not empty
    QTest::newRow("no such table") << ""
                                   << "nothing.dbf" << QByteArray();
    QTest::newRow("no such folder") << "/nonexistent/folder/"
                                    << "people.dbf" << QByteArray();
    // The bytes are used as given. The table exists but cannot be read as a table.
    QTest::newRow("truncated header") << ""
                                      << "broken.dbf" << QByteArray("\x03\x7c\x01", 3);
    // Twelve given bytes followed by twenty zero bytes make a file of 32 bytes in all.
    QTest::newRow("header past the file")
        << ""
        << "huge.dbf"
        << QByteArray("\x03\x7c\x01\x01\xff\xff\xff\x7f\xff\x7f\xff\x7f", 12) + QByteArray(20, 0);
}

void TestTemplateBuilder::tableThatCannotBeOpened()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(QByteArray, contents);
    if (!contents.isEmpty()) {
        QFile file(m_fx->path(table));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // An empty folder column means the fixture's own database folder.
    const QString path = folder.isEmpty() ? m_fx->databasePath() : folder;
    start({definition({{"REPORT/Path", path}, {"REPORT/DB", table}})});
    // Which table, which database, and the database layer's reason on the second line, the table
    // and the folder named once each.
    QCOMPARE(m_shown.size(), 1);
    const QString shown = m_shown.first();
    QVERIFY2(shown.startsWith(QStringLiteral("ERROR: DB not found / ")), qPrintable(shown));
    // Exactly one occurrence each, so the table and the folder are not repeated in the text.
    QVERIFY2(shown.count(table) == 1, qPrintable(shown));
    // cleanPath removes a trailing slash. "/nonexistent/folder/" is expected in the text as
    // "/nonexistent/folder".
    QVERIFY2(shown.count(QDir::cleanPath(path)) == 1, qPrintable(shown));
    QVERIFY(!m_form->isVisible());
    // Unlike the argument errors, the table error comes after the shell's window was found, so the
    // shell receives 1025 once.
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
    // application() is null because no spreadsheet program was started.
    QVERIFY(!m_form->builder().application());  // the spreadsheet program was never started
}

void TestTemplateBuilder::templateFoundWhereRecorded()
{
    // Each entry is row, column and text. Cell (2,1) is A2, read back below as cell(2, 1).
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{2, 1, "~NAME"}});
    // The size recorded in the definition fills Edit1 (rows) and Edit2 (columns) once the form is
    // up.
    const QString def = definition({{"FormSize/ROW", "4"}, {"FormSize/COL", "3"}});
    // A second parameter is allowed and ignored.
    start({def, QStringLiteral("extra")});
    QCOMPARE(m_shown, QStringList());
    QVERIFY(m_form->isVisible());
    QVERIFY(!m_form->isMinimized());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("InsertForm"));
    QCOMPARE(m_form->size(), QSize(460, 170));
    QCOMPARE(child<QPushButton>("InsertBitBtn")->toolTip(),
             QStringLiteral("Вставить шаблон\nполя формы "));

    auto* combo = child<QComboBox>("ComboBox1");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // Every field of the table is listed, and nothing else.
    QCOMPARE(items, QStringList({"NAME", "AGE", "SALARY", "BORN", "MEMBER"}));
    // No field is preselected. Inserting now would write the bare "~" that
    // emptyFieldChoiceStoresTildeAlone checks.
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(child<QLineEdit>("Edit1")->text(), QStringLiteral("4"));
    QCOMPARE(child<QLineEdit>("Edit2")->text(), QStringLiteral("3"));
    // The size panel stays hidden until the first Close click, and an insertion hides it again.
    QVERIFY(child<QFrame>("Panel1")->isHidden());
    QCOMPARE(child<QLabel>("Label5")->text(), QString());

    const blank::TemplateBuilder& builder = m_form->builder();
    // The template sat at the path the definition records, so it was not relocated. The Close path
    // then sends 1025, not 1029.
    QVERIFY(!builder.relocated());
    QCOMPARE(builder.templatePath(), m_fx->path(QStringLiteral("people.xls")));
    sw::xl::Application* excel = builder.application();
    QVERIFY(excel);
    QCOMPARE(excel->workbookCount(), 1);
    // The active sheet is the template's sheet REPORT as written by the fixture, in capitals.
    QCOMPARE(excel->activeSheet()->name(), QStringLiteral("REPORT"));
    QCOMPARE(excel->activeSheet()->cell(2, 1), QStringLiteral("~NAME"));

    // " on top" keeps the window above the workbook window; unticked it leaves that order.
    auto* onTop = child<QCheckBox>("CheckBox1");
    // Starts ticked. Each click toggles the flag, and the window must stay visible after the flag
    // changes.
    QVERIFY(onTop->isChecked());
    QVERIFY(m_form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    onTop->click();
    QVERIFY(!m_form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(m_form->isVisible());
    onTop->click();
    QVERIFY(m_form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Closed through the close box. Nothing is written, but the shell is still told with 1025.
    m_form->close();
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
}

void TestTemplateBuilder::templateFoundInCurrentDirectory()
{
    // Recorded in a folder that does not hold it; the current directory does.
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{1, 1, "Heading"}});
    // The template is moved into the current folder, so the recorded folder no longer holds it.
    const QString here = m_cwd->filePath(QStringLiteral("people.xls"));
    QVERIFY(QFile::rename(m_fx->path(QStringLiteral("people.xls")), here));
    // Excel points into a "gone" subfolder that is never created.
    const QString def =
        definition({{"REPORT/Excel", m_fx->path(QStringLiteral("gone/people.xls"))}});

    start({def});
    QCOMPARE(m_shown, QStringList());  // opened without a notice
    // Found in the current folder instead, so the builder is relocated and the new path is
    // recorded on Close.
    QVERIFY(m_form->builder().relocated());
    QCOMPARE(m_form->builder().application()->activeSheet()->cell(1, 1), QStringLiteral("Heading"));

    // The first click only shows the size panel. The second writes the definition and closes.
    child<QPushButton>("ExitSpeedButton")->click();
    child<QPushButton>("ExitSpeedButton")->click();
    QVERIFY(!m_form->isVisible());
    // The definition now records the current folder's path.
    QCOMPARE(sw::IniFile(def).readString("REPORT", "Excel"), here);
    // A relocated template gives 1029 instead of 1025, here and in templateMissingEverywhere.
    QCOMPARE(m_mainForm->messages(), QList<int>{1029});
}

void TestTemplateBuilder::templateMissingEverywhere_data()
{
    QTest::addColumn<bool>("recordedFolderExists");
    QTest::newRow("created where the definition points") << true;
    QTest::newRow("created in the current folder") << false;
}

void TestTemplateBuilder::templateMissingEverywhere()
{
    QFETCH(bool, recordedFolderExists);
    // With the recorded folder present the workbook is made there. Otherwise it is made under the
    // same name in the current folder.
    const QString recorded = recordedFolderExists ? m_fx->path(QStringLiteral("people.xls"))
                                                  : m_fx->path(QStringLiteral("gone/people.xls"));
    const QString def = definition({{"REPORT/Excel", recorded}});
    // Kept so the close-box case can show the definition was not rewritten.
    const QByteArray before = readAll(def);
    // A path the builder shell's next save records again, when that folder exists.
    const QString created =
        recordedFolderExists ? recorded : m_cwd->filePath(QStringLiteral("people.xls"));

    start({def});
    // A notice, not an error. The window carries on with the workbook just made.
    QCOMPARE(m_shown, QStringList{"ATTENTION!: File EXCEL not found. It make as : " + created});
    QVERIFY(m_form->builder().relocated());
    QCOMPARE(m_form->builder().templatePath(), created);
    // Saved at once, with its first sheet "report", as another reader sees it.
    QVERIFY(QFileInfo(created).isFile());
    // The new workbook's first sheet is the lower-case "report", unlike the "REPORT" of the
    // fixture's templates.
    QCOMPARE(sheetNamesByOpenpyxl(created), QStringLiteral("['report']"));
    QCOMPARE(m_form->builder().application()->activeSheet()->name(), QStringLiteral("report"));

    // Closed by the close box: the definition stays as it was, but the shell still hears of
    // the new workbook.
    m_form->close();
    // The close box writes nothing, so the new path is not recorded, yet the shell hears 1029.
    QCOMPARE(readAll(def), before);
    QCOMPARE(m_mainForm->messages(), QList<int>{1029});
}

// A definition that names its table folder and template relative to itself (as the shipped
// examples do) works from another current folder, and Close writes the text back as it was.
void TestTemplateBuilder::relativeTemplateStaysRelative()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{2, 1, "~NAME"}});
    const QString def =
        definition({{"REPORT/Path", QStringLiteral("./")}, {"REPORT/Excel", "people.xls"}});
    start({def});
    QCOMPARE(m_shown, QStringList());
    QVERIFY(!m_form->builder().relocated());
    // Resolved against the definition's folder, so the template counts as found where it was
    // recorded.
    QCOMPARE(m_form->builder().templatePath(), m_fx->path(QStringLiteral("people.xls")));
    QCOMPARE(child<QComboBox>("ComboBox1")->count(), 5);
    child<QPushButton>("ExitSpeedButton")->click();
    child<QPushButton>("ExitSpeedButton")->click();
    QVERIFY(!m_form->isVisible());
    // Written back as the bare name it was read as, not as the absolute path it was resolved to.
    QCOMPARE(sw::IniFile(def).readString("REPORT", "Excel"), QStringLiteral("people.xls"));
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
}

void TestTemplateBuilder::damagedTemplateIsReportedAndWindowStays()
{
    const QString path = m_fx->path(QStringLiteral("people.xls"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes that no reader accepts as a workbook.
        file.write("PK\x03\x04 this is no workbook");
    }
    start({definition()});
    QCOMPARE(m_shown.size(), 1);
    // The user's words: the file and what to do; the automation call's name is for the log.
    QVERIFY2(m_shown.first().contains(path + " / The template workbook could not be opened ("),
             qPrintable(m_shown.first()));
    // The automation call's name stays out of the text the user sees.
    QVERIFY2(!m_shown.first().contains("Workbooks.Open"), qPrintable(m_shown.first()));
    // An error opening the template does not end the program, unlike the argument and table
    // errors.
    QVERIFY(m_form->isVisible());  // the user reads the error and closes the window
    QVERIFY(!m_form->builder().relocated());

    // Close asks for the size first, then fails to save the workbook that is not open.
    m_shown.clear();
    child<QPushButton>("ExitSpeedButton")->click();
    child<QPushButton>("ExitSpeedButton")->click();
    // The second click tries the save and fails. Only that error is shown, and the window stays
    // open.
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown.first().contains(path + " / The template workbook could not be saved (") &&
                 !m_shown.first().contains("ActiveWorkbook"),
             qPrintable(m_shown.first()));
    QVERIFY(m_form->isVisible());

    m_form->close();
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
    // The damaged file is not overwritten by the failed save.
    QCOMPARE(readAll(path), QByteArray("PK\x03\x04 this is no workbook"));
}

void TestTemplateBuilder::errorBoxesOpenAboveTheWindow_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("damaged template at start-up") << "start-up";
    QTest::newRow("insertion without a workbook") << "insertion";
    QTest::newRow("read-only definition at Close") << "close";
}

void TestTemplateBuilder::errorBoxesOpenAboveTheWindow()
{
    QFETCH(QString, step);
    // The window checks below read real state, such as transient parents and on-top flags, so this
    // test keeps RealWindows alive for its whole run.
    RealWindows real;
    const QString templatePath = m_fx->path(QStringLiteral("people.xls"));
    if (step == QLatin1String("close")) {
        // The Close case needs a template that opens, so the only failure is the definition write.
        m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    } else {
        QFile file(templatePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 this is no workbook");
    }
    const QString def = definition();

    // What the user sees while the box is up: the window restored, the box its transient and
    // above it, as the window stays on top of the workbook window.
    struct Seen {
        bool shown = false;
        bool formMinimized = true;
        bool formVisible = false;
        bool transientOfForm = false;
        bool boxOnTop = false;
        bool workbookShown = false;
        QString text;
    } seen;
    // True only while a widget named WorkbookWindow is visible.
    auto workbookShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("WorkbookWindow") && w->isVisible())
                return true;
        return false;
    };
    // Arms onModal for the coming box. The callback records what is on screen and closes the box,
    // so the modal loop returns and the test continues.
    const auto watch = [&] {
        onModal([&](QWidget* box) {
            seen.shown = true;
            seen.formMinimized = m_form->isMinimized();
            seen.formVisible = m_form->isVisible();
            // Compares the box's window handle with the form's. A box without a handle counts as
            // not transient.
            seen.transientOfForm = box->windowHandle() &&
                                   box->windowHandle()->transientParent() == m_form->windowHandle();
            seen.boxOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.workbookShown = workbookShown();
            if (auto* message = qobject_cast<QMessageBox*>(box))
                seen.text = message->text();
            box->close();
        });
    };
    // Armed before start, because the start-up error box appears during the start-up tick.
    if (step != QLatin1String("close"))
        watch();  // the damaged template's error at start-up
    start({def});
    if (step == QLatin1String("insertion")) {
        QVERIFY(seen.shown);  // the start-up's own error
        // Cleared, so the insertion's box is judged alone, then watch is armed again for it.
        seen = Seen();
        watch();
        child<QPushButton>("InsertBitBtn")->click();
    } else if (step == QLatin1String("close")) {
        QVERIFY(!seen.shown);
        // Made read-only between the two clicks. The first only shows the size; the second writes
        // and hits the refusal.
        QVERIFY(QFile::setPermissions(def, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        child<QPushButton>("ExitSpeedButton")->click();
        watch();
        child<QPushButton>("ExitSpeedButton")->click();
        // Write permission is restored so cleanup can remove the file.
        QVERIFY(QFile::setPermissions(def, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QVERIFY(seen.shown);
    QVERIFY2(!seen.text.isEmpty(), qPrintable(step));
    QVERIFY(seen.formVisible);
    QVERIFY(!seen.formMinimized);
    QVERIFY(seen.transientOfForm);
    QVERIFY(seen.boxOnTop);
    // Beside an error about the workbook there is no empty workbook window.
    if (step != QLatin1String("close"))
        QVERIFY(!seen.workbookShown);
    // The window stays open, where the user can see it and close it.
    QVERIFY(m_form->isVisible());
    QVERIFY(!m_form->isMinimized());
    m_form->close();
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
}

void TestTemplateBuilder::insertionRaisesTheMarkedArea()
{
    // Two sheets, so a marker on a sheet other than REPORT can be placed.
    m_fx->writeTemplate(QStringLiteral("people.xls"), {}, {"REPORT", "Other"});
    start({definition({{"FormSize/ROW", "10"}, {"FormSize/COL", "2"}})});
    sw::xl::Application* excel = m_form->builder().application();
    QVERIFY(excel);

    auto* panel = child<QFrame>("Panel1");
    // The first Exit click shows the panel. The insertion below must hide it again.
    child<QPushButton>("ExitSpeedButton")->click();
    QVERIFY(!panel->isHidden());

    excel->selectRange(QStringLiteral("C7"));
    // Index 1 of NAME, AGE, SALARY, BORN, MEMBER.
    child<QComboBox>("ComboBox1")->setCurrentIndex(1);  // AGE
    child<QPushButton>("InsertBitBtn")->click();
    // Label5 shows the address of the cell just marked.
    QCOMPARE(child<QLabel>("Label5")->text(), QStringLiteral("C7"));
    QCOMPARE(excel->workbook(1)->sheet(QStringLiteral("REPORT"))->cell(7, 3),
             QStringLiteral("~AGE"));
    // The size is only raised, never lowered. The column goes from 2 to the marker's 3, while row
    // 7 is below the recorded 10, so the row stays 10.
    QCOMPARE(m_form->builder().col(), 3);
    QCOMPARE(m_form->builder().row(), 10);
    QCOMPARE(child<QLineEdit>("Edit1")->text(), QStringLiteral("10"));
    QCOMPARE(child<QLineEdit>("Edit2")->text(), QStringLiteral("3"));
    QVERIFY(panel->isHidden());

    // A marker on another sheet counts too; a block selection gives its first cell.
    excel->workbook(1)->sheet(QStringLiteral("Other"))->selectRange(QStringLiteral("E12:F14"));
    child<QComboBox>("ComboBox1")->setCurrentIndex(0);
    child<QPushButton>("InsertBitBtn")->click();
    QCOMPARE(child<QLabel>("Label5")->text(), QStringLiteral("E12"));
    QCOMPARE(excel->workbook(1)->sheet(QStringLiteral("Other"))->cell(12, 5),
             QStringLiteral("~NAME"));
    QCOMPARE(m_form->builder().row(), 12);
    QCOMPARE(m_form->builder().col(), 5);

    // Only ever raised.
    excel->workbook(1)->sheet(QStringLiteral("REPORT"))->selectRange(QStringLiteral("A1"));
    child<QPushButton>("InsertBitBtn")->click();
    QCOMPARE(m_form->builder().row(), 12);
    QCOMPARE(m_form->builder().col(), 5);
    QCOMPARE(m_shown, QStringList());
}

void TestTemplateBuilder::emptyFieldChoiceStoresTildeAlone()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    start({definition()});
    sw::xl::Application* excel = m_form->builder().application();
    excel->selectRange(QStringLiteral("B3"));
    // No field chosen, so the marker is the tilde with no name after it.
    QCOMPARE(child<QComboBox>("ComboBox1")->currentText(), QString());
    child<QPushButton>("InsertBitBtn")->click();
    // Cell (3,2) is B3. The size becomes row 3 and column 2.
    QCOMPARE(excel->activeSheet()->cell(3, 2), QStringLiteral("~"));
    QCOMPARE(m_form->builder().row(), 3);
    QCOMPARE(m_form->builder().col(), 2);
}

void TestTemplateBuilder::firstCloseShowsSizeSecondWritesAndSaves()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    // Without FormSize and Name: the bytes written show every key and where it went.
    const QString def = m_fx->path(QStringLiteral("people.pr"));
    const QString excelPath = m_fx->path(QStringLiteral("people.xls"));
    {
        QFile file(def);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // CRLF line endings and a comment line check that the write keeps lines it does not change
        // as they are.
        file.write(("[REPORT]\r\nExcel=" + excelPath + "\r\nPath=" + m_fx->databasePath() +
                    "\r\nDB=" + m_fx->tableName() + "\r\n; kept as it is\r\n[SQL]\r\nOnOff=0\r\n")
                       .toUtf8());
    }
    start({def});
    auto* exit = child<QPushButton>("ExitSpeedButton");
    auto* panel = child<QFrame>("Panel1");
    // The baseline is taken after start, so any write during start-up is not counted.
    const QByteArray before = readAll(def);

    // The first click only shows the panel. The file is unchanged.
    exit->click();
    QVERIFY(!panel->isHidden());
    QVERIFY(m_form->isVisible());
    QCOMPARE(readAll(def), before);

    // An insertion hides the panel again: the next click only shows it.
    m_form->builder().application()->selectRange(QStringLiteral("D2"));
    child<QComboBox>("ComboBox1")->setCurrentText(QStringLiteral("SALARY"));
    child<QPushButton>("InsertBitBtn")->click();
    QVERIFY(panel->isHidden());
    exit->click();
    // The insertion hid the panel, so this click only showed it again and wrote nothing.
    QVERIFY(m_form->isVisible());
    QCOMPARE(readAll(def), before);

    // The spy counts finished from the click that both writes and closes.
    QSignalSpy finished(m_form.get(), &blank::TInsertForm::finished);
    exit->click();
    QVERIFY(!m_form->isVisible());
    QCOMPARE(finished.count(), 1);
    // Name= is added empty after DB, before the comment line. [FormSize] is appended at the end
    // with ROW=2 and COL=4 from D2, keeping the CRLF endings.
    QCOMPARE(QString::fromUtf8(readAll(def)),
             "[REPORT]\r\nExcel=" + excelPath + "\r\nPath=" + m_fx->databasePath() +
                 "\r\nDB=" + m_fx->tableName() +
                 "\r\nName=\r\n; kept as it is\r\n[SQL]\r\nOnOff=0\r\n[FormSize]\r\nROW=2\r\n"
                 "COL=4\r\n");
    // The first 3 rows and 5 columns of REPORT are read back from the saved file as
    // "row,column=text", so the save reached the disk.
    QCOMPARE(sheetTexts(excelPath, QStringLiteral("REPORT"), 3, 5), QStringList{"2,4=~SALARY"});
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
    // The application is released once the form is done.
    QVERIFY(!m_form->builder().application());
}

void TestTemplateBuilder::sizeFieldsAreWhatCloseWrites_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("col");
    QTest::addColumn<QString>("refusal");  // empty: written
    QTest::newRow("as shown") << "4"
                              << "3"
                              << "";
    // Spaces are allowed around a number. " 1 " is written as 1, below the 3 that was shown.
    QTest::newRow("typed larger and smaller") << "12"
                                              << " 1 "
                                              << "";
    // The largest accepted values, equal to the limits named in the refusal texts.
    QTest::newRow("the last row and column") << "1048576"
                                             << "16384"
                                             << "";
    // Zero is below the range. The refusal quotes the text as typed, inside quotes.
    QTest::newRow("zero") << "0"
                          << "3"
                          << "Row \"0\" is not a whole number from 1 to 1048576.";
    QTest::newRow("negative") << "4"
                              << "-2"
                              << "Col \"-2\" is not a whole number from 1 to 16384.";
    QTest::newRow("past the sheet") << "1048577"
                                    << "3"
                                    << "Row \"1048577\" is not a whole number from 1 to 1048576.";
    QTest::newRow("no number") << "4"
                               << "C"
                               << "Col \"C\" is not a whole number from 1 to 16384.";
    // "4.5" is refused although it parses as a number, because only whole numbers are accepted.
    QTest::newRow("decimals") << "4.5"
                              << "3"
                              << "Row \"4.5\" is not a whole number from 1 to 1048576.";
    // An empty field is refused too, and shown as "".
    QTest::newRow("empty") << ""
                           << "3"
                           << "Row \"\" is not a whole number from 1 to 1048576.";
}

// The size panel's fields can be edited once Close shows them: the next Close writes what they
// hold, or refuses it and writes nothing.
void TestTemplateBuilder::sizeFieldsAreWhatCloseWrites()
{
    QFETCH(QString, row);
    QFETCH(QString, col);
    QFETCH(QString, refusal);
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    const QString def = definition({{"FormSize/ROW", "4"}, {"FormSize/COL", "3"}});
    start({def});
    const QByteArray before = readAll(def);
    auto* exit = child<QPushButton>("ExitSpeedButton");
    // The first click fills the fields from the definition's 4 and 3, then the test types over
    // them.
    exit->click();
    QCOMPARE(child<QLineEdit>("Edit1")->text(), QStringLiteral("4"));
    child<QLineEdit>("Edit1")->setText(row);
    child<QLineEdit>("Edit2")->setText(col);
    exit->click();
    if (refusal.isEmpty()) {
        QCOMPARE(m_shown, QStringList());
        QVERIFY(!m_form->isVisible());
        const sw::IniFile written(def);
        // The written integer equals the trimmed text parsed: " 1 " gives 1 and "12" gives 12. The
        // default -1 would show a missing key.
        QCOMPARE(written.readInteger("FormSize", "ROW", -1), row.trimmed().toInt());
        QCOMPARE(written.readInteger("FormSize", "COL", -1), col.trimmed().toInt());
    } else {
        // One box per refusal, with the caption "ERROR" and the refusal as its text.
        QCOMPARE(m_shown, QStringList{QStringLiteral("ERROR: ") + refusal});
        QVERIFY(m_form->isVisible());
        // A refusal leaves the file byte for byte and keeps the window open for another edit.
        QCOMPARE(readAll(def), before);
    }
}

// Only a field of the table can be picked, by the list or by typing its first letters: Insert
// field cannot write a marker the generator would leave unfilled.
void TestTemplateBuilder::fieldListTakesOnlyTheTablesFields()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    start({definition()});
    auto* combo = child<QComboBox>("ComboBox1");
    combo->hidePopup();
    // Not editable, so typing searches the list instead of entering free text.
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->currentText(), QString());
    combo->setFocus();
    // "sa" matches SALARY by its first letters, ignoring case.
    QTest::keyClicks(combo, QStringLiteral("sa"));
    QCOMPARE(combo->currentText(), QStringLiteral("SALARY"));
    // Waits past the keyboard search interval, so "xyz" starts a new search instead of extending
    // "sa".
    QTest::qWait(1100);  // a new search after the pause
    QTest::keyClicks(combo, QStringLiteral("xyz"));
    // No field begins with "xyz", so the choice stays SALARY.
    QCOMPARE(combo->currentText(), QStringLiteral("SALARY"));
    m_form->builder().application()->selectRange(QStringLiteral("B2"));
    child<QPushButton>("InsertBitBtn")->click();
    QCOMPARE(m_form->builder().application()->activeSheet()->cell(2, 2), QStringLiteral("~SALARY"));
}

// A name saved in another code page (here Windows-1251, and a stray byte) is written back by
// Close as it was read: byte for byte, not as replacement characters.
void TestTemplateBuilder::nameInAnotherCodePageKeepsItsBytes()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    const QString def = m_fx->path(QStringLiteral("people.pr"));
    // Compared as raw bytes below, so any re-encoding on the way through the program would show as
    // a difference.
    const QByteArray name("\xCE\xF2\xF7\xB8\xF2 \xFF 2024");
    {
        QFile file(def);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // LF line endings here, with Name placed first in REPORT.
        file.write("[REPORT]\nName=" + name +
                   "\nExcel=" + m_fx->path(QStringLiteral("people.xls")).toUtf8() + "\nPath=" +
                   m_fx->databasePath().toUtf8() + "\nDB=" + m_fx->tableName().toUtf8() + "\n");
    }
    start({def});
    QSignalSpy finished(m_form.get(), &blank::TInsertForm::finished);
    auto* exit = child<QPushButton>("ExitSpeedButton");
    exit->click();  // shows the size
    exit->click();  // writes and closes
    QCOMPARE(finished.count(), 1);
    const QByteArray written = readAll(def);
    // Found with the LF endings it was read with and the same bytes between them.
    QVERIFY2(written.contains("\nName=" + name + "\n"), written.constData());
    // The size section is still added, so the write did happen.
    QVERIFY(written.contains("[FormSize]"));
}

void TestTemplateBuilder::closeBoxWritesNothingAndQuits()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{1, 1, "Heading"}});
    const QString def = definition({{"FormSize/ROW", "1"}, {"FormSize/COL", "1"}});
    const QByteArray definitionBefore = readAll(def);
    const QByteArray workbookBefore = readAll(m_fx->path(QStringLiteral("people.xls")));
    start({def});
    // B5 with an insertion changes the size. Only the close box follows, so none of it may reach
    // the disk.
    m_form->builder().application()->selectRange(QStringLiteral("B5"));
    child<QPushButton>("InsertBitBtn")->click();
    child<QPushButton>("ExitSpeedButton")->click();  // size shown, nothing written yet

    QSignalSpy finished(m_form.get(), &blank::TInsertForm::finished);
    // Closed through the close box while the panel is shown: finished is still emitted once.
    m_form->close();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!m_form->builder().application());  // the engine was quit and released
    QCOMPARE(readAll(def), definitionBefore);
    // The inserted marker was not saved, so the workbook keeps its bytes.
    QCOMPARE(readAll(m_fx->path(QStringLiteral("people.xls"))), workbookBefore);
    // The shell is told with 1025 even though nothing was written.
    QCOMPARE(m_mainForm->messages(), QList<int>{1025});
}

void TestTemplateBuilder::refusedDefinitionWriteKeepsTheWindowOpen()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    const QString def = definition();
    const QByteArray workbookBefore = readAll(m_fx->path(QStringLiteral("people.xls")));
    start({def});
    m_form->builder().application()->selectRange(QStringLiteral("A2"));
    child<QPushButton>("InsertBitBtn")->click();

    // Owner and group may read but nobody may write, so the definition write on the second Close
    // fails.
    QVERIFY(QFile::setPermissions(def, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = readAll(def);
    child<QPushButton>("ExitSpeedButton")->click();
    child<QPushButton>("ExitSpeedButton")->click();
    QCOMPARE(m_shown.size(), 1);
    // The one box names the definition that could not be written.
    QVERIFY2(m_shown.first().contains(def), qPrintable(m_shown.first()));
    QVERIFY(m_form->isVisible());
    QCOMPARE(readAll(def), before);
    // The save comes after the definition: the workbook is left as it was too.
    QCOMPARE(readAll(m_fx->path(QStringLiteral("people.xls"))), workbookBefore);
    QVERIFY(QFile::setPermissions(def, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// Sends code 1025 to the window registered under "TInsertForm", as another program would.
void TestTemplateBuilder::windowMessageToTheForm()
{
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    start({definition()});
    // -1 means not yet returned, 1 sent and 0 not sent.
    std::atomic<int> sent{-1};
    // The send runs on its own thread while QTRY spins the main event loop, so the form can take
    // the message even if the send waits for it.
    std::thread sender(
        [&] { sent = sw::sendWindowMessage(QStringLiteral("TInsertForm"), 1025) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(sent != -1, 10000);
    sender.join();
    QCOMPARE(sent.load(), 1);
    // Receiving the message changes Label5's text to this fixed word.
    QCOMPARE(child<QLabel>("Label5")->text(), QStringLiteral("ПОЛУЧЕНО"));
}

void TestTemplateBuilder::workbookWindowPicksTypesAndSwitchesSheets()
{
    // The user's side: the workbook window is shown only with windows enabled.
    const QByteArray batch = qgetenv("SHEETWISE_BATCH");
    qunsetenv("SHEETWISE_BATCH");
    auto restore = qScopeGuard([&] { qputenv("SHEETWISE_BATCH", batch); });

    m_fx->writeTemplate(QStringLiteral("people.xls"), {}, {"REPORT", "Other"});
    start({definition()});
    QCOMPARE(m_shown, QStringList());
    QWidget* window = nullptr;
    // The last visible top-level window named WorkbookWindow.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("WorkbookWindow") && w->isVisible())
            window = w;
    QVERIFY(window);
    auto* view = window->findChild<QTableView*>(QStringLiteral("cells"));
    auto* tabs = window->findChild<QTabBar*>(QStringLiteral("sheetTabs"));
    QVERIFY(view && tabs);
    sw::xl::Application* excel = m_form->builder().application();
    QVERIFY(m_form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Takes the sheet's 1-based row and column and converts them to the model's 0-based index.
    // Scrolling first keeps the cell's rectangle on screen for the click.
    auto clickCell = [&](int row, int column) {
        const QModelIndex index = view->model()->index(row - 1, column - 1);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    };

    // A click picks the cell that Selection reports; an insertion shows in the window.
    clickCell(3, 2);
    QCOMPARE(excel->selectionRow(), 3);
    QCOMPARE(excel->selectionColumn(), 2);
    child<QComboBox>("ComboBox1")->setCurrentIndex(2);
    child<QPushButton>("InsertBitBtn")->click();
    // Model index (2,1) is B3. QTRY allows for the view updating after the insertion.
    QTRY_COMPARE(view->model()->index(2, 1).data().toString(), QStringLiteral("~SALARY"));

    // Typed text goes into the picked cell.
    clickCell(1, 1);
    // The first key opens the cell's editor, which takes the keys after it.
    auto keyTarget = [&]() -> QWidget* {
        auto* editor = view->findChild<QLineEdit*>();
        return editor && editor->isVisible() ? static_cast<QWidget*>(editor) : view;
    };
    for (QChar ch : QStringLiteral("Staff"))
        QTest::keyClick(keyTarget(), ch.toLatin1());
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    QTRY_COMPARE(excel->activeSheet()->cell(1, 1), QStringLiteral("Staff"));

    // A dragged block gives its first cell, not the one the mouse let go of.
    const QModelIndex from = view->model()->index(3, 2);
    const QModelIndex to = view->model()->index(5, 3);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->visualRect(from).center());
    QTest::mouseMove(view->viewport(), view->visualRect(to).center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->visualRect(to).center());
    QCOMPARE(excel->selectionRow(), 4);
    QCOMPARE(excel->selectionColumn(), 3);

    // The tabs switch sheets; the next marker goes to the sheet shown.
    tabs->setCurrentIndex(1);
    QCOMPARE(excel->activeSheet()->name(), QStringLiteral("Other"));
    clickCell(2, 4);
    child<QPushButton>("InsertBitBtn")->click();
    QCOMPARE(child<QLabel>("Label5")->text(), QStringLiteral("D2"));
    QCOMPARE(excel->workbook(1)->sheet(QStringLiteral("Other"))->cell(2, 4),
             QStringLiteral("~SALARY"));
    // Model (1,3) is D2 on the sheet now shown.
    QTRY_COMPARE(view->model()->index(1, 3).data().toString(), QStringLiteral("~SALARY"));

    // Closing quits the engine, and its window goes with it.
    QPointer<QWidget> watched(window);
    m_form->close();
    QVERIFY(!watched);
}

void TestTemplateBuilder::workbookWindowAsTheUserMeetsIt()
{
    RealWindows real;
    m_fx->writeTemplate(QStringLiteral("people.xls"), {});
    start({definition()});
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("WorkbookWindow") && w->isVisible())
            window = w;
    QVERIFY(window);
    // The title names the workbook's file.
    QCOMPARE(window->windowTitle(), QStringLiteral("people.xls - Workbook"));

    // The start-up ends with the field list dropped down. The first click on a cell closes it
    // and picks the cell; it comes the way the window system brings it, through the list.
    auto* combo = child<QComboBox>("ComboBox1");
    // The list is dropped down after the start-up tick, so the test waits for it.
    QTRY_VERIFY(combo->view()->isVisible());
    auto* view = window->findChild<QTableView*>(QStringLiteral("cells"));
    // Mapped into the window's coordinates, because the click goes to the QWindow and not to the
    // viewport widget.
    const QPoint cell =
        view->viewport()->mapTo(window, view->visualRect(view->model()->index(4, 2)).center());
    // Sent to the window handle, so it passes through the open popup the way system input does.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, cell);
    QTRY_VERIFY(!combo->view()->isVisible());
    sw::xl::Application* excel = m_form->builder().application();
    // Model (4,2) is row 5, column 3. The first click both closed the list and picked the cell.
    QTRY_COMPARE(excel->selectionRow(), 5);
    QCOMPARE(excel->selectionColumn(), 3);

    // A closed or minimised workbook window comes back from blankmaker.
    auto* showButton = child<QPushButton>("WorkbookBtn");
    QVERIFY(showButton);
    // Closed and later minimised; each time WorkbookBtn must bring the window back restored.
    window->close();
    QVERIFY(!window->isVisible());
    showButton->click();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    window->showMinimized();
    showButton->click();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());

    // And the other way: the workbook window's tool bar (or F6) brings this window back.
    auto* toFront = window->findChild<QAction*>(QStringLiteral("insertFormAction"));
    QVERIFY(toFront);
    QCOMPARE(toFront->shortcut(), QKeySequence(Qt::Key_F6));
    // The on-top tick is cleared first, so the restore is checked for a window without the on-top
    // hint.
    child<QCheckBox>("CheckBox1")->click();
    m_form->showMinimized();
    toFront->trigger();
    QVERIFY(m_form->isVisible());
    QVERIFY(!m_form->isMinimized());
    QCOMPARE(m_shown, QStringList());
}

void TestTemplateBuilder::programNeedsADisplay()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The real program binary runs with SHEETWISE_BATCH set to 1 and must refuse to start.
    env.insert("SHEETWISE_BATCH", "1");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BLANKMAKER_PATH), {definition()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 1 and a reason on standard error. The shell receives no message.
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError()).contains("needs a display"));
    QCOMPARE(m_mainForm->messages(), QList<int>());
}

void TestTemplateBuilder::libreOfficeCalcTakesTheMarkers()
{
#ifndef SW_HAVE_CALC_PLUGIN
    // Skipped at build time when the plugin is absent.
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    // [EXCEL] Program=libreoffice: the same builder on LibreOffice Calc (headless here, as
    // there is no real display); a picked cell is a selection made in Calc.
    QString error;
    // Chooses LibreOffice as the spreadsheet program before the form starts. The form reads the
    // choice during start-up.
    QVERIFY2(sw::writeSpreadsheetProgram(QStringLiteral("libreoffice"), &error), qPrintable(error));
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{1, 1, QStringLiteral("Staff")}});
    const QString excelPath = m_fx->path(QStringLiteral("people.xls"));
    const QString def =
        definition({{"REPORT/Excel", excelPath}, {"FormSize/ROW", "10"}, {"FormSize/COL", "2"}});
    start({def});
    sw::xl::Application* calc = m_form->builder().application();
    // When no application is started, the failure prints the captured boxes as the reason.
    QVERIFY2(calc, qPrintable(m_shown.join(QLatin1Char('\n'))));
    QCOMPARE(calc->program(), sw::xl::Program::LibreOffice);
    auto* fields = child<QComboBox>("ComboBox1");
    auto* insert = child<QPushButton>("InsertBitBtn");
    calc->selectRange(QStringLiteral("C7"));
    fields->setCurrentText(QStringLiteral("NAME"));
    insert->click();
    QCOMPARE(child<QLabel>("Label5")->text(), QStringLiteral("C7"));
    calc->selectRange(QStringLiteral("B12"));
    fields->setCurrentText(QStringLiteral("AGE"));
    insert->click();
    auto* exit = child<QPushButton>("ExitSpeedButton");
    exit->click();
    exit->click();
    QVERIFY(!m_form->isVisible());
    const sw::IniFile written(def);
    // The recorded size is 10 rows and 2 columns, with markers at C7 (7,3) and B12 (12,2). The
    // maxima are rows 12 and columns 3.
    QCOMPARE(written.readInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), 0), 12);
    QCOMPARE(written.readInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), 0), 3);
    // The saved REPORT sheet, read over 12 rows and 3 columns, holds the heading and both markers.
    QCOMPARE(sheetTexts(excelPath, QStringLiteral("REPORT"), 12, 3),
             QStringList({"1,1=Staff", "7,3=~NAME", "12,2=~AGE"}));
    QVERIFY(!m_form->builder().application());
    // Close quit LibreOffice: no process of ours is left
    const QByteArray mark =
        QStringLiteral("sheetwise-calc-%1-%2-").arg(::getuid()).arg(::getpid()).toUtf8();
    auto officeLeft = [&] {
        // Each numeric /proc entry's cmdline holds its arguments separated by NUL bytes.
        // contains() searches the raw bytes.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
                return true;
        }
        return false;
    };
    // Polled for up to 15 s, since the quit may take time to end the process.
    QTRY_VERIFY_WITH_TIMEOUT(!officeLeft(), 15000);
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTemplateBuilder)
#include "tst_templatebuilder.moc"
