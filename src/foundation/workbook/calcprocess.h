// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>

#include "workbook/calcapplication.h"

namespace sw::xl::calc {

/*
 * One private LibreOffice process: soffice.bin started directly (not through its launcher, so
 * that it is our child and dies with us: the kernel kills it when this process ends, however it
 * ends), with a user profile of its own in the runtime folder and a pipe whose name holds the
 * user, the process and a random part. The profile is removed when the process has ended.
 */
class CalcProcess {
public:
    explicit CalcProcess(const CalcStartOptions& options);
    ~CalcProcess();  // stop()

    // Starts soffice.bin (again when it asks for a restart after making its profile); false with
    // errorString() when LibreOffice is not there or ended at once.
    [[nodiscard]] bool start();
    // The UNO address of its component context.
    QString connectUrl() const;
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits up to `ms` for the process to end; true once it ended. A process that ended asking
    // for a restart is started again and counts as running.
    bool waitForExit(int ms);
    // Ends the process (a clean end is asked for first by the caller, through UNO), kills it after
    // `graceMs`, and removes the profile.
    void stop(int graceMs);
    QString errorString() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }
    QString profileDir() const { return m_profile; }

    // Where soffice.bin is: UNO_PATH, LibreOffice's own variable for the program folder of the
    // office a UNO client is to use, when it is set; else that of the LibreOffice this plugin
    // was built against.
    static QString programDir();
    // Where this process's own UNO runtime takes its bootstrap file and type libraries: always
    // the LibreOffice the plugin was built against, whose libraries it links.
    static QString buildProgramDir();

private:
    bool launch();
    void removeStaleProfiles() const;

    CalcStartOptions m_options;
    QProcess m_process;
    QString m_profile;
    QString m_pipe;
    QString m_error;
    int m_restarts = 0;
};

}  // namespace sw::xl::calc
