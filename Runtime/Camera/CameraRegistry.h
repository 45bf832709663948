// The camera registry: the enabled cameras of the frame by depth (screen cameras and texture
// cameras apart), the current camera that rendering code and scripts ask for (the device layer
// for its viewport in whole pixels), changes that arrive while the lists are walked (applied,
// removals first, when the walk ends), the projector order, the render-object list (scripts called
// at a camera render step) and the two camera passes of each frame (defined with the camera's
// render entry points, Runtime/Camera/Render/CameraRender.cpp).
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
// Whether a display is active, installed by the player (display 0 always is; without it only 0).
typedef bool (*DisplayActiveQuery)(int32_t display);
void SetDisplayActiveQuery(DisplayActiveQuery query);
bool IsDisplayActiveForCameras(int32_t display);
// The callback a screen pass hands each camera render (called before image effects).
typedef void (*CameraPreImageEffectsCallback)(Camera& camera);

class CameraRegistry
{
public:
    CameraRegistry();
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    // Null when no camera is set or when the one set no longer exists.
    Camera* GetCurrentCamera() const;
    // The camera only (the current render-target state stays).
    void SetCurrentCamera(Camera* camera);
    void SetCurrentCameraId(Camera* camera) { SetCurrentCamera(camera); }
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* state)
    {
        SetCurrentCamera(camera);
        m_CurrentStackState = state;
    }
    // The state of the camera stack being rendered (its temporaries answer the cameras'
    // built-in texture lookups, and the render loops ask it for theirs); null outside a stack's
    // render.
    CameraStackRenderingState* GetCurrentStackState() const { return m_CurrentStackState; }
    void SetCurrentStackState(CameraStackRenderingState* state) { m_CurrentStackState = state; }

    // Moves the node to the end of the render-object list (unlinking it from wherever it was).
    void AddRenderObject(BehaviourListNode& node);
    // Calls the installed callback for the owner of every node, in list order. Owners may leave
    // the list, register others, or destroy themselves or others during the walk; nodes added
    // during it are called by the next.
    void InvokeScriptCallbacks();
    void CallRenderObjects() { InvokeScriptCallbacks(); }
    bool HasRenderObjects() const { return m_RenderObjects.next != &m_RenderObjects; }
    static void SetRenderObjectProvider(RenderObjectProvider callback);

    // The cameras rendered each frame, by instance id: those drawing to the screen and those with a
    // target texture, each ascending by depth (a camera goes behind those of equal depth). While
    // the lists are being walked, additions and removals wait in two lists until the walk ends.
    // Adding a listed camera moves it to its place by its current settings. Removing the current
    // camera outside a walk makes the first screen camera current (none without one).
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    static void SetCameraRemovedCallback(CameraRemovedCallback callback);
    bool IsCameraListed(int32_t instanceID) const;
    const dynamic_array<int32_t>& GetScreenCameras() const { return m_ScreenCameras; }
    const dynamic_array<int32_t>& GetTextureCameras() const { return m_TextureCameras; }
    // Walks nest; the outermost end applies the pending changes, removals first.
    void BeginCameraIteration() { ++m_IteratingCameras; }
    void EndCameraIteration();
    bool IsIterating() const { return m_IteratingCameras > 0; }
    void ApplyPendingChanges();

    // The frame's two camera passes: the texture cameras (then the reflection probe update;
    // nothing at all while a scriptable pipeline is active), and the screen cameras of one
    // display. Cameras are rendered in stacks of the same target; each is asked again whether it
    // is enabled at its turn.
    void RenderOffscreenCameras();
    void RenderScreenCameras(int32_t display, CameraPreImageEffectsCallback callback);
    // The cameras of the screen list, then of the texture list, that exist, are enabled, target
    // the display and whose display is active.
    void CollectCamerasForDisplay(int32_t display, dynamic_array<Camera*>& out) const;

    // Once per frame: every listed camera's current view-projection becomes the previous one.
    void StorePreviousFrameMatrices();
    bool AnyCameraNeedsMotionVectors() const;
    bool IsDisplayUsedByCamera(int32_t display) const;
    // The window changed its size: each screen camera's implicit aspect follows its viewport.
    void OnScreenResized();

    // The projector map, ascending by render queue; a new entry goes behind those of an equal
    // queue, so projectors of one queue keep the order they were added in.
    void AddProjector(int32_t renderQueue, Projector* projector);
    // Erases every entry of the projector.
    void RemoveProjector(Projector* projector);
    const dynamic_array<ProjectorMapEntry>& GetProjectors() const { return m_Projectors; }

private:
    // The camera by its instance id, so that a camera destroyed while current answers none;
    // objects without an id (tests' cameras on the stack) are kept by address alone.
    Camera* m_CurrentCamera = nullptr;
    int32_t m_CurrentCameraID = 0;
    CameraStackRenderingState* m_CurrentStackState = nullptr;
    BehaviourListNode m_RenderObjects;
    dynamic_array<ProjectorMapEntry> m_Projectors;
    void InsertCamera(Camera& camera);
    void EraseCamera(int32_t instanceID);
    dynamic_array<int32_t> m_ScreenCameras;
    dynamic_array<int32_t> m_TextureCameras;
    dynamic_array<int32_t> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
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
