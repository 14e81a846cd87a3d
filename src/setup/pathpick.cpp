// SPDX-License-Identifier: MIT
#include "setup/pathpick.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>

#include "core/paths.h"
#include "dialogs/namedcontrol.h"

namespace setup {

namespace {

QFont dialogFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(10);
    return font;
}

// A folder's parent, or empty for the root.
QString parentOf(const QString& folder)
{
    // The root is caught first because QFileInfo("/").path() gives "/" again, which would keep the
    // chain loop in setDirectory from ending. "/usr/local" gives "/usr", then "/", then empty.
    if (folder == QLatin1String("/"))
        return QString();
    const QString parent = QFileInfo(folder).path();
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
}

// Setting the folder re-lists the files at once with the current mask.
void FileListBox::setDirectory(const QString& folder)
{
    m_directory = folder;
    refresh();
}

// Setting the mask re-lists the files at once in the current folder.
void FileListBox::setMask(const QString& mask)
{
    m_mask = mask;
    refresh();
}

QStringList FileListBox::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names.append(item(i)->text());
    return names;
}

// Each mask part becomes a case-insensitive, whole-name wildcard pattern, and a file is added once
// as soon as any pattern matches. For example, the mask "*.TXT; readme" lists "a.txt" and
// "README". An empty mask, or one of only ";", gives no patterns and so an empty list.
void FileListBox::refresh()
{
    clear();
    if (m_directory.isEmpty())
        return;
    QList<QRegularExpression> patterns;
    for (QString part : m_mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        // "*.*" is every file, as it is to the folders the masks come from.
        if (part == QLatin1String("*.*"))
            part = QStringLiteral("*");
        patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(part),
                                           QRegularExpression::CaseInsensitiveOption));
    }
    // Only files are listed, hidden and system ones included, sorted by name without regard to
    // case.
    const QStringList files =
        QDir(m_directory)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        for (const QRegularExpression& re : patterns) {
            if (re.match(file).hasMatch()) {
                addItem(file);
                break;
            }
        }
    }
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    // The row's stored full path is used, not its indented display text.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setDirectory(pathAt(row(item))); });
}

QString DirectoryListBox::pathAt(int row) const
{
    const QListWidgetItem* it = item(row);
    // A row out of range gives an empty path, which setDirectory refuses.
    return it ? it->data(Qt::UserRole).toString() : QString();
}

bool DirectoryListBox::setDirectory(const QString& folder)
{
    // The folder is checked before anything is cleared, so a missing folder leaves both the list
    // and m_directory as they were.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The path is made absolute and normalised so that it compares with m_directory below.
    const QString path =
        sw::WithoutBackslash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    QStringList chain;
    // For example, "/usr/local" builds the chain ["/", "/usr", "/usr/local"].
    for (QString p = path; !p.isEmpty(); p = parentOf(p))
        chain.prepend(p);
    clear();
    int depth = 0;
    for (const QString& p : chain) {
        // The root row shows "/" because the fileName of "/" is empty.
        const QString name = p == QLatin1String("/") ? p : QFileInfo(p).fileName();
        // Each level adds two spaces, so the "/usr/local" chain is indented by 0, 2 and 4 spaces.
        auto* it = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        it->setData(Qt::UserRole, p);
        ++depth;
    }
    // The current row is the last row of the chain, the folder itself.
    const int current = count() - 1;
    const QStringList subs = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subs) {
        // depth now equals the length of the chain, so the sub-folders sit one level deeper than
        // the current folder.
        auto* it = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + sub, this);
        it->setData(Qt::UserRole, sw::WithBackslash(path) + sub);
    }
    setCurrentRow(current);
    // The list is always rebuilt, but the signal goes out only on a real change; choosing the same
    // folder again notifies no one.
    const bool changed = path != m_directory;
    m_directory = path;
    if (changed)
        emit directoryChanged(path);
    return true;
}

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    // "/" always comes first, and each other mounted root is added once, only if it is a folder.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Files mounted over files (containers do that) are no drives.
        if (volume.isValid() && QFileInfo(volume.rootPath()).isDir() &&
            !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    }
    // The sort starts after the first entry so that "/" keeps index 0.
    std::sort(roots.begin() + 1, roots.end());
    addItems(roots);
    // activated comes only from a user's choice, not from setCurrentIndex in followDirectory.
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit driveChosen(itemText(index)); });
}

void DriveComboBox::followDirectory(const QString& folder)
{
    // The file system that holds the folder: the longest root it lies under.
    int best = 0;
    // Index 0 ("/") is the fallback. With the roots "/" and "/home", the folder "/home/u" picks
    // "/home" because it is the longest root that matches.
    for (int i = 1; i < count(); ++i) {
        const QString root = itemText(i);
        if ((folder == root || folder.startsWith(sw::WithBackslash(root))) &&
            root.size() > itemText(best).size())
            best = i;
    }
    // Following the folder changes the selection without sending currentIndexChanged to any
    // listener.
    const QSignalBlocker block(this);
    setCurrentIndex(best);
}

TdirSelForm::TdirSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dirSelForm"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setFont(dialogFont());
    // The size is fixed because every child below is placed at fixed pixel coordinates.
    setFixedSize(389, 225);

    // Names the widget, places it and hands back the same typed pointer for the member.
    auto make = [](auto* widget, const char* name, int x, int y, int w, int h) {
        sw::named(widget, name)->setGeometry(x, y, w, h);
        return widget;
    };
    Label3 = make(new QLabel(QStringLiteral("Files"), this), "Label3", 8, 5, 60, 14);
    filesEdit = make(new QLineEdit(QStringLiteral("*.*"), this), "filesEdit", 7, 20, 138, 21);
    fileListBox = make(new FileListBox(this), "fileListBox", 7, 45, 138, 173);
    Label2 = make(new QLabel(QStringLiteral("Folders"), this), "Label2", 159, 5, 60, 14);
    currDirLabel = make(new QLabel(this), "currDirLabel", 159, 23, 138, 13);
    directoryListBox = make(new DirectoryListBox(this), "directoryListBox", 159, 45, 138, 137);
    Label1 = make(new QLabel(QStringLiteral("Drives"), this), "Label1", 159, 185, 60, 14);
    driveComboBox = make(new DriveComboBox(this), "driveComboBox", 159, 199, 138, 19);
    okBtn = make(new QPushButton(QStringLiteral("&OK"), this), "okBtn", 307, 20, 73, 22);
    cancelBtn =
        make(new QPushButton(QStringLiteral("&Cancel"), this), "cancelBtn", 307, 45, 73, 22);
    networkBtn =
        make(new QPushButton(QStringLiteral("N&etwork"), this), "networkBtn", 307, 77, 73, 22);

    // Only OK is a default button, so Enter in the lists or on Cancel accepts the dialog instead
    // of pressing the focused button.
    okBtn->setDefault(true);
    okBtn->setAutoDefault(true);
    cancelBtn->setAutoDefault(false);
    networkBtn->setAutoDefault(false);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The Network button has no action.

    setTabOrder(directoryListBox, driveComboBox);
    setTabOrder(driveComboBox, okBtn);
    setTabOrder(okBtn, cancelBtn);
    setTabOrder(cancelBtn, networkBtn);
    setTabOrder(networkBtn, filesEdit);
    setTabOrder(filesEdit, fileListBox);

    // One folder change updates the label, the file list and the drive box together.
    connect(directoryListBox, &DirectoryListBox::directoryChanged, this,
            &TdirSelForm::directoryChanged);
    // Choosing a drive moves the folder list to that root, which then emits directoryChanged if
    // the folder changed.
    connect(driveComboBox, &DriveComboBox::driveChosen, this,
            [this](const QString& root) { directoryListBox->setDirectory(root); });
    filesEdit->installEventFilter(this);

    // Until something moves it, the folder list shows the current folder.
    directoryListBox->setDirectory(QDir::currentPath());
    // Focus starts on OK, so Enter accepts at once.
    okBtn->setFocus();
}

QString TdirSelForm::SelectedDir() const
{
    return directoryListBox->directory();
}

void TdirSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, so only the application's own show
    // re-seeds the folder.
    if (!event->spontaneous())
        FormShow();
}

void TdirSelForm::FormShow()
{
    // A start folder that does not exist leaves the list where it is, without a word.
    directoryListBox->setDirectory(m_startDir);
    okBtn->setFocus();
}

bool TdirSelForm::eventFilter(QObject* watched, QEvent* event)
{
    // Both the press and the release of Enter are swallowed so that the default OK button never
    // sees them; the mask is applied once, on release.
    if (watched == filesEdit) {
        if (event->type() == QEvent::FocusOut) {
            filesEditExit();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter in the mask edit applies the mask; it does not close the dialog.
                if (event->type() == QEvent::KeyRelease)
                    filesEditKeyUp(key);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Leaving the mask edit applies whatever was typed.
void TdirSelForm::filesEditExit()
{
    fileListBox->setMask(filesEdit->text());
}

void TdirSelForm::filesEditKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        fileListBox->setMask(filesEdit->text());
}

void TdirSelForm::directoryChanged(const QString& folder)
{
    currDirLabel->setToolTip(folder);
    // The path is shortened in the middle to fit the label's width, and the full path stays in the
    // tooltip.
    currDirLabel->setText(
        currDirLabel->fontMetrics().elidedText(folder, Qt::ElideMiddle, currDirLabel->width()));
    fileListBox->setDirectory(folder);
    driveComboBox->followDirectory(folder);
}

}  // namespace setup
