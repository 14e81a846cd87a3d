// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace sw::xl {

// The format code of a built-in number format id, empty for ids without a fixed code.
std::string_view builtinNumberFormat(int id);

// True for "General" in any letter case: programs save it under custom ids (164 and above) too.
bool isGeneralFormat(std::string_view code);

// True when the code shows dates or times (day, month, year, hour or second tokens).
bool isDateFormat(std::string_view code);

/*
 * The text a spreadsheet program shows for a number under a format code: General (integers
 * without decimals, otherwise up to ten significant digits), fixed decimals, thousands
 * separators, percent, scientific, literal text, and dates and times from a day serial
 * (1900 date system unless date1904). Colours, conditions and fill characters are ignored.
 * Returns UTF-8.
 */
std::string formatNumber(double value, std::string_view code, bool date1904 = false);

// General format alone.
std::string formatGeneral(double value);

}  // namespace sw::xl
