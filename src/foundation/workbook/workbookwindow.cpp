// SPDX-License-Identifier: MIT
#include "workbook/workbookwindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include "formula/sheetgeometry.h"
#include "workbook/workbookdocument.h"

namespace sw::xl {

namespace {

// Room beyond the used range, so that the user can type next to it.
constexpr int kSpareRows = 50;
constexpr int kSpareColumns = 10;
// What a person expects to take back after a slip: far more than one afternoon's typos.
constexpr int kUndoSteps = 1000;

// One edit of the window's: the cells it touched, before and after.
class CellEdit : public QUndoCommand {
public:
    CellEdit(WorkbookDocument* doc, std::vector<WorkbookDocument::CellSnapshot> before,
             std::vector<WorkbookDocument::CellSnapshot> after, std::function<void()> shown)
        : m_doc(doc),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_shown(std::move(shown))
    {}
    // Undoing puts back each cell's state from before the edit, then runs the callback that
    // redraws the window.
    void undo() override { apply(m_before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once, but the edit is already in the document by
        // then. So the first call only sets m_done, and only a later redo (after an undo) restores
        // the after-state.
        if (m_done)
            apply(m_after);
        m_done = true;  // the edit itself was made before it was pushed
    }

private:
    // Each snapshot names its own sheet, row and column, so restoring works whichever sheet is
    // shown. Statuses are ignored; the callback then refreshes the view and the formula bar.
    void apply(const std::vector<WorkbookDocument::CellSnapshot>& cells)
    {
        for (const auto& cell : cells)
            (void)m_doc->restoreCell(cell);
        m_shown();
    }
    // Not owned. setDocument() and scheduleRefresh() clear the stack, so no command outlives the
    // document it was recorded against.
    WorkbookDocument* m_doc;
    std::vector<WorkbookDocument::CellSnapshot> m_before;
    std::vector<WorkbookDocument::CellSnapshot> m_after;
    std::function<void()> m_shown;
    bool m_done = false;
};

}  // namespace

SheetTableModel::SheetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetTableModel::setSheet(WorkbookDocument* doc, int sheetId)
{
    // A reset makes the view drop everything it knew of the old sheet. With a null document the
    // model has no rows and no columns.
    beginResetModel();
    m_doc = doc;
    m_sheet = sheetId;
    // Worked numbers: a sheet using 3 rows and 2 columns gets 53 rows and 26 columns (the floor of
    // 26). A sheet using 30 columns gets 40. Both counts are capped at the sheet's limits.
    m_rows = doc ? qMin(doc->usedRowCount(sheetId) + kSpareRows, kMaxRows) : 0;
    m_columns = doc ? qBound(26, doc->usedColumnCount(sheetId) + kSpareColumns, kMaxColumns) : 0;
    endResetModel();
}

void SheetTableModel::reload()
{
    setSheet(m_doc, m_sheet);
}

void SheetTableModel::refreshValues()
{
    if (!m_doc)
        return;
    // The same extents as setSheet(), but the model only ever grows here. Rows or columns that
    // empty out stay shown until the next setSheet() or reload().
    const int rows = qMin(m_doc->usedRowCount(m_sheet) + kSpareRows, kMaxRows);
    const int columns = qBound(26, m_doc->usedColumnCount(m_sheet) + kSpareColumns, kMaxColumns);
    if (rows > m_rows) {
        // Rows and columns are announced before dataChanged(), so the range that follows lies
        // within the model. With a document set, there are at least 50 rows and 26 columns, so
        // index(m_rows - 1, m_columns - 1) is valid.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    }
    // any formula may read the cell that changed: the view asks again for what it shows
    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_doc)
        return {};
    // Model indexes count from 0, and the document's cells from 1.
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole: return m_doc->cellText(m_sheet, row, column);
    case Qt::EditRole: return m_doc->cellEditText(m_sheet, row, column);
    case Qt::TextAlignmentRole: {
        // as spreadsheets align them: numbers right, truth values and errors centred
        const auto kind = m_doc->cellValue(m_sheet, row, column).kind;
        if (kind == WorkbookDocument::CellValue::Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (kind == WorkbookDocument::CellValue::Boolean ||
            kind == WorkbookDocument::CellValue::Error)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default: return {};
    }
}

bool SheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_doc || role != Qt::EditRole)
        return false;
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    // When the window has installed its entry function, typing goes through
    // WorkbookWindow::enterText(), which records the undo step and refreshes. The direct path
    // below changes the cell without any undo step.
    if (m_entry)
        return m_entry(row, column, value.toString());
    if (m_doc->enterCellText(m_sheet, row, column, value.toString()) !=
        WorkbookDocument::Status::Ok)
        return false;
    refreshValues();
    return true;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Sections count from 0; the header shows the column name of section + 1 and row numbers from
    // 1.
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(sw::formula::columnName(section + 1));
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

WorkbookWindow::WorkbookWindow(QWidget* parent)
    : QWidget(parent),
      m_tools(new QToolBar(this)),
      m_nameBox(new QLabel(this)),
      m_formulaBar(new QLineEdit(this)),
      m_tabs(new QTabBar(this)),
      m_view(new QTableView(this)),
      m_model(new SheetTableModel(this)),
      m_undo(new QUndoStack(this))
{
    setObjectName(QStringLiteral("WorkbookWindow"));
    setWindowTitle(QStringLiteral("Workbook"));
    m_tools->setObjectName(QStringLiteral("tools"));
    m_nameBox->setObjectName(QStringLiteral("nameBox"));
    m_formulaBar->setObjectName(QStringLiteral("formulaBar"));
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    m_view->setObjectName(QStringLiteral("cells"));
    m_undo->setUndoLimit(kUndoSteps);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_view->setModel(m_model);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    // Routes the cell editor's text through enterText(), so edits made in a cell and edits made in
    // the formula bar share one path to the undo stack.
    m_model->setEntry([this](int row, int column, const QString& typed) {
        return enterText(row, column, typed);
    });

    m_nameBox->setMinimumWidth(70);
    m_nameBox->setFrameShape(QFrame::StyledPanel);
    m_nameBox->setAlignment(Qt::AlignCenter);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(m_nameBox);
    bar->addWidget(new QLabel(QStringLiteral("fx"), this));
    bar->addWidget(m_formulaBar, 1);

    // Actions made by QUndoStack enable themselves and change their text as the stack changes.
    auto* undo = m_undo->createUndoAction(this, QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    auto* redo = m_undo->createRedoAction(this, QStringLiteral("Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    addToolAction(undo);
    addToolAction(redo);
    // Delete empties the picked cells; an open cell editor keeps the key for itself.
    auto* clear = new QAction(QStringLiteral("Delete"), m_view);
    clear->setObjectName(QStringLiteral("deleteAction"));
    clear->setShortcut(QKeySequence::Delete);
    // With WidgetShortcut, the key is taken only while the table itself has the focus, not its
    // editor.
    clear->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(clear);
    connect(clear, &QAction::triggered, this, &WorkbookWindow::clearSelection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools);
    layout->addLayout(bar);
    layout->addWidget(m_view);
    layout->addWidget(m_tabs, 0, Qt::AlignLeft);
    resize(800, 600);

    // The formula bar edits the current cell as its editor does.
    connect(m_formulaBar, &QLineEdit::returnPressed, this, [this] {
        // The focus goes back to the cells only when the text was accepted. Refused text stays in
        // the bar to be corrected.
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid() &&
            enterText(current.row() + 1, current.column() + 1, m_formulaBar->text()))
            m_view->setFocus();
    });

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // m_updating is set while refresh() and showActiveSheet() rebuild or select tabs, so those
        // programmatic changes are not taken as a user's choice. Index -1 comes when the last tab
        // goes.
        if (m_updating || !m_doc || index < 0)
            return;
        (void)m_doc->setActiveSheet(m_doc->sheetId(index));
        showActiveSheet();
    });
    // One block at a time, as Selection reports it; typing into a picked cell edits it.
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Qt calls slots in the order they were connected, so a new current cell is stored as the
    // selection before the name box and the formula bar show it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &WorkbookWindow::takeSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WorkbookWindow::takeSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &WorkbookWindow::showCurrentCell);
}

void WorkbookWindow::addToolAction(QAction* action)
{
    m_tools->addAction(action);
    addAction(action);  // its shortcut works wherever the window has the focus
}

void WorkbookWindow::showCurrentCell()
{
    const QModelIndex current = m_view->currentIndex();
    if (!m_doc || !current.isValid()) {
        m_nameBox->clear();
        m_formulaBar->clear();
        return;
    }
    // The column's name followed by the row number, both from 1.
    m_nameBox->setText(QString::fromStdString(sw::formula::columnName(current.column() + 1)) +
                       QString::number(current.row() + 1));
    // Uses the active sheet, which is the sheet the model shows after showActiveSheet().
    m_formulaBar->setText(
        m_doc->cellEditText(m_doc->activeSheet(), current.row() + 1, current.column() + 1));
}

void WorkbookWindow::valuesChanged()
{
    m_model->refreshValues();
    showCurrentCell();
}

bool WorkbookWindow::enterText(int row, int column, const QString& typed)
{
    if (!m_doc)
        return false;
    const int sheet = m_doc->activeSheet();
    // The snapshots taken before and after the edit are what the undo step restores.
    const auto before = m_doc->cellSnapshot(sheet, row, column);
    if (m_doc->enterCellText(sheet, row, column, typed) != WorkbookDocument::Status::Ok) {
        // the cell stays as it was; the user reads why and types again
        QMessageBox::warning(this, windowTitle(), m_doc->errorString());
        return false;
    }
    const auto after = m_doc->cellSnapshot(sheet, row, column);
    // Sheet, row and column are the same in both snapshots, so only the content is compared. Text
    // that changes nothing, such as the unchanged edit text, adds no undo step.
    if (after.present != before.present || after.kind != before.kind ||
        after.number != before.number || after.text != before.text || after.style != before.style)
        m_undo->push(new CellEdit(m_doc, {before}, {after}, [this] { valuesChanged(); }));
    valuesChanged();
    return true;
}

void WorkbookWindow::clearSelection()
{
    if (!m_doc)
        return;
    const int sheet = m_doc->activeSheet();
    std::vector<WorkbookDocument::CellSnapshot> before;
    std::vector<WorkbookDocument::CellSnapshot> after;
    // cellPositions() yields only the cells present, so clearing a whole-column block touches just
    // the cells that exist. The before and after snapshots of each cell are taken around its own
    // clearing.
    for (const QItemSelectionRange& block : m_view->selectionModel()->selection()) {
        const CellRange area{block.top() + 1, block.left() + 1, block.bottom() + 1,
                             block.right() + 1};
        for (const auto& [row, column] : m_doc->cellPositions(sheet, area)) {
            before.push_back(m_doc->cellSnapshot(sheet, row, column));
            (void)m_doc->enterCellText(sheet, row, column, QString());
            after.push_back(m_doc->cellSnapshot(sheet, row, column));
        }
    }
    // If no picked cell held anything, there is nothing to undo and no step is pushed.
    if (!before.empty())
        m_undo->push(
            new CellEdit(m_doc, std::move(before), std::move(after), [this] { valuesChanged(); }));
    valuesChanged();
}

void WorkbookWindow::placeOnScreen()
{
    // Inside the screen's available area (no panel covers it, nothing runs off its edge), the
    // frame included, centred.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    constexpr int kFrame = 40;  // title bar and borders the window manager adds
    // Worked numbers for an available area of 1920×1040: an 800×600 window keeps its size, x =
    // left + 560, y = top + (1040 − 600 − 40) / 2 = top + 200. For an area 600 high, the height
    // becomes 560 and y = top + 0.
    const QSize size(qMin(width(), area.width() - kFrame), qMin(height(), area.height() - kFrame));
    resize(size);
    move(area.left() + (area.width() - size.width()) / 2,
         area.top() + qMax(0, (area.height() - size.height() - kFrame) / 2));
}

void WorkbookWindow::takeSelection()
{
    if (m_updating || !m_doc)
        return;
    // The picked block becomes the sheet's selection: its first row and column are what the
    // automation calls read as Selection.Row and Selection.Column.
    const QItemSelection picked = m_view->selectionModel()->selection();
    CellRange range;
    if (picked.isEmpty()) {
        const QModelIndex current = m_view->currentIndex();
        // With neither a selection nor a current cell, the sheet keeps the selection it had.
        if (!current.isValid())
            return;
        range = {current.row() + 1, current.column() + 1, current.row() + 1, current.column() + 1};
    } else {
        // Starts inverted, so the first block's edges replace all four values. Blocks on rows 2–4
        // and 6–7 give top 2 and bottom 7: the bounding box of all blocks.
        range = {kMaxRows, kMaxColumns, 1, 1};
        for (const QItemSelectionRange& block : picked) {
            range.top = qMin(range.top, block.top() + 1);
            range.left = qMin(range.left, block.left() + 1);
            range.bottom = qMax(range.bottom, block.bottom() + 1);
            range.right = qMax(range.right, block.right() + 1);
        }
    }
    (void)m_doc->setSelection(m_doc->activeSheet(), range);
}

void WorkbookWindow::setFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // An empty path, or one ending in a folder separator, leaves the plain title.
    setWindowTitle(name.isEmpty() ? QStringLiteral("Workbook")
                                  : name + QStringLiteral(" - Workbook"));
}

void WorkbookWindow::showWindow(bool maximized)
{
    // Placed only on the first show, so a window the user moved or resized keeps its place later.
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();  // also where it goes back to from maximised
    }
    // A minimised window is restored first, so that maximising or showing normally acts on a
    // visible window.
    if (isMinimized())
        showNormal();
    if (maximized)
        showMaximized();
    else if (isMaximized())
        showNormal();
    else
        show();
    raise();  // shown again after the user closed or minimised it
}

void installWorkbookWindow(std::function<void(WorkbookWindow&)> setup)
{
    setEngineWindowFactory([setup]() -> std::unique_ptr<EngineWindow> {
        // Without a QApplication (a core-only application), no widgets can be made, so the factory
        // gives no window.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        auto window = std::make_unique<WorkbookWindow>();
        // The setup function, copied into the factory, runs on every window the factory makes.
        if (setup)
            setup(*window);
        return window;
    });
}

void WorkbookWindow::setDocument(WorkbookDocument* doc)
{
    m_doc = doc;
    // The commands hold snapshots and a pointer to the old document, so they must go before
    // another document is shown.
    m_undo->clear();
    refresh();
}

void WorkbookWindow::scheduleRefresh()
{
    // A change through the automation calls may move cells: older edits cannot be undone.
    m_undo->clear();
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // at most a few redraws a second, however many calls a report makes in between
    QTimer::singleShot(100, this, &WorkbookWindow::refresh);
}

void WorkbookWindow::refresh()
{
    m_refreshPending = false;
    m_updating = true;
    const int count = m_doc ? m_doc->sheetCount() : 0;
    // Surplus tabs go from the end, existing tabs are renamed in place, and missing ones are
    // appended. The tab at a position then stands for the sheet at that position.
    while (m_tabs->count() > count)
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < count; ++i) {
        const QString name = m_doc->sheetName(m_doc->sheetId(i));
        if (i < m_tabs->count())
            m_tabs->setTabText(i, name);
        else
            m_tabs->addTab(name);
    }
    m_updating = false;
    showActiveSheet();
}

void WorkbookWindow::showActiveSheet()
{
    // While set, the current index chosen below is not written back as the sheet's selection by
    // takeSelection(), and tab selection is not taken as a change of sheet.
    m_updating = true;
    const int id = m_doc ? m_doc->activeSheet() : -1;
    if (m_doc)
        m_tabs->setCurrentIndex(m_doc->sheetPosition(id));
    m_model->setSheet(m_doc, id);
    if (m_doc) {
        const CellRange sel = m_doc->selection(id);
        // The row is clamped to the model's row count. For example, a stored selection from row
        // 500 on a sheet shown with 53 rows puts the current cell on row index 52.
        m_view->setCurrentIndex(
            m_model->index(qMin(sel.top, m_model->rowCount()) - 1, sel.left - 1));
    }
    m_updating = false;
    showCurrentCell();
}

}  // namespace sw::xl
