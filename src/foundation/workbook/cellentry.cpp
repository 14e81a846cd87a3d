// SPDX-License-Identifier: MIT
#include "workbook/cellentry.h"

#include <charconv>
#include <cmath>
#include <string>

#include "formula/formulaeval.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

namespace {

bool isAsciiDigit(QChar c)
{
    // Only ASCII 0-9 pass, unlike QChar::isDigit, which also accepts digits of other scripts that
    // from_chars could not read.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QChar single(const QString& text, QChar fallback)
{
    // A locale separator that is empty or longer than one character is replaced by the fallback,
    // because the scanners compare single characters.
    return text.size() == 1 ? text.at(0) : fallback;
}

// A whole number text with these separators: sign, digits in groups of three (the first of one
// to three), decimals, exponent. Converted without the C library's locale.
bool scanNumber(QStringView s, QChar decimal, QChar group, double* value)
{
    // Builds a plain ASCII number for from_chars: a '+' sign is dropped, group separators are
    // removed and the decimal mark becomes '.'. With ',' as the decimal mark and '.' as the group
    // separator, "-1.234,5" becomes "-1234.5".
    std::string c;
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        if (s[i] == u'-')
            c += '-';
        ++i;
    }
    // inGroup counts digits since the last group separator, and digits counts all digits, decimals
    // included.
    int inGroup = 0;
    int digits = 0;
    bool grouped = false;
    while (i < s.size()) {
        if (isAsciiDigit(s[i])) {
            c += char(s[i].unicode());
            ++inGroup;
            ++digits;
            ++i;
        } else if (s[i] == group && inGroup > 0) {
            // The first group may have one to three digits and every later group exactly three, so
            // "1234,567" fails at the separator.
            if (inGroup > 3 || (grouped && inGroup != 3))
                return false;
            grouped = true;
            inGroup = 0;
            ++i;
        } else {
            break;
        }
    }
    // The last group must also hold three digits: "12,3456" reads four digits after the separator
    // and fails here.
    if (grouped && inGroup != 3)
        return false;
    if (i < s.size() && s[i] == decimal) {
        c += '.';
        ++i;
        while (i < s.size() && isAsciiDigit(s[i])) {
            c += char(s[i].unicode());
            ++digits;
            ++i;
        }
    }
    // Rejects texts with no digit at all, such as "-", "." or "e5". A bare fraction such as ".5"
    // has one digit and passes.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        c += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            c += char(s[i++].unicode());
        int exponent = 0;
        while (i < s.size() && isAsciiDigit(s[i])) {
            c += char(s[i++].unicode());
            ++exponent;
        }
        // An 'e' must be followed by at least one digit, so "1e" and "1e+" are not numbers.
        if (exponent == 0)
            return false;
    }
    // Any character left over, such as a second decimal mark or a trailing letter, makes the whole
    // text a non-number.
    if (i != s.size())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
    // A value too large for a double comes back as out of range and is rejected. The isfinite test
    // also keeps out infinities.
    if (ec != std::errc() || end != c.data() + c.size() || !std::isfinite(v))
        return false;
    *value = v == 0 ? 0.0 : v;  // no "-0"
    return true;
}

bool readNumber(QStringView s, const QLocale& locale, double* value)
{
    const QChar decimal = single(locale.decimalPoint(), u'.');
    const QChar group = single(locale.groupSeparator(), u',');
    if (scanNumber(s, decimal, group, value))
        return true;
    // The locale's own separators win. With ',' as the decimal mark and '.' as the group
    // separator, "1.500" reads as 1500, while "1.5" fails the three-digit group and is then read
    // with '.' and ',' as 1.5.
    return (decimal != u'.' || group != u',') && scanNumber(s, u'.', u',', value);
}

// The day, month and year order of the locale's short date and its separator. The C locale
// writes dates as month/day/year.
struct DateOrder {
    char parts[3] = {'m', 'd', 'y'};
    QChar separator = u'/';
};

DateOrder dateOrder(const QLocale& locale)
{
    DateOrder order;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // The C locale, and formats that name the month in letters, keep the month/day/year default.
    if (locale.language() == QLocale::C || format.contains(QLatin1String("MMM")))
        return order;
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    const qsizetype year = format.indexOf(u'y');
    if (day < 0 || month < 0 || year < 0)
        return order;
    // The first positions of d, M and y give the order. "dd.MM.yy" sorts to day, month, year, and
    // its first non-letter character, '.', becomes the separator.
    std::pair<qsizetype, char> sorted[3] = {{day, 'd'}, {month, 'm'}, {year, 'y'}};
    std::sort(std::begin(sorted), std::end(sorted));
    for (int k = 0; k < 3; ++k)
        order.parts[k] = sorted[k].second;
    for (QChar c : format)
        if (!c.isLetter()) {
            order.separator = c;
            break;
        }
    return order;
}

int readDigits(QStringView part, int minLength, int maxLength)
{
    // The length bounds keep every result within four digits, so the int cannot overflow. An empty
    // part with a minimum of 1 returns -1.
    if (part.size() < minLength || part.size() > maxLength)
        return -1;
    int n = 0;
    for (QChar c : part) {
        if (!isAsciiDigit(c))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// Spreadsheet programs keep dates from 1900 on; earlier ones stay text.
QDate makeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    // An impossible day such as 31 February is invalid already in QDate, and also gives an invalid
    // date.
    return date.isValid() && year >= 1900 && year <= 9999 ? date : QDate();
}

bool readDate(QStringView s, const QLocale& locale, QDate* date, QString* format)
{
    // Any text with exactly three dash-separated parts is decided by the ISO form alone, so
    // "2024-3-5" is read as year-month-day whatever the locale.
    if (const auto iso = s.split(u'-'); iso.size() == 3) {
        const int y = readDigits(iso[0], 4, 4);
        const int m = readDigits(iso[1], 1, 2);
        const int d = readDigits(iso[2], 1, 2);
        if (y < 0 || m < 0 || d < 0)
            return false;
        *date = makeDate(y, m, d);
        *format = QStringLiteral("yyyy-mm-dd");
        return date->isValid();
    }
    const DateOrder order = dateOrder(locale);
    const auto parts = s.split(order.separator);
    if (parts.size() != 3)
        return false;
    int y = -1, m = -1, d = -1;
    QStringList codes;
    for (int k = 0; k < 3; ++k) {
        switch (order.parts[k]) {
        case 'd':
            d = readDigits(parts[k], 1, 2);
            codes << QStringLiteral("dd");
            break;
        case 'm':
            m = readDigits(parts[k], 1, 2);
            codes << QStringLiteral("mm");
            break;
        default:
            // A two-digit year below 30 lands in the 2000s and the rest in the 1900s: "29" is 2029
            // and "30" is 1930.
            if (parts[k].size() == 2) {
                y = readDigits(parts[k], 2, 2);
                if (y >= 0)
                    y += y < 30 ? 2000 : 1900;  // as spreadsheet programs read two digits
            } else {
                y = readDigits(parts[k], 4, 4);
            }
            codes << QStringLiteral("yyyy");
        }
    }
    if (y < 0 || m < 0 || d < 0)
        return false;
    *date = makeDate(y, m, d);
    *format = codes.join(order.separator);
    return date->isValid();
}

const QDate kEpoch1900(1899, 12, 30);  // day 0 from March 1900 on, past the phantom 29 February
const QDate kEpoch1904(1904, 1, 1);

double dateToSerial(const QDate& date, bool date1904)
{
    // In the 1904 system, 1904-01-01 is day 0 and days simply count on from there.
    if (date1904)
        return double(kEpoch1904.daysTo(date));
    const qint64 days = kEpoch1900.daysTo(date);
    // Before 1 March 1900 one day is taken off: 1900-01-01 is 2 days past the epoch and becomes 1,
    // and 1900-02-28 becomes 59. From 1900-03-01 the count (61) is kept, so serial 60 is never
    // produced.
    return double(days < 61 ? days - 1 : days);
}

QDate serialToDate(double serial, bool date1904)
{
    // Only whole serials from 0 to 2958465 (31 December 9999 in the 1900 system) become dates. A
    // serial with a time part gives an invalid date.
    if (serial != std::floor(serial) || serial < 0 || serial > 2958465)
        return {};
    const auto days = qint64(serial);
    if (date1904)
        return kEpoch1904.addDays(days);
    if (days == 0 || days == 60)
        return {};  // 0 January 1900 and 29 February 1900 are no calendar days
    // This inverts dateToSerial: serial 1 adds 2 days to reach 1900-01-01, and serial 61 adds 61
    // days to reach 1900-03-01.
    return kEpoch1900.addDays(days < 60 ? days + 1 : days);
}

// Spreadsheet programs write function names and references in capitals; texts in quotes and
// sheet names stay as typed.
std::string formulaInCapitals(const QString& formula)
{
    QString out;
    out.reserve(formula.size());
    qsizetype i = 0;
    while (i < formula.size()) {
        const QChar c = formula[i];
        // A quoted run is copied as it is, up to the next matching quote. An unclosed quote copies
        // everything to the end.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = formula.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? formula.size() : end + 1;
            out += formula.mid(i, stop - i);
            i = stop;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'.') {
            qsizetype end = i;
            while (end < formula.size() && (formula[end].isLetterOrNumber() ||
                                            formula[end] == u'_' || formula[end] == u'.'))
                ++end;
            const QString word = formula.mid(i, end - i);
            // A word directly followed by '!' is a sheet name and stays as typed. "sum(data!a1)"
            // becomes "SUM(data!A1)".
            out += end < formula.size() && formula[end] == u'!' ? word : word.toUpper();
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return toUtf8(out);
}

bool isPercentFormat(const std::string& code)
{
    // Any '%' counts, even one inside a quoted literal in the format code.
    return code.find('%') != std::string::npos;
}

}  // namespace

CellEntry readCellEntry(const QString& typed, const QLocale& locale)
{
    CellEntry entry;
    if (typed.isEmpty())
        return entry;
    // A leading apostrophe forces text and is itself dropped, so "'12" stores the text "12".
    if (typed.startsWith(u'\'')) {
        entry.kind = CellEntry::Text;
        entry.text = typed.mid(1);
        return entry;
    }
    // A lone "=" is not a formula; it falls through and is stored as the text "=".
    if (typed.startsWith(u'=') && typed.size() > 1) {
        entry.kind = CellEntry::Formula;
        entry.text = typed.mid(1);
        return entry;
    }
    // Trimming only affects the tests below; a text that stays text keeps its spaces as typed.
    const QString s = typed.trimmed();
    // "12.5%" becomes 0.125 with "0.00%", and "50%" becomes 0.5 with "0%". The decimal test checks
    // both the locale's mark and '.', because a number can be read in either notation.
    if (s.endsWith(u'%') &&
        readNumber(QStringView(s).chopped(1).trimmed(), locale, &entry.number)) {
        entry.kind = CellEntry::Number;
        entry.number /= 100;
        entry.format = s.contains(single(locale.decimalPoint(), u'.')) || s.contains(u'.')
                           ? QStringLiteral("0.00%")
                           : QStringLiteral("0%");
        return entry;
    }
    if (readNumber(s, locale, &entry.number)) {
        entry.kind = CellEntry::Number;
        return entry;
    }
    // Numbers are tried before the words TRUE and FALSE, which are matched in any case. The
    // four-letter one is TRUE.
    if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        entry.kind = CellEntry::Boolean;
        entry.number = s.size() == 4 ? 1 : 0;
        return entry;
    }
    sw::formula::ErrorKind error;
    if (sw::formula::errorFromText(toUtf8(s.toUpper()), &error)) {
        entry.kind = CellEntry::Error;
        entry.text = s.toUpper();
        return entry;
    }
    if (readDate(s, locale, &entry.date, &entry.format)) {
        entry.kind = CellEntry::Date;
        return entry;
    }
    entry.kind = CellEntry::Text;
    entry.text = typed;
    // A date that read as digits but was no calendar day left its format behind in readDate; it is
    // cleared here.
    entry.format.clear();
    return entry;
}

QString numberEditText(double value, const QLocale& locale)
{
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double. No group separators
    // are added, and an exponent is shown with a capital E, as in "1E+21".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    text.replace(u'e', u'E');
    // Only the decimal mark follows the locale: with ',' as the mark, 0.5 becomes "0,5".
    text.replace(u'.', single(locale.decimalPoint(), u'.'));
    return text;
}

QString dateEditText(const QDate& date, const QLocale& locale)
{
    const DateOrder order = dateOrder(locale);
    QStringList parts;
    // Day and month are padded to two digits and the year is written in full, so 5 March 2024 in a
    // day.month.year locale becomes "05.03.2024".
    for (char p : order.parts)
        parts << (p == 'd'   ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
                  : p == 'm' ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
                             : QString::number(date.year()));
    return parts.join(order.separator);
}

// ---------------------------------------------------------------------------------------------

QString WorkbookDocument::cellEditText(int id, int row, int column, const QLocale& locale) const
{
    // Builds the text an editor shows for the cell, chosen so that readCellEntry of that text
    // gives back the same content. A missing sheet or cell gives an empty text.
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    if (!c)
        return {};
    switch (c->kind) {
    case CellKind::Blank: return {};
    case CellKind::Formula:
        return QLatin1Char('=') + fromUtf8(s->formulas[size_t(c->formula)].text);
    case CellKind::Boolean: return c->num != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Error: return fromUtf8(std::string(d->sst.text(c->str)));
    case CellKind::String: {
        const QString text = fromUtf8(std::string(d->sst.text(c->str)));
        // A stored "12" would be read back as a number, and a stored "'x" would lose its
        // apostrophe, so both are shown with a leading apostrophe.
        const CellEntry again = readCellEntry(text, locale);
        // a text that would be read as something else is shown as typed to stay text
        return again.kind == CellEntry::Text && again.text == text ? text
                                                                   : QLatin1Char('\'') + text;
    }
    case CellKind::Number: break;
    }
    const std::string code = d->styles.numberFormat(c->style);
    // A number in a date format shows as a date only when the serial is a whole calendar day. A
    // serial with a time part, or serial 60, falls through to the checks below.
    if (isDateFormat(code)) {
        const QDate date = serialToDate(c->num, d->date1904);
        if (date.isValid() && date.year() >= 1900)
            return dateEditText(date, locale);
    }
    if (isPercentFormat(code)) {
        // fifteen digits, as the programs show a percentage, when they read back the same value
        const QString percent = QString::number(c->num * 100, 'g', 15);
        double back = 0;
        // The percentage is used only when dividing it back gives exactly the stored value. 0.125
        // shows as "12.5%", while a value that does not survive that round trip is shown as a
        // plain number.
        if (scanNumber(percent, u'.', u',', &back) && back / 100 == c->num)
            return numberEditText(back, locale) + QLatin1Char('%');
    }
    return numberEditText(c->num, locale);
}

WorkbookDocument::Status WorkbookDocument::enterCellText(int id, int row, int column,
                                                         const QString& typed,
                                                         const QLocale& locale)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    // An editor left as it was opened changes nothing, down to the cell's bytes in the file.
    if (typed == cellEditText(id, row, column, locale))
        return Status::Ok;
    const CellEntry entry = readCellEntry(typed, locale);
    switch (entry.kind) {
    case CellEntry::Empty: return setCellText(id, row, column, QString());
    case CellEntry::Text: return setCellText(id, row, column, entry.text);
    case CellEntry::Number: return setCellNumber(id, row, column, entry.number, entry.format);
    case CellEntry::Formula: {
        // The capitalised formula is checked by the parser before anything is written, so a
        // malformed formula leaves the cell unchanged and reports the parser's reason.
        const std::string formula = formulaInCapitals(entry.text);
        const auto parsed = sw::formula::parseFormula(formula);
        if (parsed->malformed()) {
            d->error = QStringLiteral("%1 is no formula: %2")
                           .arg(typed, QString::fromStdString(parsed->why()));
            return Status::BadArgument;
        }
        return setCellFormula(id, row, column, fromUtf8(formula));
    }
    default: break;
    }
    // Dates, booleans and errors are written here directly: the cell is created if missing, and
    // any formula it held is dropped first.
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    d->cellsChanged();
    switch (entry.kind) {
    case CellEntry::Date:
        c->kind = CellKind::Number;
        // The serial follows the document's own date system, so the same date gives different
        // numbers in 1900 and 1904 workbooks.
        c->num = dateToSerial(entry.date, d->date1904);
        // a cell that shows dates keeps its own date format
        if (!isDateFormat(d->styles.numberFormat(c->style)))
            c->style = d->styles.withFormat(c->style, toUtf8(entry.format));
        break;
    case CellEntry::Boolean:
        c->kind = CellKind::Boolean;
        c->num = entry.number;
        break;
    default:  // Error
        c->kind = CellKind::Error;
        // Error texts go into the shared string table, as the readers of Error cells expect.
        c->str = d->sst.add(toUtf8(entry.text));
        break;
    }
    return Status::Ok;
}

WorkbookDocument::CellSnapshot WorkbookDocument::cellSnapshot(int id, int row, int column) const
{
    // Records one cell fully enough for restoreCell to put it back. A missing sheet or cell leaves
    // present false, which restoreCell turns into removing the cell.
    CellSnapshot snap;
    snap.sheet = id;
    snap.row = row;
    snap.column = column;
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    if (!c)
        return snap;
    snap.present = true;
    snap.kind = int(c->kind);
    snap.style = c->style;
    switch (c->kind) {
    case CellKind::Number:
    case CellKind::Boolean: snap.number = c->num; break;
    case CellKind::String:
    case CellKind::Error: snap.text = fromUtf8(std::string(d->sst.text(c->str))); break;
    case CellKind::Formula: snap.text = fromUtf8(s->formulas[size_t(c->formula)].text); break;
    case CellKind::Blank: break;
    }
    return snap;
}

WorkbookDocument::Status WorkbookDocument::restoreCell(const CellSnapshot& snap)
{
    SW_SHEET_OR_FAIL(s, snap.sheet)
    if (!validCell(snap.row, snap.column)) {
        d->error =
            QStringLiteral("row %1, column %2 is outside the sheet").arg(snap.row).arg(snap.column);
        return Status::BadArgument;
    }
    // The cell did not exist when the snapshot was taken, so it is taken out of its row altogether
    // rather than blanked.
    if (!snap.present) {
        if (Cell* c = d->cell(*s, snap.row, snap.column, false)) {
            d->dropFormula(*s, *c);
            Row* r = d->row(*s, snap.row, false);
            // The cell's index in its row is its offset from the start of the row's cell array.
            r->cells.erase(r->cells.begin() + (c - r->cells.data()));
            if (r->cells.empty() && r->attrs == 0) {
                // a row that only held the cell goes with it (the hint is checked before use)
                s->rows.erase(s->rows.begin() + (r - &s->rows.front()));
            }
            d->cellsChanged();
        }
        return Status::Ok;
    }
    const auto kind = CellKind(snap.kind);
    // Formulas go through setCellFormula so that the sheet's formula list is kept up to date. Only
    // the style is then set on the cell.
    if (kind == CellKind::Formula) {
        const Status st = setCellFormula(snap.sheet, snap.row, snap.column, snap.text);
        if (st != Status::Ok)
            return st;
    }
    Cell* c = d->cell(*s, snap.row, snap.column, true);
    if (kind != CellKind::Formula) {
        d->dropFormula(*s, *c);
        c->kind = kind;
        if (kind == CellKind::String || kind == CellKind::Error)
            c->str = d->sst.add(toUtf8(snap.text));
        else
            c->num = snap.number;
        d->cellsChanged();
    }
    // The style is passed through styles.known() and set last, for every kind including formulas,
    // so the restored cell gets back its snapshot style.
    c->style = d->styles.known(snap.style);
    return Status::Ok;
}

}  // namespace sw::xl
