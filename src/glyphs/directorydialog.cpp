// SPDX-License-Identifier: MIT
#include "directorydialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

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
        return QMessageBox::question(this, QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_notice = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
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
