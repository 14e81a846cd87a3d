// SPDX-License-Identifier: MIT
#include "blank/insert.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "dialogs/messagebox.h"
#include "dialogs/namedcontrol.h"
#include "workbook/workbookwindow.h"

namespace blank {

TInsertForm::TInsertForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window), m_arguments(arguments), m_builder(*this)
{
    setObjectName(QStringLiteral("InsertForm"));
    setWindowTitle(QStringLiteral("InsertForm"));
    setFixedSize(460, 170);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    InsertFormLabel = sw::namedLabel(
        this, "InsertFormLabel", QRect(6, 8, 448, 18),
        QStringLiteral(
            "1.Select a place in MS Excel document and put a cursor in selecting cell. "));
    InsertFormLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label7 = sw::namedLabel(this, "Label7", QRect(6, 28, 448, 18),
                            QStringLiteral("2. Select a field from ComboBox           3. Press the "
                                           "button \"Insert field\""));
    QFont small = InsertFormLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    InsertFormLabel->setFont(small);
    Label7->setFont(small);

    Label1 = sw::namedLabel(this, "Label1", QRect(10, 64, 80, 22), QStringLiteral("Insert Field"));
    ComboBox1 = sw::namedAt<QComboBox>(this, "ComboBox1", QRect(92, 62, 200, 26));
    // Only the table's fields can be picked (typing jumps to the field that starts so): a marker
    // for a field that does not exist would stay in the report unfilled.
    ComboBox1->setEditable(false);
    // The list is dropped down when the start-up ends; the user's next click, on a cell of the
    // workbook window, must pick that cell and not only close the list.
    m_fieldPopup = ComboBox1->view()->window();
    m_fieldPopup->installEventFilter(this);
    InsertBitBtn = sw::namedAt<QPushButton>(this, "InsertBitBtn", QRect(310, 60, 130, 30));
    InsertBitBtn->setText(QStringLiteral("Insert field"));
    InsertBitBtn->setToolTip(QStringLiteral("Вставить шаблон\nполя формы "));

    Label5 = sw::namedLabel(this, "Label5", QRect(92, 94, 200, 20), QString());
    QPalette red = Label5->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label5->setPalette(red);

    CheckBox1 = sw::namedAt<QCheckBox>(this, "CheckBox1", QRect(10, 134, 120, 24));
    CheckBox1->setText(QStringLiteral(" on top"));
    CheckBox1->setChecked(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ExitSpeedButton = sw::namedAt<QPushButton>(this, "ExitSpeedButton", QRect(360, 130, 80, 30));
    ExitSpeedButton->setText(QStringLiteral("Close"));
    // A workbook window the user closed comes back from here.
    WorkbookBtn = sw::namedAt<QPushButton>(this, "WorkbookBtn", QRect(230, 130, 120, 30));
    WorkbookBtn->setText(QStringLiteral("Show workbook"));

    // The size panel covers the instructions while it is shown.
    Panel1 = sw::namedAt<QFrame>(this, "Panel1", QRect(0, 0, 460, 50));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Label2 = sw::namedLabel(Panel1, "Label2", QRect(10, 14, 200, 22),
                            QStringLiteral("Set size of the report"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blue);
    Label3 = sw::namedLabel(Panel1, "Label3", QRect(230, 14, 30, 22), QStringLiteral("Row"));
    Edit1 = sw::namedAt<QLineEdit>(Panel1, "Edit1", QRect(262, 12, 60, 26));
    Label4 = sw::namedLabel(Panel1, "Label4", QRect(340, 14, 30, 22), QStringLiteral("Col"));
    Edit2 = sw::namedAt<QLineEdit>(Panel1, "Edit2", QRect(372, 12, 60, 26));
    Panel1->hide();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10);

    connect(Timer2, &QTimer::timeout, this, &TInsertForm::Timer2Timer);
    // The engine's window shows the template; its tool bar brings this window back in front.
    QPointer<TInsertForm> self(this);
    sw::xl::installWorkbookWindow([self](sw::xl::WorkbookWindow& window) {
        auto* action = new QAction(QStringLiteral("InsertForm"), &window);
        action->setObjectName(QStringLiteral("insertFormAction"));
        action->setShortcut(QKeySequence(Qt::Key_F6));
        action->setToolTip(QStringLiteral("Bring the InsertForm window to the front (F6)"));
        QObject::connect(action, &QAction::triggered, action, [self] {
            if (self)
                self->bringToFront();
        });
        window.addToolAction(action);
    });
    connect(InsertBitBtn, &QPushButton::clicked, this, &TInsertForm::InsertBitBtnClick);
    connect(ExitSpeedButton, &QPushButton::clicked, this, &TInsertForm::ExitSpeedButtonClick);
    connect(CheckBox1, &QCheckBox::clicked, this, &TInsertForm::CheckBox1Click);
    connect(WorkbookBtn, &QPushButton::clicked, this, &TInsertForm::WorkbookBtnClick);

    // The window's own mailbox: WM_USER+1 to it shows that it arrived. Nothing depends on it,
    // so a second blankmaker that cannot open one works without.
    if (m_mailbox.listen(QStringLiteral("TInsertForm")))
        connect(&m_mailbox, &sw::WindowMessageServer::messageReceived, this, [this](int message) {
            if (message == sw::kWmUser + 1)
                WMUser1();
        });

    // FormCreate
    ComboBox1->setCurrentIndex(-1);
    Label5->clear();
    Timer2->start();
}

TInsertForm::~TInsertForm() = default;

void TInsertForm::Timer2Timer()
{
    Timer2->stop();
    m_builder.OpenTemplate(m_arguments);
}

void TInsertForm::InsertBitBtnClick()
{
    m_builder.insertField();
}

void TInsertForm::ExitSpeedButtonClick()
{
    m_builder.exitClicked();
}

void TInsertForm::CheckBox1Click()
{
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, CheckBox1->isChecked());  // hides the window
    if (wasVisible)
        show();
}

void TInsertForm::WorkbookBtnClick()
{
    m_builder.showWorkbook();
}

void TInsertForm::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TInsertForm::WMUser1()
{
    Label5->setText(QStringLiteral("ПОЛУЧЕНО"));
}

void TInsertForm::FormClose()
{
    Timer2->stop();
    m_builder.formClose();
    m_mailbox.close();
}

void TInsertForm::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
        emit finished();
    }
    event->accept();
}

bool TInsertForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fieldPopup && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        QWidget* target = QApplication::widgetAt(global);
        const bool elsewhere =
            target && target->window() != this && target->window() != m_fieldPopup;
        // The press that closes the list goes on to the window it hit, as the user meant. The
        // toolkit replays it on some platforms only, so here it is done on all of them and the
        // toolkit's own replay is turned off for it (and left as it is for any other press).
        m_fieldPopup->setAttribute(Qt::WA_NoMouseReplay, elsewhere);
        if (elsewhere) {
            const Qt::MouseButton button = press->button();
            QPointer<QWidget> guard(target);
            QTimer::singleShot(0, this, [guard, global, button] {
                if (!guard || !guard->isVisible())
                    return;
                guard->window()->activateWindow();
                const QPointF local = guard->mapFromGlobal(global);
                QMouseEvent down(QEvent::MouseButtonPress, local, QPointF(global), button, button,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(guard, &down);
                if (!guard)
                    return;
                QMouseEvent up(QEvent::MouseButtonRelease, local, QPointF(global), button,
                               Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(guard, &up);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInsertForm::minimize()
{
    showMinimized();
}

void TInsertForm::restoreOnTop()
{
    showNormal();
    raise();
    activateWindow();
}

void TInsertForm::processEvents()
{
    QCoreApplication::processEvents();
}

void TInsertForm::showMessage(const QString& caption, const QString& text)
{
    sw::messageBox(this, caption, text, QMessageBox::Ok);
}

void TInsertForm::showError(const QString& text)
{
    // What the platform shows for an error nobody caught: a box with the program's name.
    sw::messageBox(this, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                   QMessageBox::Critical);
}

void TInsertForm::setFieldNames(const QStringList& names)
{
    ComboBox1->clear();
    ComboBox1->addItems(names);
    // Filling the list must not pick a field: the text stays empty until the user chooses.
    ComboBox1->setCurrentIndex(-1);
}

QString TInsertForm::fieldText() const
{
    return ComboBox1->currentText();
}

void TInsertForm::dropDownFieldList()
{
    ComboBox1->setFocus();
    ComboBox1->showPopup();
}

void TInsertForm::setLastAddress(const QString& address)
{
    Label5->setText(address);
}

void TInsertForm::showSize(int row, int col)
{
    Edit1->setText(QString::number(row));
    Edit2->setText(QString::number(col));
}

QString TInsertForm::rowText() const
{
    return Edit1->text();
}

QString TInsertForm::colText() const
{
    return Edit2->text();
}

bool TInsertForm::sizePanelVisible() const
{
    return !Panel1->isHidden();
}

void TInsertForm::setSizePanelVisible(bool visible)
{
    Panel1->setVisible(visible);
}

void TInsertForm::closeWindow()
{
    close();
}

}  // namespace blank
