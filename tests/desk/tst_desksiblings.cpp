// SPDX-License-Identifier: MIT
// The builder's real lookup of its sibling programs: this test is built into the build's bin/
// folder beside sheetdesk, blankmaker and SHEETFILL, and nothing tells the main window where to
// look, so it finds them as the program itself does. The shipped examples run where they lie.
#include <QDateTime>
#include <QtTest>

#include "deskfixture.h"
#include "workbook/xlapplication.h"

using namespace desk;

namespace {

// Copies the shipped examples as they are: their definitions name their table and template
// relative to themselves.
bool copyExamples(const QString& to)
{
    const QDir from(QStringLiteral(SW_EXAMPLES_DIR));
    const QStringList names = from.entryList({"*.pr", "*.xls", "*.dbf"}, QDir::Files);
    for (const QString& name : names) {
        if (!QFile::copy(from.filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return !names.isEmpty();
}

QStringList sheetNames(const QString& path)
{
    try {
        auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
        sw::xl::Workbook* book = excel->openWorkbook(path);
        QStringList names;
        for (int i = 1; i <= book->sheetCount(); ++i)
            names << book->sheet(i)->name();
        excel->quit();
        return names;
    } catch (const sw::xl::AutomationError&) {
        return {};
    }
}

}  // namespace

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
        QVERIFY(copyExamples(examples));
        const QString definition = QDir(examples).filePath(QStringLiteral("staff-sheets.pr"));
        const QString workbook = QDir(examples).filePath(QStringLiteral("staff-sheets.xls"));
        const QStringList before = sheetNames(workbook);
        QCOMPARE(before.size(), 1);

        TMainForm& main = f.create();
        QVERIFY(main.OpenReport(definition));
        main.N16Click();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
        // One sheet per record: the generator has run once the workbook holds more sheets.
        QTRY_VERIFY_WITH_TIMEOUT(sheetNames(workbook).size() > 1, 60000);
    }

    // Blank Builder starts the real blankmaker beside the program. Under the tests' batch mode it
    // says it needs a display and ends; the builder then comes back by itself.
    void blankBuilderStartsTheRealTemplateBuilder()
    {
        DeskFixture f;
        f.recordStarts = false;
        const QString examples = f.path(QStringLiteral("examples"));
        QVERIFY(QDir().mkpath(examples));
        QVERIFY(copyExamples(examples));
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
