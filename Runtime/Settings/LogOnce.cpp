// The log-once history: a sorted array of reported records under the label Utility.
#include "Runtime/Settings/LogOnce.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

namespace
{
    // Remembers which messages were reported and lets each distinct combination of text, mode and
    // instance id through once. LogOnce searches a sorted array under a mutex, returns if the
    // record is there, and otherwise inserts it and reports. The array exists between the create
    // and destroy calls; outside that time every call reports.
    struct LogOnceRecord
    {
        EngineString message;
        unsigned mode;
        int instanceID;
    };

    // Instance id, then mode, then the bytes of the text.
    int CompareRecord(const LogOnceRecord& record, const EngineString& message, unsigned mode, int instanceID)
    {
        // Compared rather than subtracted, since the difference of two ints can overflow.
        if (record.instanceID != instanceID)
            return record.instanceID < instanceID ? -1 : 1;
        if (record.mode != mode)
            return record.mode < mode ? -1 : 1;
        size_t common = record.message.size() < message.size() ? record.message.size() : message.size();
        int bytes = memcmp(record.message.c_str(), message.c_str(), common);
        if (bytes != 0)
            return bytes;
        if (record.message.size() == message.size())
            return 0;
        // On a common prefix the shorter text comes first: "texture" before "texture missing".
        return record.message.size() < message.size() ? -1 : 1;
    }

    typedef dynamic_array<LogOnceRecord> LogOnceHistory;
    LogOnceHistory* s_History = nullptr;
    // Messages may come from any thread.
    Mutex s_HistoryMutex;

    void CreateHistoryCallback(void*) { CreateLogOnceHistory(); }
    void DestroyHistoryCallback(void*) { DestroyLogOnceHistory(); }
    RegisterRuntimeInitializeAndCleanup s_LogOnceRegistration(CreateHistoryCallback, DestroyHistoryCallback, 0);
}

void CreateLogOnceHistory()
{
    Mutex::AutoLock lock(s_HistoryMutex);
    if (s_History == nullptr)
        s_History = KAVRI_NEW(LogOnceHistory, kMemUtility)(kMemUtility);
}

void DestroyLogOnceHistory()
{
    Mutex::AutoLock lock(s_HistoryMutex);
    if (s_History != nullptr)
        KAVRI_DELETE(s_History, kMemUtility);
    s_History = nullptr;
}

void ClearLogOnceHistory()
{
    Mutex::AutoLock lock(s_HistoryMutex);
    // The array itself stays, so recording goes on after a clear.
    if (s_History != nullptr)
        s_History->clear_dealloc();
}

void LogOnce(const EngineString& message, unsigned mode, int instanceID)
{
    {
        Mutex::AutoLock lock(s_HistoryMutex);
        if (s_History != nullptr)
        {
            LogOnceHistory& history = *s_History;
            size_t low = 0;
            size_t high = history.size();
            // Ends with low at the first record not ordered before the new one: its match if there
            // is one, else the place where inserting keeps the order.
            while (low < high)
            {
                size_t middle = low + (high - low) / 2;
                if (CompareRecord(history[middle], message, mode, instanceID) < 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            if (low < history.size() && CompareRecord(history[low], message, mode, instanceID) == 0)
                return;
            // Recorded before it is reported, so of two threads with the same message only the
            // first gets past the search.
            history.insert(history.begin() + low, LogOnceRecord{EngineString(message, kMemUtility), mode, instanceID});
        }
    }
    // The inner block has released the mutex by now, so the report does not hold up other threads
    // or a nested LogOnce.
    ReportLogEntry(message.c_str(), 0, "", 0, mode, instanceID);
}
