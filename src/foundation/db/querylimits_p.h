// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sw::db {

// Calls `expire` once, from a thread of its own, when `after` has passed, unless the object is
// destroyed first (the destructor cancels and waits for the thread). A statement's time limit
// has to hold while SQLite works on one step, which may take minutes (a huge value, a sort),
// and the progress handler is called only between steps.
class QueryDeadline {
public:
    QueryDeadline(std::chrono::milliseconds after, std::function<void()> expire);
    ~QueryDeadline();
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_cancel;
    bool m_cancelled = false;
    std::thread m_thread;  // last: started once the members above exist
};

// SQLite's hard heap limit, set while the scope lives to what SQLite holds now plus `bytes`: an
// allocation beyond it fails (SQLITE_NOMEM) at once, however few steps the statement took. The
// limit is one for the process, so statements running at the same time share it: each adds its
// budget, and the limit there was before returns when the last one ends.
class HeapLimitScope {
public:
    explicit HeapLimitScope(long long bytes);
    ~HeapLimitScope();
    HeapLimitScope(const HeapLimitScope&) = delete;
    HeapLimitScope& operator=(const HeapLimitScope&) = delete;

private:
    long long m_bytes;
};

}  // namespace sw::db
