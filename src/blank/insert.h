// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "blank/templatebuilder.h"
#include "desktop/windowchannel.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace blank {

// blankmaker's window: the field list, "Insert field", the last address, the size panel and
// Close. The first tick of Timer2 runs the start-up; closing the window in any way runs
// FormClose and emits finished().
class TInsertForm : public QWidget, public BuilderHost {
    Q_OBJECT
public:
    explicit TInsertForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TInsertForm() override;

    TemplateBuilder& builder() { return m_builder; }

    // BuilderHost
    void minimize() override;
    void restoreOnTop() override;
    void processEvents() override;
    void showMessage(const QString& caption, const QString& text) override;
    void showError(const QString& text) override;
    void setFieldNames(const QStringList& names) override;
    QString fieldText() const override;
    void dropDownFieldList() override;
    void setLastAddress(const QString& address) override;
    void showSize(int row, int col) override;
    QString rowText() const override;
    QString colText() const override;
    bool sizePanelVisible() const override;
    void setSizePanelVisible(bool visible) override;
    void closeWindow() override;

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Timer2Timer();
    void InsertBitBtnClick();
    void ExitSpeedButtonClick();
    void CheckBox1Click();
    void WorkbookBtnClick();
    // From the workbook window: this window back in front, when " on top" is unticked.
    void bringToFront();
    void FormClose();
    // Window message WM_USER+1 sent to this window.
    void WMUser1();

    QStringList m_arguments;
    TemplateBuilder m_builder;
    sw::WindowMessageServer m_mailbox;
    bool m_closed = false;

    QLabel* InsertFormLabel;
    QLabel* Label7;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QWidget* m_fieldPopup = nullptr;  // the field list's drop-down
    QPushButton* InsertBitBtn;
    QLabel* Label5;
    QPushButton* ExitSpeedButton;
    QPushButton* WorkbookBtn;  // shows the workbook window again
    QCheckBox* CheckBox1;
    QFrame* Panel1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLabel* Label4;
    QLineEdit* Edit2;
    QTimer* Timer2;
};

}  // namespace blank
