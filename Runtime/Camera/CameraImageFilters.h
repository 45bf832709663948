// Script image filters of a camera: each is called with the camera's source and destination
// render textures while the camera renders its image effects, in the stage it asked for.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Behaviour;
class RenderTexture;

typedef void (*ImageFilterCallback)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);

// Stage 0 runs after the opaque geometry, 1 at the end of the camera, 2 after upscaling.
struct ImageFilter
{
    Behaviour* behaviour;
    ImageFilterCallback callback;
    uint8_t transformsToLDR;
    int32_t stage;
};

// Two ordered lists: the after-opaque one (stage 0) and the final one (stages 1 and 2). Each is
// ordered by stage, then by the behaviour's place among its game object's components; filters of
// equal keys keep the order they were added in.
class ImageFilterLists
{
public:
    ImageFilterLists() : m_AfterOpaque(kMemRenderer), m_Final(kMemRenderer) {}
    // A filter registered before for the same behaviour and callback is removed first, so adding
    // twice never calls a behaviour twice.
    void AddImageFilter(const ImageFilter& filter);
    // Matched by behaviour and callback alone, in both lists: a behaviour leaving must never stay
    // listed because it now reports other flags than it registered with.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_Final; }
    size_t GetCount() const { return m_AfterOpaque.size() + m_Final.size(); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    dynamic_array<ImageFilter> m_AfterOpaque;
    dynamic_array<ImageFilter> m_Final;
};

// The behaviour's index in its game object's component list; -1 without a game object.
int32_t GetImageFilterComponentIndex(const Behaviour* behaviour);
