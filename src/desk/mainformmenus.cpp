// SPDX-License-Identifier: MIT
// The main window's menus and tool bar, the recent files and window items they list, and the
// Windows menu's arrangements of the editor windows.
#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "core/ext2.h"
#include "core/settings.h"
#include "desk/mainform.h"
#include "desk/mdi1.h"
#include "desk/reportrules.h"
#include "dialogs/namedcontrol.h"

namespace desk {

namespace {

// Menu groups: the program finds the recent-file and window items by group and tag.
constexpr int kRecentGroup = 1;
// Set as the "GroupIndex" property on the nine window items; kRecentGroup marks the recent items,
// NLine and Exit.
constexpr int kWindowGroup = 2;

// Adds an action with this caption to the menu and passes it through sw::named with the given
// name; the action that comes back is what callers connect and keep.
QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    return sw::named(menu->addAction(caption), name);
}

QAction* separator(QMenu* menu, const char* name)
{
    return sw::named(menu->addSeparator(), name);
}

// A speed button's picture with a disabled state that reads as disabled: the style's own greys
// the grey pictures hardly at all. Grey and faint, at the sizes the tool bar draws.
QIcon withDisabledLook(const QIcon& icon, const QSize& size)
{
    QIcon result;
    // Pictures are made at the tool bar's size and at twice that, for screens that draw at double
    // scale.
    for (const QSize& at : {size, size * 2}) {
        const QPixmap normal = icon.pixmap(at);
        QImage faded = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faded.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x) {
                // A pixel's grey goes into the upper half of the range and its alpha to three
                // tenths: black becomes 128, white stays 255, and alpha 255 becomes 76.
                const int grey = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 10);
            }
        }
        // The normal picture goes in unchanged, so only the disabled state differs from the
        // style's icon.
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    }
    return result;
}

// A caption shows "&" as itself, not as a shortcut mark.
QString menuCaption(const QString& text)
{
    // "R&D.pr" becomes "R&&D.pr", which the menu draws as R&D.
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

void TMainForm::createMenus()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    m_fileMenu->setObjectName(QStringLiteral("N1"));
    connect(item(m_fileMenu, "N2", QStringLiteral("New")), &QAction::triggered, this,
            &TMainForm::N2Click);
    connect(item(m_fileMenu, "N3", QStringLiteral("Open ...")), &QAction::triggered, this,
            &TMainForm::N3Click);
    m_close = item(m_fileMenu, "N4", QStringLiteral("Close"));
    connect(m_close, &QAction::triggered, this, &TMainForm::N4Click);
    separator(m_fileMenu, "N5");
    m_save = item(m_fileMenu, "N6", QStringLiteral("Save"));
    connect(m_save, &QAction::triggered, this, &TMainForm::N6Click);
    m_saveAs = item(m_fileMenu, "N7", QStringLiteral("Save as ..."));
    connect(m_saveAs, &QAction::triggered, this, &TMainForm::N7Click);
    separator(m_fileMenu, "N10");
    // Four names here, so RecentFiles::kCount must be at most four or the loop would index past
    // the array.
    const char* recentNames[] = {"N11", "N21", "N31", "N41"};
    for (int tag = 1; tag <= RecentFiles::kCount; ++tag) {
        QAction* recent = item(m_fileMenu, recentNames[tag - 1], QString::number(tag));
        // N11Click reads this 1-based tag to pick the entry from RecentFiles.
        recent->setProperty("tag", tag);
        recent->setProperty("GroupIndex", kRecentGroup);
        // Hidden until updateRecentItems finds an entry for this tag.
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, &TMainForm::N11Click);
        m_recentItems.append(recent);
    }
    // Shown by updateRecentItems only while at least one recent item is visible.
    m_line = separator(m_fileMenu, "NLine");
    m_line->setProperty("GroupIndex", kRecentGroup);
    m_line->setVisible(false);
    QAction* exit = item(m_fileMenu, "N13", QStringLiteral("Exit"));
    exit->setProperty("GroupIndex", kRecentGroup);
    connect(exit, &QAction::triggered, this, &TMainForm::N13Click);

    QMenu* report = menuBar()->addMenu(QStringLiteral("Report"));
    report->setObjectName(QStringLiteral("EXCEL1"));
    m_blank = item(report, "N12", QStringLiteral("Blank Builder"));
    // Both report items start disabled; setReportControlsEnabled turns them on when New or Open
    // creates an editor, and updateGenerate may still keep Generate off.
    m_blank->setEnabled(false);
    connect(m_blank, &QAction::triggered, this, &TMainForm::N12Click);
    m_generate = item(report, "N16", QStringLiteral("Generate Report"));
    m_generate->setEnabled(false);
    connect(m_generate, &QAction::triggered, this, &TMainForm::N16Click);

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("N17"));
    m_show = item(options, "Show", QStringLiteral("Show prepared report"));
    m_show->setCheckable(true);
    // triggered arrives after the check mark has flipped, so ShowClick writes the new state.
    connect(m_show, &QAction::triggered, this, &TMainForm::ShowClick);
    addProgramChoice(options);

    m_windowsMenu = menuBar()->addMenu(QStringLiteral("Windows"));
    m_windowsMenu->setObjectName(QStringLiteral("N14"));
    connect(item(m_windowsMenu, "Cascade1", QStringLiteral("Cascade")), &QAction::triggered, this,
            &TMainForm::Cascade1Click);
    connect(item(m_windowsMenu, "TileHorisontal", QStringLiteral("TileHorisontal")),
            &QAction::triggered, this, &TMainForm::TileHorisontalClick);
    connect(item(m_windowsMenu, "TileVertical", QStringLiteral("TileVertical")),
            &QAction::triggered, this, &TMainForm::TileVerticalClick);
    connect(item(m_windowsMenu, "Arrange", QStringLiteral("Arrange")), &QAction::triggered, this,
            &TMainForm::ArrangeClick);
    separator(m_windowsMenu, "N18");
    // Nine names here, so kWindowItems must be at most nine.
    const char* windowNames[] = {"N15", "N22", "N32", "N42", "N51", "N61", "N71", "N81", "N91"};
    for (int i = 0; i < kWindowItems; ++i) {
        QAction* window = item(m_windowsMenu, windowNames[i], QString::number(i + 1));
        window->setProperty("GroupIndex", kWindowGroup);
        window->setVisible(false);
        // The "tag" N51Click reads is set by N14Click each time the menu opens, not here.
        connect(window, &QAction::triggered, this, &TMainForm::N51Click);
        m_windowItems.append(window);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("N8"));
    connect(item(help, "About1", QStringLiteral("About")), &QAction::triggered, this,
            &TMainForm::About1Click);

    // Opening File or Report offers Close, Save and Save as only with a report open.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TMainForm::fileMenuOpened);
    connect(report, &QMenu::aboutToShow, this, &TMainForm::fileMenuOpened);
    // The window items are rebuilt on every opening, so they always follow the current windows.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &TMainForm::N14Click);
}

void TMainForm::createToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(27);
    bar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, bar);
    // Every speed button gets a faded disabled picture, a fixed 20 x 20 size and a click handler,
    // and is added at the bar's end in call order.
    const auto speed = [&](const char* name, const QString& hint, QStyle::StandardPixmap glyph,
                           void (TMainForm::*handler)()) {
        auto* button = sw::named(new QToolButton(bar), name);
        button->setToolTip(hint);
        button->setIcon(withDisabledLook(style()->standardIcon(glyph), bar->iconSize()));
        button->setFixedSize(20, 20);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, handler);
        bar->addWidget(button);
        return button;
    };
    speed("SB2", QStringLiteral("New"), QStyle::SP_FileIcon, &TMainForm::N2Click);
    speed("SB3", QStringLiteral("Open"), QStyle::SP_DialogOpenButton, &TMainForm::N3Click);
    // Save, Blank Build and Generate are kept in members for setReportControlsEnabled and
    // updateGenerate.
    m_sb6 = speed("SB6", QStringLiteral("Save"), QStyle::SP_DialogSaveButton, &TMainForm::N6Click);
    // A 12-pixel gap separates the document buttons from the report buttons.
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(12);
    bar->addWidget(gap);
    m_sb12 = speed("SB12", QStringLiteral("Blank Build"), QStyle::SP_FileDialogDetailedView,
                   &TMainForm::N12Click);
    m_sb16 = speed("SB16", QStringLiteral("Generate report"), QStyle::SP_MediaPlay,
                   &TMainForm::N16Click);
    // The expanding filler pushes Exit to the right end of the bar.
    auto* fill = new QWidget(bar);
    fill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(fill);
    auto* exit = new QPushButton(QStringLiteral("  Exit"), bar);
    exit->setObjectName(QStringLiteral("ExplorerButton1"));
    exit->setFlat(true);
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(exit, &QPushButton::clicked, this, &TMainForm::N13Click);
    bar->addWidget(exit);
    // This must come after the three buttons above and after createMenus, since it sets m_sb6,
    // m_sb12, m_sb16, m_blank and, through updateGenerate, m_generate.
    setReportControlsEnabled(false);
}

void TMainForm::updateRecentItems()
{
    bool any = false;
    // Each tag's item is shown only when RecentFiles has a path for it, captioned with the file
    // name alone.
    for (int tag = 1; tag <= RecentFiles::kCount; ++tag) {
        const QString path = m_state.recent.entry(tag);
        QAction* recent = m_recentItems.at(tag - 1);
        recent->setVisible(!path.isEmpty());
        if (!path.isEmpty())
            recent->setText(menuCaption(fileNamePart(path)));
        // The separator below the recent items is shown when any of them is.
        any = any || !path.isEmpty();
    }
    m_line->setVisible(any);
}

void TMainForm::fileMenuOpened()
{
    // The enabled state is worked out only when a menu opens; between openings these items are not
    // updated.
    const bool any = editorCount() > 0;
    m_close->setEnabled(any);
    m_save->setEnabled(any);
    m_saveAs->setEnabled(any);
}

void TMainForm::addProgramChoice(QMenu* options)
{
    // [EXCEL] Program=: which spreadsheet program blankmaker and SHEETFILL drive. The mark
    // follows the file each time the menu opens, so an edit by hand shows too.
    QMenu* program = options->addMenu(QStringLiteral("Spreadsheet program"));
    program->setObjectName(QStringLiteral("ProgramMenu"));
    // An exclusive group, so clicking one choice unchecks the other.
    auto* group = new QActionGroup(program);
    const struct {
        const char* objectName;
        QString text;
        const char* value;
    } choices[] = {
        {"ProgramBuiltin", QStringLiteral("Built-in engine"), sw::kProgramBuiltin},
        {"ProgramLibreOffice", QStringLiteral("LibreOffice Calc"), sw::kProgramLibreOffice}};
    for (const auto& choice : choices) {
        QAction* action = item(program, choice.objectName, choice.text);
        action->setCheckable(true);
        // The stored value is both what is written to the settings and what showCurrent compares
        // against.
        action->setData(QString::fromLatin1(choice.value));
        group->addAction(action);
        // A failed write shows an error, but the clicked mark stays until Options next opens and
        // showCurrent sets the marks from the file again.
        connect(action, &QAction::triggered, this, [this, action] {
            QString error;
            if (!sw::writeSpreadsheetProgram(action->data().toString(), &error))
                dialog(sw::catalogue(sw::kMsgError), error, 1);
        });
    }
    auto showCurrent = [group] {
        const QString current = sw::readSpreadsheetProgram();
        for (QAction* action : group->actions())
            action->setChecked(action->data().toString() == current);
    };
    connect(options, &QMenu::aboutToShow, this, showCurrent);
    // Called once now as well, so the marks are right before the menu is first opened.
    showCurrent();
}

void TMainForm::N14Click()
{
    // All hidden first, so items left from windows closed since the last opening do not remain.
    for (QAction* window : std::as_const(m_windowItems))
        window->setVisible(false);
    QStringList names;
    for (const TForm1* window : editorWindows())
        names.append(window->fileName());
    // entry.tag indexes both the nine items and, through N51Click and showWindowItem,
    // editorWindows(), so it must be the window's position in the names list, in the same order.
    for (const WindowItem& entry : windowListItems(names)) {
        QAction* window = m_windowItems.at(entry.tag);
        window->setProperty("tag", entry.tag);
        window->setText(menuCaption(entry.caption));
        window->setVisible(true);
    }
}

void TMainForm::N51Click()
{
    // Without a sender the tag is -1, for which editorWindows().value gives null and nothing
    // happens.
    showWindowItem(sender() ? sender()->property("tag").toInt() : -1);
}

void TMainForm::showWindowItem(int tag)
{
    // value() gives null for a tag past the end, for example a window closed since the menu was
    // built.
    TForm1* window = editorWindows().value(tag);
    if (!window)
        return;
    window->show();
    m_mdi->setActiveSubWindow(window);
}

void TMainForm::Cascade1Click()
{
    // The toolkit's cascade keeps each window's own size and lets the later ones hang out of the
    // main window; here they share one size that keeps every title bar and bottom edge inside.
    QList<QMdiSubWindow*> windows;
    // Reversed so the active window comes last, is raised last and ends on top; minimised windows
    // keep their place.
    const QList<TForm1*> order = editorWindows();  // active first: it goes on top, last
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (!(*it)->isMinimized())
            windows.append(*it);
    }
    if (windows.isEmpty())
        return;
    QMdiSubWindow* active = windows.last();
    // Each window is offset from the one before by the style's title bar height plus 4 pixels.
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, active) + 4;
    const QList<QRect> places =
        cascadeGeometry(m_mdi->viewport()->size(), int(windows.size()), step, QSize(240, 160));
    for (int i = 0; i < windows.size(); ++i) {
        // Restored first, so a maximised window takes the new geometry rather than staying
        // maximised.
        windows[i]->showNormal();
        windows[i]->setGeometry(places.at(i));
        windows[i]->raise();
    }
    // Raising does not activate, so the window that was active is made active again.
    m_mdi->setActiveSubWindow(active);
}

// The windows that are not minimised, side by side: one above the other (horizontal) or next to
// each other (vertical), sharing the client area evenly.
void TMainForm::tileWindows(Qt::Orientation stacking)
{
    QList<QMdiSubWindow*> windows;
    // subWindowList's default order is creation order, unlike Cascade, which uses activation
    // history.
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    const QSize area = m_mdi->viewport()->size();
    const int n = int(windows.size());
    // The area is split by integer division: 601 pixels over three windows gives 200 each at 0,
    // 200 and 400, and the leftover pixel stays empty.
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        if (stacking == Qt::Vertical)
            windows[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            windows[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

void TMainForm::TileHorisontalClick()
{
    // Tile horizontal puts the windows one above the other, which tileWindows does for
    // Qt::Vertical.
    tileWindows(Qt::Vertical);
}

void TMainForm::TileVerticalClick()
{
    // Tile vertical puts the windows next to each other, the Qt::Horizontal case.
    tileWindows(Qt::Horizontal);
}

void TMainForm::ArrangeClick()
{
    // The minimised windows in a row along the bottom edge.
    int left = 0;
    // The row starts at the left and places each minimised window by the widths of those before
    // it, its bottom edge on the viewport's; it does not wrap.
    const int bottom = m_mdi->viewport()->height();
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(left, bottom - window->height());
        left += window->width();
    }
}

}  // namespace desk
