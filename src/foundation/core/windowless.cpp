// SPDX-License-Identifier: MIT
#include "core/windowless.h"

#include <QByteArray>
#include <cstdio>

namespace sw {
namespace {

WindowlessSink& sink()
{
    static WindowlessSink instance;
    return instance;
}

// Set by chooseWindowless(), when the display could not be opened.
bool& chosenWindowless()
{
    static bool chosen = false;
    return chosen;
}

}  // namespace

bool isWindowless()
{
    if (chosenWindowless())
        return true;
    if (qEnvironmentVariable("SHEETWISE_BATCH") == QLatin1String("1"))
        return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void printWindowlessMessage(const QString& caption, const QString& text)
{
    // One message, one line of the log: a text of several lines is joined with " / ".
    QString joined = text;
    joined.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    joined.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (joined.endsWith(QLatin1Char('\n')))
        joined.chop(1);
    joined.replace(QLatin1Char('\n'), QLatin1String(" / "));
    const QString line = caption + QStringLiteral(": ") + joined;
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setWindowlessSink(WindowlessSink newSink)
{
    sink() = std::move(newSink);
}

void chooseWindowless()
{
    chosenWindowless() = true;
}

}  // namespace sw
