// SPDX-License-Identifier: MIT
// Workbook packages: the zip archive, its XML parts and every cell of every sheet.
#include "fuzzsupport.h"
#include "workbook/workbookdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sw::xl::WorkbookDocument document;
    if (document.load(fuzz::inputFile("book.xlsx", data, size)) !=
        sw::xl::WorkbookDocument::Status::Ok)
        return 0;
    const sw::xl::CellRange sheet{1, 1, sw::xl::kMaxRows, sw::xl::kMaxColumns};
    for (int i = 0; i < document.sheetCount(); ++i) {
        const int id = document.sheetId(i);
        document.sheetName(id);
        document.mergedCells(id);
        for (const auto& [row, column] : document.cellPositions(id, sheet)) {
            document.cellText(id, row, column);
            document.cellValue(id, row, column);
        }
    }
    return 0;
}
