// Loading the global game managers slot by slot and with their assets, creating the missing ones,
// registering one in its slot, listing the per-scene managers and checking that each is loaded once.
#include "Runtime/Assets/GlobalGameManagers.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Utilities/Format.h"

// Fills the manager table from data files and keeps it complete. An object with local id slot + 1
// in the managers file belongs to that slot, and it is put in the table only if it derives from
// GameManager. The critical slots are loaded first and stop at the first failure; the full load
// then goes over the slots chosen by a mask and brings in the assets named by PreloadData. Slots
// still empty can be filled with default objects, and a final check counts the loaded objects of
// each slot's class. The loaders report through a string that is empty on success.
static const char* const kCriticalManagerFailed = "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
static const char* const kPreloadDataMissing = "PreloadData is missing. It should always be there.";
static const char* const kManagerAssetsFailed = "PlayerInitEngineGraphics: Loading game manager assets failed";
static const char* const kManagerAlreadyExists = "GlobalGameManager of type '%s' already exists.";
static const char* const kNoManagersLoaded = "No managers are loaded of type: %s\n";
static const char* const kMultipleManagersLoaded = "Multiple managers are loaded of type: %s\n";

// Player, input, build, graphics and quality settings, and the runtime-initialise-on-load list.
static const int kCriticalManagerSlots[] = {
    kManagerPlayerSettings, kManagerInputManager, kManagerBuildSettings,
    kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager,
};

namespace
{
    // The object stored as local id slot + 1 of the file: live, or loaded now; null when there is none.
    Object* LoadManagerObject(const EngineString& path, int64_t localID)
    {
        const int32_t instanceID = GetPersistentStore().InstanceIDForPathAndLocalID(path, localID);
        return instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    }

    // Only managers go into the table: they empty their slots when destroyed, any other object
    // would leave its slot pointing at freed memory.
    GameManager* AsGameManager(Object* object)
    {
        return object != nullptr && object->IsDerivedFrom(&kTypeRecordGameManager) ? static_cast<GameManager*>(object) : nullptr;
    }
}

// The type comes from the manager table when it is set there, otherwise from a lookup by class
// name once a type registry exists. Null means that the slot has no class name or that its type is
// not known, so callers have to expect it.
const TypeRecord* GetManagerSlotType(int slot)
{
    const char* name = GetManagerSlotClassName(slot);
    if (name == nullptr)
        return nullptr;
    const TypeRecord* type = GetManagerTable().types[slot];
    if (type == nullptr && GetTypeRegistry() != nullptr)
        type = FindTypeByName(name);
    return type;
}

GameManager* GetManagerOfSlotClass(int slot)
{
    return GetManagerOfClass(slot, GetManagerSlotType(slot));
}

// Gives an empty string on success. The first slot that fails ends the loop, so critical slots
// after it are not touched.
EngineString LoadCriticalGlobalManagers(const EngineString& path)
{
    for (int slot : kCriticalManagerSlots)
    {
        Object* object = LoadManagerObject(path, slot + 1);
        GameManager* manager = AsGameManager(object);
        // Written before the check, so after an error the slot holds what the file gave, null
        // included.
        SetManagerByIndex(slot, manager);
        const TypeRecord* type = GetManagerSlotType(slot);
        if (manager == nullptr || !manager->IsDerivedFrom(type))
            return Format(kCriticalManagerFailed, GetManagerSlotClassName(slot), slot);
    }
    return EngineString(kMemString);
}

// Bit n of slotMask selects slot n: 0x5 loads slots 0 and 2 from local ids 1 and 3. A 32-bit mask
// reaches slots 0 to 31, so kGlobalManagerCount must not go beyond 32. Unlike the critical load, a
// manager that is absent is no error here.
EngineString LoadGlobalManagers(const EngineString& managersPath, const EngineString& assetsPath, uint32_t slotMask)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if ((slotMask & (1u << slot)) == 0 || GetManagerSlotType(slot) == nullptr)
            continue;
        // A selected slot is overwritten even when the file has no manager for it, and is then
        // null. Slots left out by the mask keep their manager.
        SetManagerByIndex(slot, AsGameManager(LoadManagerObject(managersPath, slot + 1)));
    }

    // PreloadData is expected as local id 1 of the assets file. The managers set above stay in the
    // table if it is missing.
    Object* preload = LoadManagerObject(assetsPath, 1);
    if (preload == nullptr || !preload->IsDerivedFrom(&kTypeRecordPreloadData))
        return EngineString(kPreloadDataMissing);

    PersistentStore& store = GetPersistentStore();
    {
        // Only a reference into the PreloadData object, so the ids are copied out before the load
        // starts. The scope also ends the temporary list before the whole file is loaded.
        const dynamic_array<PPtr<Object>>& assets = static_cast<PreloadData*>(preload)->GetAssets();
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.reserve(assets.size());
        for (const PPtr<Object>& asset : assets)
            ids.push_back(asset.GetInstanceID());
        store.LoadObjects(ids.data(), static_cast<int>(ids.size()), nullptr, false);
    }
    // True means the file could not be opened.
    if (store.LoadFileAndIntegrate(assetsPath))
        return EngineString(kManagerAssetsFailed);
    return EngineString(kMemString);
}

// Overwrites error in each case; an empty string tells the caller that all critical managers are
// there.
void LoadGlobalGameManagersForPlayer(EngineString& error, const char* fileName)
{
    error = LoadCriticalGlobalManagers(EngineString(fileName));
}

void LoadGlobalGameManagerAssetsForPlayer(EngineString& error, const char* managersFileName, const char* assetsFileName)
{
    // All bits set, so each global slot with a known type is loaded, the critical ones included.
    error = LoadGlobalManagers(EngineString(managersFileName), EngineString(assetsFileName), 0xFFFFFFFFu);
}

// Leaves filled slots alone, so it belongs after loading: run earlier, it would put default
// objects in slots that the files are about to fill.
void CreateMissingGlobalManagers()
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (GetManagerByIndexOrNull(slot) != nullptr)
            continue;
        const TypeRecord* type = GetManagerSlotType(slot);
        if (type == nullptr)
            continue;
        Object* object = ProduceObject(&kTypeRecordGameManager, type, 0, kMemBaseObject, kCreateObjectDefault);
        // The slot stays empty when no object could be made, and the loop goes on with the next
        // one.
        if (object == nullptr)
            continue;
        // Reset comes first so that CallOnLoaded works on default values. This function enters the
        // object in the table only after it has been set up and named.
        object->Reset();
        CallOnLoaded(*object, kDefaultAwake);
        object->SetName(type->className);
        SetManagerByIndex(slot, static_cast<GameManager*>(object));
    }
}

// Takes the slot whose type is exactly the manager's own. An object of a derived class does not
// match its base class's slot, and without a match nothing is registered.
void RegisterGlobalGameManager(GameManager* manager)
{
    if (manager == nullptr || !manager->IsDerivedFrom(&kTypeRecordGlobalGameManager))
        return;
    const TypeRecord* type = manager->GetType();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (GetManagerSlotType(slot) != type)
            continue;
        GameManager* present = GetManagerByIndexOrNull(slot);
        // Registering the same manager again is silent. A different one is reported as an error
        // and still replaces the one present.
        if (present != nullptr && present != manager)
            ErrorString(Format(kManagerAlreadyExists, type->className).c_str());
        SetManagerByIndex(slot, manager);
        return;
    }
}

// Goes over all manager slots, not just the global ones, and appends to out in slot order without
// clearing it. With filter set, a manager must also answer true to IsCollectedWithSceneManagers.
void CollectLevelManagerIDs(dynamic_array<int32_t>& out, bool filter)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        GameManager* manager = GetManagerByIndexOrNull(slot);
        if (manager == nullptr || !manager->IsDerivedFrom(&kTypeRecordLevelGameManager))
            continue;
        if (!filter || manager->IsCollectedWithSceneManagers())
            out.push_back(manager->GetInstanceID());
    }
}

// Counts loaded objects rather than table entries, so a second manager that never reached a slot
// is noticed too.
void ValidateGlobalManagers()
{
    dynamic_array<Object*> managers(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordGameManager, managers);
    EngineString message(kMemTempAlloc);
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const TypeRecord* type = GetManagerSlotType(slot);
        int count = 0;
        for (Object* object : managers)
            count += object->IsDerivedFrom(type) ? 1 : 0;
        if (count == 0)
            message += Format(kNoManagersLoaded, GetManagerSlotClassName(slot));
        else if (count > 1)
            message += Format(kMultipleManagersLoaded, GetManagerSlotClassName(slot));
    }
    // All findings go out as one error, one line for each slot concerned.
    if (!message.empty())
        ErrorString(message.c_str());
}
