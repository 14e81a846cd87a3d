// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "desk/recentfiles.h"
#include "desktop/windowchannel.h"

class QAction;
class QMdiArea;
class QMenu;
class QToolButton;
class QPushButton;

namespace desk {

class TForm1;
class HelpWindow;

// The builder shell's program state, one for the process.
struct DeskState {
    QString StartDir;       // the current directory when the main window was created
    RecentFiles recent;     // RecentFiles, MENU 1 to 4
    QString LastDir;        // directory (with "/") of the last file chosen in Open or Save as
    QStringList AliasList;  // database names the session reported at start
};

// What a file dialog is asked for. An empty answer means the user cancelled.
struct FileRequest {
    enum Kind { Open, Save } kind = Open;
    QString title;
    QString filter;  // Qt filter text
    QString initialDir;
    QString fileName;
};

/*
 * The builder shell's main window: an MDI frame of report editor windows (TForm1) with the document
 * commands, recent files, the Windows menu and the starts of the template builder and the report
 * generator. It answers the template builder's window messages under its class name "TMainForm".
 * The dialogs, the file dialogs and the start of a program go through replaceable functions so
 * tests can answer them.
 */
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    using DialogFunction = std::function<int(const QString& title, const QString& text,
                                             int buttonCount, int helpContext)>;
    using FileChooser = std::function<QString(const FileRequest& request)>;
    // Starts a program detached; *pid gets its process id when the start succeeded.
    using ProgramStarter =
        std::function<bool(const QString& program, const QStringList& args, qint64* pid)>;

    static constexpr int kDesignClientWidth = 551;
    static constexpr int kDesignClientHeight = 343;

    // FormCreate: alias list, help, background, settings, StartDir, the message channel.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    DeskState& state() { return m_state; }
    const DeskState& state() const { return m_state; }

    // Where blankmaker and SHEETFILL are looked for: the running program's folder unless set.
    QString siblingDir() const { return m_siblingDir; }
    void setSiblingDir(const QString& dir) { m_siblingDir = dir; }

    void setDialogFunction(DialogFunction function) { m_dialog = std::move(function); }
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void setProgramStarter(ProgramStarter starter) { m_starter = std::move(starter); }

    int dialog(const QString& title, const QString& text, int buttonCount, int helpContext = 0);
    QString chooseFile(const FileRequest& request);
    // Starts `name` from siblingDir() with the definition path as its one argument. A start that
    // fails shows an error naming the program file tried and why (siblingStartFailure).
    bool startSibling(const QString& name, const QString& definitionPath, qint64* pid = nullptr);
    // Watches the started template builder: should it end without its message, the main window
    // is enabled and restored all the same. A pid of 0 or less watches nothing.
    void watchBuilder(qint64 pid);

    // The editor windows in window order: the active one first.
    QList<TForm1*> editorWindows() const;
    TForm1* activeEditor() const;
    int editorCount() const;
    QMdiArea* mdiArea() const { return m_mdi; }

    // Save, Blank Build, Generate report and the Blank Builder and Generate Report items. The
    // two Generate controls stay disabled while the active report's generator runs.
    void setReportControlsEnabled(bool enabled);
    // Whether a generator started from here for `definitionPath` is still running.
    bool generatorRunning(const QString& definitionPath) const;

    // Loads one report definition into a new editor window; false when it was refused.
    bool OpenReport(const QString& path);
    // What Open does with the file the user chose: remembers its folder, loads it and adds it to
    // the recent files. A definition named on the command line (a double-click) comes here too.
    void openChosenReport(const QString& path);
    void AddRecentFile(const QString& path);
    // Save and Save as for one editor window; true when the report was written.
    bool saveReport(TForm1* window);
    bool saveReportAs(TForm1* window);

    // The 47 x 26 grey texture tiled behind the editor windows.
    static QImage backgroundPicture();

public slots:
    void N2Click();   // New
    void N3Click();   // Open
    void N11Click();  // recent file (tag of the sender)
    void N4Click();   // Close
    void N6Click();   // Save
    void N7Click();   // Save as
    void N13Click();  // Exit
    void N12Click();  // Blank Builder
    void N16Click();  // Generate Report
    void ShowClick();
    void addProgramChoice(QMenu* options);  // Options > Spreadsheet program
    void N14Click();                        // Windows menu opened
    void N51Click();                        // a window item (tag of the sender)
    void About1Click();
    void showHelp();

    void WMBuilderClosed();    // 1025
    void WMTemplateChanged();  // 1029

    // The platform's MDI arrangements.
    void Cascade1Click();
    void TileHorisontalClick();
    void TileVerticalClick();
    void ArrangeClick();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    void tileWindows(Qt::Orientation stacking);
    void createMenus();
    void createToolBar();
    void readSettings();
    void updateRecentItems();
    void fileMenuOpened();
    TForm1* createEditor();
    void openRecent(int tag);
    void showWindowItem(int tag);
    void updateGenerate();

    DeskState m_state;
    QString m_siblingDir;
    DialogFunction m_dialog;
    FileChooser m_chooser;
    ProgramStarter m_starter;

    QMdiArea* m_mdi = nullptr;
    sw::WindowMessageServer m_channel;
    QPointer<HelpWindow> m_help;
    QTimer m_builderWatch;
    qint64 m_builderPid = 0;
    // The generators started from here, by definition file: while one runs, Generate is disabled
    // for its report (two on one template would each save over the other's report).
    QHash<QString, qint64> m_generators;
    QTimer m_generatorWatch;
    bool m_reportControls = false;
    bool m_settingsErrorShown = false;  // a failed settings write at exit is said once

    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QAction* m_close = nullptr;     // N4
    QAction* m_save = nullptr;      // N6
    QAction* m_saveAs = nullptr;    // N7
    QAction* m_blank = nullptr;     // N12
    QAction* m_generate = nullptr;  // N16
    QAction* m_show = nullptr;
    QAction* m_line = nullptr;      // NLine
    QList<QAction*> m_recentItems;  // tag 1 to 4
    QList<QAction*> m_windowItems;  // the nine window items
    QToolButton* m_sb6 = nullptr;
    QToolButton* m_sb12 = nullptr;
    QToolButton* m_sb16 = nullptr;
};

}  // namespace desk
