// SPDX-License-Identifier: MIT
#include "dialogs/formdlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "core/paths.h"
#include "core/windowless.h"
#include "dialogs/formdlglayout.h"
#include "dialogs/messagebox.h"
#include "dialogs/namedcontrol.h"

namespace sw {
namespace {

// The handler is empty until setHelpHandler() sets it, and HelpBtnClick() falls back to the help
// page while it is empty.
HelpHandler& helpHandler()
{
    static HelpHandler instance;
    return instance;
}

// Looks for "<application name>.html" in the program folder in any letter case and opens it at the
// anchor "context-N", such as "context-42". Nothing happens when the page is missing.
void openHelpPage(int helpContext)
{
    const QString page =
        findFileNoCase(programDir(), QCoreApplication::applicationName() + QStringLiteral(".html"));
    if (page.isEmpty())
        return;
    QUrl url = QUrl::fromLocalFile(page);
    url.setFragment(QStringLiteral("context-%1").arg(helpContext));
    QDesktopServices::openUrl(url);
}

// Buttons start at x 0 with their slot in the "tag" property (OK 0, NO 1, HELP 2); FormActivate()
// moves them and may rewrite the tag.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        QStyle::StandardPixmap glyph, int width, int height, int top, bool bold,
                        int slot)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setGeometry(0, top, width, height);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
    button->setProperty("tag", slot);
    return button;
}

// The window manager writes the title in a font of its own, commonly larger than the dialog's
// label font: the title must fit in the system's title font too (bold, as title bars are), beside
// the title bar's icon and the buttons some window managers draw whatever the dialog asks for.
int titleBarWidth(const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Five line heights are added for the icon and the buttons. For example, a title 200 px wide
    // in a font 16 px high counts as 280.
    return metrics.horizontalAdvance(title) + 5 * metrics.height();
}

// Only one dialog exists at a time.
QPointer<TFormDlg>& formDlg()
{
    // Because this is a QPointer, a dialog destroyed along with its owner leaves null, and the
    // next call then creates a fresh dialog.
    static QPointer<TFormDlg> instance;
    return instance;
}

}  // namespace

// The flags ask for a title bar without close, minimise or maximise buttons and keep the dialog
// above other windows; the background takes the button colour.
TFormDlg::TFormDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormDlg"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setBold(true);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    m_ok = makeButton(this, "OKBtn", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 70, 25,
                      kButtonTop, false, 0);
    m_cancel = makeButton(this, "CancelBtn", QStringLiteral("NO"), QStyle::SP_DialogCancelButton,
                          70, 25, kButtonTop, false, 1);
    m_help = makeButton(this, "HelpBtn", QStringLiteral("HELP"), QStyle::SP_DialogHelpButton, 85,
                        27, kHelpButtonTop, true, 2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->move(8, 17);

    m_ok->setDefault(true);
    m_ok->setFocus();
    // OK ends the dialog with 1 and NO ends it with 2, the two answers MyFormDialog() returns.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_help, &QPushButton::clicked, this, &TFormDlg::HelpBtnClick);

    setFixedSize(kDesignWidth, kDesignHeight);
    move(280, 201);
}

// Only stores the call; nothing is laid out until FormActivate() runs.
void TFormDlg::setCall(const QString& title, const QString& text, int buttonCount, int helpContext)
{
    m_title = title;
    m_text = text;
    m_buttonCount = buttonCount;
    m_helpContext = helpContext;
}

void TFormDlg::FormActivate()
{
    FormDlgLayoutInput in;
    in.buttonCount = m_buttonCount;
    in.helpContext = m_helpContext;
    in.okWidth = m_ok->width();
    in.cancelWidth = m_cancel->width();
    in.helpWidth = m_help->width();
    in.labelLeft = m_label->x();
    // The window manager draws the frame outside the widget, and its size is known only after the
    // first showing; the widget's own width stands for the outer width so every activation agrees.
    in.outerWidth = width();

    if (m_helpContext != 0) {
        setProperty("helpContext", m_helpContext);
        m_ok->setProperty("helpContext", m_helpContext);
        m_help->setProperty("helpContext", m_helpContext);
    }
    // The single label first measures the title in the dialog's font and then shows the text. The
    // title width is the larger of that measure and the title bar estimate.
    m_label->setText(m_title);
    m_label->adjustSize();
    in.titleWidth = qMax(m_label->width(), titleBarWidth(m_title));
    setWindowTitle(m_title);
    m_label->setText(m_text);
    m_label->adjustSize();
    in.textWidth = m_text.isEmpty() ? 0 : m_label->width();

    // A text of several lines (a reason below the message) pushes the buttons down.
    const int extraHeight = qMax(0, m_label->height() - m_label->fontMetrics().height());

    // A two-line text makes the label one line height taller than a single line, so extraHeight
    // moves the buttons and the bottom edge down by that much.
    const FormDlgLayout out = layoutFormDlg(in);
    setFixedSize(out.outerWidth, kDesignHeight + extraHeight);
    const auto apply = [extraHeight](QPushButton* button, const FormDlgButton& placed, int top) {
        button->setProperty("tag", placed.slot);
        button->move(placed.left, top + extraHeight);
        button->setVisible(placed.visible);
    };
    apply(m_ok, out.ok, kButtonTop);
    apply(m_cancel, out.cancel, kButtonTop);
    apply(m_help, out.help, kHelpButtonTop);
}

void TFormDlg::HelpBtnClick()
{
    // A context of zero or less makes the button do nothing.
    if (m_helpContext <= 0)
        return;
    if (helpHandler())
        helpHandler()(m_helpContext);
    else
        openHelpPage(m_helpContext);
}

void TFormDlg::showEvent(QShowEvent* event)
{
    // Laying out before the base handler gives the window its final size before it appears, and
    // focus returns to OK afterwards.
    FormActivate();
    QDialog::showEvent(event);
    m_ok->setFocus();
}

void TFormDlg::changeEvent(QEvent* event)
{
    // The layout is redone each time the dialog becomes active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QDialog::changeEvent(event);
}

int MyFormDialog(const QString& title, const QString& text, int buttonCount, int helpContext,
                 QWidget* window)
{
    // Without windows, or in an application without widgets, the message is printed and the answer
    // is 2 when two or more buttons were offered, otherwise 1.
    if (isWindowless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        printWindowlessMessage(title, text);
        return buttonCount >= 2 ? 2 : 1;
    }
    QPointer<TFormDlg>& dialog = formDlg();
    QWidget* owner = boxOwner(window);
    if (!dialog)
        dialog = new TFormDlg(owner);
    placeAbove(dialog, owner);
    dialog->setCall(title, text, buttonCount, helpContext);
    const int result = dialog->exec();
    // The dialog is deleted after every exec(), so the next call builds a new one. Any result but
    // 1, such as the 0 that Escape gives, becomes 2.
    delete dialog.data();
    dialog = nullptr;
    return result == 1 ? 1 : 2;
}

// An empty handler brings back the help page.
void setHelpHandler(HelpHandler handler)
{
    helpHandler() = std::move(handler);
}

}  // namespace sw
