// Test helper: collects the reports of the thread primitives and platform services for the
// lifetime of the object, from any thread.
#pragma once

#include "Runtime/Threads/ThreadReport.h"

#include <mutex>
#include <string>
#include <vector>

// Diverts thread error reports from the log into one static list: the capture's constructor
// empties the list and installs the hook, and its destructor restores the log.
struct CapturedThreadReport
{
    std::string message;
    std::string file;
    int line;
    unsigned mode;
};

class ThreadReportCapture
{
public:
    ThreadReportCapture()
    {
        Reports().clear();
        SetThreadReportFunctionForTests(&Hook);
    }
    ~ThreadReportCapture() { SetThreadReportFunctionForTests(nullptr); }

    // Returns a copy made under the lock, so later reports cannot change what the caller is
    // reading.
    std::vector<CapturedThreadReport> Get()
    {
        std::lock_guard<std::mutex> lock(GetMutex());
        return Reports();
    }

private:
    static std::mutex& GetMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Static because the hook is a plain function pointer without an object argument, so
    // overlapping captures would share this list.
    static std::vector<CapturedThreadReport>& Reports()
    {
        static std::vector<CapturedThreadReport> reports;
        return reports;
    }
    static void Hook(const char* message, const char* file, int line, unsigned mode)
    {
        std::lock_guard<std::mutex> lock(GetMutex());
        // The strings copy the text, as the reporter's message buffer may end with its scope.
        Reports().push_back(CapturedThreadReport{message, file, line, mode});
    }
};
