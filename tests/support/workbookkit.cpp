// SPDX-License-Identifier: MIT
#include "workbookkit.h"

#include "workbook/xlapplication.h"

namespace workbookkit {

// Opens the workbook through a new automation application, collects the sheet names by 1-based
// index up to the sheet count, then quits; any AutomationError yields an empty list.
QStringList sheetNames(const QString& workbookPath)
{
    try {
        auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
        sw::xl::Workbook* book = excel->openWorkbook(workbookPath);
        QStringList names;
        for (int i = 1; i <= book->sheetCount(); ++i)
            names << book->sheet(i)->name();
        excel->quit();
        return names;
    } catch (const sw::xl::AutomationError&) {
        return {};
    }
}

}  // namespace workbookkit
