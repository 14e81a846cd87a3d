// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Workbooks as the suite's own engine reads them.
namespace workbookkit {

// The workbook's sheet names in order, as the automation facade reports them; empty when the
// workbook cannot be opened (so that a test may poll while a program is still writing it).
QStringList sheetNames(const QString& workbookPath);

}  // namespace workbookkit
