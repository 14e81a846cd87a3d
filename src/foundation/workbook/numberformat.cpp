// SPDX-License-Identifier: MIT
#include "workbook/numberformat.h"

#include <locale.h>

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace sw::xl {

// Ids without a case here, such as 5 to 8 or 23 to 36, give an empty view, which callers must
// treat as having no built-in code.
std::string_view builtinNumberFormat(int id)
{
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return {};
    }
}

namespace {

// printf in the C locale whatever the program's: under a German one it writes "1,5", which the
// digit handling below does not expect.
template <typename... Args>
void printC(char* buf, size_t size, const char* format, Args... args)
{
    // The C locale is created once and kept for the program's life. uselocale changes only the
    // calling thread's locale, and the previous one is put back straight after the call, so other
    // threads keep theirs.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(c);
    std::snprintf(buf, size, format, args...);
    uselocale(previous);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Splits a code into its ';' sections, quotes and escapes respected.
std::vector<std::string_view> sections(std::string_view code)
{
    // There is always at least one element, so secs[0] is valid even for an empty code, and a
    // trailing ';' gives an empty last section. Example: 0;"a;b" splits into two sections, the
    // quoted ';' kept; a backslash skips the next character, so an escaped ';' or '"' does not
    // count.
    std::vector<std::string_view> out;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\\')
            ++i;
        else if (!quoted && c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(code.substr(start));
    return out;
}

// A Number token holds the raw run of pattern characters, for example #,##0.00, which
// formatPattern later interprets.
enum class TokKind { Literal, Date, Number };
struct Token {
    TokKind kind;
    std::string text;  // literal text, or the lower-cased date token
};

// Tokenises one section: literals, date tokens, and the number pattern as one token.
std::vector<Token> tokenize(std::string_view s, bool* hasDate, bool* hasNumber, bool* hasText)
{
    std::vector<Token> toks;
    // Adjacent literal pieces merge into one token. The '@' marker is pushed directly instead, so
    // it never merges with neighbouring text and formatNumber can find it by comparing the whole
    // token.
    auto literal = [&](std::string t) {
        if (!toks.empty() && toks.back().kind == TokKind::Literal)
            toks.back().text += t;
        else
            toks.push_back({TokKind::Literal, std::move(t)});
    };
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        const char lc = lower(c);
        // A quote with no closing quote takes the rest of the section as literal text.
        if (c == '"') {
            const size_t end = s.find('"', i + 1);
            literal(std::string(
                s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1)));
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size())
                literal(std::string(1, s[i + 1]));
            i += 2;
        } else if (c == '_') {
            literal(" ");
            i += 2;
        } else if (c == '*') {
            i += 2;
        } else if (c == '[') {
            // Bracketed parts starting with h, m or s become a one-letter date token; bracketed
            // parts that are neither this nor the '$' form, such as colours or conditions, produce
            // nothing.
            const size_t end = s.find(']', i);
            const std::string_view inner =
                s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1);
            if (!inner.empty() && inner[0] == '$') {  // currency or locale: [$€-407]
                const size_t dash = inner.find('-');
                literal(std::string(
                    inner.substr(1, dash == std::string_view::npos ? inner.size() - 1 : dash - 1)));
            } else if (!inner.empty() && (lower(inner[0]) == 'h' || lower(inner[0]) == 'm' ||
                                          lower(inner[0]) == 's')) {
                *hasDate = true;
                std::string t(1, lower(inner[0]));
                toks.push_back({TokKind::Date, t});
            }
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
            // A run of one letter, case folded, becomes one token: MMM and mmm both give mmm, and
            // yyyy gives yyyy.
            size_t j = i;
            while (j < s.size() && lower(s[j]) == lc)
                ++j;
            std::string t(j - i, lc);
            toks.push_back({TokKind::Date, t});
            *hasDate = true;
            i = j;
        } else if ((lc == 'a') && (s.substr(i, 5) == "AM/PM" || s.substr(i, 5) == "am/pm")) {
            toks.push_back({TokKind::Date, "ampm"});
            i += 5;
        } else if (lc == 'a' && (s.substr(i, 3) == "A/P" || s.substr(i, 3) == "a/p")) {
            toks.push_back({TokKind::Date, "ap"});
            i += 3;
        } else if (c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == '%' ||
                   lc == 'e' || c == '/') {
            // number pattern characters; 'E' only with a sign after it
            if (lc == 'e' && !(i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-'))) {
                literal(std::string(1, c));
                ++i;
                continue;
            }
            if (!toks.empty() && toks.back().kind == TokKind::Number) {
                toks.back().text += c;
            } else {
                toks.push_back({TokKind::Number, std::string(1, c)});
            }
            // The check above guarantees i + 1 is in range here, so the sign is kept with the E:
            // E+00 becomes E, +, then the zeros.
            if (lc == 'e') {
                toks.back().text += s[i + 1];
                i += 2;
            } else {
                ++i;
            }
            *hasNumber = true;
        } else if (c == '@') {
            *hasText = true;
            toks.push_back({TokKind::Literal, std::string("\x01")});
            ++i;
        } else {
            literal(std::string(1, c));
            ++i;
        }
    }
    return toks;
}

// Padding counts every character to_chars wrote, the minus sign included, and never truncates: 7
// with two digits gives 07, 12345 with four gives 12345, -5 with two gives -5.
void appendInt(std::string& out, long long v, int minDigits)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    const int n = int(r.ptr - buf);
    for (int k = n; k < minDigits; ++k)
        out += '0';
    out.append(buf, r.ptr);
}

std::string twoDigits(int v)
{
    std::string s;
    appendInt(s, v, 2);
    return s;
}

// Indexed by month minus one, and by Qt's dayOfWeek minus one, where 1 is Monday.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                             "Friday", "Saturday", "Sunday"};

std::string formatDate(double value, const std::vector<Token>& toks, bool date1904)
{
    // Values below zero or above the bound print as a row of hashes instead of a date.
    if (value < 0 || value > 2958465.0)
        return std::string(std::max<size_t>(1, 11), '#');
    // The fraction of a day becomes whole seconds rounded to nearest: 0.75 gives 64800, that is
    // 18:00:00. Rounding can reach 86400, which carries into the next day, so the time reads
    // 00:00:00, never 24:00:00.
    long long days = (long long)std::floor(value);
    double frac = value - double(days);
    long long secs = llround(frac * 86400.0);
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    QDate date;
    // In the 1900 system day 1 is 1 January 1900, 59 is 28 February, 60 shows 28 February again,
    // 61 is 1 March (30 December 1899 plus 61), and 0 shows 31 December 1899. In the 1904 system
    // days count from 1 January 1904.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28);  // the day that never was shows as its neighbour
    else if (days == 0)
        date = QDate(1899, 12, 31);
    else
        date = QDate(1899, 12, 31).addDays(days);
    const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);
    bool ampm = false;
    // An AM/PM or A/P token anywhere in the section switches every hour token to the 12-hour
    // clock.
    for (const Token& t : toks)
        if (t.kind == TokKind::Date && (t.text == "ampm" || t.text == "ap"))
            ampm = true;
    std::string out;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind != TokKind::Date) {
            out += t.text;
            continue;
        }
        const char k = t.text[0];
        const size_t n = t.text.size();
        if (t.text == "ampm") {
            out += hour < 12 ? "AM" : "PM";
        } else if (t.text == "ap") {
            out += hour < 12 ? "A" : "P";
        } else if (k == 'y') {
            // y and yy give two digits; three or more give all four, so 2024 with yyy prints 2024.
            if (n <= 2)
                out += twoDigits(date.year() % 100);
            else
                appendInt(out, date.year(), 4);
        } else if (k == 'd') {
            // d and dd are numeric, ddd is the name's first three letters, and four or more give
            // the full name.
            if (n == 1)
                appendInt(out, date.day(), 1);
            else if (n == 2)
                out += twoDigits(date.day());
            else if (n == 3)
                out += std::string(kDays[date.dayOfWeek() - 1]).substr(0, 3);
            else
                out += kDays[date.dayOfWeek() - 1];
        } else if (k == 'h') {
            // On the 12-hour clock hour 0 prints 12, and 13 prints 1.
            int h = hour;
            if (ampm) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            if (n == 1 && t.text.size() == 1 && i + 0 < toks.size())
                appendInt(out, h, 1);
            else
                out += twoDigits(h);
        } else if (k == 's') {
            if (n == 1)
                appendInt(out, second, 1);
            else
                out += twoDigits(second);
        } else if (k == 'm') {
            // minutes when an hour precedes or a second follows, months otherwise
            bool minute_ = false;
            for (size_t j = i; j-- > 0;) {
                if (toks[j].kind == TokKind::Date) {
                    minute_ = toks[j].text[0] == 'h';
                    break;
                }
            }
            for (size_t j = i + 1; j < toks.size() && !minute_; ++j) {
                if (toks[j].kind == TokKind::Date) {
                    minute_ = toks[j].text[0] == 's';
                    break;
                }
            }
            if (minute_) {
                if (n == 1)
                    appendInt(out, minute, 1);
                else
                    out += twoDigits(minute);
            } else if (n == 1) {
                appendInt(out, date.month(), 1);
            } else if (n == 2) {
                out += twoDigits(date.month());
            } else if (n == 3) {
                out += std::string(kMonths[date.month() - 1]).substr(0, 3);
            } else if (n == 5) {
                out += kMonths[date.month() - 1][0];
            } else {
                out += kMonths[date.month() - 1];
            }
        }
    }
    return out;
}

// Worked example, #,##0.00 with 1234.567: the integer part #,##0 has one '0' and a comma before
// its last placeholder, so it groups; the fraction 00 gives two decimals. Rounding gives 1234.57,
// grouping gives 1,234, and the output is 1,234.57.
std::string formatPattern(double value, const std::string& pattern)
{
    // pattern made of 0 # ? . , % E+00
    const size_t epos = pattern.find_first_of("eE");
    const std::string mant = epos == std::string::npos ? pattern : pattern.substr(0, epos);
    const size_t dot = mant.find('.');
    const std::string intPart = dot == std::string::npos ? mant : mant.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? std::string() : mant.substr(dot + 1);
    int decimals = 0;
    for (char c : fracPart)
        if (c == '0' || c == '#' || c == '?')
            ++decimals;
    int minInt = 0;
    for (char c : intPart)
        if (c == '0')
            ++minInt;
    bool thousands = false;
    // a comma between digit placeholders groups thousands; trailing commas scale by 1000
    size_t lastDigit = intPart.find_last_of("0#?");
    for (size_t i = 0; i < intPart.size(); ++i)
        if (intPart[i] == ',' && lastDigit != std::string::npos && i < lastDigit)
            thousands = true;
    for (size_t i = (lastDigit == std::string::npos ? 0 : lastDigit + 1); i < intPart.size(); ++i)
        if (intPart[i] == ',')
            value /= 1000.0;
    // A '%' anywhere multiplies by 100 once, and one '%' is appended at the end of the output.
    if (pattern.find('%') != std::string::npos)
        value *= 100.0;
    std::string out;
    // The mantissa's decimals come from the fraction placeholders, and the exponent's width from
    // the '0's after E and its sign. Example: 0.00E+00 with 12345 gives 1.23E+04. Grouping and
    // minimum integer digits are not applied on this path.
    if (epos != std::string::npos) {
        int expDigits = 0;
        for (size_t i = epos + 2; i < pattern.size(); ++i)
            if (pattern[i] == '0')
                ++expDigits;
        char buf[64];
        printC(buf, sizeof buf, "%.*E", decimals, value);
        std::string s(buf);
        const size_t e = s.find('E');
        std::string m = s.substr(0, e);
        int ex = std::atoi(s.c_str() + e + 1);
        out = m + "E" + (ex < 0 ? "-" : "+");
        appendInt(out, ex < 0 ? -ex : ex, std::max(expDigits, 1));
    } else {
        // spreadsheets round halves away from zero; printf rounds them to even
        // and see the decimal number meant, not its binary neighbour: 1.005 is a half
        const double scale = std::pow(10.0, decimals);
        // Example: 1.005 with two decimals scales to 100.49999999999999, within the tolerance of
        // 100.5, so it rounds to 101 and prints 1.01; 2.5 with none prints 3. Scaled values of
        // 1e15 or more skip this and go to printf as they are.
        double scaled = value * scale;
        if (std::fabs(scaled) < 1e15) {
            const double half = std::floor(scaled) + 0.5;
            if (std::fabs(scaled - half) < 1e-9 * std::max(1.0, std::fabs(scaled)))
                scaled = half;
            value = std::round(scaled) / scale;
        }
        char buf[400];
        printC(buf, sizeof buf, "%.*f", decimals, value);
        std::string s(buf);
        bool neg = false;
        // The sign is taken off so that padding and grouping work on digits only; it is put back
        // at the end.
        if (!s.empty() && s[0] == '-') {
            neg = true;
            s.erase(0, 1);
        }
        const size_t d = s.find('.');
        std::string ip = d == std::string::npos ? s : s.substr(0, d);
        std::string fp = d == std::string::npos ? std::string() : s.substr(d + 1);
        // optional (#) decimals drop trailing zeros
        int optional = 0;
        // Counts the '#' after the last '0' or '?' of the fraction. Example: 0.0# with 1.5 prints
        // 1.50 and drops one zero to give 1.5; 0.## with 2 drops both, and the point goes too.
        for (size_t i = fracPart.size(); i-- > 0;) {
            if (fracPart[i] == '#')
                ++optional;
            else if (fracPart[i] == '0' || fracPart[i] == '?')
                break;
        }
        while (optional-- > 0 && !fp.empty() && fp.back() == '0')
            fp.pop_back();
        // With no required integer digit a lone zero vanishes: #.00 with 0.5 gives .50.
        if (ip == "0" && minInt == 0)
            ip.clear();
        // Example: 000 with 7 gives 007.
        while (int(ip.size()) < minInt)
            ip.insert(ip.begin(), '0');
        // The first comma goes after ip.size() % 3 digits: 1234567 gives 1,234,567 and 123456
        // gives 123,456. The i check keeps a comma off the front.
        if (thousands && ip.size() > 3) {
            std::string g;
            const int lead = int(ip.size()) % 3;
            for (size_t i = 0; i < ip.size(); ++i) {
                if (i && (int(i) - lead) % 3 == 0)
                    g += ',';
                g += ip[i];
            }
            ip = g;
        }
        // The minus sign is kept only when some nonzero digit remains: -0.001 with 0.00 prints
        // 0.00.
        bool allZero = true;
        for (char c : ip + fp)
            if (c >= '1' && c <= '9')
                allZero = false;
        out = (neg && !allZero ? "-" : "") + ip;
        // The point is written when fraction digits remain, or when the pattern has no fraction
        // placeholders at all, so 0. with 5 prints 5.
        if (dot != std::string::npos && (!fp.empty() || fracPart.empty()))
            out += "." + fp;
    }
    if (pattern.find('%') != std::string::npos)
        out += '%';
    return out;
}

}  // namespace

// NaN and infinities give #NUM!. Whole numbers below 1e11 print exactly, so 42 gives 42.
std::string formatGeneral(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "#NUM!";
    if (value == 0)
        return "0";
    char buf[64];
    if (value == std::floor(value) && std::fabs(value) < 1e11) {
        auto r = std::to_chars(buf, buf + sizeof buf, (long long)value);
        return std::string(buf, r.ptr);
    }
    const double a = std::fabs(value);
    // Six significant digits in E form, trailing mantissa zeros and a bare point dropped: 1.5e12
    // prints 1.50000E+12, cut to 1.5E+12.
    if (a >= 1e11 || a < 1e-9) {
        printC(buf, sizeof buf, "%.5E", value);
        std::string s(buf);
        const size_t e = s.find('E');
        std::string m = s.substr(0, e), ex = s.substr(e);
        while (!m.empty() && m.back() == '0')
            m.pop_back();
        if (!m.empty() && m.back() == '.')
            m.pop_back();
        return m + ex;
    }
    // ten significant digits, trailing zeros dropped
    const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 0;
    const int decimals = std::max(0, 10 - intDigits - (a < 1 ? 1 : 0));
    printC(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

// Only the first section is tested, so 0;d is not a date format.
bool isDateFormat(std::string_view code)
{
    bool hasDate = false, hasNumber = false, hasText = false;
    tokenize(sections(code)[0], &hasDate, &hasNumber, &hasText);
    return hasDate;
}

// Only the code's letters are folded, ASCII only: GENERAL matches, but General with a trailing
// space does not.
bool isGeneralFormat(std::string_view code)
{
    constexpr std::string_view general = "general";
    return code.size() == general.size() &&
           std::equal(code.begin(), code.end(), general.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == b; });
}

std::string formatNumber(double value, std::string_view code, bool date1904)
{
    if (code.empty() || isGeneralFormat(code))
        return formatGeneral(value);
    const std::vector<std::string_view> secs = sections(code);
    std::string_view sec = secs[0];
    bool negSection = false;
    // A negative value takes a non-empty second section and prints as its absolute value, the
    // section supplying any sign or brackets: #,##0;(#,##0) with -1234 gives (1,234). Zero takes a
    // non-empty third section. With one section a negative value keeps its own minus sign.
    if (value < 0 && secs.size() >= 2 && !secs[1].empty()) {
        sec = secs[1];
        negSection = true;
    } else if (value == 0 && secs.size() >= 3 && !secs[2].empty()) {
        sec = secs[2];
    }
    bool hasDate = false, hasNumber = false, hasText = false;
    const std::vector<Token> toks = tokenize(sec, &hasDate, &hasNumber, &hasText);
    if (hasDate)
        return formatDate(value, toks, date1904);
    // Sections with no placeholders print their literal text, with '@' replaced by the value in
    // General form: "n/a" with 5 prints n/a. An empty section, or one whose parts all produce no
    // tokens, such as [Red], falls back to General.
    if (!hasNumber) {
        std::string out;
        for (const Token& t : toks)
            out += t.text == "\x01" ? formatGeneral(value) : t.text;
        if (isGeneralFormat(sec) || toks.empty())
            return formatGeneral(value);
        return out;
    }
    const double v = negSection ? std::fabs(value) : value;
    std::string out;
    bool numberDone = false;
    // Only the first Number token is formatted; later pattern tokens print nothing. The '@' marker
    // prints the signed value in General form, not the absolute value.
    for (const Token& t : toks) {
        if (t.kind == TokKind::Number) {
            if (!numberDone)
                out += formatPattern(v, t.text);
            numberDone = true;
        } else if (t.text == "\x01") {
            out += formatGeneral(value);
        } else {
            out += t.text;
        }
    }
    return out;
}

}  // namespace sw::xl
