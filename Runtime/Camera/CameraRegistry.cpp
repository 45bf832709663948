// The process-wide camera registry.
#include "Runtime/Camera/CameraRegistry.h"

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>

namespace
{
RenderObjectProvider s_RenderObjectProvider = nullptr;
DisplayActiveQuery s_DisplayActive = nullptr;
CameraRemovedCallback s_CameraRemoved = nullptr;

void NotifyCameraRemoved(int32_t instanceID)
{
    if (s_CameraRemoved != nullptr)
        s_CameraRemoved(instanceID);
}
CameraRegistry* s_Registry = nullptr;
// Will-render callbacks outside a cull see the current camera's culling parameters.
void* CurrentCameraCullingParameters()
{
    // Read directly instead of through GetCameraRegistry, so that asking for parameters does not
    // create a registry. The result points at one static object, which the next call overwrites.
    CameraRegistry* registry = s_Registry;
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    static CullingParameters s_Parameters;
    return camera != nullptr && camera->GetCullingParameters(false, s_Parameters) ? &s_Parameters : nullptr;
}
// The comma expression makes the call while this file's statics are initialised; the bool gives it
// a place to run.
const bool s_WillRenderParametersInstalled = (SetWillRenderCameraParametersFunction(CurrentCameraCullingParameters), true);
// The graphics settings class creates and destroys the registry with the engine.
const bool s_LifetimeInstalled = (SetGraphicsSettingsClassCallbacks(CreateCameraRegistry, DestroyCameraRegistry), true);

// Links a node in front of another. The list is circular, so using its head as the position
// appends at the end. The node's old links are overwritten, so a listed node has to be unlinked
// first.
void LinkBefore(BehaviourListNode& node, BehaviourListNode& position)
{
    node.previous = position.previous;
    node.next = &position;
    position.previous->next = &node;
    position.previous = &node;
}
}

void SetDisplayActiveQuery(DisplayActiveQuery query) { s_DisplayActive = query; }

// Display 0 counts as active without asking; any other needs an installed query that says yes.
bool IsDisplayActiveForCameras(int32_t display)
{
    if (display == 0)
        return true;
    return s_DisplayActive != nullptr && s_DisplayActive(display);
}

namespace
{
// The camera lists hold ids, not pointers, so a destroyed camera resolves to null here instead of
// dangling. An id that names another kind of object gives null too.
Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

// A camera without a game object is judged by its own enabled flag alone.
bool IsCameraEnabled(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return camera.GetEnabled() && (gameObject == nullptr || gameObject->IsActive());
}

// Removes every occurrence and keeps the order of the rest; an absent id changes nothing.
void DropID(dynamic_array<int32_t>& list, int32_t instanceID)
{
    int32_t* end = std::remove(list.begin(), list.end(), instanceID);
    list.resize_uninitialized(size_t(end - list.begin()));
}
}

CameraRegistry::CameraRegistry()
    : m_Projectors(kMemRenderer)
    , m_ScreenCameras(kMemRenderer)
    , m_TextureCameras(kMemRenderer)
    , m_PendingAdditions(kMemRenderer)
    , m_PendingRemovals(kMemRenderer)
{
    // An empty list is a head linked to itself, so LinkBefore needs no special case for the first
    // node.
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
    // A node that is already listed moves to the end instead of being linked twice.
    node.Unlink();
    LinkBefore(node, m_RenderObjects);
}

Camera* CameraRegistry::GetCurrentCamera() const
{
    if (m_CurrentCamera == nullptr || m_CurrentCameraID == 0)
        return m_CurrentCamera;
    // A camera destroyed while current leaves its id behind, which no longer names it.
    return FindObjectByInstanceID(m_CurrentCameraID) == m_CurrentCamera ? m_CurrentCamera : nullptr;
}

void CameraRegistry::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
}

void CameraRegistry::InvokeScriptCallbacks()
{
    // The empty check is needed for the splice below: with no nodes, the detached head would pick
    // up the registry's own head and the loop would treat it as a node.
    if (s_RenderObjectProvider == nullptr || m_RenderObjects.next == &m_RenderObjects)
        return;
    // Every node moves to a detached list first and back to the end of the registry's as it is
    // called: a call may unlink any node (it just leaves the detached list) or link new ones
    // (behind the detached ones, so this walk does not reach them).
    BehaviourListNode detached;
    detached.owner = nullptr;
    detached.next = m_RenderObjects.next;
    detached.previous = m_RenderObjects.previous;
    // The outer nodes are pointed at the local head before the registry's head is reset; both
    // steps rely on the links copied just above.
    detached.next->previous = &detached;
    detached.previous->next = &detached;
    m_RenderObjects.next = m_RenderObjects.previous = &m_RenderObjects;
    while (detached.next != &detached)
    {
        BehaviourListNode* node = detached.next;
        node->Unlink();
        LinkBefore(*node, m_RenderObjects);
        // Nothing reads the node after this call; the loop starts again from detached.next,
        // whatever the callback has unlinked.
        if (node->owner != nullptr)
            s_RenderObjectProvider(node->owner);
    }
}

// Adding a listed camera again takes it out and inserts it anew, which picks up a changed depth or
// target texture.
void CameraRegistry::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_IteratingCameras > 0)
    {
        // During a walk the lists must not shift, so the id is queued. The last request wins: an
        // addition cancels a queued removal, and RemoveCamera cancels a queued addition.
        DropID(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    DropID(m_PendingAdditions, id);
    DropID(m_PendingRemovals, id);
    EraseCamera(id);
    InsertCamera(*camera);
}

// Also accepts null: nothing is reported as removed, but a registry without a current camera then
// takes the first screen camera.
void CameraRegistry::RemoveCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    DropID(m_PendingAdditions, id);
    DropID(m_PendingRemovals, id);
    if (m_IteratingCameras > 0)
    {
        // The removed callback and the change of current camera wait as well, until the queue is
        // applied.
        m_PendingRemovals.push_back(id);
        return;
    }
    EraseCamera(id);
    if (id != 0)
        NotifyCameraRemoved(id);
    // The current camera falls back to the first screen camera.
    if (m_CurrentCamera == camera || (camera == nullptr && m_CurrentCamera == nullptr))
        SetCurrentCamera(m_ScreenCameras.empty() ? nullptr : ResolveCamera(m_ScreenCameras[0]));
}

void CameraRegistry::ApplyPendingChanges()
{
    // Removals first; a removed camera that no longer exists still leaves the lists (no walk
    // should step over it for good).
    dynamic_array<int32_t> removals(kMemTempAlloc);
    // Works on a copy because RemoveCamera edits m_PendingRemovals, which would change the queue
    // under the loop. The additions below are copied for the same reason.
    removals.assign(m_PendingRemovals.begin(), m_PendingRemovals.end());
    m_PendingRemovals.clear();
    for (int32_t id : removals)
    {
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(camera);
        else
        {
            EraseCamera(id);
            if (id != 0)
                NotifyCameraRemoved(id);
        }
    }
    dynamic_array<int32_t> additions(kMemTempAlloc);
    additions.assign(m_PendingAdditions.begin(), m_PendingAdditions.end());
    m_PendingAdditions.clear();
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(camera);
}

// Screen cameras come first, then texture cameras, each in list order. The output is emptied even
// when the display is inactive.
void CameraRegistry::CollectCamerasForDisplay(int32_t display, dynamic_array<Camera*>& out) const
{
    out.clear();
    if (!IsDisplayActiveForCameras(display))
        return;
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        for (int32_t id : *list)
        {
            Camera* camera = ResolveCamera(id);
            if (camera != nullptr && IsCameraEnabled(*camera) && camera->GetTargetDisplay() == display)
                out.push_back(camera);
        }
}

// There is no enabled check, so disabled cameras store their matrices too.
void CameraRegistry::StorePreviousFrameMatrices()
{
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id))
                camera->StorePreviousViewProjection();
}

bool CameraRegistry::AnyCameraNeedsMotionVectors() const
{
    // Bit 4 of the depth texture mode: motion vectors.
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        for (int32_t id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            // A mode of 5 contains the value 4 and counts; a mode of 3 does not.
            if (camera != nullptr && IsCameraEnabled(*camera) && (camera->GetDepthTextureMode() & 4u) != 0)
                return true;
        }
    return false;
}

// Looks at screen cameras alone: a camera rendering into a texture does not mark its display as
// used, although CollectCamerasForDisplay would return it.
bool CameraRegistry::IsDisplayUsedByCamera(int32_t display) const
{
    for (int32_t id : m_ScreenCameras)
    {
        const Camera* camera = ResolveCamera(id);
        if (camera != nullptr && IsCameraEnabled(*camera) && camera->GetTargetDisplay() == display)
            return true;
    }
    return false;
}

// Cameras with an explicitly set aspect keep it, since UpdateImplicitAspect skips them.
void CameraRegistry::OnScreenResized()
{
    for (int32_t id : m_ScreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->UpdateImplicitAspect();
}

// Reads the lists and not the queues, so during a walk a newly added camera is not found yet and a
// removed one still is.
bool CameraRegistry::IsCameraListed(int32_t instanceID) const
{
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        if (std::find(list->begin(), list->end(), instanceID) != list->end())
            return true;
    return false;
}

void CameraRegistry::EndCameraIteration()
{
    // Walks can nest: going from 2 to 1 just returns, and going from 1 to 0 applies the queues.
    // The count is already 0 by then, so AddCamera and RemoveCamera act at once instead of
    // queueing again. A call without a matching walk is ignored.
    if (m_IteratingCameras <= 0 || --m_IteratingCameras > 0)
        return;
    ApplyPendingChanges();
}

// Keeps each list ordered by ascending depth, with equal depths in order of insertion: adding
// depth 1 to 0, 1, 5 places it before the 5. Ids that no longer resolve are stepped over.
void CameraRegistry::InsertCamera(Camera& camera)
{
    dynamic_array<int32_t>& list = camera.GetTargetTextureID() != 0 ? m_TextureCameras : m_ScreenCameras;
    const float depth = camera.GetDepth();
    size_t position = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Camera* listed = ResolveCamera(list[i]);
        if (listed != nullptr && listed->GetDepth() > depth)
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, camera.GetInstanceID());
}

// Clears both lists, because the camera's target texture may have changed since it was inserted.
void CameraRegistry::EraseCamera(int32_t instanceID)
{
    DropID(m_ScreenCameras, instanceID);
    DropID(m_TextureCameras, instanceID);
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
    // Created on first use, so the reference is valid even before the engine's own call.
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
    // An existing registry is kept, so repeated calls do not lose its cameras.
    if (s_Registry == nullptr)
        s_Registry = KAVRI_NEW(CameraRegistry, kMemRenderer)();
    CreateHaloManager();
}

void DestroyCameraRegistry()
{
    DestroyHaloManager();
    if (s_Registry != nullptr)
        KAVRI_DELETE(s_Registry, kMemRenderer);
    // Cleared so that GetCameraRegistryIfPresent returns null and a later create builds a new
    // registry.
    s_Registry = nullptr;
}

// Inserts behind entries of the same queue, so equal queues keep the order in which they were
// added: 2000 joins 1000, 2000, 3000 at index 2. The search relies on the list being sorted
// already.
void CameraRegistry::AddProjector(int32_t renderQueue, Projector* projector)
{
    const auto position = std::upper_bound(m_Projectors.begin(), m_Projectors.end(), renderQueue,
        [](int32_t queue, const ProjectorMapEntry& entry) { return queue < entry.renderQueue; });
    m_Projectors.insert(position, ProjectorMapEntry{renderQueue, projector});
}

// Drops every entry of the projector, whatever its queue; the others keep their order, so the list
// stays sorted.
void CameraRegistry::RemoveProjector(Projector* projector)
{
    m_Projectors.erase(std::remove_if(m_Projectors.begin(), m_Projectors.end(),
                           [projector](const ProjectorMapEntry& entry) { return entry.projector == projector; }),
        m_Projectors.end());
}
