// Runtime scene records (root lists, level managers, references) and the scene manager: scene
// resolution, loading and unloading, the active scene, merging and "DontDestroyOnLoad".
#include "Runtime/Scene/SceneManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ReferenceCollector.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

#include <atomic>
#include <cstring>

namespace
{
    // A scene's roots form a ring of nodes that sit in the transforms, closed by the scene's own
    // m_Roots node, whose owner is null. An empty ring is m_Roots pointing at itself both ways. A
    // node with a null previous pointer is in no list, and the code below relies on that to tell
    // listed roots from unlisted ones.
    typedef SceneRootListNode Node;

    SceneManager* s_SceneManager = nullptr;
    // Both provider tables are published with a release store and read with an acquire load, so a
    // thread that sees the pointer also sees the fields filled in before it was stored. Only the
    // pointer is kept, so a table must stay alive while it is set.
    std::atomic<const SceneBundleProvider*> s_BundleQueries{nullptr};
    std::atomic<const SceneScriptingProvider*> s_ScriptingCallbacks{nullptr};

    void CreateSceneManager(void*)
    {
        if (s_SceneManager == nullptr)
            s_SceneManager = KAVRI_NEW(SceneManager, kMemSceneManager)();
    }

    void DestroySceneManager(void*)
    {
        KAVRI_DELETE(s_SceneManager, kMemSceneManager);
        // Cleared so that GetSceneManager returns null after shutdown and a later
        // CreateSceneManager builds a new manager instead of keeping a dead pointer.
        s_SceneManager = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_SceneManagerRegistration(CreateSceneManager, DestroySceneManager, 0);

    // Without the asset loader no scene can be loaded and no data file is known.
    class NoSceneLoading : public SceneLoadingProvider
    {
    public:
        // The null result makes StartSceneLoad stop before it changes the scene's state or its
        // references.
        LoadSceneOperation* CreateLoadSceneOperation(Scene*, const EngineString&, int, bool) override { return nullptr; }
        void QueueLoadSceneOperation(LoadSceneOperation*) override {}
        void ReleaseLoadSceneOperation(LoadSceneOperation*) override {}
        UnloadSceneOperation* CreateUnloadSceneOperation(Scene*) override { return nullptr; }
        void QueueUnloadSceneOperation(UnloadSceneOperation*) override {}
        void QueueUnloadUnusedAssets() override {}
        void WaitForAllOperations() override {}
        // With this answer FindSceneInfo passes over a scene found in a bundle and tries the build
        // settings instead.
        bool IsStreamLoaded(const EngineString&) override { return false; }
        bool IsExplicitlyLoadedStream(const EngineString&) override { return false; }
    };
    NoSceneLoading s_NoSceneLoading;
    SceneLoadingProvider* s_SceneLoadingProvider = nullptr;

    // Scene messages carry no source file.
    void ReportSceneMessage(const EngineString& text, unsigned mode)
    {
        ReportLogEntry(text.c_str(), 0, "", 0, mode);
    }

    // The live object, else the one loaded from its file.
    Object* ResolveInstanceID(int32_t instanceID)
    {
        // Zero means "no object", so an empty level manager slot resolves to null and callers need
        // no check of their own.
        if (instanceID == 0)
            return nullptr;
        return FindObjectByInstanceID(instanceID, false);
    }

    bool EqualsIgnoringCaseWithLength(const EngineString& a, const EngineString& b)
    {
        return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
    }

    // The engine event callbacks the manager registers for itself.
    void MarkSceneLevelManagersReachable(void* reachabilityState)
    {
        if (s_SceneManager == nullptr)
            return;
        for (size_t i = 0; i < s_SceneManager->GetSceneCount(); ++i)
            s_SceneManager->GetSceneAt(i)->MarkLevelManagersReachable(reachabilityState);
    }

    void InvokeSceneUnloaded(int32_t handle)
    {
        // The pointer is read once into a local, so the null checks and the call use the same
        // table even if another thread replaces the provider in between.
        const SceneScriptingProvider* callbacks = s_ScriptingCallbacks.load(std::memory_order_acquire);
        if (callbacks != nullptr && callbacks->sceneUnloaded != nullptr)
            callbacks->sceneUnloaded(handle);
    }

    void InvokeActiveSceneChanged(int32_t previousHandle, int32_t newHandle)
    {
        const SceneScriptingProvider* callbacks = s_ScriptingCallbacks.load(std::memory_order_acquire);
        if (callbacks != nullptr && callbacks->activeSceneChanged != nullptr)
            callbacks->activeSceneChanged(previousHandle, newHandle);
    }

    // Zero stands for "no scene" in the activeSceneChanged event, for example when the first scene
    // becomes active.
    int32_t HandleOf(const Scene* scene)
    {
        return scene != nullptr ? scene->GetHandle() : 0;
    }

    // Removes one entry at most and leaves the reference count alone: a caller whose list held a
    // reference has to release it afterwards.
    void EraseFirst(dynamic_array<Scene*>& scenes, const Scene* scene)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            if (scenes[i] == scene)
            {
                scenes.erase(scenes.begin() + i);
                return;
            }
        }
    }

    // Compares addresses only and never reads through the pointer being looked for.
    bool Contains(const dynamic_array<Scene*>& scenes, const Scene* scene)
    {
        for (Scene* listed : scenes)
        {
            if (listed == scene)
                return true;
        }
        return false;
    }
}

void SetSceneBundleProvider(const SceneBundleProvider* queries)
{
    s_BundleQueries.store(queries, std::memory_order_release);
}

const SceneBundleProvider* GetSceneBundleProvider()
{
    return s_BundleQueries.load(std::memory_order_acquire);
}

void SetSceneScriptingProvider(const SceneScriptingProvider* callbacks)
{
    s_ScriptingCallbacks.store(callbacks, std::memory_order_release);
}

// ---- Scene ----

Scene::Scene(int32_t handle, MemLabel label, const EngineString& path, const EngineString& sharedAssetsFile, const GUID& guid, int buildIndex)
    : m_MemLabel(label)
    , m_ReferenceCount(1)
    , m_Handle(handle)
    , m_Path(path, kMemString)
    , m_Name(kMemString)
    , m_SharedAssetsFile(sharedAssetsFile, kMemString)
    , m_GUID(guid)
    , m_BuildIndex(buildIndex)
    , m_LoadingState(kNotLoaded)
    , m_LevelManagers{0, 0, 0, 0}
    , m_Roots{&m_Roots, &m_Roots, nullptr}
    , m_CullingMask(uint64_t(1) << 63)
{
    // The name is the last path component without its extension: "Assets/Levels/Arena.unity"
    // becomes "Arena". An empty path, as CreateScene passes, has no such component to offer.
    m_Name = RemovePathExtension(GetLastPathComponent(m_Path));
}

// Only the scene's own node is reset; nodes of roots still listed are not touched and would go on
// pointing into the freed record. Whoever drops the last reference must empty the list first with
// DetachAllRoots, DestroyRoots or TakeRootsOf.
Scene::~Scene()
{
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
}

void Scene::AddRoot(Transform& transform)
{
    Node& node = transform.GetRootListNode();
    // Already listed, in this scene or another: nothing happens. Moving a root therefore takes
    // RemoveRootFromScene first, as DontDestroyOnLoad does.
    if (node.previous != nullptr)
        return;
    Node* head = &m_Roots;
    Node* last = m_Roots.previous;
    node.previous = last;
    node.next = head;
    last->next = &node;
    head->previous = &node;
    // Set before the event below, so that its listeners already find the root linked and assigned
    // to this scene.
    transform.SetSceneInternal(this);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        GetEngineEventCallbacks().rootGameObjectAdded.Invoke(gameObject);
}

int Scene::GetRootCount() const
{
    int count = 0;
    for (const Node* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

Transform* Scene::GetFirstRoot() const
{
    return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr;
}

// Returns null after the last root and also for a transform that is in no list. Code that removes
// roots while walking must fetch the next one before the removal, because removal clears the
// node's links.
Transform* Scene::GetNextRoot(const Transform& root) const
{
    Node* next = root.GetRootListNode().next;
    return next != nullptr && next != &m_Roots ? next->owner : nullptr;
}

void Scene::DetachAllRoots()
{
    // The first root is read afresh on each pass, since RemoveRootFromScene unlinks it. The
    // transforms survive and merely belong to no scene afterwards.
    while (m_Roots.next != &m_Roots)
        RemoveRootFromScene(*m_Roots.next->owner);
}

void Scene::DestroyRoots()
{
    while (m_Roots.next != &m_Roots)
    {
        // Kept only to be compared by address after the destruction below; the transform may be
        // gone by then, so it is used again only if the list still names it.
        Transform* root = m_Roots.next->owner;
        GameObject* gameObject = root->GetGameObjectPtr();
        // Destroying the game object takes its transform out of the list; a root without one, or
        // one whose destruction left it listed, is detached so that the loop always moves on.
        if (gameObject != nullptr)
            DestroyObjectImmediate(gameObject, true);
        if (m_Roots.next != &m_Roots && m_Roots.next->owner == root)
            RemoveRootFromScene(*root);
    }
}

// Splices the whole source ring onto the end of this one, keeping the order: roots A, B here and
// C, D in the source give A, B, C, D. No rootGameObjectAdded event is sent for the moved roots;
// MergeScenes announces the merge as one event.
void Scene::TakeRootsOf(Scene& source)
{
    // An empty source has to be turned away here: its first and last node would be its own
    // m_Roots, and the splice would link that into this ring.
    if (&source == this || source.m_Roots.next == &source.m_Roots)
        return;
    // The owners are reassigned before the splice, while the source's own node still marks the end
    // of the walk.
    for (Node* node = source.m_Roots.next; node != &source.m_Roots; node = node->next)
        node->owner->SetSceneInternal(this);
    Node* first = source.m_Roots.next;
    Node* last = source.m_Roots.previous;
    Node* tail = m_Roots.previous;
    tail->next = first;
    first->previous = tail;
    last->next = &m_Roots;
    m_Roots.previous = last;
    source.m_Roots.next = &source.m_Roots;
    source.m_Roots.previous = &source.m_Roots;
}

int32_t Scene::GetLevelManagerID(int slot) const
{
    // Callers pass slots of the global manager table; the four level manager slots begin at
    // kFirstLevelManagerSlot. Any other slot reads as 0 here and is ignored by SetLevelManagerID.
    const int index = slot - kFirstLevelManagerSlot;
    return index >= 0 && index < kLevelManagerCount ? m_LevelManagers[index] : 0;
}

void Scene::SetLevelManagerID(int slot, int32_t instanceID)
{
    const int index = slot - kFirstLevelManagerSlot;
    if (index >= 0 && index < kLevelManagerCount)
        m_LevelManagers[index] = instanceID;
}

Object* Scene::GetLevelManager(int slot) const
{
    return ResolveInstanceID(GetLevelManagerID(slot));
}

bool Scene::IsLevelManager(const Object* object) const
{
    if (object == nullptr)
        return false;
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        if (m_LevelManagers[i] != 0 && m_LevelManagers[i] == object->GetInstanceID())
            return true;
    }
    return false;
}

// Fills each slot in two passes: first from the loaded objects in the queue group, then with a new
// default object wherever no usable one was found. Slots whose type is missing from the manager
// table stay 0.
void Scene::CollectLevelManagers(const AwakeFromLoadQueue::Group& managers)
{
    ManagerContext& table = GetManagerTable();
    for (int i = 0; i < kLevelManagerCount; ++i)
        m_LevelManagers[i] = 0;

    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* slotType = table.types[kFirstLevelManagerSlot + i];
        if (slotType == nullptr)
            continue;
        for (const AwakeFromLoadQueueEntry& entry : managers)
        {
            // The type must match exactly; an entry of a derived type does not fill the slot.
            if (entry.type != slotType)
                continue;
            // The first manager that resolves wins and later ones are reported and skipped. An id
            // that no longer resolves counts as an empty slot, so a following entry can still take
            // it.
            if (ResolveInstanceID(m_LevelManagers[i]) != nullptr)
            {
                ReportSceneMessage(Format("Multiple managers are loaded of type: %s", entry.type->GetName()), kLogModeError);
                continue;
            }
            Object* object = ResolveInstanceID(entry.instanceID);
            // An entry that can't be resolved, or isn't a level manager, leaves 0 behind, which
            // lets the second pass create a default.
            m_LevelManagers[i] = object != nullptr && object->IsDerivedFrom(&kTypeRecordLevelGameManager) ? entry.instanceID : 0;
        }
    }

    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* slotType = table.types[kFirstLevelManagerSlot + i];
        if (slotType == nullptr || ResolveInstanceID(m_LevelManagers[i]) != nullptr)
            continue;
        Object* manager = ProduceObject(&kTypeRecordObject, slotType, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            m_LevelManagers[i] = 0;
            continue;
        }
        // A produced object has no data from a file, so it gets its default values from Reset
        // before CallOnLoaded runs on it.
        manager->Reset();
        CallOnLoaded(*manager, kDefaultAwake);
        manager->SetName(slotType->GetName());
        m_LevelManagers[i] = manager->GetInstanceID();
    }
}

void Scene::CreateDefaultLevelManagers()
{
    // With no loaded managers to choose from, the second pass of CollectLevelManagers creates a
    // default for each slot that has a type.
    AwakeFromLoadQueue::Group empty(kMemTempAlloc);
    CollectLevelManagers(empty);
}

// Puts this scene's managers into the global manager table, which holds one object per slot. A
// slot that is 0 or doesn't resolve is skipped, so the table keeps what it had there.
void Scene::ActivateLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        if (m_LevelManagers[i] == 0)
            continue;
        Object* object = ResolveInstanceID(m_LevelManagers[i]);
        if (object != nullptr && object->IsDerivedFrom(&kTypeRecordGameManager))
            SetManagerByIndex(kFirstLevelManagerSlot + i, static_cast<GameManager*>(object));
    }
}

void Scene::DestroyLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        Object* object = ResolveInstanceID(m_LevelManagers[i]);
        if (object != nullptr)
            DestroyObjectImmediate(object, false);
        m_LevelManagers[i] = 0;
    }
}

// The scene holds its managers by instance id alone, so they have to be reported explicitly when
// unused objects are looked for. MarkSceneLevelManagersReachable calls this for the listed scenes.
void Scene::MarkLevelManagersReachable(void* reachabilityState) const
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        MarkInstanceIDReachable(m_LevelManagers[i], reachabilityState);
}

void Scene::Retain()
{
    // Relaxed order is enough because the caller must already hold a reference, so the record
    // can't disappear during the call.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Scene::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' writes to the record visible before it is
    // deleted.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first because the label is a member of the record being deleted. The manager's
    // DontDestroyOnLoad scene is a plain member, not an allocation, so its initial reference must
    // never be released.
    MemLabel label = m_MemLabel;
    KAVRI_DELETE(this, label);
}

// Works on a transform in any scene's list, since the ring needs no access to its head to unlink a
// node. For an unlisted transform it only clears the scene pointer.
void RemoveRootFromScene(Transform& transform)
{
    Node& node = transform.GetRootListNode();
    if (node.previous != nullptr)
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }
    transform.SetSceneInternal(nullptr);
}

// ---- the asset loader's part ----

void SetSceneLoadingProvider(SceneLoadingProvider* provider)
{
    s_SceneLoadingProvider = provider;
}

SceneLoadingProvider& GetSceneLoadingProvider()
{
    return s_SceneLoadingProvider != nullptr ? *s_SceneLoadingProvider : s_NoSceneLoading;
}

// ---- resolution ----

bool FindSceneInfo(const EngineString& nameOrPath, int buildIndex, SceneInfo& info)
{
    // Cleared first so that a failed lookup can't leave names from an earlier one. After a false
    // result only buildIndex may hold something, so callers must go by the return value.
    info.path.clear();
    info.sceneFile.clear();
    info.sharedAssetsFile.clear();
    info.buildIndex = -1;

    BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    const uint32_t sceneCount = buildSettings != nullptr ? uint32_t(buildSettings->GetSceneCount()) : 0u;

    // An index of -1 asks for a lookup by name or path, and bundles are asked before the build
    // settings, so a loaded bundle scene hides a build scene of the same name. With any other
    // index nameOrPath is ignored.
    if (buildIndex == -1)
    {
        const SceneBundleProvider* bundles = GetSceneBundleProvider();
        EngineString path;
        EngineString sceneFile;
        EngineString sharedAssetsFile;
        if (bundles != nullptr && bundles->findSceneInBundles != nullptr
            && bundles->findSceneInBundles(nameOrPath, path, sceneFile, sharedAssetsFile))
        {
            SceneLoadingProvider& loading = GetSceneLoadingProvider();
            // Both files must be loaded. If either is missing, the bundle hit is dropped and the
            // build settings get their turn.
            if (loading.IsStreamLoaded(sceneFile) && loading.IsStreamLoaded(sharedAssetsFile))
            {
                // buildIndex stays -1 here, which marks the scene as not coming from the build
                // settings.
                info.path = path;
                info.sceneFile = sceneFile;
                info.sharedAssetsFile = sharedAssetsFile;
                return true;
            }
        }
        info.buildIndex = buildSettings != nullptr ? buildSettings->FindSceneIndex(nameOrPath) : -1;
        // The unsigned cast covers "not found" as well: -1 becomes 4294967295, which is never
        // below the count. Without build settings the count is 0, so the null pointer is not
        // followed.
        if (uint32_t(info.buildIndex) < sceneCount)
        {
            info.path = buildSettings->scenes[info.buildIndex];
            info.sceneFile = buildSettings->GetLevelFileName(info.buildIndex);
        }
    }
    else
    {
        info.buildIndex = buildIndex;
        // Negative indices other than -1 fail here too: -2 becomes 4294967294.
        if (uint32_t(buildIndex) >= sceneCount)
            return false;
        info.path = buildSettings->scenes[buildIndex];
        info.sceneFile = buildSettings->GetLevelFileName(buildIndex);
    }

    if (info.path.empty() && info.sceneFile.empty())
        return false;
    // Only a valid build index gets this far, because bundle scenes returned above and a failed
    // name lookup left both names empty. Index 3 gives "sharedassets3.assets".
    info.sharedAssetsFile = Format("sharedassets%d.assets", info.buildIndex);
    return true;
}

bool CanLoadSceneFromBundle(const EngineString& name)
{
    const SceneBundleProvider* bundles = GetSceneBundleProvider();
    if (bundles == nullptr || bundles->findSceneInBundles == nullptr)
        return false;
    EngineString path;
    EngineString sceneFile;
    EngineString sharedAssetsFile;
    if (!bundles->findSceneInBundles(name, path, sceneFile, sharedAssetsFile))
        return false;
    SceneLoadingProvider& loading = GetSceneLoadingProvider();
    // Stricter about the source than FindSceneInfo: it asks for explicitly loaded streams, and it
    // never falls back to the build settings.
    return loading.IsExplicitlyLoadedStream(sceneFile) && loading.IsExplicitlyLoadedStream(sharedAssetsFile);
}

// ---- SceneManager ----

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_LoadingScenes(kMemDynamicArray)
    , m_ActiveScene(nullptr)
    , m_IntegrationStack(kMemDynamicArray)
    , m_DontDestroyOnLoadScene(NextInstanceID(), kMemSceneManager, EngineString("DontDestroyOnLoad"), EngineString(), GUID(), -1)
{
    // The three callbacks are removed again in the destructor; a registration added here needs its
    // counterpart there.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.unloadingUnusedAssets.Register(MarkSceneLevelManagersReachable);
    events.sceneUnloading.Register(InvokeSceneUnloaded);
    events.activeSceneChanged.Register(InvokeActiveSceneChanged);
    // This scene has nothing to load. It is kept out of m_Scenes, so it isn't counted, enumerated,
    // unloaded or found by name, path or build index; only FindSceneByHandle knows it.
    m_DontDestroyOnLoadScene.SetLoadingState(Scene::kLoaded);
}

SceneManager::~SceneManager()
{
    // The callbacks go first, because s_SceneManager still points at this object during the
    // destructor and MarkSceneLevelManagersReachable would walk lists that are being emptied.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.activeSceneChanged.Unregister(InvokeActiveSceneChanged);
    events.sceneUnloading.Unregister(InvokeSceneUnloaded);
    events.unloadingUnusedAssets.Unregister(MarkSceneLevelManagersReachable);
    m_DontDestroyOnLoadScene.DetachAllRoots();
    // Shutdown normally empties the lists first; whatever is left must not leak its references.
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
    {
        // The roots leave before the release, which may delete the record their nodes link to.
        scene->DetachAllRoots();
        scene->Release();
    }
}

bool SceneManager::IsListed(const Scene* scene) const
{
    return scene != nullptr && Contains(m_Scenes, scene);
}

Scene* SceneManager::FindSceneByHandle(int32_t handle) const
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    if (m_DontDestroyOnLoadScene.GetHandle() == handle)
        return const_cast<Scene*>(&m_DontDestroyOnLoadScene);
    return nullptr;
}

Scene* SceneManager::FindSceneByPath(const EngineString& path) const
{
    for (Scene* scene : m_Scenes)
    {
        // The whole path must match, including case, unlike the lookup by name.
        const EngineString& scenePath = scene->GetPath();
        if (scenePath.size() == path.size() && std::memcmp(scenePath.c_str(), path.c_str(), path.size()) == 0)
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::FindSceneByName(const EngineString& name) const
{
    const EngineString last = GetLastPathComponent(name);
    // True when the query has no directory part. Such a query is compared with the last component
    // of each scene's name, any other with the whole name. Case is ignored either way, so "arena"
    // finds "Arena"; of several matches the first in list order is returned.
    const bool bareName = last.size() == name.size() && std::memcmp(last.c_str(), name.c_str(), name.size()) == 0;
    for (Scene* scene : m_Scenes)
    {
        if (bareName ? EqualsIgnoringCaseWithLength(GetLastPathComponent(scene->GetName()), name)
                     : EqualsIgnoringCaseWithLength(scene->GetName(), name))
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    for (Scene* scene : m_Scenes)
    {
        // Scenes from bundles and from CreateScene carry -1, so a search for -1 finds the first of
        // those rather than nothing.
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    // Until a first scene has become active, the scene being integrated stands in, so the result
    // need not be fully loaded and can differ from m_ActiveScene.
    return GetIntegratingScene();
}

void SceneManager::GetAllScenes(dynamic_array<Scene*>& out) const
{
    out.reserve(out.size() + m_Scenes.size());
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetLoadingState() != Scene::kNotLoaded)
            out.push_back(scene);
    }
}

// Unknown handles are skipped, so the output can be shorter than the input and its positions need
// not line up with the handles.
void SceneManager::GetScenesForHandles(const int32_t* handles, size_t count, dynamic_array<Scene*>& out) const
{
    for (size_t i = 0; i < count; ++i)
    {
        if (Scene* scene = FindSceneByHandle(handles[i]))
            out.push_back(scene);
    }
}

int SceneManager::CountLoadedScenes() const
{
    int count = 0;
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetLoadingState() == Scene::kLoaded)
            ++count;
    }
    return count;
}

bool SceneManager::IsLevelManagerOfLoadedScene(const Object* object) const
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->IsLevelManager(object))
            return true;
    }
    return false;
}

// ---- loading ----

LoadSceneOperation* SceneManager::LoadSceneAsyncByNameOrIndex(const EngineString& nameOrPath, int buildIndex, int loadMode, bool mustCompleteNextFrame)
{
    SceneInfo info;
    // On failure the message depends on what was asked for: a name that wasn't found, an empty
    // name with a negative index, or an index outside the build settings.
    if (!FindSceneInfo(nameOrPath, buildIndex, info))
    {
        if (buildIndex < 0 && !nameOrPath.empty())
        {
            ReportSceneMessage(Format("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
                                      "To add a scene to the build settings use the menu File->Build Settings...",
                                   nameOrPath.c_str()),
                kLogModeError);
        }
        else if (buildIndex < 0)
        {
            ReportSceneMessage(Format("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex), kLogModeError);
        }
        else
        {
            ReportSceneMessage(Format("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\n"
                                      "To add a scene to the build settings use the menu File->Build Settings...",
                                   buildIndex),
                kLogModeError);
        }
        return nullptr;
    }
    Scene* scene = KAVRI_NEW(Scene, kMemSceneLoad)(NextInstanceID(), kMemSceneLoad, info.path, info.sharedAssetsFile, GUID(), info.buildIndex);
    // Out of memory (already reported): no load starts.
    if (scene == nullptr)
        return nullptr;
    // The list takes over the reference the record was created with, so there is no Retain here;
    // RemoveScene gives it back.
    m_Scenes.push_back(scene);
    return StartSceneLoad(scene, info.sceneFile, loadMode, mustCompleteNextFrame);
}

LoadSceneOperation* SceneManager::LoadSceneAsync(const EngineString& path, const EngineString& sceneFile, const EngineString& sharedAssetsFile,
    const GUID& guid, int buildIndex, int loadMode, bool mustCompleteNextFrame, Scene** outScene)
{
    Scene* scene = KAVRI_NEW(Scene, kMemSceneLoad)(NextInstanceID(), kMemSceneLoad, path, sharedAssetsFile, guid, buildIndex);
    // Filled in before the load starts, so a null operation can still come with a valid scene: one
    // that is listed but stays unloaded.
    if (outScene != nullptr)
        *outScene = scene;
    // Out of memory (already reported): no load starts.
    if (scene == nullptr)
        return nullptr;
    m_Scenes.push_back(scene);
    return StartSceneLoad(scene, sceneFile, loadMode, mustCompleteNextFrame);
}

Scene* SceneManager::LoadSceneImmediate(const EngineString& path, const EngineString& sceneFile, const EngineString& sharedAssetsFile,
    const GUID& guid, int buildIndex, int loadMode)
{
    Scene* scene = nullptr;
    LoadSceneOperation* operation = LoadSceneAsync(path, sceneFile, sharedAssetsFile, guid, buildIndex, loadMode, true, &scene);
    SceneLoadingProvider& loading = GetSceneLoadingProvider();
    // Waits for everything in the loader's queue, not just this load, so other pending operations
    // finish here as well.
    loading.WaitForAllOperations();
    if (operation != nullptr)
        loading.ReleaseLoadSceneOperation(operation);
    // The caller gets no reference of its own; it must call Retain to keep the record beyond its
    // removal from the scene list.
    return scene;
}

LoadSceneOperation* SceneManager::StartSceneLoad(Scene* scene, const EngineString& sceneFile, int loadMode, bool mustCompleteNextFrame)
{
    SceneLoadingProvider& loading = GetSceneLoadingProvider();
    LoadSceneOperation* operation = loading.CreateLoadSceneOperation(scene, sceneFile, loadMode, mustCompleteNextFrame);
    // Out of memory (already reported): the scene stays as it was, unloaded.
    if (operation == nullptr)
        return nullptr;
    // State, reference and loading list are settled before the operation is queued, so the loader
    // meets a scene that is already marked as loading.
    scene->SetLoadingState(Scene::kLoading);
    // A second reference, owned by m_LoadingScenes, keeps the record alive for the loader even if
    // the scene is removed from m_Scenes meanwhile. OnSceneLoadFinished, ReleaseLoadingScene or
    // AbortLoadingScenes gives it back.
    scene->Retain();
    m_LoadingScenes.push_back(scene);
    loading.QueueLoadSceneOperation(operation);
    // Requested behind the load itself; other load modes ask for no cleanup.
    if (loadMode == kLoadSingle)
        loading.QueueUnloadUnusedAssets();
    return operation;
}

void SceneManager::PopIntegratingScene()
{
    if (!m_IntegrationStack.empty())
        m_IntegrationStack.pop_back();
}

void SceneManager::OnSceneLoadFinished(Scene* scene, int loadMode)
{
    // Read before the pop below, since the top of the integration stack is the scene that gets
    // marked as loaded and may become active.
    Scene* top = GetIntegratingScene();
    if (top != nullptr)
        top->SetLoadingState(Scene::kLoaded);
    if (Contains(m_LoadingScenes, scene))
    {
        EraseFirst(m_LoadingScenes, scene);
        // Gives back only the loading list's reference. The scene's handle is still read at the
        // end, so another reference, normally that of m_Scenes, must exist.
        scene->Release();
    }
    PopIntegratingScene();
    // Only fills an empty place: with an active scene already set, a finished load leaves it
    // alone. The managers are installed before the event, so its listeners see the new scene's
    // settings.
    if (m_ActiveScene == nullptr && top != nullptr && top->GetLoadingState() == Scene::kLoaded)
    {
        m_ActiveScene = top;
        top->ActivateLevelManagers();
        GetEngineEventCallbacks().activeSceneChanged.Invoke(0, top->GetHandle());
    }
    const SceneScriptingProvider* callbacks = s_ScriptingCallbacks.load(std::memory_order_acquire);
    if (callbacks != nullptr && callbacks->sceneLoaded != nullptr)
        callbacks->sceneLoaded(scene->GetHandle(), loadMode);
}

void SceneManager::ReleaseLoadingScene(Scene* scene)
{
    // The check makes a repeated call harmless, as the reference is given back only when the scene
    // is really taken off the list.
    if (!Contains(m_LoadingScenes, scene))
        return;
    EraseFirst(m_LoadingScenes, scene);
    scene->Release();
}

// ---- creating, activating, unloading ----

Scene* SceneManager::CreateScene()
{
    Scene* scene = KAVRI_NEW(Scene, kMemSceneManager)(NextInstanceID(), kMemSceneManager, EngineString(), EngineString(), GUID(), -1);
    // Out of memory (already reported): no scene.
    if (scene == nullptr)
        return nullptr;
    scene->SetLoadingState(Scene::kLoaded);
    // There is no file to supply level managers, so defaults are created before the scene is
    // listed. The scene does not become active here.
    scene->CreateDefaultLevelManagers();
    m_Scenes.push_back(scene);
    return scene;
}

Scene* SceneManager::CreateAndActivateScene()
{
    Scene* scene = CreateScene();
    if (scene == nullptr)
        return nullptr;
    Scene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    scene->ActivateLevelManagers();
    GetEngineEventCallbacks().activeSceneChanged.Invoke(HandleOf(previous), scene->GetHandle());
    return scene;
}

// Shared by SetActiveScene and the unloading path. The new scene must not be null; the previous
// one may be, and is then reported as handle 0.
void SceneManager::ChangeActiveScene(Scene* previous, Scene* scene)
{
    m_ActiveScene = scene;
    scene->ActivateLevelManagers();
    GetEngineEventCallbacks().activeSceneChanged.Invoke(HandleOf(previous), scene->GetHandle());
}

// False also means "already active", in which case no event is sent.
bool SceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || scene->GetLoadingState() != Scene::kLoaded || scene == m_ActiveScene)
        return false;
    ChangeActiveScene(m_ActiveScene, scene);
    return true;
}

bool SceneManager::CanUnloadScene(Scene* scene)
{
    // Turns away null and the DontDestroyOnLoad scene, which is never in the list.
    if (!IsListed(scene))
        return false;
    switch (scene->GetLoadingState())
    {
        case Scene::kNotLoaded:
            return true;
        case Scene::kLoaded:
            // The count includes this scene, and one marked kUnloading no longer counts. With A
            // and B loaded, UnloadSceneAsync(A) leaves a count of 1, so a request to unload B is
            // then refused.
            if (CountLoadedScenes() == 1)
            {
                ReportSceneMessage(Format("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                       scene->GetPath().c_str(), scene->GetBuildIndex()),
                    kLogModeWarning);
                return false;
            }
            return true;
        default:
            return false;
    }
}

bool SceneManager::UnloadSceneImmediate(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Marked before any callback runs, so that a nested request to unload the same scene is
    // refused by CanUnloadScene.
    scene->SetLoadingState(Scene::kUnloading);
    UnloadSceneContents(scene);
    // This may delete the record, so the caller's pointer must not be used after a true result
    // unless it holds a reference.
    RemoveScene(scene);
    return true;
}

UnloadSceneOperation* SceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    SceneLoadingProvider& loading = GetSceneLoadingProvider();
    UnloadSceneOperation* operation = loading.CreateUnloadSceneOperation(scene);
    // Out of memory (already reported): the scene stays loaded.
    if (operation == nullptr)
        return nullptr;
    // Changed only once an operation exists, because nothing would bring the scene back from
    // kUnloading if its creation failed.
    scene->SetLoadingState(Scene::kUnloading);
    loading.QueueUnloadSceneOperation(operation);
    return operation;
}

void SceneManager::UnloadSceneContents(Scene* scene)
{
    if (scene == m_ActiveScene)
    {
        // Another loaded scene takes over first, so the manager table points at its managers
        // before this scene's are destroyed. If there is none, m_ActiveScene stays as it is until
        // RemoveScene clears it.
        for (Scene* other : m_Scenes)
        {
            if (other != scene && other->GetLoadingState() == Scene::kLoaded)
            {
                ChangeActiveScene(scene, other);
                // Leaving the loop at once also matters because the event may run code that
                // changes m_Scenes.
                break;
            }
        }
    }
    scene->DestroyRoots();
    // Sent when the roots are gone but the level managers still exist and the handle can still be
    // looked up.
    GetEngineEventCallbacks().sceneUnloading.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadingState(Scene::kNotLoaded);
}

bool SceneManager::RemoveScene(Scene* scene)
{
    if (!IsListed(scene))
        return false;
    // No pointer to the record may outlive the list's reference.
    for (size_t i = 0; i < m_IntegrationStack.size();)
    {
        // The index stays put after an erase, because the next entry has moved into this position.
        if (m_IntegrationStack[i] == scene)
            m_IntegrationStack.erase(m_IntegrationStack.begin() + i);
        else
            ++i;
    }
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    EraseFirst(m_Scenes, scene);
    scene->Release();
    return true;
}

void SceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    // The roots move before the unload, which would otherwise destroy them. If the unload is
    // refused, for instance because the source is still loading, the source stays listed without
    // roots.
    destination->TakeRootsOf(*source);
    GetEngineEventCallbacks().scenesMerged.Invoke(source->GetHandle(), destination->GetHandle());
    UnloadSceneImmediate(source);
}

bool SceneManager::DontDestroyOnLoad(Object* object)
{
    if (object == nullptr)
        return false;
    GameObject* gameObject = nullptr;
    if (object->IsDerivedFrom(&kTypeRecordGameObject))
        gameObject = static_cast<GameObject*>(object);
    else if (object->IsDerivedFrom(&kTypeRecordComponent))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        ReportSceneMessage(EngineString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."), kLogModeWarning);
        return false;
    }
    // The root must leave its old list first, since AddRoot ignores a transform that is still
    // listed. A repeated call for a kept object moves it to the end of the list.
    RemoveRootFromScene(*transform);
    m_DontDestroyOnLoadScene.AddRoot(*transform);
    return true;
}

static void CollectFrom(Object* object, InstanceIDSet& instanceIDs)
{
    // An object already in the set is skipped together with its references, which avoids
    // collecting shared objects again.
    if (object != nullptr && !instanceIDs.Contains(object->GetInstanceID()))
        CollectReferencedObjects(object->GetInstanceID(), instanceIDs);
}

static void CollectHierarchy(Transform& transform, InstanceIDSet& instanceIDs)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        CollectFrom(gameObject, instanceIDs);
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            CollectFrom(gameObject->GetComponentAtIndex(i), instanceIDs);
    }
    // Children are visited even if this game object was in the set already, because being
    // referenced from elsewhere doesn't show that its subtree was collected.
    for (Transform* child : transform.GetChildren())
    {
        if (child != nullptr)
            CollectHierarchy(*child, instanceIDs);
    }
}

void SceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& instanceIDs)
{
    // Whatever the caller's set held before is dropped.
    instanceIDs = InstanceIDSet(kMemSerialization);
    // The whole subtree is kept as well as what it references: a kept root with a child that the
    // teardown destroys would be left broken.
    for (Transform* root = m_DontDestroyOnLoadScene.GetFirstRoot(); root != nullptr; root = m_DontDestroyOnLoadScene.GetNextRoot(*root))
        CollectHierarchy(*root, instanceIDs);
}

void SceneManager::UnloadAllScenes()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        // The events go out first, while the scenes are still listed and intact. The loop goes by
        // index and reads the size on each pass, so a callback may change the list.
        if (m_Scenes[i]->GetLoadingState() == Scene::kLoaded)
            events.sceneUnloading.Invoke(m_Scenes[i]->GetHandle());
    }
    dynamic_array<Scene*> kept(kMemDynamicArray);
    dynamic_array<Scene*> dropped(kMemTempAlloc);
    for (Scene* scene : m_Scenes)
    {
        // Scenes still loading stay listed, since the loader is working on them;
        // AbortLoadingScenes deals with those.
        if (scene->GetLoadingState() == Scene::kLoading)
            kept.push_back(scene);
        else
            dropped.push_back(scene);
    }
    // Swapped before the teardown, so lookups made during it find only the kept scenes. The active
    // scene is cleared without an activeSceneChanged event.
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
    for (Scene* scene : dropped)
    {
        if (scene->GetLoadingState() == Scene::kLoaded)
        {
            scene->DestroyLevelManagers();
            // The roots are detached, not destroyed as in UnloadSceneContents: their game objects
            // outlive this call without a scene.
            scene->DetachAllRoots();
        }
        EraseFirst(m_IntegrationStack, scene);
        scene->Release();
    }
}

void SceneManager::AbortLoadingScenes()
{
    dynamic_array<Scene*> loading(kMemTempAlloc);
    // The list is emptied into a local first, so callbacks run by the unloading can't change the
    // array being walked, and ReleaseLoadingScene finds nothing to release a second time.
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        // The loading list's reference goes last, so that the record outlives its unloading.
        UnloadSceneContents(scene);
        RemoveScene(scene);
        scene->Release();
    }
    m_LoadingScenes.clear_dealloc();
}

SceneManager* GetSceneManager()
{
    // Null before CreateSceneManager has run and after DestroySceneManager.
    return s_SceneManager;
}
