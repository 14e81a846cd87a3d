// SPDX-License-Identifier: MIT
// The road of one report through the builder, with real programs: New, a dBASE table, Save as,
// Blank Builder (a stand-in template builder), Generate Report (the real generator).
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "core/inifile.h"
#include "db/dbfwriter.h"
#include "deskfixture.h"
#include "workbook/xlapplication.h"

using namespace desk;

namespace {

// Sheets of a workbook as the suite's engine reads it; 0 while it cannot be read.
int sheetCount(const QString& path)
{
    if (!QFile::exists(path))
        return 0;
    try {
        auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
        const int count = excel->openWorkbook(path)->sheetCount();
        excel->quit();
        return count;
    } catch (const sw::xl::AutomationError&) {
        return 0;
    }
}

}  // namespace

class TestDeskRoad : public QObject {
    Q_OBJECT

private slots:
    void oneReport()
    {
        DeskFixture f;
        f.recordStarts = false;
        QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("data")));
        const QString tableFile = f.path(QStringLiteral("data/customer.dbf"));
        sw::db::DbfWriter table;
        table.addField(QStringLiteral("NAME"), 'C', 20);
        table.addField(QStringLiteral("QTY"), 'N', 6);
        table.addField(QStringLiteral("PRICE"), 'N', 10, 2);
        QVERIFY(table.open(tableFile));
        QVERIFY(table.append({QStringLiteral("Bolt"), 12, 3.5}));
        QVERIFY(table.append({QStringLiteral("Nut"), 7, 0.25}));
        QVERIFY(table.append({QStringLiteral("Washer"), 100, 1.0}));
        QVERIFY(table.close());

        TMainForm& main = f.create();
        main.setSiblingDir(QStringLiteral(DESK_ROAD_BIN));
        main.N2Click();
        f.child<QLineEdit>("Edit1")->setText(QStringLiteral("Customers"));
        f.files = {tableFile};
        f.child<QPushButton>("Button2")->click();
        f.child<QLineEdit>("Edit4")->setText(QStringLiteral("3"));
        f.files = {f.path(QStringLiteral("road"))};
        main.N7Click();
        const QString definition = f.path(QStringLiteral("road.pr"));
        const QString workbook = f.path(QStringLiteral("road.xls"));
        QCOMPARE(f.active()->fileName(), definition);
        QVERIFY(f.active()->modState() == ModState::msSaved);

        // Blank Builder: the builder waits, disabled and minimised, until the template builder
        // says it is done.
        main.N12Click();
        QVERIFY(f.messages.isEmpty());
        QVERIFY(!main.isEnabled());
        QVERIFY(main.isMinimized());
        QTRY_VERIFY_WITH_TIMEOUT(main.isEnabled(), 60000);
        QVERIFY(!main.isMinimized());
        QCOMPARE(f.active()->templatePath(), workbook);
        const sw::IniFile file(definition);
        QCOMPARE(file.readInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), 0), 3);
        QCOMPARE(sheetCount(workbook), 1);

        // Generate Report: the generator fills a copy of the template sheet and saves it.
        main.N16Click();
        QVERIFY(f.messages.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(sheetCount(workbook) > 1, 120000);

        const QString script = QStringLiteral(
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
            "print(wb.sheetnames)\n"
            "ws = wb[wb.sheetnames[0]]\n"
            "for row in ws.iter_rows(min_row=1, max_row=3, max_col=3, values_only=True):\n"
            "    print(list(row))\n");
        QProcess python;
        python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", script, workbook});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("['report (2)', 'report']"));
        QCOMPARE(lines.value(1), QStringLiteral("['Bolt', 12, 3.5]"));
        QCOMPARE(lines.value(2), QStringLiteral("['Nut', 7, 0.25]"));
        QCOMPARE(lines.value(3), QStringLiteral("['Washer', 100, 1]"));
    }
};

QTEST_MAIN(TestDeskRoad)
#include "tst_deskroad.moc"
