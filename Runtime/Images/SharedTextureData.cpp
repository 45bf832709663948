// The pixel block's storage, layout comparison, level views and reference counting.
#include "Runtime/Images/SharedTextureData.h"

#include "Runtime/Images/UploadImageDesc.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <cstring>
#include <new>

// Keeps a block of texture pixels together with the layout that describes it, and shares it
// between holders by a reference count. Allocate writes the whole header and, if asked, the
// storage; Init and InitExternal go through it without allocating, to get an empty block or one
// over given memory. Reading methods check the header against the bytes really held, because a
// failed Allocate leaves the new layout in place with no usable pixels. New, Retain and Release
// manage the block's lifetime, and the label stored in the block is the one it is freed under.
bool SharedTextureData::Allocate(MemLabel label, int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
    int32_t imageCount, int32_t mipCount, bool fill, bool allocate)
{
    m_Label = label;
    // The count restarts at one, so the caller must be the only holder.
    m_RefCount.store(1, std::memory_order_relaxed);
    m_Data.clear_dealloc();
    m_Data.set_memory_label(label);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_ImageSize = imageSize;
    m_ImageCount = imageCount;
    m_MipCount = mipCount;
    if (!allocate)
        return true;
    // Uncompressed data gets one spare pixel after the last image: one 4x4 image with four-byte
    // pixels takes 64 + 4 = 68 bytes.
    const int64_t extra = IsCompressedTextureFormat(format) ? 0 : GetUncompressedBytesPerPixel(format);
    const int64_t total = int64_t(imageSize) * imageCount + extra;
    // Both signs are checked because two negative values would multiply to a positive total. The
    // product is formed in 64 bits so that it cannot wrap before the comparison.
    if (imageSize < 0 || imageCount < 0 || total > INT32_MAX)
        return false;
    m_Data.resize_uninitialized(size_t(total));
    // A failed allocation shows only as a size that did not change to the one requested.
    if (m_Data.size() != size_t(total))
        return false;
    if (fill && total > 0)
        std::memset(m_Data.data(), kUninitializedPixelByte, size_t(total));
    return true;
}

void SharedTextureData::InitExternal(MemLabel label, int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
    int32_t imageCount, int32_t mipCount, uint8_t* data)
{
    Allocate(label, width, height, format, imageSize, imageCount, mipCount, false, false);
    // Exactly the images' bytes, without the spare pixel that Allocate adds, as the given memory
    // need not have it.
    const size_t bytes = size_t(int64_t(imageSize) * imageCount);
    m_Data.assign_external(data, bytes, bytes);
}

// Resets every layout field to zero but keeps the format. The result of Allocate can be ignored,
// since it cannot fail when no storage is requested.
void SharedTextureData::Init(MemLabel label)
{
    const TextureFormat format = m_Format;
    Allocate(label, 0, 0, format, 0, 0, 0, false, false);
}

bool SharedTextureData::BlitToImage(ImageBuffer& destination, int32_t mode, bool matchMip, int32_t imageIndex,
    bool halfTexturesSupported) const
{
    // The blit trusts the sizes it is given, so a header that promises more bytes than are held is
    // refused first.
    if (m_Data.size() == 0 || m_ImageSize < 0 || int64_t(m_ImageSize) * m_ImageCount > int64_t(m_Data.size()))
        return false;
    return BlitTextureChainToImage(m_Data.data(), uint32_t(m_ImageSize), m_Width, m_Height, m_ImageCount, m_Format, m_MipCount,
        destination, mode, matchMip, imageIndex, halfTexturesSupported);
}

// Compares shape only; pixels, label and reference count play no part.
bool SharedTextureData::HasSameLayout(const SharedTextureData& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format &&
        m_ImageSize == other.m_ImageSize && m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

bool SharedTextureData::GetImage(ImageBuffer& out, int32_t imageIndex, int32_t mipLevel) const
{
    if (m_Data.size() == 0 || IsCompressedTextureFormat(m_Format))
        return false;
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit on the level.
    if (imageIndex < 0 || imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel >= 32)
        return false;
    // A side never drops below one pixel: level 2 of an 8x2 image is 2x1.
    const int32_t w = m_Width >> mipLevel > 1 ? m_Width >> mipLevel : 1;
    const int32_t h = m_Height >> mipLevel > 1 ? m_Height >> mipLevel : 1;
    // Skips whole images, then the larger levels of this one: before level 2 of an 8x8 image with
    // four-byte pixels lie 256 + 64 = 320 bytes.
    const int64_t offset = int64_t(imageIndex) * m_ImageSize + ComputeMipChainByteSize64(m_Width, m_Height, m_Format, mipLevel);
    const int64_t levelBytes = ComputeImageByteSize64(w, h, m_Format);
    if (offset + levelBytes > int64_t(m_Data.size()))
        return false;
    // The view points into this block and can write to it despite the const method, so it is valid
    // only while the block is held and its storage unchanged.
    out.InitWithData(w, h, GetTextureFormatRowBytes(w, m_Format), m_Format, const_cast<uint8_t*>(m_Data.data()) + offset);
    return true;
}

// Failure gives a zeroed view, which the caller has to test for.
ImageBuffer SharedTextureData::GetImageView(int32_t imageIndex, int32_t mipLevel) const
{
    ImageBuffer view = {};
    if (!GetImage(view, imageIndex, mipLevel))
        view = ImageBuffer{};
    return view;
}

SharedTextureData* NewSharedTextureData(MemLabel label)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SharedTextureData), 16);
    if (memory == nullptr)
        return nullptr;
    SharedTextureData* data = new (memory) SharedTextureData();
    data->Init(label);
    return data;
}

void RetainSharedTextureData(SharedTextureData* data)
{
    // Relaxed order is enough, as the caller must already hold a reference that keeps the block
    // alive.
    if (data != nullptr)
        data->m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSharedTextureData(SharedTextureData* data)
{
    // The subtraction returns the count before it, so 1 marks the last holder. Acquire and release
    // order makes the other holders' writes visible before the block is destroyed.
    if (data == nullptr || data->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the block's fields are gone once the destructor has run.
    const MemLabel label = data->m_Label;
    data->~SharedTextureData();
    KAVRI_FREE(label, data);
}

SharedTextureData* CloneSharedTextureData(const SharedTextureData& source)
{
    // The header is allocated under the label it will be freed with.
    void* memory = KAVRI_MALLOC_ALIGNED(source.m_Label, sizeof(SharedTextureData), 16);
    if (memory == nullptr)
        return nullptr;
    SharedTextureData* copy = new (memory) SharedTextureData();
    copy->m_Data.set_memory_label(source.m_Data.get_memory_label());
    // Copies the whole array, spare pixel included.
    copy->m_Data.assign(source.m_Data.begin(), source.m_Data.end());
    // A short copy means memory ran out; the half-built block is destroyed and freed here, so the
    // caller gets null and owns nothing.
    if (copy->m_Data.size() != source.m_Data.size())
    {
        copy->~SharedTextureData();
        KAVRI_FREE(source.m_Label, memory);
        return nullptr;
    }
    copy->m_Label = source.m_Label;
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_Format = source.m_Format;
    copy->m_ImageSize = source.m_ImageSize;
    copy->m_ImageCount = source.m_ImageCount;
    copy->m_MipCount = source.m_MipCount;
    return copy;
}
