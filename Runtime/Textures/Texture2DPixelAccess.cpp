// Texture2D pixel access on the CPU block: single texels, bilinear samples, rectangles of float
// and byte colours, whole levels, and the read-back of the active colour target.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Images/DXTCompression.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

// Reads and writes texels in the CPU block that m_TexData points to, starting here with the format
// filter that ReadPixels applies. A typical call turns away a missing or zero-sized block, finds
// the level through LevelBytes or GetWritableImage, and hands the bytes to the free image
// functions, which deal with the format. The setters change the block and do not upload it.
// ReadPixels fills level 0 from the current render target and can rebuild the lower levels, while
// Compress replaces the block with a DXT one and uploads it as its last step.
bool IsRenderableCubemapFormat(TextureFormat format, GfxDeviceRenderer renderer)
{
    switch (ToInt(format))
    {
        case 3: case 4: case 5: case 6: case 17: case 20:
            return true;
        // Format 1 is the one whose answer depends on the device: it passes on both OpenGL ES
        // renderers and on Metal, and is refused on the others.
        case 1:
            return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal;
        default:
            return false;
    }
}

namespace
{
    const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

    void ReportError(const EngineString& message, int32_t instanceID)
    {
        // The instance id ties the entry to its texture. Unlike LogOnce in ReportInaccessibleData,
        // this path does not hold back repeats, so a failing call in a loop reports each time.
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, instanceID);
    }

    bool HasInaccessibleData(const SharedTextureData* block)
    {
        // The null test must come first, because the other two read through the pointer. Callers
        // rely on a false result before they use m_TexData without a further check.
        return block == nullptr || block->m_Width == 0 || block->m_Height == 0;
    }

    // The smallest level a block-compressed format stores, in texels along each axis.
    int32_t GetTextureFormatMinimumSize(TextureFormat format)
    {
        const int32_t f = ToInt(format);
        if (f == 30 || f == 31)
            return 16;
        if (f == 32 || f == 33 || f == 60 || f == 61)
            return 8;
        if ((f >= 10 && f <= 12) || (f >= 24 && f <= 27) || (f >= 34 && f <= 36) || (f >= 41 && f <= 47) || f == 64 || f == 65)
            return 4;
        // Formats outside the groups above give 1, so the block rounding in GetPixels32 leaves
        // their sizes unchanged.
        return 1;
    }

    bool IsReadPixelsFormatSupported(TextureFormat format, GfxDeviceRenderer renderer)
    {
        // Reading back accepts exactly the formats of the renderable list, so a change to that
        // list also changes what ReadPixels takes.
        return IsRenderableCubemapFormat(format, renderer);
    }

    ImageBuffer MakeView(TextureFormat format, int32_t width, int32_t height, int32_t rowBytes, uint8_t* data)
    {
        // The view borrows the pointer and copies no texels, so the memory must outlive it.
        // rowBytes may be larger than a row of the width needs, which lets a view cover a
        // rectangle inside a wider image.
        ImageBuffer view;
        view.m_Format = format;
        view.m_Width = width;
        view.m_Height = height;
        view.m_RowBytes = rowBytes;
        view.m_Data = data;
        return view;
    }

    // Level mip of the image within the block's bytes, or null where the block does not hold it.
    const uint8_t* LevelBytes(const SharedTextureData& block, int32_t image, int32_t mip)
    {
        // A level count of 0 is treated as 1, so level 0 stays reachable. A negative image size is
        // refused because it would move the offset below the start of the block.
        if (image < 0 || image >= block.m_ImageCount || mip < 0 || mip >= std::max(block.m_MipCount, 1) || block.m_ImageSize < 0)
            return nullptr;
        // Images lie one after another, m_ImageSize bytes apart, each with its own mip chain. The
        // sum is done in 64 bits so that a large image index cannot wrap. For mip 1 of an 8 x 8
        // RGBA32 image 0, the offset is the 256 bytes of level 0.
        const int64_t offset = int64_t(image) * block.m_ImageSize + ComputeMipChainByteSize64(block.m_Width, block.m_Height, block.m_Format, mip);
        // Each axis halves on its own and stops at 1: mip 2 of an 8 x 2 image is 2 x 1, although 2
        // >> 2 is 0.
        const int64_t level = ComputeImageByteSize64(std::max(1, block.m_Width >> mip), std::max(1, block.m_Height >> mip), block.m_Format);
        // The whole level has to fit, not just its first byte. In the 8 x 8 RGBA32 case mip 1
        // takes 64 bytes from offset 256, so the block must hold at least 320.
        if (offset + level > int64_t(block.GetDataSize()))
            return nullptr;
        return block.GetData() + offset;
    }

    EngineString ImageRangeMessage(const char* operation, int32_t imageCount)
    {
        return Format("%s called on an undefined image (valid values are 0 - %d", operation, imageCount - 1);
    }
}

// Tells apart the cases that HasInaccessibleData lumps together. The messages go through LogOnce
// with the instance id, so reading a whole texture texel by texel does not flood the log, yet a
// second texture still gets its own report.
void Texture2D::ReportInaccessibleData() const
{
    const char* name = GetName();
    if (m_TexData == nullptr)
    {
        // With no block, the readable flag decides the wording: a readable texture simply has no
        // data, while an unreadable one gets the hint about its import setting.
        if (m_IsReadable)
            LogOnce(Format("Texture '%s' has no data", name), kLogModeError, GetInstanceID());
        else
            LogOnce(Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                           "readable in the Texture Import Settings.",
                        name),
                kLogModeError, GetInstanceID());
        return;
    }
    if (m_TexData->m_Width == 0 || m_TexData->m_Height == 0)
        LogOnce(Format("Texture '%s' is degenerate (dimensions %dx%d)", name, m_TexData->m_Width, m_TexData->m_Height), kLogModeError,
            GetInstanceID());
}

// Writes one texel of level 0. Lower mip levels and the GPU copy keep their old contents until the
// caller updates them.
void Texture2D::SetPixel(int32_t imageIndex, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (HasInaccessibleData(m_TexData))
    {
        ReportInaccessibleData();
        return;
    }
    if (imageIndex < 0 || imageIndex >= m_TexData->m_ImageCount)
    {
        ReportError(ImageRangeMessage("SetPixel", m_TexData->m_ImageCount), GetInstanceID());
        return;
    }
    ImageBuffer view;
    // The image index was checked above, so a failure here concerns the format or the view itself.
    // The compressed test picks the message that tells the user which formats would work.
    if (!GetWritableImage(view, imageIndex, 0))
    {
        ReportError(EngineString(IsCompressedTextureFormat(m_TexData->m_Format)
                ? "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"
                : "Unable to retrieve image reference"),
            GetInstanceID());
        return;
    }
    // Each axis follows its own wrap mode, so out-of-range coordinates are folded back instead of
    // refused. At width 4, x = -1 becomes 3 when repeating and 0 when clamping.
    const int32_t px = WrapPixelCoordinate(x, view.m_Width, m_TextureSettings.m_WrapU);
    const int32_t py = WrapPixelCoordinate(y, view.m_Height, m_TextureSettings.m_WrapV);
    // The texel address is the row start plus px times the texel size: px = 3 in RGBA32 is 12
    // bytes into the row. The wrap above keeps this inside the level.
    EncodeColorPixel(view.GetRowPtr(py) + size_t(px) * size_t(GetTextureFormatBytesPerPixel(view.m_Format)), color, view.m_Format);
}

ColorRGBAf Texture2D::GetPixel(int32_t imageIndex, int32_t x, int32_t y) const
{
    if (HasInaccessibleData(m_TexData))
    {
        ReportInaccessibleData();
        return kWhite;
    }
    // Reading needs no writable view, so the bytes are used where they lie. LevelBytes checks the
    // image index here, and each failure path returns white, so callers get a defined colour.
    const uint8_t* level = LevelBytes(*m_TexData, imageIndex, 0);
    if (level == nullptr)
    {
        ReportError(ImageRangeMessage("GetPixel", m_TexData->m_ImageCount), GetInstanceID());
        return kWhite;
    }
    return GetImagePixel(level, m_TexData->m_Width, m_TexData->m_Height, m_TexData->m_Format, m_TextureSettings.m_WrapU,
        m_TextureSettings.m_WrapV, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t imageIndex, float u, float v) const
{
    if (HasInaccessibleData(m_TexData))
    {
        ReportInaccessibleData();
        return kWhite;
    }
    const uint8_t* level = LevelBytes(*m_TexData, imageIndex, 0);
    if (level == nullptr)
    {
        ReportError(ImageRangeMessage("GetPixelBilinear", m_TexData->m_ImageCount), GetInstanceID());
        return kWhite;
    }
    // u and v are passed on unwrapped together with both wrap modes, because the neighbouring
    // texels of a sample have to be wrapped as well.
    return GetImagePixelBilinear(level, m_TexData->m_Width, m_TexData->m_Height, m_TexData->m_Format, m_TextureSettings.m_WrapU,
        m_TextureSettings.m_WrapV, u, v);
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t pixelCount, const ColorRGBAf* colors,
    int32_t mipLevel, int32_t imageIndex)
{
    // An empty rectangle is a valid request to do nothing, so it returns before the checks and
    // reports no error even for a bad level or image.
    if (width == 0 || height == 0)
        return;
    if (HasInaccessibleData(m_TexData))
    {
        ReportInaccessibleData();
        return;
    }
    // The level has to exist both in the texture's own count and in the block's, since the bytes
    // come from the block.
    if (mipLevel < 0 || mipLevel >= GetMipmapCount() || mipLevel >= m_TexData->m_MipCount)
    {
        ReportError(EngineString("Invalid mip level"), GetInstanceID());
        return;
    }
    if (imageIndex < 0 || imageIndex >= m_TexData->m_ImageCount)
    {
        ReportError(ImageRangeMessage("SetPixels", m_TexData->m_ImageCount), GetInstanceID());
        return;
    }
    // Has to run before the level pointer is taken: the pointer must come from the block the
    // texture holds after this call, and the write must not show up in data shared with another
    // holder.
    EnsureUniquePixelData();
    uint8_t* level = const_cast<uint8_t*>(LevelBytes(*m_TexData, imageIndex, mipLevel));
    if (level == nullptr)
        return;
    // The rectangle, pixelCount and colors go on as given, along with the size of the chosen
    // level, which is what the rectangle is measured against.
    SetImagePixels(level, std::max(1, m_TexData->m_Width >> mipLevel), std::max(1, m_TexData->m_Height >> mipLevel), m_TexData->m_Format,
        x, y, width, height, pixelCount, colors);
}

// The checks that rectangle reads share: the level's bytes, or null after reporting why not.
const uint8_t* Texture2D::CheckedReadLevel(int32_t mipLevel, int32_t imageIndex) const
{
    if (HasInaccessibleData(m_TexData))
    {
        ReportInaccessibleData();
        return nullptr;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount() || mipLevel >= m_TexData->m_MipCount)
    {
        ReportError(EngineString("Invalid mip level"), GetInstanceID());
        return nullptr;
    }
    const uint8_t* level = LevelBytes(*m_TexData, imageIndex, mipLevel);
    // The mip level has already passed, so what normally fails here is the image index, and the
    // message gives its valid range.
    if (level == nullptr)
        ReportError(ImageRangeMessage("GetPixels", m_TexData->m_ImageCount), GetInstanceID());
    return level;
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out, int32_t imageIndex) const
{
    // Zero texels count as a successful read: out is not touched, and the level and image are not
    // checked.
    if (width == 0 || height == 0)
        return true;
    const uint8_t* level = CheckedReadLevel(mipLevel, imageIndex);
    // The null test short-circuits, so m_TexData is not read for its size after CheckedReadLevel
    // has refused and reported.
    return level != nullptr && GetImagePixels(level, std::max(1, m_TexData->m_Width >> mipLevel), std::max(1, m_TexData->m_Height >> mipLevel),
        m_TexData->m_Format, x, y, width, height, out);
}

bool Texture2D::GetPixels32Rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBA32* out,
    int32_t imageIndex) const
{
    if (width == 0 || height == 0)
        return true;
    const uint8_t* level = CheckedReadLevel(mipLevel, imageIndex);
    return level != nullptr && GetImagePixels32(level, std::max(1, m_TexData->m_Width >> mipLevel), std::max(1, m_TexData->m_Height >> mipLevel),
        m_TexData->m_Format, x, y, width, height, out);
}

void Texture2D::SetPixels32(int32_t mipLevel, const ColorRGBA32* pixels, int32_t pixelCount)
{
    if (m_TexData == nullptr)
        return;
    ImageBuffer view;
    if (!GetWritableImage(view, 0, mipLevel))
        return;
    // The count must match exactly, not merely suffice: a 4 x 4 level takes 16 and refuses 15 or
    // 17. The product is formed in 64 bits so that large levels cannot overflow.
    if (pixels == nullptr || int64_t(pixelCount) != int64_t(view.m_Width) * view.m_Height)
    {
        ReportError(EngineString("SetPixels32 called with invalid number of pixels in the array"), GetInstanceID());
        return;
    }
    // The caller's array is wrapped as a tightly packed RGBA32 image, and the blit converts it to
    // the texture's format. The const_cast is there because a view holds a mutable pointer; the
    // array is the source of the copy.
    view.BlitFrom(MakeView(TextureFormat::kRGBA32, view.m_Width, view.m_Height, view.m_Width * 4,
                      const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(pixels))),
        0);
}

void Texture2D::SetPixels32Rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, const ColorRGBA32* pixels)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr)
        return;
    ImageBuffer view;
    if (!GetWritableImage(view, 0, mipLevel))
        return;
    // Widening x before the addition keeps a huge x plus width from wrapping to a small value and
    // passing. At width 4, x = 3 with width 2 gives 5 and is refused; nothing is clipped here.
    if (x < 0 || y < 0 || int64_t(x) + width > view.m_Width || int64_t(y) + height > view.m_Height || pixels == nullptr)
    {
        ReportError(EngineString("SetPixels32 called with invalid number of pixels in the array"), GetInstanceID());
        return;
    }
    view.BlitAt(x, y, MakeView(TextureFormat::kRGBA32, width, height, width * 4, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(pixels))));
}

// Reads a whole level of image 0. Formats that GetImage can view are converted by a blit;
// compressed ones go on to the block decoder, which may need a larger buffer than the level's own
// size. False means out holds no usable result.
bool Texture2D::GetPixels32(int32_t mipLevel, ColorRGBA32* out, int32_t capacity) const
{
    if (m_TexData == nullptr)
        return false;
    const SharedTextureData& block = *m_TexData;
    if (block.m_Width == 0 || block.m_Height == 0)
    {
        ReportError(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", block.m_Width, block.m_Height), GetInstanceID());
        return false;
    }
    auto reportCapacity = [&](int32_t w, int32_t h) {
        ReportError(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity, w, h), GetInstanceID());
    };
    ImageBuffer view;
    // Success means the level can be viewed in place, and then capacity is measured in texels of
    // the level's exact size.
    if (block.GetImage(view, 0, mipLevel))
    {
        if (int64_t(capacity) < int64_t(view.m_Width) * view.m_Height || out == nullptr)
        {
            reportCapacity(view.m_Width, view.m_Height);
            return false;
        }
        ImageBuffer destination = MakeView(TextureFormat::kRGBA32, view.m_Width, view.m_Height, view.m_Width * 4, reinterpret_cast<uint8_t*>(out));
        destination.BlitFrom(view, 0);
        return true;
    }
    if (!IsCompressedTextureFormat(block.m_Format) || mipLevel < 0 || mipLevel >= std::max(block.m_MipCount, 1))
        return false;

    // Crunched data is transcoded into its block-compressed chain first.
    const uint8_t* chain = block.GetData();
    TextureFormat format = block.m_Format;
    void* unpacked = nullptr;
    // Takes the smaller of what the images should occupy and what the block holds, so the check
    // before decoding cannot trust a declared size beyond the real data.
    uint32_t chainBytes = uint32_t(std::min<int64_t>(int64_t(block.m_ImageSize) * std::max(block.m_ImageCount, 0), int64_t(block.GetDataSize())));
    if (IsCrunchedTextureFormat(format))
    {
        uint32_t size = uint32_t(std::min<int64_t>(std::max(block.m_ImageSize, 0), int64_t(block.GetDataSize())));
        unpacked = DecompressCrunchedTexture(chain, size, format, block.m_MipCount, block.m_Width, block.m_Height, 1, kMemTempAlloc);
        if (unpacked == nullptr)
            return false;
        // The chain pointer and its byte count change together, because the bounds check and the
        // decoder below must both refer to the unpacked data. From here on the function leaves
        // through the single return at the end, so that the buffer is freed.
        chain = static_cast<const uint8_t*>(unpacked);
        chainBytes = size;
    }
    const int32_t g = GetTextureFormatMinimumSize(format);
    // A level smaller than the format's minimum is read at that minimum. Level 4 of a 32 x 32 DXT1
    // texture is 2 x 2, but w and h become 4, so the caller must supply 16 texels.
    const int32_t w = std::max(g, block.m_Width >> mipLevel);
    const int32_t h = std::max(g, block.m_Height >> mipLevel);
    bool result = false;
    const int64_t offset = ComputeMipChainByteSize64(block.m_Width, block.m_Height, format, mipLevel);
    const int32_t levelWidth = std::max(1, block.m_Width >> mipLevel), levelHeight = std::max(1, block.m_Height >> mipLevel);
    if (int64_t(capacity) < int64_t(w) * h || out == nullptr)
        reportCapacity(w, h);
    else if (offset + ComputeImageByteSize64(levelWidth, levelHeight, format) <= int64_t(chainBytes))
    {
        // Rounds up to whole blocks, since the decoder works on blocks. With g = 4 a width of 10
        // becomes (10 + 3) / 4 * 4 = 12, and a width of 8 stays 8 and decodes straight into out.
        const int32_t roundedW = (w + g - 1) / g * g, roundedH = (h + g - 1) / g * g;
        if (roundedW == w && roundedH == h)
            result = DecodeCompressedImage(format, TextureFormat::kRGBA32, w, h, chain + offset, w, h, reinterpret_cast<uint8_t*>(out));
        else
        {
            uint8_t* temporary = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, size_t(roundedW) * size_t(roundedH) * 4));
            if (temporary != nullptr)
            {
                result = DecodeCompressedImage(format, TextureFormat::kRGBA32, roundedW, roundedH, chain + offset, roundedW, roundedH, temporary);
                // The two buffers have different row lengths, so rows are copied one at a time.
                // For a width of 10 decoded as 12, each row skips 48 bytes in the temporary but 40
                // in out, which drops the padding texels.
                for (int32_t row = 0; result && row < h; ++row)
                    std::memcpy(reinterpret_cast<uint8_t*>(out) + size_t(row) * size_t(w) * 4, temporary + size_t(row) * size_t(roundedW) * 4,
                        size_t(w) * 4);
                KAVRI_FREE(kMemTempAlloc, temporary);
            }
        }
    }
    if (unpacked != nullptr)
        KavriFree(unpacked, kMemTempAlloc);
    return result;
}

void Texture2D::ReadPixels(int32_t imageIndex, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
    bool flip, bool rebuildMipMaps)
{
    const int32_t id = GetInstanceID();
    // Only the destination corner is tested against the texture. A rectangle that starts inside
    // and runs over the edge is accepted and clipped further down.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ReportError(EngineString("Trying to read pixels out of bounds"), id);
        return;
    }
    if (width < 0 || height < 0)
    {
        ReportError(EngineString("Negative read pixels rectangle width|height"), id);
        return;
    }
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    // This reports but does not return: the read is still attempted, and later checks may add
    // their own messages.
    if (!device->IsInsideFrame() && device->IsRenderingToBackBuffer())
        ReportError(EngineString("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."), id);
    const int32_t imageCount = m_TexData != nullptr ? m_TexData->m_ImageCount : 0;
    if (imageIndex < 0 || m_TexData == nullptr || imageIndex >= imageCount)
    {
        ReportError(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex, imageCount - 1), id);
        return;
    }
    if (!IsReadPixelsFormatSupported(m_TexData->m_Format, device->GetRenderer()))
    {
        ReportError(EngineString("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"), id);
        return;
    }
    ImageBuffer view;
    if (!GetWritableImage(view, imageIndex, 0))
    {
        ReportError(EngineString("Unable to retrieve image reference"), id);
        return;
    }
    // A negative source start shortens the rectangle and leaves the destination where it is. With
    // x = -10 and width 20, columns 0 to 9 of the target land at destX.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    if (destX + width > m_Width)
        width = m_Width - destX;
    if (destY + height > m_Height)
        height = m_Height - destY;
    // The rectangle must lie inside the render target too: the device reads only what it has.
    const int32_t targetWidth = device->GetCurrentTargetWidth();
    const int32_t targetHeight = device->GetCurrentTargetHeight();
    // A target size of 0 or less skips this clip. With a target 300 wide, x = 290 and width 64
    // leave 10 columns, and x = 310 leaves 0 because the negative remainder is raised to 0.
    if (targetWidth > 0 && int64_t(x) + width > targetWidth)
        width = std::max(0, targetWidth - x);
    if (targetHeight > 0 && int64_t(y) + height > targetHeight)
        height = std::max(0, targetHeight - y);
    // Clipping can leave nothing, or a negative width from the steps above. Leaving here also
    // skips the mip rebuild, as level 0 has not changed.
    if (width <= 0 || height <= 0)
        return;

    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes));
    if (pixels == nullptr)
        return;
    if (device->ReadPixels(RectInt{x, y, width, height}, pixels, int32_t(bytes)))
    {
        // The device delivers packed RGBA32, and the blit converts it to the texture's own format.
        // If the read fails, level 0 is left as it was.
        view.BlitAt(destX, destY, MakeView(TextureFormat::kRGBA32, width, height, width * 4, pixels));
        if (flip)
        {
            const int32_t bytesPerPixel = GetTextureFormatBytesPerPixel(view.m_Format);
            // Views just the rectangle that was written, with the row stride of the full texture,
            // so the flip exchanges rows within it and leaves the texels around it alone.
            ImageBuffer part = MakeView(view.m_Format, width, height, view.m_RowBytes, view.GetRowPtr(destY) + size_t(destX) * size_t(bytesPerPixel));
            part.FlipVertical();
        }
    }
    KAVRI_FREE(kMemTempAlloc, pixels);
    // Only level 0 was written, so the smaller levels would otherwise still show the previous
    // image.
    if (rebuildMipMaps && ((m_CreationFlags & kTexture2DMipMaps) != 0 || HasMipMap()))
        RebuildMipMaps();
}

void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        ReportError(Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture Import "
                           "Settings.",
                        GetName()),
            GetInstanceID());
        return;
    }
    if (!GetGraphicsCaps().supportsTextureFormat[int32_t(TextureFormat::kDXT5)])
        return;
    const TextureFormat f = GetTextureFormat();
    if (IsCompressedTextureFormat(f))
        return;
    const bool hasMips = HasMipMap();
    const int32_t w = m_Width, h = m_Height;
    if (w <= 0 || h <= 0)
        return;
    // The copy needs room for every level that will be compressed. For 8 x 8 with mips that is (64
    // + 16 + 4 + 1) * 4 = 340 bytes over 4 levels.
    const int64_t bufferBytes = hasMips ? ComputeFullMipChainByteSize(w, h, TextureFormat::kRGBA32) : ComputeImageByteSize64(w, h, TextureFormat::kRGBA32);
    const int32_t levels = hasMips ? ComputeMipLevelCount(w, h, 1) : 1;
    uint8_t* buffer = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, size_t(bufferBytes)));
    if (buffer == nullptr)
        return;
    // All levels are taken out as RGBA32 before InitTexture sets up the new format, because the
    // old texels cannot be fetched after that.
    for (int32_t i = 0; i < levels; ++i)
    {
        const int32_t lw = std::max(1, w >> i), lh = std::max(1, h >> i);
        ImageBuffer view = MakeView(TextureFormat::kRGBA32, lw, lh, lw * 4, buffer + ComputeMipChainByteSize64(w, h, TextureFormat::kRGBA32, i));
        ExtractImage(view, 0, true, 0);
    }
    // The format decides, not the texels: an ARGB32 texture whose alpha is 1 everywhere still
    // becomes DXT5.
    const bool alpha = TextureFormatHasAlpha(f);
    const TextureFormat target = alpha ? TextureFormat::kDXT5 : TextureFormat::kDXT1;
    if (!InitTexture(w, h, target, hasMips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nullptr, 2))
    {
        ReportLogEntry("Unable to create destination texture", 0, "", 0, kLogModeError, 0);
        KAVRI_FREE(kMemTempAlloc, buffer);
        return;
    }
    for (int32_t i = 0; i < levels && m_TexData != nullptr; ++i)
    {
        EnsureUniquePixelData();
        if (i >= m_TexData->m_MipCount)
            break;
        const int32_t lw = std::max(1, w >> i), lh = std::max(1, h >> i);
        // The pointer is fetched again for each level, after EnsureUniquePixelData, so it belongs
        // to the current block. Source and destination offsets differ: level 1 of an 8 x 8 texture
        // starts at byte 256 in the RGBA32 copy but at byte 32 in DXT1.
        uint8_t* level = const_cast<uint8_t*>(LevelBytes(*m_TexData, 0, i));
        if (level == nullptr)
            break;
        CompressImageDXT(lw, lh, buffer + ComputeMipChainByteSize64(w, h, TextureFormat::kRGBA32, i), level, alpha, highQuality);
    }
    KAVRI_FREE(kMemTempAlloc, buffer);
    // Comes after the loop so that the device receives the finished levels in one upload.
    Upload();
}
