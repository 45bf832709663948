// Test helper: ends the test program with a failure message when a threaded test has not
// finished in time, so that a lost wake-up fails the run instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class TestWatchdog
{
public:
    explicit TestWatchdog(const char* what, int seconds = 20) : m_What(what)
    {
        m_Thread = std::thread([this, seconds]() {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!m_Done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_Finished; }))
            {
                fprintf(stderr, "watchdog: %s did not finish within %d seconds\n", m_What, seconds);
                fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    const char* m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};
