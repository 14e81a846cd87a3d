// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "glyphs/glyphlayout.h"
#include "glyphs/glyphlist.h"

class QPainter;

namespace glyphs {

// The state of the glyph browser and everything it does that needs no window: reading a
// directory, painting the sheet and its page, stepping through pages, picking. The window
// (TfrmMain) holds one and wires its controls to it. The fields keep the design's names.
class GlyphBrowser {
public:
    // As the last paint left them; navigation and picking use these until the next paint.
    int Cols = 0;
    int Rows = 0;
    int SheetLeft = 0;
    int SheetTop = 0;
    int SheetWidth = 0;
    int SheetHeight = 0;
    int MarginX = 0;
    int MarginY = 0;
    int FirstIndex = 0;
    QString GlyphDir;  // ends with "/" once a directory was chosen
    GlyphList GlyphFiles;
    bool Dragging = false;

    // Replaces the list with the bitmap names of `directory` (kept with a trailing "/") and
    // starts at the first entry.
    void readDirectory(const QString& directory);
    // Empties the list; the directory and the first index stay.
    void clearList();

    QString fullPath(int index) const { return GlyphDir + GlyphFiles.at(index); }

    struct PaintResult {
        bool backEnabled = false;     // "Previous line" and "Previous page"
        bool forwardEnabled = false;  // "Next line" and "Next page"
        // Messages for files that failed to load at this paint for the first time. Such a file
        // is not read again: its cell stays white until the next directory is read.
        QStringList errors;
    };
    // Lays out and draws the sheet, its shadow and the page from FirstIndex on, reading every
    // shown file from disk. The client area's width, the tool bar's height and the status bar's
    // top decide the sheet.
    PaintResult paint(QPainter& painter, int clientWidth, int toolBarHeight, int statusBarTop);

    // Navigation by the last paint's grid; each returns whether FirstIndex changed.
    bool previousLine();
    bool nextLine();
    bool previousPage();
    bool nextPage();

    // The index that a press at `point` picks, by the last paint's layout.
    std::optional<int> pick(QPoint point) const;

    // Whether the file at `index` failed to load before (in a paint or a pick).
    bool isUnreadable(int index) const { return m_unreadable.contains(GlyphFiles.at(index)); }
    void markUnreadable(int index) { m_unreadable.insert(GlyphFiles.at(index)); }

private:
    SheetGeometry sheet() const { return {SheetLeft, SheetTop, SheetWidth, SheetHeight}; }
    GridGeometry grid() const { return {Cols, Rows, MarginX, MarginY}; }

    QSet<QString> m_unreadable;
};

}  // namespace glyphs
