// SharedTextureData: the reference-counted CPU pixel block of a texture: every image one after the
// other, each a full mip chain. Holders share a block instead of copying it; the count changes
// only atomically, because an upload in flight holds a reference on the render thread.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <atomic>
#include <cstdint>

// The byte every new block is filled with until its pixels are written.
inline constexpr uint8_t kUninitializedPixelByte = 0xCD;

struct SharedTextureData
{
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;

    SharedTextureData() : m_Label(kMemTexture), m_RefCount(1), m_Data(kMemTexture), m_Width(0), m_Height(0),
        m_Format(TextureFormat::kNone), m_ImageSize(0), m_ImageCount(0), m_MipCount(0) {}

    // Every field; with allocate, image size x image count bytes plus one spare pixel for formats
    // outside the block-compressed class, filled with 0xCD when asked. False when the byte count
    // does not fit 32 bits or the memory cannot be had (the block then has no bytes).
    bool Allocate(MemLabel label, int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
        int32_t imageCount, int32_t mipCount, bool fill, bool allocate);
    // Bytes at data, not owned: image size x image count of them.
    void InitExternal(MemLabel label, int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
        int32_t imageCount, int32_t mipCount, uint8_t* data);
    // Count 1, no bytes, sizes and counts 0; the format is the caller's to set.
    void Init(MemLabel label);
    bool HasSameLayout(const SharedTextureData& other) const;
    // The level as a view; false for a block without bytes or a block-compressed format, and for
    // an image or level outside the block.
    bool GetImage(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel) const;
    ImageBuffer GetImageView(int32_t imageIndex, int32_t mipLevel) const;
    // Fills destination from image imageIndex in any stored format (as UploadImageDesc::BlitToImage).
    bool BlitToImage(ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
        bool halfTexturesSupported = false) const;

    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
};

// A new block under the label (aligned to 16), count 1; null when out of memory.
SharedTextureData* NewSharedTextureData(MemLabel label);
void RetainSharedTextureData(SharedTextureData* data);
// The holder that drops the last reference frees the bytes, then the block. Null is ignored.
void ReleaseSharedTextureData(SharedTextureData* data);
// A unique copy (count 1, own bytes, same labels and layout); null when out of memory.
SharedTextureData* CloneSharedTextureData(const SharedTextureData& source);
