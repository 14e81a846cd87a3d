// SPDX-License-Identifier: MIT
#include "pgserver.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVersionNumber>

namespace pgtest {

// Binding port 0 lets the kernel choose a free port, which getsockname reads back; the socket is
// then closed, so the port is only free at that moment. Returns 0 when socket, bind or getsockname
// fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Walks the version folders under /usr/lib/postgresql and keeps the highest version that has both
// initdb and pg_ctl; with folders 14 and 16 it picks 16 in either listing order. If none
// qualifies, m_binDir stays empty and unavailable() is true.
Server::Server()
{
    // The newest installed server.
    QVersionNumber newest;
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = base.filePath(version + QStringLiteral("/bin"));
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")) && number >= newest) {
            newest = number;
            m_binDir = bin;
        }
    }
}

Server::~Server()
{
    stop();
}

// Runs a tool from m_binDir and waits up to 180 seconds; a tool that cannot start also fails here,
// because waitForFinished returns false. Once start() has switched to the postgres user, the
// command becomes "runuser -u postgres -- <tool> <args>". The error names the tool rather than
// runuser.
bool Server::run(const QString& program, const QStringList& arguments, QString* error) const
{
    QProcess process;
    QString executable = m_binDir + QLatin1Char('/') + program;
    QStringList args = arguments;
    if (m_asPostgresUser) {
        args.prepend(executable);
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} +
               args;
        executable = QStringLiteral("runuser");
    }
    // The working folder is the temporary folder, which start() hands to the postgres user when
    // running as root.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, args);
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2 %3")
                     .arg(program, process.errorString(),
                          QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// Steps run in order: check the tools and the folder, hand the folder to postgres when root, run
// initdb, then run pg_ctl start with a fresh port, up to three times.
bool Server::start(QString* error)
{
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server installed (/usr/lib/postgresql/*/bin)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (!user) {
            *error = QStringLiteral("running as root and there is no user \"postgres\"");
            return false;
        }
        // Only the temporary folder is handed over; initdb, run as postgres, then creates the data
        // folder inside it as that user.
        if (::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand %1 to the user \"postgres\"").arg(m_dir.path());
            return false;
        }
        m_asPostgresUser = true;
    }
    m_dataDir = m_dir.path() + QStringLiteral("/data");
    // Makes the superuser swadmin and trusts it on the Unix socket, so connectAsAdministrator
    // needs no password. TCP logins need SCRAM passwords. The cluster uses UTF-8 with the C
    // locale, and --no-sync skips flushing to disk.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), QStringLiteral("swadmin"),
              QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")},
             error))
        return false;
    // Another program may take the port between the look and the start: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        // -k puts the Unix socket in the temporary folder, which connectAsAdministrator passes as
        // host; turning fsync and full-page writes off trades crash safety for speed on a
        // throwaway cluster.
        const QString options = QStringLiteral(
                                    "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                    "-c full_page_writes=off")
                                    .arg(m_port)
                                    .arg(m_dir.path());
        // -w with -t 120 makes pg_ctl wait until the server accepts connections. A failure, for
        // instance a port taken meanwhile, leads to another attempt with a new port, and *error
        // keeps only the last failure.
        if (run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dataDir, QStringLiteral("-l"),
                 m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-w"),
                 QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("-o"), options,
                 QStringLiteral("start")},
                error)) {
            m_running = true;
            return true;
        }
    }
    // The log file is shared by all attempts, so its text covers every failed start.
    QFile log(m_dir.path() + QStringLiteral("/server.log"));
    if (log.open(QIODevice::ReadOnly))
        *error += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
    return false;
}

void Server::stop()
{
    // m_running is set only after a successful start, so stop() before that, or called twice, does
    // nothing.
    if (!m_running)
        return;
    QString error;
    // Immediate mode stops without a clean shutdown, which the temporary cluster does not need. A
    // failure is only warned about, and m_running is cleared either way.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("immediate"),
              QStringLiteral("-w"), QStringLiteral("stop")},
             &error))
        qWarning("%s", qPrintable(error));
    m_running = false;
}

PGconn* Server::connectAsAdministrator(const QString& database) const
{
    // A host that is a folder path makes libpq connect through the Unix socket in that folder, and
    // the port selects the socket file there. The caller owns the returned connection and must
    // call PQfinish on it even when connecting failed.
    const QByteArray host = QFile::encodeName(m_dir.path());
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray name = database.toUtf8();
    const char* keys[] = {"host", "port", "user", "dbname", nullptr};
    const char* values[] = {host.constData(), port.constData(), "swadmin", name.constData(),
                            nullptr};
    return PQconnectdbParams(keys, values, 0);
}

bool Server::exec(const QString& database, const QString& sql, QString* error) const
{
    PGconn* connection = connectAsAdministrator(database);
    // The connection's status is checked before any query, so a failed connection skips PQexec and
    // reports libpq's connection message.
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
        // Given several statements, PQexec returns the result of the last one run; a failing
        // statement stops the rest and its status is the one checked.
        PGresult* result = PQexec(connection, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        PQclear(result);
    }
    // error may be null. The message comes from the connection, so it covers failures to connect
    // and failures to run the SQL.
    if (!ok && error)
        *error = QString::fromUtf8(PQerrorMessage(connection));
    PQfinish(connection);
    return ok;
}

// Returns empty when connecting or the query fails and when there are no rows; a NULL first value
// also reads as empty, because PQgetvalue gives an empty string for it.
QString Server::value(const QString& database, const QString& sql) const
{
    PGconn* connection = connectAsAdministrator(database);
    QString text;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult* result = PQexec(connection, sql.toUtf8().constData());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            text = QString::fromUtf8(PQgetvalue(result, 0, 0));
        PQclear(result);
    }
    PQfinish(connection);
    return text;
}

}  // namespace pgtest
