// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

namespace setup {

// The files of one folder that match a mask ("*.*" is every file; several masks are separated by
// ";"; matched without regard to case).
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    QString directory() const { return m_directory; }
    void setDirectory(const QString& folder);
    QString mask() const { return m_mask; }
    void setMask(const QString& mask);
    QStringList fileNames() const;

private:
    void refresh();
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
};

// The folders from the root down to the current folder, then the current folder's sub-folders,
// indented by depth. Activating an entry (double click, Enter) makes it the current folder.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    QString directory() const { return m_directory; }
    // False, and nothing changes, when the folder does not exist.
    bool setDirectory(const QString& folder);
    // The folder each row stands for.
    QString pathAt(int row) const;

signals:
    void directoryChanged(const QString& folder);

private:
    QString m_directory;
};

// The mounted file systems, "/" first; choosing one moves the linked folder list to its root.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    QString drive() const { return currentText(); }
    // Shows the file system that holds the folder.
    void followDirectory(const QString& folder);

signals:
    void driveChosen(const QString& root);
};

/*
 * "Select Directory": the install folder picked by browsing drives and folders; a file list with a
 * mask shows what the current folder already holds. The caller seeds it with SetStartDir, shows it
 * modally and reads SelectedDir after OK.
 */
class TdirSelForm : public QDialog {
    Q_OBJECT
public:
    explicit TdirSelForm(QWidget* parent = nullptr);

    void SetStartDir(const QString& folder) { m_startDir = folder; }
    // The folder list's current folder; the root stays "/".
    QString SelectedDir() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void filesEditExit();
    void filesEditKeyUp(int key);
    void directoryChanged(const QString& folder);

    QString m_startDir;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* filesEdit;
    FileListBox* fileListBox;
    QLabel* currDirLabel;
    DirectoryListBox* directoryListBox;
    DriveComboBox* driveComboBox;
    QPushButton* okBtn;
    QPushButton* cancelBtn;
    QPushButton* networkBtn;
};

}  // namespace setup
