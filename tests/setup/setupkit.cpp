// SPDX-License-Identifier: MIT
#include "setupkit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "dialogs/messagebox.h"
#include "zip/ziparchive.h"

// Builds the whole archive in a QBuffer, and any failure of open, addEntry or finish ends the test
// program with qFatal, so a caller never receives a partial archive.
QByteArray makeZip(const QList<ZipItem>& items)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sw::zip::ZipWriter writer(&buffer);
    if (!writer.open())
        qFatal("zip writer");
    for (const ZipItem& item : items) {
        sw::zip::ZipEntryOptions options;
        // Each item's timestamp and mode are passed through unchanged; a unixMode of 0 is left to
        // the writer, which the header describes as a regular 0644 file.
        options.modified = item.modified;
        options.unixMode = item.unixMode;
        if (!writer.addEntry(item.name, item.data.constData(), item.data.size(), options))
            qFatal("zip entry");
    }
    if (!writer.finish())
        qFatal("zip finish");
    // The bytes are read only after finish(), so the returned archive includes everything the
    // writer emits on finishing.
    return buffer.data();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!testsupport::writeFile(path, data))
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray pluginBytes(const QString& variant, const QString& file)
{
    const QByteArray bytes = readAll(QStringLiteral(SW_PLUGIN_DIR "/") + variant + u'/' + file);
    if (bytes.isEmpty())
        qFatal("missing fixture %s/%s", qPrintable(variant), qPrintable(file));
    return bytes;
}

QList<ZipItem> packageItems(const QString& variant, const QList<ZipItem>& extra)
{
    QList<ZipItem> items;
    // The three libraries keep their package spelling and get mode 0755; the entries in `extra`
    // are appended after them in the order given.
    for (const char* file : {"ZORPLM7.DLL", "FXKFilt.dll", "FXKLib.DLL"})
        items.append({QByteArray(file), pluginBytes(variant, QString::fromLatin1(file)), 0755});
    items.append(extra);
    return items;
}

Sandbox::Sandbox()
{
    QDir().mkpath(temp());
    const QString system32 = windows() + QStringLiteral("/system32");
    QDir().mkpath(system32);
    QFile::copy(QStringLiteral(SW_REGSVR32), system32 + QStringLiteral("/REGSVR32.EXE"));
    const QList<QPair<QByteArray, QByteArray>> set = {
        {"TEMP", QFile::encodeName(temp())},
        {"WINDIR", QFile::encodeName(windows())},
        {"REGSVR_LOG", QFile::encodeName(path(QStringLiteral("regsvr.log")))},
        {"REGSVR_EXIT", "0"}};
    // Each variable's old value is saved before it is overwritten; qgetenv gives a null QByteArray
    // for an unset variable, and the destructor turns that back into an unset variable instead of
    // an empty one.
    for (const auto& [name, value] : set) {
        m_saved.append({name, qgetenv(name.constData())});
        qputenv(name.constData(), value);
    }
}

Sandbox::~Sandbox()
{
    for (const auto& [name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QStringList Sandbox::registrations() const
{
    // No log yet: nothing was registered.
    const QString file = path(QStringLiteral("regsvr.log"));
    if (!QFileInfo::exists(file))
        return {};
    return QString::fromLocal8Bit(readAll(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void Sandbox::stagePayload(const QByteArray& zip) const
{
    QDir().mkpath(work());
    // Only the owner may read, write or enter the work folder.
    QFile::setPermissions(work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(work() + QStringLiteral("FXK.zip"), zip);
}

Prompts::Prompts()
{
    // The hook captures this, so a Prompts must outlive every box shown while it is installed; the
    // destructor clears the hook. Queued answers are used front first, and once the queue is empty
    // sw::safeAnswer picks the reply from the offered buttons.
    setup::setPromptHook(
        [this](const QString& caption, const QString& text, QMessageBox::StandardButtons buttons) {
            boxes.append({caption, text, buttons});
            if (!answers.isEmpty())
                return answers.takeFirst();
            return int(sw::safeAnswer(buttons));
        });
}

Prompts::~Prompts()
{
    setup::setPromptHook({});
}

QStringList Prompts::texts() const
{
    QStringList result;
    for (const Box& b : boxes)
        result.append(b.text);
    return result;
}
