// SPDX-License-Identifier: MIT
#include <sqlite3.h>

#include "db/querylimits_p.h"

namespace sw::db {

QueryDeadline::QueryDeadline(std::chrono::milliseconds after, std::function<void()> expire)
    : m_thread([this, after, expire = std::move(expire)] {
          std::unique_lock<std::mutex> lock(m_lock);
          if (!m_cancel.wait_for(lock, after, [this] { return m_cancelled; }))
              expire();
      })
{}

QueryDeadline::~QueryDeadline()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_cancelled = true;
    }
    m_cancel.notify_all();
    m_thread.join();
}

namespace {

std::mutex heapLock;
int heapScopes = 0;
sqlite3_int64 heapLimitBefore = 0;
sqlite3_int64 heapBudgets = 0;

}  // namespace

HeapLimitScope::HeapLimitScope(long long bytes) : m_bytes(bytes)
{
    const std::lock_guard<std::mutex> guard(heapLock);
    if (heapScopes++ == 0)
        heapLimitBefore = sqlite3_hard_heap_limit64(-1);
    heapBudgets += bytes;
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + heapBudgets);
}

HeapLimitScope::~HeapLimitScope()
{
    const std::lock_guard<std::mutex> guard(heapLock);
    heapBudgets -= m_bytes;
    // Another statement still running keeps the limit as it is: lowering it now could take
    // memory from under that statement.
    if (--heapScopes == 0)
        sqlite3_hard_heap_limit64(heapLimitBefore);
}

}  // namespace sw::db
