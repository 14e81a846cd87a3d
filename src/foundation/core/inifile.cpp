// SPDX-License-Identifier: MIT
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QSaveFile>

#include "paths.h"

namespace sw {
namespace {

constexpr int kMaxValueLength = 2047;

// One physical line of the file. Only lines a write changes are rebuilt; every other line is
// written back from `text` and `ending` exactly as it was read.
struct Line {
    enum Kind { Other, Section, Key };
    QByteArray text;    // without the line ending
    QByteArray ending;  // "\r\n", "\n", or empty for a last line without one
    Kind kind = Other;
    QString name;              // section or key name, trimmed
    qsizetype valueStart = 0;  // keys: offset just past the '='
};

struct Document {
    QList<Line> lines;
    QByteArray newline = "\n";  // the file's own line ending, LF for a new file

    qsizetype findSection(const QString& name) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Section &&
                lines[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // One past the last line of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    qsizetype findKey(qsizetype header, const QString& key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (lines[i].kind == Line::Key && lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QByteArray serialize() const
    {
        QByteArray out;
        for (const Line& line : lines)
            out += line.text + line.ending;
        return out;
    }
};

QString decode(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

void classify(Line& line)
{
    const QByteArray trimmed = line.text.trimmed();
    if (trimmed.startsWith('[')) {
        // A header without its ']' is neither a section nor a key; it is kept as it stands.
        const qsizetype close = trimmed.indexOf(']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = decode(trimmed.mid(1, close - 1).trimmed());
        }
        return;
    }
    if (trimmed.startsWith(';'))
        return;
    const qsizetype eq = line.text.indexOf('=');
    if (eq < 0)
        return;
    const QByteArray name = line.text.left(eq).trimmed();
    if (name.isEmpty())
        return;
    line.kind = Line::Key;
    line.name = decode(name);
    line.valueStart = eq + 1;
}

Document parse(const QByteArray& data)
{
    Document doc;
    bool endingSeen = false;
    qsizetype pos = 0;
    while (pos < data.size()) {
        Line line;
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0) {
            line.text = data.mid(pos);
            pos = data.size();
        } else {
            qsizetype end = nl;
            if (end > pos && data.at(end - 1) == '\r')
                --end;
            line.text = data.mid(pos, end - pos);
            line.ending = data.mid(end, nl + 1 - end);
            pos = nl + 1;
            if (!endingSeen) {
                doc.newline = line.ending;
                endingSeen = true;
            }
        }
        classify(line);
        doc.lines.append(line);
    }
    return doc;
}

Document load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

Line makeLine(const QByteArray& text, const QByteArray& ending)
{
    Line line;
    line.text = text;
    line.ending = ending;
    classify(line);
    return line;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

IniFile::IniFile(const QString& path) : m_path(path) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const Document doc = load(m_path);
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return defaultValue;
    const qsizetype index = doc.findKey(header, key);
    if (index < 0)
        return defaultValue;
    const Line& line = doc.lines[index];
    return decode(line.text.mid(line.valueStart).trimmed()).left(kMaxValueLength);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = readString(section, key);
    bool ok = false;
    if (text.size() > 2 && text.at(0) == QLatin1Char('0') &&
        (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))) {
        const QStringView digits = QStringView(text).mid(2);
        // Hex digits only: toUInt would also take a sign or blanks.
        for (QChar c : digits) {
            if (!c.isDigit() &&
                !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                return defaultValue;
        }
        // 32 bits of hex, as written by programs that store unsigned masks: 0xFFFFFFFF is -1.
        const uint value = digits.toUInt(&ok, 16);
        return ok ? static_cast<int>(value) : defaultValue;
    }
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::sectionNames() const
{
    const Document doc = load(m_path);
    QStringList names;
    for (const Line& line : doc.lines) {
        if (line.kind == Line::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList IniFile::keyNames(const QString& section) const
{
    const Document doc = load(m_path);
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return {};
    QStringList names;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == Line::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList IniFile::sectionLines(const QString& section) const
{
    const Document doc = load(m_path);
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return {};
    QStringList result;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == Line::Key) {
            const QString value =
                decode(line.text.mid(line.valueStart).trimmed()).left(kMaxValueLength);
            result.append(line.name + QLatin1Char('=') + value);
        }
    }
    return result;
}

bool IniFile::fail(const QString& reason)
{
    m_errorString = QStringLiteral("Cannot write %1: %2").arg(m_path, reason);
    return false;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    m_errorString.clear();

    // A line break, a ']' in a section name or a '=' in a key name would make the file say
    // something other than what was written, so such a write is refused outright.
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return fail(QStringLiteral("empty section or key name"));
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return fail(QStringLiteral("a name or value holds a line break"));
    if (section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('=')) ||
        key.trimmed().startsWith(QLatin1Char('[')) || key.trimmed().startsWith(QLatin1Char(';')))
        return fail(QStringLiteral("invalid section or key name"));

    const QFileInfo info(m_path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return fail(QStringLiteral("the folder does not exist"));
    if (info.exists() && sw::isReadOnly(info.filePath()))
        return fail(QStringLiteral("the file is read-only"));
    if (sw::isReadOnly(folder.filePath()))
        return fail(QStringLiteral("the folder is read-only"));

    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(m_lockTimeoutMs)) {
        return fail(lock.error() == QLockFile::LockFailedError
                        ? QStringLiteral("the file is locked by another program")
                        : QStringLiteral("cannot create the lock file"));
    }

    Document doc;
    if (info.exists()) {
        QFile in(m_path);
        // Never replace a file whose present contents could not be read: they would be lost.
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        doc = parse(in.readAll());
    }

    const QByteArray newline = doc.newline;
    const QByteArray encodedValue = value.toLocal8Bit();
    const qsizetype header = doc.findSection(section);
    if (header < 0) {
        if (!doc.lines.isEmpty() && doc.lines.last().ending.isEmpty())
            doc.lines.last().ending = newline;
        doc.lines.append(makeLine('[' + section.toLocal8Bit() + ']', newline));
        doc.lines.append(makeLine(key.toLocal8Bit() + '=' + encodedValue, newline));
    } else if (const qsizetype index = doc.findKey(header, key); index >= 0) {
        Line& line = doc.lines[index];
        line.text = line.text.left(line.valueStart) + encodedValue;
    } else {
        // Right after the section's last key, so trailing blank lines and comments stay below it.
        qsizetype after = header;
        const qsizetype end = doc.sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (doc.lines[i].kind == Line::Key)
                after = i;
        }
        if (doc.lines[after].ending.isEmpty())
            doc.lines[after].ending = newline;
        doc.lines.insert(after + 1, makeLine(key.toLocal8Bit() + '=' + encodedValue, newline));
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    const QByteArray data = doc.serialize();
    if (out.write(data) != data.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(reason);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace sw
