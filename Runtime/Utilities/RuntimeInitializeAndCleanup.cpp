// The runtime initialise/cleanup registry: registration into the fixed table, sorting by order
// and the two runs. Nothing here allocates, so it works before the memory manager exists.
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// Zero-initialised static storage: valid before any constructor runs.
static RuntimeInitializeAndCleanupTable s_Table;

uint64_t RuntimeInitializeAndCleanupTable::Register(RuntimeCallbackFunction initialize, RuntimeCallbackFunction cleanup, int order, void* userData)
{
    if (count >= kMaxLimit)
    {
        EngineString message = Format("RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d", count, kMaxLimit);
        ReportLogEntry(message.c_str(), 0, "", 41, kLogModeManagerError);
        if (exitFunction != nullptr)
        {
            exitFunction(255);
            return kInvalidRegistrationId;
        }
        // Static initialisers may still be running: leave at once, without destructors.
        fflush(nullptr);
        _exit(255);
    }

    Entry& entry = entries[count++];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.registrationId = nextRegistrationId++;
    entry.done = 0;
    return entry.registrationId;
}

void RuntimeInitializeAndCleanupTable::Unregister(uint64_t registrationId)
{
    for (int i = 0; i < count; ++i)
    {
        if (entries[i].registrationId != registrationId)
            continue;
        // Order is restored by the sort before every run, so the last entry can take the place.
        entries[i] = entries[count - 1];
        --count;
        return;
    }
}

void RuntimeInitializeAndCleanupTable::Sort()
{
    // Introsort; equal orders end in no fixed relative order.
    std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.order < b.order; });
}

void RuntimeInitializeAndCleanupTable::ExecuteInitializations()
{
    Sort();
    // The count is read at every step: entries registered by an initialiser run in this pass.
    for (int i = 0; i < count; ++i)
    {
        Entry& entry = entries[i];
        if (entry.initialize == nullptr || entry.done)
            continue;
        // Mark first: the initialiser may register entries, and the table does not move.
        entry.done = 1;
        entry.initialize(entry.userData);
    }
}

void RuntimeInitializeAndCleanupTable::ExecuteCleanup()
{
    Sort();
    for (int i = count - 1; i >= 0; --i)
    {
        // A cleanup may have unregistered entries behind this one.
        if (i >= count)
            continue;
        Entry& entry = entries[i];
        RuntimeCallbackFunction cleanup = entry.cleanup;
        void* userData = entry.userData;
        entry.done = 0;
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

RuntimeInitializeAndCleanupTable& RegisterRuntimeInitializeAndCleanup::GetTable()
{
    return s_Table;
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize, CallbackFunction cleanup, int order, void* userData)
    : m_RegistrationId(s_Table.Register(initialize, cleanup, order, userData))
{
}

RegisterRuntimeInitializeAndCleanup::~RegisterRuntimeInitializeAndCleanup()
{
    s_Table.Unregister(m_RegistrationId);
}

uint64_t RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction initialize, CallbackFunction cleanup, int order, void* userData)
{
    return s_Table.Register(initialize, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Unregister(const uint64_t& registrationId)
{
    s_Table.Unregister(registrationId);
}

void RegisterRuntimeInitializeAndCleanup::UnregisterById(uint64_t registrationId)
{
    s_Table.Unregister(registrationId);
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    s_Table.ExecuteInitializations();
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    s_Table.ExecuteCleanup();
}
