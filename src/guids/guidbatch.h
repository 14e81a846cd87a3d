// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUuid>
#include <functional>

namespace guids {

// The heading line that opens every batch.
QString batchHeading();

// GUIDs per batch, after the heading.
inline constexpr int kGuidsPerBatch = 8;

// The registry text form: 38 characters, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case. The
// first three groups are the 32-bit and the two 16-bit fields as numbers, the last two the eight
// single bytes in storage order.
QString guidText(const QUuid& guid);

// One answer of a GUID generator: the value, or the generator's error text.
struct NewGuid {
    QUuid value;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
using GuidGenerator = std::function<NewGuid()>;

// The platform's generator (random, version 4).
NewGuid platformGuid();

// Hands the heading and then kGuidsPerBatch GUID lines to appendLine, one at a time. The first
// failure of the generator stops the batch: the lines already handed over stay, and its error
// text is returned. An empty result means the whole batch was appended.
[[nodiscard]] QString appendBatch(const std::function<void(const QString& line)>& appendLine,
                                  const GuidGenerator& generator);

}  // namespace guids
