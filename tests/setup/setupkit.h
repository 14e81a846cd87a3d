// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "setup/prompt.h"
#include "testfiles.h"

// One entry of a test archive.
struct ZipItem {
    QByteArray name;
    QByteArray data;
    quint32 unixMode = 0;  // 0: a regular file 0644
    QDateTime modified = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
};

Q_DECLARE_METATYPE(ZipItem)

// A zip archive in memory.
QByteArray makeZip(const QList<ZipItem>& items);
// The bytes of a stand-in plug-in library ("named", "lower", "other", "bare").
QByteArray pluginBytes(const QString& variant, const QString& file);
// The three libraries of `variant` under their package names, then `extra`.
QList<ZipItem> packageItems(const QString& variant, const QList<ZipItem>& extra = {});
using testsupport::readAll;
// Writes the whole file, its folders made first; a file that cannot be written ends the test
// program, as the fixture it was meant to be is missing.
void writeFile(const QString& path, const QByteArray& data);

// A private TEMP, Windows folder with the stand-in REGSVR32.EXE, and registration log for one test;
// the environment comes back when it ends.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    QString root() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString temp() const { return path(QStringLiteral("tmp")); }
    QString work() const { return temp() + QStringLiteral("/TMP_FXK/"); }
    QString windows() const { return path(QStringLiteral("windows")); }
    // The lines the registration program logged, one per call.
    QStringList registrations() const;
    // Puts the payload archive where install mode would have left it.
    void stagePayload(const QByteArray& zip) const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Records every box the installer shows and answers with the queued buttons (OK, then the safe
// answer, when the queue is empty). It is the program's own box channel: the file code's questions
// and the messages it returns (tell) reach the record through the same boxes as in the wizard.
class Prompts : public setup::MessageBoxes {
public:
    Prompts();
    ~Prompts() override;
    struct Box {
        QString caption, text;
        QMessageBox::StandardButtons buttons;
    };
    QList<Box> boxes;
    QList<int> answers;
    QStringList texts() const;
};
