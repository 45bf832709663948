// The UI manager: the canvas list and its order rules, the dirty renderer sets, and the frame
// flow that wires the canvases into the player loop, the render step and the camera events.
#include "Modules/UI/UIManager.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIScriptingCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include <algorithm>
#include <cmath>

namespace
{
// The one manager, made by InitializeUIManager and deleted by ShutdownUIManager. Shutdown leaves
// the player loop slots and hooks in place, so each hook below checks this pointer and does
// nothing while it is null.
UIManager* s_UIManager = nullptr;
FastPropertyName s_GUIZTestMode("kavri_GUIZTestMode");

constexpr float kZTestLessEqual = 4.0f;
constexpr float kZTestAlways = 8.0f;

// Writes to the global property sheet, so the value holds until the next call. Handing canvases to
// cameras sets less-equal and starting an overlay pass sets always; each pass must set its own
// mode, or it would draw with the one left by the pass before.
void SetGUIZTestMode(float mode)
{
    GetGlobalPropertySheet().SetFloat(s_GUIZTestMode.index, mode);
}

void PlaceCanvasesSlot()
{
    if (s_UIManager != nullptr)
        s_UIManager->PlaceCanvases();
}
void AlignCameraCanvasesHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->AlignCameraCanvases();
}
void UpdateCanvasesHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->UpdateCanvases();
}
void AddCanvasesToScreenCamerasHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->AddCanvasesToCameras(kCameraListScreen);
}
void AddCanvasesToTextureCamerasHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->AddCanvasesToCameras(kCameraListTexture);
}
void DrawOverlayCanvasesHook(int displayIndex)
{
    if (s_UIManager != nullptr)
        s_UIManager->DrawOverlayCanvases(displayIndex);
}
void AddCanvasesToCameraEvent(Camera* camera)
{
    if (s_UIManager != nullptr && camera != nullptr)
        s_UIManager->AddCanvasesToCamera(*camera);
}
// A camera rendered on request gets the canvas preparation first, as the frame does.
void BeforeStandaloneRender()
{
    // Alignment (hook A) runs before the update (hook B). The hooks are read from the slots at
    // call time, so whatever is installed there is what runs, and an empty slot is skipped.
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    if (slots.canvasHookA != nullptr)
        slots.canvasHookA();
    if (slots.canvasHookB != nullptr)
        slots.canvasHookB();
}

Camera* CameraOf(int32_t instanceID)
{
    // Id 0 means no camera and skips the lookup. An id that finds no object, or an object of a
    // class not derived from Camera, also gives null, so the cast is reached only after the type
    // check.
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordCamera) ? static_cast<Camera*>(object) : nullptr;
}

// Rounded edge by edge, like the device viewport of a screen rectangle.
RectInt RoundedScreenRect(float width, float height)
{
    return RectfToRectIntRounded(Rectf(0.0f, 0.0f, width, height));
}

void BeginOverlayRendering(int32_t display)
{
    // Without a device the clear, the viewport and the screen parameters are skipped, but the
    // depth test mode below is still set.
    GfxDevice* device = HasGfxDevice() ? GetGfxDevice() : nullptr;
    if (device != nullptr)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Only the stencil is cleared, to 0: the flag leaves colour and depth alone, so the
        // overlays draw on top of what the display already shows. The colour and the depth of 1
        // are passed but not applied.
        device->Clear(kGfxClearStencil, black, 1.0f, 0);
        const Vector2f size = GetRenderingDisplaySize(display);
        const RectInt viewport = RoundedScreenRect(size.x, size.y);
        device->SetViewport(viewport);
        const float w = float(viewport.width);
        const float h = float(viewport.height);
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        // Built from the rounded viewport, not the raw display size, so shaders see the pixels
        // really drawn to. For 1920 by 1080 this gives (1920, 1080, 1.00052, 1.00093).
        values.vectors[kShaderVecScreenParams] = Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
        values.dirty = 1;
    }
    SetGUIZTestMode(kZTestAlways);
}
}

UIManager* GetUIManager() { return s_UIManager; }

void InitializeUIManager()
{
    // A second call changes nothing: the manager, the hooks and the camera event entry are set up
    // once until a shutdown.
    if (s_UIManager != nullptr)
        return;
    s_UIManager = KAVRI_NEW(UIManager, kMemRenderer)();
    SetUIManagerPointer(s_UIManager);
    // Both slots run the same placement, so rect transforms are brought up to date at each of
    // these two points of the loop.
    PlayerLoopSlot(kPlayerLoopUIHierarchyChanges) = PlaceCanvasesSlot;
    PlayerLoopSlot(kPlayerLoopUICanvasesUpdate) = PlaceCanvasesSlot;
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    slots.canvasHookA = AlignCameraCanvasesHook;
    slots.canvasHookB = UpdateCanvasesHook;
    // Slot 94 calls D, then C: render-texture cameras get their UI before screen cameras.
    slots.canvasHookD = AddCanvasesToTextureCamerasHook;
    slots.canvasHookC = AddCanvasesToScreenCamerasHook;
    slots.displayUIHook = DrawOverlayCanvasesHook;
    // A full list reports itself and takes no entry.
    GetEngineEventCallbacks().cameraRenderStarted.Register(AddCanvasesToCameraEvent);
    // The provider is kept by address: it needs storage of its own.
    static CameraRenderProvider s_Provider;
    // Starts as a copy of the provider in force, so its other members carry over and only the
    // standalone render callback is replaced.
    s_Provider = GetCameraRenderProvider();
    s_Provider.beforeStandaloneRender = BeforeStandaloneRender;
    SetCameraRenderProvider(&s_Provider);
}

void ShutdownUIManager()
{
    if (s_UIManager != nullptr)
    {
        KAVRI_DELETE(s_UIManager, kMemRenderer);
        s_UIManager = nullptr;
        SetUIManagerPointer(nullptr);
    }
    // Unregistered even when there was no manager to delete.
    GetEngineEventCallbacks().cameraRenderStarted.Unregister(AddCanvasesToCameraEvent);
    static CameraRenderProvider s_Provider;
    // The callback is taken out only while it is still this module's; a provider that someone else
    // has since given another callback is left alone. As at initialisation, the rest of the
    // provider is copied over unchanged.
    if (GetCameraRenderProvider().beforeStandaloneRender == BeforeStandaloneRender)
    {
        s_Provider = GetCameraRenderProvider();
        s_Provider.beforeStandaloneRender = nullptr;
        SetCameraRenderProvider(&s_Provider);
    }
}

UIManager::UIManager() : m_Canvases(kMemRenderer) {}

// The list and the dirty sets hold plain pointers: destroying the manager destroys no canvas and
// no renderer.
UIManager::~UIManager() = default;

// Overlays go before the first listed canvas, of whatever mode, with a greater sorting order;
// other modes are appended. Overlays of orders 5, -3 and 5 end up as -3, 5, 5, with equal orders
// in registration order. The result is only a starting order, which SortCanvases may change.
void UIManager::AddCanvas(Canvas& canvas)
{
    const bool overlay = canvas.GetRenderMode() == kRenderModeScreenSpaceOverlay;
    const int16_t order = canvas.GetSortingOrder();
    size_t insertAt = m_Canvases.size();
    bool found = false;
    // The walk goes on after the insertion point is found, because a later entry may be this very
    // canvas, and a canvas already listed must not be added twice.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (m_Canvases[i] == &canvas)
            return;
        if (overlay && !found && m_Canvases[i]->GetSortingOrder() > order)
        {
            insertAt = i;
            found = true;
        }
    }
    if (!overlay)
        insertAt = m_Canvases.size();
    m_Canvases.push_back(&canvas);
    // Moves the new last entry to insertAt and shifts the ones behind it by one, keeping their
    // order. With insertAt 0, [five, minus three] becomes [minus three, five]. When insertAt is
    // the old length, nothing moves.
    std::rotate(m_Canvases.begin() + insertAt, m_Canvases.end() - 1, m_Canvases.end());
}

void UIManager::RemoveCanvas(Canvas& canvas)
{
    Canvas** found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    // A canvas that is not listed keeps its dirty set; ClearDirtyRenderers drops the set whether
    // the canvas is listed or not.
    if (found == m_Canvases.end())
        return;
    m_Canvases.erase(found);
    m_DirtyRenderers.erase(&canvas);
}

void UIManager::ClearDirtyRenderers(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtyRenderers.erase(canvas);
}

// The canvas need not be in the list, but it must have an active game object. The first renderer
// creates the canvas's set, and marking the same renderer again adds nothing.
void UIManager::DirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (canvas == nullptr)
        return;
    GameObject* gameObject = canvas->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_DirtyRenderers[canvas].insert(&renderer);
}

// The canvas's entry stays in the map even when its last renderer leaves; an empty set and no
// entry both count as 0.
void UIManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.erase(&renderer);
}

bool UIManager::IsRendererDirty(const Canvas* canvas, const CanvasRenderer& renderer) const
{
    // Looked up with find, not the index operator, so that asking about an unknown or null canvas
    // creates no entry. The const casts serve only to match the key types.
    auto found = m_DirtyRenderers.find(const_cast<Canvas*>(canvas));
    return found != m_DirtyRenderers.end() && found->second.count(const_cast<CanvasRenderer*>(&renderer)) != 0;
}

size_t UIManager::GetDirtyRendererCount(const Canvas* canvas) const
{
    auto found = m_DirtyRenderers.find(const_cast<Canvas*>(canvas));
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

void UIManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // Taken out first: a synchronisation never adds to the set it is walking.
    std::set<CanvasRenderer*> renderers;
    // The swap leaves an empty set in the map, so a renderer marked dirty during the walk waits
    // there for the next synchronisation.
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncRecord();
}

void UIManager::SortCanvases()
{
    // Stable, so canvases that the comparison ranks as equal keep their present order. Sorting
    // changes the positions that GetRenderOrder reports and the order in which the frame walks
    // visit canvases.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), CompareManagedCanvases);
}

int32_t UIManager::GetRenderOrder(const Canvas& canvas) const
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (m_Canvases[i] == &canvas)
            return int32_t(i);
    }
    return int32_t(m_Canvases.size());
}

void UIManager::MarkAllCanvasesHierarchyDirty()
{
    for (Canvas* canvas : m_Canvases)
        canvas->MarkNestedHierarchyDirty();
}

// The per-frame walks read the list by index each step: callbacks that reach scripts may change it.

void UIManager::PlaceCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvasRectTransform(false);
}

void UIManager::AlignCameraCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (m_Canvases[i]->GetRenderMode() == kRenderModeScreenSpaceCamera)
            m_Canvases[i]->AlignWithCamera();
    }
}

void UIManager::UpdateCanvases()
{
    // Scripts are called before any canvas updates, so what they change here is taken in by the
    // updates below in the same frame. Null means no exception is handed back.
    InvokeSendWillRenderCanvases(nullptr);
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvas(false);
}

void UIManager::AddCanvasesToCameras(uint32_t mask)
{
    // Set before the registry check, so the mode is in place even when there are no cameras to
    // serve.
    SetGUIZTestMode(kZTestLessEqual);
    // One counter runs through the whole call, across canvases and cameras, rather than starting
    // again for each.
    uint16_t counter = 0;
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    if (registry == nullptr)
        return;
    // Copied: handing batches over may reach cameras that leave the lists.
    dynamic_array<int32_t> cameras(kMemTempAlloc);
    // Texture cameras come first when both bits are given; the installed hooks pass one bit each.
    if (mask & kCameraListTexture)
        for (int32_t id : registry->GetTextureCameras())
            cameras.push_back(id);
    if (mask & kCameraListScreen)
        for (int32_t id : registry->GetScreenCameras())
            cameras.push_back(id);
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int32_t mode = canvas->GetRenderMode();
        if (mode == kRenderModeScreenSpaceOverlay)
            continue;
        const int32_t ownCamera = canvas->GetWorldCameraID();
        for (int32_t id : cameras)
        {
            // A world canvas goes to every collected camera, a camera canvas only to its own. With
            // cameras A and B, a world canvas is handed over twice, and a camera canvas set to B
            // once.
            if (mode == kRenderModeScreenSpaceCamera && id != ownCamera)
                continue;
            // Ids were copied, not pointers, so each is resolved just before use and a camera that
            // is gone by then is skipped.
            if (Camera* camera = CameraOf(id))
                canvas->AddBatchesToCamera(camera, counter, false);
        }
    }
}

// The single-camera form, run from the camera event. It picks canvases by the same mode rules, but
// passes true as the last argument where the list form passes false.
void UIManager::AddCanvasesToCamera(Camera& camera)
{
    SetGUIZTestMode(kZTestLessEqual);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int32_t mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetWorldCameraID() == camera.GetInstanceID()))
            canvas->AddBatchesToCamera(&camera, counter, true);
    }
}

void UIManager::DrawOverlayCanvases(int32_t display)
{
    bool begun = false;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        // The pass begins at the first matching canvas, so a display without overlays gets no
        // stencil clear and no viewport change. Later canvases share that one clear.
        if (!begun)
        {
            BeginOverlayRendering(display);
            begun = true;
        }
        canvas->DrawOverlay();
    }
}
