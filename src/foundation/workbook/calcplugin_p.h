// SPDX-License-Identifier: MIT
// The plugin's classes: Calc's worksheets and workbooks (calcworkbook.cpp) and the application
// that starts Calc and answers the calls through UNO (calcplugin.cpp).
#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <memory>
#include <vector>

#include "workbook/calcapplication.h"
#include "workbook/calcprocess.h"

namespace sw::xl::calc {

using namespace com::sun::star;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

// setWindowState stores a state, and only this value makes showFrame maximize a window.
inline constexpr int kMaximized = -4137;

// QString and OUString both hold UTF-16, so the code units go across unchanged. The explicit
// length means no terminator is needed and embedded nulls survive.
inline rtl::OUString ou(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

inline QString qs(const rtl::OUString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

inline rtl::OUString fileUrl(const QString& path)
{
    return ou(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

// Only Name and Value are set, and the other fields of the PropertyValue keep their defaults. The
// name must be ASCII.
inline beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Every message has the form "call (what): reason". For example, fail("Workbooks.Open", "/x.xlsx",
// "no such file") gives "Workbooks.Open (/x.xlsx): no such file". Being noreturn lets functions
// and lambdas end in it without a return.
[[noreturn]] inline void fail(const QString& call, const QString& what, const QString& reason)
{
    throw AutomationError(QStringLiteral("%1 (%2): %3").arg(call, what, reason).toStdString());
}

class CalcApplication;
class CalcWorkbook;

// The address and name interfaces are queried once, in the constructor. UNO_QUERY_THROW makes
// construction throw a UNO exception if the sheet lacks either of them.
class CalcWorksheet final : public Worksheet {
public:
    CalcWorksheet(CalcWorkbook* book, Reference<sheet::XSpreadsheet> sheet)
        : m_book(book),
          m_sheet(std::move(sheet)),
          m_address(m_sheet, UNO_QUERY_THROW),
          m_named(m_sheet, UNO_QUERY_THROW)
    {}

    QString name() const override;
    void setName(const QString& name) override;
    bool visible() const override;
    void setVisible(bool visible) override;
    void select() override;
    QString cell(int row, int column) const override;
    std::vector<std::pair<int, int>> usedCells(int rows, int columns) const override;
    void setCell(int row, int column, const QString& text) override;
    void setNumber(int row, int column, double value, const QString& formatIfGeneral) override;
    Worksheet* copy(Worksheet* before) override;
    void selectRange(const QString& reference) override;
    Workbook* workbook() const override;

    // This is read from the office on every call, so it follows the sheet when sheets are added,
    // moved or removed.
    int position() const { return m_address->getRangeAddress().Sheet; }  // from 0
    Reference<table::XCell> cellAt(const QString& call, int row, int column) const;

    CalcWorkbook* m_book;
    Reference<sheet::XSpreadsheet> m_sheet;
    Reference<sheet::XCellRangeAddressable> m_address;
    Reference<container::XNamed> m_named;
};

// There is no engine model behind this workbook: both document() overloads always throw.
class CalcWorkbook final : public Workbook {
public:
    CalcWorkbook(CalcApplication* app, Reference<lang::XComponent> component, QString path,
                 QString untitled);

    int sheetCount() const override;
    Worksheet* sheet(int position) const override;
    Worksheet* sheet(const QString& name) const override;
    Worksheet* activeSheet() const override;
    void save() override;
    void saveAs(const QString& path) override;
    QString fullName() const override { return m_path; }
    bool date1904() const override;
    WorkbookDocument& document() override { noDocument(); }
    const WorkbookDocument& document() const override { noDocument(); }

    [[noreturn]] void noDocument() const
    {
        fail(QStringLiteral("Workbook.document"), label(),
             QStringLiteral("a LibreOffice Calc workbook has no engine model"));
    }
    // Saved files are named by their path, new workbooks by the BookN name given at load.
    QString label() const { return m_path.isEmpty() ? m_untitled : m_path; }

    // The wrapper of the sheet at `index` (from 0): one object per sheet for as long as the
    // workbook is open, found again after sheets were added, moved or removed.
    CalcWorksheet* at(int index) const;
    CalcWorksheet* wrap(const Reference<sheet::XSpreadsheet>& sheet, int index) const;
    void resync() const;
    Reference<sheet::XSpreadsheetView> view() const;
    Reference<view::XSelectionSupplier> selector() const;
    sal_Int32 formatKey(const QString& format);
    sal_Int32 lastColumn() const;
    void storeTo(const QString& call, const QString& path);

    CalcApplication* m_app;
    Reference<lang::XComponent> m_component;
    Reference<sheet::XSpreadsheetDocument> m_doc;
    Reference<frame::XModel> m_model;
    Reference<container::XIndexAccess> m_sheetList;
    Reference<sheet::XSpreadsheets> m_sheets;
    QString m_path;
    QString m_untitled;
    // m_owned owns the sheet wrappers, and m_order holds non-owning pointers to them.
    mutable std::vector<std::unique_ptr<CalcWorksheet>> m_owned;
    mutable std::vector<CalcWorksheet*> m_order;  // by position, as last seen
    QHash<QString, sal_Int32> m_formatKeys;
    QHash<QString, int> m_nextCopyNumber;  // per folded base name, as the engine numbers copies
    mutable sal_Int32 m_lastColumn = -1;
    mutable int m_date1904 = -1;  // read from the document once: -1 until then
};

// Constructing this does not start the office: connect() must succeed before any call. The
// destructor runs quit(), so destruction closes every workbook and stops the process.
class CalcApplication final : public Application {
public:
    explicit CalcApplication(const CalcStartOptions& options)
        : m_options(options), m_process(options)
    {}
    ~CalcApplication() override { quit(); }

    void connect();

    Program program() const override { return Program::LibreOffice; }
    void setVisible(bool visible) override;
    bool visible() const override { return m_visible; }
    void setWindowState(int state) override;
    Workbook* openWorkbook(const QString& path) override;
    Workbook* addWorkbook() override;
    int workbookCount() const override { return int(m_workbooks.size()); }
    Workbook* workbook(int index) const override;
    // These four calls go through requireActive. With no workbook open, each fails with "no
    // workbook is open" under its own call name.
    Workbook* activeWorkbook() const override
    {
        return requireActive(QStringLiteral("ActiveWorkbook"));
    }
    Worksheet* sheets(const QString& name) const override
    {
        return requireActive(QStringLiteral("Sheets"))->sheet(name);
    }
    Worksheet* sheets(int position) const override
    {
        return requireActive(QStringLiteral("Sheets"))->sheet(position);
    }
    Worksheet* activeSheet() const override
    {
        return requireActive(QStringLiteral("ActiveSheet"))->activeSheet();
    }
    void selectRange(const QString& reference) override { activeSheet()->selectRange(reference); }
    void selectRows(const QString& rows) override;
    void insertSelection(int shift) override;
    void copySelection() override;
    void pasteToActiveSheet() override;
    // Selection rows and columns count from 0 in Calc, so a selection starting at row index 4
    // reports 5.
    int selectionRow() const override
    {
        return selection(QStringLiteral("Selection.Row")).StartRow + 1;
    }
    int selectionColumn() const override
    {
        return selection(QStringLiteral("Selection.Column")).StartColumn + 1;
    }
    // Switching the mode off forgets the copied range, and a later paste then fails with "nothing
    // has been copied". Switching it on changes nothing.
    void setCutCopyMode(bool on) override
    {
        if (!on)
            m_clip = {};
    }
    void setDisplayAlerts(bool on) override { m_displayAlerts = on; }
    bool displayAlerts() const override { return m_displayAlerts; }
    void quit() override;

    // m_active is set by load and by openWorkbook, and cleared by quit.
    CalcWorkbook* requireActive(const QString& call) const
    {
        if (!m_active)
            fail(call, QStringLiteral("no workbook"), QStringLiteral("no workbook is open"));
        return m_active;
    }
    table::CellRangeAddress selection(const QString& call) const;
    CalcWorkbook* load(const QString& call, const QString& label, const rtl::OUString& url,
                       const QString& path);
    void showFrame(CalcWorkbook* book);

    // Runs one call against Calc; a UNO failure becomes the call's AutomationError, and a
    // connection that is gone says so.
    template <typename Run>
    auto guard(const QString& call, const QString& what, Run&& run) const
    {
        // The return type is that of run(), and only UNO exceptions are translated. A disposed
        // object always counts as a lost connection. Any other UNO exception counts as lost only
        // if the office process is no longer running. Otherwise its message is used, or a fixed
        // text when that message is empty.
        try {
            return run();
        } catch (const lang::DisposedException&) {
            fail(call, what, lostText());
        } catch (const uno::Exception& e) {
            if (!m_process.isRunning())
                fail(call, what, lostText());
            fail(call, what,
                 qs(e.Message).isEmpty() ? QStringLiteral("LibreOffice Calc refused it")
                                         : qs(e.Message));
        }
    }
    QString lostText() const
    {
        return QStringLiteral("the connection to LibreOffice Calc was lost");
    }

    CalcStartOptions m_options;
    // This is mutable so that const methods such as guard can ask whether the process still runs.
    mutable CalcProcess m_process;
    Reference<uno::XComponentContext> m_context;
    Reference<frame::XDesktop2> m_desktop;
    // Workbooks are kept in load order, and workbook(n) indexes this list from 1.
    std::vector<std::unique_ptr<CalcWorkbook>> m_workbooks;
    CalcWorkbook* m_active = nullptr;
    bool m_visible = false;
    bool m_displayAlerts = true;
    int m_windowState = 0;
    int m_untitledCount = 0;
    // A null book means nothing has been copied. It is reset by quit and by setCutCopyMode(false).
    struct Clip {
        CalcWorkbook* book = nullptr;
        table::CellRangeAddress range;
    } m_clip;
    // This is set once, when quit first terminates the office.
    bool m_ended = false;
};

}  // namespace sw::xl::calc
