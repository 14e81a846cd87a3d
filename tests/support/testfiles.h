// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing whole files, as many suites check the exact bytes a program wrote.
namespace testsupport {

// The file's bytes, or "<missing>" when it cannot be read, so that a comparison with the
// expected content fails with a message that says why.
QByteArray readAll(const QString& path);

// Writes `data` as the whole file; false when the file cannot be written in full.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& data);

// Copies the shipped examples (definitions, templates, table) as they are into the folder `to`,
// created when missing, each writable by its owner: their definitions name their table and
// template relative to themselves, and a report is saved over its template. False when there
// were none or a copy failed.
[[nodiscard]] bool copyExamples(const QString& to);

}  // namespace testsupport
