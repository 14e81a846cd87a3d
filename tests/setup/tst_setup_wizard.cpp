// SPDX-License-Identifier: MIT
// The install wizard: set-up, pages and buttons, the folder choice, closing; and one installer run
// as its own process from build to Done.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "modalhelper.h"
#include "setup/packsetupu.h"
#include "setup/pathpick.h"
#include "setup/payload.h"
#include "setup/prompt.h"
#include "setupkit.h"
#include "zip/ziparchive.h"

using namespace setup;

namespace {

const QString kDesignPath = QStringLiteral("/opt/FXK");

// Encodes a real BMP image of w by h pixels, filled blue, so a package can carry a logo that
// decodes; bitmap(40, 20) gives the 40x20 picture the first data row expects on imWelcome.
QByteArray bitmap(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

// Enabled states of Cancel, Back and Next plus the Next caption, compared as a whole through the
// defaulted ==, so one QCOMPARE checks a page's layout such as {true, false, true, "&Next >"} on
// Welcome.
struct Buttons {
    bool cancel, back, next;
    QString caption;
    bool operator==(const Buttons&) const = default;
};

}  // namespace

// Each slot builds its own Sandbox and staged payload, so tests share no files; the last two tests
// run a built installer as a separate process instead of a TForm1 in this one.
class TestWizard : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test; with PROGRAMFILES at /programs the proposed folders in the data rows
    // become "/programs/Fexa Blur" and "/programs/FXK_Def".
    void init() { qputenv("PROGRAMFILES", "/programs"); }

    void setUpShowsWhatThePackageBrings_data();
    void setUpShowsWhatThePackageBrings();
    void pictureThatIsNoBitmapSkipsTheRest();
    void readMeInTheWindowsCodePage();
    void unpackingKeepsTheWindowLiveUnderABusyCursor();
    void overwriteQuestionDefaultsToNo();
    void setUpFailuresCloseTheWindow_data();
    void setUpFailuresCloseTheWindow();
    void pagesAndButtonsToDone();
    void failingInstallationStaysOnPath();
    void cancelAndEscape();
    void folderChoiceKeepsTypedTextUnlessConfirmed();
    void windowIsLockedWhileRegistrationRuns();
    void installerProcessEndToEnd();
    void installerFindsTheSuitesRegistrationProgram();

private:
    // The wizard shown and set up over a staged payload.
    void start(TForm1& form)
    {
        // The wait ends on the first of three outcomes: the work folder is ready, set-up failed
        // and hid the window, or m_setUpMessage sees a message a test is waiting for; a set-up
        // that stops at a prompt meets neither of the first two, so it needs the third.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_VERIFY(form.tempReady() || !form.isVisible() || m_setUpMessage());
    }
    // A test that waits for a prompt swaps this in and restores it at once, because the member
    // outlives the test and its lambda captures that test's local Prompts by reference.
    std::function<bool()> m_setUpMessage = [] { return false; };

    // Looks the buttons up by object name on each call, so the snapshot is the state at that
    // moment.
    static Buttons buttons(const TForm1& form)
    {
        auto* next = form.findChild<QPushButton*>("butNext");
        return {form.findChild<QPushButton*>("butCancel")->isEnabled(),
                form.findChild<QPushButton*>("butBack")->isEnabled(), next->isEnabled(),
                next->text()};
    }
    // Object name of the WizPages tab's current widget: tshWelcome, tshReadMe, tshPath or tshDone
    // in these tests.
    static QString page(const TForm1& form)
    {
        return form.findChild<QTabWidget*>("WizPages")->currentWidget()->objectName();
    }
    static QLineEdit* path(const TForm1& form) { return form.findChild<QLineEdit*>("edPath"); }
};

// "named" brings a ReadMe and a 40x20 logo; "bare" brings neither, so the wizard shows a 191x81
// picture, placeholder text and a folder named FXK_Def.
void TestWizard::setUpShowsWhatThePackageBrings_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("extras");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("readMe");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("picture and read-me")
        << "named" << true << QSize(40, 20) << "First line\nSecond line"
        << "/programs/Fexa Blur";
    QTest::newRow("neither, library without name")
        << "bare" << false << QSize(191, 81)
        << "This is where product information should appear.\n"
           "You must provide a ReadMe.txt in your .zip file."
        << "/programs/FXK_Def";
}

void TestWizard::setUpShowsWhatThePackageBrings()
{
    QFETCH(QString, variant);
    QFETCH(bool, extras);
    QFETCH(QSize, picture);
    QFETCH(QString, readMe);
    QFETCH(QString, proposed);
    Sandbox box;
    Prompts prompts;
    QList<ZipItem> more;
    if (extras)
        more = {{"ReadMe.txt", "First line\r\nSecond line"}, {"Logo.bmp", bitmap(40, 20)}};
    box.stagePayload(makeZip(packageItems(variant, more)));
    TForm1 form;
    start(form);
    // Set-up must have finished, not merely ended start on one of its other conditions.
    QVERIFY(form.tempReady());
    QCOMPARE(form.findChild<QLabel*>("imWelcome")->pixmap().size(), picture);
    QCOMPARE(form.findChild<QPlainTextEdit*>("meReadMe")->toPlainText(), readMe);
    QCOMPARE(path(form)->text(), proposed);
    QCOMPARE(page(form), QStringLiteral("tshWelcome"));
    QVERIFY(prompts.boxes.isEmpty());
    // box.work() ends in a separator, since file names are appended to it directly.
    QVERIFY(QFileInfo::exists(box.work() + "FXKLib.DLL"));
}

void TestWizard::pictureThatIsNoBitmapSkipsTheRest()
{
    Sandbox box;
    Prompts prompts;
    // Named in upper case and starting with "BM" like a real bitmap, yet not decodable.
    box.stagePayload(makeZip(packageItems("named", {{"LOGO.BMP", "BM broken"}})));
    TForm1 form;
    // Set-up stops at a message instead of finishing, so start must also end once a box appears.
    m_setUpMessage = [&] { return !prompts.boxes.isEmpty(); };
    start(form);
    m_setUpMessage = [] { return false; };
    QCOMPARE(prompts.boxes.size(), 1);
    QVERIFY(prompts.boxes[0].text.startsWith(box.work() + "LOGO.BMP: not a valid bitmap"));
    // The folder proposal and the welcome picture keep their earlier values, showing that the
    // steps after the bad logo did not run; unlike the failures in setUpFailuresCloseTheWindow,
    // the window stays open.
    QCOMPARE(path(form)->text(), kDesignPath);
    QCOMPARE(form.findChild<QLabel*>("imWelcome")->pixmap().size(), QSize(191, 81));
    QVERIFY(form.isVisible());
}

void TestWizard::readMeInTheWindowsCodePage()
{
    // Not UTF-8: read as Windows-1252, whose 0x80-0x9F hold the euro sign, dashes and quotes.
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems(
        "named", {{"README.TXT", "5 \x80 \x96 caf\xe9 \x93ok\x94 \x85\r\n\x81\x9f"}})));
    TForm1 form;
    start(form);
    // 0x81 has no character in Windows-1252 and comes through as U+0081, while 0x9F becomes
    // U+0178; CRLF is again read as \n.
    QCOMPARE(form.findChild<QPlainTextEdit*>("meReadMe")->toPlainText(),
             QString::fromUtf8("5 \u20ac \u2013 caf\u00e9 \u201cok\u201d \u2026\n\u0081\u0178"));
}

void TestWizard::unpackingKeepsTheWindowLiveUnderABusyCursor()
{
    // A package that unpacks to 256 MB from a few hundred kB: the window handles its events
    // meanwhile, shows the busy cursor, rests its buttons and refuses to close.
    Sandbox box;
    Prompts prompts;
    // The archive is written to memory entry by entry, so 256 blocks of zeros compress to a small
    // payload that takes a while to unpack.
    QBuffer zip;
    zip.open(QIODevice::WriteOnly);
    {
        sw::zip::ZipWriter writer(&zip);
        QVERIFY(writer.open());
        for (const ZipItem& item : packageItems("named"))
            QVERIFY(writer.addEntry(item.name, item.data.constData(), item.data.size()));
        QVERIFY(writer.beginEntry("zeros.bin"));
        // One block is 2^20 bytes; 256 of them make a 268435456-byte entry.
        const QByteArray block(1 << 20, '\0');
        for (int i = 0; i < 256; ++i)
            QVERIFY(writer.write(block.constData(), block.size()));
        QVERIFY(writer.endEntry());
        QVERIFY(writer.finish());
    }
    box.stagePayload(zip.data());

    TForm1 form;
    int ticks = 0;
    bool busyCursor = false, buttonsRest = true, closeRefused = true;
    QTimer timer;
    // Counts only ticks that arrive while unpacking runs, so ticks shows how often the event loop
    // turned during extraction; busyCursor latches once seen, while buttonsRest and closeRefused
    // must hold on every tick.
    connect(&timer, &QTimer::timeout, &form, [&] {
        if (!form.unpacking())
            return;
        ++ticks;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busyCursor = busyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
        buttonsRest = buttonsRest && !form.findChild<QPushButton*>("butNext")->isEnabled() &&
                      !form.findChild<QPushButton*>("butCancel")->isEnabled();
        // close() returning false means the window refused to close and stays shown.
        closeRefused = closeRefused && !form.close();
    });
    timer.start(5);
    start(form);
    QVERIFY(form.tempReady());
    // Three or more ticks show events were handled throughout; the count goes into the failure
    // message.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QVERIFY(busyCursor);
    QVERIFY(buttonsRest);
    QVERIFY(closeRefused);
    QVERIFY(form.isVisible());
    // The busy cursor is removed once unpacking ends, leaving no override cursor.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(buttons(form), (Buttons{true, false, true, "&Next >"}));
    QCOMPARE(QFileInfo(box.work() + "zeros.bin").size(), qint64(256) << 20);
}

void TestWizard::overwriteQuestionDefaultsToNo()
{
    // The real box: a held Enter key answers No, and nothing is installed over the plug-in.
    RealWindows windows;
    // The overwrite question is answered through onModal with a key press on the real QMessageBox,
    // not captured by Prompts.
    Sandbox box;
    box.stagePayload(makeZip(packageItems("named")));
    TForm1 form;
    start(form);
    const QString folder = box.path("FXK");
    // A plug-in with different bytes already in the target folder is what raises the overwrite
    // question.
    writeFile(folder + "/FXKFilt.dll", pluginBytes("other", "FXKFilt.dll"));
    // Two Next clicks lead from Welcome through ReadMe to the Path page.
    form.butNextClick();
    form.butNextClick();
    path(form)->setText(folder);
    QString defaultButton;
    // Runs when the question opens during the next butNextClick: records the default button, then
    // presses Return, which picks that default.
    onModal([&](QWidget* modal) {
        auto* question = qobject_cast<QMessageBox*>(modal);
        QVERIFY(question);
        if (QPushButton* button = question->defaultButton())
            defaultButton = button->text();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    form.butNextClick();
    QCOMPARE(defaultButton, QStringLiteral("&No"));
    // Answering No keeps the wizard on Path, leaves the existing plug-in byte for byte and
    // registers nothing.
    QCOMPARE(page(form), QStringLiteral("tshPath"));
    QCOMPARE(readAll(folder + "/FXKFilt.dll"), pluginBytes("other", "FXKFilt.dll"));
    QVERIFY(box.registrations().isEmpty());
}

void TestWizard::setUpFailuresCloseTheWindow_data()
{
    QTest::addColumn<QByteArray>("payload");  // empty: no FXK.zip at all
    QTest::addColumn<QString>("message");     // %w is the work folder
    QTest::addColumn<int>("exitCode");
    // A failed set-up is a failed installation: the run ends with status 1.
    QTest::newRow("no payload") << QByteArray() << "Could not find expected file %wFXK.zip" << 1;
    // The entry's last part is "..", so it names no file that can be written.
    QTest::newRow("extraction fails")
        << makeZip(packageItems("bare", {{"x/..", "escape"}}))
        << "Problems unzipping data files(s): %wFXK.zip: entry \"x/..\" has no file name that "
           "can be written"
        << 1;
    // Unpacked into the work folder it would replace the payload being installed.
    QTest::newRow("entry named as the payload")
        << makeZip(packageItems("named", {{"sub/fxk.ZIP", makeZip(packageItems("other"))}}))
        << "Problems unzipping data files(s): %wFXK.zip: entry \"sub/fxk.ZIP\" has the name of "
           "the installer's own package archive (FXK.zip)"
        << 1;
    // Only one of the three required libraries is present, and the message lists all three.
    QTest::newRow("library missing")
        << makeZip({{"ZORPLM7.DLL", "z"}})
        << "%wFXK.zip must contain ZORPLM7.DLL, FXKFILT.DLL and FXKLIB.DLL" << 1;
}

void TestWizard::setUpFailuresCloseTheWindow()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);
    QFETCH(int, exitCode);
    Sandbox box;
    Prompts prompts;
    // The "no payload" row stages nothing, so FXK.zip is missing from the work folder.
    if (!payload.isEmpty())
        box.stagePayload(payload);
    TForm1 form;
    QSignalSpy finished(&form, &TForm1::finished);
    start(form);
    // QTRY because finished comes through the event loop after start returns; it must carry exit
    // code 1.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), exitCode);
    QVERIFY(!form.isVisible());
    // Exactly one message; replace edits message in place, putting the work folder where %w stood.
    QCOMPARE(prompts.texts(), QStringList{message.replace("%w", box.work())});
    // Nothing is cleared after a failed set-up, and the payload is the one staged.
    if (payload.isEmpty())
        QVERIFY(!QFile::exists(box.work() + "FXK.zip"));
    else
        QCOMPARE(readAll(box.work() + "FXK.zip"), payload);
}

void TestWizard::pagesAndButtonsToDone()
{
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("named")));
    TForm1 form;
    QSignalSpy finished(&form, &TForm1::finished);
    start(form);
    auto* next = form.findChild<QPushButton*>("butNext");
    auto* back = form.findChild<QPushButton*>("butBack");
    // On the middle pages all three buttons are enabled with the caption "&Next >".
    const Buttons middle{true, true, true, "&Next >"};
    QCOMPARE(buttons(form), (Buttons{true, false, true, "&Next >"}));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(page(form), QStringLiteral("tshReadMe"));
    QCOMPARE(buttons(form), middle);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(page(form), QStringLiteral("tshWelcome"));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(page(form), QStringLiteral("tshPath"));
    QCOMPARE(buttons(form), middle);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(page(form), QStringLiteral("tshReadMe"));
    QTest::mouseClick(next, Qt::LeftButton);

    path(form)->setText(box.path("FXK"));
    QTest::keyClick(&form, Qt::Key_Return);  // Enter is the Next button
    QCOMPARE(page(form), QStringLiteral("tshDone"));
    // On Done only the Next button stays enabled, now captioned "&Done".
    QCOMPARE(buttons(form), (Buttons{false, false, true, "&Done"}));
    QVERIFY(prompts.boxes.isEmpty());
    // Exactly one registration, of the plug-in copied into the chosen folder.
    QCOMPARE(box.registrations(), QStringList{box.path("FXK/FXKFilt.dll")});

    // Done hides the window at once; the work folder is cleared off the window's thread and
    // the run ends after that.
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // finished is not yet emitted right after the click; clearing() stays true until the work
    // folder is gone, and only then does the run end with 0.
    QCOMPARE(finished.size(), 0);
    QVERIFY(form.clearing());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), 0);
    QVERIFY(!form.clearing());
    QVERIFY(!QFileInfo::exists(box.work()));
}

void TestWizard::failingInstallationStaysOnPath()
{
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("named")));
    TForm1 form;
    QSignalSpy finished(&form, &TForm1::finished);
    start(form);
    form.butNextClick();
    form.butNextClick();
    // The target is the work folder itself, in upper case, which the installation refuses.
    const QString typed = box.work().toUpper();
    path(form)->setText(typed);
    const Buttons before = buttons(form);
    form.butNextClick();
    QCOMPARE(prompts.boxes.size(), 1);
    QVERIFY(prompts.boxes[0].text.startsWith("Installation failed: Cannot enstall to "));
    QCOMPARE(page(form), QStringLiteral("tshPath"));
    // The typed text, the buttons and the field's enabled state are unchanged, so the user can
    // pick another folder and try again.
    QCOMPARE(path(form)->text(), typed);
    QCOMPARE(buttons(form), before);
    QVERIFY(path(form)->isEnabled());
    // Closed after the failure, the run reports it.
    QVERIFY(form.close());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), 1);
}

void TestWizard::cancelAndEscape()
{
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("named")));
    {
        TForm1 form;
        QSignalSpy finished(&form, &TForm1::finished);
        start(form);
        QTest::keyClick(&form, Qt::Key_Escape);  // Esc is Cancel
        QVERIFY(!form.isVisible());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), 0);  // the user's choice is no failure
        QVERIFY(!QFileInfo::exists(box.work()));
    }
    box.stagePayload(makeZip(packageItems("named")));
    TForm1 form;
    QSignalSpy finished(&form, &TForm1::finished);
    start(form);
    form.butNextClick();
    form.butNextClick();
    path(form)->setText(box.path("FXK"));
    form.butNextClick();
    QCOMPARE(page(form), QStringLiteral("tshDone"));
    // On Done, Cancel is disabled and so is Esc; the close box still closes and cleans up.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // close() is accepted on Done, and the work folder is removed afterwards.
    QVERIFY(form.close());
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!QFileInfo::exists(box.work()));
}

void TestWizard::folderChoiceKeepsTypedTextUnlessConfirmed()
{
    Sandbox box;
    Prompts prompts;
    box.stagePayload(makeZip(packageItems("named")));
    // A real folder for the dialog to confirm later.
    QDir().mkpath(box.path("pick/sub"));
    TForm1 form;
    start(form);
    form.butNextClick();
    form.butNextClick();
    // Leading and trailing spaces plus a trailing slash around a folder that does not exist.
    const QString typed = QStringLiteral("  /no/such/folder/  ");
    path(form)->setText(typed);

    // Cancelled: the dialog opened on a folder that does not exist, without a word.
    QString shownFolder;
    onModal([&](QWidget* dialog) {
        // SelectedDir is read before Esc closes the dialog; the static_cast expects the modal to
        // be the folder dialog.
        shownFolder = static_cast<TdirSelForm*>(dialog)->SelectedDir();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(form.findChild<QToolButton*>("sbPath"), Qt::LeftButton);
    // A seed folder that does not exist opens the dialog on the current directory with no message.
    QCOMPARE(shownFolder, QDir::currentPath());
    QCOMPARE(path(form)->text(), typed);
    // The window is active again; its set-up does not run a second time.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Gives the activation events time to arrive before the field is checked again.
    QTest::qWait(50);
    QCOMPARE(path(form)->text(), typed);
    QVERIFY(prompts.boxes.isEmpty());

    // Confirmed: the folder the dialog shows, seeded from the field.
    path(form)->setText(box.path("pick/sub") + "/ ");
    onModal([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("okBtn"), Qt::LeftButton);
    });
    form.sbPathClick();
    QCOMPARE(path(form)->text(), box.path("pick/sub"));

    // The root stays "/".
    onModal([](QWidget* dialog) {
        auto* drives = dialog->findChild<DriveComboBox*>("driveComboBox");
        drives->setCurrentIndex(drives->findText("/"));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        emit drives->activated(drives->currentIndex());
        QTest::mouseClick(dialog->findChild<QPushButton*>("okBtn"), Qt::LeftButton);
    });
    form.sbPathClick();
    // Trimming a trailing separator does not shrink the root to an empty string.
    QCOMPARE(path(form)->text(), QStringLiteral("/"));
}

void TestWizard::windowIsLockedWhileRegistrationRuns()
{
    Sandbox box;
    Prompts prompts;
    // Keeps registration running long enough that the 600 ms check below falls inside it.
    qputenv("REGSVR_SLEEP", "3000");
    box.stagePayload(makeZip(packageItems("named")));
    TForm1 form;
    QSignalSpy finished(&form, &TForm1::finished);
    start(form);
    form.butNextClick();
    form.butNextClick();
    path(form)->setText(box.path("FXK"));

    bool checked = false;
    // Fires while the butNextClick below is still running, so the installation must keep
    // processing events.
    QTimer::singleShot(600, &form, [&] {
        QVERIFY(form.installing());
        QCOMPARE(buttons(form), (Buttons{false, false, false, "&Next >"}));
        QVERIFY(!form.findChild<QToolButton*>("sbPath")->isEnabled());
        form.butNextClick();     // a second installation does not start
        QVERIFY(!form.close());  // nor does the window close
        QTest::keyClick(&form, Qt::Key_Escape);
        // Esc during installation removes nothing; the payload is still there.
        QVERIFY(QFileInfo::exists(box.work() + "FXK.zip"));
        checked = true;
    });
    form.butNextClick();
    // Unset so the delay does not reach later tests.
    qunsetenv("REGSVR_SLEEP");
    QVERIFY(checked);
    QVERIFY(form.isVisible());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(page(form), QStringLiteral("tshDone"));
    // The second Next click during installation added no registration.
    QCOMPARE(box.registrations().size(), 1);
}

void TestWizard::installerProcessEndToEnd()
{
    Sandbox box;
    // A fixed timestamp on the ReadMe checks that its modification time survives packaging and
    // installation.
    const QDateTime stamp(QDate(2003, 4, 5), QTime(6, 7, 8));
    writeFile(box.path("pkg.zip"),
              makeZip(packageItems("named", {{"README.TXT", "Welcome", 0644, stamp}})));
    const QString installer = box.path("fxksetup");
    QProcess build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only for the build step; it is removed before the installer runs.
    env.insert("SHEETWISE_BATCH", "1");
    build.setProcessEnvironment(env);
    // Builds the installer from pkg.zip at the given path, allowing up to 60 seconds.
    build.start(QStringLiteral(SW_PACKSETUP), {box.path("pkg.zip"), installer});
    QVERIFY(build.waitForFinished(60000));
    QCOMPARE(build.exitCode(), 0);

    const QString chosen = box.path("Chosen Folder");
    QProcess run;
    env.remove("SHEETWISE_BATCH");
    // The offscreen platform lets the installer's window run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The driver library is preloaded into the installer and given the chosen folder through
    // DRIVER_PATH; the files checked afterwards must land in that folder.
    env.insert("LD_PRELOAD", SW_WIZARD_DRIVER);
    // verify_asan_link_order=0 lets AddressSanitizer start when a preloaded library comes before
    // its runtime, and detect_leaks=0 turns off leak reports.
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    env.insert("DRIVER_PATH", chosen);
    run.setProcessEnvironment(env);
    run.start(installer, {});
    QVERIFY(run.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    // A crash or a nonzero exit fails the test with the installer's stderr as message.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(err));

    QCOMPARE(readAll(chosen + "/README.TXT"), QByteArray("Welcome"));
    // The entry's stored time is applied to the installed file.
    QCOMPARE(QFileInfo(chosen + "/README.TXT").lastModified(), stamp);
    QCOMPARE(readAll(chosen + "/FXKFilt.dll"), pluginBytes("named", "FXKFilt.dll"));
    QCOMPARE(box.registrations(), QStringList{chosen + "/FXKFilt.dll"});
    // The installer's work folder is removed once it finishes.
    QVERIFY(!QFileInfo::exists(box.work()));
}

void TestWizard::installerFindsTheSuitesRegistrationProgram()
{
    // A machine where nobody set WINDIR: the installer finds the REGSVR32.EXE the suite installs
    // in lib/sheetwise/windows/system32 beside its bin/, and the installation completes.
    Sandbox box;
    writeFile(box.path("pkg.zip"), makeZip(packageItems("named")));
    const QString suite = box.path("suite");
    // The installer is placed in suite/bin, so lib/sheetwise/windows/system32 sits beside that bin
    // folder, as the test's comment describes.
    const QString system32 = suite + "/lib/sheetwise/windows/system32";
    QVERIFY(QDir().mkpath(system32) && QDir().mkpath(suite + "/bin"));
    QVERIFY(QFile::copy(QStringLiteral(SW_SUITE_REGSVR32), system32 + "/REGSVR32.EXE"));
    const QString installer = suite + "/bin/fxksetup";
    QProcess build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With WINDIR removed, the copy in the suite tree is the one the installer is expected to use.
    env.remove("WINDIR");
    env.insert("SHEETWISE_BATCH", "1");
    build.setProcessEnvironment(env);
    build.start(QStringLiteral(SW_PACKSETUP), {box.path("pkg.zip"), installer});
    QVERIFY(build.waitForFinished(60000));
    QCOMPARE(build.exitCode(), 0);

    const QString chosen = box.path("Chosen Folder");
    QProcess run;
    env.remove("SHEETWISE_BATCH");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", SW_WIZARD_DRIVER);
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    env.insert("DRIVER_PATH", chosen);
    run.setProcessEnvironment(env);
    run.start(installer, {});
    QVERIFY(run.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(err));
    QCOMPARE(readAll(chosen + "/FXKFilt.dll"), pluginBytes("named", "FXKFilt.dll"));
    const QString log =
        QString::fromUtf8(readAll(suite + "/lib/sheetwise/windows/registrations.log"));
    // One newline: the copied program logged exactly one registration.
    QCOMPARE(log.count('\n'), 1);
    // The log line names the installed plug-in, its effect name "Fexa Blur" and the start of a
    // CLSID; the whole log is shown on failure.
    QVERIFY2(
        log.contains("  registered  " + chosen + "/FXKFilt.dll  effect \"Fexa Blur\"  CLSID {"),
        qPrintable(log));
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWizard)
#include "tst_setup_wizard.moc"
