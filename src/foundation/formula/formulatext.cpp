// SPDX-License-Identifier: MIT
#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "formula/formulaeval_p.h"

namespace sw::formula {

// ---------------------------------------------------------------------------------------------
// text

std::u32string toUtf32(std::string_view s)
{
    // Decodes UTF-8 by its lead byte into one code point per sequence. A stray continuation byte,
    // or a lead byte of 0xF8 and up, becomes U+FFFD on its own. A sequence cut short also becomes
    // one U+FFFD, and the byte that broke it is read again as the start of the next character.
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound on the output
    // length.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            cp = 0xFFFD;
            extra = 0;
        }
        ++i;
        // Each continuation byte adds six bits. For example, "é" is C3 A9: the lead gives 0x03,
        // then (0x03 << 6) | 0x29 = 0xE9.
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        }
        out += cp;
    }
    return out;
}

std::string toUtf8(std::u32string_view s)
{
    std::string out;
    // The reservation is a lower bound here; code points past ASCII add two to four bytes each.
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Unicode case mapping from the C library's UTF-8 locale, whatever the process's locale is.
locale_t utf8Locale()
{
    // The locale is created once, on first use, and kept for the life of the process. If "C.UTF-8"
    // cannot be opened, the "C" locale is used instead.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(nullptr));
    }();
    return loc;
}

}  // namespace

std::u32string foldCase(std::u32string s)
{
    // ASCII letters are mapped directly without consulting the locale; only code points from 0x80
    // up go through towlower_l.
    for (char32_t& c : s)
        c = c < 0x80 ? ((c >= 'A' && c <= 'Z') ? c + 32 : c)
                     : char32_t(towlower_l(wint_t(c), utf8Locale()));
    return s;
}

std::u32string upperCase(std::u32string s)
{
    for (char32_t& c : s)
        c = c < 0x80 ? ((c >= 'a' && c <= 'z') ? c - 32 : c)
                     : char32_t(towupper_l(wint_t(c), utf8Locale()));
    return s;
}

bool isLetter(char32_t c)
{
    return iswalpha_l(wint_t(c), utf8Locale()) != 0;
}

bool hasWildcards(std::string_view s)
{
    // A "~" alone counts, so a pattern holding only an escaped character still goes through
    // wildcardMatch.
    return s.find_first_of("*?~") != std::string_view::npos;
}

void requirePlainTildes(std::string_view pattern)
{
    // Each "~" must be followed by "*", "?" or "~", or the call throws. Skipping two characters
    // keeps the second tilde of "~~" from being read as a new escape, so "~~x" passes and "a~b"
    // throws.
    for (size_t i = pattern.find('~'); i != std::string_view::npos; i = pattern.find('~', i)) {
        if (i + 1 >= pattern.size() ||
            std::string_view("*?~").find(pattern[i + 1]) == std::string_view::npos)
            throw NoValue{
                "a \"~\" before a character that is no wildcard, which programs read "
                "differently"};
        i += 2;
    }
}

bool wildcardMatch(std::u32string_view p, std::u32string_view t)
{
    // iterative matching with one back-track point for the last '*'
    size_t pi = 0, ti = 0, starP = std::u32string_view::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'~' && pi + 1 < p.size() &&
            (p[pi + 1] == U'*' || p[pi + 1] == U'?' || p[pi + 1] == U'~')) {
            // An escaped character that does not match falls through to the back-track step below
            // instead of failing at once.
            if (p[pi + 1] == t[ti]) {
                pi += 2;
                ++ti;
                continue;
            }
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starT = ti;
            continue;
        } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
            continue;
        }
        // Backtracking, for example "a*c" against "abxc": "*" first takes nothing, then "b" and
        // "bx", until "c" meets "c".
        if (starP == std::u32string_view::npos)
            return false;
        pi = starP + 1;
        ti = ++starT;
    }
    // Stars left at the end of the pattern match the empty rest of the text.
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

TextNumber textToNumber(std::string_view text, double* out)
{
    // Only blanks are trimmed, not tabs. Text without any digit is NotNumber. Text with digits
    // that is not wholly sign, digits, one point, exponent and an optional trailing "%" is
    // Ambiguous, as with "1,000" or "1/2".
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    std::string_view t = text.substr(b, e - b);
    if (t.find_first_of("0123456789") == std::string_view::npos)
        return TextNumber::NotNumber;
    bool percent = false;
    if (!t.empty() && t.back() == '%') {
        percent = true;
        t.remove_suffix(1);
    }
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    // digits, one point, an exponent: nothing that depends on a locale or a date order
    size_t i = 0, digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t p = i + 1;
        // An exponent without digits ("1e", "2e+") leaves i before the "e", so the length check
        // below reports Ambiguous.
        if (p < t.size() && (t[p] == '+' || t[p] == '-'))
            ++p;
        const size_t ds = p;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9')
            ++p;
        if (p > ds)
            i = p;
    }
    if (!digits || i != t.size())
        return TextNumber::Ambiguous;
    double v = 0;
    std::string copy(t);
    // The sign was already removed, since from_chars does not accept a leading "+". Here ".5"
    // becomes "0.5". The copy is not empty because at least one digit was counted.
    if (copy[0] == '.')
        copy.insert(copy.begin(), '0');
    const auto r = std::from_chars(copy.data(), copy.data() + copy.size(), v);
    // A value outside the range of double, such as "1e400", comes back as an error code and is
    // reported as Ambiguous.
    if (r.ec != std::errc())
        return TextNumber::Ambiguous;
    if (neg)
        v = -v;
    // For example, "-12.5%" gives 12.5, then -12.5, then -0.125.
    if (percent)
        v /= 100;
    *out = v;
    return TextNumber::Number;
}

}  // namespace sw::formula
