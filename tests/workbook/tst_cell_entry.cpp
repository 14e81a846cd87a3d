// SPDX-License-Identifier: MIT
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <clocale>

#include "modalhelper.h"
#include "templatekit.h"
#include "workbook/cellentry.h"
#include "workbook/workbookdocument.h"
#include "workbook/workbookwindow.h"

using namespace sw::xl;

namespace {

// Tests how typed text becomes cell values: readCellEntry reading text in each locale,
// WorkbookDocument storing entries, keeping formats and refusing bad formulas, and WorkbookWindow
// taking keystrokes, showing values and the formula bar, and undoing. kLocales fixes the order of
// the three-item expected lists in the data functions. Saved files are compared byte for byte with
// a baseline or read back with openpyxl through templatekit::runPython, so entries must reach the
// sheet XML as other readers expect it.
const QStringList kLocales = {QStringLiteral("C"), QStringLiteral("en_US"),
                              QStringLiteral("de_DE")};

// An entry in a few words: what it is and what it holds.
QString describe(const CellEntry& e)
{
    switch (e.kind) {
    case CellEntry::Empty: return QStringLiteral("empty");
    case CellEntry::Text: return QStringLiteral("text ") + e.text;
    case CellEntry::Number:
        // With 17 significant digits binary noise shows, e.g. 7% prints as 0.070000000000000007.
        return QStringLiteral("number ") + QString::number(e.number, 'g', 17) +
               (e.format.isEmpty() ? QString() : QStringLiteral(" ") + e.format);
    // A boolean carries 1 or 0 in number.
    case CellEntry::Boolean: return QStringLiteral("bool %1").arg(e.number);
    case CellEntry::Date: return QStringLiteral("date ") + e.date.toString(Qt::ISODate);
    case CellEntry::Error: return QStringLiteral("error ") + e.text;
    case CellEntry::Formula: return QStringLiteral("formula ") + e.text;
    }
    return {};
}

// The whole program in one locale for a while: Qt's default and the C library's, where the
// machine has it (the Qt side runs on a machine that lacks it too).
class InLocale {
public:
    explicit InLocale(const QString& name)
    {
        QLocale::setDefault(QLocale(name));
        // "C" becomes "C.UTF-8" and any other name gets ".UTF-8" appended, e.g. "de_DE.UTF-8".
        const QByteArray c = name == QLatin1String("C") ? "C.UTF-8" : name.toLatin1() + ".UTF-8";
        // setlocale gives null when the machine lacks the locale; the test then goes on with Qt
        // alone.
        m_cLocale = std::setlocale(LC_ALL, c.constData()) != nullptr;
        if (!m_cLocale)
            qInfo("the C library has no locale %s here: only Qt reads in it", c.constData());
    }
    // Both sides go back to C, so later tests read numbers with a decimal point.
    ~InLocale()
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C.UTF-8");
    }

private:
    bool m_cLocale = false;
};

// The cell editor the view has open, if any (one it closed may linger until deleted).
QLineEdit* openEditor(QTableView* view)
{
    // Only a visible editor counts.
    for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

QByteArray sheetXml(const QString& path)
{
    WorkbookDocument doc;
    // Empty on a failed load, which callers check for.
    if (doc.load(path) != WorkbookDocument::Status::Ok)
        return {};
    // Only the first sheet's XML part is compared.
    return doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
}

}  // namespace

class TestCellEntry : public QObject {
    Q_OBJECT

private slots:
    void readsTypedText_data();
    void readsTypedText();
    void editTextReadsBackAsTheSameValue_data();
    void editTextReadsBackAsTheSameValue();
    void enteringStoresValuesAndKeepsFormats();
    void malformedFormulaIsRefusedWithTheReason();
    void typedInTheWindowIsWhatOtherReadersSee_data();
    void typedInTheWindowIsWhatOtherReadersSee();
    void editorsLeftUnchangedKeepTheTemplateByteForByte();
    void windowShowsValuesAndTheFormulaBar();
    void undoRedoAndDelete();
};

void TestCellEntry::readsTypedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");  // in C, en_US, de_DE
    auto same = [](const QString& e) { return QStringList{e, e, e}; };
    QTest::newRow("formula") << "=SUM(D2:D3)" << same("formula SUM(D2:D3)");
    QTest::newRow("whole number") << "100" << same("number 100");
    QTest::newRow("C decimals") << "1234.5" << same("number 1234.5");
    QTest::newRow("C grouping") << "1,234.5" << same("number 1234.5");
    QTest::newRow("German grouping")
        << "1.234,5" << QStringList{"text 1.234,5", "text 1.234,5", "number 1234.5"};
    QTest::newRow("group or decimal point")
        << "1.234" << QStringList{"number 1.234", "number 1.234", "number 1234"};
    QTest::newRow("German decimal comma")
        << "1,5" << QStringList{"text 1,5", "text 1,5", "number 1.5"};
    // Group separators in the wrong places make text in every locale.
    QTest::newRow("misplaced group") << "12,34,567" << same("text 12,34,567");
    QTest::newRow("sign and exponent") << "-1e3" << same("number -1000");
    QTest::newRow("blanks around") << " 42 " << same("number 42");
    QTest::newRow("percent") << "12.5%" << same("number 0.125 0.00%");
    QTest::newRow("whole percent") << "7%" << same("number 0.070000000000000007 0%");
    // A value that overflows to infinity stays text, as does the word for it.
    QTest::newRow("too large") << "1e999" << same("text 1e999");
    QTest::newRow("infinity word") << "inf" << same("text inf");
    QTest::newRow("true") << "TRUE" << same("bool 1");
    QTest::newRow("false any case") << "False" << same("bool 0");
    QTest::newRow("error value") << "#div/0!" << same("error #DIV/0!");
    QTest::newRow("ISO date") << "2024-12-31" << same("date 2024-12-31");
    QTest::newRow("German date") << "31.12.2024"
                                 << QStringList{"text 31.12.2024", "text 31.12.2024",
                                                "date 2024-12-31"};
    // Month-first dates are read in C and en_US only.
    QTest::newRow("US date") << "12/31/2024"
                             << QStringList{"date 2024-12-31", "date 2024-12-31",
                                            "text 12/31/2024"};
    QTest::newRow("two year digits")
        << "1/2/24" << QStringList{"date 2024-01-02", "date 2024-01-02", "text 1/2/24"};
    // Dates that do not exist or fall before 1900 stay text.
    QTest::newRow("no such day") << "2023-02-29" << same("text 2023-02-29");
    QTest::newRow("before 1900") << "1899-12-31" << same("text 1899-12-31");
    // A leading apostrophe is dropped and forces text.
    QTest::newRow("apostrophe keeps a number text") << "'100" << same("text 100");
    QTest::newRow("apostrophe keeps a formula text") << "'=SUM(A1)" << same("text =SUM(A1)");
    QTest::newRow("equals sign alone") << "=" << same("text =");
    QTest::newRow("text") << "Staff list" << same("text Staff list");
    // Text keeps its blanks, while numbers drop them, as the "blanks around" row shows.
    QTest::newRow("text keeps its blanks") << " Total " << same("text  Total ");
    QTest::newRow("empty") << "" << same("empty");
}

void TestCellEntry::readsTypedText()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    // The locale name heads both sides, so a failure says which locale differed.
    for (int k = 0; k < kLocales.size(); ++k)
        QCOMPARE(kLocales[k] + QStringLiteral(": ") +
                     describe(readCellEntry(typed, QLocale(kLocales[k]))),
                 kLocales[k] + QStringLiteral(": ") + expected[k]);
}

void TestCellEntry::editTextReadsBackAsTheSameValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("format");     // of the cell before the entry
    QTest::addColumn<QStringList>("shown");  // the editor's text in C, en_US, de_DE
    QTest::newRow("formula") << "=sum(d3:d4)"
                             << "" << QStringList{"=SUM(D3:D4)", "=SUM(D3:D4)", "=SUM(D3:D4)"};
    // The editor shows the full stored value, not the "0.00" display, with German's decimal comma.
    QTest::newRow("full precision, not the format")
        << "1234.56789"
        << "0.00" << QStringList{"1234.56789", "1234.56789", "1234,56789"};
    // The formula stays as typed, rather than its sum 0.30000000000000004.
    QTest::newRow("sum with binary noise") << "=0.1+0.2"
                                           << "" << QStringList{"=0.1+0.2", "=0.1+0.2", "=0.1+0.2"};
    QTest::newRow("date") << "2024-12-31"
                          << "" << QStringList{"12/31/2024", "12/31/2024", "31.12.2024"};
    QTest::newRow("percent") << "7%"
                             << "" << QStringList{"7%", "7%", "7%"};
    QTest::newRow("text that looks like a number") << "'100"
                                                   << "" << QStringList{"'100", "'100", "'100"};
    // An apostrophe at the start of a text appears doubled in the editor.
    QTest::newRow("text with an apostrophe")
        << "''quoted"
        << "" << QStringList{"''quoted", "''quoted", "''quoted"};
    QTest::newRow("boolean") << "true"
                             << "" << QStringList{"TRUE", "TRUE", "TRUE"};
}

void TestCellEntry::editTextReadsBackAsTheSameValue()
{
    QFETCH(QString, typed);
    QFETCH(QString, format);
    QFETCH(QStringList, shown);
    for (int k = 0; k < kLocales.size(); ++k) {
        const QLocale locale(kLocales[k]);
        // A fresh document for each locale.
        WorkbookDocument doc;
        const int sheet = doc.sheetId(0);
        // A preset format is laid down by writing 0 with it.
        if (!format.isEmpty())
            QVERIFY(doc.setCellNumber(sheet, 3, 4, 0, format) == WorkbookDocument::Status::Ok);
        QVERIFY2(doc.enterCellText(sheet, 3, 4, typed, locale) == WorkbookDocument::Status::Ok,
                 qPrintable(doc.errorString()));
        const QString edit = doc.cellEditText(sheet, 3, 4, locale);
        QCOMPARE(kLocales[k] + QStringLiteral(": ") + edit,
                 kLocales[k] + QStringLiteral(": ") + shown[k]);
        // typed again as shown (the editor left unchanged or retyped): the same value and bytes
        const auto before = doc.cellSnapshot(sheet, 3, 4);
        const QByteArray xml = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
        // Entering the shown text again must leave the sheet XML byte for byte the same.
        QVERIFY(doc.enterCellText(sheet, 3, 4, edit, locale) == WorkbookDocument::Status::Ok);
        QCOMPARE(doc.partData(QStringLiteral("xl/worksheets/sheet1.xml")), xml);
        // For numbers, the value read back from the shown text must equal the stored one exactly.
        const auto again = readCellEntry(edit, locale);
        if (again.kind == CellEntry::Number)
            QCOMPARE(again.number, before.number);
    }
}

void TestCellEntry::enteringStoresValuesAndKeepsFormats()
{
    WorkbookDocument doc;
    const int sheet = doc.sheetId(0);
    const QLocale german(QStringLiteral("de_DE"));
    using S = WorkbookDocument::Status;
    // Row 1 first gets a "0.00" format, which the German entry "1.234,5" must keep; it then shows
    // as "1234.50".
    QVERIFY(doc.setCellNumber(sheet, 1, 1, 0, QStringLiteral("0.00")) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 1, 1, QStringLiteral("1.234,5"), german) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 2, 1, QStringLiteral("31.12.2024"), german) == S::Ok);
    QVERIFY(doc.setCellNumber(sheet, 3, 1, 0, QStringLiteral("d mmm yyyy")) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 3, 1, QStringLiteral("2024-12-31"), german) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 4, 1, QStringLiteral("=a1*2"), german) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 5, 1, QStringLiteral("=TODAY()"), german) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 6, 1, QStringLiteral("=A1/0"), german) == S::Ok);
    QVERIFY(doc.enterCellText(sheet, 7, 1, QStringLiteral("FALSCH"), german) == S::Ok);

    auto value = [&](int row) { return doc.cellValue(sheet, row, 1); };
    QCOMPARE(value(1).kind, WorkbookDocument::CellValue::Number);
    QCOMPARE(value(1).number, 1234.5);
    QCOMPARE(value(1).numberFormat, QStringLiteral("0.00"));  // the cell's format stays
    QCOMPARE(doc.cellText(sheet, 1, 1), QStringLiteral("1234.50"));
    // The German date is stored as a number with a day-first date format.
    QCOMPARE(value(2).number, 45657.0);
    QCOMPARE(value(2).numberFormat, QStringLiteral("dd.mm.yyyy"));
    QCOMPARE(doc.cellText(sheet, 2, 1), QStringLiteral("31.12.2024"));
    QCOMPARE(value(3).numberFormat, QStringLiteral("d mmm yyyy"));  // a date cell keeps its own
    QCOMPARE(value(4).formula, QStringLiteral("A1*2"));             // written as programs write it
    // A1*2 is computed: 1234.5 × 2 = 2469.
    QCOMPARE(doc.cellText(sheet, 4, 1), QStringLiteral("2469"));
    QCOMPARE(value(5).formula, QStringLiteral("TODAY()"));  // taken, though not computed here
    QCOMPARE(doc.cellText(sheet, 6, 1), QStringLiteral("#DIV/0!"));
    // "FALSCH" is not read as a boolean in German and stays text.
    QCOMPARE(value(7).kind, WorkbookDocument::CellValue::Text);  // booleans are TRUE and FALSE

    // An empty entry clears the value and keeps the format; on no cell it makes none.
    QVERIFY(doc.enterCellText(sheet, 1, 1, QString(), german) == S::Ok);
    QCOMPARE(value(1).kind, WorkbookDocument::CellValue::Empty);
    QCOMPARE(value(1).numberFormat, QStringLiteral("0.00"));
    // Emptying an untouched cell creates none, so the used rows stay at the 7 written.
    QVERIFY(doc.enterCellText(sheet, 20, 20, QString(), german) == S::Ok);
    QCOMPARE(doc.usedRowCount(sheet), 7);
}

void TestCellEntry::malformedFormulaIsRefusedWithTheReason()
{
    WorkbookDocument doc;
    const int sheet = doc.sheetId(0);
    QVERIFY(doc.enterCellText(sheet, 1, 1, QStringLiteral("=SUM(B1:B2)")) ==
            WorkbookDocument::Status::Ok);
    // The bytes that every refused entry must leave as they are.
    const QByteArray xml = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
    const QStringList malformed = {"=SUM(B1:B2", "=1+", "=B1:", "=\"open", "=#NOPE!", "=1)"};
    for (const QString& typed : malformed) {
        // Each malformed formula is refused with BadArgument and a message that starts with the
        // entry.
        QCOMPARE(doc.enterCellText(sheet, 1, 1, typed), WorkbookDocument::Status::BadArgument);
        QVERIFY2(doc.errorString().startsWith(typed + QStringLiteral(" is no formula: ")),
                 qPrintable(doc.errorString()));
        QCOMPARE(doc.partData(QStringLiteral("xl/worksheets/sheet1.xml")), xml);
    }
    // Formulas spreadsheet programs take, though the evaluator leaves them to them; names in
    // capitals, sheet names and texts as typed.
    const std::pair<QString, QString> taken[] = {{"=now()", "=NOW()"},
                                                 {"=foo(1)", "=FOO(1)"},
                                                 {"={1,2}", "={1,2}"},
                                                 {"=Sheet2!a1&\"x\"", "=Sheet2!A1&\"x\""},
                                                 {"='My data'!b2", "='My data'!B2"}};
    // Each is stored in row 2 and read back in the form shown in the list.
    for (const auto& [typed, stored] : taken) {
        QVERIFY2(doc.enterCellText(sheet, 2, 1, typed) == WorkbookDocument::Status::Ok,
                 qPrintable(typed + QStringLiteral(": ") + doc.errorString()));
        QCOMPARE(doc.cellEditText(sheet, 2, 1), stored);
    }
}

void TestCellEntry::typedInTheWindowIsWhatOtherReadersSee_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("number");  // 1234.5 as the locale writes it
    QTest::addColumn<QString>("date");    // 31 December 2024 as the locale writes it
    QTest::newRow("C") << "C"
                       << "1,234.5"
                       << "12/31/2024";
    QTest::newRow("en_US") << "en_US"
                           << "1,234.5"
                           << "12/31/2024";
    QTest::newRow("de_DE") << "de_DE"
                           << "1.234,5"
                           << "31.12.2024";
}

void TestCellEntry::typedInTheWindowIsWhatOtherReadersSee()
{
    QFETCH(QString, locale);
    QFETCH(QString, number);
    QFETCH(QString, date);
    // Qt's default locale and the C library's hold for the whole test and are reset when in goes
    // out of scope.
    InLocale in(locale);
    WorkbookDocument doc;
    WorkbookWindow window;
    window.setDocument(&doc);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* view = window.view();

    // As a person types: pick the cell, type (the first key opens the editor), Enter.
    auto type = [&](int row, int column, const QString& text) {
        view->setCurrentIndex(view->model()->index(row - 1, column - 1));
        view->setFocus();
        for (QChar ch : text) {
            QLineEdit* editor = openEditor(view);
            QTest::keyClick(editor ? static_cast<QWidget*>(editor) : view, ch.toLatin1());
        }
        // An editor must be open for Return to commit the entry.
        QVERIFY(openEditor(view));
        QTest::keyClick(openEditor(view), Qt::Key_Return);
        QTRY_VERIFY(!openEditor(view));  // the editor hands its text over a moment later
    };
    // A1 sums B1 and B2: 100 + 1234.5 = 1334.5, in whatever locale the number was typed.
    type(1, 1, QStringLiteral("=SUM(B1:B2)"));
    type(1, 2, QStringLiteral("100"));
    type(2, 2, number);
    type(1, 3, QStringLiteral("TRUE"));
    type(2, 3, date);
    type(3, 3, QStringLiteral("2024-12-31"));
    // D1 stays text because of the apostrophe.
    type(1, 4, QStringLiteral("'100"));
    type(2, 4, QStringLiteral("hello"));
    // the total is computed as soon as its cells are there
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("1334.5"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.xlsx"));
    QVERIFY2(doc.save(path) == WorkbookDocument::Status::Ok, qPrintable(doc.errorString()));
    // The script uses wb, out and val without defining them, so openpyxlPrelude provides them; it
    // maps each non-empty cell's coordinate to its data type and value.
    const QJsonDocument seen =
        templatekit::runPython(templatekit::openpyxlPrelude() + QStringLiteral(R"(
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            out[c.coordinate] = c.data_type + ':' + str(val(c.value))
print(json.dumps(out))
)"),
                               path);
    const QJsonObject cells = seen.object();
    // openpyxl's data types: f formula, n number, b boolean, d date, s string; both typed dates
    // must come out as dates.
    QCOMPARE(cells.value("A1").toString(), QStringLiteral("f:=SUM(B1:B2)"));
    QCOMPARE(cells.value("B1").toString(), QStringLiteral("n:100"));
    QCOMPARE(cells.value("B2").toString(), QStringLiteral("n:1234.5"));
    QCOMPARE(cells.value("C1").toString(), QStringLiteral("b:True"));
    QCOMPARE(cells.value("C2").toString(), QStringLiteral("d:date:2024-12-31"));
    QCOMPARE(cells.value("C3").toString(), QStringLiteral("d:date:2024-12-31"));
    QCOMPARE(cells.value("D1").toString(), QStringLiteral("s:100"));
    QCOMPARE(cells.value("D2").toString(), QStringLiteral("s:hello"));
    // the total's stored value, for readers that do not calculate
    const QJsonDocument values = templatekit::runPython(
        QStringLiteral("import sys, json, openpyxl\n"
                       "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True)\n"
                       "print(json.dumps([wb.worksheets[0]['A1'].value]))\n"),
        path);
    QCOMPARE(values.array().at(0).toDouble(), 1334.5);
}

void TestCellEntry::editorsLeftUnchangedKeepTheTemplateByteForByte()
{
    QTemporaryDir dir;
    const QString shipped = QStringLiteral(SW_EXAMPLES_DIR "/staff-list.xls");
    const QString plain = dir.filePath(QStringLiteral("plain.xls"));
    const QString edited = dir.filePath(QStringLiteral("edited.xls"));
    {
        WorkbookDocument doc;
        QVERIFY(doc.load(shipped) == WorkbookDocument::Status::Ok);
        QVERIFY(doc.save(plain) == WorkbookDocument::Status::Ok);
    }
    WorkbookDocument doc;
    QVERIFY(doc.load(shipped) == WorkbookDocument::Status::Ok);
    WorkbookWindow window;
    window.setDocument(&doc);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* view = window.view();
    const int sheet = doc.activeSheet();
    int formulas = 0;
    // For every cell in the range: open its editor, leave the text, press Return.
    for (const auto& [row, column] : doc.cellPositions(sheet, {1, 1, 100, 30})) {
        const QModelIndex index = view->model()->index(row - 1, column - 1);
        const bool formula = !doc.cellValue(sheet, row, column).formula.isEmpty();
        formulas += formula;
        view->setCurrentIndex(index);
        view->edit(index);
        QLineEdit* editor = openEditor(view);
        QVERIFY(editor);
        if (formula)
            QCOMPARE(editor->text(), QStringLiteral("=SUM(D3:D4)"));  // not its shown "0.00"
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor closes a moment after Return.
        QTRY_VERIFY(!openEditor(view));
    }
    // The template holds exactly one formula, and an empty undo stack means no entry changed a
    // cell.
    QCOMPARE(formulas, 1);
    QCOMPARE(window.undoStack()->count(), 0);
    QVERIFY(doc.save(edited) == WorkbookDocument::Status::Ok);
    const QByteArray expected = sheetXml(plain);
    QVERIFY(!expected.isEmpty());
    // The edited save must match the baseline byte for byte, and the baseline must still hold the
    // formula.
    QCOMPARE(sheetXml(edited), expected);
    QVERIFY(expected.contains("<f>SUM(D3:D4)</f>"));
}

void TestCellEntry::windowShowsValuesAndTheFormulaBar()
{
    RealWindows real;
    WorkbookDocument doc;
    const int sheet = doc.sheetId(0);
    // A1 = 4, A2 = 0 with "0.00", A3 = A1/A2, which shows "#DIV/0!" centred.
    QVERIFY(doc.setCellNumber(sheet, 1, 1, 4, QString()) == WorkbookDocument::Status::Ok);
    QVERIFY(doc.setCellNumber(sheet, 2, 1, 0, QStringLiteral("0.00")) ==
            WorkbookDocument::Status::Ok);
    QVERIFY(doc.setCellFormula(sheet, 3, 1, QStringLiteral("A1/A2")) ==
            WorkbookDocument::Status::Ok);
    WorkbookWindow window;
    window.setDocument(&doc);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractItemModel* model = window.view()->model();
    auto shown = [&](int row) { return model->index(row - 1, 0).data().toString(); };
    QCOMPARE(shown(3), QStringLiteral("#DIV/0!"));
    QCOMPARE(model->index(2, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // The formula bar shows what the current cell stores, and edits it.
    window.view()->setCurrentIndex(model->index(2, 0));
    QCOMPARE(window.formulaBar()->text(), QStringLiteral("=A1/A2"));
    window.view()->setCurrentIndex(model->index(1, 0));
    // A2's stored 0 appears in the bar without its "0.00" format.
    QCOMPARE(window.formulaBar()->text(), QStringLiteral("0"));
    window.formulaBar()->setText(QStringLiteral("8"));
    QTest::keyClick(window.formulaBar(), Qt::Key_Return);
    QCOMPARE(shown(2), QStringLiteral("8.00"));  // the number keeps the cell's format
    QCOMPARE(shown(3), QStringLiteral("0.5"));   // and the formula is computed again
    window.view()->setCurrentIndex(model->index(2, 0));
    QCOMPARE(window.formulaBar()->text(), QStringLiteral("=A1/A2"));
    // Once it is the number 0.5, the cell aligns right.
    QCOMPARE(model->index(2, 0).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));

    // A formula that cannot be parsed: the box says why, the cell stays.
    QString said;
    // The message box is modal; the handler records its text and closes it, so setData can return.
    onModal([&](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            said = message->text();
        box->close();
    });
    // setData returns false on a refused formula.
    QVERIFY(!model->setData(model->index(2, 0), QStringLiteral("=A1/(A2"), Qt::EditRole));
    QVERIFY2(said.startsWith(QStringLiteral("=A1/(A2 is no formula: ")), qPrintable(said));
    QCOMPARE(doc.cellEditText(sheet, 3, 1), QStringLiteral("=A1/A2"));

    // A screenshot is saved only when SW_TEST_SHOTS names a folder.
    const QString shots = qEnvironmentVariable("SW_TEST_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(window.grab().save(shots + QStringLiteral("/workbook-formula-bar.png")));
}

void TestCellEntry::undoRedoAndDelete()
{
    WorkbookDocument doc;
    const int sheet = doc.sheetId(0);
    WorkbookWindow window;
    window.setDocument(&doc);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTableView* view = window.view();
    QAbstractItemModel* model = view->model();
    // The bytes of the untouched sheet, which two undos must bring back.
    const QByteArray empty = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));

    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("5"), Qt::EditRole));
    QVERIFY(model->setData(model->index(1, 0), QStringLiteral("=A1*2"), Qt::EditRole));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("10"));
    view->setFocus();
    // Ctrl+Z first undoes the formula, then the 5.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(model->index(1, 0).data().toString(), QString());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(doc.partData(QStringLiteral("xl/worksheets/sheet1.xml")), empty);
    // Ctrl+Y twice redoes both entries.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("10"));

    // Delete empties the picked block in one step.
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, 0)),
                                   QItemSelectionModel::ClearAndSelect);
    // Delete empties both cells in one undo step, so a single Ctrl+Z brings both back.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(doc.cellEditText(sheet, 1, 1), QString());
    QCOMPARE(doc.cellEditText(sheet, 2, 1), QString());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(doc.cellEditText(sheet, 2, 1), QStringLiteral("=A1*2"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("10"));

    // A long afternoon of typing goes back step by step.
    for (int k = 1; k <= 150; ++k)
        QVERIFY(model->setData(model->index(0, 0), QString::number(k), Qt::EditRole));
    for (int k = 0; k < 150; ++k)
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(doc.cellEditText(sheet, 1, 1), QStringLiteral("5"));
}

// QTEST_MAIN builds the QApplication the windows need.
QTEST_MAIN(TestCellEntry)
#include "tst_cell_entry.moc"
