// NavMeshSettings: the stored data reference and the class-level hooks into the scene events.
#include "Modules/AI/Data/NavMeshSettings.h"

#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/CallbackLists.h"

namespace
{
    // Registers the class hooks along with the factory; InitializeClass and CleanupClass run
    // through this record and not through an instance.
    const bool s_NavMeshSettingsFunctions = SetEngineClassFunctions(kTypeRecordNavMeshSettings, ProduceEngineObject<NavMeshSettings>,
        sizeof(NavMeshSettings), NavMeshSettings::InitializeClass, nullptr, NavMeshSettings::CleanupClass);

    // The manager is looked up on each event, so a missing one simply means there is nothing to
    // do.
    void OnNavMeshSceneUnloaded(int32_t sceneHandle)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->OnSceneUnloaded(sceneHandle);
    }

    void OnNavMeshScenesMerged(int32_t source, int32_t destination)
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->OnScenesMerged(source, destination);
    }

    // Marks the data of each instance the manager holds, so that data in use counts as reachable
    // even if no other object refers to it. The state pointer is only passed through.
    void MarkNavMeshDataReachable(void* state)
    {
        NavMeshManager* manager = GetNavMeshManager();
        if (manager == nullptr)
            return;
        for (int i = 0; i < manager->GetDataInstanceCount(); ++i)
        {
            // An instance can be without a data object; it is skipped.
            if (NavMeshData* data = manager->GetDataInstanceNavMeshData(i))
                MarkInstanceIDReachable(data->GetInstanceID(), state);
        }
    }

    // Searches the groups in index order and returns the first match, or null. Null entries are
    // passed over, and the type test comes before the cast.
    NavMeshSettings* FirstSettingsInQueue(AwakeFromLoadQueue& queue)
    {
        for (int group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
        {
            for (const AwakeFromLoadQueueEntry& entry : queue.GetGroup(group))
            {
                if (entry.object != nullptr && entry.object->Is<NavMeshSettings>())
                    return static_cast<NavMeshSettings*>(entry.object);
            }
        }
        return nullptr;
    }
}

const TypeRecord* NavMeshSettings::GetTypeRecord() { return &kTypeRecordNavMeshSettings; }

NavMeshSettings::NavMeshSettings(MemLabel label) : LevelGameManager(label) {}

template<typename TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
    transfer.SetVersion(2);
    // Only the reference is stored; GetNavMeshData resolves it by instance ID when asked.
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
}

template void NavMeshSettings::Transfer(StreamWriteTransfer& transfer);
template void NavMeshSettings::Transfer(StreamReadTransfer& transfer);
template void NavMeshSettings::Transfer(PPtrRemapTransfer& transfer);
template void NavMeshSettings::Transfer(TypeTreeBuildTransfer& transfer);
template void NavMeshSettings::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

NavMeshData* NavMeshSettings::GetNavMeshData() const { return ResolveNavMeshData(m_NavMeshData.GetInstanceID()); }

bool NavMeshSettings::HasSceneContent() const { return GetNavMeshData() != nullptr; }

// Creates the manager before any hook is registered, so the callbacks have a target from the first
// event on. Each registration here needs its counterpart in CleanupClass.
void NavMeshSettings::InitializeClass()
{
    CreateNavMeshManager();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneUnloading.Register(OnNavMeshSceneUnloaded);
    events.sceneActivating.Register(OnNavMeshSceneLoaded);
    events.unloadingUnusedAssets.Register(MarkNavMeshDataReachable);
    events.scenesMerged.Register(OnNavMeshScenesMerged);
}

// Undoes InitializeClass in reverse: the hooks go first, so that no scene event can arrive while
// the manager is being destroyed.
void NavMeshSettings::CleanupClass()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneUnloading.Unregister(OnNavMeshSceneUnloaded);
    events.sceneActivating.Unregister(OnNavMeshSceneLoaded);
    events.unloadingUnusedAssets.Unregister(MarkNavMeshDataReachable);
    events.scenesMerged.Unregister(OnNavMeshScenesMerged);
    DestroyNavMeshManager();
}

NavMeshSettings* GetNavMeshSettings() { return GetManagerAs<NavMeshSettings>(kManagerNavMeshSettings); }

void OnNavMeshSceneLoaded(int32_t sceneHandle, void* awakeQueue, int32_t loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    NavMeshSettings* settings = nullptr;
    // In these modes a null queue, or one without settings, ends the hook with nothing added; it
    // does not fall back to the current settings.
    if (loadMode == 1 || loadMode == 5)
        settings = awakeQueue != nullptr ? FirstSettingsInQueue(*static_cast<AwakeFromLoadQueue*>(awakeQueue)) : nullptr;
    else
        settings = GetNavMeshSettings();
    if (settings == nullptr)
        return;
    // The reference may resolve to nothing, in which case the manager receives null for this
    // scene.
    manager->AddSceneNavMeshData(sceneHandle, settings->GetNavMeshData());
}
