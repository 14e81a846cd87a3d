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
    // A first look at the header, so that pxlib only gets files that can be what they claim.
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot open the table: %1").arg(file.errorString()));
        const QByteArray head = file.read(0x58);
        if (head.size() < 0x58)
            return fail(QStringLiteral("not a Paradox table: the header is truncated (%1 bytes)")
                            .arg(file.size()));
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        const int recordSize = h[0] | (h[1] << 8);
        const int headerSize = h[2] | (h[3] << 8);
        const int fileType = h[4];
        const int blockSizeK = h[5];
        if (recordSize == 0 || headerSize < 0x58 || (fileType != 0 && fileType != 2) ||
            blockSizeK < 1 || blockSizeK > 32)
            return fail(QStringLiteral("not a Paradox table"));
        if (headerSize > file.size())
            return fail(QStringLiteral("the header is truncated (%1 of %2 bytes)")
                            .arg(file.size())
                            .arg(headerSize));
        // pxlib follows the chain of data blocks from the first one without looking back: a
        // chain that runs in a circle, or out of the file, keeps it reading for a long time.
        // A file that ends inside its blocks sends pxlib reading beyond the end, where it takes
        // whatever its buffers held for block numbers.
        const qint64 blockSize = qint64(blockSizeK) * 1024;
        const int fileBlocks = h[0x0C] | (h[0x0D] << 8);
        if (file.size() < headerSize + fileBlocks * blockSize)
            return fail(QStringLiteral("the table is truncated (%1 of %2 bytes)")
                            .arg(file.size())
                            .arg(headerSize + fileBlocks * blockSize));
        const qint64 blocksInFile = (file.size() - headerSize + blockSize - 1) / blockSize;
        int block = h[0x0E] | (h[0x0F] << 8);
        qint64 recordsInBlocks = 0;
        for (qint64 steps = 0; block != 0; ++steps) {
            const qint64 at = headerSize + qint64(block - 1) * blockSize;
            QByteArray next;
            if (at + 6 <= file.size() && file.seek(at))
                next = file.read(6);
            if (next.size() < 6)
                return fail(QStringLiteral("the chain of data blocks is damaged (block %1 lies "
                                           "outside the file)")
                                .arg(block));
            if (steps >= blocksInFile)
                return fail(
                    QStringLiteral("the chain of data blocks is damaged (it runs in a "
                                   "circle)"));
            block = uchar(next[0]) | (uchar(next[1]) << 8);
            // The block's records less one, in bytes: -recordSize for an empty block.
            const qint16 moreBytes = qint16(uchar(next[4]) | (uchar(next[5]) << 8));
            recordsInBlocks += moreBytes / recordSize + 1;
        }
        // pxlib finds its records by this count too; where header and blocks disagree it reads
        // at block numbers taken from wherever its buffers point.
        const qint64 recordsInHeader =
            qint64(h[6]) | (qint64(h[7]) << 8) | (qint64(h[8]) << 16) | (qint64(h[9]) << 24);
        if (recordsInBlocks != recordsInHeader)
            return fail(QStringLiteral("the header counts %1 records, its data blocks %2")
                            .arg(recordsInHeader)
                            .arg(recordsInBlocks));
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
