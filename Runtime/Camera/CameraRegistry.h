// The camera being rendered: the registry names the current one (none while no camera renders);
// the device layer asks it for its viewport in whole pixels. It also keeps the render-object list:
// the behaviours called when render objects are drawn (scripts with OnRenderObject).
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"

class Projector;
struct CameraStackRenderingState;

struct ProjectorMapEntry
{
    int32_t renderQueue;
    Projector* projector;
};

// What the registry calls for the owner of every render-object node; the script component
// installs it.
typedef void (*RenderObjectProvider)(Behaviour* owner);
// What the registry calls once a removal of a camera takes effect (after any walk of the camera
// lists); the camera render installs it to drop the camera's own draw requests.
typedef void (*CameraRemovedCallback)(int32_t cameraInstanceID);

class CameraRegistry
{
public:
    CameraRegistry();
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    // Null when no camera is set.
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    // The state of the camera stack being rendered (its temporaries answer the cameras'
    // built-in texture lookups, and the render loops ask it for theirs); null outside a stack's
    // render.
    CameraStackRenderingState* GetCurrentStackState() const { return m_CurrentStackState; }
    void SetCurrentStackState(CameraStackRenderingState* state) { m_CurrentStackState = state; }

    // Moves the node to the end of the render-object list (unlinking it from wherever it was).
    void AddRenderObject(BehaviourListNode& node);
    // Calls the installed callback for the owner of every node, in list order. Owners may leave
    // the list, or destroy themselves or others, during the walk.
    void CallRenderObjects();
    bool HasRenderObjects() const { return m_RenderObjects.next != &m_RenderObjects; }
    static void SetRenderObjectProvider(RenderObjectProvider callback);

    // The cameras rendered each frame, by instance id: those drawing to the screen and those with a
    // target texture, each ascending by depth (a camera goes behind those of equal depth). While
    // the lists are being walked, additions and removals wait in two queues until the walk ends.
    // Adding a listed camera moves it to its place by its current settings.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    static void SetCameraRemovedCallback(CameraRemovedCallback callback);
    bool IsCameraListed(int32_t instanceID) const;
    const dynamic_array<int32_t>& GetScreenCameras() const { return m_ScreenCameras; }
    const dynamic_array<int32_t>& GetTextureCameras() const { return m_TextureCameras; }
    // Walks nest; the outermost end applies the queued changes in the order they came.
    void BeginCameraIteration() { ++m_IteratingCameras; }
    void EndCameraIteration();

    // The projector map, ascending by render queue; a new entry goes behind those of an equal
    // queue, so projectors of one queue keep the order they were added in.
    void AddProjector(int32_t renderQueue, Projector* projector);
    // Erases every entry of the projector.
    void RemoveProjector(Projector* projector);
    const dynamic_array<ProjectorMapEntry>& GetProjectors() const { return m_Projectors; }

private:
    Camera* m_CurrentCamera = nullptr;
    CameraStackRenderingState* m_CurrentStackState = nullptr;
    BehaviourListNode m_RenderObjects;
    dynamic_array<ProjectorMapEntry> m_Projectors;
    void InsertCamera(Camera& camera);
    void EraseCamera(int32_t instanceID);
    struct PendingCameraChange
    {
        int32_t instanceID;
        bool add;
    };
    dynamic_array<int32_t> m_ScreenCameras;
    dynamic_array<int32_t> m_TextureCameras;
    dynamic_array<PendingCameraChange> m_PendingCameraChanges;
    int32_t m_IteratingCameras = 0;
};

// The engine's registry, from the graphics settings class's initialise callback to its clean-up
// callback; code running outside that span (tests, tools) gets one made on first use.
CameraRegistry& GetCameraRegistry();
// Null before CreateCameraRegistry and after DestroyCameraRegistry.
CameraRegistry* GetCameraRegistryIfPresent();
// Makes the registry (none is current, no lists) when there is none, then the empty halo list.
void CreateCameraRegistry();
// Frees the halo list first, then the registry when there is one.
void DestroyCameraRegistry();
