// SPDX-License-Identifier: MIT
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "blank/insert.h"
#include "core/inifile.h"
#include "fakemainform.h"
#include "fill/generation.h"
#include "fillfixture.h"
#include "workbook/xlapplication.h"

using namespace filltest;

// The road of one report through the template builder and the generator, with windows as the
// user sees them (offscreen).
class TestBlankEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void templateBuiltThenReportGenerated();
};

void TestBlankEndToEnd::templateBuiltThenReportGenerated()
{
    Fixture fx;
    // A temporary runtime folder and current folder for this test alone. The guard restores the
    // old current folder even when a check below returns early.
    QTemporaryDir runtime;
    QTemporaryDir here;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString savedCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(savedCwd); });
    fx.setShowFlag(false);

    // The table comes first, since the definition's fields are read from it.
    fx.writeTable(Backend::DBase, peopleColumns(), peopleRecords());
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/View", "1"},
                                                         {"REPORT/From", "1"},
                                                         {"REPORT/To", "5"},
                                                         {"BLANKMAKER/TForm", "TMainForm"}});
    // The new workbook goes where the definition points (its folder exists), not into the
    // current folder: the builder shell's next save records that path again.
    const QString created = fx.path(QStringLiteral("people.xls"));
    // The workbook must not exist beforehand, so that the builder creates it and shows its notice.
    QVERIFY(!QFileInfo::exists(created));
    // Built before the form, so the listener is up before anything sends to TMainForm.
    FakeMainForm mainForm;
    QVERIFY(mainForm.isListening());

    {
        // SHEETWISE_BATCH is unset only inside this block. The guard puts the old value back when
        // the block ends, also after a failed check.
        const QByteArray batch = qgetenv("SHEETWISE_BATCH");
        qunsetenv("SHEETWISE_BATCH");
        auto restoreBatch = qScopeGuard([&] { qputenv("SHEETWISE_BATCH", batch); });

        // The notice about the new workbook is answered as soon as it is up.
        QStringList notices;
        // Every 10 ms the active modal box, if any, is recorded as "title|text" and accepted, so
        // nothing waits for a click.
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                notices << box->windowTitle() + QLatin1Char('|') + box->text();
                box->accept();
            }
        });
        answerer.start();

        blank::TInsertForm form({definition});
        form.show();
        auto* insert = form.findChild<QPushButton*>(QStringLiteral("InsertBitBtn"));
        auto* exit = form.findChild<QPushButton*>(QStringLiteral("ExitSpeedButton"));
        auto* fields = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        // The builder may take up to 20 s to start its application and open the one new workbook.
        QTRY_VERIFY_WITH_TIMEOUT(
            form.builder().application() && form.builder().application()->workbookCount() == 1,
            20000);
        QTRY_VERIFY(!form.isMinimized());
        fields->hidePopup();
        // Exactly one notice is expected, and it names the path beside the definition.
        QCOMPARE(notices, QStringList{"ATTENTION!|File EXCEL not found. It make as : " + created});

        // When several windows match, the last visible WorkbookWindow found wins.
        QTableView* cells = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("WorkbookWindow") && w->isVisible())
                cells = w->findChild<QTableView*>(QStringLiteral("cells"));
        QVERIFY(cells);

        // Three markers in a row, each cell picked in the workbook window.
        const QStringList names{"NAME", "AGE", "BORN"};
        for (int i = 0; i < names.size(); ++i) {
            // Row index 1 and column indexes 0 to 2 are cells A2, B2 and C2. The last one, C2, is
            // what Label5 must show after the loop.
            const QModelIndex cell = cells->model()->index(1, i);
            QTest::mouseClick(cells->viewport(), Qt::LeftButton, {},
                              cells->visualRect(cell).center());
            fields->setCurrentText(names[i]);
            insert->click();
            // An inserted marker is the field name behind a '~', for example "~AGE".
            QTRY_COMPARE(cell.data().toString(), QLatin1Char('~') + names[i]);
        }
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label5"))->text(), QStringLiteral("C2"));

        // The first click on exit leaves the form shown; only the second one closes it.
        exit->click();
        QVERIFY(form.isVisible());
        exit->click();
        QVERIFY(!form.isVisible());
    }
    // Exactly one message, number 1029, reached the fake main window during the whole run.
    QCOMPARE(mainForm.messages(), QList<int>{1029});
    sw::IniFile written(definition);
    QCOMPARE(written.readString("REPORT", "Excel"), created);
    // ROW 2 and COL 3 are the row and column of the furthest marker, C2.
    QCOMPARE(written.readInteger("FormSize", "ROW", -1), 2);
    QCOMPARE(written.readInteger("FormSize", "COL", -1), 3);
    QCOMPARE(written.readString("REPORT", "Name"), QStringLiteral("People"));

    // The generator takes the definition as blankmaker left it.
    RecordingHost host;
    fill::Generation generation(host);
    // The host gets the generation only after it is built, since the generation is built with the
    // host.
    host.generation = &generation;
    generation.run({definition});
    generation.close();
    QCOMPARE(host.errors, QStringList());
    QVERIFY(generation.reportSaved());
    // The copy before the template holds the records; the template keeps its markers.
    QCOMPARE(sheetNames(created), QStringList({"report (2)", "report"}));
    QCOMPARE(sheetTexts(created, QStringLiteral("report"), 8, 4),
             QStringList({"2,1=~NAME", "2,2=~AGE", "2,3=~BORN"}));
    // The expected rows start at row 2, where the markers were. Row 5 holds text only in column 2,
    // the AGE cell, 55.
    QCOMPARE(sheetTexts(created, QStringLiteral("report (2)"), 8, 4),
             QStringList({"2,1=Ann", "2,2=31", "2,3=05.03.99",                //
                          "3,1=Bob 'the' Builder", "3,2=-4", "3,3=31.12.01",  //
                          "4,1=Cid", "4,2=0", "4,3=01.01.70",                 //
                          "5,2=55",                                           //
                          "6,1=Eve", "6,2=12", "6,3=29.02.24"}));
}

QTEST_MAIN(TestBlankEndToEnd)
#include "tst_blank_endtoend.moc"
