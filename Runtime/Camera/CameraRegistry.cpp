// The process-wide camera registry.
#include "Runtime/Camera/CameraRegistry.h"

#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <algorithm>

namespace
{
RenderObjectProvider s_RenderObjectProvider = nullptr;
CameraRemovedCallback s_CameraRemoved = nullptr;

void NotifyCameraRemoved(int32_t instanceID)
{
    if (s_CameraRemoved != nullptr)
        s_CameraRemoved(instanceID);
}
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

CameraRegistry::CameraRegistry()
    : m_Projectors(kMemRenderer)
    , m_ScreenCameras(kMemRenderer)
    , m_TextureCameras(kMemRenderer)
    , m_PendingCameraChanges(kMemRenderer)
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

void CameraRegistry::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    if (m_IteratingCameras > 0)
    {
        m_PendingCameraChanges.push_back(PendingCameraChange{camera->GetInstanceID(), true});
        return;
    }
    EraseCamera(camera->GetInstanceID());
    InsertCamera(*camera);
}

void CameraRegistry::RemoveCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    if (m_IteratingCameras > 0)
        m_PendingCameraChanges.push_back(PendingCameraChange{camera->GetInstanceID(), false});
    else
    {
        EraseCamera(camera->GetInstanceID());
        NotifyCameraRemoved(camera->GetInstanceID());
    }
}

bool CameraRegistry::IsCameraListed(int32_t instanceID) const
{
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        if (std::find(list->begin(), list->end(), instanceID) != list->end())
            return true;
    return false;
}

void CameraRegistry::EndCameraIteration()
{
    if (m_IteratingCameras <= 0 || --m_IteratingCameras > 0)
        return;
    // A queued addition of a camera destroyed since is dropped.
    for (size_t i = 0; i < m_PendingCameraChanges.size(); ++i)
    {
        const PendingCameraChange change = m_PendingCameraChanges[i];
        EraseCamera(change.instanceID);
        if (!change.add)
        {
            NotifyCameraRemoved(change.instanceID);
            continue;
        }
        Object* object = FindObjectByInstanceID(change.instanceID);
        if (object != nullptr && object->Is<Camera>())
            InsertCamera(*static_cast<Camera*>(object));
    }
    m_PendingCameraChanges.clear();
}

void CameraRegistry::InsertCamera(Camera& camera)
{
    dynamic_array<int32_t>& list = camera.GetTargetTextureID() != 0 ? m_TextureCameras : m_ScreenCameras;
    const float depth = camera.GetDepth();
    size_t position = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        Object* object = FindObjectByInstanceID(list[i]);
        if (object != nullptr && object->Is<Camera>() && static_cast<Camera*>(object)->GetDepth() > depth)
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, camera.GetInstanceID());
}

void CameraRegistry::EraseCamera(int32_t instanceID)
{
    for (dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
    {
        int32_t* end = std::remove(list->begin(), list->end(), instanceID);
        list->resize_uninitialized(size_t(end - list->begin()));
    }
}

void CameraRegistry::SetRenderObjectProvider(RenderObjectProvider callback)
{
    s_RenderObjectProvider = callback;
}

void CameraRegistry::SetCameraRemovedCallback(CameraRemovedCallback callback)
{
    s_CameraRemoved = callback;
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
