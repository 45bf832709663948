// Test helper: aborts the process with a message when a test's waits take longer than allowed,
// so that a lost wake-up fails the run instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class JobTestWatchdog
{
public:
    explicit JobTestWatchdog(const char* what, int seconds = 30)
        : m_What(what)
        , m_Thread([this, seconds] { Watch(seconds); })
    {
    }

    ~JobTestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Condition.notify_all();
        m_Thread.join();
    }

private:
    void Watch(int seconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Condition.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Done; }))
        {
            fprintf(stderr, "Watchdog: '%s' did not finish within %d seconds\n", m_What, seconds);
            fflush(stderr);
            abort();
        }
    }

    const char* m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Done = false;
    std::thread m_Thread;
};
