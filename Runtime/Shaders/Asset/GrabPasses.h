// Grab passes: copying what has been rendered so far into a texture that later passes sample.
// Render loops prepare one entry per texture name and hand their entries to ShaderPass::Apply;
// any other caller grabs at once through the provider the render loops install.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SerializedShaderState.h"

#include <cstdint>

struct ShaderPassContext;

enum GrabPassEntryFlags : uint8_t
{
    kGrabEntryDefaultName = 1,
    kGrabEntryGrabbed = 2,
};

// One texture name's grab for one render loop.
struct GrabPassEntry
{
    explicit GrabPassEntry(MemLabel label) : properties(label) {}
    // Holds the grab texture under the entry's name.
    PropertySheet properties;
    RenderSurfaceHandle surface;
    // The grab texture's description when the entry was made.
    RenderTextureDesc descriptor = {};
    RectInt grabRect = {0, 0, 0, 0};
    uint8_t flags = 0;
};

// A render loop's entries by name id, and the label they were made with.
struct GrabPassSource
{
    explicit GrabPassSource(MemLabel entryLabel) : label(entryLabel), entries(kMemDynamicArray) {}
    ~GrabPassSource();
    GrabPassSource(const GrabPassSource&) = delete;
    GrabPassSource& operator=(const GrabPassSource&) = delete;

    MemLabel label;
    SortedFlatMap<int32_t, GrabPassEntry*> entries;
};
typedef GrabPassSource GrabPassEntryMap;

// "_GrabTexture": the name a grab pass without a texture name fills.
int32_t GetDefaultGrabTextureName();
// A new entry of the map's label under the name (replacing none); the caller fills it.
GrabPassEntry* AddGrabPassEntry(GrabPassEntryMap& map, int32_t name);
// The grab step with a render loop's entries: the default texture is copied at every use, a named
// one only once; the texture goes into the pass context's sheet. name -1 is the default name.
void ApplyGrabPass(int32_t name, ShaderPassContext& passState, const GrabPassEntryMap& map);
void ClearGrabPassEntries(GrabPassEntryMap& map);

// What an immediate grab needs of the cameras and the pooled textures, installed by the render
// loops (they sit above both). Until then an immediate grab does nothing.
struct GrabPassProvider
{
    // Grabs the current camera's target into a texture and publishes it under the name in the
    // context's sheet; nothing without a current camera or a texture.
    void (*grabPassImmediate)(int32_t name, bool isDefaultName, ShaderPassContext& passState);
};
// Null restores the default.
void SetGrabPassProvider(const GrabPassProvider* provider);
void GrabPassImmediate(int32_t name, ShaderPassContext& passState);
