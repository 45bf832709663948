// Unload operations: scene unloading happens entirely on the main thread; unused-asset
// unloading releases unused files on the loading thread, then unloads objects on the main thread.
#include "Runtime/Assets/UnloadOperations.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/SceneManager.h"

#include <atomic>

static std::atomic<UnloadUnusedAssetsProvider> s_UnloadUnusedAssets{nullptr};

void SetUnloadUnusedAssetsProvider(UnloadUnusedAssetsProvider function)
{
    s_UnloadUnusedAssets.store(function, std::memory_order_release);
}

UnloadSceneOperation::UnloadSceneOperation(MemLabel label, Scene* scene)
    : PreloadOperation(label)
    , m_SceneHandle(scene != nullptr ? scene->GetHandle() : 0)
{
}

void UnloadSceneOperation::IntegrateMainThread()
{
    SceneManager* manager = GetSceneManager();
    // The scene may have gone meanwhile: then there is nothing to do.
    Scene* scene = manager != nullptr && m_SceneHandle != 0 ? manager->FindSceneByHandle(m_SceneHandle) : nullptr;
    if (scene != nullptr)
    {
        // The contents go before the scene leaves the loaded list.
        manager->UnloadSceneContents(scene);
        manager->RemoveScene(scene);
    }
    m_SceneHandle = 0;
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabel label, bool unloadFlag)
    : PreloadOperation(label)
    , m_UnloadFlag(unloadFlag)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentStore().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssetsProvider unload = s_UnloadUnusedAssets.load(std::memory_order_acquire);
    if (unload != nullptr)
        unload(m_UnloadFlag);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool unloadFlag)
{
    UnloadUnusedAssetsOperation* operation = KAVRI_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, unloadFlag);
    // Out of memory (already reported): nothing is unloaded.
    if (operation != nullptr)
        GetPreloadQueue().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsAndWait(bool unloadFlag)
{
    UnloadUnusedAssetsOperation* operation = QueueUnloadUnusedAssets(unloadFlag);
    if (operation != nullptr)
        operation->Release();
    GetPreloadQueue().WaitForAll();
}
