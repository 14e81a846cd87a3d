// SPDX-License-Identifier: MIT
#include "guids/form1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "dialogs/messagebox.h"

namespace guids {

TForm1::TForm1(GuidGenerator generator, QWidget* parent)
    : QDialog(parent, Qt::Window), m_generator(std::move(generator))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Idmint"));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    // The designed outer size is 296 x 218; the window manager draws the frame, so the widget
    // takes the client area that a standard frame leaves of it.
    resize(288, 191);
    move(300, 183);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 273, 145);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("More!"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 160, 91, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("No more"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(104, 160, 91, 25);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(BitBtn2); });

    setTabOrder(Memo1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // The creation event is bound to the same handler as "More!": the box opens with a batch.
    BitBtn1Click(this);
}

void TForm1::BitBtn1Click(QObject* /*sender*/)
{
    const QString error =
        appendBatch([this](const QString& line) { Memo1->appendPlainText(line); }, m_generator);
    if (!error.isEmpty())
        showError(error);
}

void TForm1::BitBtn2Click(QObject* /*sender*/)
{
    close();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Esc is the cancel button's key: it presses "No more" rather than QDialog's own reject.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm1::showError(const QString& text)
{
    if (m_errorHandler) {
        m_errorHandler(text);
        return;
    }
    sw::messageBox(this, QApplication::applicationName(), text, QMessageBox::Ok,
                   QMessageBox::Critical);
}

}  // namespace guids
