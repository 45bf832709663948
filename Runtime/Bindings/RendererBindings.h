// The internal calls of KavriEngine.Renderer: its materials (shared, and the renderer's own copies
// made on first use), the static lightmap scale and offset, its world bounds and the reflection
// probes that reach it. Every call on a
// managed renderer without a native one raises the null-object exception first.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class Material;
class Renderer;

// The registrar of the core table's MeshRenderer group runs it beside the Mesh class's calls.
void RegisterRendererBindings();

// Slot 0 becomes the material (0 for none); a renderer without slots gets one.
void SetFirstMaterial(Renderer& renderer, int32_t materialInstanceID);
// Stored in every case; a statically batched renderer also warns that it will not show.
void SetStaticLightmapST(Renderer& renderer, const Vector4f& scaleOffset);

MonoObject* Renderer_GetMaterial(MonoObject* self);
MonoObject* Renderer_GetSharedMaterial(MonoObject* self);
void Renderer_SetMaterial(MonoObject* self, MonoObject* material);
MonoArray* Renderer_GetMaterialArray(MonoObject* self);
MonoArray* Renderer_GetSharedMaterialArray(MonoObject* self);
// A null array empties the slots.
void Renderer_SetMaterialArrayImpl(MonoObject* self, MonoArray* materials);
void Renderer_SetStaticLightmapST_Injected(MonoObject* self, const Vector4f* scaleOffset);
void Renderer_get_bounds_Injected(MonoObject* self, AABB* out);
// The reflection probes that reach the renderer by its usage, bounds and anchor, with their blend
// weights, into a List<ReflectionProbeBlendInfo> (its array kept when long enough).
void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result);
