// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "desk/mainform.h"
#include "desk/mdi1.h"

// One test's world: settings and the message channel in a temporary folder, a main window whose
// dialogs, file dialogs and program starts are answered and recorded here.
struct DeskFixture {
    QTemporaryDir dir;
    QStringList messages;  // "title|text|buttons"
    QList<int> answers;    // answers to the next dialogs; 2 once they run out
    QStringList files;     // answers to the next file dialogs; cancel once they run out
    QList<desk::FileRequest> requests;
    QList<QPair<QString, QStringList>> starts;
    bool startSucceeds = true;
    bool recordStarts = true;  // false: programs really start
    std::unique_ptr<desk::TMainForm> form;

    DeskFixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path(QStringLiteral("run"))));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    desk::TMainForm& create()
    {
        form = std::make_unique<desk::TMainForm>();
        attach(*form);
        form->show();
        return *form;
    }

    void attach(desk::TMainForm& main)
    {
        main.setDialogFunction([this](const QString& title, const QString& text, int buttons, int) {
            messages.append(title + QLatin1Char('|') + text + QLatin1Char('|') +
                            QString::number(buttons));
            return answers.isEmpty() ? 2 : answers.takeFirst();
        });
        main.setFileChooser([this](const desk::FileRequest& request) {
            requests.append(request);
            return files.isEmpty() ? QString() : files.takeFirst();
        });
        if (!recordStarts)
            return;
        main.setProgramStarter([this](const QString& program, const QStringList& args, qint64*) {
            starts.append({program, args});
            return startSucceeds;
        });
    }

    desk::TForm1* active() const { return form->activeEditor(); }

    template <typename T>
    T* child(const char* name) const
    {
        desk::TForm1* window = active();
        return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    // Writes a file of the given text.
    QString writeFile(const QString& name, const QByteArray& text) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QString();
        return file.fileName();
    }

    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
