// Reports and console prints of the memory manager and the allocators, with the test seam.
#include "Runtime/Memory/MemoryReport.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"

#include <atomic>

static std::atomic<MemoryReportFunction> s_MemoryReportHook{nullptr};

void ReportMemoryEntry(const char* message, int line, unsigned mode)
{
    MemoryReportFunction hook = s_MemoryReportHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        hook(message, line, mode);
        return;
    }
    ReportLogEntry(message, 0, "", line, mode);
}

void PrintMemoryConsole(const char* text)
{
    MemoryReportFunction hook = s_MemoryReportHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        hook(text, -1, 0);
        return;
    }
    // The text may hold file names with '%': never use it as the format.
    PrintConsole("%s", text);
}

void SetMemoryReportFunctionForTests(MemoryReportFunction hook)
{
    s_MemoryReportHook.store(hook, std::memory_order_release);
}
