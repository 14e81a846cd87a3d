// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "glyphs/glyphbrowser.h"

class QToolButton;

namespace glyphs {

class TAboutBox;
class TBevel;
class TImage;
class TStatusBar;
class TVqzVersionInfo;

// Where the first directory dialog opens: the freedesktop "hicolor" icon theme's 16 x 16 action
// icons, the stock button pictures every Linux desktop installs.
inline constexpr char kDefaultGlyphDir[] = "/usr/share/icons/hicolor/16x16/actions/";

// The glyph browser's main window: a tool bar, the sheet painted in the client area between the
// tool bar and the status bar, and the previews of the picked file. All state and arithmetic
// live in GlyphBrowser; this class wires the controls, the paint and the mouse to it.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    GlyphBrowser& browser() { return m_browser; }
    const GlyphBrowser& browser() const { return m_browser; }

    // The About box the program created at start; the "About" button shows it.
    void setAboutBox(TAboutBox* aboutBox) { m_aboutBox = aboutBox; }

    // The directory dialog: given the directory to open at, the chosen one or nothing on Cancel.
    using DirectoryChooser = std::function<std::optional<QString>(const QString& start)>;
    void setDirectoryChooser(DirectoryChooser chooser) { m_chooser = std::move(chooser); }
    // The error box; tests record the texts instead.
    using ErrorHandler = std::function<void(const QString& text)>;
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    void SpeedButton1Click(QObject* sender);
    void SpeedButton2Click(QObject* sender);
    void SpeedButton3Click(QObject* sender);
    void SpeedButton4Click(QObject* sender);
    void SpeedButton5Click(QObject* sender);
    void SpeedButton6Click(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OpenDirectory();
    void pickAt(QPoint point, bool moving);
    void showErrors(const QStringList& errors);

    GlyphBrowser m_browser;
    TAboutBox* m_aboutBox = nullptr;
    DirectoryChooser m_chooser;
    ErrorHandler m_errorHandler;

    QWidget* Panel1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton6;
    TBevel* Bevel2;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    TBevel* Bevel1;
    TImage* Image1;
    TImage* Image2;
    TStatusBar* StatusBar1;
    TVqzVersionInfo* VqzVersionInfo1;
};

}  // namespace glyphs
