// SPDX-License-Identifier: MIT
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/windowless.h"
#include "dialogs/formdlg.h"
#include "dialogs/formdlglayout.h"
#include "modalhelper.h"

using sw::FormDlgLayout;
using sw::FormDlgLayoutInput;

namespace {

// Finds the button by object name; look dereferences the result without a check, so every dialog
// must own all three buttons, hidden or not.
QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

// Snapshot taken inside an onModal callback while the dialog is shown; lefts are x in dialog
// coordinates, and a tag is the "tag" property as int, which reads as 0 when unset.
struct Seen {
    QString title, label;
    int width = 0;
    bool okVisible = false, cancelVisible = false, helpVisible = false;
    int okLeft = -1, cancelLeft = -1, helpLeft = -1;
    int okTag = -1, cancelTag = -1, helpTag = -1;
    bool okHasFocus = false;
};

Seen look(QWidget* dialog)
{
    Seen s;
    s.title = dialog->windowTitle();
    s.label = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    s.width = dialog->width();
    QPushButton* ok = button(dialog, "OKBtn");
    QPushButton* cancel = button(dialog, "CancelBtn");
    QPushButton* help = button(dialog, "HelpBtn");
    s.okVisible = ok->isVisible();
    s.cancelVisible = cancel->isVisible();
    s.helpVisible = help->isVisible();
    s.okLeft = ok->x();
    s.cancelLeft = cancel->x();
    s.helpLeft = help->x();
    s.okTag = ok->property("tag").toInt();
    s.cancelTag = cancel->property("tag").toInt();
    s.helpTag = help->property("tag").toInt();
    // focusWidget is the widget that gets focus when the window becomes active, so this holds even
    // before the dialog is active.
    s.okHasFocus = dialog->focusWidget() == ok;  // the focus as soon as the window is active
    return s;
}

}  // namespace

class TestFormDlg : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();

    void windowlessPrintsAndAnswersSafely_data();
    void windowlessPrintsAndAnswersSafely();

    void showsOneButtonNotice();
    void closingWays_data();
    void closingWays();
    void questionWithHelp();
    void widthFollowsTheText();
    void reactivationKeepsTheLayout();
    void secondLineKeepsClearOfTheButtons();
    void everyCallStartsFromTheDesign();
};

void TestFormDlg::layout_data()
{
    QTest::addColumn<int>("titleWidth");
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("buttonCount");
    QTest::addColumn<int>("helpContext");
    QTest::addColumn<int>("outerWidth");
    // width, visible buttons, OK left, NO left/visible, HELP slot/left/visible
    QTest::addColumn<QList<int>>("expected");

    // One button, title 90 and text 150: 166 needed, the design width stays, OK centred.
    QTest::newRow("worked example")
        << 90 << 150 << 1 << 0 << 310 << QList<int>{310, 1, 120, 310, 0, 1, 325, 0};
    // Counts below 1 are taken as 1, so rows with 0 and -3 match the worked example exactly.
    QTest::newRow("count 0 is count 1")
        << 90 << 150 << 0 << 0 << 310 << QList<int>{310, 1, 120, 310, 0, 1, 325, 0};
    QTest::newRow("negative count is count 1")
        << 90 << 150 << -3 << 0 << 310 << QList<int>{310, 1, 120, 310, 0, 1, 325, 0};
    // The rows agree with gap = (width - 70 * visible) / (visible + 1), OK at gap and NO at 2 *
    // gap + 70: here (310 - 140) / 3 = 56 and NO at 182; the hidden HELP keeps slot 2 at 3 * 56 +
    // 2 * 85 = 338.
    QTest::newRow("OK and NO") << 90 << 150 << 2 << 0 << 310
                               << QList<int>{310, 2, 56, 182, 1, 2, 338, 0};
    QTest::newRow("more than two is two")
        << 90 << 150 << 7 << 0 << 310 << QList<int>{310, 2, 56, 182, 1, 2, 338, 0};
    // A nonzero help context, including a negative one, adds HELP as a visible button; with NO
    // hidden it takes slot 1 at 2 * 56 + 85 = 197, while NO keeps its hidden spot at 182.
    QTest::newRow("OK and HELP take slots 0 and 1")
        << 90 << 150 << 1 << 5 << 310 << QList<int>{310, 2, 56, 182, 0, 1, 197, 1};
    // Three visible buttons: gap (310 - 210) / 4 = 25, NO at 2 * 25 + 70 = 120, HELP at slot 2 at
    // 3 * 25 + 2 * 85 = 245.
    QTest::newRow("three buttons")
        << 90 << 150 << 2 << 5 << 310 << QList<int>{310, 3, 25, 120, 1, 2, 245, 1};
    QTest::newRow("negative help context shows HELP")
        << 90 << 150 << 2 << -1 << 310 << QList<int>{310, 3, 25, 120, 1, 2, 245, 1};
    // The width agrees with the largest of outerWidth, text + 16 and title + 40: 400 + 16 = 416,
    // OK centred at (416 - 70) / 2 = 173.
    QTest::newRow("wide text widens")
        << 90 << 400 << 1 << 0 << 310 << QList<int>{416, 1, 173, 416, 0, 1, 431, 0};
    // The title needs 300 + 40 = 340, more than text + 16 = 116 and the design width.
    QTest::newRow("wide title widens")
        << 300 << 100 << 1 << 0 << 310 << QList<int>{340, 1, 135, 340, 0, 1, 355, 0};
    // Both needs equal 310 exactly, so nothing widens.
    QTest::newRow("exactly the design width")
        << 270 << 294 << 1 << 0 << 310 << QList<int>{310, 1, 120, 310, 0, 1, 325, 0};
    // (311 - 140) / 3 = 57 with the remainder dropped, so NO lands at 184 and the hidden HELP at 4
    // * 57 + 2 * 85 - 57 = 341.
    QTest::newRow("gap truncates")
        << 0 << 0 << 2 << 0 << 311 << QList<int>{311, 2, 57, 184, 1, 2, 341, 0};
    QTest::newRow("empty text, title only")
        << 60 << 0 << 1 << 0 << 310 << QList<int>{310, 1, 120, 310, 0, 1, 325, 0};
    // The current width is a floor: a 416-wide dialog stays 416 even when title and text need far
    // less.
    QTest::newRow("never narrower than now")
        << 10 << 10 << 1 << 0 << 416 << QList<int>{416, 1, 173, 416, 0, 1, 431, 0};
}

void TestFormDlg::layout()
{
    QFETCH(int, titleWidth);
    QFETCH(int, textWidth);
    QFETCH(int, buttonCount);
    QFETCH(int, helpContext);
    QFETCH(int, outerWidth);
    QFETCH(QList<int>, expected);

    FormDlgLayoutInput in;
    in.titleWidth = titleWidth;
    in.textWidth = textWidth;
    in.buttonCount = buttonCount;
    in.helpContext = helpContext;
    in.outerWidth = outerWidth;
    const FormDlgLayout out = sw::layoutFormDlg(in);
    const QList<int> actual{out.outerWidth,     out.buttons,   out.ok.left,   out.cancel.left,
                            out.cancel.visible, out.help.slot, out.help.left, out.help.visible};
    QCOMPARE(actual, expected);
    // In every row OK holds slot 0 and is shown, and NO holds slot 1 whether shown or not.
    QCOMPARE(out.ok.slot, 0);
    QVERIFY(out.ok.visible);
    QCOMPARE(out.cancel.slot, 1);
}

void TestFormDlg::windowlessPrintsAndAnswersSafely_data()
{
    QTest::addColumn<int>("buttonCount");
    QTest::addColumn<int>("helpContext");
    QTest::addColumn<int>("expected");

    QTest::newRow("notice") << 1 << 0 << 1;
    QTest::newRow("count 0 notice") << 0 << 0 << 1;
    QTest::newRow("notice with help") << 1 << 3 << 1;
    QTest::newRow("question") << 2 << 0 << 2;
}

void TestFormDlg::windowlessPrintsAndAnswersSafely()
{
    QFETCH(int, buttonCount);
    QFETCH(int, helpContext);
    QFETCH(int, expected);

    QStringList lines;
    // While a sink is set no window opens; each message goes to the sink as a line, and the sink
    // is cleared again so later tests get real dialogs.
    sw::setWindowlessSink([&lines](const QString& line) { lines << line; });
    const int result =
        sw::MyFormDialog(QStringLiteral(" ATTENTION  "), QStringLiteral(" Scan form again!"),
                         buttonCount, helpContext);
    sw::setWindowlessSink({});
    // A notice answers 1 even with a help context, and a question answers 2, the same as declining
    // it in closingWays.
    QCOMPARE(result, expected);
    // The line is the title, a colon and the text, with the spaces of both kept as given.
    QCOMPARE(lines, QStringList{QStringLiteral(" ATTENTION  :  Scan form again!")});
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestFormDlg::showsOneButtonNotice()
{
    RealWindows real;
    Seen seen;
    onModal([&seen](QWidget* dialog) {
        seen = look(dialog);
        QTest::keyClick(dialog, Qt::Key_Return);  // OK is the default button
    });
    QCOMPARE(sw::MyFormDialog(QStringLiteral(" ERROR "), QStringLiteral(" File should be created "),
                              1, 0),
             1);
    QCOMPARE(seen.title, QStringLiteral(" ERROR "));
    QCOMPARE(seen.label, QStringLiteral(" File should be created "));
    // A short text needs less than the design width, so 310 stays and OK sits at (310 - 70) / 2 =
    // 120.
    QCOMPARE(seen.width, 310);
    QVERIFY(seen.okVisible);
    QVERIFY(!seen.cancelVisible);
    QVERIFY(!seen.helpVisible);
    QCOMPARE(seen.okLeft, 120);
    QCOMPARE(seen.okTag, 0);
    QVERIFY(seen.okHasFocus);
}

void TestFormDlg::closingWays_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("expected");

    // Every way of closing that is not OK, Escape and the window manager's close included, answers
    // 2 like NO.
    QTest::newRow("OK") << "ok" << 1;
    QTest::newRow("NO") << "no" << 2;
    QTest::newRow("Escape") << "escape" << 2;
    QTest::newRow("closed by the window manager") << "close" << 2;
}

void TestFormDlg::closingWays()
{
    QFETCH(QString, way);
    QFETCH(int, expected);

    RealWindows real;
    // way is captured by value, since the callback runs inside MyFormDialog's modal loop.
    onModal([way](QWidget* dialog) {
        if (way == QLatin1String("ok"))
            QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
        else if (way == QLatin1String("no"))
            QTest::mouseClick(button(dialog, "CancelBtn"), Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QCOMPARE(sw::MyFormDialog(QStringLiteral(" Do you want to save the report? "),
                              QStringLiteral("<< a >>"), 2, 0),
             expected);
}

void TestFormDlg::questionWithHelp()
{
    RealWindows real;
    QList<int> helpAsked;
    sw::setHelpHandler([&helpAsked](int context) { helpAsked << context; });
    Seen seen;
    bool openAfterHelp = false;
    onModal([&](QWidget* dialog) {
        seen = look(dialog);
        QTest::mouseClick(button(dialog, "HelpBtn"), Qt::LeftButton);
        // Pressing HELP passes the context to the handler and must leave the dialog open; only OK
        // then closes it.
        openAfterHelp = dialog->isVisible();
        QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
    });
    QCOMPARE(sw::MyFormDialog(QStringLiteral("T"), QStringLiteral("x"), 1, 12), 1);
    sw::setHelpHandler({});
    QCOMPARE(helpAsked, QList<int>{12});
    QVERIFY(openAfterHelp);
    QVERIFY(seen.okVisible);
    QVERIFY(!seen.cancelVisible);
    QVERIFY(seen.helpVisible);
    QCOMPARE(seen.helpTag, 1);
    QCOMPARE(seen.okLeft, 56);
    // HELP sits in slot 1 with gap 56, as in the layout row with OK and HELP.
    QCOMPARE(seen.helpLeft, 85 + 2 * 56);
}

void TestFormDlg::widthFollowsTheText()
{
    RealWindows real;
    const QString longText(120, QLatin1Char('W'));
    int width = 0;
    int labelWidth = 0;
    onModal([&](QWidget* dialog) {
        width = dialog->width();
        labelWidth = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->width();
        dialog->close();
    });
    // Closing a one-button notice still answers 2.
    QCOMPARE(sw::MyFormDialog(QStringLiteral("T"), longText, 1, 0), 2);
    QVERIFY(labelWidth > 310);
    // The dialog is the label's width plus 16, the same margin the layout rows use for text.
    QCOMPARE(width, labelWidth + 16);

    // An empty text leaves the title and OK on the design width.
    Seen seen;
    onModal([&seen](QWidget* dialog) {
        seen = look(dialog);
        dialog->close();
    });
    sw::MyFormDialog(QStringLiteral(" ATTENTION  "), QString(), 1, 0);
    QCOMPARE(seen.width, 310);
    QCOMPARE(seen.label, QString());
    QCOMPARE(seen.title, QStringLiteral(" ATTENTION  "));

    // A long title widens the dialog for the title bar's font, which is not the label's: the
    // whole caption shows in the window manager's title bar.
    const QString longTitle = QStringLiteral(" A title as long as a sentence that goes on and on ");
    onModal([&seen](QWidget* dialog) {
        seen = look(dialog);
        dialog->close();
    });
    sw::MyFormDialog(longTitle, QStringLiteral("x"), 1, 0);
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    // The title needs at least its advance in the bold title-bar font plus 40, the title margin
    // from the layout rows.
    QVERIFY2(seen.width >= titleMetrics.horizontalAdvance(longTitle) + 40,
             qPrintable(QString::number(seen.width)));
}

void TestFormDlg::reactivationKeepsTheLayout()
{
    // Used directly, without MyFormDialog's modal loop: setCall then show lays it out, and
    // repeated FormActivate calls must not move, resize or retag anything.
    sw::TFormDlg dialog;
    dialog.setCall(QStringLiteral("Title"), QString(80, QLatin1Char('M')), 2, 4);
    dialog.show();
    const Seen first = look(&dialog);
    dialog.FormActivate();
    dialog.FormActivate();
    const Seen again = look(&dialog);
    QCOMPARE(again.width, first.width);
    QCOMPARE(again.okLeft, first.okLeft);
    QCOMPARE(again.cancelLeft, first.cancelLeft);
    QCOMPARE(again.helpLeft, first.helpLeft);
    // With two buttons and a help context, HELP takes slot 2.
    QCOMPARE(again.helpTag, 2);
    QVERIFY(again.cancelVisible && again.helpVisible);
    QCOMPARE(again.label, QString(80, QLatin1Char('M')));
}

void TestFormDlg::secondLineKeepsClearOfTheButtons()
{
    RealWindows real;
    int height = 0;
    int labelBottom = 0;
    int okTop = 0;
    onModal([&](QWidget* dialog) {
        height = dialog->height();
        // QRect::bottom() is y + height - 1, so okTop above labelBottom means OK starts below the
        // label's last pixel row.
        labelBottom = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->geometry().bottom();
        okTop = button(dialog, "OKBtn")->y();
        dialog->close();
    });
    sw::MyFormDialog(QStringLiteral(" Database does not defined"),
                     QStringLiteral("People\nno such column: NMAE"), 1, 0);
    // The second line makes the dialog taller than its design height.
    QVERIFY(height > sw::TFormDlg::kDesignHeight);
    QVERIFY2(okTop > labelBottom, qPrintable(QStringLiteral("%1 %2").arg(okTop).arg(labelBottom)));
}

// The first call widens the dialog and shows HELP; the second, with a short text and no help, must
// be back to 310 wide with HELP hidden in slot 2.
void TestFormDlg::everyCallStartsFromTheDesign()
{
    RealWindows real;
    onModal([](QWidget* dialog) { dialog->close(); });
    sw::MyFormDialog(QStringLiteral("T"), QString(150, QLatin1Char('W')), 1, 9);
    Seen seen;
    onModal([&seen](QWidget* dialog) {
        seen = look(dialog);
        dialog->close();
    });
    sw::MyFormDialog(QStringLiteral("T"), QStringLiteral("short"), 2, 0);
    QCOMPARE(seen.width, 310);
    QVERIFY(!seen.helpVisible);
    QVERIFY(seen.cancelVisible);
    QCOMPARE(seen.helpTag, 2);
    // Waits, processing events, until no top-level window of either call is left.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(TestFormDlg)
#include "tst_formdlg.moc"
