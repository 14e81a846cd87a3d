// SPDX-License-Identifier: MIT
// The SQL text of a PostgreSQL query read as the server reads it: where the first statement
// ends, and the keyword it starts with.
#include "db/pgdatabase_p.h"

namespace sw::db {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Index after the string literal, quoted name, dollar-quoted text or comment starting at i, or i
// itself when none starts there. An unterminated one runs to the end.
qsizetype skipQuoted(const QString& text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar c = text.at(i);
    const auto next = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
    if (c == QLatin1Char('-') && next(i + 1) == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('/') && next(i + 1) == QLatin1Char('*')) {
        int depth = 0;  // the server's block comments nest
        for (qsizetype k = i; k < n; ++k) {
            if (text.at(k) == QLatin1Char('/') && next(k + 1) == QLatin1Char('*')) {
                ++depth;
                ++k;
            } else if (text.at(k) == QLatin1Char('*') && next(k + 1) == QLatin1Char('/')) {
                ++k;
                if (--depth == 0)
                    return k + 1;
            }
        }
        return n;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // E'...' strings take backslash escapes; the others only a doubled quote.
        const bool escapes = c == QLatin1Char('\'') && i > 0 &&
                             text.at(i - 1).toLower() == QLatin1Char('e') &&
                             (i < 2 || !isIdentifierChar(text.at(i - 2)));
        for (qsizetype k = i + 1; k < n; ++k) {
            if (escapes && text.at(k) == QLatin1Char('\\')) {
                ++k;
            } else if (text.at(k) == c) {
                if (next(k + 1) != c)
                    return k + 1;
                ++k;
            }
        }
        return n;
    }
    if (c == QLatin1Char('$') && (i == 0 || !isIdentifierChar(text.at(i - 1)))) {
        qsizetype k = i + 1;
        if (k < n && (text.at(k).isLetter() || text.at(k) == QLatin1Char('_'))) {
            while (k < n && (text.at(k).isLetterOrNumber() || text.at(k) == QLatin1Char('_')))
                ++k;
        }
        if (k >= n || text.at(k) != QLatin1Char('$'))
            return i;  // a parameter such as $1, not a dollar quote
        const QString tag = text.mid(i, k - i + 1);
        const qsizetype end = text.indexOf(tag, k + 1);
        return end < 0 ? n : end + tag.size();
    }
    return i;
}

bool isCommentAt(const QString& text, qsizetype i)
{
    return i + 1 < text.size() &&
           ((text.at(i) == QLatin1Char('-') && text.at(i + 1) == QLatin1Char('-')) ||
            (text.at(i) == QLatin1Char('/') && text.at(i + 1) == QLatin1Char('*')));
}

}  // namespace

// The statement's first keyword, past blanks, comments and opening parentheses.
QString firstKeyword(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).isSpace() || text.at(i) == QLatin1Char('('))
            ++i;
        else if (isCommentAt(text, i))
            i = skipQuoted(text, i);
        else
            break;
    }
    qsizetype end = i;
    while (end < text.size() && text.at(end).isLetter())
        ++end;
    return text.mid(i, end - i).toLower();
}

QString firstStatement(const QString& statement, bool* more)
{
    qsizetype i = 0;
    while (i < statement.size() && statement.at(i) != QLatin1Char(';')) {
        const qsizetype after = skipQuoted(statement, i);
        i = after == i ? i + 1 : after;
    }
    QString head = statement.left(i);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    *more = false;
    while (i < statement.size()) {
        if (statement.at(i) == QLatin1Char(';') || statement.at(i).isSpace()) {
            ++i;
        } else if (isCommentAt(statement, i)) {
            i = skipQuoted(statement, i);
        } else {
            *more = true;
            break;
        }
    }
    return head;
}

}  // namespace sw::db
