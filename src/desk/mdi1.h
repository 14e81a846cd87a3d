// SPDX-License-Identifier: MIT
#pragma once

#include <QMdiSubWindow>

#include "core/reportdefinition.h"
#include "desk/blankchecks.h"
#include "desk/editorfields.h"
#include "desk/modstate.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace desk {

class TMainForm;

/*
 * The editor window of one report definition, an MDI child of the main window. Its controls keep
 * their design names as object names. The window tracks whether it differs from its file
 * (modState()), asks before it closes with unsaved changes and starts the template builder.
 * Loading and saving are the main window's (TMainForm::OpenReport and saveReport).
 */
class TForm1 : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit TForm1(TMainForm* mainForm);

    ModState modState() const { return m_modState; }
    void setModState(ModState state) { m_modState = state; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    QString templatePath() const { return m_templatePath; }
    // Sets TemplatePath and the template label.
    void setTemplatePath(const QString& path);
    bool excelForm() const { return m_excelForm; }
    bool tableNoticeShown() const { return m_tableNoticeShown; }

    // What New puts into a fresh window.
    void setupNew(const QString& name, const QStringList& aliases);
    // What OpenReport puts into a fresh window, key by key as the file is read.
    void loadDefinition(const sw::DeskDefinition& definition, const QString& path,
                        const QStringList& databaseNames);

    EditorFields fields() const;
    BlankInputs blankInputs() const;

public slots:
    void Edit1Change();
    void Edit2Change(const QString& text);
    void ComboBox1Change();
    void Button2Click();
    void RB1Click();
    void RB2Click();
    void RB3Click();
    void RB5Click();
    void RB6Click();
    void Edit3Change();
    void Edit5Change();
    void CheckBox1Click();
    void Panel6Resize();
    void ExplorerButton1Click();
    // The template builder's start, run by the main window's Blank Builder command.
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillAliasList(const QStringList& aliases);
    void mark() { m_modState = marked(m_modState); }
    void setPathMode(bool pathMode);
    void placeCondition();
    // Returns true when the key is to be dropped.
    bool Edit2KeyPress();
    bool ComboBox1KeyPress(QChar typed);
    bool Edit3KeyPress(QChar typed);

    TMainForm* m_main;
    ModState m_modState = ModState::msSaved;
    QString m_fileName;
    QString m_templatePath;
    bool m_excelForm = false;
    bool m_tableNoticeShown = false;

    QLineEdit* m_edit1 = nullptr;
    QRadioButton* m_rb1 = nullptr;
    QRadioButton* m_rb2 = nullptr;
    QRadioButton* m_rb3 = nullptr;
    QRadioButton* m_rb4 = nullptr;
    QRadioButton* m_rb5 = nullptr;
    QRadioButton* m_rb6 = nullptr;
    QLabel* m_label2 = nullptr;
    QComboBox* m_comboBox1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QPushButton* m_button2 = nullptr;
    QComboBox* m_comboBox2 = nullptr;
    QLabel* m_label3 = nullptr;
    QWidget* m_panel6 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QLineEdit* m_edit4 = nullptr;
    QCheckBox* m_checkBox1 = nullptr;
    QLabel* m_label13 = nullptr;
    QLineEdit* m_edit5 = nullptr;
};

}  // namespace desk
