// The grab textures of grab passes: one pooled texture for the default name, taken afresh at every
// grab, and one per explicit name, made at its first grab and reused until the camera has finished.
// Render loops prepare their grab entries from these while they build their queues; every other
// caller of a grab pass grabs at once through the grab-pass provider installed here.
#pragma once

#include "Runtime/Shaders/Asset/GrabPasses.h"

#include <cstdint>

class Camera;
class Object;
class PropertySheet;
class ShaderPass;

// A pooled texture under the name, with its texel size, scale (1, 1) and offset (0, 0).
void BindPooledTexture(PropertySheet& sheet, int32_t name, Object& texture);

// The texture for a grab name: sized like the active render texture, or like the camera's pixel
// rectangle when drawing to the screen. A named texture already made for this camera is returned
// as it is (alreadyGrabbed true); otherwise the texture is created and, with grabNow, filled from
// the current render target. Null when the pool has no texture to give. Main thread only.
Object* GetGrabTexture(Camera& camera, int32_t name, bool isDefaultName, bool grabNow, bool& alreadyGrabbed);

// Adds the pass's entry to the render loop's map (one per name) and publishes its texture in the
// default pass state's sheet. False when no texture or surface could be had: the render loop then
// treats the pass as an ordinary one. Main thread only.
bool PrepareGrabPass(GrabPassEntryMap& map, const ShaderPass& pass, Camera& camera);

// Gives every grab texture back to the pool; called when a camera has finished rendering.
void ReleaseGrabTextures();
// Forgets the grab textures without releasing them (engine cleanup, when the pool goes away).
void ForgetGrabTextures();

// The default grab texture (null when none) and the named ones, for tests and diagnostics.
Object* GetDefaultGrabTexture();
int32_t GetNamedGrabTextureCount();
