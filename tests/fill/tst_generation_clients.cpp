// SPDX-License-Identifier: MIT
// Generated reports as another spreadsheet program shows them: LibreOffice Calc converts them
// and the test compares what it shows with the table.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "fillfixture.h"
#include "generation.h"
#include "templatekit.h"

using namespace filltest;
using fill::Generation;

class TestGenerationClients : public QObject {
    Q_OBJECT

private slots:
    void columnarReportFromCalcTemplateShowsInCalc();
};

// The template was last saved by LibreOffice Calc (tests/fill/data/make-lo-template.sh): its
// General format is a custom one, every formula carries a cached result (0 for the empty
// marker row), and the marker row has a highlight (C2) and a validation (B2). The report fills
// five records into inserted rows.
void TestGenerationClients::columnarReportFromCalcTemplateShowsInCalc()
{
    Fixture fx;
    fx.writeTable(Backend::SQLite, peopleColumns(), peopleRecords());
    const QString report = fx.path(QStringLiteral("people.xls"));
    QVERIFY(QFile::copy(QStringLiteral(SW_TEST_DATA "/lo-template.xlsx"), report));
    QVERIFY(QFile::setPermissions(report, QFile::ReadOwner | QFile::WriteOwner));
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/View", "1"},
                                                         {"FormSize/ROW", "2"},
                                                         {"FormSize/COL", "4"},
                                                         {"REPORT/From", "1"},
                                                         {"REPORT/To", "5"}});
    {
        RecordingHost host;
        Generation generation(host);
        QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
        QCOMPARE(host.errors, QStringList());
        QVERIFY(generation.reportSaved());
        generation.close();
    }
    // Calc goes by the content, but give it the name it knows
    const QString xlsx = fx.path(QStringLiteral("people.xlsx"));
    QVERIFY(QFile::copy(report, xlsx));

    const QString csvDir = fx.path(QStringLiteral("csv"));
    QVERIFY(templatekit::convertWithCalc({xlsx}, templatekit::calcCsvFormat(), csvDir));
    QFile csv(csvDir + QStringLiteral("/people.csv"));
    QVERIFY2(csv.open(QIODevice::ReadOnly), "Calc wrote no CSV");
    QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char(',')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The first sheet is the filled copy. Totals are those of all five records (Calc shows no
    // stale cached 0), floats show "0.00" and dates "dd.mm.yy" on cells whose format is Calc's
    // General. The last record goes into the template's row after the markers.
    QCOMPARE(lines, QStringList({"Name,Age,Salary,Born", "Ann,31,1234.50,05.03.99",
                                 "Bob 'the' Builder,-4,0.25,31.12.01", "Cid,0,-7.00,01.01.70",
                                 ",55,100.00", "Eve,12,3.14,29.02.24", "Total,94,1330.89,4",
                                 "Oldest,55"}));

    // Saved again by Calc, the rules of the marker row cover the rows inserted below it.
    const QString calcDir = fx.path(QStringLiteral("calc"));
    QVERIFY(templatekit::convertWithCalc({xlsx}, QStringLiteral("xlsx"), calcDir));
    const QJsonDocument seen =
        templatekit::runPython(templatekit::openpyxlPrelude() + QStringLiteral(R"(
ws = wb.worksheets[0]
out['title'] = ws.title
out['cf'] = sorted(str(cf.sqref) for cf in ws.conditional_formatting)
out['dv'] = sorted(str(d.sqref) for d in ws.data_validations.dataValidation)
print(json.dumps(out))
)"),
                               calcDir + QStringLiteral("/people.xlsx"));
    QCOMPARE(seen.object().value("title").toString(), QStringLiteral("REPORT (2)"));
    QCOMPARE(seen.object().value("cf").toArray(), QJsonArray({"C2:C5"}));
    QCOMPARE(seen.object().value("dv").toArray(), QJsonArray({"B2:B5"}));
}

QTEST_MAIN(TestGenerationClients)
#include "tst_generation_clients.moc"
