// SPDX-License-Identifier: MIT
#include "desk/reportrules.h"

#include "core/ext2.h"

namespace desk {

namespace {
const QString kNoName = QStringLiteral("No Name ");
}

QString newReportName(int openEditorWindows)
{
    // For example, with two editor windows open the name is "No Name 3".
    return kNoName + QString::number(openEditorWindows + 1);
}

bool isNeverSaved(const QString& fileName)
{
    // The whole text is searched, so a path holding "No Name " anywhere, even in a folder name,
    // also counts as never saved.
    return fileName.contains(kNoName);
}

QString saveAsFileName(const QString& chosen)
{
    if (chosen.contains(QLatin1String(".pr"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QLatin1String(".pr");
}

QString fileNamePart(const QString& path)
{
    // lastIndexOf gives -1 when there is no slash, so mid(0) returns the whole text; "a/b/c.pr"
    // gives "c.pr".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString directoryPart(const QString& path)
{
    // Without a slash this is left(0), which is empty; "a/b/c.pr" gives "a/b/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool rangeKeyPasses(QChar typed)
{
    return typed == QLatin1Char('\b') || (typed >= QLatin1Char('0') && typed <= QLatin1Char('9')) ||
           typed.unicode() < 32;
}

QList<WindowItem> windowListItems(const QStringList& fileNames)
{
    QList<WindowItem> items;
    // The tag is the position counted from 0, and a tenth or later window gets no item.
    for (int i = 0; i < fileNames.size() && i < kWindowItems; ++i)
        items.append({i, fileNamePart(fileNames.at(i))});
    return items;
}

}  // namespace desk

#include <QFile>
#include <QFileInfo>

namespace desk {

QList<QRect> cascadeGeometry(const QSize& area, int count, int step, const QSize& smallest)
{
    QList<QRect> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    step = qMax(1, step);
    // Bounding the minimum by the area means a round of one window always fits.
    const QSize floor = smallest.boundedTo(area);
    int perRound = count;
    // Shortens the round until the window size stays at least the minimum: area 800x600, step 30,
    // 10 windows, minimum 400x400 needs 600-(n-1)*30 >= 400, so perRound is 7 and the size is
    // 620x420.
    while (perRound > 1 && (area.width() - (perRound - 1) * step < floor.width() ||
                            area.height() - (perRound - 1) * step < floor.height()))
        --perRound;
    const QSize size(area.width() - (perRound - 1) * step, area.height() - (perRound - 1) * step);
    for (int i = 0; i < count; ++i) {
        // In that example windows 8 to 10 start again at offsets 0, 30 and 60.
        const int offset = (i % perRound) * step;
        rects.append(QRect(QPoint(offset, offset), size));
    }
    return rects;
}

bool canOpenReadWrite(const QString& path)
{
    const QFileInfo info(path);
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isFile() || !(info.permissions() & anyWrite))
        return false;
    QFile file(path);
    // ExistingOnly keeps the open from creating the file if it vanished after the check above.
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

SiblingFailure siblingStartFailure(const QString& program)
{
    const QFileInfo info(program);
    // The checks run in order: missing, then folder, then no execute bit; any other file is taken
    // as refused by the system.
    if (!info.exists())
        return {sw::catalogue(sw::kMsgFileNotFound), QStringLiteral("no such file")};
    const QString headline = QStringLiteral(" Program cannot be started ");
    if (info.isDir())
        return {headline, QStringLiteral("a folder, not a program")};
    if (!info.isExecutable())
        return {headline, QStringLiteral("the file may not be executed (no execute permission)")};
    return {headline, QStringLiteral("the system refused to start it (a damaged program file, or "
                                     "one for another system)")};
}

}  // namespace desk
