// Mip chains: bilinear reductions level by level, slice pairs averaged for volumes. Built with
// -ffp-contract=off like the blitter, so the float averages match on both builds.
#include "Runtime/Images/MipMaps.h"

#include "Runtime/Images/ImageBlitter.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Describes one slice with rows packed tightly, since the mip chain has no padding between rows,
// slices or levels.
ImageBuffer SliceView(uint8_t* data, int32_t width, int32_t height, int32_t bytesPerPixel, TextureFormat format)
{
    ImageBuffer view = {};
    view.InitWithData(width, height, width * bytesPerPixel, format, data);
    return view;
}

// destination = average of destination and other, element by element in the format's class.
void AverageSlices(uint8_t* destination, const uint8_t* other, size_t bytes, TextureFormat format)
{
    if (IsHalfFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            // Copied through memcpy because the byte pointers promise no alignment for wider
            // types.
            uint16_t a, t;
            std::memcpy(&a, destination + i, 2);
            std::memcpy(&t, other + i, 2);
            const uint16_t result = FloatToHalf((HalfToFloat(a) + HalfToFloat(t)) * 0.5f);
            std::memcpy(destination + i, &result, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, t;
            std::memcpy(&a, destination + i, 4);
            std::memcpy(&t, other + i, 4);
            const float result = (a + t) * 0.5f;
            std::memcpy(destination + i, &result, 4);
        }
    }
    else
    {
        // Widening first lets the sum reach 510 without wrapping. The division rounds down, so 0
        // and 255 give 127.
        for (size_t i = 0; i < bytes; ++i)
            destination[i] = uint8_t((unsigned(destination[i]) + unsigned(other[i])) / 2);
    }
}
} // namespace

void CreateMipMaps(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levelLimit)
{
    // Negative sizes come only from corrupt data; they are refused the same way.
    if (width <= 0 || height <= 0)
    {
        ReportLogEntry(Format("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str(), 0, "",
            __LINE__, kLogModeWarning);
        return;
    }
    const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(format);
    int32_t levels = ComputeMipLevelCount(width, height, depth);
    // Zero or a negative limit means the full chain.
    if (levelLimit > 0)
        levels = std::min(levels, levelLimit);
    if (levels <= 1 || data == nullptr)
        return;

    uint8_t* temporary = nullptr;
    uint8_t* p = data;
    int32_t w = width, h = height, d = depth;
    // Each level is reduced from the one just written, not from level 0, so the levels must be
    // built in order.
    for (int32_t level = 1; level < levels; ++level)
    {
        // The next level starts right after this one: a 4x4 RGBA32 image puts level 1 at byte 64.
        // A depth below 1 counts as a single slice.
        uint8_t* q = p + size_t(w) * size_t(h) * size_t(std::max(d, 1)) * size_t(bytesPerPixel);
        // Sizes halve rounding down and stop at 1. An odd depth loses its last slice: depth 3
        // gives one slice, made from slices 0 and 1.
        const int32_t w2 = std::max(1, w / 2), h2 = std::max(1, h / 2), d2 = std::max(1, d / 2);
        const size_t sourceSlice = size_t(w) * size_t(h) * size_t(bytesPerPixel);
        const size_t destinationSlice = size_t(w2) * size_t(h2) * size_t(bytesPerPixel);
        // A volume whose depth has come down to 1 continues here as a plain 2D image; 8x8x2
        // becomes 4x4x1 and then 2x2x1.
        if (d <= 1)
        {
            ImageBuffer destination = SliceView(q, w2, h2, bytesPerPixel, format);
            BlitImageBuffers(SliceView(p, w, h, bytesPerPixel, format), destination, kBlitModeBilinear);
        }
        else
        {
            // Allocated once, at the first volume level. Later reduced slices are no larger, so
            // the block is reused for the whole chain.
            if (temporary == nullptr)
            {
                temporary = static_cast<uint8_t*>(KavriMalloc(destinationSlice + size_t(bytesPerPixel), 1, kMemTempAlloc,
                    kAllocateOptionNone, __FILE__, __LINE__));
                // Depth only shrinks, so volume levels come before flat ones and this can fail
                // only at level 1, with nothing written yet.
                if (temporary == nullptr)
                    return;
            }
            for (int32_t j = 0; j < d2; ++j)
            {
                ImageBuffer destination = SliceView(q + destinationSlice * size_t(j), w2, h2, bytesPerPixel, format);
                ImageBuffer scratch = SliceView(temporary, w2, h2, bytesPerPixel, format);
                // The first slice of the pair is reduced straight into its final place and the
                // second into the scratch block, which AverageSlices then merges into the first.
                // Since d2 is d / 2, slice 2j + 1 is always within the source level.
                BlitImageBuffers(SliceView(p + sourceSlice * size_t(2 * j), w, h, bytesPerPixel, format), destination, kBlitModeBilinear);
                BlitImageBuffers(SliceView(p + sourceSlice * size_t(2 * j + 1), w, h, bytesPerPixel, format), scratch, kBlitModeBilinear);
                // AverageSlices reads through both pointers without checking them, so a view
                // without data must not reach it.
                if (destination.m_Data != nullptr && scratch.m_Data != nullptr)
                    AverageSlices(destination.m_Data, scratch.m_Data, destinationSlice, format);
            }
        }
        p = q;
        w = w2;
        h = h2;
        d = d2;
    }
    if (temporary != nullptr)
        KavriFree(temporary, kMemTempAlloc);
}
