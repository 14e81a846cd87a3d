// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <thread>

#include "setup/outcome.h"
#include "setup/prompt.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace setup {

// The folder under which the install folder is proposed: $PROGRAMFILES when set, else /opt.
QString programFilesFolder();
// The Welcome page's own picture: 191 x 81, 24-bit, the package's name in large red letters
// above its full title, on white.
QImage builtInWelcomePicture();

/*
 * "FXK Installation Wizard": Welcome, ReadMe, Path and Done pages behind hidden tabs, changed only
 * by the buttons. At its first activation it extracts the package into the work folder and
 * proposes an install folder; Next on Path installs. Closing it, by any means, clears the work
 * folder once the extraction there succeeded, and emits finished(exit code).
 */
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QString pluginName() const { return PluginName; }
    bool tempReady() const { return TempReady; }
    bool installing() const { return m_installing; }
    // The set-up is unpacking the package: the buttons rest, a close waits.
    bool unpacking() const { return m_unpacking; }
    // The window is closed and the work folder being cleared; finished() follows.
    bool clearing() const { return m_clearing; }

    // The handlers, by their design names.
    void FormActivate();
    void WizPagesChange();
    void butNextClick();
    void butBackClick();
    void butCancelClick();
    void sbPathClick();

signals:
    // The run is over: 0 after an installation or when the user closed the window without one,
    // 1 when the set-up or the last installation attempt failed.
    void finished(int exitCode);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void SetWizardButtons(bool cancel, bool back, bool next, const QString& nextCaption);
    // False when the file is there but no bitmap (reported to the user).
    bool LoadWelcomeBitmap(const QString& work, const QString& pictureName);
    void LoadReadMe(const QString& work);
    void setUp();
    void endFatally(int exitCode);
    void workFolderCleared(const Status& cleared);

    QFrame* bevFrame;
    QWidget* panTabTrimmer;
    QTabWidget* WizPages;
    QWidget* tshWelcome;
    QLabel* imWelcome;
    QWidget* tshReadMe;
    QPlainTextEdit* meReadMe;
    QWidget* tshPath;
    QLabel* mePath;
    QLineEdit* edPath;
    QToolButton* sbPath;
    QWidget* tshDone;
    QLabel* labDone;
    QPushButton* butCancel;
    QPushButton* butBack;
    QPushButton* butNext;

    MessageBoxes m_boxes;
    QString PluginName;
    bool TempReady = false;
    bool m_activated = false;
    bool m_installing = false;
    bool m_unpacking = false;
    bool m_ended = false;
    bool m_clearing = false;
    int m_exitCode = 0;
    // Clears the work folder after the close: tens of thousands of files take seconds.
    std::thread m_clearer;
};

}  // namespace setup
