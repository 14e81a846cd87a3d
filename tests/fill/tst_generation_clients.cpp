// SPDX-License-Identifier: MIT
// Generated reports as another spreadsheet program shows them: LibreOffice Calc converts them
// and the test compares what it shows with the table.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include "fill/generation.h"
#include "fillfixture.h"
#include "templatekit.h"
#include "testfiles.h"
#include "workbook/workbookdocument.h"
#include "workbook/workbookwindow.h"
#include "workbook/xlapplication.h"

using namespace filltest;
using fill::Generation;

Q_DECLARE_METATYPE(std::vector<filltest::TemplateCell>)

class TestGenerationClients : public QObject {
    Q_OBJECT

private slots:
    void columnarReportFromCalcTemplateShowsInCalc();
    void formulasOfEveryLayoutHoldCalcsValues_data();
    void formulasOfEveryLayoutHoldCalcsValues();
    void sampleReportsStoreTheirTotals();
    void sampleTotalIsPaintedInTheWindow();
};

namespace {

// The stored value of every formula cell of `ours` beside the value Calc computes for it, as
// openpyxl reads them without calculating: {"count": formulas, "bad": [what differs]}.
QJsonObject compareWithCalc(const QString& ours)
{
    const QString script = QStringLiteral(R"(
import sys, json, warnings
warnings.simplefilter('ignore')
import openpyxl
def load(p, data_only):
    return openpyxl.load_workbook(open(p, 'rb'), data_only=data_only)
formulas = load(sys.argv[1], False)
mine = load(sys.argv[1], True)
calc = load(sys.argv[1].replace('/ours/', '/calc/'), True)
def same(a, b):
    if a is None:
        return False
    if isinstance(a, bool) or isinstance(b, bool):
        return isinstance(b, (bool, int, float)) and float(a) == float(b)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or abs(a - b) <= 1e-9 * max(abs(a), abs(b))
    return str(a) == str(b)
count, bad = 0, []
for ws in formulas.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.data_type != 'f':
                continue
            count += 1
            a = mine[ws.title][c.coordinate].value
            b = calc[ws.title][c.coordinate].value
            if not same(a, b) and not (a in (None, '') and b in (None, '') and mine[ws.title][c.coordinate].data_type == 's'):
                bad.append('%s!%s =%s: %r, Calc %r' % (ws.title, c.coordinate, c.value, a, b))
print(json.dumps({'count': count, 'bad': bad}))
)");
    return templatekit::runPython(script, ours).object();
}

// Our report and Calc's recalculation of it, side by side: dir/ours/name.xlsx, dir/calc/...
bool reportBesideCalcs(const QString& report, const QString& dir, QString* ours)
{
    QDir().mkpath(dir + QStringLiteral("/ours"));
    *ours = dir + QStringLiteral("/ours/") + QFileInfo(report).completeBaseName() +
            QStringLiteral(".xlsx");
    QFile::remove(*ours);
    return QFile::copy(report, *ours) &&
           templatekit::convertWithCalc({*ours}, QStringLiteral("xlsx"),
                                        dir + QStringLiteral("/calc"), true);
}

// A template whose sheet REPORT holds the texts and formulas given (row, column, text; a text
// starting with "=" is a formula).
void writeFormulaTemplate(const QString& path, const std::vector<TemplateCell>& cells)
{
    auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
    sw::xl::Workbook* book = excel->addWorkbook();
    book->sheet(1)->setName(QStringLiteral("REPORT"));
    sw::xl::WorkbookDocument& doc = book->document();
    for (const TemplateCell& cell : cells) {
        if (cell.text.startsWith(QLatin1Char('=')))
            QCOMPARE(doc.setCellFormula(doc.sheetId(0), cell.row, cell.column, cell.text),
                     sw::xl::WorkbookDocument::Status::Ok);
        else
            book->sheet(1)->setCell(cell.row, cell.column, cell.text);
    }
    book->saveAs(path);
    excel->quit();
}

// Keeps the text of every cell the view paints: what a person sees there.
class PaintedTexts : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable QHash<QPair<int, int>, QString> texts;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        texts[{index.row(), index.column()}] = opt.text;
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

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

// Every formula of a filled report, in each of the three layouts, holds the value Calc computes
// for it: totals below a list, formulas inside pasted blocks, formulas on a sheet per record.
void TestGenerationClients::formulasOfEveryLayoutHoldCalcsValues_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<std::vector<TemplateCell>>("cells");
    const std::vector<TemplateCell> columnar = {
        {2, 1, "Name"},
        {2, 2, "Age"},
        {3, 1, "~NAME"},
        {3, 2, "~AGE"},
        {3, 3, "~SALARY"},
        {3, 4, "~BORN"},
        {3, 5, "=B3*2"},
        {5, 1, "Total"},
        {5, 2, "=SUM(B3:B4)"},
        {5, 3, "=AVERAGE(C3:C4)"},
        {5, 4, "=COUNT(D3:D4)"},
        {6, 2, "=IF(SUM(B3:B4)>50,\"many\",\"few\")"},
        {6, 3, "=ROUND(SUM(C3:C4)/3,2)"},
        {7, 1, "=\"Oldest: \"&MAX(B3:B4)&\" of \"&COUNTA(A3:A4)"},
        {7, 2, "=CONCATENATE(A3,\" and others\")"},
        {8, 1, "=IF(COUNT(D3:D4),YEAR(MAX(D3:D4)),\"none\")"},
    };
    const std::vector<TemplateCell> form = {
        {1, 1, "~NAME"},
        {1, 2, "~AGE"},
        {2, 1, "~SALARY"},
        {2, 2, "=A2*B1"},
        {1, 3, "=\"Name: \"&A1"},
        {3, 1, "=ROUND(A2/3,2)"},
        {3, 2, "=IF(B1>10,\"adult\",\"young\")"},
        {3, 3, "=LEN(A1)+ROW()"},
    };
    QTest::newRow("columnar") << "1"
                              << "0"
                              << "3"
                              << "5" << columnar;
    QTest::newRow("form on one sheet") << "0"
                                       << "0"
                                       << "4"
                                       << "3" << form;
    QTest::newRow("form, a sheet per record") << "0"
                                              << "1"
                                              << "4"
                                              << "3" << form;
}

void TestGenerationClients::formulasOfEveryLayoutHoldCalcsValues()
{
    QFETCH(QString, view);
    QFETCH(QString, list);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(std::vector<TemplateCell>, cells);
    Fixture fx;
    fx.writeTable(Backend::SQLite, peopleColumns(), peopleRecords());
    const QString report = fx.path(QStringLiteral("people.xls"));
    writeFormulaTemplate(report, cells);
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/View", view},
                                                         {"REPORT/List", list},
                                                         {"FormSize/ROW", rows},
                                                         {"FormSize/COL", columns},
                                                         {"REPORT/From", "1"},
                                                         {"REPORT/To", "5"}});
    {
        RecordingHost host;
        Generation generation(host);
        QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
        QCOMPARE(host.errors, QStringList());
        generation.close();
    }
    QString ours;
    QVERIFY(reportBesideCalcs(report, fx.path(QStringLiteral("compare")), &ours));
    const QJsonObject result = compareWithCalc(ours);
    QVERIFY2(result.value("count").toInt() >= 8, "the report holds its formulas");
    QCOMPARE(result.value("bad").toArray(), QJsonArray());
}

// The sample reports as a new user runs them: the staff list's total is stored, and is Calc's.
void TestGenerationClients::sampleReportsStoreTheirTotals()
{
    Fixture fx;
    const QString dir = fx.path(QStringLiteral("examples"));
    QVERIFY(testsupport::copyExamples(dir));
    for (const QString& name : {QStringLiteral("staff-list"), QStringLiteral("staff-cards"),
                                QStringLiteral("staff-sheets")}) {
        RecordingHost host;
        Generation generation(host);
        QCOMPARE(generation.run({dir + QLatin1Char('/') + name + QStringLiteral(".pr")}),
                 Generation::Outcome::Close);
        QCOMPARE(host.errors, QStringList());
        generation.close();
    }
    QString ours;
    QVERIFY(reportBesideCalcs(dir + QStringLiteral("/staff-list.xls"),
                              fx.path(QStringLiteral("compare")), &ours));
    const QJsonObject result = compareWithCalc(ours);
    QCOMPARE(result.value("count").toInt(), 2);  // the template's total and the report's
    QCOMPARE(result.value("bad").toArray(), QJsonArray());
    for (const QString& name : {QStringLiteral("staff-cards"), QStringLiteral("staff-sheets")}) {
        QVERIFY(reportBesideCalcs(dir + QLatin1Char('/') + name + QStringLiteral(".xls"),
                                  fx.path(QStringLiteral("compare")), &ours));
        QCOMPARE(compareWithCalc(ours).value("bad").toArray(), QJsonArray());
    }
}

// The staff list run with the engine's window shown: the total row paints the sum of the
// salaries above it, during the run's last moments and after it.
void TestGenerationClients::sampleTotalIsPaintedInTheWindow()
{
    Fixture fx;
    const QString dir = fx.path(QStringLiteral("examples"));
    QVERIFY(testsupport::copyExamples(dir));
    fx.setShowFlag(true);
    const QByteArray batch = qgetenv("SHEETWISE_BATCH");
    qunsetenv("SHEETWISE_BATCH");
    const auto restore = qScopeGuard([&] { qputenv("SHEETWISE_BATCH", batch); });
    sw::xl::installWorkbookWindow();  // as SHEETFILL's progress window does
    RecordingHost host;
    Generation generation(host);
    QCOMPARE(generation.run({dir + QStringLiteral("/staff-list.pr")}), Generation::Outcome::Close);
    QCOMPARE(host.errors, QStringList());

    sw::xl::WorkbookWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ww = qobject_cast<sw::xl::WorkbookWindow*>(w))
            window = ww;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QTableView* view = window->view();
    QTRY_VERIFY(view->model()->rowCount() > 5);
    // the total sits beside the label "Total" below the list
    QAbstractItemModel* model = view->model();
    int totalRow = -1;
    double sum = 0;
    for (int r = 2; r < model->rowCount() && totalRow < 0; ++r) {
        if (model->data(model->index(r, 2)).toString() == QLatin1String("Total"))
            totalRow = r;
        else
            sum += model->data(model->index(r, 3)).toString().toDouble();
    }
    QVERIFY(totalRow > 3);
    auto* painted = new PaintedTexts(view);
    view->setItemDelegate(painted);
    const QModelIndex total = model->index(totalRow, 3);
    view->scrollTo(total);
    window->grab();
    QCOMPARE(painted->texts.value({totalRow, 3}), QString::number(sum, 'f', 2));
    generation.close();
}

QTEST_MAIN(TestGenerationClients)
#include "tst_generation_clients.moc"
