// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace sw {

namespace ini_detail {
struct Document;
}

/*
 * An INI file as read at one moment, parsed once: a group of reads (a whole definition, the
 * settings at start) is answered from one reading of the file instead of one per key. A missing
 * or unreadable file reads as an empty one. Reading rules are those of IniFile.
 */
class IniSnapshot {
public:
    explicit IniSnapshot(const QString& path);
    // The same rules over bytes already in memory.
    static IniSnapshot fromData(const QByteArray& data);

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    QStringList sectionLines(const QString& section) const;

private:
    IniSnapshot() = default;
    std::shared_ptr<const ini_detail::Document> d;
};

/*
 * One INI ("profile") file, read and written key by key with the rules the suite's files have
 * always followed: sections and keys match without regard to case, a rewritten key keeps its
 * place, a new key goes at the end of its section and a new section at the end of the file, an
 * empty string is the bare "key=", flags are "1"/"0". Every line a write does not change stays
 * byte for byte. Nothing is kept open or cached: each call opens the file, and each write is a
 * read-modify-write under an advisory lock that replaces the file atomically.
 *
 * Values are text in the locale's 8-bit encoding and are read whole, however long. A value
 * written back unchanged keeps its bytes, also where they were not valid in that encoding. A UTF-8
 * byte-order mark at the start of the file is skipped when reading and kept when writing. Where
 * a section or key occurs twice, the first occurrence wins. Each read below parses the file
 * afresh; read several keys through snapshot() to parse it once.
 */
class IniFile {
public:
    explicit IniFile(const QString& path);

    QString path() const { return m_path; }

    // The file as it is now, for a group of reads.
    IniSnapshot snapshot() const { return IniSnapshot(m_path); }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Read as an integer: any value but 0 is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Names in file order, first occurrence only.
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    // The section's "key=value" lines in file order (what a profile section read returns).
    QStringList sectionLines(const QString& section) const;

    // Each write reaches the disk before it returns. On failure errorString() names the file.
    [[nodiscard]] bool writeString(const QString& section, const QString& key,
                                   const QString& value);
    [[nodiscard]] bool writeInteger(const QString& section, const QString& key, int value);
    [[nodiscard]] bool writeBool(const QString& section, const QString& key, bool value);

    QString errorString() const { return m_errorString; }

    // How long a write waits for another writer's lock before it gives up (default 10 s).
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

private:
    bool fail(const QString& reason);

    QString m_path;
    QString m_errorString;
    int m_lockTimeoutMs = 10000;
};

}  // namespace sw
