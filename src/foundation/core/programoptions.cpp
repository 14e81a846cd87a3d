// SPDX-License-Identifier: MIT
#include "programoptions.h"

#include <QCoreApplication>
#include <cstdio>

#include "suiteversion.h"

namespace sw {

QString suiteVersion()
{
    return QStringLiteral(SW_SUITE_VERSION);
}

QString helpText(const ProgramUsage& program)
{
    return QStringLiteral("Usage: %1 [--] %2\n"
                          "       %1 --help | --version\n"
                          "%3\n"
                          "\n"
                          "  --help     show this text and exit\n"
                          "  --version  show the version and exit\n"
                          "  --         take the arguments that follow as they are, also those\n"
                          "             that start with \"-\"\n"
                          "\n"
                          "Sheetwise %4\n")
        .arg(program.name, program.usage, program.summary, suiteVersion());
}

QString versionText(const ProgramUsage& program)
{
    return QStringLiteral("%1 (Sheetwise) %2\n").arg(program.name, suiteVersion());
}

std::optional<int> answerHelpOrVersion(int argc, char** argv, const ProgramUsage& program)
{
    if (argc < 2)
        return std::nullopt;
    const QByteArray first = argv[1];
    if (first != "--help" && first != "--version")
        return std::nullopt;
    const QByteArray text =
        (first == "--help" ? helpText(program) : versionText(program)).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

QStringList programArguments(QStringList arguments)
{
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--"))
        arguments.removeFirst();
    return arguments;
}

QStringList programArguments()
{
    return programArguments(QCoreApplication::arguments().mid(1));
}

}  // namespace sw
