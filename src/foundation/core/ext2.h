// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>

namespace sw {

// The message catalogue: 25 fixed titles and texts. Leading and trailing blanks belong to the texts
// and are shown as they stand.
inline constexpr std::array<const char*, 25> kCatalogue = {
    " File was not found ",                       // 0
    " File already open ",                        // 1
    " Save the report ",                          // 2
    " Do you want to save the report? ",          // 3
    " ATTENTION  ",                               // 4
    " ERROR ",                                    // 5
    " Enter the database path ",                  // 6
    " Database does not defined",                 // 7
    " File should be created ",                   // 8
    " Report error",                              // 9
    " A Critical error of call (001) ",           // 10
    " MS Excel File was not found",               // 11
    " No OLE - connection to a MS Excel Sheet ",  // 12
    " A Critical error (002) ",                   // 13
    " Reading cells",                             // 14
    " No entries in the file ",                   // 15
    " No data ",                                  // 16
    " EXCEL does not answer ",                    // 17
    " Continue expectation? ",                    // 18
    " SHEETFILL.EXE is already started ",         // 19
    " DataBase path ",                            // 20
    " Alias",                                     // 21
    " Excel cannot be lunched",                   // 22
    " Scan form again!",                          // 23
    " Close MS Excel",                            // 24
};

// Named indices into the catalogue.
enum CatalogueIndex : int {
    kMsgFileNotFound = 0,
    kMsgFileAlreadyOpen = 1,
    kMsgSaveTheReport = 2,
    kMsgSaveQuestion = 3,
    kMsgAttention = 4,
    kMsgError = 5,
    kMsgEnterDatabasePath = 6,
    kMsgDatabaseNotDefined = 7,
    kMsgFileShouldBeCreated = 8,
    kMsgReportError = 9,
    kMsgCriticalCall001 = 10,
    kMsgExcelFileNotFound = 11,
    kMsgNoOleConnection = 12,
    kMsgCritical002 = 13,
    kMsgReadingCells = 14,
    kMsgNoEntries = 15,
    kMsgNoData = 16,
    kMsgExcelNoAnswer = 17,
    kMsgContinueWaiting = 18,
    kMsgAlreadyStarted = 19,
    kMsgDatabasePath = 20,
    kMsgAlias = 21,
    kMsgExcelCannotStart = 22,
    kMsgScanFormAgain = 23,
    kMsgCloseExcel = 24,
};

// The catalogue entry `index`; an index outside 0..24 gives the empty text.
QString catalogue(int index);

// Removes leading, then trailing space characters (code 32 only; tabs and other blanks stay).
QString TrimSpaces(const QString& text);

}  // namespace sw
