// SPDX-License-Identifier: MIT
#include "fill/p_r2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "dialogs/formdlg.h"
#include "dialogs/messagebox.h"
#include "dialogs/namedcontrol.h"
#include "fill/piegauge.h"
#include "workbook/workbookwindow.h"

namespace fill {

using sw::namedLabel;

// The window stays on top of others until leaveTopmost() clears the hint. m_generation takes this
// window as its host, so the run reports through the labels and gauge built below.
TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_arguments(arguments),
      m_generation(*this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sheetwise  v.2.5"));
    resize(386, 179);

    // Label1 and Label6 keep fixed captions. setLabel() only ever changes Label3, Label4, Label5
    // and Label7.
    Label1 = namedLabel(this, "Label1", QRect(16, 12, 220, 20), QStringLiteral("Please wait ...."));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label3 = namedLabel(this, "Label3", QRect(16, 38, 230, 18));
    Label4 = namedLabel(this, "Label4", QRect(16, 58, 230, 18));
    Label6 = namedLabel(this, "Label6", QRect(16, 82, 230, 18), QStringLiteral("Output file"));
    Label5 = namedLabel(this, "Label5", QRect(16, 100, 240, 36));
    Label5->setWordWrap(true);
    Label7 = namedLabel(this, "Label7", QRect(16, 144, 120, 18));

    Gauge1 = new PieGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->move(270, 12);

    Button1 = new QPushButton(QStringLiteral("Stop"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(280, 140, 80, 26);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    // A single tick of this timer starts the whole run. The 100 ms delay lets form.show() and the
    // event loop paint the window before the generation blocks in run().
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm1::FormActivate);
    sw::xl::installWorkbookWindow();  // the engine's window, when the report is shown

    // FormCreate
    Label3->clear();
    Label4->clear();
    Label5->clear();
    Label7->clear();
    // The timer only starts here, so its first tick arrives once app.exec() is running.
    Timer1->start();
}

TForm1::~TForm1() = default;

void TForm1::FormActivate()
{
    // The timer is stopped first because run() lets events through. A further tick during the run
    // would start a second, nested run.
    Timer1->stop();
    const Generation::Outcome outcome = m_generation.run(m_arguments);
    // A close during the run was ignored and only noted in m_closeRequested. Calling close() now
    // goes through closeEvent again, this time with isRunning() false, so the closing steps happen
    // then.
    if (outcome == Generation::Outcome::Close || m_closeRequested)
        close();
}

void TForm1::Button1Click()
{
    m_generation.requestStop();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_generation.isRunning()) {
        // The run still uses the query and the workbook: closing cancels it (the workbook is
        // dropped unsaved), and the closing steps follow once the run has returned.
        m_generation.requestCancel();
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // m_closed makes the closing steps and finished() happen once, even if another close event
    // follows the first accepted one.
    if (!m_closed) {
        m_closed = true;
        Timer1->stop();
        m_generation.close();
        // main() connects finished() to QCoreApplication::exit through a queued connection. The
        // process exit status is therefore 0 only when every record in the range was saved.
        emit finished(exitCode());
    }
    event->accept();
}

void TForm1::processEvents()
{
    QCoreApplication::processEvents();
}

// Each host label has one widget: Name goes to Label3, DbState to Label4, OutputFile to Label5 and
// RecordNumber to Label7.
void TForm1::setLabel(Label label, const QString& text)
{
    switch (label) {
    case Label::Name: Label3->setText(text); break;
    case Label::DbState: Label4->setText(text); break;
    case Label::OutputFile: Label5->setText(text); break;
    case Label::RecordNumber: Label7->setText(text); break;
    }
}

void TForm1::setGaugeMaximum(qint64 maximum)
{
    Gauge1->setMaxValue(maximum);
}

void TForm1::setGaugeProgress(qint64 progress)
{
    Gauge1->setProgress(progress);
}

qint64 TForm1::gaugeProgress() const
{
    return Gauge1->progress();
}

void TForm1::showProgressWindow()
{
    show();
    raise();
}

void TForm1::leaveTopmost()
{
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);  // hides the window; show it again
    if (wasVisible)
        show();
    activateWindow();
    setFocus();
}

void TForm1::showMessage(const QString& caption, const QString& text)
{
    sw::MyFormDialog(caption, text, 1, 0, this);
}

void TForm1::showError(const QString& text)
{
    // What the platform shows for an error nobody caught: a box with the program's name.
    sw::messageBox(this, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                   QMessageBox::Critical);
}

}  // namespace fill
