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

class ImageFilterList
{
public:
    ImageFilterList() : m_Filters(kMemRenderer) {}
    // A filter already listed for the same behaviour and callback takes the new flags in place,
    // so adding twice never calls a behaviour twice.
    void Add(const ImageFilter& filter);
    // Matched by behaviour and callback alone: a behaviour leaving must never stay listed because
    // it now reports other flags than it registered with.
    void Remove(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetFilters() const { return m_Filters; }

private:
    dynamic_array<ImageFilter> m_Filters;
};
