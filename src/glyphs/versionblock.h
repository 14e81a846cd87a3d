// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// A program's version block in the Windows binary layout (a VS_VERSIONINFO tree: nodes of
// length, value length, type, UTF-16 key and value, children aligned to 4 bytes), as resource
// compilers write it and version readers look values up in it.
namespace glyphs {

struct VersionBlockContents {
    quint16 fileVersion[4] = {0, 0, 0, 0};  // major, minor, release, build
    quint16 productVersion[4] = {0, 0, 0, 0};
    quint32 fileFlags = 0;
    quint32 fileOs = 0x00000004;    // 32-bit Windows
    quint32 fileType = 0x00000001;  // application
    quint16 language = 0;
    quint16 codePage = 0;
    // One string table under the key of `language` and `codePage` (8 upper-case hex digits).
    QList<QPair<QString, QString>> strings;
};

// The block's bytes.
QByteArray writeVersionBlock(const VersionBlockContents& contents);

// Looks a value up by a path of keys separated by "\" (no leading one), such as
// "StringFileInfo\040E04E2\FileVersion"; keys match without regard to case. The value is the
// text up to its terminating zero. Nothing is found in a damaged block: every length is checked
// against the bytes that hold it.
std::optional<QString> queryVersionValue(QByteArrayView block, const QString& path);

// Where the running program keeps its block: a section of this name in its own file.
inline constexpr char kVersionSectionName[] = "sw_versioninfo";

}  // namespace glyphs
