// SPDX-License-Identifier: MIT
#include "workbook/workbookwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "formula/sheetgeometry.h"
#include "workbook/workbookdocument.h"

namespace sw::xl {

namespace {

// Room beyond the used range, so that the user can type next to it.
constexpr int kSpareRows = 50;
constexpr int kSpareColumns = 10;

}  // namespace

SheetTableModel::SheetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetTableModel::setSheet(WorkbookDocument* doc, int sheetId)
{
    beginResetModel();
    m_doc = doc;
    m_sheet = sheetId;
    m_rows = doc ? qMin(doc->usedRowCount(sheetId) + kSpareRows, kMaxRows) : 0;
    m_columns = doc ? qBound(26, doc->usedColumnCount(sheetId) + kSpareColumns, kMaxColumns) : 0;
    endResetModel();
}

void SheetTableModel::reload()
{
    setSheet(m_doc, m_sheet);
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
    if (!m_doc || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_doc->cellText(m_sheet, index.row() + 1, index.column() + 1);
}

bool SheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_doc || role != Qt::EditRole)
        return false;
    if (m_doc->setCellText(m_sheet, index.row() + 1, index.column() + 1, value.toString()) !=
        WorkbookDocument::Status::Ok)
        return false;
    emit dataChanged(index, index);
    return true;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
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
      m_tabs(new QTabBar(this)),
      m_view(new QTableView(this)),
      m_model(new SheetTableModel(this))
{
    setObjectName(QStringLiteral("WorkbookWindow"));
    setWindowTitle(QStringLiteral("Workbook"));
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    m_view->setObjectName(QStringLiteral("cells"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_view->setModel(m_model);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_tabs, 0, Qt::AlignLeft);
    resize(800, 600);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_updating || !m_doc || index < 0)
            return;
        (void)m_doc->setActiveSheet(m_doc->sheetId(index));
        showActiveSheet();
    });
    // One block at a time, as Selection reports it; typing into a picked cell edits it.
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &WorkbookWindow::takeSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WorkbookWindow::takeSelection);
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
        if (!current.isValid())
            return;
        range = {current.row() + 1, current.column() + 1, current.row() + 1, current.column() + 1};
    } else {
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
    setWindowTitle(name.isEmpty() ? QStringLiteral("Workbook")
                                  : name + QStringLiteral(" - Workbook"));
}

void WorkbookWindow::showWindow(bool maximized)
{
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

void installWorkbookWindow()
{
    setEngineWindowFactory([]() -> std::unique_ptr<EngineWindow> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        return std::make_unique<WorkbookWindow>();
    });
}

void WorkbookWindow::setDocument(WorkbookDocument* doc)
{
    m_doc = doc;
    refresh();
}

void WorkbookWindow::scheduleRefresh()
{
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
    m_updating = true;
    const int id = m_doc ? m_doc->activeSheet() : -1;
    if (m_doc)
        m_tabs->setCurrentIndex(m_doc->sheetPosition(id));
    m_model->setSheet(m_doc, id);
    if (m_doc) {
        const CellRange sel = m_doc->selection(id);
        m_view->setCurrentIndex(
            m_model->index(qMin(sel.top, m_model->rowCount()) - 1, sel.left - 1));
    }
    m_updating = false;
}

}  // namespace sw::xl
