// SPDX-License-Identifier: MIT
// Paradox tables (.DB), read by hand; README.md ("Paradox files") describes the layout. Every
// offset and count the file gives is checked against the file before it is used, and the block
// list is walked once on opening, each block at most once. Only the .DB file is opened: memo and
// BLOb fields are listed but never read.
#include <QFile>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "db/codepage_p.h"
#include "db/tablekind_p.h"
#include "db/tablereader_p.h"

namespace sw::db {

namespace {

// The field types of the field list.
enum ParadoxType : uchar {
    kAlpha = 0x01,
    kDate = 0x02,
    kShort = 0x03,
    kLong = 0x04,
    kCurrency = 0x05,
    kNumber = 0x06,
    kLogical = 0x09,
    kMemoBlob = 0x0C,
    kBlob = 0x0D,
    kFmtMemoBlob = 0x0E,
    kOle = 0x0F,
    kGraphic = 0x10,
    kTime = 0x14,
    kTimestamp = 0x15,
    kAutoInc = 0x16,
    kBcd = 0x17,
    kBytes = 0x18,
};

// Header offsets (little-endian values).
constexpr int kHeadSize = 0x58;         // the fixed part every version has
constexpr int kRecordSizeAt = 0x00;     // 16 bits
constexpr int kHeaderSizeAt = 0x02;     // 16 bits: the header's bytes, block 1 follows
constexpr int kFileTypeAt = 0x04;       // 0 keyed table, 2 table without key
constexpr int kBlockSizeAt = 0x05;      // block size in KB
constexpr int kRecordCountAt = 0x06;    // 32 bits
constexpr int kFileBlocksAt = 0x0C;     // 16 bits: blocks in the file
constexpr int kFirstBlockAt = 0x0E;     // 16 bits: first block of the list, 0 for none
constexpr int kFieldCountAt = 0x21;     // 16 bits
constexpr int kKeyFieldsAt = 0x23;      // 16 bits
constexpr int kVersionAt = 0x39;        // 3 (3.0) ... 12 (7)
constexpr int kEncryptionAt = 0x5C;     // 32 bits, in the extended header: 0 unless encrypted
constexpr int kCodePageAt = 0x6A;       // 16 bits, in the extended header of version 5 on
constexpr int kExtendedHeadEnd = 0x78;  // the field list follows the extended header
constexpr int kBlockHeadSize = 6;       // next block, previous block, offset of the last record
constexpr int kMaxDecimals = 32;        // a BCD field's 32 digits

// Paradox's dates count days from 1 January of the year 1 (day 1); its time stamps count
// milliseconds from the start of day 0.
constexpr qint64 kJulianDayOfDayZero = 1721425;
constexpr double kLastTimestamp = 3652060.0 * 86400000.0;  // the end of 31 December 9999

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Paradox keeps numbers big-endian with the sign bit flipped; all bytes zero is a blank field.
bool bigEndianInteger(const uchar* data, int size, qint64* value)
{
    quint64 raw = 0;
    for (int i = 0; i < size; ++i)
        raw = (raw << 8) | data[i];
    if (raw == 0)
        return false;
    const quint64 signBit = quint64(1) << (size * 8 - 1);
    raw ^= signBit;
    *value = (raw & signBit) ? qint64(raw) - qint64(signBit << 1) : qint64(raw);
    return true;
}

// Doubles: positive ones with the sign bit set, negative ones with every bit inverted.
bool bigEndianDouble(const uchar* data, double* value)
{
    quint64 raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = (raw << 8) | data[i];
    if (raw == 0)
        return false;
    raw = (raw & 0x8000000000000000ULL) ? (raw & 0x7FFFFFFFFFFFFFFFULL) : ~raw;
    std::memcpy(value, &raw, sizeof *value);
    return true;
}

// BCD: the first byte holds the sign (bit 7 set for positive numbers), then 32 digits of four
// bits each, the last `decimals` of them after the point; a negative number has every digit
// inverted. All bytes zero is a blank field; a digit above 9 reads as blank too.
bool bcdValue(const uchar* data, int decimals, double* value)
{
    bool blank = true;
    for (int i = 0; i < 17 && blank; ++i)
        blank = data[i] == 0;
    if (blank)
        return false;
    const bool negative = !(data[0] & 0x80);
    char text[40];
    int n = 0;
    if (negative)
        text[n++] = '-';
    text[n++] = '0';
    for (int i = 0; i < kMaxDecimals; ++i) {
        if (i == kMaxDecimals - decimals)
            text[n++] = '.';
        uchar digit = (i % 2 == 0) ? data[1 + i / 2] >> 4 : data[1 + i / 2] & 0x0F;
        if (negative)
            digit ^= 0x0F;
        if (digit > 9)
            return false;
        text[n++] = char('0' + digit);
    }
    return std::from_chars(text, text + n, *value).ec == std::errc();
}

// Bytes a field of this type takes in the record; 0 for a type that has no fixed width (its
// length must then lie between least and 255), -1 for no type we know.
int fieldWidth(int type, int* least)
{
    *least = 1;
    switch (type) {
    case kAlpha:
    case kBytes: return 0;
    case kLogical: return 1;
    case kShort: return 2;
    case kDate:
    case kLong:
    case kTime:
    case kAutoInc: return 4;
    case kCurrency:
    case kNumber:
    case kTimestamp: return 8;
    case kBcd: return 17;
    case kMemoBlob:
    case kBlob:
    case kFmtMemoBlob:
    case kOle:
    case kGraphic:
        *least = 10;  // the pointer into the .MB file, after the leader kept in the record
        return 0;
    default: return -1;
    }
}

FieldType fieldType(int type)
{
    switch (type) {
    case kAlpha: return FieldType::String;
    case kDate: return FieldType::Date;
    case kShort: return FieldType::Smallint;
    case kLong: return FieldType::Integer;
    case kCurrency: return FieldType::Currency;
    case kNumber: return FieldType::Float;
    case kLogical: return FieldType::Boolean;
    case kMemoBlob: return FieldType::Memo;
    case kBlob:
    case kOle: return FieldType::Blob;
    case kFmtMemoBlob: return FieldType::FmtMemo;
    case kGraphic: return FieldType::Graphic;
    case kTime: return FieldType::Time;
    case kTimestamp: return FieldType::DateTime;
    case kAutoInc: return FieldType::AutoInc;
    case kBcd: return FieldType::BCD;
    case kBytes: return FieldType::Bytes;
    default: return FieldType::Unknown;
    }
}

struct PxField {
    int offset = 0;
    int length = 0;
    uchar type = 0;
    int decimals = 0;  // BCD only
};

// A data block of the list: where its records start and how many it holds.
struct PxBlock {
    qint64 recordsAt = 0;
    int records = 0;
};

class ParadoxReader final : public TableReader {
public:
    bool open(const QString& path);
    Step next(std::vector<ReadValue>& values) override;
    void rewind() override
    {
        m_block = 0;
        m_inBlock = 0;
        m_loaded = false;
    }
    // Paradox keeps no deleted records in its blocks; the header's count was checked against
    // them on opening.
    qint64 countRecords() override { return m_recordCount; }

private:
    bool fail(const QString& what)
    {
        m_error = QStringLiteral("%1: %2").arg(m_path, what);
        return false;
    }
    QString checkHeader(const QByteArray& header);
    QString readBlockList(const uchar* header, qint64 fileSize);
    void decode(const uchar* record, std::vector<ReadValue>& values) const;

    QString m_path;
    QFile m_file;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    std::vector<PxField> m_fields;
    std::vector<QByteArray> m_names;
    int m_codePageNumber = 0;
    std::vector<PxBlock> m_blocks;
    qint64 m_recordCount = 0;
    size_t m_block = 0;  // the block of the next record
    int m_inBlock = 0;   // its number inside the block
    bool m_loaded = false;
    std::vector<uchar> m_blockData;  // the records of block m_block once m_loaded
    std::unique_ptr<CodePage> m_codePage;
};

// The header's field list and names, against the type widths, the record size and the header's
// size. Fills m_fields, m_names and m_codePageNumber.
QString ParadoxReader::checkHeader(const QByteArray& header)
{
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const int fieldCount = le16(h + kFieldCountAt);
    const int keyFields = le16(h + kKeyFieldsAt);
    const int version = h[kVersionAt];
    // The version decides where the field list and the names lie.
    if (version < 3 || version > 12)
        return QStringLiteral("not a Paradox table (unknown version 0x%1)")
            .arg(version, 2, 16, QLatin1Char('0'));
    if (fieldCount < 1 || fieldCount > 255 || keyFields > fieldCount)
        return QStringLiteral("damaged header: %1 fields, %2 of them keys")
            .arg(fieldCount)
            .arg(keyFields);
    // From version 5 on, data files carry an extended header before the field list. After the
    // field list come a pointer to the table name, one pointer per field name (both meaningless
    // on disk), the table name in a space of fixed size, and the field names, each ended by a 0.
    const int fieldsAt = version >= 5 ? kExtendedHeadEnd : kHeadSize;
    const int tableNameLength = version >= 12 ? 261 : 79;
    int namesAt = fieldsAt + 2 * fieldCount + 4 + 4 * fieldCount + tableNameLength;
    if (namesAt > m_headerSize)
        return QStringLiteral("damaged header: %1 fields do not fit a header of %2 bytes")
            .arg(fieldCount)
            .arg(m_headerSize);
    // An encrypted table's blocks, their heads included, are scrambled: say so rather than
    // report them as damaged or read them as values.
    if (version >= 5 && le32(h + kEncryptionAt) != 0)
        return QStringLiteral(
            "the table is encrypted (protected by a password), which is not read");
    m_codePageNumber = version >= 5 ? le16(h + kCodePageAt) : 0;

    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        PxField f;
        f.type = h[fieldsAt + 2 * i];
        const int length = h[fieldsAt + 2 * i + 1];
        int least = 0;
        const int width = fieldWidth(f.type, &least);
        if (width < 0)
            return QStringLiteral("damaged header: field %1 has the unknown type 0x%2")
                .arg(i + 1)
                .arg(f.type, 2, 16, QLatin1Char('0'));
        if (f.type == kBcd) {
            // A BCD field keeps its decimals where other fields keep their length.
            if (length > kMaxDecimals)
                return QStringLiteral("damaged header: field %1 has %2 decimals")
                    .arg(i + 1)
                    .arg(length);
            f.decimals = length;
            f.length = width;
        } else if (width > 0 ? length != width : length < least) {
            return QStringLiteral(
                       "damaged header: field %1 is %2 bytes long, which its type "
                       "(0x%3) does not allow")
                .arg(i + 1)
                .arg(length)
                .arg(f.type, 2, 16, QLatin1Char('0'));
        } else {
            f.length = length;
        }
        f.offset = offset;
        offset += f.length;
        m_fields.push_back(f);
    }
    if (offset > m_recordSize)
        return QStringLiteral("the record size %1 is shorter than its fields (%2 bytes)")
            .arg(m_recordSize)
            .arg(offset);
    for (int i = 0; i < fieldCount; ++i) {
        const qsizetype end = header.indexOf('\0', namesAt);
        if (end < 0)
            return QStringLiteral("damaged header: the field names run past the header");
        m_names.push_back(header.mid(namesAt, end - namesAt));
        namesAt = int(end) + 1;
    }
    return {};
}

// The block list: every block inside the file, each visited once, its records fitting it, all of
// them adding up to the header's record count. The walk ends after at most the file's block
// count of steps.
QString ParadoxReader::readBlockList(const uchar* h, qint64 fileSize)
{
    const qint64 records = le32(h + kRecordCountAt);
    const int fileBlocks = le16(h + kFileBlocksAt);
    const int firstBlock = le16(h + kFirstBlockAt);
    if (m_headerSize + qint64(fileBlocks) * m_blockSize > fileSize)
        return QStringLiteral("the file is shorter than its %1 blocks (%2 bytes)")
            .arg(fileBlocks)
            .arg(fileSize);
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    qint64 found = 0;
    for (int block = firstBlock; block != 0;) {
        if (block > fileBlocks)
            return QStringLiteral(
                       "damaged block list (block %1 of %2): it lies past the end of "
                       "the file")
                .arg(block)
                .arg(fileBlocks);
        if (seen[size_t(block)])
            return QStringLiteral(
                       "damaged block list (block %1 of %2): the list comes back to a "
                       "block it has passed")
                .arg(block)
                .arg(fileBlocks);
        seen[size_t(block)] = true;
        const qint64 at = m_headerSize + qint64(block - 1) * m_blockSize;
        uchar head[kBlockHeadSize];
        if (!m_file.seek(at) ||
            m_file.read(reinterpret_cast<char*>(head), kBlockHeadSize) != kBlockHeadSize)
            return QStringLiteral("cannot read block %1: %2").arg(block).arg(m_file.errorString());
        // The offset of the block's last record from the first; negative for an empty block.
        const int lastOffset = qint16(le16(head + 4));
        const int inBlock = lastOffset < 0 ? 0 : lastOffset / m_recordSize + 1;
        if (lastOffset >= 0 && (lastOffset % m_recordSize != 0 ||
                                kBlockHeadSize + qint64(inBlock) * m_recordSize > m_blockSize))
            return QStringLiteral("damaged block %1 (its records do not fit it)").arg(block);
        if (inBlock > 0)
            m_blocks.push_back({at + kBlockHeadSize, inBlock});
        found += inBlock;
        block = le16(head);
    }
    if (found != records)
        return QStringLiteral("the header claims %1 records but the blocks hold %2")
            .arg(records)
            .arg(found);
    m_recordCount = found;
    return {};
}

bool ParadoxReader::open(const QString& path)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the table: %1").arg(m_file.errorString()));
    const qint64 fileSize = m_file.size();
    const QByteArray head = m_file.read(kHeadSize);
    if (head.size() < kHeadSize)
        return fail(QStringLiteral("not a Paradox table: the header is truncated (%1 bytes)")
                        .arg(fileSize));
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    m_recordSize = le16(h + kRecordSizeAt);
    m_headerSize = le16(h + kHeaderSizeAt);
    const int fileType = h[kFileTypeAt];
    const int blockSizeK = h[kBlockSizeAt];
    if (m_recordSize == 0 || m_headerSize < kHeadSize || (fileType != 0 && fileType != 2) ||
        !(blockSizeK >= 1 &&
          (blockSizeK <= 4 || blockSizeK == 8 || blockSizeK == 16 || blockSizeK == 32)))
        return fail(QStringLiteral("not a Paradox table"));
    if (m_headerSize > fileSize)
        return fail(QStringLiteral("the header is truncated (%1 of %2 bytes)")
                        .arg(fileSize)
                        .arg(m_headerSize));
    m_blockSize = blockSizeK * 1024;
    if (m_recordSize > m_blockSize - kBlockHeadSize)
        return fail(
            QStringLiteral("damaged header: a record of %1 bytes does not fit a block of %2")
                .arg(m_recordSize)
                .arg(m_blockSize));

    if (!m_file.seek(0))
        return fail(QStringLiteral("cannot read the header: %1").arg(m_file.errorString()));
    const QByteArray header = m_file.read(m_headerSize);
    if (header.size() < m_headerSize)
        return fail(QStringLiteral("the header is truncated (%1 of %2 bytes)")
                        .arg(header.size())
                        .arg(m_headerSize));
    QString damage = checkHeader(header);
    if (damage.isEmpty())
        damage = readBlockList(reinterpret_cast<const uchar*>(header.constData()), fileSize);
    if (!damage.isEmpty())
        return fail(damage);

    m_codePage = std::make_unique<CodePage>(
        m_codePageNumber > 0 ? "CP" + QByteArray::number(m_codePageNumber) : QByteArray());
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_columns.append({m_codePage->toUnicode(m_names[i]), fieldType(m_fields[i].type)});
    m_recordCountHint = m_recordCount;
    return true;
}

TableReader::Step ParadoxReader::next(std::vector<ReadValue>& values)
{
    values.resize(m_fields.size());
    while (m_block < m_blocks.size() && m_inBlock >= m_blocks[m_block].records) {
        ++m_block;
        m_inBlock = 0;
        m_loaded = false;
    }
    if (m_block >= m_blocks.size())
        return Step::End;
    const PxBlock& block = m_blocks[m_block];
    if (!m_loaded) {
        // The file may have changed since it was opened: a short read is an error, not a guess.
        const qint64 bytes = qint64(block.records) * m_recordSize;
        m_blockData.resize(size_t(bytes));
        if (!m_file.seek(block.recordsAt) ||
            m_file.read(reinterpret_cast<char*>(m_blockData.data()), bytes) != bytes) {
            m_error = QStringLiteral(
                          "%1: cannot read the records at byte %2 (the file is shorter "
                          "than when it was opened)")
                          .arg(m_path)
                          .arg(block.recordsAt);
            return Step::Error;
        }
        m_loaded = true;
    }
    decode(m_blockData.data() + size_t(m_inBlock) * size_t(m_recordSize), values);
    ++m_inBlock;
    return Step::Record;
}

void ParadoxReader::decode(const uchar* record, std::vector<ReadValue>& values) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const PxField& f = m_fields[i];
        const uchar* data = record + f.offset;
        ReadValue& out = values[i];
        out.setNull();
        switch (f.type) {
        case kAlpha: {
            int n = 0;
            while (n < f.length && data[n] != '\0')
                ++n;
            while (n > 0 && data[n - 1] == ' ')
                --n;
            if (data[0] != '\0')
                m_codePage->appendUtf8(reinterpret_cast<const char*>(data), n, out.setText());
            break;
        }
        case kShort: {
            qint64 v = 0;
            if (bigEndianInteger(data, 2, &v))
                out.setInteger(v);
            break;
        }
        case kLong:
        case kAutoInc: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v))
                out.setInteger(v);
            break;
        }
        case kDate: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v) && v > 0)
                dates::appendIsoDate(v + kJulianDayOfDayZero, out.setText());
            break;
        }
        case kTime: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v) && v >= 0 && v < 86400000)
                dates::appendIsoTime(v, out.setText());
            break;
        }
        case kTimestamp: {
            // A value outside the calendar (or not a number) reads as blank.
            double v = 0;
            if (bigEndianDouble(data, &v) && v > 0 && v < kLastTimestamp) {
                const qint64 msecs = qint64(v);
                std::string& text = out.setText();
                dates::appendIsoDate(msecs / 86400000 + kJulianDayOfDayZero, text);
                text.push_back(' ');
                dates::appendIsoTime(msecs % 86400000, text);
            }
            break;
        }
        case kNumber:
        case kCurrency: {
            double v = 0;
            if (bigEndianDouble(data, &v))
                out.setFloat(v);
            break;
        }
        case kLogical:
            if (data[0] != 0)
                out.setInteger((data[0] & 0x7F) ? 1 : 0);
            break;
        case kBcd: {
            // As a number, which is what the declared type makes of it in SQL too.
            double v = 0;
            if (bcdValue(data, f.decimals, &v))
                out.setFloat(v);
            break;
        }
        default: break;  // memos, BLObs, graphics and bytes are not read
        }
    }
}

}  // namespace

std::unique_ptr<TableReader> openParadoxFile(const QString& path, QString* error)
{
    auto reader = std::make_unique<ParadoxReader>();
    if (!reader->open(path)) {
        if (error)
            *error = reader->errorString();
        return nullptr;
    }
    return reader;
}

namespace {
class ParadoxKind final : public TableKind {
public:
    QString name() const override { return QStringLiteral("Paradox"); }
    QStringList suffixes() const override { return {QStringLiteral("db")}; }
    std::unique_ptr<TableReader> open(const QString& path, QString* error) const override
    {
        return openParadoxFile(path, error);
    }
};
}  // namespace

const TableKind& paradoxTableKind()
{
    static const ParadoxKind kind;
    return kind;
}

}  // namespace sw::db
