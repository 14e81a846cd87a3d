// SPDX-License-Identifier: MIT
#include "mainform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <csignal>

#include "database.h"
#include "editorfields.h"
#include "ext2.h"
#include "formdlg.h"
#include "helpwindow.h"
#include "inifile.h"
#include "mdi1.h"
#include "programoptions.h"
#include "reportdefinition.h"
#include "reportrules.h"
#include "settings.h"

namespace desk {

namespace {

const QString kTitle = QStringLiteral("Sheetwise Builder 2.5 D5");
const QString kReportFilter = QStringLiteral("Files report (*.pr)");

// Menu groups: the program finds the recent-file and window items by group and tag.
constexpr int kRecentGroup = 1;
constexpr int kWindowGroup = 2;

QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* separator(QMenu* menu, const char* name)
{
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

// A speed button's picture with a disabled state that reads as disabled: the style's own greys
// the grey pictures hardly at all. Grey and faint, at the sizes the tool bar draws.
QIcon withDisabledLook(const QIcon& icon, const QSize& size)
{
    QIcon result;
    for (const QSize& at : {size, size * 2}) {
        const QPixmap normal = icon.pixmap(at);
        QImage faded = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faded.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x) {
                const int grey = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 10);
            }
        }
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    }
    return result;
}

// A caption shows "&" as itself, not as a shortcut mark.
QString menuCaption(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kTitle);
    m_siblingDir = QCoreApplication::applicationDirPath();
    m_dialog = [this](const QString& title, const QString& text, int buttons, int help) {
        return sw::MyFormDialog(title, text, buttons, help, this);
    };
    m_chooser = [this](const FileRequest& request) {
        QFileDialog dialog(this, request.title, request.initialDir, request.filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (request.kind == FileRequest::Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    m_starter = [](const QString& program, const QStringList& args, qint64* pid) {
        return QProcess::startDetached(program, args, QString(), pid);
    };

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("ClientWindow"));
    setCentralWidget(m_mdi);
    createMenus();
    createToolBar();

    // FormCreate, in its order.
    m_state.AliasList = sw::db::Session::databaseNames();
    sw::setHelpHandler([this](int context) {
        if (!m_help)
            m_help = new HelpWindow(this);
        m_help->showTopic(context);
    });
    m_mdi->setBackground(QBrush(QPixmap::fromImage(backgroundPicture())));
    readSettings();
    m_state.StartDir = QDir::currentPath();

    // A template builder that ends without its message (a crash, a kill) must not leave this
    // window disabled and minimised for good, with the other reports' edits locked inside.
    m_builderWatch.setInterval(500);
    connect(&m_builderWatch, &QTimer::timeout, this, [this] {
        if (::kill(pid_t(m_builderPid), 0) == 0 || errno != ESRCH)
            return;
        m_builderWatch.stop();
        if (!isEnabled())
            WMBuilderClosed();
    });

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::ApplicationShortcut);
    connect(help, &QShortcut::activated, this, &TMainForm::showHelp);

    // The template builder finds this window by its class name.
    connect(&m_channel, &sw::WindowMessageServer::messageReceived, this, [this](int message) {
        if (message == sw::kMsgBuilderClosed)
            WMBuilderClosed();
        else if (message == sw::kMsgBuilderRelocated)
            WMTemplateChanged();
    });
    if (!m_channel.listen(QString(sw::def::kMainFormClass)))
        qWarning("sheetdesk: %s", qPrintable(m_channel.errorString()));
}

TMainForm::~TMainForm()
{
    sw::setHelpHandler({});
}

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
    const char* recentNames[] = {"N11", "N21", "N31", "N41"};
    for (int tag = 1; tag <= RecentFiles::kCount; ++tag) {
        QAction* recent = item(m_fileMenu, recentNames[tag - 1], QString::number(tag));
        recent->setProperty("tag", tag);
        recent->setProperty("GroupIndex", kRecentGroup);
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, &TMainForm::N11Click);
        m_recentItems.append(recent);
    }
    m_line = separator(m_fileMenu, "NLine");
    m_line->setProperty("GroupIndex", kRecentGroup);
    m_line->setVisible(false);
    QAction* exit = item(m_fileMenu, "N13", QStringLiteral("Exit"));
    exit->setProperty("GroupIndex", kRecentGroup);
    connect(exit, &QAction::triggered, this, &TMainForm::N13Click);

    QMenu* report = menuBar()->addMenu(QStringLiteral("Report"));
    report->setObjectName(QStringLiteral("EXCEL1"));
    m_blank = item(report, "N12", QStringLiteral("Blank Builder"));
    m_blank->setEnabled(false);
    connect(m_blank, &QAction::triggered, this, &TMainForm::N12Click);
    m_generate = item(report, "N16", QStringLiteral("Generate Report"));
    m_generate->setEnabled(false);
    connect(m_generate, &QAction::triggered, this, &TMainForm::N16Click);

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("N17"));
    m_show = item(options, "Show", QStringLiteral("Show prepared report"));
    m_show->setCheckable(true);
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
    const char* windowNames[] = {"N15", "N22", "N32", "N42", "N51", "N61", "N71", "N81", "N91"};
    for (int i = 0; i < kWindowItems; ++i) {
        QAction* window = item(m_windowsMenu, windowNames[i], QString::number(i + 1));
        window->setProperty("GroupIndex", kWindowGroup);
        window->setVisible(false);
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
    const auto speed = [&](const char* name, const QString& hint, QStyle::StandardPixmap glyph,
                           void (TMainForm::*handler)()) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(name));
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
    m_sb6 = speed("SB6", QStringLiteral("Save"), QStyle::SP_DialogSaveButton, &TMainForm::N6Click);
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(12);
    bar->addWidget(gap);
    m_sb12 = speed("SB12", QStringLiteral("Blank Build"), QStyle::SP_FileDialogDetailedView,
                   &TMainForm::N12Click);
    m_sb16 = speed("SB16", QStringLiteral("Generate report"), QStyle::SP_MediaPlay,
                   &TMainForm::N16Click);
    auto* fill = new QWidget(bar);
    fill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(fill);
    auto* exit = new QPushButton(QStringLiteral("  Exit"), bar);
    exit->setObjectName(QStringLiteral("ExplorerButton1"));
    exit->setFlat(true);
    exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(exit, &QPushButton::clicked, this, &TMainForm::N13Click);
    bar->addWidget(exit);
    setReportControlsEnabled(false);
}

void TMainForm::readSettings()
{
    sw::DeskSettings defaults;
    defaults.width = kDesignClientWidth;
    defaults.height = kDesignClientHeight;
    const sw::DeskSettings s = sw::readDeskSettings(defaults);
    resize(s.width, s.height);
    move(s.left, s.top);
    m_show->setChecked(s.showReport);
    m_state.recent = RecentFiles(s.recent);
    updateRecentItems();
    if (!s.lastDir.isEmpty())
        m_state.LastDir = s.lastDir;
    // The stored position is kept for the file only: the window opens centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMainForm::updateRecentItems()
{
    bool any = false;
    for (int tag = 1; tag <= RecentFiles::kCount; ++tag) {
        const QString path = m_state.recent.entry(tag);
        QAction* recent = m_recentItems.at(tag - 1);
        recent->setVisible(!path.isEmpty());
        if (!path.isEmpty())
            recent->setText(menuCaption(fileNamePart(path)));
        any = any || !path.isEmpty();
    }
    m_line->setVisible(any);
}

void TMainForm::fileMenuOpened()
{
    const bool any = editorCount() > 0;
    m_close->setEnabled(any);
    m_save->setEnabled(any);
    m_saveAs->setEnabled(any);
}

int TMainForm::dialog(const QString& title, const QString& text, int buttonCount, int helpContext)
{
    return m_dialog(title, text, buttonCount, helpContext);
}

QString TMainForm::chooseFile(const FileRequest& request)
{
    return m_chooser(request);
}

bool TMainForm::startSibling(const QString& name, const QString& definitionPath, qint64* pid)
{
    // Never from the current directory: a file there could run under the sibling's name.
    const QString program = QDir(m_siblingDir).filePath(name);
    qint64 started = 0;
    const bool ok = m_starter(program, {definitionPath}, &started);
    if (pid)
        *pid = ok ? started : 0;
    if (!ok) {
        // A start that fails silently would look like a start that worked. The window the
        // template builder's start minimised comes back first, so the error is seen over it.
        if (isMinimized())
            showNormal();
        const SiblingFailure failure = siblingStartFailure(program);
        dialog(
            sw::catalogue(sw::kMsgError),
            failure.headline + QLatin1Char('\n') + program + QStringLiteral(": ") + failure.reason,
            1);
    }
    return ok;
}

void TMainForm::watchBuilder(qint64 pid)
{
    m_builderPid = pid;
    if (pid > 0)
        m_builderWatch.start();
    else
        m_builderWatch.stop();
}

QList<TForm1*> TMainForm::editorWindows() const
{
    QList<TForm1*> windows;
    const QList<QMdiSubWindow*> history = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        if (auto* window = qobject_cast<TForm1*>(*it))
            windows.append(window);
    }
    return windows;
}

TForm1* TMainForm::activeEditor() const
{
    if (auto* current = qobject_cast<TForm1*>(m_mdi->currentSubWindow()))
        return current;
    return editorWindows().value(0);
}

int TMainForm::editorCount() const
{
    return int(editorWindows().size());
}

void TMainForm::setReportControlsEnabled(bool enabled)
{
    m_sb6->setEnabled(enabled);
    m_sb12->setEnabled(enabled);
    m_sb16->setEnabled(enabled);
    m_blank->setEnabled(enabled);
    m_generate->setEnabled(enabled);
}

TForm1* TMainForm::createEditor()
{
    auto* window = new TForm1(this);
    m_mdi->addSubWindow(window);
    window->showMaximized();
    m_mdi->setActiveSubWindow(window);
    return window;
}

bool TMainForm::OpenReport(const QString& path)
{
    if (!canOpenReadWrite(path)) {
        dialog(sw::catalogue(sw::kMsgFileNotFound), path, 1);
        return false;
    }
    for (const TForm1* window : editorWindows()) {
        if (window->fileName() == path) {
            dialog(sw::catalogue(sw::kMsgFileAlreadyOpen), path, 1);
            return false;
        }
    }
    // A file that is no definition (binary junk, UTF-16 text) would open as an empty report
    // without a word, and a save would write a definition into it. An empty file is a report yet
    // to be written.
    if (const QString notADefinition = sw::missingReportSection(path);
        !notADefinition.isEmpty() && QFileInfo(path).size() > 0) {
        dialog(sw::catalogue(sw::kMsgError), notADefinition, 1);
        return false;
    }
    setReportControlsEnabled(true);
    TForm1* window = createEditor();
    window->loadDefinition(sw::readDeskDefinition(path), path, sw::db::Session::databaseNames());
    return true;
}

void TMainForm::AddRecentFile(const QString& path)
{
    if (m_state.recent.add(path))
        updateRecentItems();
}

bool TMainForm::saveReport(TForm1* window)
{
    if (!window)
        return false;
    if (window->modState() == ModState::msNew)
        return saveReportAs(window);
    const sw::DeskDefinition definition = definitionToSave(window->fields(), window->fileName());
    QString error;
    if (!sw::writeDeskDefinition(window->fileName(), definition, &error)) {
        dialog(sw::catalogue(sw::kMsgError), error, 1);
        return false;
    }
    window->setTemplatePath(definition.excel);
    window->setModState(ModState::msSaved);
    return true;
}

bool TMainForm::saveReportAs(TForm1* window)
{
    if (!window)
        return false;
    FileRequest request;
    request.kind = FileRequest::Save;
    request.title = QStringLiteral("Save Report");
    request.filter = kReportFilter;
    request.initialDir = m_state.LastDir;
    const QString chosen = chooseFile(request);
    if (chosen.isEmpty())
        return false;
    m_state.LastDir = directoryPart(chosen);
    const QString name = saveAsFileName(chosen);
    window->setFileName(name);
    window->setTemplatePath(window->templatePath());
    window->setWindowTitle(fileNamePart(name));
    window->setModState(ModState::msModified);
    if (!saveReport(window))
        return false;  // a file that was not written is not offered as a recent file
    AddRecentFile(name);
    return true;
}

void TMainForm::N2Click()
{
    setReportControlsEnabled(true);
    const int count = editorCount();
    TForm1* window = createEditor();
    window->setupNew(newReportName(count), m_state.AliasList);
}

void TMainForm::N3Click()
{
    FileRequest request;
    request.kind = FileRequest::Open;
    request.filter = kReportFilter;
    request.initialDir = m_state.LastDir;
    const QString chosen = chooseFile(request);
    if (chosen.isEmpty())
        return;
    openChosenReport(chosen);
}

void TMainForm::openChosenReport(const QString& path)
{
    m_state.LastDir = directoryPart(path);
    OpenReport(path);
    AddRecentFile(path);
}

void TMainForm::N11Click()
{
    openRecent(sender() ? sender()->property("tag").toInt() : 0);
}

void TMainForm::openRecent(int tag)
{
    const QString path = m_state.recent.entry(tag);
    if (!path.isEmpty())
        OpenReport(path);
}

void TMainForm::N4Click()
{
    if (TForm1* window = activeEditor())
        window->close();
}

void TMainForm::N6Click()
{
    saveReport(activeEditor());
}

void TMainForm::N7Click()
{
    saveReportAs(activeEditor());
}

void TMainForm::N13Click()
{
    close();
}

void TMainForm::N12Click()
{
    if (TForm1* window = activeEditor())
        window->BitBtn1Click();
}

void TMainForm::N16Click()
{
    TForm1* window = activeEditor();
    if (!window)
        return;
    if (window->modState() != ModState::msSaved) {
        dialog(sw::catalogue(sw::kMsgSaveTheReport), window->fields().reportName, 1);
        return;
    }
    // What comes back is not looked at: the generator reports on its own.
    startSibling(QStringLiteral("SHEETFILL"), window->fileName());
}

void TMainForm::addProgramChoice(QMenu* options)
{
    // [EXCEL] Program=: which spreadsheet program blankmaker and SHEETFILL drive. The mark
    // follows the file each time the menu opens, so an edit by hand shows too.
    QMenu* program = options->addMenu(QStringLiteral("Spreadsheet program"));
    program->setObjectName(QStringLiteral("ProgramMenu"));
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
        action->setData(QString::fromLatin1(choice.value));
        group->addAction(action);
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
    showCurrent();
}

void TMainForm::ShowClick()
{
    // The menu has already inverted the check mark.
    QString error;
    if (!sw::writeShowOption(m_show->isChecked(), &error))
        dialog(sw::catalogue(sw::kMsgError), error, 1);
}

void TMainForm::N14Click()
{
    for (QAction* window : std::as_const(m_windowItems))
        window->setVisible(false);
    QStringList names;
    for (const TForm1* window : editorWindows())
        names.append(window->fileName());
    for (const WindowItem& entry : windowListItems(names)) {
        QAction* window = m_windowItems.at(entry.tag);
        window->setProperty("tag", entry.tag);
        window->setText(menuCaption(entry.caption));
        window->setVisible(true);
    }
}

void TMainForm::N51Click()
{
    showWindowItem(sender() ? sender()->property("tag").toInt() : -1);
}

void TMainForm::showWindowItem(int tag)
{
    TForm1* window = editorWindows().value(tag);
    if (!window)
        return;
    window->show();
    m_mdi->setActiveSubWindow(window);
}

void TMainForm::About1Click()
{
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutBox"));
    about.setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(&about);
    auto* product = new QLabel(kTitle, &about);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont font = product->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 2);
    product->setFont(font);
    layout->addWidget(product, 0, Qt::AlignHCenter);
    layout->addWidget(
        new QLabel(QStringLiteral("Report definitions for spreadsheet reports"), &about), 0,
        Qt::AlignHCenter);
    // The project and its licence, as the package's copyright file states them.
    auto* licence = new QLabel(QStringLiteral("Sheetwise %1 \u2014 Copyright 2026 The Sheetwise "
                                              "developers, MIT License")
                                   .arg(sw::suiteVersion()),
                               &about);
    licence->setObjectName(QStringLiteral("Licence"));
    layout->addWidget(licence, 0, Qt::AlignHCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

void TMainForm::showHelp()
{
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->showTopic();
}

void TMainForm::WMBuilderClosed()
{
    setEnabled(true);
    showNormal();
    // Back in front, where the user left it to lay out the template.
    raise();
    activateWindow();
}

void TMainForm::WMTemplateChanged()
{
    if (TForm1* window = activeEditor()) {
        const sw::IniFile file(window->fileName());
        window->setTemplatePath(file.readString(sw::def::kReport, sw::def::kExcel));
    }
    WMBuilderClosed();
}

void TMainForm::Cascade1Click()
{
    // The toolkit's cascade keeps each window's own size and lets the later ones hang out of the
    // main window; here they share one size that keeps every title bar and bottom edge inside.
    QList<QMdiSubWindow*> windows;
    const QList<TForm1*> order = editorWindows();  // active first: it goes on top, last
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (!(*it)->isMinimized())
            windows.append(*it);
    }
    if (windows.isEmpty())
        return;
    QMdiSubWindow* active = windows.last();
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, active) + 4;
    const QList<QRect> places = cascadeGeometry(m_mdi->viewport()->size(), int(windows.size()),
                                                step, QSize(240, 160));
    for (int i = 0; i < windows.size(); ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(places.at(i));
        windows[i]->raise();
    }
    m_mdi->setActiveSubWindow(active);
}

// The windows that are not minimised, side by side: one above the other (horizontal) or next to
// each other (vertical), sharing the client area evenly.
void TMainForm::tileWindows(Qt::Orientation stacking)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    const QSize area = m_mdi->viewport()->size();
    const int n = int(windows.size());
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
    tileWindows(Qt::Vertical);
}

void TMainForm::TileVerticalClick()
{
    tileWindows(Qt::Horizontal);
}

void TMainForm::ArrangeClick()
{
    // The minimised windows in a row along the bottom edge.
    int left = 0;
    const int bottom = m_mdi->viewport()->height();
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(left, bottom - window->height());
        left += window->width();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    sw::DeskSettings s;
    s.width = width();
    s.height = height();
    s.left = x();
    s.top = y();
    s.lastDir = m_state.LastDir;
    s.recent = m_state.recent.entries();
    QString error;
    if (!sw::writeDeskSettings(s, &error) && !m_settingsErrorShown) {
        // Said once, and no reason to stay: a settings folder that refuses the write (read-only)
        // would otherwise keep the program from ever ending.
        m_settingsErrorShown = true;
        dialog(sw::catalogue(sw::kMsgError), error, 1);
    }
    // From the last window in window order to the first, each with its own question.
    const QList<TForm1*> windows = editorWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (!(*it)->close()) {
            event->ignore();  // a report whose save did not happen stays open
            return;
        }
    }
    m_state.AliasList.clear();
    if (m_help)
        m_help->close();
    m_channel.close();
    event->accept();
}

QImage TMainForm::backgroundPicture()
{
    // A quiet grey weave: light and dark threads crossing on a mid-grey ground.
    QImage picture(47, 26, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            int value = 176;
            if ((x + 2 * y) % 7 == 0)
                value += 14;
            if ((3 * x + y) % 11 == 0)
                value -= 12;
            value += ((x * 31 + y * 17) % 5) - 2;
            picture.setPixel(x, y, qRgb(value, value, value));
        }
    }
    return picture;
}

}  // namespace desk
