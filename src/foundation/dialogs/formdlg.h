// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace sw {

/*
 * The message dialog: a title, one line of text and up to three buttons, OK (result 1), NO (result
 * 2) and HELP (closes nothing). Laid out afresh from the current call each time it is activated.
 * Controls: OKBtn, CancelBtn, HelpBtn, Label1; each button carries its slot as the property "tag".
 */
class TFormDlg : public QDialog {
    Q_OBJECT

public:
    explicit TFormDlg(QWidget* parent = nullptr);

    // The four values of the current call.
    void setCall(const QString& title, const QString& text, int buttonCount, int helpContext);
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    int buttonCount() const { return m_buttonCount; }
    int helpContext() const { return m_helpContext; }

    // The dialog's size as designed.
    static constexpr int kDesignWidth = 310;
    static constexpr int kDesignHeight = 74;
    static constexpr int kButtonTop = 44;  // OK and NO
    static constexpr int kHelpButtonTop = 50;

public slots:
    void FormActivate();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_label = nullptr;
    QString m_title;
    QString m_text;
    int m_buttonCount = 1;
    int m_helpContext = 0;
};

// Shows the dialog modally and returns 1 when OK was pressed, 2 when it was closed any other way.
// A button count of 2 or more asks for OK and NO; a help context other than 0 adds HELP. The
// dialog opens over `window` (the active window when none is given; see sw::boxOwner()). Without
// windows (isWindowless()) it prints "title: text" on standard error and answers 1 for a notice
// (fewer than two buttons) and 2 for a question.
int MyFormDialog(const QString& title, const QString& text, int buttonCount, int helpContext,
                 QWidget* window = nullptr);

// What HELP does with a help context above 0. By default the program's HTML help page
// (<program name>.html beside the program, found without regard to case) is opened at the anchor
// "context-<n>"; a program with a help window of its own sets its handler here.
using HelpHandler = std::function<void(int helpContext)>;
void setHelpHandler(HelpHandler handler);

}  // namespace sw
