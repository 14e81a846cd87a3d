// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace sw {

/*
 * One INI ("profile") file, read and written key by key with the rules the suite's files have
 * always followed: sections and keys match without regard to case, a rewritten key keeps its
 * place, a new key goes at the end of its section and a new section at the end of the file, an
 * empty string is the bare "key=", flags are "1"/"0". Every line a write does not change stays
 * byte for byte. Nothing is kept open or cached: each call opens the file, and each write is a
 * read-modify-write under an advisory lock that replaces the file atomically.
 *
 * Values are text in the locale's 8-bit encoding; reads are cut at 2047 characters. Where a
 * section or key occurs twice, the first occurrence wins.
 */
class IniFile {
public:
    explicit IniFile(const QString& path);

    QString path() const { return m_path; }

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
