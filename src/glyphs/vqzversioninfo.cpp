// SPDX-License-Identifier: MIT
#include "glyphs/vqzversioninfo.h"

#include <QCoreApplication>

#include "glyphs/programsection.h"
#include "glyphs/versionblock.h"

namespace glyphs {

// An empty source falls back to reading the running program's own file; setLang then fills the
// fields at once.
TVqzVersionInfo::TVqzVersionInfo(QObject* owner, BlockSource source)
    : QObject(owner), m_source(source ? std::move(source) : BlockSource(&programVersionBlock))
{
    setLang(QStringLiteral("040E04E2"));
}

void TVqzVersionInfo::setLang(const QString& lang)
{
    m_lang = lang.left(8);
    ReadInfo();
}

QString TVqzVersionInfo::keyOf(TVersionType member)
{
    // Indexed by TVersionType, so this order must match the enum's.
    static const char* const keys[] = {
        "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
        "LegalTrademarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments",
    };
    return QLatin1String(keys[member]);
}

void TVqzVersionInfo::ReadInfo()
{
    const QByteArray block = m_source();
    if (block.isEmpty())
        return;  // no block: the fields keep what they held
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const auto member = static_cast<TVersionType>(i);
        const QString key = keyOf(member);
        // The path has the form StringFileInfo\<lang>\<key>; a value the block lacks is replaced
        // by the key itself.
        m_fields[i] =
            queryVersionValue(block, QStringLiteral("StringFileInfo\\") + m_lang + u'\\' + key)
                .value_or(key);
    }
}

QString TVqzVersionInfo::GetInfo(TVersionType member) const
{
    // std::array::at throws std::out_of_range for a member outside the ten fields.
    return m_fields.at(member);
}

QByteArray TVqzVersionInfo::programVersionBlock()
{
    // Any failure to open or parse the program's file yields an empty block, which ReadInfo treats
    // as no block.
    return readElfSection(QCoreApplication::applicationFilePath(), QByteArray(kVersionSectionName));
}

}  // namespace glyphs
