// SPDX-License-Identifier: MIT
// Paradox tables through pxlib. Only the .DB file is opened: memo and BLOb fields are listed but
// never read, so the .MB file is never handed to the library.
#include <QDate>
#include <QFile>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "codepage_p.h"
#include "tablereader_p.h"
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

namespace sw::db {

namespace {

constexpr long kSdnOfDayOne = 1721425;  // pxlib's dates count days from 1 January 1 (day 1)

// Paradox keeps numbers big-endian with the sign bit flipped; all bytes zero is a blank field.
// (Decoded here: pxlib's own helpers read past a 4-byte value on 64-bit systems.)
bool bigEndianInteger(const char* data, int size, qint64* value)
{
    quint64 raw = 0;
    for (int i = 0; i < size; ++i)
        raw = (raw << 8) | static_cast<uchar>(data[i]);
    if (raw == 0)
        return false;
    const quint64 signBit = quint64(1) << (size * 8 - 1);
    raw ^= signBit;
    *value = (raw & signBit) ? qint64(raw) - qint64(signBit << 1) : qint64(raw);
    return true;
}

bool bigEndianDouble(const char* data, double* value)
{
    quint64 raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = (raw << 8) | static_cast<uchar>(data[i]);
    if (raw == 0)
        return false;
    raw = (raw & 0x8000000000000000ULL) ? (raw & 0x7FFFFFFFFFFFFFFFULL) : ~raw;
    std::memcpy(value, &raw, sizeof *value);
    return true;
}

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Bytes a field of this type takes in the record; 0 for a type that has no fixed width (its
// length must then lie between the two bounds), -1 for no type we know.
int fieldWidth(int type, int* least, int* most)
{
    *least = 1;
    *most = 255;
    switch (type) {
    case pxfAlpha:
    case pxfBytes: return 0;
    case pxfLogical: return 1;
    case pxfShort: return 2;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc: return 4;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp: return 8;
    case pxfBCD: return 17;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
        *least = 10;  // the pointer into the .MB file, after the leader kept in the record
        return 0;
    default: return -1;
    }
}

constexpr int kHeadSize = 0x58;

// What is wrong with the table's header and block list, or an empty text.
QString checkHeader(QFile& file)
{
    const qint64 fileSize = file.size();
    const QByteArray head = file.read(kHeadSize);
    if (head.size() < kHeadSize)
        return QStringLiteral("not a Paradox table: the header is truncated (%1 bytes)")
            .arg(fileSize);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const int recordSize = le16(h);
    const int headerSize = le16(h + 2);
    const int fileType = h[4];
    const int blockSizeK = h[5];
    if (recordSize == 0 || headerSize < kHeadSize || (fileType != 0 && fileType != 2) ||
        !(blockSizeK >= 1 &&
          (blockSizeK <= 4 || blockSizeK == 8 || blockSizeK == 16 || blockSizeK == 32)))
        return QStringLiteral("not a Paradox table");
    if (headerSize > fileSize)
        return QStringLiteral("the header is truncated (%1 of %2 bytes)")
            .arg(fileSize)
            .arg(headerSize);
    const int blockSize = blockSizeK * 1024;
    constexpr int kBlockHead = 6;
    if (recordSize > blockSize - kBlockHead)
        return QStringLiteral("damaged header: a record of %1 bytes does not fit a block of %2")
            .arg(recordSize)
            .arg(blockSize);

    file.seek(0);
    const QByteArray whole = file.read(headerSize);
    if (whole.size() < headerSize)
        return QStringLiteral("the header is truncated (%1 of %2 bytes)")
            .arg(whole.size())
            .arg(headerSize);
    h = reinterpret_cast<const uchar*>(whole.constData());
    const int fieldCount = le16(h + 0x21);
    const int keyFields = le16(h + 0x23);
    const int version = h[0x39];
    if (fieldCount < 1 || fieldCount > 255 || keyFields > fieldCount)
        return QStringLiteral("damaged header: %1 fields, %2 of them keys")
            .arg(fieldCount)
            .arg(keyFields);
    // From version 4 on, data files carry an extended header before the field list.
    const int fieldsAt = version >= 5 ? 0x78 : kHeadSize;
    const int tableNameLength = version >= 12 ? 261 : 79;
    int namesAt = fieldsAt + 2 * fieldCount + 4 + 4 * fieldCount + tableNameLength;
    if (namesAt > headerSize)
        return QStringLiteral("damaged header: %1 fields do not fit a header of %2 bytes")
            .arg(fieldCount)
            .arg(headerSize);
    int fieldsLength = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const int type = h[fieldsAt + 2 * i];
        const int length = h[fieldsAt + 2 * i + 1];
        int least = 0, most = 0;
        const int width = fieldWidth(type, &least, &most);
        if (type == pxfBCD) {
            // A BCD field keeps its decimals where other fields keep their length.
            if (length > 32)
                return QStringLiteral("damaged header: field %1 has %2 decimals")
                    .arg(i + 1)
                    .arg(length);
            fieldsLength += width;
            continue;
        }
        if (width < 0)
            return QStringLiteral("damaged header: field %1 has the unknown type 0x%2")
                .arg(i + 1)
                .arg(type, 2, 16, QLatin1Char('0'));
        if (width > 0 ? length != width : (length < least || length > most))
            return QStringLiteral(
                       "damaged header: field %1 is %2 bytes long, which its type "
                       "(0x%3) does not allow")
                .arg(i + 1)
                .arg(length)
                .arg(type, 2, 16, QLatin1Char('0'));
        fieldsLength += length;
    }
    if (fieldsLength > recordSize)
        return QStringLiteral("the record size %1 is shorter than its fields (%2 bytes)")
            .arg(recordSize)
            .arg(fieldsLength);
    for (int i = 0; i < fieldCount; ++i) {
        const int end = int(whole.indexOf('\0', namesAt));
        if (end < 0)
            return QStringLiteral("damaged header: the field names run past the header");
        namesAt = end + 1;
    }

    // The block list: every block inside the file, each visited once, its records fitting it,
    // all of them adding up to the header's record count.
    const qint64 records = le32(h + 6);
    const int fileBlocks = le16(h + 0x0C);
    const int firstBlock = le16(h + 0x0E);
    if (headerSize + qint64(fileBlocks) * blockSize > fileSize)
        return QStringLiteral("the file is shorter than its %1 blocks (%2 bytes)")
            .arg(fileBlocks)
            .arg(fileSize);
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    qint64 found = 0;
    for (int block = firstBlock; block != 0;) {
        if (block > fileBlocks || seen[size_t(block)])
            return QStringLiteral("damaged block list (block %1 of %2)").arg(block).arg(fileBlocks);
        seen[size_t(block)] = true;
        uchar blockHead[kBlockHead];
        if (!file.seek(headerSize + qint64(block - 1) * blockSize) ||
            file.read(reinterpret_cast<char*>(blockHead), kBlockHead) != kBlockHead)
            return QStringLiteral("cannot read block %1").arg(block);
        const int lastOffset = qint16(le16(blockHead + 4));
        const int inBlock = lastOffset < 0 ? 0 : lastOffset / recordSize + 1;
        if (lastOffset >= 0 &&
            (lastOffset % recordSize != 0 || kBlockHead + inBlock * recordSize > blockSize))
            return QStringLiteral("damaged block %1 (its records do not fit it)").arg(block);
        found += inBlock;
        block = le16(blockHead);
    }
    if (found != records)
        return QStringLiteral("the header claims %1 records but the blocks hold %2")
            .arg(records)
            .arg(found);
    return {};
}

struct PxField {
    int offset = 0;
    int length = 0;
    char type = 0;
    int decimals = 0;
};

class ParadoxReader final : public TableReader {
public:
    ~ParadoxReader() override;
    bool open(const QString& path);
    Step next(std::vector<ReadValue>& values) override;
    void rewind() override { m_current = 0; }
    // Paradox keeps no deleted records in its blocks; the header's count was checked against
    // them on opening.
    qint64 countRecords() override { return m_recordCount; }

private:
    bool fail(const QString& what)
    {
        m_error = QStringLiteral("%1: %2").arg(m_path, what);
        return false;
    }
    static void onError(pxdoc_t*, int level, const char* message, void* data)
    {
        // pxlib reports here instead of stopping; keep the first error for the caller.
        auto* self = static_cast<ParadoxReader*>(data);
        if (level != PX_Warning && self->m_libraryError.isEmpty())
            self->m_libraryError = QString::fromLocal8Bit(message);
    }

    QString m_path;
    QString m_libraryError;
    FILE* m_file = nullptr;
    pxdoc_t* m_doc = nullptr;
    std::vector<PxField> m_fields;
    std::vector<char> m_record;
    int m_recordCount = 0;
    int m_current = 0;
    std::unique_ptr<CodePage> m_codePage;
};

ParadoxReader::~ParadoxReader()
{
    if (m_doc) {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    if (m_file)
        std::fclose(m_file);
}

bool ParadoxReader::open(const QString& path)
{
    m_path = path;
    // pxlib trusts the header: it reads past a record whose fields are longer than the header
    // says and walks a block list that does not end for ever. So every value it relies on is
    // checked here first, against the type widths and the file's size.
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot open the table: %1").arg(file.errorString()));
        const QString damage = checkHeader(file);
        if (!damage.isEmpty())
            return fail(damage);
    }
    m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!m_file)
        return fail(QStringLiteral("cannot open the table"));
    m_doc = PX_new3(&ParadoxReader::onError, nullptr, nullptr, nullptr, this);
    if (!m_doc)
        return fail(QStringLiteral("cannot start the Paradox reader"));
    if (PX_open_fp(m_doc, m_file) < 0) {
        return fail(m_libraryError.isEmpty()
                        ? QStringLiteral("not a Paradox table")
                        : QStringLiteral("not a Paradox table (%1)").arg(m_libraryError));
    }
    pxhead_t* head = m_doc->px_head;
    const int fieldCount = PX_get_num_fields(m_doc);
    if (!head || fieldCount <= 0)
        return fail(QStringLiteral("the table has no fields"));
    m_codePage = std::make_unique<CodePage>(
        head->px_doscodepage > 0 ? "CP" + QByteArray::number(head->px_doscodepage) : QByteArray());
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        pxfield_t* pf = PX_get_field(m_doc, i);
        if (!pf)
            return fail(QStringLiteral("damaged field list"));
        PxField f;
        f.offset = offset;
        f.length = pf->px_flen;
        f.type = pf->px_ftype;
        f.decimals = pf->px_fdc;
        offset += pf->px_flen;
        ColumnInfo column;
        column.name = m_codePage->toUnicode(QByteArray(pf->px_fname ? pf->px_fname : ""));
        switch (pf->px_ftype) {
        case pxfAlpha: column.type = FieldType::String; break;
        case pxfDate: column.type = FieldType::Date; break;
        case pxfShort: column.type = FieldType::Smallint; break;
        case pxfLong: column.type = FieldType::Integer; break;
        case pxfCurrency: column.type = FieldType::Currency; break;
        case pxfNumber: column.type = FieldType::Float; break;
        case pxfLogical: column.type = FieldType::Boolean; break;
        case pxfMemoBLOb: column.type = FieldType::Memo; break;
        case pxfBLOb: column.type = FieldType::Blob; break;
        case pxfFmtMemoBLOb: column.type = FieldType::FmtMemo; break;
        case pxfOLE: column.type = FieldType::Blob; break;
        case pxfGraphic: column.type = FieldType::Graphic; break;
        case pxfTime: column.type = FieldType::Time; break;
        case pxfTimestamp: column.type = FieldType::DateTime; break;
        case pxfAutoInc: column.type = FieldType::AutoInc; break;
        case pxfBCD: column.type = FieldType::BCD; break;
        case pxfBytes: column.type = FieldType::Bytes; break;
        default: column.type = FieldType::Unknown; break;
        }
        m_columns.append(column);
        m_fields.push_back(f);
    }
    if (offset > PX_get_recordsize(m_doc))
        return fail(QStringLiteral("the record size %1 is shorter than its fields (%2 bytes)")
                        .arg(PX_get_recordsize(m_doc))
                        .arg(offset));
    m_record.resize(size_t(PX_get_recordsize(m_doc)));
    m_recordCount = PX_get_num_records(m_doc);
    m_recordCountHint = m_recordCount;
    return true;
}

TableReader::Step ParadoxReader::next(std::vector<ReadValue>& values)
{
    values.resize(m_fields.size());
    if (m_current >= m_recordCount)
        return Step::End;
    m_libraryError.clear();
    if (!PX_get_record(m_doc, m_current, m_record.data())) {
        m_error = QStringLiteral("%1: cannot read record %2%3")
                      .arg(m_path)
                      .arg(m_current + 1)
                      .arg(m_libraryError.isEmpty() ? QString()
                                                    : QStringLiteral(" (%1)").arg(m_libraryError));
        return Step::Error;
    }
    ++m_current;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const PxField& f = m_fields[i];
        char* data = m_record.data() + f.offset;
        ReadValue& out = values[i];
        out.setNull();
        switch (f.type) {
        case pxfAlpha: {
            int n = 0;
            while (n < f.length && data[n] != '\0')
                ++n;
            while (n > 0 && data[n - 1] == ' ')
                --n;
            if (data[0] != '\0')
                m_codePage->appendUtf8(data, n, out.setText());
            break;
        }
        case pxfShort: {
            qint64 v = 0;
            if (bigEndianInteger(data, 2, &v))
                out.setInteger(v);
            break;
        }
        case pxfLong:
        case pxfAutoInc: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v))
                out.setInteger(v);
            break;
        }
        case pxfDate: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v) && v > 0)
                dates::appendIsoDate(v + kSdnOfDayOne, out.setText());
            break;
        }
        case pxfTime: {
            qint64 v = 0;
            if (bigEndianInteger(data, 4, &v) && v >= 0 && v < 86400000)
                dates::appendIsoTime(v, out.setText());
            break;
        }
        case pxfTimestamp: {
            double v = 0;
            if (bigEndianDouble(data, &v) && v > 0) {
                const qint64 msecs = qint64(v);
                std::string& text = out.setText();
                dates::appendIsoDate(msecs / 86400000 + kSdnOfDayOne, text);
                text.push_back(' ');
                dates::appendIsoTime(msecs % 86400000, text);
            }
            break;
        }
        case pxfNumber:
        case pxfCurrency: {
            double v = 0;
            if (bigEndianDouble(data, &v))
                out.setFloat(v);
            break;
        }
        case pxfLogical: {
            const uchar b = static_cast<uchar>(data[0]);
            if (b != 0)
                out.setInteger((b & 0x7F) ? 1 : 0);
            break;
        }
        case pxfBCD: {
            char* text = nullptr;
            if (PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char*>(data), f.decimals, &text) >
                    0 &&
                text) {
                // As a number, which is what the declared type makes of it in SQL too.
                double v = 0;
                const char* end = text + std::strlen(text);
                const auto r = std::from_chars(text, end, v);
                if (r.ec == std::errc())
                    out.setFloat(v);
                m_doc->free(m_doc, text);
            }
            break;
        }
        default: break;  // memos, BLObs, graphics and bytes are not read
        }
    }
    return Step::Record;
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

}  // namespace sw::db
