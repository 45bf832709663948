// The internal calls of KavriEngine.GUITexture (texture, colour, pixel inset and border),
// KavriEngine.GUIElement (hit test and screen rect for a camera, or the screen without one),
// KavriEngine.GUILayer (the element under a screen position) and Graphics.DrawTexture's draw. A managed object without a native
// one raises the null-object exception.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// What Graphics.DrawTexture hands over (KavriEngine.Internal_DrawTextureArguments, sequential).
struct ScriptDrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    Vector4f borderWidths;
    Vector4f cornerRadiuses;
    int32_t pass;
    MonoObject* texture;
    MonoObject* material;
};

// Carried by the registrar of the scene components' call group (OcclusionBindings.cpp).
void RegisterGUIBindings();

MonoObject* GUITexture_get_texture(MonoObject* self);
void GUITexture_set_texture(MonoObject* self, MonoObject* texture);
void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value);
void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value);
void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* value);
void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf* value);
MonoObject* GUITexture_get_border(MonoObject* self);
void GUITexture_set_border(MonoObject* self, MonoObject* border);
bool GUIElement_INTERNAL_CALL_HitTest(MonoObject* self, const Vector2f* screenPosition, MonoObject* camera);
void GUIElement_INTERNAL_CALL_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* value);
MonoObject* GUILayer_INTERNAL_CALL_HitTest(MonoObject* self, const Vector2f* screenPosition);
// Draws at once with border scale 1; a null or destroyed material selects the GUI texture material.
void Graphics_Internal_DrawTexture(const ScriptDrawTextureArguments* arguments);
