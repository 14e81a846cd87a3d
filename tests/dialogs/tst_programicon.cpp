// SPDX-License-Identifier: MIT
#include <QMessageBox>
#include <QTest>

#include "dialogs/formdlg.h"
#include "dialogs/programicon.h"

namespace {

QImage picture(const QIcon& icon, int size)
{
    // ARGB32 gives every picture one format, so images compare pixel by pixel and qAlpha reads
    // real alpha; pixmap may return a smaller image than asked, which the size check catches.
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestProgramIcon : public QObject {
    Q_OBJECT

private slots:
    void everyProgramHasTheSuitesIcon_data();
    void everyProgramHasTheSuitesIcon();
    void windowsTakeTheProgramsIcon();
};

void TestProgramIcon::everyProgramHasTheSuitesIcon_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("sameAs");  // a program whose picture it shares
    // An empty sameAs means a picture of its own, unlike each of the other four programs with
    // their own.
    QTest::newRow("sheetdesk") << "sheetdesk"
                               << "";
    QTest::newRow("blankmaker") << "blankmaker"
                                << "";
    QTest::newRow("idmint") << "idmint"
                            << "";
    QTest::newRow("iconscope") << "iconscope"
                               << "";
    QTest::newRow("SHEETFILL") << "SHEETFILL"
                               << "sheetdesk";
    QTest::newRow("packsetup") << "packsetup"
                               << "sheetdesk";
}

void TestProgramIcon::everyProgramHasTheSuitesIcon()
{
    QFETCH(QString, program);
    QFETCH(QString, sameAs);
    const QIcon icon = sw::programIcon(program);
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 48}) {
        const QImage image = picture(icon, size);
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn, not empty: the middle of each picture is opaque.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
    const QImage mine = picture(icon, 48);
    if (!sameAs.isEmpty()) {
        // SHEETFILL and packsetup must render exactly like sheetdesk at 48 pixels.
        QCOMPARE(mine, picture(sw::programIcon(sameAs), 48));
    } else {
        // Each of the four programs with its own picture differs from the other three at 48
        // pixels.
        for (const QString& other : QStringList{"sheetdesk", "blankmaker", "idmint", "iconscope"}) {
            if (other != program)
                QVERIFY2(mine != picture(sw::programIcon(other), 48), qPrintable(other));
        }
    }
    // A name that is not one of the programs gives a null icon.
    QVERIFY(sw::programIcon(QStringLiteral("unknown")).isNull());
}

void TestProgramIcon::windowsTakeTheProgramsIcon()
{
    sw::setProgramIcon(QStringLiteral("blankmaker"));
    const QImage expected = picture(sw::programIcon(QStringLiteral("blankmaker")), 32);
    QMessageBox box;
    sw::TFormDlg dialog;
    QWidget window;
    // All three widgets, built after the call and given no icon of their own, must show
    // blankmaker's picture at 32 pixels.
    for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&dialog), &window})
        QCOMPARE(picture(w->windowIcon(), 32), expected);
}

QTEST_MAIN(TestProgramIcon)
#include "tst_programicon.moc"
