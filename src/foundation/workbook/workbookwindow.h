// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

#include "workbook/xlapplication.h"

class QAction;
class QLabel;
class QLineEdit;
class QTabBar;
class QTableView;
class QToolBar;
class QUndoStack;

namespace sw::xl {

class WorkbookDocument;

// One sheet of a document as a table: shown text (formulas by their values), column letters, row
// numbers. Its editors start with what the cell stores (cellEditText); typed text goes to the
// entry function, by default the document's enterCellText.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Entry = std::function<bool(int row, int column, const QString& typed)>;
    explicit SheetTableModel(QObject* parent = nullptr);
    void setSheet(WorkbookDocument* doc, int sheetId);
    void reload();  // after the document changed
    // After an edit: every shown value may have changed, and the sheet may have grown.
    void refreshValues();
    void setEntry(Entry entry) { m_entry = std::move(entry); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    WorkbookDocument* m_doc = nullptr;
    int m_sheet = -1;
    int m_rows = 0;
    int m_columns = 0;
    Entry m_entry;
};

/*
 * The engine's workbook window: a formula bar (the current cell's name and what it stores), sheet
 * tabs, the active sheet's cells with formulas shown by their values, a current cell the user
 * picks with the mouse (it becomes the sheet's selection). All state lives in the document; the
 * window shows it and forwards the user's picks and typing. Its own edits (typing, Delete) can
 * be undone (Ctrl+Z, Ctrl+Y); a change made through the automation calls ends what can be undone.
 */
class WorkbookWindow : public QWidget, public EngineWindow {
    Q_OBJECT
public:
    explicit WorkbookWindow(QWidget* parent = nullptr);

    // What the engine asks of its window (xlapplication.h).
    void showDocument(WorkbookDocument* doc) override { setDocument(doc); }
    void documentChanged() override { scheduleRefresh(); }
    void showWindow(bool maximized) override;
    void hideWindow() override { hide(); }

    void setDocument(WorkbookDocument* doc);
    WorkbookDocument* document() const { return m_doc; }
    // The workbook's file (or its name until it is saved, "Book1"): the title names it.
    void setFileName(const QString& path) override;
    // Coalesces refreshes: the window redraws once, a moment later, for any number of changes.
    void scheduleRefresh();
    void refresh();

    QTabBar* tabBar() const { return m_tabs; }
    QTableView* view() const { return m_view; }
    QLineEdit* formulaBar() const { return m_formulaBar; }
    QUndoStack* undoStack() const { return m_undo; }
    // A program's own command on the window's tool bar (and its shortcut in the window).
    void addToolAction(QAction* action);

    // Typed text into a cell of the active sheet, as one step that can be undone. A refused
    // entry (a formula that cannot be parsed) is shown in a message box; false then.
    bool enterText(int row, int column, const QString& typed);
    // Delete: empties the cells of the picked block, keeping their formats.
    void clearSelection();

private:
    void showActiveSheet();
    void takeSelection();
    void showCurrentCell();
    void valuesChanged();
    void placeOnScreen();

    WorkbookDocument* m_doc = nullptr;
    QToolBar* m_tools;
    QLabel* m_nameBox;
    QLineEdit* m_formulaBar;
    QTabBar* m_tabs;
    QTableView* m_view;
    SheetTableModel* m_model;
    QUndoStack* m_undo;
    bool m_refreshPending = false;
    bool m_updating = false;
    bool m_placed = false;
};

// Makes this window the one the engine shows on Visible := true; a program's window layer calls
// it once (again is harmless). `setup`, when given, runs on each new window (a program adds its
// own tool bar commands there). Without a QApplication the engine shows nothing.
void installWorkbookWindow(std::function<void(WorkbookWindow&)> setup = {});

}  // namespace sw::xl
