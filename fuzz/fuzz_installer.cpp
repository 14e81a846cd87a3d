// SPDX-License-Identifier: MIT
// An installer file: its trailer, then the package archive before it, every entry extracted.
#include <QBuffer>
#include <QFile>

#include "fuzzsupport.h"
#include "setup/payload.h"
#include "zip/ziparchive.h"

namespace {

// Takes an extracted entry and throws it away: a bomb must not fill the memory of the run.
class NullDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile("INSTALLER", data, size);
    const setup::Result<qint32> length = setup::ReadTrailer(path);
    if (!length.ok())
        return 0;  // no installer: the program would say so and end
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() - *length - 8))
        return 0;
    QByteArray payload = file.readAll();  // the archive with the trailer behind it
    QBuffer archive(&payload);
    archive.open(QIODevice::ReadOnly);
    sw::zip::ZipReader reader(&archive);
    if (!reader.open())
        return 0;
    NullDevice sink;
    sink.open(QIODevice::WriteOnly);
    for (int i = 0; i < int(reader.entries().size()); ++i)
        (void)reader.extract(i, &sink);
    return 0;
}
