// The fixed callback lists' untyped operations, the engine event table and the module callback record.
#include "Runtime/Settings/CallbackLists.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

static const char kCallbackRegistrationFailed[] = "Callback registration failed. Increase kMaxCallback.";

bool FixedCallbackListCore::RegisterAny(AnyFunction plain, AnyFunction withUserData, void* userData)
{
    // An entry without a function would crash the next Invoke.
    if (plain == nullptr && withUserData == nullptr)
        return false;
    if (m_Count >= kMaxCallback)
    {
        ReportLogEntry(kCallbackRegistrationFailed, 0, "", 0, kLogModeManagerError);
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

// Every list has the core's layout, so the table can be addressed by list number.
static_assert(sizeof(FixedCallbackList<const LogEntry&, LogType, bool>) == sizeof(FixedCallbackListCore), "lists add no state");
static_assert(std::is_standard_layout_v<EngineEventCallbacks>, "the table is addressed by list number");
static_assert(sizeof(EngineEventCallbacks) == EngineEventCallbacks::kListCount * sizeof(FixedCallbackListCore), "61 lists");
static_assert(offsetof(EngineEventCallbacks, rendererCulling) == 42 * sizeof(FixedCallbackListCore), "renderer lists start at 42");
static_assert(offsetof(EngineEventCallbacks, logMessage) == 54 * sizeof(FixedCallbackListCore), "log-message list is 54");
static_assert(offsetof(EngineEventCallbacks, graphicsDeviceEvent) == 60 * sizeof(FixedCallbackListCore), "device-event list is 60");

FixedCallbackListCore& EngineEventCallbacks::GetList(int number)
{
    return reinterpret_cast<FixedCallbackListCore*>(this)[number];
}

// Zero-initialised static storage: usable by static initialisers of any source file, never destroyed.
static EngineEventCallbacks s_EngineEventCallbacks;

EngineEventCallbacks& GetEngineEventCallbacks()
{
    return s_EngineEventCallbacks;
}

static ModuleCallbacks* s_ModuleCallbacks = nullptr;
static StaticModuleRegistration s_StaticModuleRegistration = nullptr;

ModuleCallbacks& GetModuleCallbacks()
{
    if (s_ModuleCallbacks == nullptr)
        s_ModuleCallbacks = KAVRI_NEW(ModuleCallbacks, kMemManager)();
    return *s_ModuleCallbacks;
}

static void FreeModuleCallbacks(void*)
{
    KAVRI_DELETE(s_ModuleCallbacks, kMemManager);
    s_ModuleCallbacks = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_ModuleCallbacksCleanup(nullptr, FreeModuleCallbacks, 0);

void RegisterModuleStartupCallback(void (*function)(ModuleCallbacks*))
{
    GetModuleCallbacks().startup.Register(function);
}

void SetStaticModuleRegistration(StaticModuleRegistration registration)
{
    s_StaticModuleRegistration = registration;
}

void RunModuleStartup(ModuleCallbacks& callbacks)
{
    if (callbacks.startupRan)
        return;
    // Set first: a start-up step that asks for the modules again must not start them twice.
    callbacks.startupRan = true;
    if (s_StaticModuleRegistration != nullptr)
        s_StaticModuleRegistration();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    callbacks.startup.Invoke(&callbacks);
}

void InitializeModules()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RunModuleStartup(callbacks);
    callbacks.initialize.Invoke();
}
