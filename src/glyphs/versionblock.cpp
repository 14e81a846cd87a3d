// SPDX-License-Identifier: MIT
#include "glyphs/versionblock.h"

#include <QtEndian>

namespace glyphs {

namespace {

constexpr int kHeaderSize = 6;  // length, value length, type: three 16-bit words
constexpr int kMaxDepth = 8;
constexpr quint16 kBinary = 0;
constexpr quint16 kText = 1;

void alignTo4(QByteArray& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.append('\0');
}

void appendWord(QByteArray& bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

void appendDword(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void appendUtf16z(QByteArray& bytes, const QString& text)
{
    for (QChar ch : text)
        appendWord(bytes, ch.unicode());
    appendWord(bytes, 0);
}

// One node. `value` is raw bytes; `valueLength` is what the header says (words for text).
// Offsets are relative to the start of the block, which is 4-aligned, so aligning the node's
// own bytes aligns it within the block as long as every node starts 4-aligned.
QByteArray node(const QString& key, quint16 type, const QByteArray& value, quint16 valueLength,
                const QList<QByteArray>& children)
{
    QByteArray bytes;
    appendWord(bytes, 0);  // length, patched below
    appendWord(bytes, valueLength);
    appendWord(bytes, type);
    appendUtf16z(bytes, key);
    alignTo4(bytes);
    bytes.append(value);
    for (const QByteArray& child : children) {
        alignTo4(bytes);
        bytes.append(child);
    }
    qToLittleEndian(static_cast<quint16>(bytes.size()), bytes.data());
    return bytes;
}

QByteArray textNode(const QString& key, const QString& value)
{
    QByteArray text;
    appendUtf16z(text, value);
    return node(key, kText, text, static_cast<quint16>(value.size() + 1), {});
}

quint32 high(const quint16 v[4])
{
    return (quint32(v[0]) << 16) | v[1];
}
quint32 low(const quint16 v[4])
{
    return (quint32(v[2]) << 16) | v[3];
}

// A parsed node header within a block.
struct Node {
    qsizetype begin = 0;
    qsizetype end = 0;  // begin + length
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype childrenBegin = 0;
};

quint16 wordAt(QByteArrayView block, qsizetype offset)
{
    return qFromLittleEndian<quint16>(block.data() + offset);
}

qsizetype align4(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

// Reads the node at `begin`, which must fit in [begin, limit). Fails on any length that points
// outside, a key without its terminating zero, or a value that overruns the node.
std::optional<Node> readNode(QByteArrayView block, qsizetype begin, qsizetype limit)
{
    if (begin < 0 || limit > block.size() || limit - begin < kHeaderSize)
        return std::nullopt;
    Node n;
    n.begin = begin;
    const quint16 length = wordAt(block, begin);
    if (length < kHeaderSize || length > limit - begin)
        return std::nullopt;
    n.end = begin + length;
    n.valueLength = wordAt(block, begin + 2);
    n.type = wordAt(block, begin + 4);
    qsizetype at = begin + kHeaderSize;
    for (;;) {
        if (at + 2 > n.end)
            return std::nullopt;
        const quint16 ch = wordAt(block, at);
        at += 2;
        if (ch == 0)
            break;
        n.key.append(QChar(ch));
    }
    n.valueBegin = qMin(align4(at), n.end);
    qsizetype valueBytes = n.type == kText ? qsizetype(n.valueLength) * 2 : n.valueLength;
    if (n.valueBegin + valueBytes > n.end) {
        // Some compilers count a text value in bytes rather than words; the text still ends at
        // its zero. A binary value must fit.
        if (n.type != kText)
            return std::nullopt;
        valueBytes = n.end - n.valueBegin;
    }
    n.valueEnd = n.valueBegin + valueBytes;
    n.childrenBegin = qMin(align4(n.valueBegin + valueBytes), n.end);
    return n;
}

std::optional<Node> findChild(QByteArrayView block, const Node& parent, const QString& key)
{
    qsizetype at = parent.childrenBegin;
    while (at + kHeaderSize <= parent.end) {
        const std::optional<Node> child = readNode(block, at, parent.end);
        if (!child)
            return std::nullopt;
        if (child->key.compare(key, Qt::CaseInsensitive) == 0)
            return child;
        // Every node is at least a header long, so this always moves on.
        at = align4(child->end);
    }
    return std::nullopt;
}

}  // namespace

QByteArray writeVersionBlock(const VersionBlockContents& c)
{
    QByteArray fixed;
    appendDword(fixed, 0xFEEF04BD);  // signature
    appendDword(fixed, 0x00010000);  // structure version 1.0
    appendDword(fixed, high(c.fileVersion));
    appendDword(fixed, low(c.fileVersion));
    appendDword(fixed, high(c.productVersion));
    appendDword(fixed, low(c.productVersion));
    appendDword(fixed, 0x3F);  // flags mask
    appendDword(fixed, c.fileFlags);
    appendDword(fixed, c.fileOs);
    appendDword(fixed, c.fileType);
    appendDword(fixed, 0);  // subtype
    appendDword(fixed, 0);  // date, high
    appendDword(fixed, 0);  // date, low

    const QString tableKey = QStringLiteral("%1%2")
                                 .arg(c.language, 4, 16, QLatin1Char('0'))
                                 .arg(c.codePage, 4, 16, QLatin1Char('0'))
                                 .toUpper();
    QList<QByteArray> strings;
    for (const auto& [key, value] : c.strings)
        strings.append(textNode(key, value));
    const QByteArray table = node(tableKey, kText, {}, 0, strings);
    const QByteArray stringInfo = node(QStringLiteral("StringFileInfo"), kText, {}, 0, {table});

    QByteArray translation;
    appendWord(translation, c.language);
    appendWord(translation, c.codePage);
    const QByteArray var = node(QStringLiteral("Translation"), kBinary, translation, 4, {});
    const QByteArray varInfo = node(QStringLiteral("VarFileInfo"), kText, {}, 0, {var});

    QByteArray block = node(QStringLiteral("VS_VERSION_INFO"), kBinary, fixed,
                            static_cast<quint16>(fixed.size()), {stringInfo, varInfo});
    alignTo4(block);
    return block;
}

std::optional<QString> queryVersionValue(QByteArrayView block, const QString& path)
{
    std::optional<Node> current = readNode(block, 0, block.size());
    if (!current || current->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    const QStringList keys = path.split(u'\\');
    if (keys.size() > kMaxDepth)
        return std::nullopt;
    for (const QString& key : keys) {
        current = findChild(block, *current, key);
        if (!current)
            return std::nullopt;
    }
    // The text up to its zero, within the node's value.
    QString value;
    for (qsizetype at = current->valueBegin; at + 2 <= current->valueEnd; at += 2) {
        const quint16 ch = wordAt(block, at);
        if (ch == 0)
            break;
        value.append(QChar(ch));
    }
    return value;
}

}  // namespace glyphs
