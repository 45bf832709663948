// The core class table: built by name on the main thread after every load of the managed
// assemblies, released before they are unloaded.
#include "Runtime/Mono/CoreScriptingClasses.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/FixedCallbackList.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace
{
enum CoreSlotKind
{
    kCoreSlotClass,
    kCoreSlotMethod,
};

struct CoreSlot
{
    size_t offset;
    CoreSlotKind kind;
    bool quiet;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

#define KAVRI_CORE_SLOT_KIND_CLASS kCoreSlotClass
#define KAVRI_CORE_SLOT_KIND_METHOD kCoreSlotMethod
#define KAVRI_CORE_SLOT_QUIET_QUIET true
#define KAVRI_CORE_SLOT_QUIET_LOGGED false
#define KAVRI_CORE_SLOT_ENTRY(slot, member, kind, mode, nameSpace, className, methodName) \
    {offsetof(CoreScriptingClasses, member), KAVRI_CORE_SLOT_KIND_##kind, KAVRI_CORE_SLOT_QUIET_##mode, nameSpace, className, methodName},
constexpr CoreSlot kCoreSlots[] = {KAVRI_CORE_SCRIPTING_CLASSES(KAVRI_CORE_SLOT_ENTRY)};
#undef KAVRI_CORE_SLOT_ENTRY

#define KAVRI_CORE_SLOT_CHECK(slot, member, kind, mode, nameSpace, className, methodName) \
    static_assert(offsetof(CoreScriptingClasses, member) == (slot) * sizeof(void*), "slots in list order");
KAVRI_CORE_SCRIPTING_CLASSES(KAVRI_CORE_SLOT_CHECK)
#undef KAVRI_CORE_SLOT_CHECK

static_assert(sizeof(kCoreSlots) / sizeof(kCoreSlots[0]) == kCoreScriptingClassCount, "174 slots");
static_assert(sizeof(CoreScriptingClasses) == kCoreScriptingClassCount * sizeof(void*), "one handle per slot");

constexpr int CountSlots(bool wantMethods, bool wantLogged)
{
    int count = 0;
    for (const CoreSlot& slot : kCoreSlots)
        if ((slot.kind == kCoreSlotMethod) == wantMethods && !slot.quiet == wantLogged)
            ++count;
    return count;
}
static_assert(CountSlots(false, true) + CountSlots(false, false) == 121, "121 class entries");
static_assert(CountSlots(true, true) + CountSlots(true, false) == 53, "53 method entries");
static_assert(CountSlots(false, true) + CountSlots(true, true) == 96, "96 logged entries");

// Read from any thread without a lock; written on the main thread only.
std::atomic<CoreScriptingClasses*> s_Current{nullptr};
// A table installed by a test, owned by the test.
std::atomic<const CoreScriptingClasses*> s_TestTable{nullptr};
// What a worker thread sees while no table exists: nulls.
const CoreScriptingClasses kNoClasses = {};

FixedCallbackList<> s_AfterAssemblyLoad;
FixedCallbackList<> s_BeforeAssemblyUnload;

void StoreSlot(CoreScriptingClasses* table, const CoreSlot& slot, void* handle)
{
    memcpy(reinterpret_cast<char*>(table) + slot.offset, &handle, sizeof(handle));
}

// The table is rebuilt by the load itself, on the loading (main) thread, whether or not anybody
// asked for it before.
struct CoreScriptingClassesReloadRegistration
{
    CoreScriptingClassesReloadRegistration();
} s_ReloadRegistration;

void* LookUp(const CoreSlot& slot)
{
    if (slot.kind == kCoreSlotClass)
    {
        return slot.quiet ? static_cast<void*>(FindManagedClass(kCoreModuleAssemblyName, slot.nameSpace, slot.className))
                          : static_cast<void*>(FindManagedClassOrLogError(kCoreModuleAssemblyName, slot.nameSpace, slot.className));
    }
    return slot.quiet ? static_cast<void*>(FindManagedMethod(kCoreModuleAssemblyName, slot.nameSpace, slot.className, slot.methodName))
                      : static_cast<void*>(FindManagedMethodOrLogError(kCoreModuleAssemblyName, slot.nameSpace, slot.className, slot.methodName));
}
}

CoreScriptingClassesReloadRegistration::CoreScriptingClassesReloadRegistration()
{
    RegisterAssemblyReloadCallbacks(BuildCoreScriptingClasses, FreeCoreScriptingClasses);
}

void BuildCoreScriptingClasses()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(CoreScriptingClasses), 16);
    if (memory == nullptr)
        return;
    CoreScriptingClasses* table = static_cast<CoreScriptingClasses*>(memory);
    memset(table, 0, sizeof(CoreScriptingClasses));
    // Current before the first lookup: code a lookup runs that asks for the table gets this one,
    // partly filled, and never starts a second build.
    CoreScriptingClasses* previous = s_Current.exchange(table, std::memory_order_acq_rel);
    if (previous != nullptr)
        KAVRI_FREE(kMemScriptManager, previous);
    for (const CoreSlot& slot : kCoreSlots)
        StoreSlot(table, slot, LookUp(slot));
}

void FreeCoreScriptingClasses()
{
    CoreScriptingClasses* table = s_Current.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr)
        KAVRI_FREE(kMemScriptManager, table);
}

bool HasCoreScriptingClasses()
{
    return s_Current.load(std::memory_order_acquire) != nullptr;
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (const CoreScriptingClasses* test = s_TestTable.load(std::memory_order_acquire))
        return *test;
    if (const CoreScriptingClasses* table = s_Current.load(std::memory_order_acquire))
        return *table;
    // Lookups run managed class loading; only the thread that loads the assemblies builds, and
    // only once a runtime is there to look in.
    if (!CurrentThreadIsMainThread() || !IsManagedRuntimeBound())
        return kNoClasses;
    BuildCoreScriptingClasses();
    RegisterAssemblyReloadCallbacks(BuildCoreScriptingClasses, FreeCoreScriptingClasses);
    const CoreScriptingClasses* built = s_Current.load(std::memory_order_acquire);
    return built != nullptr ? *built : kNoClasses;
}

const CoreScriptingClasses* ReplaceCoreScriptingClassesForTests(const CoreScriptingClasses* table)
{
    return s_TestTable.exchange(table, std::memory_order_acq_rel);
}

void RegisterAssemblyReloadCallbacks(void (*afterLoad)(), void (*beforeUnload)())
{
    if (afterLoad != nullptr && !s_AfterAssemblyLoad.IsRegistered(afterLoad))
        s_AfterAssemblyLoad.Register(afterLoad);
    if (beforeUnload != nullptr && !s_BeforeAssemblyUnload.IsRegistered(beforeUnload))
        s_BeforeAssemblyUnload.Register(beforeUnload);
}

// The callbacks run before the table is filled or after it is cleared: they must not read it.
void RunAfterAssemblyLoadCallbacks(CommonManagedClasses& table)
{
    s_AfterAssemblyLoad.Invoke();
    FillCommonManagedClasses(table);
}

void RunBeforeAssemblyUnloadCallbacks(CommonManagedClasses& table)
{
    s_BeforeAssemblyUnload.Invoke();
    ClearCommonManagedClasses(table);
}
