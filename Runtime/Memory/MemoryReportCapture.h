// Test helper: collects the reports and console prints of the memory manager and the allocators
// for the lifetime of the object, from any thread.
#pragma once

#include "Runtime/Memory/MemoryReport.h"

#include <mutex>
#include <string>
#include <vector>

// Keeps what the memory report hook receives, split into reports and console prints. The hook is a
// plain function without a context argument, so the lists and their mutex are static and shared by
// all captures; use one at a time.
struct CapturedMemoryReport
{
    std::string message;
    int line;
    unsigned mode;
};

class MemoryReportCapture
{
public:
    MemoryReportCapture()
    {
        // The lists are emptied before the hook goes in, so nothing from an earlier capture
        // remains.
        std::lock_guard<std::mutex> lock(GetMutex());
        Reports().clear();
        Printed().clear();
        SetMemoryReportFunctionForTests(&Hook);
    }
    ~MemoryReportCapture() { SetMemoryReportFunctionForTests(nullptr); }

    // Returns a copy made under the lock, so other threads may go on reporting while the caller
    // reads it.
    std::vector<CapturedMemoryReport> GetReports()
    {
        std::lock_guard<std::mutex> lock(GetMutex());
        return Reports();
    }
    std::vector<std::string> GetPrinted()
    {
        std::lock_guard<std::mutex> lock(GetMutex());
        return Printed();
    }

private:
    static std::mutex& GetMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<CapturedMemoryReport>& Reports()
    {
        static std::vector<CapturedMemoryReport> reports;
        return reports;
    }
    static std::vector<std::string>& Printed()
    {
        static std::vector<std::string> printed;
        return printed;
    }
    static void Hook(const char* message, int line, unsigned mode)
    {
        std::lock_guard<std::mutex> lock(GetMutex());
        // Console prints arrive with line -1 and mode 0; anything else is a report.
        if (line == -1 && mode == 0)
            Printed().push_back(message);
        else
            Reports().push_back(CapturedMemoryReport{message, line, mode});
    }
};
