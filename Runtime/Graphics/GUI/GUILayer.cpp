// The GUI layer: drawing the registered elements over a camera's image by depth, and hit tests.
#include "Runtime/Graphics/GUI/GUILayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>
#include <limits>

namespace
{
    const bool s_GUILayerFunctions = SetEngineClassFunctions(kTypeRecordGUILayer, ProduceEngineObject<GUILayer>, sizeof(GUILayer),
        GUILayer::InitializeClass, nullptr, GUILayer::CleanupClass);

    // Layer 2 holds what hit tests ignore.
    constexpr uint32_t kIgnoreHitTestLayer = 2;

    // Gives null for an id that names no object or an object that is no GUI element; both callers
    // skip such ids, which may stay in the set.
    GUIElement* ResolveElement(int32_t instanceID)
    {
        Object* object = FindOrLoadObject(instanceID);
        return object != nullptr && object->Is<GUIElement>() ? static_cast<GUIElement*>(object) : nullptr;
    }

    // The range check comes first because shifting a 32-bit value by 32 or more is undefined.
    // Layer 5 tests bit 0x20.
    bool LayerInMask(uint32_t layer, uint32_t mask) { return layer < 32 && (mask & (1u << layer)) != 0; }
}

const TypeRecord* GUILayer::GetTypeRecord() { return &kTypeRecordGUILayer; }

void GUILayer::InitializeClass() { CreateGUIElementRegistry(); }

void GUILayer::CleanupClass() { DestroyGUIElementRegistry(); }

void GUILayer::RenderGUILayer(Rectf cameraRect, uint32_t cullingMask, ShaderPassContext& passState)
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    // Applied ahead of the empty check and the device check, so queued changes are used up even
    // when nothing gets drawn.
    registry.ApplyPendingChanges();
    const GUIElementRegistry::ElementSet& ids = registry.GetElements();
    if (ids.empty())
        return;

    // Ids are resolved once into a temporary list, so the sort compares elements without looking
    // up an id at every comparison.
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    elements.reserve(ids.size());
    for (int32_t id : ids)
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    // Ascending depth: a depth of 1 is drawn before a depth of 2, which then covers it.
    std::sort(elements.begin(), elements.end(), CompareGUIElementDepth);

    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The caller's sRGB state is read first and put back after the loop. An empty registry has
    // returned by now and never touches it.
    const bool sRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (LayerInMask(element->GetLayerOfGameObject(), cullingMask))
            element->RenderGUIElement(cameraRect, passState);
    device->SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(Camera::GetTypeRecord()) : nullptr;
    if (component == nullptr)
        return nullptr;
    Camera& camera = *static_cast<Camera*>(component);
    const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera.GetNearClipPlane()));
    // Written as a negated "inside" test so that NaN coordinates, which fail every comparison, are
    // refused as well.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera.ComputePixelRect(true);
    int32_t screenWidth = 0, screenHeight = 0;
    QueryCameraScreenSize(&screenWidth, &screenHeight);
    // Clears bit 0x4 from the camera's mask for hits only; RenderGUILayer gets its mask unchanged.
    const uint32_t mask = camera.GetCullingMask() & ~(1u << kIgnoreHitTestLayer);
    const Vector2f point(viewport.x * float(screenWidth), viewport.y * float(screenHeight));

    // Changes queued since the last render are not applied here: ids removed since then are still
    // in the set and skipped when they no longer resolve.
    GUIElement* best = nullptr;
    // Every finite depth beats this start value. The strict comparison below keeps the first of
    // equal depths, and as the set runs in ascending order that is the element with the lowest id.
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (int32_t id : GetGUIElementRegistry().GetElements())
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || !LayerInMask(element->GetLayerOfGameObject(), mask) || !element->HitTest(point, cameraRect))
            continue;
        const float depth = element->GetDepth();
        if (depth > bestDepth)
        {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}

// With no layer, or a disabled one, RenderGUILayer is not reached, so queued registry changes also
// stay pending until some other camera's layer renders.
void RenderCameraGUILayer(Camera& camera, ShaderPassContext& passState)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    Component* layer = gameObject != nullptr ? gameObject->GetComponentOfType(GUILayer::GetTypeRecord()) : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GUILayer::RenderGUILayer(camera.ComputePixelRect(true), camera.GetCullingMask(), passState);
}
