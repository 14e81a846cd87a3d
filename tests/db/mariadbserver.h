// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A MariaDB server of the test run's own, in a temporary folder: its data folder and its socket
// there, no network port, the administrator "root" without a password on the socket. As root the
// server runs as root (it refuses to otherwise unless told). Stopped when the object goes.
namespace mariadbtest {

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False with a reason when the server cannot be started; unavailable() tells whether that is
    // because none is installed.
    bool start(QString* error);
    bool unavailable() const { return m_serverProgram.isEmpty(); }
    void stop();

    QString socket() const { return m_dir.path() + QStringLiteral("/server.sock"); }
    QString folder() const { return m_dir.path(); }

    // Runs SQL (several statements allowed) as the administrator.
    bool exec(const QString& sql, QString* error) const;

private:
    bool run(const QString& program, const QStringList& arguments, const QByteArray& input,
             QString* error, int timeoutMs = 120000) const;

    QTemporaryDir m_dir{QStringLiteral("/tmp/swmy-XXXXXX")};  // a short socket path
    QString m_serverProgram;
    QProcess m_server;
};

}  // namespace mariadbtest
