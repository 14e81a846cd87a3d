// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <string>

namespace sw::db {

/*
 * Text of a table in its 8-bit (or DOS double-byte) code page, turned into UTF-8. Single-byte code
 * pages go through a 256-entry table built once with iconv, so decoding a record costs a lookup per
 * byte; double-byte code pages go through iconv for each value. An empty name means the system's
 * 8-bit encoding.
 */
class CodePage {
public:
    explicit CodePage(const QByteArray& iconvName = {});
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    QByteArray name() const { return m_name; }
    // Appends the UTF-8 form of bytes [data, data+size) to out.
    void appendUtf8(const char* data, int size, std::string& out) const;
    QString toUnicode(const QByteArray& bytes) const;
    // For writers: the code page's bytes of text ('?' for what it cannot show).
    QByteArray fromUnicode(const QString& text) const;

    // iconv name of a dBASE language driver id ("" when 0 or unknown).
    static QByteArray forLanguageDriver(quint8 id);
    // dBASE language driver id for a Windows/DOS code page number (0 when there is none).
    static quint8 languageDriverFor(int codePage);

private:
    QByteArray m_name;
    bool m_singleByte = false;
    bool m_system = false;
    std::array<std::string, 256> m_table;
    void* m_iconv = nullptr;  // iconv_t for double-byte code pages
};

}  // namespace sw::db
