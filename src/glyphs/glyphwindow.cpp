// SPDX-License-Identifier: MIT
#include "glyphs/glyphwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "dialogs/messagebox.h"
#include "dialogs/namedcontrol.h"
#include "glyphs/about.h"
#include "glyphs/bitmapfile.h"
#include "glyphs/directorydialog.h"
#include "glyphs/toolpictures.h"
#include "glyphs/vqzversioninfo.h"
#include "glyphs/widgets.h"

namespace glyphs {

namespace {

// The tool bar's height; paint() takes the sheet's top from it.
constexpr int kToolBarHeight = 44;
constexpr int kStatusBarHeight = 19;
// The number of error lines one box shows before the rest are summed up in one line.
constexpr int kMaxErrorsShown = 10;

// The hourglass for the whole screen while a paint or a directory read runs.
class BusyCursor {
public:
    // Restoring in the destructor puts the cursor back on every way out of the scope. Copying is
    // deleted so that each override set is restored exactly once.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Iconscope"));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    // The designed outer size is 544 x 375; the widget is the client area a standard frame
    // leaves of it.
    resize(536, 348);
    move(213, 105);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Panel1 spans the client width; its height is passed to the browser's paint as the tool bar's
    // height.
    Panel1->setGeometry(0, 0, width(), kToolBarHeight);

    // Every button is 25 x 25 at top 8. The slot passes the button itself to the handler as the
    // sender.
    auto makeButton = [this](const char* name, int left, ToolPicture picture, const char* hint,
                             void (TfrmMain::*handler)(QObject*)) {
        auto* button = sw::named(new QToolButton(Panel1), name);
        button->setGeometry(left, 8, 25, 25);
        button->setAutoRaise(true);
        button->setIcon(toolIcon(picture));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QLatin1String(hint));
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { (this->*handler)(button); });
        return button;
    };
    auto makeBevel = [this](const char* name, int left) {
        auto* bevel = sw::named(new TBevel(Panel1), name);
        bevel->setGeometry(left, 8, 4, 26);
        return bevel;
    };
    SpeedButton1 = makeButton("SpeedButton1", 8, ToolPicture::OpenDirectory, "Open directory",
                              &TfrmMain::SpeedButton1Click);
    SpeedButton6 =
        makeButton("SpeedButton6", 37, ToolPicture::About, "About", &TfrmMain::SpeedButton6Click);
    Bevel2 = makeBevel("Bevel2", 69);
    SpeedButton5 = makeButton("SpeedButton5", 79, ToolPicture::PreviousPage, "Previous page",
                              &TfrmMain::SpeedButton5Click);
    SpeedButton2 = makeButton("SpeedButton2", 107, ToolPicture::PreviousLine, "Previous line",
                              &TfrmMain::SpeedButton2Click);
    SpeedButton3 = makeButton("SpeedButton3", 135, ToolPicture::NextLine, "Next line",
                              &TfrmMain::SpeedButton3Click);
    SpeedButton4 = makeButton("SpeedButton4", 163, ToolPicture::NextPage, "Next page",
                              &TfrmMain::SpeedButton4Click);
    Bevel1 = makeBevel("Bevel1", 193);

    // Image1 starts with no size; pickAt gives it one from previewGeometry.
    Image1 = new TImage(false, Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(205, 8, 0, 0);
    Image2 = new TImage(true, Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(261, 10, 105, 20);

    // The panels in order: 0 "Count:", 1 the number of names, 2 "File:", 3 the picked picture's
    // size, 4 its path.
    StatusBar1 = new TStatusBar({{42, Qt::AlignRight, false},
                                 {48, Qt::AlignLeft, true},
                                 {34, Qt::AlignRight, false},
                                 {70, Qt::AlignLeft, true},
                                 {50, Qt::AlignLeft, true}},
                                this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The status bar's top is what paint() takes as the sheet's lower limit.
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    StatusBar1->setPanelText(0, QStringLiteral("Count:"));
    StatusBar1->setPanelText(2, QStringLiteral("File:"));

    VqzVersionInfo1 = new TVqzVersionInfo(this);
    VqzVersionInfo1->setObjectName(QStringLiteral("VqzVersionInfo1"));
    VqzVersionInfo1->setLang(QStringLiteral("040E04E2"));

    // The navigation buttons stay off until a paint with a list enables them.
    for (QToolButton* button : {SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        button->setEnabled(false);

    // FormCreate: no directory is read at start; the first dialog opens at the default one.
    m_browser.GlyphDir = QLatin1String(kDefaultGlyphDir);
    // OpenDirectory asks for the directory only through m_chooser, passing GlyphDir as the start.
    m_chooser = [this](const QString& start) { return TDirectoryDialog::choose(start, this); };
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::SpeedButton1Click(QObject*)
{
    OpenDirectory();
}

void TfrmMain::SpeedButton2Click(QObject*)
{
    // A repaint re-reads every shown file, so it is asked for only when the first index moved.
    if (m_browser.previousLine())
        update();
}

void TfrmMain::SpeedButton3Click(QObject*)
{
    if (m_browser.nextLine())
        update();
}

void TfrmMain::SpeedButton4Click(QObject*)
{
    if (m_browser.nextPage())
        update();
}

void TfrmMain::SpeedButton5Click(QObject*)
{
    if (m_browser.previousPage())
        update();
}

void TfrmMain::SpeedButton6Click(QObject*)
{
    // Without an About box the button does nothing. The version is set again before every showing.
    if (!m_aboutBox)
        return;
    m_aboutBox->Version->setText(VqzVersionInfo1->FileVersion());
    m_aboutBox->exec();
}

void TfrmMain::OpenDirectory()
{
    // The list and panels 1 and 3 are cleared before the dialog opens, so a cancel leaves an empty
    // sheet with the navigation buttons off after the repaint.
    m_browser.clearList();
    StatusBar1->setPanelText(1, {});
    StatusBar1->setPanelText(3, {});
    const std::optional<QString> chosen = m_chooser(m_browser.GlyphDir);
    if (!chosen) {
        update();
        return;
    }
    {
        // The busy cursor ends with this block, before the repaint; the paint sets its own.
        BusyCursor busy;
        m_browser.readDirectory(*chosen);
        StatusBar1->setPanelText(1, QString::number(m_browser.GlyphFiles.count()));
    }
    update();
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    BusyCursor busy;
    QPainter painter(this);
    const GlyphBrowser::PaintResult result =
        m_browser.paint(painter, width(), Panel1->height(), StatusBar1->y());
    // Each pair of buttons follows one flag of the paint's result, so the enabled state always
    // matches the last layout.
    SpeedButton2->setEnabled(result.backEnabled);
    SpeedButton5->setEnabled(result.backEnabled);
    SpeedButton3->setEnabled(result.forwardEnabled);
    SpeedButton4->setEnabled(result.forwardEnabled);
    if (!result.errors.isEmpty()) {
        // Not from inside the paint: a modal box would paint over and into this very paint.
        QTimer::singleShot(0, this, [this, errors = result.errors] { showErrors(errors); });
    }
}

void TfrmMain::resizeEvent(QResizeEvent*)
{
    // The bars are kept at the top and bottom edges. The repaint lays the sheet out again for the
    // new size.
    Panel1->setGeometry(0, 0, width(), kToolBarHeight);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    update();
}

void TfrmMain::mousePressEvent(QMouseEvent* event)
{
    // A press always picks. The drag that mouseMoveEvent follows starts only after a pick
    // succeeds, and a release ends it.
    pickAt(event->position().toPoint(), false);
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event)
{
    if (m_browser.Dragging)
        pickAt(event->position().toPoint(), true);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent*)
{
    m_browser.Dragging = false;
}

void TfrmMain::pickAt(QPoint point, bool moving)
{
    // This uses the last paint's layout, so it agrees with the glyphs on screen.
    const std::optional<int> index = m_browser.pick(point);
    if (!index)
        return;
    // A file that failed before is reported again when pressed on, not at every mouse move.
    if (moving && m_browser.isUnreadable(*index))
        return;
    const QString path = m_browser.fullPath(*index);
    // The path is shown even when reading the file fails.
    StatusBar1->setPanelText(4, path);
    const BitmapFile bitmap = readBitmap(path);
    if (!bitmap.ok()) {
        m_browser.markUnreadable(*index);
        // The error box takes the button's release, so the drag ends here.
        m_browser.Dragging = false;
        // The repaint leaves the failed file's cell white, because paint() now skips it.
        update();
        showErrors({bitmap.error});
        return;
    }
    const PreviewGeometry preview =
        previewGeometry(bitmap.image.size(), Panel1->contentsRect().height());
    Image1->setGeometry(preview.image1);
    Image1->setPicture(bitmap.image);
    Image2->setGeometry(preview.image2);
    Image2->setPicture(bitmap.image);
    // The text is height then width, for example "16x32" for a picture 16 high and 32 wide.
    StatusBar1->setPanelText(
        3, QStringLiteral("%1x%2").arg(bitmap.image.height()).arg(bitmap.image.width()));
    m_browser.Dragging = true;
}

void TfrmMain::showErrors(const QStringList& errors)
{
    // With 13 errors the box shows the first 10 lines and then "3 more files could not be read
    // either."
    QStringList lines = errors.mid(0, kMaxErrorsShown);
    if (errors.size() > kMaxErrorsShown)
        lines.append(QStringLiteral("%1 more files could not be read either.")
                         .arg(errors.size() - kMaxErrorsShown));
    const QString text = lines.join(u'\n');
    // When a handler is set, it takes the text instead of the message box.
    if (m_errorHandler) {
        m_errorHandler(text);
        return;
    }
    sw::messageBox(this, QApplication::applicationName(), text, QMessageBox::Ok,
                   QMessageBox::Critical);
}

}  // namespace glyphs
