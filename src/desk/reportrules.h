// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace desk {

// The name of a report that was never saved: "No Name " and the number of open editor windows + 1.
// Closing windows can make two open reports share a name; that is how the builder has always named.
QString newReportName(int openEditorWindows);

// True for a file name that still is a never-saved report's name.
bool isNeverSaved(const QString& fileName);

// The file name the Save as dialog's choice becomes: ".pr" is appended unless ".pr" occurs anywhere
// in it, without regard to case ("a.PRO" and "/x.pr/a" stay as they are).
QString saveAsFileName(const QString& chosen);

// The part after the last "/" (the whole text when there is none).
QString fileNamePart(const QString& path);

// The part up to and including the last "/" (empty when there is none).
QString directoryPart(const QString& path);

// What "Record from" and "to" let through from the keyboard: digits and Backspace. Other control
// characters (paste, undo) are left to the edit; every other typed character is dropped.
bool rangeKeyPasses(QChar typed);

// One item of the Windows menu: its tag (the window's position, active first) and caption.
struct WindowItem {
    int tag;
    QString caption;
};

// The Windows menu for the editor windows' file names in the window order (active first): the first
// nine, each captioned with the file name part.
QList<WindowItem> windowListItems(const QStringList& fileNames);

inline constexpr int kWindowItems = 9;

// Where Cascade puts `count` editor windows in an area of the given size: each `step` pixels right
// of and below the one before, all of one size, the largest that keeps the last one inside the
// area. Windows that would then be smaller than `smallest` start a new round at the top-left.
QList<QRect> cascadeGeometry(const QSize& area, int count, int step, const QSize& smallest);

}  // namespace desk

namespace desk {

// Whether a report definition can be opened for reading and writing: it exists as a file and may be
// written. A file without any write bit counts as read-only even for root, as the owner meant it.
bool canOpenReadWrite(const QString& path);

}  // namespace desk

namespace desk {

// Why a sibling program (blankmaker, SHEETFILL) could not be started from `program`, its full
// path: the headline is the error's first line (" File was not found " from the catalogue for a
// missing file, else " Program cannot be started "), the reason says what is wrong with the file.
struct SiblingFailure {
    QString headline;
    QString reason;
};
SiblingFailure siblingStartFailure(const QString& program);

}  // namespace desk
