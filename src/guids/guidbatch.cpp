// SPDX-License-Identifier: MIT
#include "guids/guidbatch.h"

namespace guids {

QString batchHeading()
{
    return QStringLiteral("Here are some freshly-squeezed GUIDs");
}

QString guidText(const QUuid& guid)
{
    // QUuid keeps the same four fields as the registry form and writes them in the same order;
    // only the letters need raising.
    return guid.toString(QUuid::WithBraces).toUpper();
}

NewGuid platformGuid()
{
    return {QUuid::createUuid(), {}};
}

QString appendBatch(const std::function<void(const QString& line)>& appendLine,
                    const GuidGenerator& generator)
{
    appendLine(batchHeading());
    for (int i = 0; i < kGuidsPerBatch; ++i) {
        const NewGuid guid = generator();
        if (!guid.ok())
            return guid.error;
        appendLine(guidText(guid.value));
    }
    return {};
}

}  // namespace guids
