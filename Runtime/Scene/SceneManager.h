// Runtime scenes and the scene manager: the per-scene record (root list, level managers, culling
// mask), the scene list, loading scenes, active scene, integration stack and "DontDestroyOnLoad".
#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/GUID.h"

#include <atomic>
#include <cstdint>

class Object;
class Transform;
class InstanceIDSet;
class LoadSceneOperation;
class UnloadSceneOperation;

// One link of a scene's root list; every root transform carries one (its owner), and the scene's
// list head is one without an owner.
struct SceneRootListNode
{
    SceneRootListNode* previous;
    SceneRootListNode* next;
    Transform* owner;
};

class Scene
{
public:
    enum LoadingState
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };

    // Manager-table slots of the four per-scene managers.
    static constexpr int kFirstLevelManagerSlot = 24;
    static constexpr int kLevelManagerCount = 4;

    Scene(int32_t handle, MemLabel label, const EngineString& path, const EngineString& sharedAssetsFile, const GUID& guid, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int32_t GetHandle() const { return m_Handle; }
    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    const EngineString& GetPath() const { return m_Path; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    const EngineString& GetSharedAssetsFile() const { return m_SharedAssetsFile; }
    const GUID& GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    int GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(int state) { m_LoadingState = state; }
    uint64_t GetSceneCullingMask() const { return m_CullingMask; }
    void SetSceneCullingMask(uint64_t mask) { m_CullingMask = mask; }

    // Appends behind the last root; nothing when the transform is already in some root list.
    void AddRoot(Transform& transform);
    // Walks the list.
    int GetRootCount() const;
    // Null when the list is empty.
    Transform* GetFirstRoot() const;
    Transform* GetNextRoot(const Transform& root) const;
    // Every root leaves the list; nothing is destroyed.
    void DetachAllRoots();
    // Destroys the game object of the first root until the list is empty.
    void DestroyRoots();
    // Moves every root of source behind this scene's roots, order kept.
    void TakeRootsOf(Scene& source);

    // slot 24..27; 0 = none.
    int32_t GetLevelManagerID(int slot) const;
    void SetLevelManagerID(int slot, int32_t instanceID);
    // The resolved manager of a slot, or null.
    Object* GetLevelManager(int slot) const;
    bool IsLevelManager(const Object* object) const;
    // Finds the scene's managers in the managers' group of a loaded scene; creates the missing ones.
    void CollectLevelManagers(const AwakeFromLoadQueue::Group& managers);
    void CreateDefaultLevelManagers();
    // Installs the resolvable managers in the manager table.
    void ActivateLevelManagers();
    void DestroyLevelManagers();
    void MarkLevelManagersReachable(void* reachabilityState) const;

    void Retain();
    // Runs the destructor and frees the record when the last reference goes.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

private:
    MemLabel m_MemLabel;
    std::atomic<int32_t> m_ReferenceCount;
    int32_t m_Handle;
    EngineString m_Path;
    EngineString m_Name;
    EngineString m_SharedAssetsFile;
    GUID m_GUID;
    int32_t m_BuildIndex;
    int32_t m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount];
    // Both links point at the head when empty; nodes are the transforms' root list nodes.
    SceneRootListNode m_Roots;
    uint64_t m_CullingMask;
};

// Unlinks the transform from its scene's root list when linked; always clears its scene pointer.
void RemoveRootFromScene(Transform& transform);

// Where a scene comes from: its path, scene file, shared-assets file and build index.
struct SceneInfo
{
    EngineString path;
    EngineString sceneFile;
    EngineString sharedAssetsFile;
    int buildIndex = -1;
};

// What the asset bundles answer about the scenes they hold (installed by the asset-bundle code).
struct SceneBundleProvider
{
    // True when a loaded bundle holds a scene of that name or path, with the three strings filled.
    bool (*findSceneInBundles)(const EngineString& nameOrPath, EngineString& path, EngineString& sceneFile, EngineString& sharedAssetsFile);
    // Adds the preload objects of the named bundles to the list; may be null.
    void (*collectDependencyPreloads)(const EngineString* bundleNames, size_t count, dynamic_array<int32_t>& instanceIDs);
};
// Null (the default): no bundle holds a scene.
void SetSceneBundleProvider(const SceneBundleProvider* queries);
const SceneBundleProvider* GetSceneBundleProvider();

// The scripts' scene events ("Internal_SceneLoaded", "Internal_SceneUnloaded",
// "Internal_ActiveSceneChanged" of "KavriEngine.SceneManagement.SceneManager"), installed by the
// scripting runtime; a null entry is skipped.
struct SceneScriptingProvider
{
    void (*sceneLoaded)(int32_t handle, int32_t loadMode);
    void (*sceneUnloaded)(int32_t handle);
    void (*activeSceneChanged)(int32_t previousHandle, int32_t newHandle);
};
void SetSceneScriptingProvider(const SceneScriptingProvider* callbacks);

// What the scene manager asks of the asset loader, which installs it at start-up
// (Runtime/Assets/LoadSceneOperation.cpp): the scene load and unload operations of the loading
// queue, the unused-asset collection, and which data files the store has loaded.
class SceneLoadingProvider
{
public:
    virtual ~SceneLoadingProvider() {}

    // A load of the scene file into the scene, set up but not yet queued (the caller first records
    // the scene as loading); null when it cannot be made (reported).
    virtual LoadSceneOperation* CreateLoadSceneOperation(Scene* scene, const EngineString& sceneFile, int loadMode, bool mustCompleteNextFrame) = 0;
    virtual void QueueLoadSceneOperation(LoadSceneOperation* operation) = 0;
    // Drops the caller's reference.
    virtual void ReleaseLoadSceneOperation(LoadSceneOperation* operation) = 0;
    // Not yet queued; null when it cannot be made (reported).
    virtual UnloadSceneOperation* CreateUnloadSceneOperation(Scene* scene) = 0;
    virtual void QueueUnloadSceneOperation(UnloadSceneOperation* operation) = 0;
    // Queues the collection of unused assets that a single-mode load runs.
    virtual void QueueUnloadUnusedAssets() = 0;
    // Returns when the loading queue has finished everything.
    virtual void WaitForAllOperations() = 0;
    virtual bool IsStreamLoaded(const EngineString& path) = 0;
    virtual bool IsExplicitlyLoadedStream(const EngineString& path) = 0;
};
// Null restores the default.
void SetSceneLoadingProvider(SceneLoadingProvider* provider);
// The installed provider; before one is installed, one that loads nothing and knows no file.
SceneLoadingProvider& GetSceneLoadingProvider();

// Resolves a scene of the build settings or of a loaded asset bundle.
bool FindSceneInfo(const EngineString& nameOrPath, int buildIndex, SceneInfo& info);
bool CanLoadSceneFromBundle(const EngineString& name);

class SceneManager
{
public:
    enum LoadMode
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };

    SceneManager();
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // ---- lookups ----
    virtual Scene* FindSceneByHandle(int32_t handle) const;
    Scene* FindSceneByPath(const EngineString& path) const;
    Scene* FindSceneByName(const EngineString& name) const;
    Scene* FindSceneByBuildIndex(int buildIndex) const;
    // The active scene; without one, the top of the integration stack; else null.
    Scene* GetActiveScene() const;
    void GetAllScenes(dynamic_array<Scene*>& out) const;
    void GetScenesForHandles(const int32_t* handles, size_t count, dynamic_array<Scene*>& out) const;
    int CountLoadedScenes() const;
    bool IsLevelManagerOfLoadedScene(const Object* object) const;

    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    size_t GetLoadingSceneCount() const { return m_LoadingScenes.size(); }
    Scene& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }

    // ---- loading ----
    // One reference for the caller; null (with an error logged) when the scene cannot be resolved.
    LoadSceneOperation* LoadSceneAsyncByNameOrIndex(const EngineString& nameOrPath, int buildIndex, int loadMode, bool mustCompleteNextFrame);
    LoadSceneOperation* LoadSceneAsync(const EngineString& path, const EngineString& sceneFile, const EngineString& sharedAssetsFile,
        const GUID& guid, int buildIndex, int loadMode, bool mustCompleteNextFrame, Scene** outScene);
    // Waits until the loading queue has finished everything.
    Scene* LoadSceneImmediate(const EngineString& path, const EngineString& sceneFile, const EngineString& sharedAssetsFile,
        const GUID& guid, int buildIndex, int loadMode);
    LoadSceneOperation* StartSceneLoad(Scene* scene, const EngineString& sceneFile, int loadMode, bool mustCompleteNextFrame);
    void PushIntegratingScene(Scene* scene) { m_IntegrationStack.push_back(scene); }
    void PopIntegratingScene();
    // Null when the stack is empty.
    Scene* GetIntegratingScene() const { return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back(); }
    void OnSceneLoadFinished(Scene* scene, int loadMode);
    void ReleaseLoadingScene(Scene* scene);

    // ---- creating, activating, unloading ----
    // A new empty loaded scene with default level managers (label "SceneManager"), listed.
    Scene* CreateScene();
    Scene* CreateAndActivateScene();
    bool SetActiveScene(Scene* scene);
    bool CanUnloadScene(Scene* scene);
    bool UnloadSceneImmediate(Scene* scene);
    // One reference for the caller; null when the scene cannot be unloaded.
    UnloadSceneOperation* UnloadSceneAsync(Scene* scene);
    void UnloadSceneContents(Scene* scene);
    // Takes the scene out of the list and drops the list's reference; false when not listed.
    bool RemoveScene(Scene* scene);
    virtual void MergeScenes(Scene* source, Scene* destination);
    bool DontDestroyOnLoad(Object* object);
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& instanceIDs);
    void UnloadAllScenes();
    void AbortLoadingScenes();

private:
    void ChangeActiveScene(Scene* previous, Scene* scene);
    bool IsListed(const Scene* scene) const;

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene;
    dynamic_array<Scene*> m_IntegrationStack;
    // Lives and dies with the manager; never listed or released.
    Scene m_DontDestroyOnLoadScene;
};

// Null before the runtime initialisers run and after the cleanups.
SceneManager* GetSceneManager();
