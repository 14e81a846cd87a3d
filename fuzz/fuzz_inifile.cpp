// SPDX-License-Identifier: MIT
// Report definitions and the settings and alias files: the INI reader, the definition reader and
// one write, which must read back as written.
#include <cstdlib>

#include "core/inifile.h"
#include "core/reportdefinition.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const sw::IniSnapshot ini =
        sw::IniSnapshot::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& section : ini.sectionNames()) {
        ini.keyNames(section);
        ini.sectionLines(section);
    }

    // The write needs a folder beside the file (its lock and temporary file).
    const fuzz::ScratchFolder folder;
    const QString path = folder.writeFile("report.pr", data, size);
    const sw::FillDefinition definition = sw::readFillDefinition(path);
    (void)definition;
    sw::IniFile file(path);
    const QString value = QStringLiteral("where A = 1");
    if (!file.writeString(QStringLiteral("SQL"), QStringLiteral("SQL"), value) ||
        file.readString(QStringLiteral("SQL"), QStringLiteral("SQL")) != value ||
        sw::IniSnapshot(path).readString(QStringLiteral("REPORT"), QStringLiteral("Name")) !=
            ini.readString(QStringLiteral("REPORT"), QStringLiteral("Name")))
        std::abort();  // a write must land where reads find it, and leave other keys alone
    return 0;
}
