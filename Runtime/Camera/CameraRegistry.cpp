// The process-wide camera registry.
#include "Runtime/Camera/CameraRegistry.h"

#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>

namespace
{
RenderObjectProvider s_RenderObjectProvider = nullptr;
CameraRegistry* s_Registry = nullptr;
// The graphics settings class creates and destroys the registry with the engine.
const bool s_LifetimeInstalled = (SetGraphicsSettingsClassCallbacks(CreateCameraRegistry, DestroyCameraRegistry), true);

void LinkBefore(BehaviourListNode& node, BehaviourListNode& position)
{
    node.previous = position.previous;
    node.next = &position;
    position.previous->next = &node;
    position.previous = &node;
}
}

CameraRegistry::CameraRegistry() : m_Projectors(kMemRenderer)
{
    m_RenderObjects.previous = m_RenderObjects.next = &m_RenderObjects;
}

CameraRegistry::~CameraRegistry()
{
    // Nodes still listed keep no links into the head that goes away.
    while (m_RenderObjects.next != &m_RenderObjects)
        m_RenderObjects.next->Unlink();
    m_RenderObjects.previous = m_RenderObjects.next = nullptr;
}

void CameraRegistry::AddRenderObject(BehaviourListNode& node)
{
    node.Unlink();
    LinkBefore(node, m_RenderObjects);
}

void CameraRegistry::CallRenderObjects()
{
    if (s_RenderObjectProvider == nullptr)
        return;
    // A cursor node behind the one being called keeps the walk's place whatever the call unlinks;
    // cursors of nested walks have no owner and are stepped over.
    BehaviourListNode cursor;
    for (BehaviourListNode* node = m_RenderObjects.next; node != &m_RenderObjects;)
    {
        LinkBefore(cursor, *node->next);
        if (node->owner != nullptr)
            s_RenderObjectProvider(node->owner);
        node = cursor.next;
        cursor.Unlink();
    }
}

void CameraRegistry::SetRenderObjectProvider(RenderObjectProvider callback)
{
    s_RenderObjectProvider = callback;
}

CameraRegistry& GetCameraRegistry()
{
    if (s_Registry == nullptr)
        CreateCameraRegistry();
    return *s_Registry;
}

CameraRegistry* GetCameraRegistryIfPresent()
{
    return s_Registry;
}

void CreateCameraRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = KAVRI_NEW(CameraRegistry, kMemRenderer)();
    CreateHaloManager();
}

void DestroyCameraRegistry()
{
    DestroyHaloManager();
    if (s_Registry != nullptr)
        KAVRI_DELETE(s_Registry, kMemRenderer);
    s_Registry = nullptr;
}

void CameraRegistry::AddProjector(int32_t renderQueue, Projector* projector)
{
    const auto position = std::upper_bound(m_Projectors.begin(), m_Projectors.end(), renderQueue,
        [](int32_t queue, const ProjectorMapEntry& entry) { return queue < entry.renderQueue; });
    m_Projectors.insert(position, ProjectorMapEntry{renderQueue, projector});
}

void CameraRegistry::RemoveProjector(Projector* projector)
{
    m_Projectors.erase(std::remove_if(m_Projectors.begin(), m_Projectors.end(),
                           [projector](const ProjectorMapEntry& entry) { return entry.projector == projector; }),
        m_Projectors.end());
}
