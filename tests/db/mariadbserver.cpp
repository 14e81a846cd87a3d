// SPDX-License-Identifier: MIT
#include "mariadbserver.h"

#include <unistd.h>

#include <QFile>
#include <QThread>

namespace mariadbtest {

namespace {

// Options for mariadb-admin and mariadb: no option files are read, the connection goes only
// through the given socket, and the user is root, whose password the install step leaves empty
// with normal authentication.
QStringList clientArguments(const QString& socket)
{
    return {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
            QStringLiteral("--user=root")};
}

}  // namespace

// Takes the first of the two server programs that exists, and only while mariadb-install-db exists
// too; otherwise m_serverProgram stays empty and unavailable() reports true.
Server::Server()
{
    for (const QString& candidate :
         {QStringLiteral("/usr/sbin/mariadbd"), QStringLiteral("/usr/sbin/mysqld")}) {
        if (QFile::exists(candidate) &&
            QFile::exists(QStringLiteral("/usr/bin/mariadb-install-db"))) {
            m_serverProgram = candidate;
            break;
        }
    }
}

Server::~Server()
{
    stop();
}

// Output and errors are merged, so a failure message carries whatever the program printed. Success
// needs a start within 30 seconds and then a normal exit with code 0 within timeoutMs.
bool Server::run(const QString& program, const QStringList& arguments, const QByteArray& input,
                 QString* error, int timeoutMs) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("%1 does not start: %2").arg(program, process.errorString());
        return false;
    }
    // Closing stdin gives the program end of input; mariadb reads statements until then and would
    // otherwise sit until the timeout.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2 %3")
                     .arg(program, process.errorString(),
                          QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// Steps run in order: create the data folder with mariadb-install-db, start the server in the
// background, then poll until it answers; if it never answers, the server log is added to the
// error and the server is stopped.
bool Server::start(QString* error)
{
    if (m_serverProgram.isEmpty()) {
        *error = QStringLiteral("no MariaDB server installed (/usr/sbin/mariadbd)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    const QString data = m_dir.path() + QStringLiteral("/data");
    QStringList asUser;
    // Only when the effective user is root do the install step and the server both get
    // --user=root.
    if (::geteuid() == 0)
        asUser << QStringLiteral("--user=root");
    if (!run(QStringLiteral("/usr/bin/mariadb-install-db"),
             QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                         QStringLiteral("--auth-root-authentication-method=normal"),
                         QStringLiteral("--skip-test-db")} +
                 asUser,
             {}, error))
        return false;
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // The server's own output goes to server.out in the temporary folder; errors go to server.log,
    // which is read back on failure.
    m_server.setStandardOutputFile(m_dir.path() + QStringLiteral("/server.out"));
    m_server.start(
        m_serverProgram,
        QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                    QStringLiteral("--socket=") + socket(), QStringLiteral("--skip-networking"),
                    QStringLiteral("--pid-file=") + m_dir.path() + QStringLiteral("/server.pid"),
                    QStringLiteral("--log-error=") + m_dir.path() + QStringLiteral("/server.log"),
                    QStringLiteral("--innodb-buffer-pool-size=16M"),
                    QStringLiteral("--skip-log-bin")} +
            asUser);
    if (!m_server.waitForStarted(30000)) {
        *error =
            QStringLiteral("%1 does not start: %2").arg(m_serverProgram, m_server.errorString());
        return false;
    }
    // Ready when it answers on its socket.
    for (int attempt = 0; attempt < 240; ++attempt) {
        QString ignored;
        if (run(QStringLiteral("/usr/bin/mariadb-admin"),
                clientArguments(socket()) << QStringLiteral("ping"), {}, &ignored, 10000))
            return true;
        if (m_server.state() == QProcess::NotRunning)
            break;
        QThread::msleep(250);
    }
    QFile log(m_dir.path() + QStringLiteral("/server.log"));
    *error = QStringLiteral("the MariaDB server did not come up");
    if (log.open(QIODevice::ReadOnly))
        *error += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
    stop();
    return false;
}

// A polite shutdown through mariadb-admin comes first, then SIGTERM if that fails, then a kill
// after 60 seconds. A process that is not running is left alone, so the destructor after a failed
// or finished run does nothing more.
void Server::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    QString error;
    if (!run(QStringLiteral("/usr/bin/mariadb-admin"),
             clientArguments(socket()) << QStringLiteral("shutdown"), {}, &error, 60000))
        m_server.terminate();
    if (!m_server.waitForFinished(60000)) {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
}

bool Server::exec(const QString& sql, QString* error) const
{
    // The SQL goes to the client's stdin as UTF-8, so a script of several statements runs in one
    // call with the default timeout of 120 seconds.
    return run(QStringLiteral("/usr/bin/mariadb"), clientArguments(socket()), sql.toUtf8(), error);
}

}  // namespace mariadbtest
