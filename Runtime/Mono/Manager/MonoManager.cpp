// The script manager: production, slot 5, the stored form and the lookups over its assembly list;
// the answers of the core's assembly list and manager query come from here.
#include "Runtime/Mono/Manager/MonoManager.h"

#include "Runtime/Logging/LogMessageListeners.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingAssemblies.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Runs during static initialization, so the type record can produce a MonoManager before any
    // other code asks for one. The size passed is that of the full derived class, matching what
    // ProduceEngineObject constructs.
    const bool s_MonoManagerFunctions =
        SetEngineClassFunctions(kTypeRecordMonoManager, ProduceEngineObject<MonoManager>, sizeof(MonoManager));

    // The core's view of the assembly list: names only of loaded assemblies; 0 to 46 engine, 48
    // and up the game's, 47 neither.
    int AssemblyCountOf(void* manager)
    {
        // A null manager counts as an empty list, so a caller that loops up to this count never
        // asks for a name.
        return manager != nullptr ? static_cast<int>(static_cast<MonoManager*>(manager)->GetAssemblyNames().size()) : 0;
    }

    EngineString AssemblyNameOf(void* manager, int index)
    {
        const MonoManager& monoManager = *static_cast<MonoManager*>(manager);
        const dynamic_array<MonoImage*>& images = monoManager.GetImages();
        // The cast turns a negative index into a huge one, so a single comparison rejects both
        // ends. An assembly that is listed but has no image answers with an empty name, which
        // keeps indices stable while hiding it.
        if (size_t(index) >= images.size() || images[size_t(index)] == nullptr)
            return EngineString(kMemString);
        return EngineString(monoManager.GetAssemblyNames()[size_t(index)], kMemString);
    }

    int AssemblyKindOf(void*, int index)
    {
        // The two tests leave one gap: 46 is still engine, 48 is already user, and only 47 falls
        // through to other.
        if (index <= kLastEngineAssemblyIndex)
            return kScriptingAssemblyEngine;
        return index >= kFirstScriptAssemblyIndex ? kScriptingAssemblyUser : kScriptingAssemblyOther;
    }

    const ScriptingAssemblyProvider kMonoManagerAssemblies = {AssemblyCountOf, AssemblyNameOf, AssemblyKindOf};

    // Answering from the manager is right with or without a runtime: no manager means no list.
    const bool s_AssembliesInstalled = (SetScriptingAssemblyProvider(&kMonoManagerAssemblies), true);

    bool ImageTableOfManager(ScriptingImageTable& table)
    {
        MonoManager* manager = GetMonoManagerInstanceIfPresent();
        // Both conditions are needed: a manager can exist before the scripting domain does. On
        // false the caller's table is left untouched.
        if (manager == nullptr || !IsScriptingDomainInitialized())
            return false;
        // Copies only pointers and counts, so the table reads the manager's own arrays and must
        // not be kept across a change to them.
        table = manager->GetImageTable();
        return true;
    }

    const bool s_ImageTableInstalled = (SetScriptingImageTableProvider(ImageTableOfManager), true);

    // Hands out the address of the manager's own table, not a copy, so later fills and clears show
    // through the same pointer.
    const CommonManagedClasses* CommonClassesOfManager()
    {
        MonoManager* manager = GetMonoManagerInstanceIfPresent();
        return manager != nullptr ? &manager->GetCommonManagedClassTable() : nullptr;
    }

    const bool s_CommonClassesInstalled = (SetCommonManagedClassesProvider(CommonClassesOfManager), true);

    // GC handles over the bound runtime: strong handles are pinned, weak ones track resurrection.
    int32_t NewHandle(void* managedObject)
    {
        // The second argument asks for a pinned handle: the collector neither frees nor moves the
        // object until FreeHandle is called with this value.
        return static_cast<int32_t>(g_MonoFunctions.mono_gchandle_new(static_cast<MonoObject*>(managedObject), 1));
    }

    int32_t NewWeakHandle(void* managedObject)
    {
        // The second argument makes the handle track resurrection, so it can still give the object
        // after its finalizer has been queued. HandleTarget returns null once the object is
        // collected.
        return static_cast<int32_t>(g_MonoFunctions.mono_gchandle_new_weakref(static_cast<MonoObject*>(managedObject), 1));
    }

    void FreeHandle(int32_t handle)
    {
        g_MonoFunctions.mono_gchandle_free(static_cast<uint32_t>(handle));
    }

    void* HandleTarget(int32_t handle)
    {
        return g_MonoFunctions.mono_gchandle_get_target(static_cast<uint32_t>(handle));
    }

    bool HandleIsInCurrentDomain(int32_t handle)
    {
        // The comparison is with the domain current on the calling thread, so the answer for one
        // handle can change when that thread switches domains.
        return g_MonoFunctions.mono_gchandle_is_in_domain(static_cast<uint32_t>(handle), g_MonoFunctions.mono_domain_get()) != 0;
    }

    // Through the core invoker, which logs a thrown exception once with instance id 0.
    void InvokeAsyncCompletion(void* managedObject)
    {
        // Without the looked-up completion method the call is skipped silently, and the completion
        // event does not reach managed code.
        if (GetCoreScriptingClasses().asyncOperationInvokeCompletionEvent != nullptr)
            InvokeAsyncOperationInvokeCompletionEvent(static_cast<MonoObject*>(managedObject));
    }

    // The entries are positional and must stay in the order of the ScriptingRuntimeProvider
    // fields. The table is static because only its address is handed over on installation.
    const ScriptingRuntimeProvider kMonoRuntimeProvider = {
        NewHandle, NewWeakHandle, FreeHandle, HandleTarget, HandleIsInCurrentDomain, ClearNativeObjectOfWrapper, InvokeAsyncCompletion, GetMonoManagerForRuntimeProvider,
    };
}

void InstallScriptingRuntimeProvider()
{
    SetScriptingRuntimeProvider(&kMonoRuntimeProvider);
}

void RemoveScriptingRuntimeProvider()
{
    // Must come before the runtime goes away, because the provider's handle functions call
    // straight through g_MonoFunctions.
    SetScriptingRuntimeProvider(nullptr);
}

// Keeps the list ascending by signed id, which the binary searches rely on. With ids -8, 4 and 10,
// inserting 7 finds the position of 10 and gives -8, 4, 7, 10; inserting 10 finds an equal entry
// and returns false without changing the list.
bool ScriptInstanceIDList::InsertSorted(int32_t instanceID)
{
    PPtr<MonoScript>* position = std::lower_bound(begin(), end(), instanceID,
        [](const PPtr<MonoScript>& entry, int32_t id) { return entry.GetInstanceID() < id; });
    if (position != end() && position->GetInstanceID() == instanceID)
        return false;
    insert(position, PPtr<MonoScript>(instanceID));
    return true;
}

bool ScriptInstanceIDList::Contains(int32_t instanceID) const
{
    // Lower bound gives the first entry not less than the id, so equality must still be checked:
    // searching for 7 in 4, 10 stops at 10 and answers false.
    const PPtr<MonoScript>* position = std::lower_bound(begin(), end(), instanceID,
        [](const PPtr<MonoScript>& entry, int32_t id) { return entry.GetInstanceID() < id; });
    return position != end() && position->GetInstanceID() == instanceID;
}

void AddScriptToList(ScriptInstanceIDList& list, int32_t scriptInstanceID)
{
    // Drops the result of InsertSorted, so adding a listed script again is a silent no-op.
    list.InsertSorted(scriptInstanceID);
}

ScriptManagerBase::ScriptManagerBase(MemLabel label)
    : GlobalGameManager(label)
    , m_ScriptCaches(kMemScriptManager)
    , m_TypeToManagedClass(kMemScriptManager)
    , m_ClassNativeTypes(kMemScriptManager)
    , m_AssemblyNames(kMemScriptManager)
    , m_AssemblyTypes(kMemDynamicArray)
    , m_Images(kMemScriptManager)
{
    ClearCommonManagedClasses(m_CommonClasses);
    // The slot is filled while the base is being constructed, so lookups through the manager table
    // already find this object when the derived constructor's body runs.
    SetManagerByIndex(kManagerMonoManager, this);
}

ScriptManagerBase::~ScriptManagerBase()
{
    // A manager destroyed without its clean-up (one made on a test's stack) must not stay behind
    // in the table.
    if (GetManagerByIndex(kManagerMonoManager) == this)
        SetManagerByIndex(kManagerMonoManager, nullptr);
    // The map's references go with it; records other holders keep live on unregistered.
    for (auto& entry : m_ScriptCaches)
        if (entry.value != nullptr)
            DropMonoScriptCacheMapReference(entry.value);
}

MonoScriptCache* ScriptManagerBase::FindScriptCache(ScriptCacheKey key) const
{
    auto* slot = m_ScriptCaches.Find(key);
    // Null means either no entry for the key or an entry without a record; callers can't tell the
    // two apart.
    return slot != nullptr ? slot->value : nullptr;
}

void ScriptManagerBase::RegisterScriptCache(MonoScriptCache* record)
{
    bool inserted = false;
    auto* slot = m_ScriptCaches.Insert(record->m_MapKey, &inserted);
    // The first record registered for a key wins. A second one is not stored and the existing
    // entry stays as it is, so a caller that needs the record in use should look it up again with
    // FindScriptCache.
    if (slot != nullptr && (inserted || slot->value == nullptr))
        slot->value = record;
}

void ScriptManagerBase::ReleaseScriptCacheEntry(ScriptCacheKey key)
{
    auto* slot = m_ScriptCaches.Find(key);
    if (slot == nullptr || slot->value == nullptr)
        return;
    MonoScriptCache* record = slot->value;
    // A count above one means someone besides the map still uses the record. The entry then stays,
    // so later lookups of the key keep sharing that record.
    if (GetMonoScriptCacheRefCount(record) > 1)
        return;
    // The entry is erased before the last reference is released, so the map never holds a pointer
    // to a freed record. The record pointer was copied out first because erasing invalidates the
    // slot.
    m_ScriptCaches.Erase(slot);
    ReleaseMonoScriptCache(record);
}

void ScriptManagerBase::RebuildTypeTables()
{
    // Without a type registry both tables keep their previous contents. The common classes are an
    // input here, so they must be filled first.
    if (TypeRegistry* registry = GetTypeRegistry())
        BuildScriptingTypeTables(*registry, m_CommonClasses, m_TypeToManagedClass, m_ClassNativeTypes);
}

const TypeRecord* ScriptManagerBase::FindNativeTypeOfClass(MonoClass* klass) const
{
    return FindNativeTypeOfClassInPairs(m_ClassNativeTypes, klass);
}

void ScriptManagerBase::AddClassNativeTypePair(const TypeRecord* type, MonoClass* klass)
{
    if (klass != nullptr)
        m_ClassNativeTypes.push_back(ClassNativeTypePair{klass, type});
}

ScriptManagerBase* GetScriptingManagerIfPresent()
{
    return static_cast<ScriptManagerBase*>(GetManagerByIndexOrNull(kManagerMonoManager));
}

AssemblyAvailabilitySet::AssemblyAvailabilitySet(int bitCount)
    : m_BitCount(bitCount > 0 ? bitCount : 0)
    , m_Words(kMemDefault)
{
    // Rounds up to whole words: 48 bits give (48 + 31) / 32 = 2 words, and 0 bits give none. A
    // negative count was already turned into 0.
    m_Words.resize_initialized(size_t((m_BitCount + 31) / 32), 0u);
}

bool AssemblyAvailabilitySet::Test(int index) const
{
    // An index outside the set reads as unavailable instead of touching the words, so callers may
    // probe any index.
    if (index < 0 || index >= m_BitCount)
        return false;
    // Index 37 reads word 1, bit 5. The shift binds tighter than the mask, so the word is shifted
    // first and then reduced to its lowest bit.
    return (m_Words[size_t(index / 32)] >> (index % 32) & 1u) != 0;
}

void AssemblyAvailabilitySet::Set(int index, bool value)
{
    // Out-of-range indices are ignored, so setting one has no effect and a later Test of it still
    // answers false.
    if (index < 0 || index >= m_BitCount)
        return;
    const uint32_t bit = 1u << (index % 32);
    if (value)
        m_Words[size_t(index / 32)] |= bit;
    else
        m_Words[size_t(index / 32)] &= ~bit;
}

bool AssemblyAvailabilitySet::Any() const
{
    for (uint32_t word : m_Words)
        if (word != 0)
            return true;
    return false;
}

MonoManager::MonoManager(MemLabel label)
    : ScriptManagerBase(label)
    , m_FoundFolderIndices(kMemDynamicArray)
    , m_OverrideState(-1)
    , m_Reserved(0)
{
    ClearCommonManagedClasses(m_CommonClasses);
    m_TypeToManagedClass.clear();
}

// This body runs before the base destructor, so the callbacks still see the manager in its slot
// and the script cache map intact.
MonoManager::~MonoManager()
{
    // What holds managed classes lets go with the manager, and the common classes are null again.
    RunBeforeAssemblyUnloadCallbacks(m_CommonClasses);
}

const TypeRecord* MonoManager::GetTypeRecord()
{
    return &kTypeRecordMonoManager;
}

void MonoManager::CleanupBeforeDestroy()
{
    GlobalGameManager::CleanupBeforeDestroy();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The version and the order and names of these fields define the stored form. Images, caches
    // and type tables are not stored; OnLoaded rebuilds from the names by reloading the
    // assemblies.
    transfer.SetVersion(3);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

int MonoManager::GetAssemblyIndexFromName(const EngineString& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const EngineString& entry = m_AssemblyNames[i];
        // Sizes are compared first, so memcmp never reads past the shorter name and a mere prefix
        // doesn't match. The comparison is case-sensitive, and with duplicate names the lowest
        // index wins.
        if (entry.size() == name.size() && std::memcmp(entry.c_str(), name.c_str(), name.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int MonoManager::GetAssemblyIndexOfImage(MonoImage* image) const
{
    // Passing null would match the first index whose assembly isn't loaded, so callers must rule
    // null out beforehand, as GetAssemblyNameOfImage does.
    for (size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i] == image)
            return static_cast<int>(i);
    return -1;
}

EngineString MonoManager::GetAssemblyNameOfImage(MonoImage* image) const
{
    const int index = image != nullptr ? GetAssemblyIndexOfImage(image) : -1;
    if (index < 0 || size_t(index) >= m_AssemblyNames.size())
        return EngineString(kMemString);
    return EngineString(m_AssemblyNames[size_t(index)], kMemString);
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    if (index < 0 || size_t(index) >= m_Images.size() || m_Images[size_t(index)] == nullptr)
        return nullptr;
    // The runtime function is looked up dynamically and may be absent; the answer is then the same
    // null as for an assembly that isn't loaded.
    if (g_MonoFunctions.mono_image_get_assembly == nullptr)
        return nullptr;
    return g_MonoFunctions.mono_image_get_assembly(m_Images[size_t(index)]);
}

ScriptingImageTable MonoManager::GetImageTable() const
{
    ScriptingImageTable table;
    table.names = m_AssemblyNames.data();
    table.nameCount = static_cast<int>(m_AssemblyNames.size());
    table.images = m_Images.data();
    table.imageCount = static_cast<int>(m_Images.size());
    return table;
}

MonoClass* MonoManager::GetClassInAssembly(const EngineString& className, const EngineString& nameSpace, const EngineString& assemblyName) const
{
    // A nested class is named with its enclosing classes, outermost first, each before a '/'.
    const char* text = className.c_str();
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr)
        return FindClassInAssemblyImages(GetImageTable(), className, nameSpace, assemblyName);
    // Only the outermost class is looked up by namespace and assembly; every inner one is searched
    // among the nested types of the class before it. For "Outer/Middle/Inner" this line finds
    // Outer, the first pass Middle and the second Inner.
    MonoClass* klass = FindClassInAssemblyImages(GetImageTable(), EngineString(text, size_t(slash - text), kMemTempAlloc), nameSpace, assemblyName);
    while (klass != nullptr && slash != nullptr)
    {
        const char* name = slash + 1;
        slash = std::strchr(name, '/');
        // Inner segments end at the next slash and the last at the terminator. The length is
        // needed because the segment isn't null-terminated on its own: in "Middle/Inner" it is 6,
        // then 5.
        const size_t length = slash != nullptr ? size_t(slash - name) : std::strlen(name);
        dynamic_array<MonoClass*> nested(kMemTempAlloc);
        GetManagedClassNestedTypes(klass, nested);
        // Reset before the search, so a segment without a match ends the loop and the whole lookup
        // answers null instead of the enclosing class.
        klass = nullptr;
        for (MonoClass* candidate : nested)
        {
            const char* candidateName = GetManagedClassName(candidate);
            if (std::strlen(candidateName) == length && std::memcmp(candidateName, name, length) == 0)
            {
                klass = candidate;
                break;
            }
        }
    }
    return klass;
}

MonoManager* GetMonoManagerInstanceIfPresent()
{
    return GetManagerAs<MonoManager>(kManagerMonoManager);
}

MonoManager& GetMonoManagerInstance()
{
    // Dereferences without a check, so call it only once the manager exists; otherwise use
    // GetMonoManagerInstanceIfPresent and test for null.
    return *GetMonoManagerInstanceIfPresent();
}

void* GetMonoManagerForRuntimeProvider()
{
    return GetMonoManagerInstanceIfPresent();
}

bool MethodReturnsEnumerator(MonoMethod* method, const CommonManagedClasses& table)
{
    if (method == nullptr || g_MonoFunctions.mono_method_signature == nullptr)
        return false;
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(method);
    MonoType* returnType = signature != nullptr ? g_MonoFunctions.mono_signature_get_return_type(signature) : nullptr;
    if (returnType == nullptr)
        return false;
    MonoClass* returnClass = g_MonoFunctions.mono_class_from_mono_type(returnType);
    // Only the exact IEnumerator class counts: a method declared to return a type that implements
    // it answers false. The null test keeps an unresolved return class from matching an unfilled
    // enumeratorClass.
    return returnClass != nullptr && returnClass == reinterpret_cast<MonoClass*>(table.enumeratorClass);
}

void ClearLogMessageCallbacks()
{
    // Removes every listener at once, whoever registered it, so code that still wants log messages
    // must register again.
    GetLogMessageListeners().Clear();
}
