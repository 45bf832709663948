// The CPU block of array textures: creation under the 2 GiB limit, level addressing, whole-level
// pixel access and the mip rebuild.
#include "Runtime/Textures/TextureArrayData.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Images/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
    uint8_t* DefaultAllocate(size_t bytes)
    {
        uint8_t* data = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTexture, bytes, 32));
        if (data != nullptr)
            std::memset(data, 0xFF, bytes);
        return data;
    }

    // The size goes unused here; it is in the signature for installed functions that need it.
    void DefaultFree(uint8_t* data, size_t) { KAVRI_FREE(kMemTexture, data); }

    // Shared by all array blocks in the process. Create reads the pair, while AllocateForRead goes
    // past it to the engine allocator.
    TextureArrayAllocateFunction s_Allocate = DefaultAllocate;
    TextureArrayFreeFunction s_Free = DefaultFree;

    void ReportError(const EngineString& message, int32_t instanceID) { ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, instanceID); }

    // Wraps pixels without copying or owning them, so the memory must outlive the view.
    ImageBuffer View(uint8_t* data, int32_t width, int32_t height, TextureFormat format)
    {
        ImageBuffer view;
        view.m_Format = format;
        view.m_Width = width;
        view.m_Height = height;
        view.m_RowBytes = GetTextureFormatRowBytes(width, format);
        view.m_Data = data;
        return view;
    }
}

void SetTextureArrayAllocator(TextureArrayAllocateFunction allocate, TextureArrayFreeFunction free)
{
    // Each function falls back on its own. Blocks already allocated are unaffected, since each
    // keeps the function that frees it.
    s_Allocate = allocate != nullptr ? allocate : DefaultAllocate;
    s_Free = free != nullptr ? free : DefaultFree;
}

bool TextureArrayData::Create(int32_t w, int32_t h, int32_t images, int32_t f, int32_t mips, const char* tooLargeMessage, int32_t instanceID)
{
    // Sizes are worked out in 64 bits so that the limit is tested before anything is narrowed. At
    // 1024x1024, four bytes a texel and one level, an image takes 4194304 bytes: 511 images fit,
    // and 512 give 2147483648, one byte over.
    const int64_t image = ComputeMipChainByteSize64(w, h, TextureFormat(f), mips);
    const int64_t total = image * int64_t(images);
    // The single image is tested too, because a count of zero would make the total zero and hide
    // an image size that does not fit its 32-bit field.
    if (image > kMaxTextureArrayBytes || total > kMaxTextureArrayBytes)
    {
        ReportError(EngineString(tooLargeMessage), instanceID);
        return false;
    }
    // The new block is taken before the old one is dropped, so a failed allocation leaves the
    // array intact. Both blocks exist for a moment.
    uint8_t* block = s_Allocate(size_t(total));
    // Unlike the size refusal, this failure is not logged; the caller learns of it only from the
    // result.
    if (block == nullptr)
        return false;
    Discard();
    data = block;
    // Must follow Discard, which frees the old block with the old function and then clears this
    // field.
    m_Free = s_Free;
    dataSize = uint32_t(total);
    SetGeometry(w, h, images, f, mips, uint32_t(image));
    return true;
}

// Sets the description alone and leaves data and dataSize as they are, so the caller must keep the
// two in step.
void TextureArrayData::SetGeometry(int32_t w, int32_t h, int32_t images, int32_t f, int32_t mips, uint32_t size)
{
    width = w;
    height = h;
    imageCount = images;
    format = f;
    mipCount = mips;
    imageSize = size;
}

void TextureArrayData::Discard()
{
    if (data != nullptr)
    {
        // Blocks from Create carry their own free function. Those from AllocateForRead have none
        // and go back to the engine allocator they came from.
        if (m_Free != nullptr)
            m_Free(data, dataSize);
        else
            KAVRI_FREE(kMemTexture, data);
    }
    // Clearing the pointer makes a second call harmless, such as the one from the destructor.
    data = nullptr;
    dataSize = 0;
    m_Free = nullptr;
}

// The bytes are not initialised, so the caller has to fill them. The old block is gone even when
// size is 0 or the allocation fails; in both cases the result is null and dataSize is 0.
uint8_t* TextureArrayData::AllocateForRead(uint32_t size)
{
    Discard();
    if (size == 0)
        return nullptr;
    data = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTexture, size, 32));
    dataSize = data != nullptr ? size : 0;
    return data;
}

// Sides stop at 1: a width of 8 gives 8, 4, 2, 1, 1.
int32_t TextureArrayData::LevelWidth(int32_t mip) const { return std::max(width >> mip, 1); }
int32_t TextureArrayData::LevelHeight(int32_t mip) const { return std::max(height >> mip, 1); }

uint8_t* TextureArrayData::Level(int32_t image, int32_t mip) const
{
    if (data == nullptr || image < 0 || image >= imageCount || mip < 0 || mip >= mipCount)
        return nullptr;
    const TextureFormat f = TextureFormat(format);
    // Whole images before this one, then the levels above mip in its own chain. For 4x4 at four
    // bytes a texel with three levels, an image takes 84 bytes, so image 2, mip 1 starts at 168 +
    // 64 = 232.
    const int64_t offset = int64_t(imageSize) * image + ComputeMipChainByteSize64(width, height, f, mip);
    // Geometry can be set apart from the block, so the end of the level is measured against the
    // bytes really held.
    if (offset + ComputeImageByteSize64(LevelWidth(mip), LevelHeight(mip), f) > int64_t(dataSize))
        return nullptr;
    return data + offset;
}

// Const because only the pixels behind the pointer change. A level that does not exist is skipped
// silently.
void TextureArrayData::SetPixels(int32_t image, int32_t mip, const ColorRGBAf* colors, int32_t count) const
{
    if (uint8_t* level = Level(image, mip))
        SetImagePixels(level, LevelWidth(mip), LevelHeight(mip), TextureFormat(format), 0, 0, LevelWidth(mip), LevelHeight(mip), count, colors);
}

void TextureArrayData::SetPixels32(int32_t image, int32_t mip, const ColorRGBA32* colors, int32_t count, int32_t instanceID) const
{
    uint8_t* level = Level(image, mip);
    if (level == nullptr)
        return;
    const int32_t w = LevelWidth(mip), h = LevelHeight(mip);
    // The count must match exactly, whereas the getters accept a larger buffer. The product is
    // taken in 64 bits.
    if (int64_t(count) != int64_t(w) * h)
    {
        ReportError(EngineString("SetPixels32 called with invalid number of pixels in the array"), instanceID);
        return;
    }
    ImageBuffer destination = View(level, w, h, TextureFormat(format));
    // The view needs a mutable pointer, hence the cast, though the colours serve only as the
    // source. The blit converts from RGBA32 to the format of the block.
    destination.BlitFrom(View(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(colors)), w, h, TextureFormat::kRGBA32), 0);
}

bool TextureArrayData::GetPixels(int32_t image, int32_t mip, int32_t count, ColorRGBAf* out, int32_t instanceID) const
{
    const uint8_t* level = Level(image, mip);
    if (level == nullptr)
        return false;
    const int32_t w = LevelWidth(mip), h = LevelHeight(mip);
    // A buffer with room to spare is fine; only the first w x h entries are needed.
    if (int64_t(count) < int64_t(w) * h)
    {
        ReportError(Format("GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count, w, h), instanceID);
        return false;
    }
    return GetImagePixels(level, w, h, TextureFormat(format), 0, 0, w, h, out);
}

bool TextureArrayData::GetPixels32(int32_t image, int32_t mip, int32_t count, ColorRGBA32* out, int32_t instanceID) const
{
    const uint8_t* level = Level(image, mip);
    if (level == nullptr)
        return false;
    const int32_t w = LevelWidth(mip), h = LevelHeight(mip);
    if (int64_t(count) < int64_t(w) * h)
    {
        ReportError(Format("GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d", count, w, h), instanceID);
        return false;
    }
    return GetImagePixels32(level, w, h, TextureFormat(format), 0, 0, w, h, out);
}

bool TextureArrayData::RebuildMipMaps() const
{
    if (IsCompressedTextureFormat(TextureFormat(format)))
        return false;
    // Level checks that the top level fits, but the rebuild writes the whole chain, so the end of
    // image i is tested as well. Each image is rebuilt with depth 1, which keeps neighbours from
    // blending.
    for (int32_t i = 0; i < imageCount; ++i)
        if (uint8_t* top = Level(i, 0))
            if (int64_t(imageSize) * (i + 1) <= int64_t(dataSize))
                CreateMipMaps(top, width, height, 1, TextureFormat(format), mipCount);
    return true;
}

bool IsStoredTextureArrayLayoutSound(int32_t width, int32_t height, int64_t imageCount, int32_t format, int32_t mipCount,
    uint32_t storedDataSize)
{
    // All zeros mean an empty array and not a sound block. The transfer function handles that case
    // before it asks here.
    if (width == 0 && height == 0 && imageCount == 0 && storedDataSize == 0)
        return false;
    // The upper bound on the count lets the caller narrow it to 32 bits afterwards, and the lower
    // bound keeps the divisions by it from dividing by zero.
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || imageCount < 1 || imageCount > INT32_MAX)
        return false;
    const TextureFormat f = TextureFormat(format);
    if (!IsValidTextureFormat(f) || mipCount < 1 || mipCount > ComputeMipLevelCount(width, height, 1))
        return false;
    // The size of crunched data does not follow from width and height, so the one thing tested is
    // that it splits evenly among the images.
    if (IsCrunchedTextureFormat(f))
        return storedDataSize % uint64_t(imageCount) == 0;
    // Exact equality, not just enough bytes: six 4x4 images of 84 bytes need a stored size of 504.
    return uint64_t(ComputeMipChainByteSize64(width, height, f, mipCount)) * uint64_t(imageCount) == storedDataSize;
}

void ReportRefusedTextureArrayData(const char* className, int32_t instanceID)
{
    ReportError(Format("%s stored sizes do not describe its image data: the pixels are not read", className), instanceID);
}
