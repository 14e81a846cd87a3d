// SPDX-License-Identifier: MIT
#include "db/dbfwriter.h"

#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <cmath>
#include <cstring>

#include "db/codepage_p.h"

namespace sw::db {

namespace {

// name holds at most 10 Latin-1 bytes; offset is where the field starts in a record, after the
// deletion flag.
struct FieldSpec {
    QByteArray name;
    char type;
    int length;
    int decimals;
    int offset;
};

// Writes the low bytes of v, least significant first: v = 321 with bytes = 2 gives 0x41 0x01.
void putLe(char* p, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

// recordLength starts at 1 for the deletion flag. records counts appends, for the header that
// close() completes.
struct DbfWriter::Private {
    Format format;
    int codePage;
    std::unique_ptr<CodePage> encoder;
    QList<FieldSpec> fields;
    int recordLength = 1;
    quint32 records = 0;
    QSaveFile file;
    bool opened = false;
    QString error;

    bool fail(const QString& what)
    {
        error = QStringLiteral("%1: %2").arg(file.fileName(), what);
        return false;
    }
};

DbfWriter::DbfWriter(Format format, int codePage) : d(std::make_unique<Private>())
{
    d->format = format;
    d->codePage = codePage;
    // A code page number of 1252 becomes the name "CP1252"; 0 or a negative number gives an empty
    // name.
    d->encoder = std::make_unique<CodePage>(codePage > 0 ? "CP" + QByteArray::number(codePage)
                                                         : QByteArray());
}

// A table that was never closed is discarded, so no partial file appears under its name.
DbfWriter::~DbfWriter()
{
    if (d->opened)
        d->file.cancelWriting();
}

void DbfWriter::addField(const QString& name, char type, int length, int decimals)
{
    const bool fox = d->format == Format::VisualFoxPro;
    if (length <= 0) {
        switch (type) {
        case 'D': length = 8; break;
        case 'L': length = 1; break;
        case 'M': length = fox ? 4 : 10; break;
        case 'I': length = 4; break;
        case 'B':
        case 'Y':
        case 'T': length = 8; break;
        case 'C': length = 10; break;
        default: length = 10; break;
        }
    }
    // Each field starts where the record currently ends, so fields lie in addField() order.
    d->fields.append({name.toLatin1().left(10), type, length, decimals, d->recordLength});
    d->recordLength += length;
}

bool DbfWriter::open(const QString& path)
{
    d->file.setFileName(path);
    if (d->fields.isEmpty())
        return d->fail(QStringLiteral("a table needs at least one field"));
    if (!d->file.open(QIODevice::WriteOnly))
        return d->fail(d->file.errorString());
    d->opened = true;
    const bool fox = d->format == Format::VisualFoxPro;
    bool memo = false;
    for (const FieldSpec& f : d->fields)
        memo = memo || f.type == 'M';
    // 32 header bytes, 32 per field, the 0x0D terminator, and 263 zero bytes in the Visual FoxPro
    // flavour. Four dBASE III fields give 32 + 128 + 1 = 161.
    const int headerLength = 32 + 32 * int(d->fields.size()) + 1 + (fox ? 263 : 0);
    QByteArray header(headerLength, '\0');
    char* h = header.data();
    // The record count at byte 4 stays 0 until close() writes it.
    h[0] = char(fox ? 0x30 : memo ? 0x83 : 0x03);
    const QDate today = QDate::currentDate();
    h[1] = char(today.year() % 100);
    h[2] = char(today.month());
    h[3] = char(today.day());
    putLe(h + 8, quint64(headerLength), 2);
    putLe(h + 10, quint64(d->recordLength), 2);
    h[29] = char(CodePage::languageDriverFor(d->codePage));
    for (int i = 0; i < d->fields.size(); ++i) {
        const FieldSpec& f = d->fields.at(i);
        char* p = h + 32 + 32 * i;
        // A name holds at most 10 bytes, so byte 10 of the zeroed descriptor stays a NUL
        // terminator.
        std::memcpy(p, f.name.constData(), size_t(f.name.size()));
        p[11] = f.type;
        if (fox)
            putLe(p + 12, quint64(f.offset), 4);
        p[16] = char(f.length & 0xFF);
        // A C field keeps the high byte of its length in the decimals byte, as the reader expects:
        // length 300 is stored as 44 and 1.
        p[17] = char(f.type == 'C' ? (f.length >> 8) : f.decimals);
    }
    h[32 + 32 * d->fields.size()] = 0x0D;
    if (d->file.write(header) != header.size())
        return d->fail(d->file.errorString());
    return true;
}

bool DbfWriter::append(const QVariantList& values, bool deleted)
{
    if (!d->opened)
        return d->fail(QStringLiteral("the table is not open for writing"));
    // The record starts as blanks, so null or short values leave blank bytes behind.
    QByteArray record(d->recordLength, ' ');
    record[0] = deleted ? '*' : ' ';
    for (int i = 0; i < d->fields.size(); ++i) {
        const FieldSpec& f = d->fields.at(i);
        const QVariant v = values.value(i);
        char* p = record.data() + f.offset;
        const bool null = v.isNull() || !v.isValid();
        switch (f.type) {
        case 'C': {
            const QByteArray bytes = d->encoder->fromUnicode(v.toString()).left(f.length);
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            break;
        }
        case 'N':
        case 'F': {
            if (null)
                break;
            QByteArray text =
                v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || f.decimals > 0
                    ? QByteArray::number(v.toDouble(), 'f', f.decimals)
                    : QByteArray::number(v.toLongLong());
            // A number too wide for the field becomes a full row of asterisks, which the reader
            // reads back as null. Shorter text is right-aligned.
            if (text.size() > f.length)
                text = QByteArray(f.length, '*');
            std::memcpy(p + f.length - text.size(), text.constData(), size_t(text.size()));
            break;
        }
        case 'D':
            if (!null) {
                const QByteArray text = v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                std::memcpy(p, text.constData(), size_t(qMin<qsizetype>(text.size(), 8)));
            }
            break;
        // '?' is neither true nor false, so the reader returns null for it.
        case 'L': p[0] = null ? '?' : v.toBool() ? 'T' : 'F'; break;
        case 'M':
            if (d->format == Format::VisualFoxPro)
                std::memset(p, 0, size_t(f.length));
            break;
        case 'I': putLe(p, quint64(quint32(qint32(v.toLongLong()))), 4); break;
        case 'B': {
            const double x = v.toDouble();
            std::memcpy(p, &x, 8);
            break;
        }
        // The value is scaled by 10000 and rounded: 12.5 becomes 125000.
        case 'Y': putLe(p, quint64(qint64(std::llround(v.toDouble() * 10000.0))), 8); break;
        case 'T': {
            std::memset(p, 0, 8);
            if (!null) {
                const QDateTime dt = v.toDateTime();
                putLe(p, quint64(quint32(qint32(dt.date().toJulianDay()))), 4);
                // Julian day first, then milliseconds since midnight, as the reader decodes them.
                putLe(p + 4, quint64(quint32(dt.time().msecsSinceStartOfDay())), 4);
            }
            break;
        }
        default: break;
        }
    }
    if (d->file.write(record) != record.size())
        return d->fail(d->file.errorString());
    ++d->records;
    return true;
}

bool DbfWriter::close()
{
    if (!d->opened)
        return d->fail(QStringLiteral("the table is not open for writing"));
    // Writes the 0x1A end mark after the last record, then seeks back to byte 4 for the record
    // count. opened is cleared before commit(), so the destructor does not cancel a file that was
    // already committed.
    char count[4];
    putLe(count, d->records, 4);
    const char endMark = 0x1A;
    if (d->file.write(&endMark, 1) != 1 || !d->file.seek(4) || d->file.write(count, 4) != 4)
        return d->fail(d->file.errorString());
    d->opened = false;
    if (!d->file.commit())
        return d->fail(d->file.errorString());
    return true;
}

QString DbfWriter::errorString() const
{
    return d->error;
}

}  // namespace sw::db
