// GUILayer: put on a camera's game object, it makes that camera draw every registered GUI element
// on one of its visible layers over its image, back to front by depth, and answers which element
// lies under a screen position. The camera finds its layer as a component of its game object.
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class Camera;
class GUIElement;
struct ShaderPassContext;

class GUILayer : public Behaviour
{
public:
    explicit GUILayer(MemLabel label) : Behaviour(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the queued changes, then draws the elements whose layer is in cullingMask, sorted
    // by depth, with sRGB writing off. cameraRect is the camera's scaled pixel rect.
    static void RenderGUILayer(Rectf cameraRect, uint32_t cullingMask, ShaderPassContext& passState);
    // The deepest element under the position among those on the camera's layers except layer 2;
    // null outside the camera's viewport or without a camera on the game object.
    GUIElement* HitTest(const Vector2f& screenPosition);
};

// The camera's rendering calls this once its image is drawn: an enabled GUILayer on the camera's
// game object draws the elements with the camera's scaled pixel rect and culling mask; without
// one nothing happens.
void RenderCameraGUILayer(Camera& camera, ShaderPassContext& passState);
