// RendererUpdateData: the per-type record the renderer update registry hands to each renderer
// type's bounds update, and the shared create/destroy callbacks most renderer types register.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

struct AABB;
class Renderer;
class SceneRendererTable;

struct RendererUpdateData
{
    // The scene renderer table's world bounds, one box per renderer at its table position.
    AABB* boundsArray;
    // -1 when created; the registry stores its update count here before running the update.
    int32_t updateStamp;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(RendererUpdateData) == 8, "RendererUpdateData is two 32-bit words");
#endif

// The scene renderer code installs how its table's bounds array is reached.
typedef AABB* (*SceneRendererBoundsAccessor)(const SceneRendererTable& table);
void SetSceneRendererBoundsAccessor(SceneRendererBoundsAccessor accessor);

// Aligned to 16 and allocated with the label; destroy with the same label.
RendererUpdateData* CreateRendererUpdateData(const SceneRendererTable& table, MemLabel label);
RendererUpdateData* CreateRendererUpdateDataFor(const SceneRendererTable& table, const Renderer* renderer, MemLabel label);
void DestroyRendererUpdateData(RendererUpdateData* data, MemLabel label);
// For types that keep the record inside a larger block of their own.
void InitRendererUpdateData(RendererUpdateData* data, const SceneRendererTable& table);
