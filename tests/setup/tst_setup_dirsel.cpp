// SPDX-License-Identifier: MIT
// The directory selection dialog: start folder, mask, drives, buttons.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "setup/pathpick.h"
#include "setupkit.h"

using namespace setup;

class TestDirSel : public QObject {
    Q_OBJECT
private slots:
    void startFolderIsShownWithItsFiles();
    void missingStartFolderOpensQuietlyOnCurrentFolder();
    void maskAppliesOnLeavingTheEditAndOnEnter();
    void driveChangeMovesFolderLabelAndFiles();
    void folderListGoesDownAndUp();
    void buttonsAndTabOrder();
};

namespace {
// Non-null once the fixture has been filled; the static QTemporaryDir lives until the program
// exits, so every test function sees the same folder.
QTemporaryDir* g_dir = nullptr;

// The first call writes four one-byte files and the folders Beta and alpha/inner; later calls only
// return the path.
QString fixtureFolder()
{
    static QTemporaryDir dir;
    if (!g_dir) {
        g_dir = &dir;
        for (const char* f : {"FXKLib.DLL", "zorplm7.dll", "readme.txt", "noext"})
            writeFile(dir.filePath(QString::fromLatin1(f)), "x");
        QDir().mkpath(dir.filePath("Beta"));
        QDir().mkpath(dir.filePath("alpha/inner"));
    }
    return dir.path();
}

template <typename T>
T* child(QWidget& w, const char* name)
{
    // A null result is not checked by the tests, which dereference it at once, so each name used
    // must match an object name set in the dialog.
    return w.findChild<T*>(QLatin1String(name));
}
}  // namespace

void TestDirSel::startFolderIsShownWithItsFiles()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder());
    dialog.show();
    QCOMPARE(dialog.SelectedDir(), fixtureFolder());
    QCOMPARE(child<QLabel>(dialog, "currDirLabel")->toolTip(), fixtureFolder());
    // Only files are listed: the folders Beta and alpha do not appear.
    QCOMPARE(child<FileListBox>(dialog, "fileListBox")->fileNames(),
             (QStringList{"FXKLib.DLL", "noext", "readme.txt", "zorplm7.dll"}));
    QCOMPARE(child<QLineEdit>(dialog, "filesEdit")->text(), QStringLiteral("*.*"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Directory"));
    QCOMPARE(dialog.size(), QSize(389, 225));
}

void TestDirSel::missingStartFolderOpensQuietlyOnCurrentFolder()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder() + "/does/not/exist");
    dialog.show();
    // A start folder that does not exist falls back to the process's current folder, and the null
    // activeModalWidget shows that no message box opened over the dialog.
    QCOMPARE(dialog.SelectedDir(), QDir::currentPath());
    QVERIFY(QApplication::topLevelWidgets().size() >= 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestDirSel::maskAppliesOnLeavingTheEditAndOnEnter()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder());
    dialog.show();
    // Waiting for activation lets setFocus and the Tab key take effect; without an active window,
    // hasFocus on the edit would stay false.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* edit = child<QLineEdit>(dialog, "filesEdit");
    auto* files = child<FileListBox>(dialog, "fileListBox");
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    edit->setFocus();
    edit->setText("*.DLL");
    QCOMPARE(files->fileNames().size(), 4);  // typing alone changes nothing
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // "*.DLL" also matches zorplm7.dll, so the mask is matched without regard to case.
    QCOMPARE(files->fileNames(), (QStringList{"FXKLib.DLL", "zorplm7.dll"}));

    edit->setFocus();
    // The semicolon separates patterns, and "noext" is a literal name that picks out the file
    // without an extension.
    edit->setText("read*;noext");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(files->fileNames(), (QStringList{"noext", "readme.txt"}));
    QVERIFY(dialog.isVisible());  // Enter in the mask edit does not press OK
    QCOMPARE(accepted.size(), 0);

    edit->setText("*.none");
    // Key_Enter applies the mask just like Key_Return, and a mask that matches nothing leaves the
    // file list empty.
    QTest::keyClick(edit, Qt::Key_Enter);
    QVERIFY(files->fileNames().isEmpty());
}

void TestDirSel::driveChangeMovesFolderLabelAndFiles()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder());
    dialog.show();
    auto* drives = child<DriveComboBox>(dialog, "driveComboBox");
    QCOMPARE(drives->itemText(0), QStringLiteral("/"));
    const int root = drives->findText("/");
    drives->setCurrentIndex(root);
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the test
    // emits it itself to run the dialog's drive handling.
    emit drives->activated(root);
    QCOMPARE(dialog.SelectedDir(), QStringLiteral("/"));
    QCOMPARE(child<QLabel>(dialog, "currDirLabel")->toolTip(), QStringLiteral("/"));
    QCOMPARE(child<FileListBox>(dialog, "fileListBox")->directory(), QStringLiteral("/"));
    auto* folders = child<DirectoryListBox>(dialog, "directoryListBox");
    QCOMPARE(folders->pathAt(0), QStringLiteral("/"));
    QCOMPARE(folders->currentRow(), 0);
}

void TestDirSel::folderListGoesDownAndUp()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder() + "/alpha");
    dialog.show();
    auto* folders = child<DirectoryListBox>(dialog, "directoryListBox");
    // Root ... alpha, then its sub-folder.
    const int current = folders->currentRow();
    QCOMPARE(folders->pathAt(current), fixtureFolder() + "/alpha");
    QCOMPARE(folders->pathAt(current + 1), fixtureFolder() + "/alpha/inner");
    QCOMPARE(folders->count(), current + 2);
    // Emitting itemActivated stands in for a double-click or Enter on the row below alpha.
    emit folders->itemActivated(folders->item(current + 1));
    QCOMPARE(dialog.SelectedDir(), fixtureFolder() + "/alpha/inner");
    // Up to the parent, whose sub-folders are sorted without regard to case.
    emit folders->itemActivated(folders->item(folders->currentRow() - 2));
    QCOMPARE(dialog.SelectedDir(), fixtureFolder());
    const int at = folders->currentRow();
    QCOMPARE(folders->pathAt(at + 1), fixtureFolder() + "/alpha");
    // alpha is listed before Beta, whereas a case-sensitive order would put 'B' (0x42) before 'a'
    // (0x61).
    QCOMPARE(folders->pathAt(at + 2), fixtureFolder() + "/Beta");
}

void TestDirSel::buttonsAndTabOrder()
{
    TdirSelForm dialog;
    dialog.SetStartDir(fixtureFolder());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* ok = child<QPushButton>(dialog, "okBtn");
    QVERIFY(ok->hasFocus());
    QVERIFY(ok->isDefault());
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(dialog, "networkBtn"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.size(), 0);

    const QStringList order{"directoryListBox", "driveComboBox", "okBtn",      "cancelBtn",
                            "networkBtn",       "filesEdit",     "fileListBox"};
    QWidget* w = child<QWidget>(dialog, "directoryListBox");
    for (const QString& name : order) {
        QCOMPARE(w->objectName(), name);
        w = w->nextInFocusChain();
        // Widgets with Qt::NoFocus, such as the labels, are skipped, so the expected order lists
        // only widgets that can take focus.
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
    }

    QTest::mouseClick(child<QPushButton>(dialog, "cancelBtn"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After Cancel has rejected the dialog it is shown again, and Return on the focused default
    // button accepts it.
    dialog.show();
    QTest::keyClick(ok, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestDirSel)
#include "tst_setup_dirsel.moc"
