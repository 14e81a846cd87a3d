// SPDX-License-Identifier: MIT
// dBASE III/IV/5/7 and FoxPro/Visual FoxPro tables, read straight from the mapped file.
#include <sys/mman.h>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <charconv>
#include <cmath>
#include <cstring>

#include "db/codepage_p.h"
#include "db/tablekind_p.h"
#include "db/tablereader_p.h"

namespace sw::db {

namespace {

// Builds the value from two bytes, low byte first: the bytes 0x41 0x01 give 0x0141, which is 321.
quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
// Joins two 32-bit halves, low half first. The cast to qint64 keeps the two's-complement sign,
// which the currency decoding relies on for negative amounts.
qint64 le64(const uchar* p)
{
    return qint64(quint64(le32(p)) | (quint64(le32(p + 4)) << 32));
}

// Only these first bytes are taken as tables; for any other byte, open() fails and names the byte
// in hex.
bool knownVersion(uchar v)
{
    switch (v) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
    case 0x30:
    case 0x31:
    case 0x32: return true;
    default: return false;
    }
}

// How decodeField() turns a field's bytes into a value. open() picks it once per field, from the
// type letter and the length in the descriptor.
enum class Decode : quint8 {
    Skip,  // not read: always null
    Char,
    NumberInteger,
    NumberFloat,
    Date,
    Logical,
    LongLe,
    LongBe,  // dBASE 7 long and autoincrement: big-endian with the sign bit flipped
    DoubleLe,
    DoubleBe,  // dBASE 7 double: big-endian with the sign bit flipped
    Currency,
    DateTime,
};

struct DbfField {
    int offset = 0;
    int length = 0;
    Decode decode = Decode::Skip;
    // Position of this field's bit in the _NullFlags system column; -1 when the field is not
    // nullable.
    int nullBit = -1;
};

class DbfReader final : public TableReader {
public:
    bool open(const QString& path);
    Step next(std::vector<ReadValue>& values) override;
    void rewind() override { m_current = 0; }
    qint64 countRecords() override;

private:
    // Does no bounds check: callers keep index below m_recordCount, which open() has checked
    // against the file size.
    const uchar* recordAt(qint64 index) const
    {
        return m_data + m_headerLength + index * m_recordLength;
    }
    void releaseBefore(qint64 offset, bool now = false);
    bool fail(const QString& what)
    {
        m_error = QStringLiteral("%1: %2").arg(m_path, what);
        return false;
    }
    void decodeField(const DbfField& f, const uchar* record, ReadValue& out) const;

    QString m_path;
    QFile m_file;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    qint64 m_recordCount = 0;
    qint64 m_current = 0;
    qint64 m_released = 0;  // bytes of the mapping handed back to the system
    std::vector<DbfField> m_fields;
    // Offset of the _NullFlags column within a record, or -1 when the table has none; next() then
    // treats no field as flagged null.
    int m_nullFlagsOffset = -1;
    int m_nullFlagsLength = 0;
    std::unique_ptr<CodePage> m_codePage;
};

// Maps the whole file, checks the version byte and header lengths, and reads the field descriptors
// in two passes. Each failure returns false, with m_error naming the file.
bool DbfReader::open(const QString& path)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the table: %1").arg(m_file.errorString()));
    m_size = m_file.size();
    if (m_size < 32)
        return fail(
            QStringLiteral("not a dBASE table: the header is truncated (%1 of at least 32 bytes)")
                .arg(m_size));
    m_data = m_file.map(0, m_size);
    if (!m_data)
        return fail(QStringLiteral("cannot read the table: %1").arg(m_file.errorString()));
    // Asks the system to read ahead for the front-to-back walk that next() and countRecords()
    // make.
    madvise(const_cast<uchar*>(m_data), size_t(m_size), MADV_SEQUENTIAL);
    const uchar* h = m_data;
    const uchar version = h[0];
    if (!knownVersion(version))
        return fail(QStringLiteral("not a dBASE table (unknown version byte 0x%1)")
                        .arg(version, 2, 16, QLatin1Char('0')));
    // A low three bits of 4 selects the dBASE 7 layout, with 48-byte descriptors from byte 68. For
    // example, 0x8C & 0x07 is 4, while 0x83 & 0x07 is 3.
    const bool dbase7 = (version & 0x07) == 4;
    const bool visualFoxPro = version == 0x30 || version == 0x31 || version == 0x32;
    m_recordCount = le32(h + 4);
    m_headerLength = le16(h + 8);
    m_recordLength = le16(h + 10);
    const int descriptorStart = dbase7 ? 68 : 32;
    const int descriptorSize = dbase7 ? 48 : 32;
    // The header must reach past the descriptor start by at least the terminator byte.
    if (m_headerLength < descriptorStart + 1)
        return fail(QStringLiteral("damaged dBASE header (header length %1)").arg(m_headerLength));
    // Keeps the descriptor loop within the mapped bytes.
    if (m_headerLength > m_size)
        return fail(QStringLiteral("the header is truncated (%1 of %2 bytes)")
                        .arg(m_size)
                        .arg(m_headerLength));

    // Header byte 29 is the language driver id; the code page it names converts character fields
    // to UTF-8.
    QByteArray codePageName = CodePage::forLanguageDriver(h[29]);
    m_codePage = std::make_unique<CodePage>(codePageName);

    int offset = 1;  // the deletion flag comes first
    int nullBits = 0;
    struct Pending {
        QString name;
        char type;
        int length;
        int decimals;
        uchar flags;
    };
    std::vector<Pending> pending;
    // Stops at the 0x0D terminator, or when a whole descriptor would no longer fit in the header.
    for (int pos = descriptorStart; pos + descriptorSize <= m_headerLength && h[pos] != 0x0D;
         pos += descriptorSize) {
        const uchar* d = h + pos;
        const int nameLength = dbase7 ? 32 : 11;
        const int typeAt = dbase7 ? 32 : 11;
        int n = 0;
        while (n < nameLength && d[n] != 0)
            ++n;
        Pending p;
        // The name is the bytes up to the first NUL, or up to the full name width, read as Latin-1
        // with blanks trimmed.
        p.name = QString::fromLatin1(reinterpret_cast<const char*>(d), n).trimmed();
        p.type = char(d[typeAt]);
        const int lengthAt = dbase7 ? 33 : 16;
        p.length = d[lengthAt];
        p.decimals = d[lengthAt + 1];
        // Only the non-dBASE 7 descriptor has this flags byte. dBASE 7 fields get 0, so they have
        // no null bits and are never system columns.
        p.flags = dbase7 ? 0 : d[18];
        // FoxPro and Clipper keep character fields longer than 255 in the decimals byte.
        if (p.type == 'C' && !dbase7)
            p.length += p.decimals * 256;
        pending.push_back(p);
    }
    if (pending.empty())
        return fail(QStringLiteral("the table has no fields"));

    // Every descriptor advances the offset, system columns and unread types included, so the
    // fields after them keep their true positions in the record.
    for (const Pending& p : pending) {
        DbfField f;
        f.offset = offset;
        f.length = p.length;
        offset += p.length;
        if (p.flags & 0x01) {  // Visual FoxPro system column (_NullFlags)
            if (p.type == '0') {
                m_nullFlagsOffset = f.offset;
                m_nullFlagsLength = f.length;
            }
            continue;
        }
        if (p.type == 'V' || p.type == 'Q')
            ++nullBits;  // their "length is partial" bit comes first
        // Null bits are numbered in descriptor order. For example, a nullable C followed by a
        // nullable V gives the C bit 0, and the V bit 1 for "partial" and bit 2 for null.
        if (p.flags & 0x02)
            f.nullBit = nullBits++;
        ColumnInfo column;
        column.name = p.name;
        switch (p.type) {
        case 'C':
            column.type = FieldType::String;
            f.decode = Decode::Char;
            break;
        case 'N':
            // N(9,0) fits in an Integer column. N(10,0), or anything with decimals, becomes Float.
            if (p.decimals == 0 && p.length <= 9) {
                column.type = FieldType::Integer;
                f.decode = Decode::NumberInteger;
            } else {
                column.type = FieldType::Float;
                f.decode = Decode::NumberFloat;
            }
            break;
        case 'F':
            column.type = FieldType::Float;
            f.decode = Decode::NumberFloat;
            break;
        case 'D':
            column.type = FieldType::Date;
            f.decode = p.length == 8 ? Decode::Date : Decode::Skip;
            break;
        case 'L':
            column.type = FieldType::Boolean;
            f.decode = Decode::Logical;
            break;
        case 'I':
            column.type = FieldType::Integer;
            // A length other than 4 leaves the field unread. dBASE 7 stores it big-endian with a
            // flipped sign, other versions little-endian.
            f.decode = p.length != 4 ? Decode::Skip : dbase7 ? Decode::LongBe : Decode::LongLe;
            break;
        case '+':
            column.type = FieldType::AutoInc;
            f.decode = p.length == 4 ? Decode::LongBe : Decode::Skip;
            break;
        case 'O':
            column.type = FieldType::Float;
            f.decode = p.length == 8 ? Decode::DoubleBe : Decode::Skip;
            break;
        case 'B':
            if (visualFoxPro) {
                column.type = FieldType::Float;
                f.decode = p.length == 8 ? Decode::DoubleLe : Decode::Skip;
            } else {
                // The decode stays Skip, so every value of a dBASE binary memo reads as null.
                column.type = FieldType::Blob;  // dBASE binary memo
            }
            break;
        case 'Y':
            column.type = FieldType::Currency;
            f.decode = p.length == 8 ? Decode::Currency : Decode::Skip;
            break;
        case 'T':
            column.type = FieldType::DateTime;
            f.decode = p.length == 8 ? Decode::DateTime : Decode::Skip;
            break;
        case '@':
            column.type = FieldType::DateTime;  // dBASE 7 time stamp: listed, not read
            break;
        // Memo, graphic, P, W and unknown types keep Decode::Skip: they are listed with a type,
        // but their values are always null.
        case 'M': column.type = FieldType::Memo; break;
        case 'G': column.type = FieldType::Graphic; break;
        case 'P':
        case 'W': column.type = FieldType::Blob; break;
        default: column.type = FieldType::Unknown; break;
        }
        // m_columns and m_fields grow together, so index i of one matches index i of the other;
        // next() relies on this when it sizes values.
        m_columns.append(column);
        m_fields.push_back(f);
    }
    // Reached when every descriptor was a system column.
    if (m_columns.isEmpty())
        return fail(QStringLiteral("the table has no fields"));
    // offset is now the bytes the fields need. Because it starts at 1, this check also rules out a
    // record length of 0 for the division below.
    if (offset > m_recordLength)
        return fail(
            QStringLiteral("the record length %1 is shorter than the fields it holds (%2 bytes)")
                .arg(m_recordLength)
                .arg(offset));
    // Integer division drops a partial trailing record and the end mark. For example, 1000 bytes
    // with a 194-byte header and 40-byte records give 806 / 40 = 20.
    const qint64 available = (m_size - m_headerLength) / m_recordLength;
    if (m_recordCount > available)
        return fail(QStringLiteral("the header claims %1 records but the file holds only %2")
                        .arg(m_recordCount)
                        .arg(available));
    // The hint counts deleted records too; countRecords() gives the live ones.
    m_recordCountHint = m_recordCount;
    return true;
}

// The pages already read leave the process's memory (the system keeps them cached), so that a
// walk over a big table takes no more memory than one over a small one.
void DbfReader::releaseBefore(qint64 offset, bool now)
{
    // 2 << 20 is 2 MiB: unless now is set, pages are handed back only after that much has been
    // read since the last release.
    constexpr qint64 kStep = 2 << 20;
    if (!now && offset - m_released < kStep)
        return;
    const qint64 page = sysconf(_SC_PAGESIZE);
    // Rounds down to a page boundary and caps at the file's last page. With 4096-byte pages,
    // offset 10000 gives end 8192. m_released stays a multiple of the page size, so madvise always
    // starts on a page boundary.
    const qint64 end = std::min(offset / page, (m_size + page - 1) / page) * page;
    if (end > m_released) {
        madvise(const_cast<uchar*>(m_data) + m_released, size_t(end - m_released), MADV_DONTNEED);
        m_released = end;
    }
}

// Counts the records whose deletion flag is not '*'. m_released is reset before and after, so a
// walk by next() starts releasing from the top again.
qint64 DbfReader::countRecords()
{
    qint64 live = 0;
    m_released = 0;
    for (qint64 i = 0; i < m_recordCount; ++i) {
        if (recordAt(i)[0] != '*')
            ++live;
        // Checks for release every 4096 records (i & 0xFFF == 0), not on each record.
        if ((i & 0xFFF) == 0)
            releaseBefore(m_headerLength + i * m_recordLength);
    }
    // An offset past the end, with now set, hands back every remaining page, since end is capped
    // at the file size.
    releaseBefore(m_size + sysconf(_SC_PAGESIZE), true);
    m_released = 0;
    return live;
}

// Skips deleted records and decodes the next live one into values, one entry per listed column;
// returns End once m_recordCount records are passed.
TableReader::Step DbfReader::next(std::vector<ReadValue>& values)
{
    values.resize(m_fields.size());
    // After rewind() the pages are read in again, so the release mark starts over.
    if (m_current == 0)
        m_released = 0;
    while (m_current < m_recordCount) {
        const uchar* record = recordAt(m_current);
        if ((m_current & 0xFFF) == 0)
            releaseBefore(m_headerLength + m_current * m_recordLength);
        ++m_current;
        if (record[0] == '*')
            continue;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const DbfField& f = m_fields[i];
            // Bit n lives in byte n / 8 of _NullFlags, at bit n % 8. For example, bit 10 is bit 2
            // of byte 1. Bits beyond the column's length are never read.
            if (f.nullBit >= 0 && m_nullFlagsOffset >= 0 && f.nullBit / 8 < m_nullFlagsLength &&
                (record[m_nullFlagsOffset + f.nullBit / 8] >> (f.nullBit % 8)) & 1) {
                values[i].setNull();
                continue;
            }
            decodeField(f, record, values[i]);
        }
        return Step::Record;
    }
    return Step::End;
}

// Trims blanks (and the NULs some writers pad with) from both ends of a numeric or date field.
void trimmed(const char*& begin, const char*& end)
{
    while (begin < end && (*begin == ' ' || *begin == '\0'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
}

// Stored doubles have the sign bit set when the value is non-negative, and all bits inverted when
// it is negative. The bits 0xBFF0000000000000 lose their top bit and become 0x3FF0000000000000,
// which is 1.0.
double flippedBigEndianDouble(const uchar* p)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    bits = (bits & 0x8000000000000000ULL) ? (bits & 0x7FFFFFFFFFFFFFFFULL) : ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void DbfReader::decodeField(const DbfField& f, const uchar* record, ReadValue& out) const
{
    const uchar* p = record + f.offset;
    const char* begin = reinterpret_cast<const char*>(p);
    const char* end = begin + f.length;
    switch (f.decode) {
    case Decode::Skip: out.setNull(); return;
    case Decode::Char: {
        // Only trailing blanks and NULs go; leading blanks stay part of the text.
        while (end > begin && (end[-1] == ' ' || end[-1] == '\0'))
            --end;
        m_codePage->appendUtf8(begin, int(end - begin), out.setText());
        return;
    }
    case Decode::NumberInteger:
    case Decode::NumberFloat: {
        trimmed(begin, end);
        if (begin == end) {
            out.setNull();
            return;
        }
        // std::from_chars accepts a leading '-' but not a '+', so the '+' is skipped here.
        if (*begin == '+')
            ++begin;
        // Tries an exact integer parse first. Text such as "12.0", or digits beyond 64 bits, falls
        // through to the double parse.
        if (f.decode == Decode::NumberInteger) {
            qint64 v = 0;
            const auto r = std::from_chars(begin, end, v);
            if (r.ec == std::errc() && r.ptr == end) {
                out.setInteger(v);
                return;
            }
        }
        double v = 0;
        const auto r = std::from_chars(begin, end, v);
        if (r.ec != std::errc() || r.ptr == begin) {
            out.setNull();  // "****" overflow marks and other junk
        } else if (f.decode == Decode::NumberInteger) {
            // An integer field holding "1e999" or more digits than 64 bits take is junk too.
            if (std::isfinite(v) && std::abs(v) < 9.2e18)
                out.setInteger(qint64(v));
            else
                out.setNull();
        } else {
            out.setFloat(v);
        }
        return;
    }
    case Decode::Date: {
        // Needs eight ASCII digits, YYYYMMDD; the blanks of an empty date make it null.
        int digits[8];
        for (int i = 0; i < 8; ++i) {
            if (p[i] < '0' || p[i] > '9') {
                out.setNull();
                return;
            }
            digits[i] = p[i] - '0';
        }
        const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
        const int month = digits[4] * 10 + digits[5];
        const int day = digits[6] * 10 + digits[7];
        if (!QDate::isValid(year, month, day) || year == 0) {
            out.setNull();
            return;
        }
        dates::appendIsoDate(QDate(year, month, day).toJulianDay(), out.setText());
        return;
    }
    case Decode::Logical:
        // T, t, Y and y read as 1; F, f, N and n read as 0; '?' or a blank reads as null.
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': out.setInteger(1); return;
        case 'F':
        case 'f':
        case 'N':
        case 'n': out.setInteger(0); return;
        default: out.setNull(); return;
        }
    case Decode::LongLe: out.setInteger(qint32(le32(p))); return;
    case Decode::LongBe: {
        const quint32 raw =
            (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        // XOR flips the sign bit back. The bytes 80 00 00 01 give 1, and 7F FF FF FF give
        // 0xFFFFFFFF, which is -1.
        out.setInteger(qint32(raw ^ 0x80000000U));
        return;
    }
    case Decode::DoubleLe: {
        double d;
        std::memcpy(&d, p, sizeof d);
        out.setFloat(d);
        return;
    }
    case Decode::DoubleBe: out.setFloat(flippedBigEndianDouble(p)); return;
    // The amount is stored times 10000, so the stored integer 125000 reads as 12.5.
    case Decode::Currency: out.setFloat(double(le64(p)) / 10000.0); return;
    case Decode::DateTime: {
        // The first four bytes hold a Julian day number, the next four the milliseconds since
        // midnight. A zero day, as in an empty field, or a time outside one day gives null.
        const qint64 julianDay = qint32(le32(p));
        const qint64 msecs = qint32(le32(p + 4));
        if (julianDay <= 0 || msecs < 0 || msecs >= 86400000) {
            out.setNull();
            return;
        }
        std::string& text = out.setText();
        dates::appendIsoDate(julianDay, text);
        text.push_back(' ');
        dates::appendIsoTime(msecs, text);
        return;
    }
    }
}

}  // namespace

// Returns nullptr on failure, with the reason in *error when error is not null.
std::unique_ptr<TableReader> openDbfFile(const QString& path, QString* error)
{
    auto reader = std::make_unique<DbfReader>();
    if (!reader->open(path)) {
        if (error)
            *error = reader->errorString();
        return nullptr;
    }
    return reader;
}

namespace {
// Offers the suffix "dbf" and opens such files with openDbfFile().
class DbaseKind final : public TableKind {
public:
    QString name() const override { return QStringLiteral("dBASE"); }
    QStringList suffixes() const override { return {QStringLiteral("dbf")}; }
    std::unique_ptr<TableReader> open(const QString& path, QString* error) const override
    {
        return openDbfFile(path, error);
    }
};
}  // namespace

// A function-local static, built on first use; every call returns the same object.
const TableKind& dbaseTableKind()
{
    static const DbaseKind kind;
    return kind;
}

}  // namespace sw::db
