// SPDX-License-Identifier: MIT
#include "zip/ziparchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QBuffer>
#include <QIODevice>
#include <QTimeZone>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace sw::zip {

namespace {

// minizip reaches the device through these callbacks, so the same code serves files,
// QSaveFile and in-memory buffers.
voidpf ioOpen(voidpf opaque, const void*, int)
{
    return opaque;
}
uLong ioRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
uLong ioWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    const qint64 n =
        static_cast<QIODevice*>(stream)->write(static_cast<const char*>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
ZPOS64_T ioTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}
long ioSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* dev = static_cast<QIODevice*>(stream);
    qint64 pos = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        pos += dev->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        pos += dev->size();
    return dev->seek(pos) ? 0 : -1;
}
int ioClose(voidpf, voidpf)
{
    return 0;
}
int ioError(voidpf, voidpf)
{
    return 0;
}

zlib_filefunc64_def deviceFunctions(QIODevice* device)
{
    zlib_filefunc64_def f{};
    f.zopen64_file = ioOpen;
    f.zread_file = ioRead;
    f.zwrite_file = ioWrite;
    f.ztell64_file = ioTell;
    f.zseek64_file = ioSeek;
    f.zclose_file = ioClose;
    f.zerror_file = ioError;
    f.opaque = device;
    return f;
}

QDateTime fromDos(quint32 dos)
{
    const QDate date(int((dos >> 25) & 0x7f) + 1980, int((dos >> 21) & 0x0f),
                     int((dos >> 16) & 0x1f));
    const QTime time(int((dos >> 11) & 0x1f), int((dos >> 5) & 0x3f), int(dos & 0x1f) * 2);
    return QDateTime(date, time);
}

// Names without the UTF-8 flag are in the DOS code page of the machine that made the archive;
// 437 is what zip tools assume.
QString fromDosCodePage(const QByteArray& bytes)
{
    static const char16_t upper[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar b = uchar(c);
        text.append(b < 0x80 ? QChar(b) : QChar(upper[b - 0x80]));
    }
    return text;
}

// The sizes that do not fit 32 bits are stored as 0xFFFFFFFF with the real values in the zip64
// extra field (tag 1): the uncompressed size first, then the compressed size, each present only
// when its 32-bit field holds the placeholder. The minizip of some distributions keeps the
// placeholder, so the field is read here. False when the field is too short for what it claims.
bool applyZip64Sizes(const char* extra, qsizetype length, quint64* size, quint64* compressedSize)
{
    constexpr quint64 kPlaceholder = 0xFFFFFFFFu;
    if (*size != kPlaceholder && *compressedSize != kPlaceholder)
        return true;
    const auto u16 = [extra](qsizetype at) {
        return quint16(uchar(extra[at]) | uchar(extra[at + 1]) << 8);
    };
    const auto u64 = [extra](qsizetype at) {
        quint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | uchar(extra[at + i]);
        return v;
    };
    for (qsizetype at = 0; at + 4 <= length;) {
        const quint16 tag = u16(at);
        const qsizetype fieldLength = u16(at + 2);
        const qsizetype data = at + 4;
        if (data + fieldLength > length)
            return false;
        if (tag == 1) {
            qsizetype next = data;
            for (quint64* value : {size, compressedSize}) {
                if (*value != kPlaceholder)
                    continue;
                if (next + 8 > data + fieldLength)
                    return false;
                *value = u64(next);
                next += 8;
            }
            return true;
        }
        at = data + fieldLength;
    }
    return true;  // no zip64 field: the sizes are what the header says
}

}  // namespace

struct ZipReader::Private {
    QIODevice* device;
    unzFile zip = nullptr;
    std::vector<ZipEntry> entries;
    std::vector<ZPOS64_T> offsets;
    QString error;
};

ZipReader::ZipReader(QIODevice* device) : d(std::make_unique<Private>())
{
    d->device = device;
}

ZipReader::~ZipReader()
{
    if (d->zip)
        unzClose(d->zip);
}

bool ZipReader::open()
{
    zlib_filefunc64_def f = deviceFunctions(d->device);
    d->zip = unzOpen2_64("", &f);
    if (!d->zip) {
        d->error = QStringLiteral("not a zip archive or its directory is damaged");
        return false;
    }
    int rc = unzGoToFirstFile(d->zip);
    std::vector<char> name(65536);
    std::vector<char> extra(65536);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(d->zip, &info, name.data(), uLong(name.size()), extra.data(),
                                    uLong(extra.size()), nullptr, 0) != UNZ_OK) {
            d->error = QStringLiteral("damaged zip directory");
            return false;
        }
        ZipEntry e;
        e.rawName = QByteArray(name.data(), int(info.size_filename));
        e.utf8Name = (info.flag & 0x800) != 0;
        e.name = e.utf8Name ? QString::fromUtf8(e.rawName) : fromDosCodePage(e.rawName);
        e.dosDateTime = quint32(info.dosDate);
        e.modified = fromDos(e.dosDateTime);
        e.externalAttributes = quint32(info.external_fa);
        if ((info.version >> 8) == 3)
            e.unixMode = e.externalAttributes >> 16;
        e.method = int(info.compression_method);
        e.compressedSize = info.compressed_size;
        e.size = info.uncompressed_size;
        e.crc = quint32(info.crc);
        e.encrypted = (info.flag & 1) != 0;
        if (!applyZip64Sizes(extra.data(), qsizetype(qMin<uLong>(info.size_file_extra, 65536)),
                             &e.size, &e.compressedSize)) {
            d->error = QStringLiteral("damaged zip directory: entry %1").arg(e.name);
            return false;
        }
        d->entries.push_back(std::move(e));
        d->offsets.push_back(unzGetOffset64(d->zip));
        rc = unzGoToNextFile(d->zip);
    }
    // A count of 0xFFFF is a placeholder to minizip: it reads on until a record is no directory
    // record, which it reports as damage. After that many entries that is the directory's end.
    unz_global_info64 global{};
    if (rc == UNZ_BADZIPFILE && unzGetGlobalInfo64(d->zip, &global) == UNZ_OK &&
        global.number_entry == 0xFFFF && d->entries.size() >= 0xFFFF)
        rc = UNZ_END_OF_LIST_OF_FILE;
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        d->error = QStringLiteral("damaged zip directory");
        return false;
    }
    return true;
}

const std::vector<ZipEntry>& ZipReader::entries() const
{
    return d->entries;
}

int ZipReader::indexOf(const QString& name) const
{
    for (size_t i = 0; i < d->entries.size(); ++i)
        if (d->entries[i].name == name)
            return int(i);
    return -1;
}

bool ZipReader::read(int index, QByteArray* data)
{
    if (index >= 0 && size_t(index) < d->entries.size() &&
        d->entries[size_t(index)].size > quint64(0x7fffffff)) {
        d->error = QStringLiteral("entry %1 is too large").arg(d->entries[size_t(index)].name);
        return false;
    }
    data->clear();
    if (index >= 0 && size_t(index) < d->entries.size())
        data->reserve(qsizetype(d->entries[size_t(index)].size));
    QBuffer buffer(data);
    buffer.open(QIODevice::WriteOnly);
    return extract(index, &buffer);
}

bool ZipReader::extract(int index, QIODevice* out)
{
    if (index < 0 || size_t(index) >= d->entries.size()) {
        d->error = QStringLiteral("no such entry");
        return false;
    }
    const ZipEntry& e = d->entries[size_t(index)];
    if (e.encrypted) {
        d->error = QStringLiteral("entry %1 is encrypted").arg(e.name);
        return false;
    }
    if (e.method != 0 && e.method != Z_DEFLATED) {
        d->error = QStringLiteral("entry %1 uses compression method %2, which is not supported")
                       .arg(e.name)
                       .arg(e.method);
        return false;
    }
    // minizip finds where the entry's data starts (past its local header), but its sizes stop
    // at 32 bits where the directory used zip64 and it reads ahead past the data; so the
    // compressed bytes are read from the device here, as many as the directory says, and
    // inflated and checked here.
    if (unzSetOffset64(d->zip, d->offsets[size_t(index)]) != UNZ_OK ||
        unzOpenCurrentFile2(d->zip, nullptr, nullptr, 1) != UNZ_OK) {
        d->error = QStringLiteral("cannot open entry %1").arg(e.name);
        return false;
    }
    const ZPOS64_T dataStart = unzGetCurrentFileZStreamPos64(d->zip);
    unzCloseCurrentFile(d->zip);
    if (dataStart > quint64(d->device->size()) ||
        e.compressedSize > quint64(d->device->size()) - dataStart ||
        !d->device->seek(qint64(dataStart))) {
        d->error = QStringLiteral("entry %1 is damaged").arg(e.name);
        return false;
    }

    const bool stored = e.method == 0;
    z_stream stream{};
    if (!stored && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        d->error = QStringLiteral("cannot start inflating entry %1").arg(e.name);
        return false;
    }
    struct EndInflate {
        z_stream* s;
        ~EndInflate()
        {
            if (s)
                inflateEnd(s);
        }
    } endInflate{stored ? nullptr : &stream};

    const auto damaged = [this, &e] {
        d->error = QStringLiteral("entry %1 is damaged").arg(e.name);
        return false;
    };
    const auto put = [this, &e, out](const char* data, qint64 n) {
        if (out->write(data, n) == n)
            return true;
        d->error = QStringLiteral("cannot write entry %1: %2").arg(e.name, out->errorString());
        return false;
    };

    QByteArray in(256 * 1024, Qt::Uninitialized);
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint64 toRead = e.compressedSize;
    quint64 done = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ended = stored;
    while (toRead > 0 && !(ended && !stored)) {
        const unsigned want = unsigned(qMin<quint64>(toRead, quint64(in.size())));
        const qint64 n = d->device->read(in.data(), qint64(want));
        if (n <= 0)
            return damaged();  // the data ends before the size the directory gives
        toRead -= quint64(n);
        if (stored) {
            done += quint64(n);
            if (done > e.size)
                return damaged();
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(in.constData()), size_t(n));
            if (!put(in.constData(), n))
                return false;
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = uInt(n);
        while (stream.avail_in > 0 && !ended) {
            stream.next_out = reinterpret_cast<Bytef*>(block.data());
            stream.avail_out = uInt(block.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return damaged();
            const qint64 produced = block.size() - qint64(stream.avail_out);
            done += quint64(produced);
            // The directory's size is the limit: a stream that inflates further is damaged.
            if (done > e.size)
                return damaged();
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.constData()), size_t(produced));
            if (produced > 0 && !put(block.constData(), produced))
                return false;
            ended = rc == Z_STREAM_END;
            if (rc == Z_BUF_ERROR && produced == 0)
                break;  // needs more input
        }
    }
    // Output still held back by the inflater once all input is in.
    while (!ended && !stored) {
        stream.next_out = reinterpret_cast<Bytef*>(block.data());
        stream.avail_out = uInt(block.size());
        const int rc = inflate(&stream, Z_FINISH);
        const qint64 produced = block.size() - qint64(stream.avail_out);
        done += quint64(produced);
        if (done > e.size || (rc != Z_STREAM_END && (rc != Z_OK && rc != Z_BUF_ERROR)) ||
            (rc != Z_STREAM_END && produced == 0))
            return damaged();
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.constData()), size_t(produced));
        if (produced > 0 && !put(block.constData(), produced))
            return false;
        ended = rc == Z_STREAM_END;
    }
    if (done != e.size)
        return damaged();
    if (quint32(crc) != e.crc) {
        d->error = QStringLiteral("entry %1 fails its checksum").arg(e.name);
        return false;
    }
    return true;
}

QString ZipReader::errorString() const
{
    return d->error;
}

// Deflates an entry's data on a thread of its own and writes the compressed bytes into the open
// (raw) entry. The caller's thread only queues chunks; while the queue is full it waits, so
// memory stays at a few chunks whatever the entry's size. Only this thread touches the archive
// until finish() has joined it.
class BackgroundDeflate {
public:
    BackgroundDeflate(zipFile zip, int level) : m_zip(zip)
    {
        m_ok =
            deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!m_ok)
            m_error = QStringLiteral("cannot start the compression");
        m_thread = std::thread([this] { run(); });
    }
    ~BackgroundDeflate()
    {
        if (m_thread.joinable())
            finish();
    }

    // false once the compressing thread has failed; the caller stops writing then
    bool push(const char* data, size_t size)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [this] { return m_queue.size() < kMaxQueued || !m_ok; });
        if (!m_ok)
            return false;
        m_queue.emplace_back(data, size);
        m_ready.notify_one();
        return true;
    }
    // Ends the stream and waits for the thread; then crc() and size() describe the data.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_ready.notify_one();
        }
        m_thread.join();
        return m_ok;
    }
    uLong crc() const { return m_crc; }
    quint64 size() const { return m_size; }
    QString errorString() const { return m_error; }

private:
    static constexpr size_t kMaxQueued = 4;

    void run()
    {
        std::string out(256 * 1024, '\0');
        for (;;) {
            std::string chunk;
            bool last = false;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_closing; });
                if (!m_queue.empty()) {
                    chunk = std::move(m_queue.front());
                    m_queue.pop_front();
                } else {
                    last = true;
                }
                m_space.notify_one();
            }
            if (!ok()) {
                if (last)
                    break;
                continue;  // drain until closed, so that push() never waits for nothing
            }
            m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
            m_size += chunk.size();
            m_stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
            m_stream.avail_in = uInt(chunk.size());
            const int flush = last ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
                m_stream.avail_out = uInt(out.size());
                rc = deflate(&m_stream, flush);
                const size_t produced = out.size() - m_stream.avail_out;
                if (rc == Z_STREAM_ERROR ||
                    (produced &&
                     zipWriteInFileInZip(m_zip, out.data(), unsigned(produced)) != ZIP_OK)) {
                    fail(QStringLiteral("write failed"));
                    break;
                }
            } while (m_stream.avail_out == 0 || (last && rc != Z_STREAM_END));
            if (last)
                break;
        }
        deflateEnd(&m_stream);
    }
    bool ok()
    {
        std::lock_guard lock(m_mutex);
        return m_ok;
    }
    void fail(const QString& message)
    {
        std::lock_guard lock(m_mutex);
        m_ok = false;
        m_error = message;
        m_space.notify_all();
    }

    zipFile m_zip;
    z_stream m_stream{};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<std::string> m_queue;
    bool m_closing = false;
    bool m_ok = true;
    QString m_error;
    uLong m_crc = crc32(0, nullptr, 0);
    quint64 m_size = 0;
};

struct ZipWriter::Private {
    QIODevice* device;
    zipFile zip = nullptr;
    bool inEntry = false;
    bool entryZip64 = false;
    quint64 entrySize = 0;  // bytes written into the open entry
    QString entryName;
    quint64 entryCount = 0;
    std::unique_ptr<BackgroundDeflate> background;
    QString error;
};

ZipWriter::ZipWriter(QIODevice* device) : d(std::make_unique<Private>())
{
    d->device = device;
}

ZipWriter::~ZipWriter()
{
    if (d->zip)
        zipClose(d->zip, nullptr);
}

bool ZipWriter::open()
{
    zlib_filefunc64_def f = deviceFunctions(d->device);
    d->zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &f);
    if (!d->zip)
        d->error = QStringLiteral("cannot start the archive");
    return d->zip != nullptr;
}

bool ZipWriter::beginEntry(const QByteArray& name, const EntryOptions& options)
{
    if (!d->zip || d->inEntry) {
        d->error = QStringLiteral("archive not ready for entry %1").arg(QString::fromUtf8(name));
        return false;
    }
    zip_fileinfo info{};
    const QDateTime when =
        options.modified.isValid() ? options.modified : QDateTime::currentDateTime();
    const QDate date = when.date();
    const QTime time = when.time();
    info.tmz_date.tm_year = uInt(qMax(date.year(), 1980));
    info.tmz_date.tm_mon = uInt(date.month() - 1);
    info.tmz_date.tm_mday = uInt(date.day());
    info.tmz_date.tm_hour = uInt(time.hour());
    info.tmz_date.tm_min = uInt(time.minute());
    info.tmz_date.tm_sec = uInt(time.second());
    const quint32 mode = options.unixMode ? options.unixMode : 0100644;
    info.external_fa = uLong(mode) << 16;
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    const int method = options.level == 0 ? 0 : Z_DEFLATED;
    // In the background the entry is opened raw: our thread deflates, minizip only stores.
    const bool background = options.background && method == Z_DEFLATED;
    const int rc = zipOpenNewFileInZip4_64(
        d->zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method, options.level,
        background ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
        (3 << 8) | (options.zip64 ? 45 : 20), ascii ? 0 : 0x800, options.zip64 ? 1 : 0);
    if (rc != ZIP_OK) {
        d->error = QStringLiteral("cannot write entry %1").arg(QString::fromUtf8(name));
        return false;
    }
    d->inEntry = true;
    d->entryZip64 = options.zip64;
    d->entrySize = 0;
    d->entryName = QString::fromUtf8(name);
    ++d->entryCount;
    if (background)
        d->background = std::make_unique<BackgroundDeflate>(d->zip, options.level);
    return true;
}

bool ZipWriter::write(const char* data, qint64 size)
{
    d->entrySize += quint64(size);
    if (d->background) {
        if (d->background->push(data, size_t(size)))
            return true;
        d->background->finish();
        d->error =
            QStringLiteral("%1: %2").arg(d->background->errorString(), d->device->errorString());
        return false;
    }
    while (size > 0) {
        const unsigned chunk = unsigned(qMin<qint64>(size, 1 << 30));
        if (zipWriteInFileInZip(d->zip, data, chunk) != ZIP_OK) {
            d->error = QStringLiteral("write failed: %1").arg(d->device->errorString());
            return false;
        }
        data += chunk;
        size -= chunk;
    }
    return true;
}

bool ZipWriter::endEntry()
{
    d->inEntry = false;
    // Without zip64 minizip writes such an entry's sizes cut to 32 bits and reports success:
    // the archive would be damaged.
    if (!d->entryZip64 && d->entrySize >= 0xFFFFFFFFu) {
        if (d->background) {
            const std::unique_ptr<BackgroundDeflate> bg = std::move(d->background);
            bg->finish();
            zipCloseFileInZipRaw64(d->zip, bg->size(), bg->crc());
        } else {
            zipCloseFileInZip(d->zip);
        }
        d->error = QStringLiteral("entry %1 has 4 GiB or more: it needs zip64").arg(d->entryName);
        return false;
    }
    if (d->background) {
        const std::unique_ptr<BackgroundDeflate> bg = std::move(d->background);
        const bool done = bg->finish();
        if (!done || zipCloseFileInZipRaw64(d->zip, bg->size(), bg->crc()) != ZIP_OK) {
            d->error = QStringLiteral("write failed: %1").arg(d->device->errorString());
            return false;
        }
        return true;
    }
    if (zipCloseFileInZip(d->zip) != ZIP_OK) {
        d->error = QStringLiteral("write failed: %1").arg(d->device->errorString());
        return false;
    }
    return true;
}

bool ZipWriter::addEntry(const QByteArray& name, const char* data, qint64 size,
                         const EntryOptions& options)
{
    return beginEntry(name, options) && write(data, size) && endEntry();
}

namespace {

// minizip closes an archive of 65,535 entries or more with the end record's 16-bit counts at
// their 0xFFFF placeholder but without the zip64 end records that give the real count (it adds
// them only past 4 GiB), so that readers stop at 65,535 or refuse the archive. The end record,
// the last 22 bytes, is replaced by the zip64 end record, its locator and the end record again.
// The device may be write-only: the directory's place and size come from the write positions.
bool addZip64End(QIODevice* device, quint64 entries, qint64 centralOffset)
{
    constexpr qint64 kEnd = 22;
    const qint64 zip64End = device->pos() - kEnd;
    const qint64 centralSize = zip64End - centralOffset;
    if (centralSize < 0 || quint64(zip64End) >= 0xffffffffu)
        return centralSize >= 0;  // past 4 GiB minizip wrote the zip64 records itself
    QByteArray out;
    const auto put = [&out](quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    put(0x06064b50, 4);
    put(44, 8);  // the size of the rest of this record
    put((3 << 8) | 45, 2);
    put(45, 2);
    put(0, 4);
    put(0, 4);
    put(entries, 8);
    put(entries, 8);
    put(quint64(centralSize), 8);
    put(quint64(centralOffset), 8);
    put(0x07064b50, 4);
    put(0, 4);
    put(quint64(zip64End), 8);
    put(1, 4);
    put(0x06054b50, 4);
    put(0, 4);
    put(0xffff, 2);
    put(0xffff, 2);
    put(quint64(centralSize), 4);
    put(quint64(centralOffset), 4);
    put(0, 2);
    return device->seek(zip64End) && device->write(out) == out.size();
}

}  // namespace

bool ZipWriter::finish()
{
    // Every entry has been written: the directory starts here.
    const qint64 centralOffset = d->device->pos();
    const int rc = zipClose(d->zip, nullptr);
    d->zip = nullptr;
    if (rc != ZIP_OK ||
        (d->entryCount >= 0xFFFF && !addZip64End(d->device, d->entryCount, centralOffset))) {
        d->error = QStringLiteral("write failed: %1").arg(d->device->errorString());
        return false;
    }
    return true;
}

QString ZipWriter::errorString() const
{
    return d->error;
}

}  // namespace sw::zip
