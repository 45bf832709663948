// Error reports of the thread primitives and platform services, with the test seam.
#include "Runtime/Threads/ThreadReport.h"

#include "Runtime/Logging/LogAssert.h"

#include <atomic>

static std::atomic<ThreadReportFunction> s_ReportHook{nullptr};

void ReportThreadError(const char* message, int line)
{
    ThreadReportFunction hook = s_ReportHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        hook(message, "", line, kLogModeError);
        return;
    }
    ReportLogEntry(message, 0, "", line, kLogModeError);
}

void SetThreadReportFunctionForTests(ThreadReportFunction hook)
{
    s_ReportHook.store(hook, std::memory_order_release);
}
