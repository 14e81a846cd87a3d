// SPDX-License-Identifier: MIT
#include "glyphs/directorydialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/messagebox.h"

namespace glyphs {

TDirectoryDialog::TDirectoryDialog(const QString& start, QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("DirectoryDialog"));
    setWindowTitle(QStringLiteral("Select Directory"));
    // Qt's own dialog: the platform's native one cannot ask before creating a typed directory.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(QFileInfo(start).isDir() ? start : QDir::currentPath());
    m_question = [this](const QString& text) {
        return sw::messageBox(this, QStringLiteral("Confirm"), text,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) == QMessageBox::Yes;
    };
    m_notice = [this](const QString& text) {
        sw::messageBox(this, windowTitle(), text, QMessageBox::Ok, QMessageBox::Warning);
    };

    // Qt greys out the accept button ("Choose") while the typed directory does not exist, which
    // would leave the question below reachable with Enter only. The button is enabled again
    // whenever Qt disables it for such a name; accept() then asks.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        m_acceptButton = buttons->button(QDialogButtonBox::Open);
    if (m_acceptButton)
        m_acceptButton->installEventFilter(this);
}

bool TDirectoryDialog::typedDirectoryIsMissing() const
{
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || edit->text().trimmed().isEmpty())
        return false;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return false;
    const QFileInfo typed(files.first());
    return !typed.exists() && !typed.isSymLink();
}

bool TDirectoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_acceptButton && event->type() == QEvent::EnabledChange &&
        !m_acceptButton->isEnabled() && typedDirectoryIsMissing())
        m_acceptButton->setEnabled(true);
    return QFileDialog::eventFilter(watched, event);
}

void TDirectoryDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QString path = files.first();
        if (!QFileInfo::exists(path)) {
            if (!m_question(QStringLiteral("The specified directory does not exist. Create it?")))
                return;
            if (!QDir().mkpath(path)) {
                // Stay in the dialog: the user can correct the name or pick another directory.
                m_notice(QStringLiteral("The directory \"%1\" could not be created.")
                             .arg(QDir::toNativeSeparators(path)));
                return;
            }
        }
    }
    QFileDialog::accept();
}

std::optional<QString> TDirectoryDialog::choose(const QString& start, QWidget* parent)
{
    TDirectoryDialog dialog(start, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace glyphs
