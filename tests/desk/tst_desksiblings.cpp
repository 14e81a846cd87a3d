// SPDX-License-Identifier: MIT
// The builder's real lookup of its sibling programs: this test is built into the build's bin/
// folder beside sheetdesk, blankmaker and SHEETFILL, and nothing tells the main window where to
// look, so it finds them as the program itself does. The shipped examples run where they lie.
#include <QDateTime>
#include <QtTest>

#include "deskfixture.h"
#include "testfiles.h"
#include "workbookkit.h"

using namespace desk;

class TestDeskSiblings : public QObject {
    Q_OBJECT

private slots:
    void siblingsAreTheBuildsPrograms()
    {
        DeskFixture f;
        TMainForm& main = f.create();
        const QString bin = QFileInfo(QStringLiteral(SHEETDESK_PATH)).absolutePath();
        QCOMPARE(QFileInfo(main.siblingDir()).canonicalFilePath(),
                 QFileInfo(bin).canonicalFilePath());
        for (const char* program : {"sheetdesk", "blankmaker", "SHEETFILL"})
            QVERIFY2(QFileInfo(QDir(bin).filePath(QLatin1String(program))).isExecutable(), program);
    }

    // Generate Report on a shipped example opened where it lies: the real SHEETFILL beside the
    // program fills the example's own template.
    void generateReportStartsTheRealGenerator()
    {
        DeskFixture f;
        f.recordStarts = false;
        const QString examples = f.path(QStringLiteral("examples"));
        QVERIFY(QDir().mkpath(examples));
        QVERIFY(testsupport::copyExamples(examples));
        const QString definition = QDir(examples).filePath(QStringLiteral("staff-sheets.pr"));
        const QString workbook = QDir(examples).filePath(QStringLiteral("staff-sheets.xls"));
        const QStringList before = workbookkit::sheetNames(workbook);
        QCOMPARE(before.size(), 1);

        TMainForm& main = f.create();
        QVERIFY(main.OpenReport(definition));
        main.N16Click();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
        // One sheet per record: the generator has run once the workbook holds more sheets.
        QTRY_VERIFY_WITH_TIMEOUT(workbookkit::sheetNames(workbook).size() > 1, 60000);
    }

    // Blank Builder starts the real blankmaker beside the program. Under the tests' batch mode it
    // says it needs a display and ends; the builder then comes back by itself.
    void blankBuilderStartsTheRealTemplateBuilder()
    {
        DeskFixture f;
        f.recordStarts = false;
        const QString examples = f.path(QStringLiteral("examples"));
        QVERIFY(QDir().mkpath(examples));
        QVERIFY(testsupport::copyExamples(examples));
        TMainForm& main = f.create();
        QVERIFY(main.OpenReport(QDir(examples).filePath(QStringLiteral("staff-list.pr"))));
        main.N12Click();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
        QVERIFY(!main.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(main.isEnabled(), 30000);
        QVERIFY(!main.isMinimized());
    }
};

QTEST_MAIN(TestDeskSiblings)
#include "tst_desksiblings.moc"
