// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include "db/sqlnames_p.h"
#include "db/tablekind_p.h"

namespace sw::db {

namespace {

// Returns the exact spelling if the list holds it, else the first entry equal to the name
// regardless of case, else an empty string; over a list sorted by tableFilesOf, that first entry
// is the one lowest in code-unit order, so "Sales.csv" comes before "sales.csv".
QString findIn(const QStringList& files, const QString& name)
{
    // An exact spelling wins over another case of the same name.
    if (files.contains(name))
        return name;
    for (const QString& f : files) {
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return {};
}

// A name counts as a table file only when tableKindOf recognises it, so lookups never return other
// files of the directory.
bool isTableFile(const QString& fileName)
{
    return tableKindOf(fileName) != nullptr;
}

// The file a bare name stands for: the name with each kind's suffix, in the kinds' order.
QString findWithSuffix(const QStringList& files, const QString& name)
{
    // The first kind and, within it, the first suffix that yields a match wins, so the order of
    // tableKinds() decides between two files of the same base name.
    for (const TableKind* kind : tableKinds()) {
        for (const QString& suffix : kind->suffixes()) {
            const QString found = findIn(files, name + QLatin1Char('.') + suffix);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Readable regular files, hidden ones included, that are table files, sorted without regard to
// case with ties broken by exact comparison so the order is stable.
QStringList tableFilesOf(const QString& directory)
{
    QStringList files;
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden);
    for (const QFileInfo& e : entries) {
        if (isTableFile(e.fileName()))
            files.append(e.fileName());
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return files;
}

// Word holds bare names, keywords and numbers; Quoted is text in double quotes, backquotes or
// brackets; String is single-quoted text; Punct is any other single character.
enum class TokenKind { Word, Quoted, String, Punct };

struct Token {
    TokenKind kind;
    int begin;
    int end;       // one past the token
    QString text;  // unquoted text for Quoted and String
};

bool isWordChar(QChar c)
{
    // Every character at or above 0x80 joins a word, so non-ASCII file names stay one token.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c.unicode() >= 0x80;
}

// Blanks and comments give no tokens; each token keeps its start and end offsets in sql so later
// replacements can splice the original text.
QList<Token> tokenize(const QString& sql)
{
    QList<Token> tokens;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // The newline itself is left for the space branch.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // An unclosed block comment swallows the rest of the statement.
            i = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar closing = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == closing) {
                    // A doubled closing quote is an escaped quote, as in 'it''s' giving the text
                    // it's with begin 0 and end 7; a bracket has no such escape.
                    if (closing != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == closing) {
                        text.append(closing);
                        j += 2;
                        continue;
                    }
                    break;
                }
                text.append(sql.at(j));
                ++j;
            }
            // An unclosed quote runs to the end of the statement.
            const int end = j < n ? j + 1 : n;
            tokens.append(
                {c == QLatin1Char('\'') ? TokenKind::String : TokenKind::Quoted, i, end, text});
            i = end;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            tokens.append({TokenKind::Word, i, j, sql.mid(i, j - i)});
            i = j;
        } else {
            // Operators of two characters such as "<=" become two tokens.
            tokens.append({TokenKind::Punct, i, i + 1, QString(c)});
            ++i;
        }
    }
    return tokens;
}

bool isKeyword(const Token& t, std::initializer_list<const char*> words)
{
    // Only bare words can be keywords, so a quoted "FROM" is never one.
    if (t.kind != TokenKind::Word)
        return false;
    for (const char* w : words) {
        if (t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Longest file name Linux file systems allow, in characters at most.
constexpr int kLongestFileName = 255;

bool isPunct(const Token& t, char c)
{
    return t.kind == TokenKind::Punct && t.text.at(0) == QLatin1Char(c);
}

}  // namespace

// The file list is read once here; bare-name lookups later see only these files, while path
// lookups rescan their directory. Results are built by plain concatenation with m_directory, so it
// needs a trailing '/'.
TableDirectory::TableDirectory(const QString& directory)
    : m_directory(directory), m_files(tableFilesOf(directory))
{}

QString TableDirectory::find(const QString& name) const
{
    if (name.isEmpty())
        return {};
    if (name.contains(QLatin1Char('/'))) {
        // A path: absolute, or relative to the database directory.
        const QFileInfo info(name.startsWith(QLatin1Char('/')) ? name : m_directory + name);
        if (!isTableFile(info.fileName()))
            return {};
        const QString found = findIn(tableFilesOf(info.absolutePath()), info.fileName());
        return found.isEmpty() ? QString() : info.absolutePath() + QLatin1Char('/') + found;
    }
    // Bare names are tried as written first, then with each kind's suffix.
    QString found = findIn(m_files, name);
    if (found.isEmpty() || !isTableFile(found))
        found = findWithSuffix(m_files, name);
    return found.isEmpty() ? QString() : m_directory + found;
}

// Finds entries that a lookup skipped because they are not regular files; dangling links fail
// exists() and are left out.
QString TableDirectory::findIrregular(const QString& name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // What a table lookup would have found, were it a regular file: named pipes, sockets,
    // devices, folders and links to any of them.
    QStringList entries;
    const QFileInfoList all =
        QDir(m_directory)
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : all) {
        if (e.exists() && !e.isFile() && isTableFile(e.fileName()))
            entries.append(e.fileName());
    }
    QString found = findIn(entries, name);
    // Suffixes are added only when the name is not already a table file name.
    if (found.isEmpty() && !isTableFile(name))
        found = findWithSuffix(entries, name);
    return found.isEmpty() ? QString() : m_directory + found;
}

QStringList TableDirectory::tableFileNames() const
{
    return m_files;
}

// Inner double quotes are doubled, so a"b becomes "a""b".
QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Each table reference is replaced by a quoted SQL name and each distinct file is listed once in
// result.tables with that name.
RewrittenStatement rewriteTableNames(const QString& sql, const TableDirectory& directory)
{
    const QList<Token> tokens = tokenize(sql);
    struct Replacement {
        int begin;
        int end;
        QString text;
    };
    QList<Replacement> replacements;
    RewrittenStatement result;

    // One path keeps one name. A clash, checked without regard to case, adds the suffix, then
    // numbers: a/sales.csv, b/sales.csv and c/sales.csv get sales, sales_csv and sales_2.
    const auto tableNameFor = [&result](const QString& path) {
        for (const RewrittenStatement::Table& t : result.tables) {
            if (t.path == path)
                return t.sqlName;
        }
        const QFileInfo info(path);
        QString name = info.completeBaseName();
        const auto taken = [&result](const QString& candidate) {
            for (const RewrittenStatement::Table& t : result.tables) {
                if (t.sqlName.compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        };
        if (taken(name))
            name += QLatin1Char('_') + info.suffix();
        for (int k = 2; taken(name); ++k)
            name = info.completeBaseName() + QLatin1Char('_') + QString::number(k);
        result.tables.append({path, name});
        return name;
    };

    // The table file a name starting at token i stands for, and the last token of that name.
    // A quoted name is one token. A bare name is the longest run of text from token i (blanks,
    // hyphens, dots and keywords included) that names a table file of the directory: file names
    // hold whatever the file system allows, and only the directory can tell where one ends.
    const auto tableAt = [&](int i, int* last) -> QString {
        const Token& t = tokens.at(i);
        if (t.kind == TokenKind::Quoted || t.kind == TokenKind::String) {
            *last = i;
            return directory.find(t.text);
        }
        QString found;
        // The loop does not stop at the first failing span, and the longest match wins: in "FROM
        // my sales.csv WHERE" the spans "my", "my sales" and so on are tried, and "my sales.csv"
        // is kept if that file exists. Blanks and comments between tokens are part of the span as
        // written.
        for (int j = i; j < tokens.size(); ++j) {
            const Token& u = tokens.at(j);
            if (u.kind == TokenKind::Quoted || u.kind == TokenKind::String ||
                u.end - t.begin > kLongestFileName)
                break;
            const QString path = directory.find(sql.mid(t.begin, u.end - t.begin));
            if (!path.isEmpty()) {
                found = path;
                *last = j;
            }
        }
        return found;
    };

    // expectTable marks the next token as a possible table name; depth counts open parentheses;
    // fromDepth is the depth of the latest FROM or JOIN, whose commas start further tables.
    bool expectTable = false;
    bool inFromList = false;
    int depth = 0;
    int fromDepth = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        // A table name comes before keywords: "order.dbf" and "select.DB" are tables here.
        if (expectTable && !isPunct(t, '(')) {
            expectTable = false;
            int last = i;
            const QString path = tableAt(i, &last);
            if (!path.isEmpty()) {
                replacements.append(
                    {t.begin, tokens.at(last).end, quoteIdentifier(tableNameFor(path))});
                // Tokens taken into the name are skipped.
                i = last;
                continue;
            }
        }
        if (isPunct(t, '(')) {
            ++depth;
            expectTable = false;
            continue;
        }
        if (isPunct(t, ')')) {
            --depth;
            // The parenthesis that closes the level holding the FROM list also ends that list.
            if (inFromList && depth < fromDepth)
                inFromList = false;
            expectTable = false;
            continue;
        }
        if (isKeyword(t, {"FROM", "JOIN"})) {
            expectTable = true;
            inFromList = true;
            fromDepth = depth;
            continue;
        }
        // Writing statements name their table too; it is loaded so that the refusal names the
        // statement rather than a missing table.
        if (isKeyword(t, {"INTO", "UPDATE"})) {
            expectTable = true;
            continue;
        }
        if (isKeyword(t, {"WHERE",     "GROUP", "ORDER", "HAVING", "LIMIT",  "UNION",  "EXCEPT",
                          "INTERSECT", "ON",    "USING", "WINDOW", "SELECT", "VALUES", "NATURAL",
                          "LEFT",      "RIGHT", "FULL",  "INNER",  "CROSS",  "OUTER"})) {
            // Clause keywords end the FROM list only at or outside its level, not inside a nested
            // parenthesis.
            if (depth <= fromDepth)
                inFromList = false;
            continue;
        }
        // Only a comma at the FROM list's own level begins another table.
        if (isPunct(t, ',') && inFromList && depth == fromDepth)
            expectTable = true;
    }

    result.sql = sql;
    // Splicing from the last replacement back keeps the offsets of the earlier ones valid.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        result.sql.replace(it->begin, it->end - it->begin, it->text);
    return result;
}

}  // namespace sw::db
