// The script manager: the global manager (slot 5) that lists the game's script assets and the
// managed assemblies the game ships with, and holds the runtime image loaded from each. Loading it
// from "globalgamemanagers" loads every assembly (AssemblyReload.cpp).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

class MonoScript;

// Assembly indices: a position in m_AssemblyNames and in the image table.
enum : int
{
    kEngineAssemblyIndex = 0,
    kFirstModuleAssemblyIndex = 1,
    kLastEngineAssemblyIndex = 46,
    // Never loaded by the player: its availability bit is always clear.
    kUnusedAssemblyIndex = 47,
    kFirstScriptAssemblyIndex = 48,
    // Bits of the first reload phase's availability set (0 to 46, and the clear 47).
    kEngineAssemblyBitCount = 48,
};

// The instance ids of the script assets, ascending and without duplicates; stored as a "set" of
// "PPtr<MonoScript>" (count, then each reference, never aligned after).
class ScriptInstanceIDList : public dynamic_array<PPtr<MonoScript>>
{
public:
    ScriptInstanceIDList() : dynamic_array<PPtr<MonoScript>>(kMemScriptManager) {}
    // At the lower bound; false when the id is listed already (or is 0).
    bool InsertSorted(int32_t instanceID);
    bool Contains(int32_t instanceID) const;
};

template<>
struct SerializeTraits<ScriptInstanceIDList>
{
    typedef PPtr<MonoScript> ElementType;
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    // Read as an array (resized to the stored count, then filled) so that every kind, the
    // reference remapping included, visits each element.
    template<class TransferFunction>
    static void Transfer(ScriptInstanceIDList& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

// The sorted insertion the scripting core uses for script lists.
void AddScriptToList(ScriptInstanceIDList& list, int32_t scriptInstanceID);

// The common class table (ManagedCall.h) from the core library; cleared without a runtime.

// The script cache map's hash: the high half of a 64-bit key is folded in.
struct ScriptCacheKeyHash
{
    uint32_t operator()(ScriptCacheKey key) const
    {
        const uint64_t wide = uint64_t(key);
        return JenkinsIntegerHash(uint32_t(wide ^ (wide >> 32)));
    }
};
typedef HashMap<ScriptCacheKey, MonoScriptCache*, ScriptCacheKeyHash> ScriptCacheMap;

// The level of the script manager shared with the scripting core.
class ScriptManagerBase : public GlobalGameManager
{
public:
    explicit ScriptManagerBase(MemLabel label);
    ~ScriptManagerBase() override;

    const ScriptInstanceIDList& GetScripts() const { return m_Scripts; }
    ScriptInstanceIDList& GetScripts() { return m_Scripts; }
    const dynamic_array<EngineString>& GetAssemblyNames() const { return m_AssemblyNames; }
    dynamic_array<EngineString>& GetAssemblyNames() { return m_AssemblyNames; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }
    // One runtime image per assembly index; null where not loaded.
    const dynamic_array<MonoImage*>& GetImages() const { return m_Images; }
    dynamic_array<MonoImage*>& GetImages() { return m_Images; }
    CommonManagedClasses& GetCommonManagedClassTable() { return m_CommonClasses; }
    // The managed class of each engine type by runtime type index (null where none applies).
    dynamic_array<MonoClass*>& GetTypeToManagedClassTable() { return m_TypeToManagedClass; }
    const dynamic_array<MonoClass*>& GetTypeToManagedClassTable() const { return m_TypeToManagedClass; }
    const dynamic_array<ClassNativeTypePair>& GetClassNativeTypes() const { return m_ClassNativeTypes; }

    // Both type tables from the process's type registry and the loaded assemblies; after every
    // successful load, once the common classes are filled.
    void RebuildTypeTables();
    // The engine type paired with exactly this class, or null.
    const TypeRecord* FindNativeTypeOfClass(MonoClass* klass) const;
    // Appends {class, type} for a non-null class, without sorting again.
    void AddClassNativeTypePair(const TypeRecord* type, MonoClass* klass);

    // The script caches, one per key (MonoScriptCache.h), each entry holding one reference.
    // Main thread only.
    MonoScriptCache* FindScriptCache(ScriptCacheKey key) const;
    // Keeps a registered record of the key; fills an entry without one; adds one otherwise.
    void RegisterScriptCache(MonoScriptCache* record);
    // When only the map still holds the key's record: erases the entry and releases the record.
    void ReleaseScriptCacheEntry(ScriptCacheKey key);
    const ScriptCacheMap& GetScriptCaches() const { return m_ScriptCaches; }

protected:
    ScriptInstanceIDList m_Scripts;
    ScriptCacheMap m_ScriptCaches;
    CommonManagedClasses m_CommonClasses;
    dynamic_array<MonoClass*> m_TypeToManagedClass;
    dynamic_array<ClassNativeTypePair> m_ClassNativeTypes;
    dynamic_array<EngineString> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<MonoImage*> m_Images;
};

// A bit per assembly index (word i / 32, bit i % 32), words zeroed when made.
class AssemblyAvailabilitySet
{
public:
    explicit AssemblyAvailabilitySet(int bitCount);
    int GetBitCount() const { return m_BitCount; }
    bool Test(int index) const;
    void Set(int index, bool value);
    bool Any() const;

private:
    int m_BitCount;
    dynamic_array<uint32_t> m_Words;
};

// What the two reload phases share, built on the caller's stack.
struct AssemblyReloadState
{
    AssemblyReloadState() : behaviourIDs(kMemMono) {}
    dynamic_array<int32_t> behaviourIDs;
    int64_t startMicroseconds = 0;
    // Carried for the caller; the phases do not read it.
    bool flag = false;
};

class MonoManager : public ScriptManagerBase
{
public:
    // Found-folder entries.
    static constexpr int32_t kFolderNotSearched = -2;
    static constexpr int32_t kFolderNotFound = -1;
    // Results of the first reload phase and of ReloadAssembly.
    static constexpr int kReloadSucceeded = 0;
    static constexpr int kReloadFailed = 2;

    explicit MonoManager(MemLabel label);
    ~MonoManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    void OnLoaded() override { ReloadAllAssemblies(); }
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The first index whose name is byte for byte the given one, or -1.
    int GetAssemblyIndexFromName(const EngineString& name) const;
    int GetAssemblyIndexOfImage(MonoImage* image) const;
    // Empty (label String) when no index holds the image.
    EngineString GetAssemblyNameOfImage(MonoImage* image) const;
    // Null past the image table or where nothing is loaded.
    MonoAssembly* GetAssembly(int index) const;
    // The names and the image table as the class lookups read them.
    ScriptingImageTable GetImageTable() const;
    // The class by name in the named assembly (the engine assembly's forwarded classes included);
    // null when it does not exist.
    MonoClass* GetClassInAssembly(const EngineString& className, const EngineString& nameSpace, const EngineString& assemblyName) const;

    // Where the assembly is read from: the search folder it was found in when the override
    // folder is in force, else under "Managed".
    EngineString GetAssemblyPath(int index) const;
    EngineString GetAssemblyPath(int index, int folderIndex) const;
    bool AssemblyFileExists(int index);
    AssemblyAvailabilitySet GetAvailableAssemblies();
    AssemblyAvailabilitySet GetAvailableEngineAssemblies(bool check);
    // True when a script assembly failed to load.
    bool LoadAssemblies(const AssemblyAvailabilitySet& available);
    int BeginReloadAssembly(AssemblyReloadState& state);
    bool EndReloadAssembly(AssemblyReloadState& state, const AssemblyAvailabilitySet& available);
    void ReloadAllAssemblies();
    int ReloadAssembly(bool flag);
    virtual void OnEngineAssembliesLoaded();
    bool IsScriptAssemblyPath(const EngineString& path) const;

    const dynamic_array<int32_t>& GetFoundFolderIndices() const { return m_FoundFolderIndices; }
    int32_t GetOverrideState() const { return m_OverrideState; }

private:
    dynamic_array<int32_t> m_FoundFolderIndices;
    int32_t m_OverrideState;
    int32_t m_Reserved;
};

// The manager in slot 5: callers rely on it once "globalgamemanagers" is loaded.
MonoManager& GetMonoManagerInstance();
// Null when none was created.
MonoManager* GetMonoManagerInstanceIfPresent();
// The manager in slot 5 as the scripting core sees it (the type tables), or null.
ScriptManagerBase* GetScriptingManagerIfPresent();
// The ScriptingRuntimeProvider's getMonoManager: the manager in slot 5, or null.
void* GetMonoManagerForRuntimeProvider();
// The object model's scripting-runtime operations over the bound runtime (GC handles, the
// manager); installed once the root domain exists, removed before it goes.
void InstallScriptingRuntimeProvider();
void RemoveScriptingRuntimeProvider();

// True when the method's return type is the table's System.Collections.IEnumerator.
bool MethodReturnsEnumerator(MonoMethod* method, const CommonManagedClasses& table);
// Empties engine event list 54 (the log dispatch's callbacks).
void ClearLogMessageCallbacks();

// The platform-code callback handed to the runtime: true when the image's folder is one of the
// assembly search folders (the same directory by device and inode).
mono_bool IsPlatformCodeAssembly(const char* imagePath);
EngineString GetAssemblyMdbPath(const EngineString& path);
EngineString GetAssemblyPdbPath(const EngineString& path);
