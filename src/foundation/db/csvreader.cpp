// SPDX-License-Identifier: MIT
// CSV tables, read by hand: the format is small, and the types, the encoding and the damage rules
// are the suite's own (README.md).
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "core/inifile.h"
#include "db/csvreader_p.h"
#include "db/tablekind_p.h"

namespace sw::db {

namespace {

// Only the ASCII digits count, whatever the locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The field without the blanks around it, for numbers, dates and flags.
std::string_view trimmed(const std::string& s)
{
    // Only spaces and tabs are removed: " 12\t" becomes "12".
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string_view(s).substr(b, e - b);
}

bool parseWhole(std::string_view s, qint64* value)
{
    // A leading '+' is dropped. An empty value and a lone "-" are refused. The digit check runs
    // before from_chars, so "1x" and "1 2" never parse, and from_chars refuses a value beyond
    // qint64. For example, "+42" gives 42.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || (s.front() == '-' && s.size() == 1))
        return false;
    for (size_t i = s.front() == '-' ? 1 : 0; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Digits with one decimal point and an optional exponent; no "inf", "nan" or hexadecimal.
bool parseDecimal(std::string_view s, bool decimalComma, double* value)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    // The copy exists so that a decimal comma can be turned into '.' for from_chars: with
    // decimalComma set, "3,5" becomes "3.5" and gives 3.5.
    std::string text(s);
    const char point = decimalComma ? ',' : '.';
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    // Digits are counted on both sides of the point, so ".5" and "5." are accepted but "." alone
    // is not.
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == point) {
        text[i] = '.';
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent needs at least one digit: "1e" is refused, while "1e-3" is accepted.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == start)
            return false;
    }
    // Anything left over, such as a second point or a thousands separator, refuses the value.
    if (i != text.size())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool isIsoDate(std::string_view s)
{
    // The shape must be exactly YYYY-MM-DD, and QDate::isValid then checks the calendar, so a day
    // 31 in a 30-day month fails.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(s[i]))
            return false;
    }
    const auto number = [s](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    return QDate::isValid(number(0, 4), number(5, 2), number(8, 2));
}

// 1 true, 0 false, -1 neither.
int flagOf(std::string_view s)
{
    // Setting bit 0x20 lowers ASCII letters, so "TRUE" and "True" match. The word must match over
    // its full length.
    const auto is = [s](const char* word) {
        const size_t n = std::strlen(word);
        if (s.size() != n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            if ((s[i] | 0x20) != word[i])
                return false;
        }
        return true;
    };
    return is("true") ? 1 : is("false") ? 0 : -1;
}

// passed(offset) is called every 8 MB, so that the caller can hand the pages read back.
template <typename Passed>
bool validUtf8(const char* data, size_t size, size_t* bad, Passed passed)
{
    // On failure, *bad is the offset of the lead byte of the first bad sequence, counted from
    // data.
    size_t i = 0;
    size_t next = 8 * 1024 * 1024;
    while (i < size) {
        // start() uses the callback to release the pages of the mapped file that the check has
        // already passed.
        if (i >= next) {
            passed(i);
            next = i + 8 * 1024 * 1024;
        }
        const auto b = uchar(data[i]);
        size_t n = 0;
        uint cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 0x80 to 0xC1 and 0xF5 and above are never valid lead bytes, so they fall to the else
        // branch as bad.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
        } else {
            *bad = i;
            return false;
        }
        for (size_t k = 1; k <= n; ++k) {
            // A sequence cut off by the end of the data, or followed by a byte that is not a
            // continuation byte, is bad.
            if (i + k >= size || (uchar(data[i + k]) & 0xC0) != 0x80) {
                *bad = i;
                return false;
            }
            cp = (cp << 6) | (uchar(data[i + k]) & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            *bad = i;
            return false;
        }
        // Moves past the lead byte and its n continuation bytes.
        i += n + 1;
    }
    return true;
}

// The phrase for a forced type in the message about a value that does not fit it.
const char* typeWord(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return "a whole number";
    case FieldType::Float: return "a number";
    case FieldType::Date: return "a date (YYYY-MM-DD)";
    case FieldType::Boolean: return "true or false";
    default: return "text";
    }
}

// Whether a value fits the type; empty values fit every type (they read as null).
bool fits(FieldType type, const std::string& field, bool decimalComma)
{
    // A value that is empty after trimming fits any type.
    const std::string_view s = trimmed(field);
    if (s.empty())
        return true;
    qint64 whole = 0;
    double decimal = 0;
    switch (type) {
    // A forced Integer must fit in 32 bits, so "3000000000" is refused here, even though a guessed
    // column would read it as Float.
    case FieldType::Integer: return parseWhole(s, &whole) && whole >= INT_MIN && whole <= INT_MAX;
    case FieldType::Float: return parseDecimal(s, decimalComma, &decimal);
    case FieldType::Date: return isIsoDate(s);
    case FieldType::Boolean: return flagOf(s) >= 0;
    default: return true;
    }
}

// What the values of one column allow, seen one value at a time.
struct TypeGuess {
    // Each flag stays true only while every non-empty value seen so far allows that type. any
    // records whether there was a non-empty value at all.
    bool any = false;
    bool whole = true;
    bool decimal = true;
    bool date = true;
    bool flag = true;
    bool wide = false;  // a whole number beyond 32 bits

    void see(const std::string& field, bool decimalComma)
    {
        const std::string_view s = trimmed(field);
        if (s.empty())
            return;
        any = true;
        qint64 v = 0;
        double d = 0;
        // decimal is tested only once whole has failed, because every whole number is also a
        // decimal. For a column with "12" and then "3.5", the second value clears whole, passes
        // the decimal test, and the column reads as Float.
        if (whole && !parseWhole(s, &v))
            whole = false;
        else if (whole && (v < INT_MIN || v > INT_MAX))
            wide = true;
        if (!whole && decimal && !parseDecimal(s, decimalComma, &d))
            decimal = false;
        if (date && !isIsoDate(s))
            date = false;
        if (flag && flagOf(s) < 0)
            flag = false;
    }
    // The order of precedence is whole, decimal, date, flag, text. A column with only empty values
    // is String, and wide whole numbers become Float. A column of "1" and "0" reads as Integer,
    // not Boolean, while "true" and "false" read as Boolean.
    FieldType type() const
    {
        if (!any)
            return FieldType::String;
        if (whole)
            return wide ? FieldType::Float : FieldType::Integer;
        if (decimal)
            return FieldType::Float;
        if (date)
            return FieldType::Date;
        if (flag)
            return FieldType::Boolean;
        return FieldType::String;
    }
};

}  // namespace

bool CsvReader::fail(qint64 line, const QString& what)
{
    m_error = line > 0 ? QStringLiteral("%1: line %2: %3").arg(m_name).arg(line).arg(what)
                       : QStringLiteral("%1: %2").arg(m_name, what);
    return false;
}

// m_bytes holds the data so that m_data stays valid for the reader's life. m_mapped stays false,
// so releaseBefore does nothing for such a reader.
bool CsvReader::open(const QByteArray& bytes, const QString& name, const CsvOptions& options)
{
    m_bytes = bytes;
    m_data = m_bytes.constData();
    m_size = size_t(m_bytes.size());
    return start(name, options);
}

bool CsvReader::openFile(const QString& path)
{
    m_name = path;
    CsvOptions options;
    // The options file is the path plus ".ini", as in "sales.csv.ini". readCsvOptions returns true
    // when there is none, which keeps the defaults.
    if (!readCsvOptions(path + QStringLiteral(".ini"), &options, &m_error))
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(0, QStringLiteral("cannot open the table: %1").arg(m_file.errorString()));
    const qint64 size = m_file.size();
    // A zero-length file is not mapped.
    if (size > 0) {
        m_data = reinterpret_cast<const char*>(m_file.map(0, size));
        if (!m_data)
            return fail(0, QStringLiteral("cannot read the table: %1").arg(m_file.errorString()));
        m_size = size_t(size);
        m_mapped = true;
    }
    return start(path, options);
}

bool CsvReader::start(const QString& name, const CsvOptions& options)
{
    m_name = name;
    m_decimalComma = options.decimalComma;
    size_t begin = 0;
    // Skips a UTF-8 byte order mark, both for the check and for the header.
    if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
        begin = 3;
    size_t bad = 0;
    // The whole body is checked once, even when the options force an encoding. Detect needs the
    // answer, and forced UTF-8 must be refused on the first bad byte.
    const bool utf8 = validUtf8(m_data + begin, m_size - begin, &bad,
                                [this, begin](size_t offset) { releaseBefore(begin + offset); });
    // Releases every page the UTF-8 check touched. The position it sets is replaced by begin
    // further down.
    rewind();
    m_encoding = options.encoding;
    // Detect takes valid UTF-8 (pure ASCII included) as UTF-8 and anything else as Windows-1252.
    if (m_encoding == CsvOptions::Encoding::Detect)
        m_encoding = utf8 ? CsvOptions::Encoding::Utf8 : CsvOptions::Encoding::Windows1252;
    if (m_encoding == CsvOptions::Encoding::Utf8 && !utf8) {
        // The line of the first bad byte is 1 plus the line breaks before it. bad counts from
        // begin, so begin is added back.
        const qint64 line =
            1 + std::count(m_data, m_data + begin + bad, '\n');  // where the first bad byte is
        return fail(line, QStringLiteral("the text is not UTF-8, as its options file says"));
    }
    // Only Windows-1252 text gets a CodePage. UTF-8 text is copied unchanged.
    if (m_encoding == CsvOptions::Encoding::Windows1252)
        m_codePage = std::make_unique<CodePage>("CP1252");

    // The separator: given, or the one of ',', ';' and tab the header line holds most of, outside
    // quotes (',' when it holds none).
    m_separator = options.separator;
    if (!m_separator) {
        int counts[3] = {0, 0, 0};
        bool quoted = false;
        // Only the header line is counted, and only up to kCsvMaxRecordBytes. A line break inside
        // quotes does not end it.
        for (size_t i = begin; i < m_size && i - begin <= kCsvMaxRecordBytes; ++i) {
            const char c = m_data[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\n' || c == '\r'))
                break;
            else if (!quoted)
                counts[0] += c == ',', counts[1] += c == ';', counts[2] += c == '\t';
        }
        // With a decimal comma, the comma can never be the separator, and the fallback becomes
        // ';'.
        if (m_decimalComma)
            counts[0] = 0;  // the comma is the decimal point then
        m_separator = m_decimalComma ? ';' : ',';
        // On a tie, the fallback wins over both others, and ';' wins over tab. "a;b;c" gives ';',
        // while "a,b;c" (one of each) gives ','.
        if (counts[1] > counts[0] && counts[1] >= counts[2])
            m_separator = ';';
        else if (counts[2] > counts[0] && counts[2] > counts[1])
            m_separator = '\t';
    }

    m_pos = begin;
    m_line = 1;
    switch (parseRecord()) {
    case Parse::Error: return false;
    case Parse::End: return fail(0, QStringLiteral("no header line: the table is empty"));
    case Parse::Record: break;
    }
    // The number of header fields fixes the column count for every record.
    const int columns = m_fieldCount;
    std::vector<FieldType> forced(size_t(columns), FieldType::Unknown);
    for (int c = 0; c < columns; ++c) {
        std::string name;
        const std::string_view t = trimmed(m_fields[size_t(c)]);
        // Column names are decoded through the code page, in the same way as String values.
        if (m_codePage)
            m_codePage->appendUtf8(t.data(), int(t.size()), name);
        else
            name.assign(t);
        ColumnInfo column;
        column.name = QString::fromStdString(name);
        // Names match without regard to case. If the options name a field twice, the later entry
        // wins, and header columns with the same name all get the type.
        for (const auto& [field, type] : options.types) {
            if (field.compare(column.name, Qt::CaseInsensitive) == 0)
                forced[size_t(c)] = type;
        }
        m_columns.append(column);
    }
    // Every field that TYPES names must be a header column, or the open fails.
    for (const auto& [field, type] : options.types) {
        bool found = false;
        for (const ColumnInfo& c : m_columns)
            found = found || c.name.compare(field, Qt::CaseInsensitive) == 0;
        if (!found)
            return fail(0, QStringLiteral("its options file names a field \"%1\" the header "
                                          "does not have")
                               .arg(field));
    }
    // rewind() returns here, to the first record after the header.
    m_bodyStart = m_pos;
    m_bodyLine = m_line;

    // One pass over the records: the damage is found now, not halfway through a report, and each
    // column's type is what every one of its values allows.
    std::vector<TypeGuess> guesses(static_cast<size_t>(columns));
    m_records = 0;
    for (;;) {
        const Parse step = parseRecord();
        if (step == Parse::Error)
            return false;
        if (step == Parse::End)
            break;
        // A record may have fewer fields than the header (next() fills in the rest) but never
        // more.
        if (m_fieldCount > columns)
            return fail(m_recordLine, QStringLiteral("%1 fields, but the header names %2")
                                          .arg(m_fieldCount)
                                          .arg(columns));
        for (int c = 0; c < m_fieldCount; ++c) {
            const std::string& field = m_fields[size_t(c)];
            const FieldType type = forced[size_t(c)];
            if (type == FieldType::Unknown) {
                guesses[size_t(c)].see(field, m_decimalComma);
            } else if (!fits(type, field, m_decimalComma)) {
                return fail(m_recordLine,
                            QStringLiteral("field %1 is not %2, as the options file says: \"%3\"")
                                .arg(m_columns.at(c).name, QLatin1String(typeWord(type)),
                                     QString::fromUtf8(field.data(), qsizetype(std::min<size_t>(
                                                                         field.size(), 40)))));
            }
        }
        ++m_records;
    }
    for (int c = 0; c < columns; ++c) {
        m_columns[c].type =
            forced[size_t(c)] != FieldType::Unknown ? forced[size_t(c)] : guesses[size_t(c)].type();
    }
    m_recordCountHint = m_records;
    // Leaves the reader at the first record, ready for next().
    rewind();
    return true;
}

void CsvReader::rewind()
{
    m_pos = m_bodyStart;
    m_line = m_bodyLine;
    // Releasing up to m_size drops every mapped page. m_released is reset afterwards, not before,
    // so that this call starts from the old mark and the next walk starts again from page 0.
    releaseBefore(m_size);  // read again from the file as the walk goes
    m_released = 0;
}

// Hands the pages of the mapped file before offset back to the system, as the dBASE reader
// does: the walk of a large table then holds a few pages, not the whole file.
void CsvReader::releaseBefore(size_t offset)
{
    // The page size is read once, on the first call.
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (!m_mapped)
        return;
    // Both ends are rounded down to whole pages, so the page holding offset stays. With 4096-byte
    // pages and an offset of 10000, release stops at 8192.
    const size_t from = m_released / page * page;
    const size_t to = offset / page * page;
    if (to <= from)
        return;
    madvise(const_cast<char*>(m_data) + from, to - from, MADV_DONTNEED);
    m_released = to;
}

// Reads the record at m_pos into m_fields. Lines with nothing on them are skipped.
CsvReader::Parse CsvReader::parseRecord()
{
    const auto lineBreakAt = [this](size_t i) { return m_data[i] == '\n' || m_data[i] == '\r'; };
    // Past a line break at m_pos: CRLF, LF or a lone CR.
    const auto skipLineBreak = [this] {
        if (m_data[m_pos] == '\r' && m_pos + 1 < m_size && m_data[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    };
    // Empty lines are skipped, but each still counts in m_line. A line holding only blanks is not
    // skipped.
    while (m_pos < m_size && lineBreakAt(m_pos))
        skipLineBreak();
    if (m_pos >= m_size)
        return Parse::End;
    // Pages are released about every 8 MB of progress through the file.
    if (m_pos - std::min(m_pos, m_released) >= 8 * 1024 * 1024)
        releaseBefore(m_pos);
    m_recordLine = m_line;
    const size_t start = m_pos;
    // A record may span at most kCsvMaxRecordBytes from its start, quoted line breaks included.
    const size_t limit = std::min(m_size, start + kCsvMaxRecordBytes);
    const auto tooLong = [this] {
        fail(m_recordLine, QStringLiteral("the record is longer than %1 MB; this is not a table")
                               .arg(kCsvMaxRecordBytes / (1024 * 1024)));
        return Parse::Error;
    };
    const auto nulByte = [this] {
        fail(m_line, QStringLiteral("a NUL byte; this is not a text table"));
        return Parse::Error;
    };
    m_fieldCount = 0;
    for (;;) {
        // The field limit is checked before a new field is started.
        if (m_fieldCount == kCsvMaxFields) {
            fail(m_recordLine, QStringLiteral("more than %1 fields").arg(kCsvMaxFields));
            return Parse::Error;
        }
        // m_fields grows only when needed and its strings are reused, so the vector can hold more
        // strings than the record has. m_fieldCount says how many of them are valid.
        if (size_t(m_fieldCount) == m_fields.size())
            m_fields.emplace_back();
        std::string& field = m_fields[size_t(m_fieldCount++)];
        field.clear();
        // A field that starts with a quote runs to the matching quote, and a doubled quote ""
        // inside it stands for one quote.
        if (m_pos < limit && m_data[m_pos] == '"') {
            const qint64 opened = m_line;
            ++m_pos;
            for (;;) {
                // If the limit is hit before the file ends, the record is too long. If the file
                // itself ends, the quote was never closed.
                if (m_pos >= limit) {
                    if (limit < m_size)
                        return tooLong();
                    fail(opened, QStringLiteral("a quoted field is not closed"));
                    return Parse::Error;
                }
                const char c = m_data[m_pos];
                if (c == '"') {
                    if (m_pos + 1 < limit && m_data[m_pos + 1] == '"') {
                        field.push_back('"');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                if (c == '\0')
                    return nulByte();
                // Inside quotes, LF counts a line, and CR counts one only when LF does not follow
                // it, so CRLF counts once.
                if (c == '\n' || (c == '\r' && !(m_pos + 1 < m_size && m_data[m_pos + 1] == '\n')))
                    ++m_line;
                field.push_back(c);
                ++m_pos;
            }
        }
        // An unquoted field, or what follows a closing quote before the separator (kept as
        // written rather than refused: spreadsheet programs write such lines too).
        while (m_pos < limit && m_data[m_pos] != m_separator && !lineBreakAt(m_pos)) {
            if (m_data[m_pos] == '\0')
                return nulByte();
            field.push_back(m_data[m_pos++]);
        }
        // Stopping at the limit, not at a separator or line break, means the record is too long.
        if (m_pos >= limit && limit < m_size)
            return tooLong();
        // A last record with no line break after it ends at the end of the file.
        if (m_pos >= m_size)
            return Parse::Record;
        // A separator starts the next field, so "a,b," gives three fields, the last one empty.
        if (m_data[m_pos] == m_separator) {
            ++m_pos;
            continue;
        }
        skipLineBreak();
        return Parse::Record;
    }
}

TableReader::Step CsvReader::next(std::vector<ReadValue>& values)
{
    switch (parseRecord()) {
    case Parse::End: return Step::End;
    case Parse::Error: return Step::Error;
    case Parse::Record: break;
    }
    const int columns = int(m_columns.size());
    // The file changed since it was opened: the walk ends here rather than reading past it.
    if (m_fieldCount > columns) {
        fail(m_recordLine,
             QStringLiteral("%1 fields, but the header names %2").arg(m_fieldCount).arg(columns));
        return Step::Error;
    }
    // A short record is padded: missing String fields become empty text and missing fields of
    // other types become null.
    values.resize(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        if (c < m_fieldCount)
            convert(c, m_fields[size_t(c)], values[size_t(c)]);
        else if (m_columns.at(c).type == FieldType::String)
            values[size_t(c)].setText();
        else
            values[size_t(c)].setNull();
    }
    return Step::Record;
}

void CsvReader::convert(int column, const std::string& field, ReadValue& out) const
{
    const FieldType type = m_columns.at(column).type;
    if (type == FieldType::String) {
        // setText() returns the string to fill. Text fields are not trimmed.
        std::string& text = out.setText();
        if (m_codePage)
            m_codePage->appendUtf8(field.data(), int(field.size()), text);
        else
            text = field;
        return;
    }
    // Non-text values are trimmed, and a value that does not parse becomes null.
    const std::string_view s = trimmed(field);
    qint64 whole = 0;
    double decimal = 0;
    switch (type) {
    case FieldType::Integer:
        // No 32-bit check here: a guessed Integer column only holds 32-bit values once start() has
        // passed.
        if (parseWhole(s, &whole))
            out.setInteger(whole);
        else
            out.setNull();
        return;
    case FieldType::Float:
        if (parseDecimal(s, m_decimalComma, &decimal))
            out.setFloat(decimal);
        else
            out.setNull();
        return;
    case FieldType::Date:
        // A date stays as its ISO text.
        if (isIsoDate(s))
            out.setText().assign(s);
        else
            out.setNull();
        return;
    case FieldType::Boolean: {
        const int flag = flagOf(s);
        // A Boolean is stored as the integer 1 or 0.
        if (flag >= 0)
            out.setInteger(flag);
        else
            out.setNull();
        return;
    }
    default: out.setNull(); return;
    }
}

bool readCsvOptions(const QString& iniPath, CsvOptions* options, QString* error)
{
    if (!QFileInfo(iniPath).isFile())
        return true;
    const IniSnapshot ini(iniPath);
    const auto bad = [&](const QString& key, const QString& value, const QString& allowed) {
        *error =
            QStringLiteral("%1: key %2 cannot be \"%3\" (%4)").arg(iniPath, key, value, allowed);
        return false;
    };
    const QString section = QStringLiteral("CSV");
    const QString separator = ini.readString(section, QStringLiteral("Separator"));
    // "tab" in any case gives a tab. Otherwise the value must be one printable ASCII character
    // other than a space or '"': "|" is accepted, "::" is refused. An empty value leaves
    // options->separator as it was.
    if (separator.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        options->separator = '\t';
    else if (separator.size() == 1 && separator.at(0).unicode() > 0x20 &&
             separator.at(0).unicode() < 0x7F && separator.at(0) != QLatin1Char('"'))
        options->separator = char(separator.at(0).unicode());
    else if (!separator.isEmpty())
        return bad(QStringLiteral("Separator"), separator, QStringLiteral("one character, or TAB"));
    options->decimalComma = ini.readBool(section, QStringLiteral("DecimalComma"), false);
    // An empty Encoding leaves options->encoding as the caller set it.
    const QString encoding = ini.readString(section, QStringLiteral("Encoding")).trimmed();
    if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        options->encoding = CsvOptions::Encoding::Utf8;
    else if (encoding.compare(QLatin1String("Windows-1252"), Qt::CaseInsensitive) == 0)
        options->encoding = CsvOptions::Encoding::Windows1252;
    else if (!encoding.isEmpty())
        return bad(QStringLiteral("Encoding"), encoding, QStringLiteral("UTF-8 or Windows-1252"));
    const QString types = QStringLiteral("TYPES");
    // Each key of TYPES is a field name and its value is a type word. One unknown word refuses the
    // whole options file.
    for (const QString& field : ini.keyNames(types)) {
        const QString word = ini.readString(types, field).trimmed();
        static const QList<QPair<QString, FieldType>> known = {
            {QStringLiteral("TEXT"), FieldType::String},
            {QStringLiteral("INTEGER"), FieldType::Integer},
            {QStringLiteral("FLOAT"), FieldType::Float},
            {QStringLiteral("DATE"), FieldType::Date},
            {QStringLiteral("BOOLEAN"), FieldType::Boolean}};
        FieldType type = FieldType::Unknown;
        for (const auto& [name, t] : known) {
            if (word.compare(name, Qt::CaseInsensitive) == 0)
                type = t;
        }
        if (type == FieldType::Unknown)
            return bad(field, word, QStringLiteral("TEXT, INTEGER, FLOAT, DATE or BOOLEAN"));
        options->types.append({field, type});
    }
    // A comma can only clash with a decimal comma when it is given explicitly. When no separator
    // is given, start() picks ';' instead.
    if (options->decimalComma && options->separator == ',')
        return bad(QStringLiteral("Separator"), separator,
                   QStringLiteral("not a comma when DecimalComma is set"));
    return true;
}

namespace {
class CsvKind final : public TableKind {
public:
    QString name() const override { return QStringLiteral("CSV"); }
    QStringList suffixes() const override { return {QStringLiteral("csv"), QStringLiteral("txt")}; }
    // Errors are reported through the reader's errorString, and a reader that failed to open is
    // dropped.
    std::unique_ptr<TableReader> open(const QString& path, QString* error) const override
    {
        auto reader = std::make_unique<CsvReader>();
        if (!reader->openFile(path)) {
            if (error)
                *error = reader->errorString();
            return nullptr;
        }
        return reader;
    }
};
}  // namespace

const TableKind& csvTableKind()
{
    // A single instance, built on first use and shared by every caller.
    static const CsvKind kind;
    return kind;
}

}  // namespace sw::db
