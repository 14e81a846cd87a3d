// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace glyphs {

// The contents of the section called `name` in a 64-bit little-endian ELF program file, at most
// `maxSize` bytes. Empty when the file is of another kind, has no such section, or is damaged
// (every offset and size is checked against the file before it is used).
QByteArray readElfSection(QIODevice& file, const QByteArray& name, qint64 maxSize = 65536);

// The same for the file at `path`; empty when it cannot be opened.
QByteArray readElfSection(const QString& path, const QByteArray& name, qint64 maxSize = 65536);

}  // namespace glyphs
