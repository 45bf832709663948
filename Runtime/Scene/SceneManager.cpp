// Runtime scene records (root lists, references) and the scene manager's list, active scene and
// integration stack.
#include "Runtime/Scene/SceneManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
    typedef SceneRootListNode Node;

    SceneManager* s_SceneManager = nullptr;

    void CreateSceneManager(void*)
    {
        if (s_SceneManager == nullptr)
            s_SceneManager = KAVRI_NEW(SceneManager, kMemSceneManager)();
    }

    void DestroySceneManager(void*)
    {
        KAVRI_DELETE(s_SceneManager, kMemSceneManager);
        s_SceneManager = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_SceneManagerRegistration(CreateSceneManager, DestroySceneManager, 0);
}

Scene::Scene(int32_t handle, MemLabel label)
    : m_MemLabel(label)
    , m_ReferenceCount(1)
    , m_Handle(handle)
    , m_LoadingState(kNotLoaded)
    , m_Roots{&m_Roots, &m_Roots, nullptr}
    , m_CullingMask(uint64_t(1) << 63)
{
}

Scene::~Scene()
{
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
}

void Scene::AddRoot(Transform& transform)
{
    Node& node = transform.GetRootListNode();
    if (node.previous != nullptr)
        return;
    Node* head = &m_Roots;
    Node* last = m_Roots.previous;
    node.previous = last;
    node.next = head;
    last->next = &node;
    head->previous = &node;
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

Transform* Scene::GetNextRoot(const Transform& root) const
{
    Node* next = root.GetRootListNode().next;
    return next != nullptr && next != &m_Roots ? next->owner : nullptr;
}

void Scene::DetachAllRoots()
{
    while (m_Roots.next != &m_Roots)
        RemoveRootFromScene(*m_Roots.next->owner);
}

void Scene::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Scene::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    MemLabel label = m_MemLabel;
    KAVRI_DELETE(this, label);
}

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

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_IntegrationStack(kMemDynamicArray)
    , m_ActiveScene(nullptr)
{
}

SceneManager::~SceneManager()
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        m_Scenes[i]->Release();
}

Scene* SceneManager::CreateScene()
{
    Scene* scene = KAVRI_NEW(Scene, kMemSceneManager)(NextInstanceID(), kMemSceneManager);
    m_Scenes.push_back(scene);
    return scene;
}

void SceneManager::RemoveScene(Scene* scene)
{
    for (size_t i = 0; i < m_IntegrationStack.size();)
    {
        if (m_IntegrationStack[i] == scene)
            m_IntegrationStack.erase(m_IntegrationStack.begin() + i);
        else
            ++i;
    }
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] == scene)
        {
            m_Scenes.erase(m_Scenes.begin() + i);
            scene->Release();
            return;
        }
    }
}

Scene* SceneManager::FindSceneByHandle(int32_t handle) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i]->GetHandle() == handle)
            return m_Scenes[i];
    }
    return nullptr;
}

Scene* SceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return GetIntegratingScene();
}

void SceneManager::PopIntegratingScene()
{
    if (!m_IntegrationStack.empty())
        m_IntegrationStack.pop_back();
}

SceneManager* GetSceneManager()
{
    return s_SceneManager;
}
