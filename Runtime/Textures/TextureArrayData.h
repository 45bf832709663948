// TextureArrayData: the CPU block of an array texture (the faces of a cubemap array, the slices of
// a 2D array): equal images one after another, each a mip chain, with the pixel access, mip
// rebuilding and stored-block checks that both array classes share. Geometry changes only together
// with a new block, so a refused change leaves the old state whole.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstddef>
#include <cstdint>

// Where array blocks come from: the default allocates under "Texture" (alignment 32) and fills
// with 0xFF. Tests install their own to answer for sizes no build should allocate.
typedef uint8_t* (*TextureArrayAllocateFunction)(size_t bytes);
typedef void (*TextureArrayFreeFunction)(uint8_t* data, size_t bytes);
// Null restores the defaults.
void SetTextureArrayAllocator(TextureArrayAllocateFunction allocate, TextureArrayFreeFunction free);

inline constexpr int64_t kMaxTextureArrayBytes = 2147483647;

class TextureArrayData
{
public:
    TextureArrayData() = default;
    ~TextureArrayData() { Discard(); }
    TextureArrayData(const TextureArrayData&) = delete;
    TextureArrayData& operator=(const TextureArrayData&) = delete;

    // A filled block for the geometry (each image width x height with mipCount levels); false,
    // changing nothing, when it exceeds 2 GiB (reporting tooLargeMessage) or cannot be had.
    bool Create(int32_t width, int32_t height, int32_t imageCount, int32_t format, int32_t mipCount, const char* tooLargeMessage,
        int32_t instanceID);
    // Geometry without a block (a read whose pixels lie in the resource file).
    void SetGeometry(int32_t width, int32_t height, int32_t imageCount, int32_t format, int32_t mipCount, uint32_t imageSize);
    // Frees the block; the geometry stays.
    void Discard();
    // Takes size bytes for a block being read.
    uint8_t* AllocateForRead(uint32_t size);

    // Level mip of image; null outside the block.
    uint8_t* Level(int32_t image, int32_t mip) const;
    int32_t LevelWidth(int32_t mip) const;
    int32_t LevelHeight(int32_t mip) const;

    // The level as a whole: float colours, 32-bit colours; counts checked with the messages of both
    // array classes.
    void SetPixels(int32_t image, int32_t mip, const ColorRGBAf* colors, int32_t count) const;
    void SetPixels32(int32_t image, int32_t mip, const ColorRGBA32* colors, int32_t count, int32_t instanceID) const;
    bool GetPixels(int32_t image, int32_t mip, int32_t count, ColorRGBAf* out, int32_t instanceID) const;
    bool GetPixels32(int32_t image, int32_t mip, int32_t count, ColorRGBA32* out, int32_t instanceID) const;
    // Every image's chain from its top level; false (nothing changed) for compressed formats.
    bool RebuildMipMaps() const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 5;
    int32_t mipCount = 1;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    // One image with its chain.
    uint32_t imageSize = 0;

private:
    // How the block is given back: the function in force when it was allocated.
    TextureArrayFreeFunction m_Free = nullptr;
};

// Whether stored array sizes describe a block: a known format, sizes inside the device limits, a
// mip count inside the chain, and a stored image size equal to the chain's. imageCount is 64-bit
// so that a cubemap count times six cannot wrap.
bool IsStoredTextureArrayLayoutSound(int32_t width, int32_t height, int64_t imageCount, int32_t format, int32_t mipCount,
    uint32_t storedDataSize);

void ReportRefusedTextureArrayData(const char* className, int32_t instanceID);

// The "image data" block of both array classes. On reading, sizes that do not describe the block
// (or a block shorter than its images) are refused with a message and no pixels are kept.
template<class TransferFunction>
void TransferTextureArrayImageData(TransferFunction& transfer, TextureArrayData& block, int32_t width, int32_t height, int64_t imageCount,
    int32_t format, int32_t mipCount, uint32_t storedDataSize, bool streamable, const char* className, int32_t instanceID)
{
    if constexpr (!TransferFunction::IsReading())
    {
        uint32_t count = block.data != nullptr ? block.dataSize : 0;
        transfer.TransferTypelessData(&count, "image data", kHideInEditorMask);
        transfer.TransferTypelessDataBytes(count, block.data, kHideInEditorMask);
    }
    else
    {
        uint32_t count = 0;
        transfer.TransferTypelessData(&count, "image data", kHideInEditorMask);
        block.Discard();
        if (width == 0 && height == 0 && imageCount == 0 && storedDataSize == 0 && count == 0)
        {
            block.SetGeometry(0, 0, 0, format, 1, 0);
            return;
        }
        const bool sound = IsStoredTextureArrayLayoutSound(width, height, imageCount, format, mipCount, storedDataSize);
        const uint32_t imageSize = sound ? storedDataSize / uint32_t(imageCount) : 0;
        const bool shortBlock = count != 0 && uint64_t(imageSize) * uint64_t(imageCount) > count;
        const bool missingBlock = count == 0 && !streamable;
        if (!sound || shortBlock || missingBlock)
        {
            ReportRefusedTextureArrayData(className, instanceID);
            block.SetGeometry(0, 0, 0, 5, 1, 0);
            transfer.TransferTypelessDataBytes(count, nullptr, kHideInEditorMask);
            return;
        }
        block.SetGeometry(width, height, int32_t(imageCount), format, mipCount, imageSize);
        uint8_t* destination = count != 0 || !streamable ? block.AllocateForRead(count) : nullptr;
        transfer.TransferTypelessDataBytes(count, destination, kHideInEditorMask);
    }
}
