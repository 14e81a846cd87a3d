// SPDX-License-Identifier: MIT
#include "core/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <vector>

#include "core/paths.h"

namespace sw {
namespace ini_detail {

// A section header or key line of the file, by its byte offsets. Other lines (comments, blank
// lines, junk) get no entry: they are only ever copied, so a file of many blank lines costs
// nothing but its bytes.
struct Entry {
    bool section = false;
    QString name;              // trimmed
    qsizetype start = 0;       // first byte of the line
    qsizetype textEnd = 0;     // end of the line's text, before its line ending
    qsizetype next = 0;        // first byte of the next line (textEnd when the line has no ending)
    qsizetype valueStart = 0;  // keys: just past the '='
};

struct Document {
    QByteArray data;            // the whole file, byte-order mark included
    qsizetype bom = 0;          // length of a UTF-8 byte-order mark at the start, else 0
    QByteArray newline = "\n";  // the file's own line ending, LF for a new file
    std::vector<Entry> entries;

    qsizetype findSection(const QString& name) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].section && entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return qsizetype(i);
        }
        return -1;
    }

    // One past the last entry of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        size_t i = size_t(header) + 1;
        while (i < entries.size() && !entries[i].section)
            ++i;
        return qsizetype(i);
    }

    qsizetype findKey(qsizetype header, const QString& key) const
    {
        const qsizetype end = sectionEnd(header);
        for (qsizetype i = header + 1; i < end; ++i) {
            if (entries[size_t(i)].name.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QByteArray value(const Entry& entry) const
    {
        return QByteArrayView(data)
            .sliced(entry.valueStart, entry.textEnd - entry.valueStart)
            .trimmed()
            .toByteArray();
    }
};

}  // namespace ini_detail

namespace {

using ini_detail::Document;
using ini_detail::Entry;

QString decode(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

// Fills in what kind of line [start, textEnd) is; false for a line that is neither a section
// header nor a key.
bool classify(const QByteArray& data, Entry& entry)
{
    const QByteArrayView line =
        QByteArrayView(data).sliced(entry.start, entry.textEnd - entry.start);
    const QByteArrayView trimmed = line.trimmed();
    if (trimmed.startsWith('[')) {
        // A header without its ']' is neither a section nor a key; it is kept as it stands.
        const qsizetype close = trimmed.indexOf(']');
        if (close <= 0)
            return false;
        entry.section = true;
        entry.name = decode(trimmed.sliced(1, close - 1).trimmed());
        return true;
    }
    if (trimmed.startsWith(';'))
        return false;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    const QByteArrayView name = line.first(eq).trimmed();
    if (name.isEmpty())
        return false;
    entry.name = decode(name);
    entry.valueStart = entry.start + eq + 1;
    return true;
}

Document parse(QByteArray data)
{
    Document doc;
    doc.data = std::move(data);
    const QByteArray& bytes = doc.data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        doc.bom = 3;
    bool endingSeen = false;
    qsizetype pos = doc.bom;
    while (pos < bytes.size()) {
        Entry entry;
        entry.start = pos;
        const qsizetype nl = bytes.indexOf('\n', pos);
        if (nl < 0) {
            entry.textEnd = entry.next = bytes.size();
        } else {
            qsizetype end = nl;
            if (end > pos && bytes.at(end - 1) == '\r')
                --end;
            entry.textEnd = end;
            entry.next = nl + 1;
            if (!endingSeen) {
                doc.newline = bytes.mid(end, nl + 1 - end);
                endingSeen = true;
            }
        }
        pos = entry.next;
        if (classify(bytes, entry))
            doc.entries.push_back(std::move(entry));
    }
    return doc;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

const Document& emptyDocument()
{
    static const Document empty;
    return empty;
}

}  // namespace

IniSnapshot::IniSnapshot(const QString& path)
    : d(std::make_shared<const Document>(parse(readFile(path))))
{}

IniSnapshot IniSnapshot::fromData(const QByteArray& data)
{
    IniSnapshot snapshot;
    snapshot.d = std::make_shared<const Document>(parse(data));
    return snapshot;
}

QString IniSnapshot::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const
{
    const Document& doc = d ? *d : emptyDocument();
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return defaultValue;
    const qsizetype index = doc.findKey(header, key);
    if (index < 0)
        return defaultValue;
    return decode(doc.value(doc.entries[size_t(index)]));
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int defaultValue) const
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

bool IniSnapshot::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniSnapshot::sectionNames() const
{
    QStringList names;
    if (!d)
        return names;
    for (const Entry& entry : d->entries) {
        if (entry.section && !names.contains(entry.name, Qt::CaseInsensitive))
            names.append(entry.name);
    }
    return names;
}

QStringList IniSnapshot::keyNames(const QString& section) const
{
    const Document& doc = d ? *d : emptyDocument();
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return {};
    QStringList names;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Entry& entry = doc.entries[size_t(i)];
        if (!names.contains(entry.name, Qt::CaseInsensitive))
            names.append(entry.name);
    }
    return names;
}

QStringList IniSnapshot::sectionLines(const QString& section) const
{
    const Document& doc = d ? *d : emptyDocument();
    const qsizetype header = doc.findSection(section);
    if (header < 0)
        return {};
    QStringList result;
    const qsizetype end = doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Entry& entry = doc.entries[size_t(i)];
        result.append(entry.name + QLatin1Char('=') + decode(doc.value(entry)));
    }
    return result;
}

IniFile::IniFile(const QString& path) : m_path(path) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return snapshot().readString(section, key, defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    return snapshot().readInteger(section, key, defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return snapshot().readBool(section, key, defaultValue);
}

QStringList IniFile::sectionNames() const
{
    return snapshot().sectionNames();
}

QStringList IniFile::keyNames(const QString& section) const
{
    return snapshot().keyNames(section);
}

QStringList IniFile::sectionLines(const QString& section) const
{
    return snapshot().sectionLines(section);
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
    if (const sw::WriteBlock block =
            info.exists() ? sw::writeBlock(info.filePath()) : sw::WriteBlock::None;
        block != sw::WriteBlock::None)
        return fail(sw::writeBlockReason(block, false));
    if (const sw::WriteBlock block = sw::writeBlock(folder.filePath());
        block != sw::WriteBlock::None)
        return fail(sw::writeBlockReason(block, true));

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

    const QByteArray& newline = doc.newline;
    const QByteArray encodedValue = value.toLocal8Bit();
    QByteArray& data = doc.data;
    const qsizetype header = doc.findSection(section);
    if (header < 0) {
        if (data.size() > doc.bom && !data.endsWith('\n'))
            data += newline;
        data += '[' + section.toLocal8Bit() + ']' + newline;
        data += key.toLocal8Bit() + '=' + encodedValue + newline;
    } else if (const qsizetype index = doc.findKey(header, key); index >= 0) {
        const Entry& entry = doc.entries[size_t(index)];
        // A value written back as it was read keeps its bytes: text the locale's encoding cannot
        // decode (another code page, a stray byte) reads with replacement characters, and
        // encoding those would destroy the value the user never changed.
        const QByteArray stored = doc.value(entry);
        data.replace(entry.valueStart, entry.textEnd - entry.valueStart,
                     decode(stored) == value ? stored : encodedValue);
    } else {
        // Right after the section's last key, so trailing blank lines and comments stay below it.
        const Entry& after = doc.entries[size_t(doc.sectionEnd(header) - 1)];
        QByteArray line = key.toLocal8Bit() + '=' + encodedValue + newline;
        if (after.next == after.textEnd)  // the file's last line, without a line ending
            line.prepend(newline);
        data.insert(after.next, line);
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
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
