// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

struct pg_conn;

// A PostgreSQL cluster of the test run's own, in a temporary folder: initdb and pg_ctl of the
// installed server, local connections trusted for the administrator "swadmin", TCP connections
// on 127.0.0.1 with passwords (SCRAM). As root the cluster runs as the system user "postgres",
// since the server refuses to run as root. Stopped when the object goes.
namespace pgtest {

// A TCP port on 127.0.0.1 that nothing listens on just now.
int freePort();

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // False with a reason when the cluster cannot be started; unavailable() tells whether that is
    // because no server is installed.
    bool start(QString* error);
    bool unavailable() const { return m_binDir.isEmpty(); }
    void stop();

    int port() const { return m_port; }
    QString folder() const { return m_dir.path(); }

    // Runs SQL (several statements allowed) as the administrator on a database of the cluster.
    bool exec(const QString& database, const QString& sql, QString* error) const;
    // The first value of the first row of a query run as the administrator; empty on failure.
    QString value(const QString& database, const QString& sql) const;

private:
    pg_conn* connectAsAdministrator(const QString& database) const;
    bool run(const QString& program, const QStringList& arguments, QString* error) const;

    // In /tmp whatever TMPDIR says: the server's user must reach it, and the socket's path must
    // stay short.
    QTemporaryDir m_dir{QStringLiteral("/tmp/swpg-XXXXXX")};
    QString m_binDir;
    QString m_dataDir;
    int m_port = 0;
    bool m_running = false;
    bool m_asPostgresUser = false;
};

}  // namespace pgtest
