// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include "workbook/xlapplication.h"

class QTabBar;
class QTableView;

namespace sw::xl {

class WorkbookDocument;

// One sheet of a document as a table: shown text, column letters, row numbers; typed text is
// stored as text.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetTableModel(QObject* parent = nullptr);
    void setSheet(WorkbookDocument* doc, int sheetId);
    void reload();  // after the document changed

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
};

/*
 * The engine's workbook window: sheet tabs, the active sheet's cells, a current cell the user
 * picks with the mouse (it becomes the sheet's selection). All state lives in the document; the
 * window only shows it and forwards the user's picks and typing.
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

private:
    void showActiveSheet();
    void takeSelection();

    WorkbookDocument* m_doc = nullptr;
    QTabBar* m_tabs;
    QTableView* m_view;
    SheetTableModel* m_model;
    bool m_refreshPending = false;
    bool m_updating = false;
};

// Makes this window the one the engine shows on Visible := true; a program's window layer calls
// it once (again is harmless). Without a QApplication the engine shows nothing.
void installWorkbookWindow();

}  // namespace sw::xl
