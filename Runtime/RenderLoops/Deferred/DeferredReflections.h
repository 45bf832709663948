// The reflections stage of the deferred shading path: after the G-buffer and before the lights,
// the default (sky) reflection over every drawn pixel and then every active reflection probe as a
// box volume, blended over each other into the camera's "Deferred Reflections" texture, which the
// path then adds onto the lighting target. Probe volumes are drawn as quads or stencil-marked
// boxes like the light volumes.
#pragma once

#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include <cstdint>

struct ReflectionProbeData;

// Built-in temporary texture type of the reflections texture.
inline constexpr int32_t kDeferredReflectionsTextureType = 14;

// Draws the reflections; returns the reflections texture, null when it cannot be had (nothing drawn).
Object* RenderDeferredReflections(DeferredShadingData& data, const DeferredRenderTarget& target);

// True when probe a draws before probe b: lower importance first, then the larger box first, so
// that more important and smaller probes end on top. Null is the default reflection: importance 1
// and an endless box.
bool ReflectionProbeDrawsBefore(const ReflectionProbeData* a, const ReflectionProbeData* b);

// How a probe's box is drawn against the camera's view depth range.
enum DeferredProbeDraw : int32_t
{
    // Reaches past both planes: a full-screen quad.
    kDeferredProbeQuad = 0,
    // Wholly between the planes: marked in stencil bit 4 first, then its front faces.
    kDeferredProbeMarkedVolume = 1,
    // Reaches past the near plane only: its back faces, depth test greater.
    kDeferredProbeBackFaces = 2,
    // Reaches past the far plane only: its front faces with the pass's own states.
    kDeferredProbeFrontFaces = 3,
};
// d is the box centre's view depth, r its bounding radius, near and far the narrowed planes.
DeferredProbeDraw ClassifyDeferredProbe(float d, float r, float nearPlane, float farPlane);
