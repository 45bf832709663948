// Runtime scenes and the scene manager: the per-scene record with its intrusive list of root
// transforms and culling mask, and the manager's scene list, active scene and integration stack.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class Transform;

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

    Scene(int32_t handle, MemLabel label);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int32_t GetHandle() const { return m_Handle; }
    MemLabel GetMemoryLabel() const { return m_MemLabel; }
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

    void Retain();
    // Runs the destructor and frees the record when the last reference goes.
    void Release();

private:
    MemLabel m_MemLabel;
    std::atomic<int32_t> m_ReferenceCount;
    int32_t m_Handle;
    int32_t m_LoadingState;
    // Both links point at the head when empty; nodes are the transforms' root list nodes.
    SceneRootListNode m_Roots;
    uint64_t m_CullingMask;
};

// Unlinks the transform from its scene's root list when linked; always clears its scene pointer.
void RemoveRootFromScene(Transform& transform);

class SceneManager
{
public:
    SceneManager();
    virtual ~SceneManager();

    // A new empty scene (label "SceneManager"), listed; its handle comes from the run-time id counter.
    Scene* CreateScene();
    // Takes the scene out of the list (and out of the active and integrating positions) and drops the list's reference.
    void RemoveScene(Scene* scene);
    virtual Scene* FindSceneByHandle(int32_t handle) const;

    // The active scene; without one, the top of the integration stack; else null.
    Scene* GetActiveScene() const;
    void SetActiveScene(Scene* scene) { m_ActiveScene = scene; }
    void PushIntegratingScene(Scene* scene) { m_IntegrationStack.push_back(scene); }
    void PopIntegratingScene();
    // Null when the stack is empty.
    Scene* GetIntegratingScene() const { return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back(); }

    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }

private:
    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_IntegrationStack;
    Scene* m_ActiveScene;
};

// Null before the runtime initialisers run and after the cleanups.
SceneManager* GetSceneManager();
