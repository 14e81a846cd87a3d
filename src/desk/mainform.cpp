// SPDX-License-Identifier: MIT
#include "desk/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <csignal>

#include "core/ext2.h"
#include "core/inifile.h"
#include "core/programoptions.h"
#include "core/reportdefinition.h"
#include "core/settings.h"
#include "db/database.h"
#include "desk/editorfields.h"
#include "desk/helpwindow.h"
#include "desk/mdi1.h"
#include "desk/reportrules.h"
#include "desk/saveascopy.h"
#include "dialogs/formdlg.h"

namespace desk {

namespace {

const QString kTitle = QStringLiteral("Sheetwise Builder 2.5 D5");
const QString kReportFilter = QStringLiteral("Files report (*.pr)");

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

    m_generatorWatch.setInterval(500);
    connect(&m_generatorWatch, &QTimer::timeout, this, [this] {
        for (auto it = m_generators.begin(); it != m_generators.end();) {
            if (::kill(pid_t(it.value()), 0) != 0 && errno == ESRCH)
                it = m_generators.erase(it);
            else
                ++it;
        }
        if (m_generators.isEmpty())
            m_generatorWatch.stop();
        updateGenerate();
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TMainForm::updateGenerate);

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
    m_reportControls = enabled;
    m_sb6->setEnabled(enabled);
    m_sb12->setEnabled(enabled);
    m_blank->setEnabled(enabled);
    updateGenerate();
}

bool TMainForm::generatorRunning(const QString& definitionPath) const
{
    return m_generators.contains(definitionPath);
}

void TMainForm::updateGenerate()
{
    const TForm1* window = activeEditor();
    const bool enabled = m_reportControls && !(window && generatorRunning(window->fileName()));
    m_sb16->setEnabled(enabled);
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
        // A file that is there but may not be written is not "not found": say why.
        const QString why = QFileInfo(path).isFile()
                                ? QStringLiteral(
                                      "\nThe file is read-only: a report definition is opened for "
                                      "saving too. Make it writable, or open a copy of it.")
                                : QString();
        dialog(sw::catalogue(sw::kMsgFileNotFound), path + why, 1);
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
    const QString previous = window->modState() == ModState::msNew ? QString() : window->fileName();
    const QString chosen = chooseFile(request);
    if (chosen.isEmpty())
        return false;
    m_state.LastDir = directoryPart(chosen);
    const QString name = saveAsFileName(chosen);
    // Under a new name the report keeps its template and marked area: the workbook is copied to
    // the name the new definition derives, and FormSize goes along after the save.
    const SaveAsCopy carry(previous, name);
    if (carry.targetExists() &&
        dialog(sw::catalogue(sw::kMsgAttention),
               carry.targetTemplate() + QLatin1Char('\n') +
                   QStringLiteral("This workbook exists already. Replace it with a copy of %1?")
                       .arg(carry.sourceTemplate()),
               2) != 1)
        return false;
    QString error;
    if (!carry.copyTemplate(&error)) {
        dialog(sw::catalogue(sw::kMsgError), error, 1);
        return false;
    }
    window->setFileName(name);
    window->setTemplatePath(window->templatePath());
    window->setWindowTitle(fileNamePart(name));
    window->setModState(ModState::msModified);
    if (!saveReport(window))
        return false;  // a file that was not written is not offered as a recent file
    if (!carry.copyFormSize(&error))
        dialog(sw::catalogue(sw::kMsgError), error, 1);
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
    if (generatorRunning(window->fileName()))
        return;
    // What comes back is not looked at: the generator reports on its own. Until it has ended,
    // Generate stays disabled for this report.
    qint64 pid = 0;
    if (startSibling(QStringLiteral("SHEETFILL"), window->fileName(), &pid) && pid > 0) {
        m_generators.insert(window->fileName(), pid);
        m_generatorWatch.start();
        updateGenerate();
    }
}

void TMainForm::ShowClick()
{
    // The menu has already inverted the check mark.
    QString error;
    if (!sw::writeShowOption(m_show->isChecked(), &error))
        dialog(sw::catalogue(sw::kMsgError), error, 1);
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
