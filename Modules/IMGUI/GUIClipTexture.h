// The GUI clip texture "KavriGUIClip" (16 x 16 alpha: opaque inside a one-texel transparent
// frame, point-sampled and clamped) and the clip rect: its matrix maps GUI space so that the clip
// rect lands on the texture's opaque interior, written into the device's built-in
// "kavri_GUIClipTextureMatrix" for the clipping GUI shaders. Main thread only.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Material;
class Texture2D;

// Makes the texture once and publishes it as the global "_GUIClipTexture".
void InitializeGUIClipTexture();
// Null before InitializeGUIClipTexture.
Texture2D* GetGUIClipTexture();
// u = 1/16 + (x - clip.x) * 14/16 / width; a width or height of 0 or less gives an infinite scale,
// which masks everything.
Matrix4x4f MakeGUIClipMatrix(const Rectf& rect);
void SetGUIClipRect(const Rectf& rect);
// (0, 0, 1, 1) before any set.
Rectf GetGUIClipRect();
// The clipping GUI materials over "Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip"
// (backgrounds, images, cursor, selection) and "Hidden/Internal-GUITextureClipText" (text), made on
// first use with the clip texture; null when the data holds no such shader.
Material* GetGUIBlitMaterial();
Material* GetGUIClipMaterial();
Material* GetGUITextMaterial();
// Engine cleanup: the references go, the texture and materials stay with the object system.
void ForgetGUIClipTexture();
