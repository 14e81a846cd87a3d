// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace sw::xl {

// What a person typed into a cell, read as spreadsheet programs read it.
struct CellEntry {
    enum Kind { Empty, Text, Number, Boolean, Date, Error, Formula } kind = Empty;
    double number = 0;  // Number; Boolean as 0/1
    QDate date;         // Date: a calendar day, stored as the workbook's day serial
    QString text;       // Text and Error as stored; Formula without its '='
    QString format;     // Number and Date: the number format the entry asks for ("0%", a date code)
};

/*
 * Reads typed text, first rule that applies:
 * - a leading apostrophe makes the rest text;
 * - "=" followed by anything is a formula (checked by the one who stores it);
 * - a number written in `locale` or in the C locale ("1234.5", "1,234.5", "-1e3", "12.5%"), the
 *   user's locale first: under de_DE "1.234" is 1234, under en_US 1.234;
 * - TRUE and FALSE in any letter case; the error values "#DIV/0!" ...;
 * - a date in ISO form (2024-12-31) or in the order and separator of the locale's short date
 *   (31.12.2024 under de_DE, 12/31/2024 under en_US and C), with two or four year digits;
 * - anything else is text as typed. Empty text is an empty cell.
 * Blanks around a number, boolean or date are ignored.
 */
CellEntry readCellEntry(const QString& typed, const QLocale& locale);

// A number as an editor shows it: every digit needed to read back the same value, the locale's
// decimal separator, no grouping.
QString numberEditText(double value, const QLocale& locale);
// A date as an editor shows it: the locale's short date order with four year digits.
QString dateEditText(const QDate& date, const QLocale& locale);

}  // namespace sw::xl
