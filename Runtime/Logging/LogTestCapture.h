// Test helper: captures what the report path prints, hands to the log text callbacks and to the
// listener hook, and restores the global log settings afterwards.
#pragma once

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct CapturedLine
{
    LogType logType;
    std::string text;
};

struct CapturedListenerCall
{
    std::string text;
    int errorNum;
    std::string file;
    int line;
    unsigned mode;
    int instanceID;
    int identifier;
    int extra;
};

class LogTestCapture
{
public:
    LogTestCapture()
    {
        s_Current = this;
        for (int i = 0; i < kLogTypeCount; ++i)
            m_SavedStackTraceTypes[i] = GetStackTraceLogType(static_cast<LogType>(i));
        m_SavedPrintHook = GetPrintHook();
        SetPrintHook(CapturePrint);
        AddLogCallback(CaptureCleaned);
        SetLogListenerHook(CaptureListener);
    }

    ~LogTestCapture()
    {
        ClearLogListenerHook(CaptureListener);
        RemoveLogCallback(CaptureCleaned);
        SetPrintHook(m_SavedPrintHook);
        for (int i = 0; i < kLogTypeCount; ++i)
            SetStackTraceLogType(static_cast<LogType>(i), m_SavedStackTraceTypes[i]);
        s_Current = nullptr;
    }

    std::string AllPrinted() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string all;
        for (const CapturedLine& line : printed)
            all += line.text;
        return all;
    }

    // The texts reported to the listener, each without the line end the log adds.
    std::vector<std::string> ListenedTexts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : listened)
        {
            texts.push_back(call.text);
            if (!texts.back().empty() && texts.back().back() == '\n')
                texts.back().pop_back();
        }
        return texts;
    }

    std::vector<CapturedLine> printed;
    std::vector<CapturedLine> cleaned;
    std::vector<CapturedListenerCall> listened;
    // Set by a test to let captured lines through to the real log stream as well.
    bool passThrough = false;
    // Called from the listener hook after the call is recorded.
    void (*onListener)(const CapturedListenerCall& call) = nullptr;

private:
    static std::string FormatToStd(const char* format, va_list arguments)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, arguments);
        return buffer;
    }

    static bool CapturePrint(LogType logType, const char* format, va_list arguments)
    {
        if (s_Current == nullptr)
            return true;
        CapturedLine captured{logType, FormatToStd(format, arguments)};
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        s_Current->printed.push_back(std::move(captured));
        return s_Current->passThrough;
    }

    static bool CaptureCleaned(LogType logType, const char* format, va_list arguments)
    {
        if (s_Current == nullptr)
            return true;
        CapturedLine captured{logType, FormatToStd(format, arguments)};
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        s_Current->cleaned.push_back(std::move(captured));
        return true;
    }

    static void CaptureListener(const EngineString& text, int errorNum, const char* file, int line, unsigned mode,
        int instanceID, int identifier, int extra);

    StackTraceLogType m_SavedStackTraceTypes[kLogTypeCount];
    PrintHook m_SavedPrintHook;
    // The loading thread and the job workers report while the test's thread does: the lists are
    // only changed under this lock (a test reads them once those threads are done).
    mutable std::mutex m_Mutex;
    static inline LogTestCapture* s_Current = nullptr;
};

#include "Runtime/Containers/EngineString.h"

inline void LogTestCapture::CaptureListener(const EngineString& text, int errorNum, const char* file, int line,
    unsigned mode, int instanceID, int identifier, int extra)
{
    if (s_Current == nullptr)
        return;
    CapturedListenerCall call{text.c_str(), errorNum, file != nullptr ? file : "(null)", line, mode, instanceID, identifier, extra};
    {
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        s_Current->listened.push_back(call);
    }
    if (s_Current->onListener != nullptr)
        s_Current->onListener(call);
}
