// SPDX-License-Identifier: MIT
#include "core/programoptions.h"

#include <QCoreApplication>
#include <cstdio>

#include "core/suiteversion.h"

namespace sw {

QString suiteVersion()
{
    return QStringLiteral(SW_SUITE_VERSION);
}

QString helpText(const ProgramUsage& program)
{
    // With name "SHEETFILL" and usage "DEFINITION.pr" the first line reads "Usage: SHEETFILL [--]
    // DEFINITION.pr"; a program that takes no arguments shows only its name.
    const QString synopsis = program.usage.isEmpty()
                                 ? program.name
                                 : program.name + QStringLiteral(" [--] ") + program.usage;
    QString text = QStringLiteral(
                       "Usage: %1\n"
                       "       %2 --help | --version\n"
                       "%3\n"
                       "\n"
                       "  --help     show this text and exit\n"
                       "  --version  show the version and exit\n")
                       .arg(synopsis, program.name, program.summary);
    // The "--" line appears only when the synopsis offers "[--]".
    if (!program.usage.isEmpty())
        text += QStringLiteral(
            "  --         take the arguments that follow as they are, also "
            "those\n             that start with \"-\"\n");
    return text + QStringLiteral("\nSheetwise %1\n").arg(suiteVersion());
}

QString versionText(const ProgramUsage& program)
{
    // The first line is the suite's release, the same for every program.
    QString text = QStringLiteral("%1 (Sheetwise) %2\n").arg(program.name, suiteVersion());
    if (!program.versionNote.isEmpty())
        text += program.versionNote + QLatin1Char('\n');
    return text;
}

std::optional<int> answerHelpOrVersion(int argc, char** argv, const ProgramUsage& program)
{
    // Only argv[1] is looked at; "--help" in a later position is left to the program as an
    // ordinary argument.
    if (argc < 2)
        return std::nullopt;
    // Compared as raw bytes, so no application object is needed yet.
    const QByteArray first = argv[1];
    if (first != "--help" && first != "--version")
        return std::nullopt;
    const QByteArray text =
        (first == "--help" ? helpText(program) : versionText(program)).toLocal8Bit();
    // Written in the locale's 8-bit encoding and flushed here, because the caller exits straight
    // after with the returned 0.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

QStringList programArguments(QStringList arguments)
{
    // Only the first "--" is removed: ["--", "--", "x"] gives ["--", "x"].
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--"))
        arguments.removeFirst();
    return arguments;
}

QStringList programArguments()
{
    // mid(1) drops the program name; QCoreApplication::arguments needs the application object to
    // exist.
    return programArguments(QCoreApplication::arguments().mid(1));
}

}  // namespace sw
