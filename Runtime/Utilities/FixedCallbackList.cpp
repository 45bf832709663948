// The fixed callback lists' untyped operations.
#include "Runtime/Utilities/FixedCallbackList.h"

#include "Runtime/Logging/LogAssert.h"

static const char kCallbackRegistrationFailed[] = "Callback registration failed. Increase kMaxCallback.";

bool FixedCallbackListCore::RegisterAny(AnyFunction plain, AnyFunction withUserData, void* userData)
{
    // An entry without a function would crash the next Invoke.
    if (plain == nullptr && withUserData == nullptr)
        return false;
    if (m_Count >= kMaxCallback)
    {
        uint32_t mode = m_FullListLogMode != 0 ? m_FullListLogMode : static_cast<uint32_t>(kLogModeManagerError);
        ReportLogEntry(kCallbackRegistrationFailed, 0, "", 0, mode);
        return false;
    }
    Entry& entry = m_Entries[m_Count];
    entry.userData = userData;
    if (plain != nullptr)
    {
        entry.function = plain;
        entry.hasUserData = 0;
    }
    else
    {
        entry.function = withUserData;
        entry.hasUserData = 1;
    }
    ++m_Count;
    return true;
}

bool FixedCallbackListCore::IsRegisteredAny(AnyFunction function, const void* userData) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].function == function && m_Entries[i].userData == userData)
            return true;
    }
    return false;
}

void FixedCallbackListCore::UnregisterAny(AnyFunction function, const void* userData)
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].function != function || m_Entries[i].userData != userData)
            continue;
        for (uint32_t j = i + 1; j < m_Count; ++j)
            m_Entries[j - 1] = m_Entries[j];
        --m_Count;
        m_Entries[m_Count] = Entry{};
        return;
    }
}

void FixedCallbackListCore::Clear()
{
    for (uint32_t i = 0; i < kMaxCallback; ++i)
        m_Entries[i] = Entry{};
    m_Count = 0;
}
