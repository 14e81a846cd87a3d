// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QTest>
#include <QWindow>

#include "core/windowless.h"
#include "dialogs/formdlg.h"
#include "dialogs/messagebox.h"
#include "modalhelper.h"

using Buttons = QMessageBox::StandardButtons;

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void windowlessAnswer_data();
    void windowlessAnswer();
    void showsCaptionTextAndButtons();
    void boxesOpenAboveTheirWindow_data();
    void boxesOpenAboveTheirWindow();
};

void TestMessageBox::windowlessAnswer_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<int>("expected");

    // The windowless answer is the declining choice where there is one: Cancel before No, Abort
    // among Abort, Retry and Ignore, and the only button of a one-button box.
    QTest::newRow("OK") << Buttons(QMessageBox::Ok) << int(QMessageBox::Ok);
    QTest::newRow("OK/Cancel") << (QMessageBox::Ok | QMessageBox::Cancel)
                               << int(QMessageBox::Cancel);
    QTest::newRow("Retry/Cancel") << (QMessageBox::Retry | QMessageBox::Cancel)
                                  << int(QMessageBox::Cancel);
    QTest::newRow("Yes/No") << (QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
    QTest::newRow("Yes/No/Cancel")
        << (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << int(QMessageBox::Cancel);
    QTest::newRow("Abort/Retry/Ignore")
        << (QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)
        << int(QMessageBox::Abort);
    QTest::newRow("Yes only") << Buttons(QMessageBox::Yes) << int(QMessageBox::Yes);
}

void TestMessageBox::windowlessAnswer()
{
    QFETCH(Buttons, buttons);
    QFETCH(int, expected);

    QStringList lines;
    sw::setWindowlessSink([&lines](const QString& line) { lines << line; });
    const int result =
        sw::messageBox(QStringLiteral("blankmaker"), QStringLiteral(" Table not found "), buttons);
    sw::setWindowlessSink({});
    QCOMPARE(result, expected);
    // The line is the caption, a colon and the text, the text's own leading space kept.
    QCOMPARE(lines, QStringList{QStringLiteral("blankmaker:  Table not found ")});
}

void TestMessageBox::showsCaptionTextAndButtons()
{
    RealWindows real;
    QString caption, text;
    int buttonCount = 0;
    onModal([&](QWidget* modal) {
        // The modal widget must be the QMessageBox itself.
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        buttonCount = int(box->buttons().size());
        // Clicking Yes closes the box, and its standard button value is what messageBox returns.
        box->button(QMessageBox::Yes)->click();
    });
    const int result = sw::messageBox(QStringLiteral("Question"), QStringLiteral("Replace it?"),
                                      QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(result, int(QMessageBox::Yes));
    QCOMPARE(caption, QStringLiteral("Question"));
    QCOMPARE(text, QStringLiteral("Replace it?"));
    // Only the two asked-for buttons appear.
    QCOMPARE(buttonCount, 2);
}

void TestMessageBox::boxesOpenAboveTheirWindow_data()
{
    QTest::addColumn<bool>("formDialog");  // the message dialog, else the plain box
    QTest::addColumn<bool>("ownerOnTop");
    QTest::addColumn<bool>("ownerMinimized");
    QTest::addColumn<bool>("passOwner");  // else the box finds the active window
    QTest::newRow("box over a window on top") << false << true << false << true;
    QTest::newRow("box over a minimised window") << false << false << true << true;
    QTest::newRow("box over the active window") << false << false << false << false;
    QTest::newRow("dialog over a window on top") << true << true << false << true;
    QTest::newRow("dialog over a minimised window") << true << false << true << true;
    QTest::newRow("dialog over the active window") << true << false << false << false;
}

void TestMessageBox::boxesOpenAboveTheirWindow()
{
    QFETCH(bool, formDialog);
    QFETCH(bool, ownerOnTop);
    QFETCH(bool, ownerMinimized);
    QFETCH(bool, passOwner);
    RealWindows real;
    // A top-level window of its own, so it can be on top or minimised independently of anything
    // else.
    QWidget owner(nullptr, Qt::Window);
    owner.setWindowFlag(Qt::WindowStaysOnTopHint, ownerOnTop);
    owner.resize(300, 200);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    // Minimised only after it was active, so the box must bring it back.
    if (ownerMinimized) {
        owner.showMinimized();
        QVERIFY(owner.isMinimized());
    }

    bool seen = false;
    onModal([&](QWidget* box) {
        seen = true;
        // The box is parented to the owner also when none is passed, found as the active window.
        QCOMPARE(box->parentWidget(), &owner);
        QVERIFY(box->windowHandle());
        QCOMPARE(box->windowHandle()->transientParent(), owner.windowHandle());
        // Above its window, also when that one stays on top of the others.
        if (ownerOnTop)
            QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Showing the box restores a minimised owner and leaves it visible.
        QVERIFY(!owner.isMinimized());
        QVERIFY(owner.isVisible());
        box->close();
    });
    QWidget* given = passOwner ? &owner : nullptr;
    if (formDialog)
        sw::MyFormDialog(QStringLiteral(" ERROR "), QStringLiteral("text"), 1, 0, given);
    else
        sw::messageBox(given, QStringLiteral("ERROR"), QStringLiteral("text"));
    // Proves the callback ran; if no modal opened, its checks would not have run at all.
    QVERIFY(seen);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
