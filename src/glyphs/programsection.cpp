// SPDX-License-Identifier: MIT
#include "glyphs/programsection.h"

#include <QFile>
#include <QtEndian>
#include <optional>

namespace glyphs {

namespace {

constexpr qint64 kElfHeaderSize = 64;
constexpr qint64 kSectionHeaderSize = 64;
constexpr quint32 kNoBits = 8;                 // a section that has no bytes in the file
constexpr qint64 kMaxNameTable = 1024 * 1024;  // section names of any real program fit easily

// Reads exactly `size` bytes at `offset`, or returns an empty array. The range test subtracts
// instead of adding, so a huge offset plus size cannot overflow, and a short read also counts as
// failure.
QByteArray readAt(QIODevice& file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset > file.size() || size > file.size() - offset)
        return {};
    if (!file.seek(offset))
        return {};
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return {};
    return bytes;
}

// Decodes a little-endian T at `offset`; every caller passes an offset whose field lies inside the
// bytes it checked.
template <typename T>
T field(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

}  // namespace

QByteArray readElfSection(QIODevice& file, const QByteArray& name, qint64 maxSize)
{
    const QByteArray header = readAt(file, 0, kElfHeaderSize);
    static const QByteArray magic(
        "\x7f"
        "ELF",
        4);
    if (header.size() != kElfHeaderSize || !header.startsWith(magic))
        return {};
    // Bytes 4 and 5 of the ELF identification give the class and the byte order; any other layout
    // is refused rather than read with the wrong field widths.
    if (header.at(4) != 2 || header.at(5) != 1)  // 64-bit, little-endian
        return {};
    const quint64 sectionTable = field<quint64>(header, 0x28);
    const quint16 entrySize = field<quint16>(header, 0x3A);
    const quint16 sectionCount = field<quint16>(header, 0x3C);
    const quint16 namesIndex = field<quint16>(header, 0x3E);
    // A zero count, or a names index past the table, would make the lookups below read outside
    // `table`.
    if (entrySize != kSectionHeaderSize || sectionCount == 0 || namesIndex >= sectionCount ||
        sectionTable > quint64(file.size()))
        return {};
    const QByteArray table =
        readAt(file, qint64(sectionTable), qint64(sectionCount) * kSectionHeaderSize);
    if (table.isEmpty())
        return {};

    // Gives one section's file contents, or nothing when it has no file bytes, is larger than
    // `limit`, or lies past the file end. Offsets 4, 24 and 32 of a section header hold its type,
    // file offset and size.
    auto sectionBytes = [&](quint16 index, qint64 limit) -> std::optional<QByteArray> {
        const qsizetype at = qsizetype(index) * kSectionHeaderSize;
        if (field<quint32>(table, at + 4) == kNoBits)
            return std::nullopt;
        const quint64 offset = field<quint64>(table, at + 24);
        const quint64 size = field<quint64>(table, at + 32);
        if (size > quint64(limit) || offset > quint64(file.size()))
            return std::nullopt;
        QByteArray bytes = readAt(file, qint64(offset), qint64(size));
        if (bytes.size() != qsizetype(size))
            return std::nullopt;
        return bytes;
    };

    const std::optional<QByteArray> names = sectionBytes(namesIndex, kMaxNameTable);
    if (!names)
        return {};
    for (quint16 i = 0; i < sectionCount; ++i) {
        const quint32 nameOffset = field<quint32>(table, qsizetype(i) * kSectionHeaderSize);
        if (nameOffset >= quint32(names->size()))
            continue;
        // A name must end at a zero inside the names table; one that runs off its end is skipped.
        const qsizetype end = names->indexOf('\0', nameOffset);
        if (end < 0)
            continue;
        if (names->mid(nameOffset, end - nameOffset) != name)
            continue;
        // The first section with the name decides: if it is too large or has no bytes, the result
        // is empty even when a later section shares the name.
        return sectionBytes(i, maxSize).value_or(QByteArray());
    }
    return {};
}

QByteArray readElfSection(const QString& path, const QByteArray& name, qint64 maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readElfSection(file, name, maxSize);
}

}  // namespace glyphs
