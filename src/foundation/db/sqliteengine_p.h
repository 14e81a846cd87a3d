// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/settings.h"
#include "db/aliases_p.h"
#include "db/resultsource_p.h"

struct sqlite3;

namespace sw::db {

// SQLite runs the queries on a directory of table files and on a SQLite database file. One
// engine per query: it runs one statement at a time, under the time and temporary storage limits
// of the settings file, and can be stopped from any thread while it runs.
class SqliteEngine {
public:
    SqliteEngine() = default;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    // Runs one reading statement over the database (a directory path, an alias of a directory
    // or of a SQLite file). A directory's tables named in the statement are copied into an
    // in-memory database first; a bare "Select * from <table>" is read from the file as the walk
    // goes instead. At most recordLimit records (negative: all). whileRunning is called about
    // every 100 ms while the statement runs. Null with error on failure, a limit or Stop.
    std::unique_ptr<ResultSource> run(const QString& databaseName, const QString& statement,
                                      int recordLimit, std::function<void()> whileRunning,
                                      QString* error);
    // True while run() works (a callback of it may ask).
    bool isRunning() const { return m_inRun; }
    // Ends the running statement at once; safe from any thread and from the callback.
    void stop();

private:
    enum class Ended { No, Stopped, Time, TempStorage };
    std::unique_ptr<ResultSource> runStatement(const QString& databaseName,
                                               const QString& statement, int recordLimit,
                                               QString* error);
    bool withinLimits();
    bool endedEarly();
    QString limitMessage(const QString& where) const;
    void setRunning(sqlite3* db);
    void expireTime();
    void interruptRunning();
    static int onProgress(void* engine);

    // What may end a running statement: Stop (from any thread), the time limit, the size of
    // the temporary storage. The progress handler checks them; the lock guards m_running, the
    // connection sqlite3_interrupt may be called on.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_timeUp{false};  // set by the deadline's thread
    std::mutex m_runningLock;
    sqlite3* m_running = nullptr;
    bool m_inRun = false;
    Ended m_ended = Ended::No;
    sw::QueryLimits m_limits;
    std::function<void()> m_whileRunning;
    QElapsedTimer m_clock;
    qint64 m_lastCallbackMs = 0;
    bool m_watchMemory = false;
    long long m_memoryBase = 0;
};

// Why a table named in a statement or a Table is not in the database: no such table, or an
// entry of its name that is not a regular file (a named pipe would block the reader, a folder
// has no records).
QString tableNotFound(const QString& table, const DatabaseLocation& location);

// The tables and views of a SQLite database file, sorted without regard to case.
[[nodiscard]] bool sqliteTableNames(const QString& path, QStringList* names, QString* error);
// The columns of a table of a SQLite database file.
[[nodiscard]] bool sqliteFieldNames(const QString& path, const QString& table, QStringList* names,
                                    QString* error);

}  // namespace sw::db
