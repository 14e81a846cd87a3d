// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QTest>

#include "messagebox.h"
#include "modalhelper.h"
#include "windowless.h"

using Buttons = QMessageBox::StandardButtons;

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void windowlessAnswer_data();
    void windowlessAnswer();
    void showsCaptionTextAndButtons();
};

void TestMessageBox::windowlessAnswer_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<int>("expected");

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
    QCOMPARE(lines, QStringList{QStringLiteral("blankmaker:  Table not found ")});
}

void TestMessageBox::showsCaptionTextAndButtons()
{
    RealWindows real;
    QString caption, text;
    int buttonCount = 0;
    onModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        buttonCount = int(box->buttons().size());
        box->button(QMessageBox::Yes)->click();
    });
    const int result = sw::messageBox(QStringLiteral("Question"), QStringLiteral("Replace it?"),
                                      QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(result, int(QMessageBox::Yes));
    QCOMPARE(caption, QStringLiteral("Question"));
    QCOMPARE(text, QStringLiteral("Replace it?"));
    QCOMPARE(buttonCount, 2);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
