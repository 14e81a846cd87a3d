// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include "workbook/officelock_p.h"

namespace sw::xl::calc {

namespace {

// The fields of the lock's line: "," separates, "\" escapes the next character, ";" ends it.
QStringList lockFields(const QString& text)
{
    // The list starts with one empty field, so text before the first comma lands in field 0 and an
    // empty line still yields one field. For example, "Ann\, B,ann,pc;" gives "Ann, B", "ann" and
    // "pc". A backslash that is the last character has nothing to escape, so it is kept as an
    // ordinary character.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size())
            fields.last() += text.at(++i);
        else if (c == QLatin1Char(','))
            fields.append(QString());
        else if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else
            fields.last() += c;
    }
    return fields;
}

// True when some running process has `mark` in its command line: the private office started
// with that profile passes it as an argument.
bool processUses(const QByteArray& mark)
{
    // Only directory names that parse as integers are process ids; entries such as "self" fail
    // toLongLong and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        // cmdline holds the arguments separated by NUL bytes, and contains() searches those raw
        // bytes. So the mark matches anywhere inside any argument. A process whose cmdline cannot
        // be opened, such as one that has just exited, counts as not using it.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
            return true;
    }
    return false;
}

}  // namespace

QString OfficeLock::describe() const
{
    // A blank office user name falls back to the system user, and if that is blank too, to a fixed
    // phrase.
    QString who = userName.trimmed().isEmpty() ? systemUser : userName;
    if (who.trimmed().isEmpty())
        who = QStringLiteral("an unknown user");
    QString text = QStringLiteral("locked by ") + who;
    if (!host.isEmpty())
        text += QStringLiteral(" on ") + host;
    if (!since.isEmpty())
        text += QStringLiteral(" since ") + since;
    return text + QStringLiteral(" (lock file ") + path + QStringLiteral(")");
}

OfficeLock readOfficeLock(const QString& documentPath)
{
    const QFileInfo document(documentPath);
    // For example, "/data/Book.xlsx" gives "/data/.~lock.Book.xlsx#".
    const QString lockPath =
        document.absolutePath() + QStringLiteral("/.~lock.") + document.fileName() + u'#';
    OfficeLock lock;
    QFile file(lockPath);
    // With no lock file, or one that cannot be opened, path stays empty, so exists() is false.
    if (!QFileInfo(lockPath).isFile() || !file.open(QIODevice::ReadOnly))
        return lock;
    lock.path = lockPath;
    // A lock line is short; anything longer is not read.
    const QStringList fields = lockFields(QString::fromUtf8(file.read(4096)));
    // Fields missing from a short line come back as empty strings instead of indexing past the
    // list.
    const auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    lock.userName = field(0);
    lock.systemUser = field(1);
    lock.host = field(2);
    lock.since = field(3);
    lock.profileUrl = field(4);
    return lock;
}

OfficeLock removeStaleOfficeLock(const QString& documentPath)
{
    OfficeLock lock = readOfficeLock(documentPath);
    if (!lock.exists())
        return lock;
    // Capture 1 is the uid written in the profile folder's name, and $ requires that folder to be
    // the last component.
    static const QRegularExpression ours(QStringLiteral("/sheetwise-calc-(\\d+)-\\d+-[^/]+$"));
    // A trailing slash is dropped so that the $ anchor and lastIndexOf below see the folder name
    // as the last component.
    const QString profile =
        lock.profileUrl.endsWith(QLatin1Char('/')) ? lock.profileUrl.chopped(1) : lock.profileUrl;
    const QRegularExpressionMatch match = ours.match(profile);
    // Only this machine's processes can be looked at.
    if (!match.hasMatch() || match.captured(1).toUInt() != ::getuid() ||
        (!lock.host.isEmpty() && lock.host != QSysInfo::machineHostName()))
        return lock;
    // Only the folder's own name is searched for, so it matches however an argument spells the
    // path in front of it.
    const QString name = profile.mid(profile.lastIndexOf(QLatin1Char('/')) + 1);
    if (processUses(name.toUtf8()))
        return lock;
    // If the file cannot be deleted, the lock as read is returned, so the caller still treats the
    // document as locked.
    if (!QFile::remove(lock.path))
        return lock;
    return OfficeLock();
}

}  // namespace sw::xl::calc
