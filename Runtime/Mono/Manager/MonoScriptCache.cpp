// Script cache records: creation and classification, sharing through the script manager's map,
// and the lookups over the script list.
#include "Runtime/Mono/Manager/MonoScriptCache.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

namespace
{
    std::atomic<SerializationCommandCacheDestroyer> s_CommandCacheDestroyer{nullptr};
    std::atomic<ScriptRPCNameSink> s_RPCNameSink{nullptr};
    std::atomic<bool> s_AnyRecordBuilt{false};
    // Installed during static initialization, so that message registrations made later at start-up
    // are already observed. The comma expression only supplies a value for the constant.
    const bool s_MessageObserverInstalled = (SetMessageRegistrationObserver(CheckMessageRegistrationPrecedesScriptCaches), true);

    int32_t OwnerInstanceID(Object* owner)
    {
        return owner != nullptr ? owner->GetInstanceID() : 0;
    }

    // Undoes CreateMonoScriptCache: the record was built with placement new, so the destructor is
    // called by hand and the memory goes back under the same label. The command lists are a raw
    // pointer the destructor does not free, hence the separate step before it.
    void DestroyRecord(MonoScriptCache* record)
    {
        if (record->m_SerializationCommands != nullptr)
            DestroySerializationCommandCache(record->m_SerializationCommands);
        record->~MonoScriptCache();
        KavriFree(record, kMemScriptManager);
    }

    // The class, then its bases up to and including KavriEngine.Object (or the root).
    void CollectHierarchyMethods(MonoClass* klass, dynamic_array<MonoMethod*>& methods)
    {
        MonoClass* engineObject = GetCoreScriptingClasses().object;
        for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
        {
            GetManagedClassMethods(current, methods);
            // The test follows the collection, so the methods of the engine's base object are
            // included and those of its parents are not. If that core class is null, the walk
            // simply runs to the root.
            if (current == engineObject)
                break;
        }
    }

    void ReportRPCNames(MonoClass* klass)
    {
        // The sink is loaded once into a local, so the pointer tested is also the one called.
        // Without a sink or the attribute class the walk over the hierarchy is skipped.
        ScriptRPCNameSink sink = s_RPCNameSink.load(std::memory_order_acquire);
        MonoClass* rpcAttribute = GetCoreScriptingClasses().rPC;
        if (sink == nullptr || rpcAttribute == nullptr)
            return;
        dynamic_array<MonoMethod*> methods(kMemTempAlloc);
        CollectHierarchyMethods(klass, methods);
        // Duplicates are not filtered here: a name can reach the sink again from a base class or
        // from another script class, so the sink has to accept repeats.
        for (MonoMethod* method : methods)
            if (IsManagedMethodInstance(method) && ManagedMethodHasAttribute(method, rpcAttribute))
                sink(GetManagedMethodName(method));
    }

    // The class's DefaultExecutionOrder attribute through the attribute manager; outside the
    // engine's life there is none and the order stays 0.
    int32_t DefaultExecutionOrderOfClass(MonoClass* klass, Object* owner)
    {
        const ManagedAttributeManager* attributes = GetManagedAttributeManager();
        return attributes != nullptr ? attributes->CallGetDefaultExecutionOrderFor(klass, OwnerInstanceID(owner)) : 0;
    }

    // The first matching test wins, so the order decides the result. An abstract class derived
    // from MonoBehaviour gives -4, not 0, and an abstract generic class also gives -4. The
    // interface, does-not-exist and editor values are never produced here.
    int32_t Classify(MonoClass* klass)
    {
        if (klass == nullptr)
            return kScriptTypeScriptMissing;
        if (IsManagedClassAbstract(klass))
            return kScriptTypeClassIsAbstract;
        if (IsManagedClassGeneric(klass) || IsManagedClassInflated(klass))
            return kScriptTypeClassIsGeneric;
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        // A core class that is not available is skipped; with both absent, an ordinary class ends
        // as not derived.
        if (core.monoBehaviour != nullptr && IsManagedSubclassOf(klass, core.monoBehaviour))
            return kScriptTypeMonoBehaviourDerived;
        if (core.scriptableObject != nullptr && IsManagedSubclassOf(klass, core.scriptableObject))
            return kScriptTypeScriptableObjectDerived;
        return kScriptTypeClassNotDerived;
    }

    MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, Object* owner, int32_t executionOrder)
    {
        void* memory = KavriMallocAligned(sizeof(MonoScriptCache), kMemScriptManager, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        // The values follow the field order of MonoScriptCache, so a field added or moved there
        // must be matched here. The count starts at 1, the reference that RetainMonoScriptCache
        // later leaves to the map.
        MonoScriptCache* record = new (memory) MonoScriptCache{
            1, klass, dynamic_array<MonoMethod*>(kMemDynamicArray), kScriptTypeNotInitialized, GetScriptCacheKey(klass), 0, 0, executionOrder, nullptr};
        // Set before the type is known, so even the record of a missing script ends the period in
        // which registrations are accepted without an error.
        s_AnyRecordBuilt.store(true, std::memory_order_release);
        record->m_ScriptType = Classify(klass);
        // An unusable class still gets a record, which carries its error type. Its method table
        // stays empty, no RPC names are reported and the built event is not raised.
        if (!IsValidScriptType(record->m_ScriptType))
            return record;
        BuildScriptMethodTable(*record, klass, owner);
        ReportRPCNames(klass);
        // Zero means that no order was given. A script order of 100 is kept without asking the
        // class, while 0 is replaced by the attribute's value.
        if (record->m_ExecutionOrder == 0)
            record->m_ExecutionOrder = DefaultExecutionOrderOfClass(klass, owner);
        // Raised last, so that listeners see the finished method table and execution order. The
        // record still has only its creation reference and is not in the map yet.
        GetEngineEventCallbacks().scriptCacheBuilt.Invoke(record);
        return record;
    }

    // May load the object, so a search over the list can bring scripts into memory. Id 0 and
    // objects of another type give null, which makes the callers' static_cast to MonoScript valid.
    Object* ResolveScript(const PPtr<MonoScript>& entry)
    {
        const int32_t id = entry.GetInstanceID();
        if (id == 0)
            return nullptr;
        Object* object = FindOrLoadObject(id);
        return object != nullptr && object->Is<MonoScript>() ? object : nullptr;
    }

    bool EqualText(const EngineString& text, const char* data, size_t length)
    {
        // The sizes are compared first, which keeps memcmp within both texts and lets the caller
        // pass a part of a longer string that has no terminator of its own.
        return text.size() == length && std::memcmp(text.c_str(), data, length) == 0;
    }
}

MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, bool, Object* owner, int32_t executionOrder)
{
    if (ScriptManagerBase* manager = GetScriptingManagerIfPresent())
        if (MonoScriptCache* found = manager->FindScriptCache(GetScriptCacheKey(klass)))
        {
            // The record is shared, so the new order applies to every script of the class. With 5
            // registered, a call with 10 changes it to 10, and a later call with 0 leaves 10.
            if (executionOrder != 0)
                found->m_ExecutionOrder = executionOrder;
            return found;
        }
    // Nothing is added to the map here; that happens in RetainMonoScriptCache. Without a manager,
    // each call makes a separate record.
    return CreateMonoScriptCache(klass, owner, executionOrder);
}

void RetainMonoScriptCache(MonoScriptCache* record)
{
    if (record == nullptr)
        return;
    // Relaxed order is enough for an increment, because the caller already has a valid record.
    // After creation the first retain gives 2 and a second script gives 3, so the count is the
    // holders plus the map.
    std::atomic_ref<int32_t>(record->m_RefCount).fetch_add(1, std::memory_order_relaxed);
    if (ScriptManagerBase* manager = GetScriptingManagerIfPresent())
        manager->RegisterScriptCache(record);
}

void ReleaseMonoScriptCache(MonoScriptCache* record)
{
    if (record == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // That happens for a record that was never retained, or when the map's reference was dropped
    // first and the last script lets go afterwards.
    if (std::atomic_ref<int32_t>(record->m_RefCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        DestroyRecord(record);
        return;
    }
    // With two scripts the count is 3; their releases leave 2, then 1. The manager is told each
    // time by key and erases the entry once only the map's reference remains. The record may be
    // gone after this call, so it must not be used again.
    if (ScriptManagerBase* manager = GetScriptingManagerIfPresent())
        manager->ReleaseScriptCacheEntry(record->m_MapKey);
}

// The record must not be null. If scripts still hold it, it survives here and their last
// ReleaseMonoScriptCache destroys it.
void DropMonoScriptCacheMapReference(MonoScriptCache* record)
{
    if (std::atomic_ref<int32_t>(record->m_RefCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        DestroyRecord(record);
}

int32_t GetMonoScriptCacheRefCount(const MonoScriptCache* record)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(record->m_RefCount)).load(std::memory_order_relaxed);
}

MonoMethod* GetScriptMethod(const MonoScriptCache& record, int slot)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number. A table of 32
    // entries answers slots 0 to 31, and slot 32 gives null.
    return slot >= 0 && size_t(slot) < record.m_Methods.size() ? record.m_Methods[size_t(slot)] : nullptr;
}

bool IsValidScriptType(int32_t scriptType)
{
    // Relies on the usable types being the consecutive values 0 to 2; a new usable type has to
    // extend this range.
    return scriptType >= kScriptTypeMonoBehaviourDerived && scriptType <= kScriptTypeEditorScriptableObjectDerived;
}

EngineString GetScriptTypeErrorMessage(int32_t scriptType, const EngineString& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (scriptType)
    {
        case kScriptTypeScriptMissing:
            return EngineString("The referenced script on this Behaviour is missing!", kMemString);
        case kScriptTypeClassIsGeneric:
            return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptTypeClassIsInterface:
            return Format("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptTypeClassIsAbstract:
            return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeClassDoesNotExist:
            return Format("The class named '%s' does not exist!", name);
        case kScriptTypeClassNotDerived:
            return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptTypeNotInitialized:
            return Format("The class named '%s' is not yet initialized!", name);
        default:
            return EngineString(kMemString);
    }
}

MonoScript* FindScriptForClass(const ScriptInstanceIDList& scripts, MonoClass* klass)
{
    for (const PPtr<MonoScript>& entry : scripts)
        if (Object* object = ResolveScript(entry))
        {
            MonoScript* script = static_cast<MonoScript*>(object);
            // Scripts whose class is unresolved hold null, so a search for a null class returns
            // the first of those.
            if (script->GetManagedClass() == klass)
                return script;
        }
    return nullptr;
}

MonoScript* FindScriptByClassName(const ScriptInstanceIDList& scripts, const EngineString& name)
{
    const char* text = name.c_str();
    // For "Game.UI.Menu" the last dot separates the class "Menu" from the namespace "Game.UI". A
    // bare "Menu" matches in whatever namespace is listed first, while ".Menu" has an empty
    // namespace part and matches only the global namespace.
    const char* dot = std::strrchr(text, '.');
    for (const PPtr<MonoScript>& entry : scripts)
    {
        Object* object = ResolveScript(entry);
        if (object == nullptr)
            continue;
        MonoScript* script = static_cast<MonoScript*>(object);
        if (dot == nullptr)
        {
            if (EqualText(script->GetScriptClassName(), text, name.size()))
                return script;
        }
        else if (EqualText(script->GetScriptClassName(), dot + 1, std::strlen(dot + 1)) &&
            EqualText(script->GetNamespace(), text, size_t(dot - text)))
            return script;
    }
    return nullptr;
}

void InsertScriptIntoScriptList(ScriptInstanceIDList& scripts, MonoScript* script)
{
    // A null script is entered as id 0, an entry ResolveScript passes over.
    scripts.InsertSorted(script != nullptr ? script->GetInstanceID() : 0);
}

void SetSerializationCommandCacheDestroyer(SerializationCommandCacheDestroyer destroyer)
{
    s_CommandCacheDestroyer.store(destroyer, std::memory_order_release);
}

void DestroySerializationCommandCache(SerializationCommandCache* cache)
{
    SerializationCommandCacheDestroyer destroyer = s_CommandCacheDestroyer.load(std::memory_order_acquire);
    // Without an installed destroyer the cache is left untouched, so the destroyer must be in
    // place before any record owns one.
    if (cache != nullptr && destroyer != nullptr)
        destroyer(cache);
}

void SetScriptRPCNameSink(ScriptRPCNameSink sink)
{
    // The check only reports; the sink is stored either way and serves the records built
    // afterwards.
    CheckRegistrationPrecedesScriptCaches("The RPC name sink");
    s_RPCNameSink.store(sink, std::memory_order_release);
}

ScriptRPCNameSink GetScriptRPCNameSink()
{
    return s_RPCNameSink.load(std::memory_order_acquire);
}

bool HasBuiltAnyMonoScriptCache()
{
    return s_AnyRecordBuilt.load(std::memory_order_acquire);
}

void CheckRegistrationPrecedesScriptCaches(const char* what)
{
    if (!HasBuiltAnyMonoScriptCache())
        return;
    // Records already built would never see it: the registration belongs to start-up.
    assert(!"registered after the first script cache was built");
    ErrorString(Format("%s is registered after the first script cache was built; existing caches do not see it", what).c_str());
}

void CheckMessageRegistrationPrecedesScriptCaches(const MessageIdentifier& message)
{
    // Tested here first so that the message text is formatted only when there is something to
    // report.
    if (HasBuiltAnyMonoScriptCache())
        CheckRegistrationPrecedesScriptCaches(Format("The engine message %s", message.messageName).c_str());
}

void ForgetBuiltMonoScriptCachesForTests()
{
    // Only the flag is reset; records already built stay alive and unchanged.
    s_AnyRecordBuilt.store(false, std::memory_order_release);
}
