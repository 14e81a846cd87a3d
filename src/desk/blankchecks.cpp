// SPDX-License-Identifier: MIT
#include "desk/blankchecks.h"

#include "core/ext2.h"
#include "desk/reportrules.h"

namespace desk {

namespace {
BlankCheck failed(int title, const QString& text)
{
    return {false, sw::catalogue(title), text};
}
}  // namespace

BlankCheck checkBlankBuilder(const BlankInputs& in)
{
    if (isNeverSaved(in.fileName))
        return failed(sw::kMsgAttention, sw::catalogue(sw::kMsgSaveTheReport));
    // A database text holding "FALSE" is what an unset flag left behind in old definitions.
    if (in.databaseText.isEmpty() || in.databaseText.contains(QLatin1String("FALSE")))
        return failed(sw::kMsgError, sw::catalogue(sw::kMsgEnterDatabasePath));
    const QString table = in.aliasMode ? in.tableText : sw::TrimSpaces(in.tableText);
    if (table.isEmpty())
        return failed(sw::kMsgError, sw::catalogue(sw::kMsgDatabaseNotDefined));
    if (in.templatePath.isEmpty())
        return failed(sw::kMsgError, QString());
    return {};
}

}  // namespace desk
