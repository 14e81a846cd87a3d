// SPDX-License-Identifier: MIT
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <new>

#include "workbook/packagerepair_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"
#include "zip/ziparchive.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// reading and writing the file

namespace detail {

// The package of a file into `next`; errors go to `error`.
WorkbookDocument::Status readPackage(const QString& path, WorkbookDocument::Private& next,
                                     QString& error)
{
    using Status = WorkbookDocument::Status;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot open the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    const QByteArray head = file.peek(8);
    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray(ole2, 8)) {
        error = QStringLiteral(
                    "%1 is an Excel 97-2003 workbook. Open it in a spreadsheet program and save it "
                    "as an Excel 2007 or later workbook (.xlsx) under the same name.")
                    .arg(path);
        return Status::WrongFormat;
    }
    zip::ZipReader reader(&file);
    if (!reader.open()) {
        error = QStringLiteral("%1 is not an Excel workbook or is damaged: %2")
                    .arg(path, reader.errorString());
        return Status::Damaged;
    }
    // sizes are checked before anything is inflated: a small file may unpack to gigabytes
    uint64_t total = 0;
    for (const zip::ZipEntry& e : reader.entries()) {
        std::string problem = inflateLimitProblem(e.compressedSize, e.size);
        total += e.size;
        if (problem.empty() && total > kMaxInflatedSize)
            problem = "with the parts before it, the workbook would inflate to more than " +
                      std::to_string(kMaxInflatedSize >> 20) + " MB";
        if (!problem.empty()) {
            error = QStringLiteral("%1: the workbook part %2 is refused: %3")
                        .arg(path, e.name, fromUtf8(problem));
            return Status::TooLarge;
        }
    }
    for (int i = 0; i < int(reader.entries().size()); ++i) {
        const zip::ZipEntry& e = reader.entries()[size_t(i)];
        if (e.name.endsWith(QLatin1Char('/')))
            continue;
        QByteArray data;
        if (!reader.read(i, &data)) {
            error = QStringLiteral("%1 is damaged: %2").arg(path, reader.errorString());
            return Status::Damaged;
        }
        if (e.name == QLatin1String("mimetype") &&
            data.startsWith("application/vnd.oasis.opendocument")) {
            error =
                QStringLiteral(
                    "%1 is an OpenDocument file. Open it in a spreadsheet program and save it as "
                    "an Excel 2007 or later workbook (.xlsx) under the same name.")
                    .arg(path);
            return Status::WrongFormat;
        }
        // the decoded name: one stored in the DOS code page or as broken UTF-8 is written
        // back as UTF-8, which other programs require of a flagged name
        const std::string name = toUtf8(e.name);
        std::string content(data.constData(), size_t(data.size()));
        data = QByteArray();
        if (isXmlPartName(name) && isUtf8Part(content))
            mendUtf8(content);
        if (!next.package.parts.count(name))
            next.package.order.push_back(name);
        next.package.parts[name] = std::move(content);
    }
    if (!next.package.parts.count("[Content_Types].xml")) {
        error = QStringLiteral("%1 is not an Excel workbook (an archive without workbook content)")
                    .arg(path);
        return Status::Damaged;
    }
    Status st = next.loadParts(path);
    if (st == Status::Ok)
        st = next.checkOtherParts(path);
    if (st != Status::Ok)
        error = next.error;
    return st;
}

}  // namespace detail

namespace {

// The replaced file's mode and owner go to the new one; the owner only where the user may
// give it (root), the group where the user belongs to it.
void keepModeAndOwner(QSaveFile& file, const QString& path)
{
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return;
    const int fd = file.handle();
    if (fd < 0)
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

namespace {

// Keeps the reason of the first failed write ("No space left on device"). QFile reports a write
// that stopped part way, as on a disk that fills up, as done with fewer bytes and without a
// reason, and forgets a reason once the device seeks again (the zip writer seeks back to complete
// each entry's header). So the file is written unbuffered, the rest of a short write is tried
// again to learn why it stops, and the first reason is kept.
class WorkbookSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    QString firstWriteError;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const qint64 written = QSaveFile::writeData(data + done, length - done);
            if (written <= 0) {
                if (firstWriteError.isEmpty())
                    firstWriteError = errorString();
                return -1;
            }
            done += written;
        }
        return done;
    }
};

// Gathers the zip writer's writes into blocks of 1 MB before they reach the file: a report with
// a sheet per record has tens of thousands of small entries, each a local header, its data and a
// header completed afterwards, which would each be a system call. A write back into the block
// not yet written (the completed header) lands in the block. A failure shows when the block is
// written, and the file keeps its reason.
class WriteBlocks : public QIODevice {
public:
    explicit WriteBlocks(QIODevice* out) : m_out(out) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    [[nodiscard]] bool writeBlock()
    {
        if (m_block.isEmpty())
            return true;
        if (m_out->pos() != m_blockStart && !m_out->seek(m_blockStart))
            return fail();
        if (m_out->write(m_block) != m_block.size())
            return fail();
        m_blockStart += m_block.size();
        m_block.clear();
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 at = pos();
        if (at < m_blockStart || at > m_blockStart + m_block.size()) {
            if (!writeBlock())
                return -1;
            m_blockStart = at;
        }
        const qint64 offset = at - m_blockStart;
        const qint64 over = std::min<qint64>(length, m_block.size() - offset);
        std::memcpy(m_block.data() + offset, data, size_t(over));
        m_block.append(data + over, length - over);
        m_size = std::max(m_size, at + length);
        if (m_block.size() >= kBlock && !writeBlock())
            return -1;
        return length;
    }

private:
    static constexpr qint64 kBlock = 1 << 20;
    bool fail()
    {
        setErrorString(m_out->errorString());
        m_block.clear();
        return false;
    }
    QIODevice* m_out;
    QByteArray m_block;
    qint64 m_blockStart = 0;
    qint64 m_size = 0;
};

// Sheets this small are deflated as they are written: a thread of their own costs more than
// they take to deflate.
bool smallSheet(const Sheet& s)
{
    size_t cells = 0;
    for (const Row& row : s.rows) {
        cells += row.cells.size();
        if (cells >= 4096)
            return false;
    }
    return true;
}

}  // namespace

namespace detail {

WorkbookDocument::Status writePackage(std::unique_ptr<WorkbookDocument::Private>& d,
                                      const QString& path)
{
    using Status = WorkbookDocument::Status;
    d->ensureSharedStringsPart();
    d->computeAllFormulas();  // before the sheets are written: a value may come from any sheet
    WorkbookSaveFile file(path);
    // Unbuffered: the zip writer hands over large blocks, and each failure is seen where it occurs.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        d->error =
            QStringLiteral("%1: cannot write the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    keepModeAndOwner(file, path);
    WriteBlocks blocks(&file);
    blocks.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    zip::ZipWriter writer(&blocks);
    bool ok = writer.open();
    std::unordered_map<std::string, Sheet*> worksheetOfPart;
    for (const auto& s : d->index.sheets)
        if (s->worksheet)
            worksheetOfPart[s->part] = s.get();
    for (size_t i = 0; ok && i < d->package.order.size(); ++i) {
        const std::string& name = d->package.order[i];
        const QByteArray zipName = QByteArray::fromStdString(name);
        const auto found = worksheetOfPart.find(name);
        Sheet* sheet = found == worksheetOfPart.end() ? nullptr : found->second;
        const auto sink = [&](const std::string& chunk) {
            ok = ok && writer.write(chunk.data(), qint64(chunk.size()));
        };
        // The big parts, sheets and shared strings, are deflated on the second core while their
        // XML is made, at level 3: a fifth faster than zlib's default for about 7% more bytes.
        zip::ZipEntryOptions bigPart;
        bigPart.background = true;
        bigPart.level = 3;
        if (sheet) {
            zip::ZipEntryOptions options = bigPart;
            options.background = !smallSheet(*sheet);
            ok = writer.beginEntry(zipName, options);
            d->writeSheet(*sheet, sink);
            ok = ok && writer.endEntry();
        } else if (name == d->package.sstPart) {
            ok = writer.beginEntry(zipName, bigPart);
            d->sst.write(sink);
            ok = ok && writer.endEntry();
        } else {
            const std::string data = d->partContent(name, false);
            ok = writer.addEntry(zipName, data.data(), qint64(data.size()));
        }
    }
    // The last buffered bytes are written out here, so that a disk that fills up with them
    // keeps the old file too.
    ok = ok && writer.finish() && blocks.writeBlock() && file.flush();
    if (!ok || !file.commit()) {
        // The device's own reason, taken before cancelWriting() puts its "canceled" in its place.
        const QString reason = !file.firstWriteError.isEmpty()        ? file.firstWriteError
                               : file.error() != QFileDevice::NoError ? file.errorString()
                                                                      : writer.errorString();
        file.cancelWriting();
        d->error = QStringLiteral("%1: cannot write the workbook: %2").arg(path, reason);
        return Status::FileError;
    }
    return Status::Ok;
}

}  // namespace detail

}  // namespace sw::xl
