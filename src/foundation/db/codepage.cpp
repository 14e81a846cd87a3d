// SPDX-License-Identifier: MIT
#include <iconv.h>

#include <cerrno>

#include "db/codepage_p.h"

namespace sw::db {

namespace {

// One row of kDrivers: a language driver id and its code page number.
struct DriverEntry {
    quint8 id;
    int codePage;
};

// Language driver ids of dBASE and FoxPro headers (byte 29) and the code page each stands for.
constexpr DriverEntry kDrivers[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},   {0x09, 437},
    {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},   {0x10, 850},
    {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},   {0x16, 850},
    {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},   {0x1C, 863},
    {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},   {0x25, 850},
    {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},   {0x4F, 950},
    {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},   {0x78, 950},
    {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},
    {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},  {0xCC, 1257},
};

// Mac code pages get their iconv names. Every other number becomes "CP" plus the number, so 1252
// becomes "CP1252".
QByteArray iconvNameFor(int codePage)
{
    switch (codePage) {
    case 10000: return "MACINTOSH";
    case 10006: return "MACGREEK";
    case 10007: return "MACCYRILLIC";
    case 10029: return "MACCENTRALEUROPE";
    default: return "CP" + QByteArray::number(codePage);
    }
}

// These code pages use multi-byte sequences, which a per-byte table cannot decode, so they get an
// iconv handle instead.
bool isDoubleByte(const QByteArray& name)
{
    return name == "CP932" || name == "CP936" || name == "CP949" || name == "CP950";
}

}  // namespace

// Picks one of three modes: the system encoding (empty name, or a name iconv does not know), a
// 256-entry table (single-byte), or a kept iconv handle (double-byte).
CodePage::CodePage(const QByteArray& iconvName) : m_name(iconvName)
{
    if (m_name.isEmpty()) {
        m_system = true;
        return;
    }
    if (!isDoubleByte(m_name)) {
        // If iconv does not know the name, this open fails and control falls through to the second
        // open below, which fails in turn and sets m_system.
        iconv_t cd = iconv_open("UTF-8", m_name.constData());
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            m_singleByte = true;
            for (int b = 0; b < 256; ++b) {
                char in = char(b);
                char out[8];
                char* inPtr = &in;
                size_t inLeft = 1;
                char* outPtr = out;
                size_t outLeft = sizeof out;
                // Resetting the state before each byte makes every byte convert on its own, with
                // nothing carried over from the one before.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // A single byte that iconv refuses, whether invalid or an incomplete sequence,
                // maps to the replacement character.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
                    m_table[b] = "\xEF\xBF\xBD";  // U+FFFD for bytes the code page leaves undefined
                else
                    m_table[b].assign(out, outPtr - out);
            }
            iconv_close(cd);
            return;
        }
    }
    iconv_t cd = iconv_open("UTF-8", m_name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        m_system = true;  // unknown to iconv: read as the system encoding rather than fail
    else
        m_iconv = cd;
}

CodePage::~CodePage()
{
    if (m_iconv)
        iconv_close(static_cast<iconv_t>(m_iconv));
}

void CodePage::appendUtf8(const char* data, int size, std::string& out) const
{
    // Bytes below 0x80 are copied straight through, and only bytes from 0x80 up go through the
    // table.
    if (m_singleByte) {
        for (int i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (c < 0x80)
                out.push_back(char(c));
            else
                out.append(m_table[c]);
        }
        return;
    }
    if (m_iconv) {
        iconv_t cd = static_cast<iconv_t>(m_iconv);
        // The state is reset at the start of each call, so a sequence cut short in an earlier
        // value does not carry into this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(data);
        size_t inLeft = size_t(size);
        char buffer[1024];
        // E2BIG only means the 1024-byte buffer is full: its contents are appended and the loop
        // goes on. Any other error appends one replacement character and skips one input byte.
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (r == size_t(-1) && errno != E2BIG) {
                out.append("\xEF\xBF\xBD");  // skip one undecodable byte
                ++inPtr;
                --inLeft;
            }
        }
        return;
    }
    // System mode: the bytes are decoded by Qt's local 8-bit codec.
    const QByteArray utf8 = QString::fromLocal8Bit(data, size).toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
}

QString CodePage::toUnicode(const QByteArray& bytes) const
{
    if (m_system)
        return QString::fromLocal8Bit(bytes);
    std::string out;
    appendUtf8(bytes.constData(), int(bytes.size()), out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QByteArray CodePage::fromUnicode(const QString& text) const
{
    if (m_system)
        return text.toLocal8Bit();
    // The //TRANSLIT suffix asks iconv to write an approximation of a character the code page
    // lacks. A character that still cannot be written becomes '?'.
    const QByteArray target = m_name + "//TRANSLIT";
    // The handle is opened for each call and closed at the end. If the target cannot be opened,
    // the text falls back to local 8-bit.
    iconv_t cd = iconv_open(target.constData(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toLocal8Bit();
    QByteArray in = text.toUtf8();
    QByteArray result;
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(buffer, outPtr - buffer);
        // Skips the lead byte and its continuation bytes (those of the form 10xxxxxx), so one
        // unwritable character gives exactly one '?'.
        if (r == size_t(-1) && errno != E2BIG) {
            result.append('?');
            // Skip the rest of the UTF-8 sequence that could not be written.
            do {
                ++inPtr;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    return result;
}

QByteArray CodePage::forLanguageDriver(quint8 id)
{
    // The first row with a matching id wins. An id of 0 or an unknown id gives an empty name,
    // which the constructor takes as the system encoding.
    for (const DriverEntry& e : kDrivers) {
        if (e.id == id)
            return iconvNameFor(e.codePage);
    }
    return {};
}

// Several ids stand for 1252 in kDrivers, so 1252 is singled out. For any other number, the first
// row in table order wins, and an unlisted code page gives 0.
quint8 CodePage::languageDriverFor(int codePage)
{
    // 0x57 is the id most writers put for the Windows ANSI code page.
    if (codePage == 1252)
        return 0x57;
    for (const DriverEntry& e : kDrivers) {
        if (e.codePage == codePage)
            return e.id;
    }
    return 0;
}

}  // namespace sw::db
