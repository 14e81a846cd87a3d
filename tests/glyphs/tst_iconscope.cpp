// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "bmpfixture.h"
#include "glyphs/about.h"
#include "glyphs/directorydialog.h"
#include "glyphs/glyphwindow.h"
#include "glyphs/vqzlinklabel.h"
#include "glyphs/widgets.h"

using namespace glyphs;

namespace {

// Glyph i of a fixture directory is filled with palette colour i % 16 and named in list order.
QString glyphName(int i)
{
    // Four-digit zero padding makes name order equal number order: g0009 comes before g0010,
    // whereas g9 would follow g10.
    return QStringLiteral("g%1.bmp").arg(i, 4, 10, QLatin1Char('0'));
}

void makeGlyphs(const QString& dir, int count)
{
    // A failing QVERIFY only returns from this helper, so the calling test goes on.
    for (int i = 0; i < count; ++i)
        QVERIFY(
            fixture::writeFile(dir + u'/' + glyphName(i), fixture::plainBitmap4(16, 16, i % 16)));
}

QRgb colourOf(int i)
{
    // Adds full alpha, because grabbed pixels carry it.
    return 0xff000000 | fixture::paletteColour(i % 16);
}

QRgb pixelAt(QWidget& w, QPoint p)
{
    // Grabbing paints the widget afresh, so the pixel reflects the state at the time of the call.
    return w.grab().toImage().pixel(p);
}

// Records what a link hands to the system.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Filled by record in delivery order; the test checks for none and then for exactly one.
    QList<QUrl> urls;
public slots:
    // This must stay a slot with this name, because QDesktopServices::setUrlHandler finds it by
    // name.
    void record(const QUrl& url) { urls.append(url); }
};

}  // namespace

class TestIconscope : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated by openForm and destroyed by cleanup, so no form carries into the next test.
    std::unique_ptr<TfrmMain> m_form;
    // Collects every message the form reports through its error handler instead of showing a
    // dialog.
    QStringList m_errors;
    // What the directory chooser hook returns. An empty optional makes the form take the cancel
    // path, as in cancelledDialogEmptiesTheSheet.
    std::optional<QString> m_chosen;

    TfrmMain& openForm()
    {
        // The previous form is replaced below, and its errors must not count.
        m_errors.clear();
        m_form = std::make_unique<TfrmMain>();
        // Both hooks are set before show(), so no real message box or directory dialog opens
        // during a test.
        m_form->setErrorHandler([this](const QString& text) { m_errors << text; });
        m_form->setDirectoryChooser([this](const QString&) { return m_chosen; });
        m_form->show();
        // Only a warning: a missing expose does not fail the test here, though later pixel checks
        // then may.
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            qWarning("window not exposed");
        return *m_form;
    }

    void openDirectory(const std::optional<QString>& dir)
    {
        // Set before the click, because the chooser lambda reads m_chosen when SpeedButton1 runs
        // it.
        m_chosen = dir;
        button("SpeedButton1")->click();
        m_form->grab();  // paints, which lays out the page
    }

    QToolButton* button(const char* name)
    {
        // Returns null when no child has that name; callers dereference the result directly.
        return m_form->findChild<QToolButton*>(QLatin1String(name));
    }
    QString status(int panel)
    {
        return m_form->findChild<TStatusBar*>(QStringLiteral("StatusBar1"))->panelText(panel);
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Sent synchronously to the form itself, so at is in form coordinates and the event is
        // handled before sendEvent returns.
        QMouseEvent event(QEvent::MouseButtonPress, at, m_form->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &event);
    }
    void moveTo(QPoint at)
    {
        // Every move reports the left button as held. A move after a release that must not pick
        // therefore depends on the form's own tracking of press and release.
        QMouseEvent event(QEvent::MouseMove, at, m_form->mapToGlobal(at), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &event);
    }
    void release(QPoint at)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, m_form->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &event);
    }
    QString subdir(const QString& name)
    {
        // mkpath also succeeds when the directory exists, as it does when a later test reuses a
        // name; m_dir lives as long as the test object.
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // Destroys the form after each test function and after each data row.
    void cleanup() { m_form.reset(); }

    void startsEmpty()
    {
        TfrmMain& form = openForm();
        // The designed client size, from which the layout tests' 516 x 273 sheet comes.
        QCOMPARE(form.size(), QSize(536, 348));
        QCOMPARE(form.browser().GlyphDir, QString::fromLatin1(kDefaultGlyphDir));
        form.grab();
        for (const char* name : {"SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"})
            QVERIFY(!button(name)->isEnabled());
        // Panel 0 holds the label, panel 1 the count, panel 3 the picked size and panel 4 the
        // picked path.
        QCOMPARE(status(0), QStringLiteral("Count:"));
        QCOMPARE(status(1), QString());
        QCOMPARE(status(4), QString());
        QCOMPARE(button("SpeedButton1")->toolTip(), QStringLiteral("Open directory"));
    }

    void paintsTheDesignedPage()
    {
        TfrmMain& form = openForm();
        makeGlyphs(subdir("three"), 3);
        openDirectory(m_dir.filePath("three"));
        QCOMPARE(status(1), QStringLiteral("3"));
        // A trailing slash is added to the chosen directory.
        QCOMPARE(form.browser().GlyphDir, m_dir.filePath("three") + u'/');
        const QImage shot = form.grab().toImage();
        const GlyphBrowser& b = form.browser();
        QCOMPARE((QList<int>{b.SheetLeft, b.SheetTop, b.SheetWidth, b.SheetHeight}),
                 (QList<int>{10, 46, 516, 273}));
        QCOMPARE((QList<int>{b.Cols, b.Rows, b.MarginX, b.MarginY}), (QList<int>{25, 13, 10, 8}));
        QCOMPARE(shot.pixel(20, 54), colourOf(0));
        // Glyph 0 covers 20..35 by 54..69; (36,70) is the first pixel of the gaps to the right and
        // below.
        QCOMPARE(shot.pixel(35, 69), colourOf(0));          // the glyph's last pixel
        QCOMPARE(shot.pixel(36, 70), qRgb(255, 255, 255));  // the gap
        QCOMPARE(shot.pixel(40, 54), colourOf(1));
        QCOMPARE(shot.pixel(60, 54), colourOf(2));
        // Column 3 of row 0 would be index 3, past the three entries.
        QCOMPARE(shot.pixel(80, 54), qRgb(255, 255, 255));  // past the last entry
        QCOMPARE(shot.pixel(10, 46), qRgb(0, 0, 0));        // the sheet's outline
        // (525,318) is the sheet's last pixel: 10 + 516 - 1 across and 46 + 273 - 1 down.
        QCOMPARE(shot.pixel(525, 318), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(529, 100), qRgb(0, 0, 0));  // the shadow
        QCOMPARE(shot.pixel(100, 322), qRgb(0, 0, 0));
        QVERIFY(m_errors.isEmpty());
    }

    void navigatesWithTheButtons()
    {
        TfrmMain& form = openForm();
        // One more than a page of 325, so the second page holds a single glyph.
        makeGlyphs(subdir("many"), 326);
        openDirectory(m_dir.filePath("many"));
        QVERIFY(!button("SpeedButton5")->isEnabled());
        QVERIFY(button("SpeedButton4")->isEnabled());

        button("SpeedButton4")->click();  // next page
        // Next page is 0 + 325.
        QCOMPARE(form.browser().FirstIndex, 325);
        const QImage secondPage = form.grab().toImage();
        QCOMPARE(secondPage.pixel(20, 54), colourOf(325));
        QCOMPARE(secondPage.pixel(40, 54), qRgb(255, 255, 255));
        QVERIFY(!button("SpeedButton3")->isEnabled() && !button("SpeedButton4")->isEnabled());
        QVERIFY(button("SpeedButton2")->isEnabled() && button("SpeedButton5")->isEnabled());

        button("SpeedButton5")->click();  // previous page
        QCOMPARE(form.browser().FirstIndex, 0);
        form.grab();
        button("SpeedButton3")->click();  // next line
        QCOMPARE(form.browser().FirstIndex, 25);
        // From first index 25 the top-left glyph is entry 25, filled with colour 25 % 16 = 9.
        QCOMPARE(pixelAt(form, QPoint(20, 54)), colourOf(25));
        // From 25 the page reaches 349, past the last entry 325, so the forward buttons stay off.
        QVERIFY(!button("SpeedButton3")->isEnabled() && !button("SpeedButton4")->isEnabled());
        button("SpeedButton2")->click();  // previous line
        QCOMPARE(form.browser().FirstIndex, 0);
    }

    void picksAStripAndFollowsTheDrag()
    {
        TfrmMain& form = openForm();
        const QString dir = subdir("strips");
        QVERIFY(fixture::writeFile(dir + "/a.bmp", fixture::plainBitmap4(32, 16, 12)));
        QVERIFY(fixture::writeFile(dir + "/b.bmp", fixture::plainBitmap4(20, 24, 9)));
        openDirectory(dir);

        // (38,60) is the gap right of column 0 and picks a.bmp, which is 32 wide and 16 high; the
        // size panel gives the height first.
        press(QPoint(38, 60));
        QCOMPARE(status(3), QStringLiteral("16x32"));
        QCOMPARE(status(4), dir + "/a.bmp");
        auto* image1 = form.findChild<TImage*>(QStringLiteral("Image1"));
        auto* image2 = form.findChild<TImage*>(QStringLiteral("Image2"));
        // Image1 shows the picture at natural size and Image2 doubles it to 64 x 32; (63,31) is
        // Image2's last pixel.
        QCOMPARE(image1->geometry(), QRect(205, 14, 32, 16));
        QCOMPARE(image2->geometry(), QRect(257, 6, 64, 32));
        QCOMPARE(image2->grab().toImage().pixel(63, 31), colourOf(12));
        // A press on a glyph starts a drag.
        QVERIFY(form.browser().Dragging);

        moveTo(QPoint(40, 60));  // onto the second glyph with the button held
        QCOMPARE(status(3), QStringLiteral("24x20"));
        QCOMPARE(status(4), dir + "/b.bmp");
        // b.bmp is 20 x 24, doubled to 40 x 48: its left is 205 + 20 + 20 = 245 and its top (44 -
        // 48) / 2 = -2.
        QCOMPARE(image2->geometry(), QRect(245, -2, 40, 48));
        // (300,200) is column 14, row 7, which is index 189, past both entries.
        moveTo(QPoint(300, 200));  // nothing there: everything stays
        QCOMPARE(status(4), dir + "/b.bmp");
        release(QPoint(300, 200));
        QVERIFY(!form.browser().Dragging);
        // (25,60) is a.bmp's cell, yet the path stays b.bmp.
        moveTo(QPoint(25, 60));  // no button: no pick
        QCOMPARE(status(4), dir + "/b.bmp");
    }

    void cancelledDialogEmptiesTheSheet()
    {
        TfrmMain& form = openForm();
        makeGlyphs(subdir("many"), 326);
        openDirectory(m_dir.filePath("many"));
        button("SpeedButton3")->click();
        // After one line down, (25,60) is column 0, row 0 of a page starting at 25, so it picks
        // g0025.bmp.
        press(QPoint(25, 60));
        release(QPoint(25, 60));
        const QString picked = status(4);
        QCOMPARE(picked, m_dir.filePath("many") + "/" + glyphName(25));

        // Cancelling clears the count panel, the size panel and the sheet. It keeps the picked
        // path, the previews, the first index and the directory.
        openDirectory(std::nullopt);
        QCOMPARE(status(1), QString());
        QCOMPARE(status(3), QString());
        QCOMPARE(status(4), picked);
        QVERIFY(!form.findChild<TImage*>(QStringLiteral("Image1"))->picture().isNull());
        QCOMPARE(form.browser().FirstIndex, 25);
        QCOMPARE(form.browser().GlyphDir, m_dir.filePath("many") + u'/');
        // The sheet is white where glyph 25 stood.
        QCOMPARE(pixelAt(form, QPoint(20, 54)), qRgb(255, 255, 255));
        QVERIFY(!button("SpeedButton2")->isEnabled());
        // A press on the empty sheet picks nothing.
        press(QPoint(25, 60));
        QCOMPARE(status(4), picked);
    }

    void rootDirectoryKeepsOneSlash()
    {
        TfrmMain& form = openForm();
        // "/" already ends in a slash, so none is added.
        openDirectory(QStringLiteral("/"));
        QCOMPARE(form.browser().GlyphDir, QStringLiteral("/"));
    }

    // A damaged file, a folder and a named pipe: each error once, their cells white, the other
    // glyphs drawn; pressing on one reports it again.
    void unreadableBitmapsAreReportedOnce()
    {
        TfrmMain& form = openForm();
        const QString dir = subdir("damaged");
        const QByteArray good = fixture::plainBitmap4(16, 16, 12);
        QVERIFY(fixture::writeFile(dir + "/a.bmp", good));
        // b.bmp is 50 bytes short, inside the pixel data; c.bmp is a directory and e.bmp a named
        // pipe.
        QVERIFY(fixture::writeFile(dir + "/b.bmp", good.left(good.size() - 50)));
        QVERIFY(QDir(dir).mkdir("c.bmp"));
        QVERIFY(fixture::writeFile(dir + "/d.bmp", good));
        QCOMPARE(::mkfifo(QFile::encodeName(dir + "/e.bmp").constData(), 0600), 0);
        openDirectory(dir);
        // Waits until the message arrives; all three failures come in one message.
        QTRY_COMPARE(m_errors.size(), 1);
        QVERIFY(m_errors[0].contains(dir + "/b.bmp"));
        QVERIFY(m_errors[0].contains(dir + "/c.bmp"));
        QVERIFY(m_errors[0].contains(dir + "/e.bmp\": it is not a regular file."));
        const QImage shot = form.grab().toImage();
        // The cells at x 20, 40, 60, 80 and 100 are a to e, and only a and d are drawn.
        QCOMPARE(shot.pixel(20, 54), colourOf(12));
        QCOMPARE(shot.pixel(40, 54), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(60, 54), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(80, 54), colourOf(12));
        QCOMPARE(shot.pixel(100, 54), qRgb(255, 255, 255));
        // Lets later events run, and no repaint adds a second message.
        QTest::qWait(50);
        QCOMPARE(m_errors.size(), 1);

        press(QPoint(25, 60));   // a good one first
        // (45,60) is column 1, b.bmp; dragging over it neither reports nor picks it.
        moveTo(QPoint(45, 60));  // dragged over a damaged one: already reported, left alone
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(status(4), dir + "/a.bmp");
        release(QPoint(45, 60));
        // Pressing reports b.bmp again and names it in the path panel, but the size panel keeps
        // a.bmp's 16x16 and no drag starts.
        press(QPoint(45, 60));  // pressed on: reported again, previews kept
        QCOMPARE(m_errors.size(), 2);
        QVERIFY(m_errors[1].startsWith("Cannot read the bitmap \"" + dir + "/b.bmp\""));
        QCOMPARE(status(4), dir + "/b.bmp");
        QCOMPARE(status(3), QStringLiteral("16x16"));
        QVERIFY(!form.browser().Dragging);
    }

    void verySmallWindowDrawsNoGlyph_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("narrow") << QSize(40, 348);
        QTest::newRow("low") << QSize(536, 60);
        QTest::newRow("tiny") << QSize(5, 5);
    }
    void verySmallWindowDrawsNoGlyph()
    {
        QFETCH(QSize, client);
        TfrmMain& form = openForm();
        const QString dir = subdir("magenta");
        // 330 glyphs, all in colour 13 (0xff00ff), so any pixel of that colour would be a drawn
        // glyph.
        for (int i = 0; i < 330; ++i)
            QVERIFY(
                fixture::writeFile(dir + "/" + glyphName(i), fixture::plainBitmap4(16, 16, 13)));
        openDirectory(dir);
        // Moves to first index 25 before the resize, so the test can check that it is kept.
        button("SpeedButton3")->click();
        QCOMPARE(form.browser().FirstIndex, 25);
        // Each data row leaves a sheet too small for one cell.
        form.resize(client);
        const QImage shot = form.grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY(shot.pixel(x, y) != colourOf(13));
        }
        for (const char* name : {"SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"})
            QVERIFY(!button(name)->isEnabled());
        // Both clicks do nothing: the buttons are disabled, and the first index stays 25.
        button("SpeedButton5")->click();
        button("SpeedButton4")->click();
        QCOMPARE(form.browser().FirstIndex, 25);
    }

    void aboutShowsTheFileVersion()
    {
        TfrmMain& form = openForm();
        TAboutBox about;
        form.setAboutBox(&about);
        QString shown;
        // Queued before the click. When the event loop runs while the box is up, it reads the
        // version and presses OK, which closes the box so the click can return.
        QTimer::singleShot(0, &about, [&about, &shown] {
            shown = about.Version->text();
            about.OKButton->click();
        });
        button("SpeedButton6")->click();
        QCOMPARE(shown, QStringLiteral("1.0.0.7"));
        // The box keeps its designed size.
        QCOMPARE(about.size(), QSize(298, 213));

        // The box names the project, its release and its licence, and links nowhere made up.
        QCOMPARE(about.Label2->text(), QStringLiteral("Part of Sheetwise 2.5"));
        QCOMPARE(about.VqzLinkLabel2->text(), QStringLiteral("MIT License"));
        // Searches every label's text, not only the two checked above.
        for (const QLabel* label : about.findChildren<QLabel*>())
            QVERIFY2(!label->text().contains(QLatin1String("example")), qPrintable(label->text()));
        for (const TVqzLinkLabel* link : {about.VqzLinkLabel1, about.VqzLinkLabel2})
            QVERIFY2(!link->LinkTo().contains(QLatin1String("example")),
                     qPrintable(link->LinkTo()));

        // --version means the same by each number: the suite's release first, then the file
        // version the box shows.
        QProcess program;
        // Runs the built program itself and waits up to 30 seconds for it to finish.
        program.start(QStringLiteral(ICONSCOPE_PATH), {QStringLiteral("--version")});
        QVERIFY(program.waitForFinished(30000));
        // Two lines, the second ending in the version the box showed, each with its newline.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()),
                 QStringLiteral("iconscope (Sheetwise) 2.5\nfile version ") + shown + "\n");
    }

    void linkLabelColourAndPress()
    {
        TVqzLinkLabel label;
        label.setText(QStringLiteral("MMMMMMMM"));
        label.resize(80, 20);
        // The defaults are blue, underlined text and a pointing-hand cursor.
        QCOMPARE(label.LinkColor(), QColor(Qt::blue));
        QVERIFY(label.font().underline());
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        label.setLinkColor(Qt::red);
        QCOMPARE(label.LinkColor(), QColor(Qt::red));
        const QImage shot = label.grab().toImage();
        bool red = false;
        // Passes if any single pixel is pure red, which the test expects only the recoloured text
        // to produce.
        for (int y = 0; y < shot.height() && !red; ++y) {
            for (int x = 0; x < shot.width() && !red; ++x)
                red = shot.pixel(x, y) == qRgb(255, 0, 0);
        }
        QVERIFY(red);

        UrlRecorder recorder;
        // Routes mailto URLs to recorder.record instead of the system handler until it is unset at
        // the end.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "record");
        label.setLinkTo(QStringLiteral("mailto:someone@example.org"));
        // A right click must not open the link.
        QTest::mousePress(&label, Qt::RightButton);
        QTest::mouseRelease(&label, Qt::RightButton);
        QVERIFY(recorder.urls.isEmpty());
        QTest::mousePress(&label, Qt::LeftButton);  // opens at the press, before the release
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:someone@example.org"))});
        QTest::mouseRelease(&label, Qt::LeftButton);
        // The release does not open the link a second time.
        QCOMPARE(recorder.urls.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }

    // Typing a directory that does not exist asks first; Yes creates it with its parents.
    void directoryDialogCreatesOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No returns to the dialog") << false;
        QTest::newRow("Yes creates and closes") << true;
    }
    void directoryDialogCreatesOnYes()
    {
        QFETCH(bool, yes);
        // Three levels that do not exist, so the dialog must create the parents too.
        const QString typed = m_dir.filePath("new/deeper/glyphs");
        TDirectoryDialog dialog(m_dir.path());
        QStringList asked;
        dialog.setQuestion([&asked, yes](const QString& text) {
            asked << text;
            return yes;
        });
        // open() shows the dialog without a nested event loop, so accept() can be called straight
        // away.
        dialog.open();
        dialog.selectFile(typed);
        dialog.accept();
        QCOMPARE(asked, QStringList{"The specified directory does not exist. Create it?"});
        QCOMPARE(QFileInfo(typed).isDir(), yes);
        // No leaves the dialog open for another choice; Yes accepts and hides it.
        QCOMPARE(dialog.isVisible(), !yes);
        if (yes) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // Canonical paths compare equal even when the temporary directory is reached through a
            // link.
            QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).canonicalFilePath(),
                     QFileInfo(typed).canonicalFilePath());
        }
    }

    // The "Choose" button, not only Enter, reaches the question for a typed directory that does
    // not exist; a typed name of a plain file keeps it grey, as Qt has it.
    void chooseButtonAsksForATypedDirectory_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("new directory, relative") << "made/here" << true;
        QTest::newRow("new directory, absolute") << m_dir.filePath("abs/dir") << true;
        QTest::newRow("a plain file") << "plain.txt" << false;
    }
    void chooseButtonAsksForATypedDirectory()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QTemporaryDir start;
        QVERIFY(fixture::writeFile(start.filePath("plain.txt"), "x"));
        TDirectoryDialog dialog(start.path());
        QStringList asked;
        dialog.setQuestion([&asked](const QString& text) {
            asked << text;
            return true;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Found by the object names Qt gives the widgets of its widget-based file dialog.
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(edit && buttons);
        QPushButton* choose = buttons->button(QDialogButtonBox::Open);
        QVERIFY(choose);
        edit->setFocus();
        // Types character by character, as a user would, so the dialog rechecks the button after
        // each key.
        QTest::keyClicks(edit, typed);
        QTest::qWait(100);  // the folder model answers later, and Qt checks the button again
        QCOMPARE(choose->isEnabled(), enabled);
        if (!enabled)
            return;
        QCOMPARE(choose->text(), QStringLiteral("&Choose"));
        QTest::mouseClick(choose, Qt::LeftButton);
        QCOMPARE(asked, QStringList{"The specified directory does not exist. Create it?"});
        // QDir::filePath leaves an absolute name as it is and resolves a relative one against
        // start.
        const QString created = QDir(start.path()).filePath(typed);
        QVERIFY(QFileInfo(created).isDir());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }

    void directoryDialogThatCannotCreate()
    {
        // A plain file named plain, so plain/sub cannot be created.
        QVERIFY(fixture::writeFile(m_dir.filePath("plain"), "x"));
        TDirectoryDialog dialog(m_dir.path());
        dialog.setQuestion([](const QString&) { return true; });
        QStringList notices;
        dialog.setNotice([&notices](const QString& text) { notices << text; });
        dialog.open();
        dialog.selectFile(m_dir.filePath("plain/sub"));
        dialog.accept();
        // One notice names the path, and the dialog stays open.
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].contains(m_dir.filePath("plain/sub")));
        QVERIFY(dialog.isVisible());
    }

    void programWithoutDisplayExitsWithOne()
    {
        QProcess iconscope;
        // The test's own environment with one variable added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SHEETWISE_BATCH"), QStringLiteral("1"));
        iconscope.setProcessEnvironment(env);
        iconscope.start(QStringLiteral(ICONSCOPE_PATH), {});
        // Waits up to a minute for the program to exit.
        QVERIFY(iconscope.waitForFinished(60000));
        QCOMPARE(iconscope.exitCode(), 1);
        // Standard error must begin with the program's name and the reason.
        QVERIFY(iconscope.readAllStandardError().startsWith("iconscope: needs a display"));
    }
};

QTEST_MAIN(TestIconscope)
#include "tst_iconscope.moc"
