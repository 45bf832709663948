// LoadSceneOperation: the loading thread reads preload list, shared assets and scene objects; the
// main thread integrates them, waits one more step and for permission, then activates the scene.
#include "Runtime/Assets/LoadSceneOperation.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadData.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/SceneTeardown.h"
#include "Runtime/Assets/UnloadOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/ReferenceCollector.h"

#include <atomic>

// Carries a scene from its files to an active state in two halves. Perform, on the loading thread,
// splits the file's objects: the scene's own go to m_AwakeQueue, the rest to the object queue
// inherited from LoadObjectsOperation. The main thread empties the object queue in slices, and
// IntegrateMainThread then replaces or extends the running scene and wakes the awake queue. The
// queues are the link between the halves, so the read must be complete before activation. At the
// end of the file the operation is offered to the scene manager through a provider.
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, &kTypeRecordInt);

namespace
{
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // table filled in before it was set. Null means that no module hooks are called.
    std::atomic<const SceneLoadModuleProvider*> s_ModuleHooks{nullptr};

    SceneLoadTimingCallbackList s_SceneLoadTimingCallbacks;

    LevelLoadTimeProvider s_LevelLoadTimeProvider = nullptr;

    // The classes loaded as assets of their own rather than as part of the scene, looked up by
    // name once per load rather than once per object.
    struct StandaloneAssetTypes
    {
        static constexpr int kCount = 6;
        const TypeRecord* types[kCount];

        StandaloneAssetTypes()
        {
            static const char* const kStandaloneClasses[kCount] = {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"};
            // A class that is not registered leaves a null entry, which Contains passes over.
            for (int i = 0; i < kCount; ++i)
                types[i] = FindTypeByName(kStandaloneClasses[i]);
        }

        bool Contains(const TypeRecord* type) const
        {
            if (type == nullptr)
                return false;
            for (const TypeRecord* standalone : types)
            {
                // Derived classes count as well: a type registered below Texture is a standalone
                // asset without being listed.
                if (standalone != nullptr && type->IsDerivedFrom(standalone))
                    return true;
            }
            return false;
        }
    };

    // The two questions the scene split asks of an object's type, answered once per type: a scene
    // holds few types and many objects of each. Types past the first few are answered each time.
    class SceneTypeKinds
    {
    public:
        struct Kinds
        {
            const TypeRecord* type;
            bool manager;
            bool standalone;
        };

        explicit SceneTypeKinds(const StandaloneAssetTypes& standalone) : m_Standalone(standalone) {}

        // Searches the remembered types first. A null type, for which nothing is known, counts as
        // neither manager nor standalone and is thus treated as a scene object.
        Kinds Of(const TypeRecord* type)
        {
            for (int i = 0; i < m_Count; ++i)
            {
                if (m_Known[i].type == type)
                    return m_Known[i];
            }
            const Kinds kinds{type, type != nullptr && type->IsDerivedFrom(&kTypeRecordGlobalGameManager), m_Standalone.Contains(type)};
            // The first eight different types are remembered and none is replaced, so a ninth is
            // worked out on each call. The answer is the same, only slower.
            if (m_Count < kKnownCount)
                m_Known[m_Count++] = kinds;
            return kinds;
        }

    private:
        static constexpr int kKnownCount = 8;
        const StandaloneAssetTypes& m_Standalone;
        Kinds m_Known[kKnownCount];
        int m_Count = 0;
    };

    // The mutex covers the lookup alone; the caller gets a plain pointer and no reference to the
    // object. Null for id 0, for a missing map and for an object that is not loaded.
    Object* FindLiveObject(int32_t instanceID)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        if (map == nullptr || instanceID == 0)
            return nullptr;
        LockObjectMutex();
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        Object* object = slot != nullptr ? slot->value : nullptr;
        UnlockObjectMutex();
        return object;
    }

    // The live object, else the one loaded from its file.
    Object* ResolveInstanceID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* object = FindLiveObject(instanceID))
            return object;
        return LoadObjectByInstanceID(instanceID);
    }

    // Listeners hear this several times per load. The calls in this code add up to three for an
    // additive load, four for a single one and five for the first scene.
    void InvokeLoadingIntegrated()
    {
        GetEngineEventCallbacks().loadingIntegrated.Invoke(true);
    }

    // CompleteSingleLoad asks once and keeps the answer, so all its hooks come from the same table
    // even if another is set meanwhile.
    const SceneLoadModuleProvider* ModuleHooks()
    {
        return s_ModuleHooks.load(std::memory_order_acquire);
    }
}

SceneLoadTimingCallbackList& GetSceneLoadTimingCallbacks()
{
    return s_SceneLoadTimingCallbacks;
}

void SetLevelLoadTimeProvider(LevelLoadTimeProvider provider) { s_LevelLoadTimeProvider = provider; }

LevelLoadTimeProvider GetLevelLoadTimeProvider() { return s_LevelLoadTimeProvider; }

void SetSceneLoadModuleProvider(const SceneLoadModuleProvider* hooks)
{
    s_ModuleHooks.store(hooks, std::memory_order_release);
}

LoadSceneOperation::LoadSceneOperation(MemLabel label)
    : LoadObjectsOperation(label)
    , m_Scene(nullptr)
    , m_ScenePath(kMemString)
    , m_AwakeQueue(label)
    , m_LoadMode(SceneManager::kLoadSingle)
    , m_AllowSceneActivation(true)
    , m_ActivationDelayTaken(false)
    , m_MustCompleteNextFrame(false)
{
}

LoadSceneOperation::~LoadSceneOperation()
{
    // Gives back the reference that SetScene took.
    SetScene(nullptr);
    m_AwakeQueue.Clear();
}

// The new scene is retained before the old one is released, so setting the same scene again cannot
// drop its last reference in between. Null just releases.
void LoadSceneOperation::SetScene(Scene* scene)
{
    if (scene != nullptr)
        scene->Retain();
    if (m_Scene != nullptr)
        m_Scene->Release();
    m_Scene = scene;
}

// Appends to the list the assets named by the PreloadData object in the scene's shared assets
// file, then whatever the bundle provider adds for its dependencies. The list stays as it was when
// there is no such file, no id or no object of that type.
void LoadSceneOperation::ReadPreloadList(dynamic_array<int32_t>& preload)
{
    const EngineString& sharedAssets = m_Scene->GetSharedAssetsFile();
    if (sharedAssets.empty())
        return;
    PersistentStore& store = GetPersistentStore();
    // The preload data is looked for at local id 1 of the file; the type check below covers a file
    // that has something else there.
    const int32_t instanceID = store.InstanceIDForPathAndLocalID(sharedAssets, 1);
    if (instanceID == 0)
        return;
    // A live object is used as it is, which saves a second read of the file.
    Object* object = FindLiveObject(instanceID);
    if (object == nullptr)
    {
        // Read here on the loading thread; it stays pending and is handed over with the rest.
        store.LoadObjects(&instanceID, 1, nullptr, false);
        object = store.FindReadPendingObject(instanceID);
    }
    if (object == nullptr || !object->IsDerivedFrom(PreloadData::GetTypeRecord()))
        return;
    PreloadData& preloadData = *static_cast<PreloadData*>(object);
    const dynamic_array<PPtr<Object>>& assets = preloadData.GetAssets();
    preload.reserve(preload.size() + assets.size());
    for (const PPtr<Object>& asset : assets)
        preload.push_back(asset.GetInstanceID());
    const SceneBundleProvider* bundles = GetSceneBundleProvider();
    const dynamic_array<SharedString>& dependencies = preloadData.GetDependencies();
    if (bundles != nullptr && bundles->collectDependencyPreloads != nullptr && !dependencies.empty())
    {
        dynamic_array<EngineString> names(kMemTempAlloc);
        names.reserve(dependencies.size());
        for (const SharedString& name : dependencies)
            names.push_back(EngineString(name.c_str() != nullptr ? name.c_str() : ""));
        bundles->collectDependencyPreloads(names.data(), names.size(), preload);
    }
}

// Reads in a fixed order: preload list, shared assets, then the scene file. The store lock is held
// from the listing of the file to the unloading of its streams, so no other thread taking that
// lock can come between a read and the handing over of what it left pending.
void LoadSceneOperation::Perform()
{
    PersistentStore& store = GetPersistentStore();
    const EngineString sharedAssets(m_Scene->GetSharedAssetsFile());

    dynamic_array<int32_t> preload(kMemTempAlloc);
    ReadPreloadList(preload);

    const EngineString loadError = store.GetLoadErrorMessage(m_ScenePath);
    // The error is only reported; the read goes on with whatever the file yields.
    if (!loadError.empty())
        ErrorString(loadError.c_str());

    store.Lock();
    dynamic_array<int64_t> allLocalIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> allTypes(kMemTempAlloc);
    store.CollectLocalIDsAndTypes(m_ScenePath, allLocalIDs, allTypes);
    dynamic_array<int64_t> sceneLocalIDs(kMemTempAlloc);
    dynamic_array<uint32_t> scenePositions(kMemTempAlloc);
    const size_t objectCount = allLocalIDs.size();
    // Room for every object, cut back to those kept: the split writes each in place. Without the
    // room, the lists grow as they are filled.
    sceneLocalIDs.resize_uninitialized(objectCount);
    scenePositions.resize_uninitialized(objectCount);
    // A list that could not grow keeps a smaller size, and indexed writes would then run past its
    // end. Both lists must have their room before the fast path is taken.
    const bool inPlace = sceneLocalIDs.size() == objectCount && scenePositions.size() == objectCount;
    if (!inPlace)
    {
        sceneLocalIDs.clear();
        scenePositions.clear();
    }
    size_t kept = 0;
    size_t own = 0;
    const StandaloneAssetTypes standaloneTypes;
    // Declared after standaloneTypes, to which it holds a reference.
    SceneTypeKinds typeKinds(standaloneTypes);
    for (size_t i = 0; i < objectCount; ++i)
    {
        // With fewer types than ids, the remaining objects get a null type and are kept as scene
        // objects.
        const SceneTypeKinds::Kinds kinds = typeKinds.Of(i < allTypes.size() ? allTypes[i] : nullptr);
        // Global managers are not part of a scene load, so they enter neither list.
        if (kinds.manager)
            continue;
        if (!inPlace)
        {
            if (!kinds.standalone)
                scenePositions.push_back(uint32_t(sceneLocalIDs.size()));
            sceneLocalIDs.push_back(allLocalIDs[i]);
            continue;
        }
        // The position is noted before the id is stored, so it is the index the id is about to
        // get. For ids 1 to 4 being a global manager, a game object, a material and a transform,
        // sceneLocalIDs becomes {2, 3, 4} and scenePositions {0, 2}: the material is read but is
        // not one of the scene's own objects.
        if (!kinds.standalone)
            scenePositions[own++] = uint32_t(kept);
        sceneLocalIDs[kept++] = allLocalIDs[i];
    }
    if (inPlace)
    {
        // Cuts away the unwritten tail, whose contents are undefined.
        sceneLocalIDs.resize_uninitialized(kept);
        scenePositions.resize_uninitialized(own);
    }

    LoadProgress progress;
    progress.callbacks.set_memory_label(kMemSerialization);
    progress.progressTarget = GetProgressTarget();
    // Reading takes progress up to 0.9; the last tenth is given out when IntegrateMainThread ends.
    progress.maximum = 0.9f;
    progress.total = float(uint32_t(preload.size() + sceneLocalIDs.size()));
    progress.loaded = 0.0f;
    // Told of the objects run by run: the scene's file is then read with one hold of the
    // integration mutex per run.
    progress.batchCallbacks.set_memory_label(kMemSerialization);
    progress.batchCallbacks.push_back(LoadProgress::BatchCallbackEntry{LoadObjectsOperation::OnObjectsLoaded, this});

    // The preload list is read before both files.
    store.LoadObjects(preload.data(), int(preload.size()), &progress, false);

    dynamic_array<int32_t> handOver(kMemSerialization);
    if (!sharedAssets.empty())
    {
        store.LoadFileObjects(sharedAssets, nullptr, nullptr, -1, false, &progress);
        store.QueuePendingForIntegration(handOver);
        // Each id is one 4-byte entry, the form in which the integrating side reads the queue.
        for (int32_t instanceID : handOver)
            GetObjectQueue().Write4(uint32_t(instanceID));
    }

    dynamic_array<int32_t> sceneIDs(kMemTempAlloc);
    // Zeroed first, so that an object for which no id is written can be told apart below.
    sceneIDs.resize_initialized(sceneLocalIDs.size(), 0);
    // Out of memory for the ids (already reported): the scene's own objects are not read, since
    // the load writes an id for every object it is given.
    const bool haveSceneIDs = sceneIDs.size() == sceneLocalIDs.size();
    if (haveSceneIDs)
        store.LoadFileObjects(m_ScenePath, sceneLocalIDs.data(), sceneIDs.data(), int(sceneLocalIDs.size()), true, &progress);
    else
        scenePositions.clear();
    // Written in place into room for every position, as the split above.
    dynamic_array<int32_t> sceneOwnIDs(kMemTempAlloc);
    sceneOwnIDs.resize_uninitialized(scenePositions.size());
    const bool ownInPlace = sceneOwnIDs.size() == scenePositions.size();
    if (!ownInPlace)
        sceneOwnIDs.clear();
    size_t ownCount = 0;
    for (uint32_t position : scenePositions)
    {
        // An object without an id was not read and is left out: ids {-10, 0, -14} at positions {0,
        // 1, 2} give {-10, -14}.
        if (sceneIDs[position] == 0)
            continue;
        if (ownInPlace)
            sceneOwnIDs[ownCount++] = sceneIDs[position];
        else
            sceneOwnIDs.push_back(sceneIDs[position]);
    }
    if (ownInPlace)
        sceneOwnIDs.resize_uninitialized(ownCount);
    // Has to come before the remaining objects are queued: the scene's own objects go into the
    // awake queue to be woken together at activation, while the standalone assets among those read
    // stay pending for the ordinary integration.
    store.ExtractPendingObjects(sceneOwnIDs.data(), int(sceneOwnIDs.size()), m_AwakeQueue);
    // Emptied, since it still holds the shared assets' ids, which were queued above.
    handOver.clear();
    store.QueuePendingForIntegration(handOver);
    for (int32_t instanceID : handOver)
        GetObjectQueue().Write4(uint32_t(instanceID));

    // A stream that was loaded explicitly stays open, as whoever loaded it decides when it goes.
    if (!store.IsExplicitlyLoadedStream(m_ScenePath))
        store.UnloadStream(m_ScenePath, false);
    if (!sharedAssets.empty() && !store.IsExplicitlyLoadedStream(sharedAssets))
        store.UnloadStream(sharedAssets, false);
    store.Unlock();
    // Set outright, so that a scene with few or no objects to read also arrives here at 0.9.
    SetProgress(0.9f);
}

// Reports the end only after the base class has integrated everything. In the performed state the
// first such call still answers false and the next one true; the flag makes this happen once per
// operation.
bool LoadSceneOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!LoadObjectsOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // Activation comes one step after the last object was integrated at the earliest.
    if (!m_ActivationDelayTaken && GetPreloadState() == kPreloadOperationPerformed)
    {
        m_ActivationDelayTaken = true;
        return false;
    }
    return true;
}

// The final main-thread step. What is left in the queues is integrated first, so that assets are
// in place before the scene's objects wake and look for them; the load mode then decides whether
// the running scene is replaced or added to.
void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager* manager = GetSceneManager();
    if (manager != nullptr)
        manager->PushIntegratingScene(m_Scene);
    LoadObjectsOperation::IntegrateMainThread();
    InvokeLoadingIntegrated();

    switch (m_LoadMode)
    {
        case SceneManager::kLoadSingle:
            CompleteSingleLoad();
            break;
        case SceneManager::kLoadAdditive:
            // An additive load skips CompleteSingleLoad, so the objects are registered here. This
            // must precede activation, because objects waking up may look each other up by id.
            m_AwakeQueue.RegisterAllInInstanceIDMap();
            ActivateSceneObjects();
            InvokeLoadingIntegrated();
            break;
        case SceneManager::kLoadFirstScene:
            CompleteSingleLoad();
            InvokeLoadingIntegrated();
            // The first scene may load without a physics manager, hence the lookup that allows
            // null.
            if (GameManager* physics = GetManagerByIndexOrNull(kManagerPhysicsManager))
                CallOnLoaded(*physics, kDefaultAwake);
            break;
        default:
            break;
    }

    InvokeLoadingIntegrated();
    // Reported after activation and before the after-load methods run, so those methods find the
    // load already finished.
    if (manager != nullptr)
        manager->OnSceneLoadFinished(m_Scene, m_LoadMode);

    ExecuteAfterSceneLoadMethods(m_LoadMode);

    // Kept until here because the activation events and the wake-up all work on this queue.
    m_AwakeQueue.Clear();
    LoadObjectsOperation::IntegrateMainThread();
    SetProgress(1.0f);
}

// Shared by all load modes. The objects must already be in the instance id map.
void LoadSceneOperation::ActivateSceneObjects()
{
    // Level managers are collected in every mode, but an additive load leaves them inactive, so
    // those of the running scene stay in force.
    m_Scene->CollectLevelManagers(m_AwakeQueue.GetGroup(0));
    if (m_LoadMode != SceneManager::kLoadAdditive)
        m_Scene->ActivateLevelManagers();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Both events receive the same queue, before and after the wake-up, so listeners can go
    // through the scene's objects in either state.
    events.sceneActivating.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, m_LoadMode);
    m_AwakeQueue.AwakeAllFromLoad();
    events.sceneActivated.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, m_LoadMode);
}

// Replaces the running game: protect the kept objects, unload the old scene, lift the protection,
// then register and wake the new objects. The new scene is activated only after the old one is
// gone, so their objects are never awake together except for the kept ones.
void LoadSceneOperation::CompleteSingleLoad()
{
    // Protect what "DontDestroyOnLoad" keeps; only the flags set here are cleared again.
    dynamic_array<int32_t> protectedIDs(kMemTempAlloc);
    if (SceneManager* manager = GetSceneManager())
    {
        InstanceIDSet kept(kMemTempAlloc);
        manager->CollectDontDestroyOnLoadObjects(kept);
        for (int32_t instanceID : kept)
        {
            Object* object = ResolveInstanceID(instanceID);
            // An object that already has the flag is not noted, so a flag set elsewhere is still
            // there afterwards.
            if (object == nullptr || (object->GetHideFlags() & kHideFlagKeepThroughSceneLoad) != 0)
                continue;
            object->SetHideFlags(object->GetHideFlags() | kHideFlagKeepThroughSceneLoad);
            protectedIDs.push_back(instanceID);
        }
    }

    InvokeLoadingIntegrated();
    const SceneLoadModuleProvider* hooks = ModuleHooks();
    // Called while the old scene's objects still exist.
    if (hooks != nullptr && hooks->audioSceneChange != nullptr)
        hooks->audioSceneChange();
    UnloadGameScene();

    // Ids and not pointers are kept across the unload, and each is resolved anew; one that no
    // longer resolves is passed over.
    for (int32_t instanceID : protectedIDs)
    {
        if (Object* object = ResolveInstanceID(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagKeepThroughSceneLoad);
    }

    if (hooks != nullptr && hooks->resetInputAxes != nullptr)
        hooks->resetInputAxes();
    // The new objects become findable by id only after the old scene has been unloaded.
    m_AwakeQueue.RegisterAllInInstanceIDMap();
    ActivateSceneObjects();
    AfterLevelLoaded();

    InvokeLoadingIntegrated();

    // The first scene sends no message. For any other single load the build index travels as an
    // int, matching the parameter type declared for kLevelWasLoaded: scene 3 arrives as 3.
    if (m_LoadMode != SceneManager::kLoadFirstScene)
    {
        MessageData data = {&kTypeRecordInt, intptr_t(m_Scene->GetBuildIndex()), 0};
        SendMessageToEveryActiveGameObject(kLevelWasLoaded, &data);
    }

    GetEngineEventCallbacks().didLoadScene.Invoke();
    if (s_LevelLoadTimeProvider != nullptr)
        s_LevelLoadTimeProvider();
}

// Also works for an operation without a scene, which is reported with build index -1 and an empty
// name.
void LoadSceneOperation::ReportTimings(float threadMilliseconds, float mainThreadMilliseconds, float timeSlicedMilliseconds, float totalMilliseconds)
{
    SceneLoadTiming timing = {m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1, threadMilliseconds, mainThreadMilliseconds,
        timeSlicedMilliseconds, totalMilliseconds};
    const EngineString name(m_Scene != nullptr ? m_Scene->GetName() : EngineString());
    s_SceneLoadTimingCallbacks.Invoke(timing, name);
}

// The scene manager loads and unloads scenes through the loading queue and asks the store in force
// which data files it has (Runtime/Scene/SceneManager.h).
namespace
{
    class QueuedSceneLoading : public SceneLoadingProvider
    {
    public:
        // The caller owns the returned reference and gives it back through
        // ReleaseLoadSceneOperation. Null when the allocation fails, in which case nothing was
        // retained.
        LoadSceneOperation* CreateLoadSceneOperation(Scene* scene, const EngineString& sceneFile, int loadMode, bool mustCompleteNextFrame) override
        {
            LoadSceneOperation* operation = KAVRI_NEW(LoadSceneOperation, kMemFile)(kMemFile);
            if (operation == nullptr)
                return nullptr;
            operation->SetScene(scene);
            operation->SetScenePath(sceneFile);
            operation->SetLoadMode(loadMode);
            operation->SetMustCompleteNextFrame(mustCompleteNextFrame);
            return operation;
        }
        void QueueLoadSceneOperation(LoadSceneOperation* operation) override { GetPreloadQueue().AddToQueue(operation); }
        void ReleaseLoadSceneOperation(LoadSceneOperation* operation) override { operation->Release(); }
        UnloadSceneOperation* CreateUnloadSceneOperation(Scene* scene) override
        {
            return KAVRI_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene);
        }
        void QueueUnloadSceneOperation(UnloadSceneOperation* operation) override { GetPreloadQueue().AddToQueue(operation); }
        void QueueUnloadUnusedAssets() override
        {
            // The global qualifier is needed because this method hides the free function of the
            // same name. The returned reference is dropped at once, as nobody here follows the
            // operation.
            if (UnloadUnusedAssetsOperation* unload = ::QueueUnloadUnusedAssets(true))
                unload->Release();
        }
        void WaitForAllOperations() override { GetPreloadQueue().WaitForAll(); }
        bool IsStreamLoaded(const EngineString& path) override { return GetPersistentStore().IsStreamLoaded(path); }
        bool IsExplicitlyLoadedStream(const EngineString& path) override { return GetPersistentStore().IsExplicitlyLoadedStream(path); }
    };
    QueuedSceneLoading s_QueuedSceneLoading;
    // Runs the installation during static initialisation; the comma expression only supplies a
    // value for the constant. The provider stands above it in the file and is therefore
    // constructed first.
    const bool s_SceneLoadingProviderInstalled = (SetSceneLoadingProvider(&s_QueuedSceneLoading), true);
}
