// Fixed-capacity callback lists: an untyped core of 65 entries and the typed list over it. The
// engine event and module lists (Runtime/Settings/CallbackLists.h), the log message and unused-asset
// listeners (owned by Logging and Objects) and the profiler registries' created-callbacks are
// built on it.
#pragma once

#include <cstdint>

// Entries hold the function as a generic pointer and are cast back to the registered type only
// inside Invoke. Zero-filled storage is an empty list, so lists can live in static storage used
// by static initialisers.
class FixedCallbackListCore
{
public:
    typedef void (*AnyFunction)();

    static constexpr uint32_t kMaxCallback = 65;

    struct Entry
    {
        AnyFunction function;
        void* userData;
        uint8_t hasUserData;
    };

    // Plain function with the flag clear when it is not null, otherwise the user-data function
    // with the flag set. A full list reports "Callback registration failed. Increase
    // kMaxCallback." (see SetFullListLogMode) and adds nothing (false).
    bool RegisterAny(AnyFunction plain, AnyFunction withUserData, void* userData);
    bool IsRegisteredAny(AnyFunction function, const void* userData) const;
    // Removes the first matching entry, keeping the order of the others.
    void UnregisterAny(AnyFunction function, const void* userData);
    // Empties the list; the full-list log mode stays.
    void Clear();

    // The log mode of the full-list report: a manager error unless set (the engine's lists); the
    // profiler's lists report a plain error.
    void SetFullListLogMode(uint32_t mode) { m_FullListLogMode = mode; }

    uint32_t GetCount() const { return m_Count; }
    const Entry& GetEntry(uint32_t index) const { return m_Entries[index]; }

protected:
    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
    // 0 in zero-filled storage: the manager-error default.
    uint32_t m_FullListLogMode;
};

template<typename... Args>
class FixedCallbackList : public FixedCallbackListCore
{
public:
    typedef void (*Function)(Args...);
    typedef void (*FunctionWithUserData)(void* userData, Args...);

    bool Register(Function plain, FunctionWithUserData withUserData = nullptr, void* userData = nullptr)
    {
        return RegisterAny(reinterpret_cast<AnyFunction>(plain), reinterpret_cast<AnyFunction>(withUserData), userData);
    }
    bool Register(FunctionWithUserData withUserData, void* userData) { return Register(nullptr, withUserData, userData); }

    bool IsRegistered(Function function, const void* userData = nullptr) const { return IsRegisteredAny(reinterpret_cast<AnyFunction>(function), userData); }
    bool IsRegistered(FunctionWithUserData function, const void* userData) const { return IsRegisteredAny(reinterpret_cast<AnyFunction>(function), userData); }
    void Unregister(Function function, const void* userData = nullptr) { UnregisterAny(reinterpret_cast<AnyFunction>(function), userData); }
    void Unregister(FunctionWithUserData function, const void* userData) { UnregisterAny(reinterpret_cast<AnyFunction>(function), userData); }

    // The count is read again before every call, so entries added meanwhile run in this pass.
    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<Function>(entry.function)(args...);
        }
    }
};
