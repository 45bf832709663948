// Image records, their allocation, clipping and edge extension, and the image and mip size rules.
#include "Runtime/Images/ImageBuffer.h"

#include "Runtime/Images/ImageFill.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Images/ImageResampling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <climits>
#include <cstring>

namespace
{
    // Keeps a flat record of format, size, stride and pixel pointer, and computes the byte sizes
    // of images and mip chains. Allocate and Reformat pass a checked description to
    // AllocatePixelBlock; a refused one leaves m_Data null, which HasData reports to the methods
    // that copy. Clipping yields a view sharing its parent's memory and stride, while fills, flips
    // and blits are handed on to free functions. Sizes are counted in 64 bits and narrowed last,
    // and a mip chain is the sum of single image sizes. The block copies walk tightly packed rows
    // of compressed blocks.
    inline bool FitsInt32(int64_t value)
    {
        return value >= INT32_MIN && value <= INT32_MAX;
    }

    // Rounds the quotient up for a >= 0 and b > 0, so a partly filled block counts as a whole one:
    // 5 pixels in blocks of 4 give (5 + 3) / 4 = 2.
    inline int64_t CeilDiv(int64_t a, int64_t b)
    {
        return (a + b - 1) / b;
    }

    inline int64_t Max64(int64_t a, int64_t b)
    {
        return a > b ? a : b;
    }

    inline int32_t Min32(int32_t a, int32_t b)
    {
        return a < b ? a : b;
    }

    // Bytes of the packed pixels of a valid description, or -1 when they do not fit 32 bits.
    int64_t PackedPixelBytes(int32_t width, int32_t height, TextureFormat format)
    {
        const int64_t rowBytes = static_cast<int64_t>(width) * GetTextureFormatBytesPerPixel(format);
        const int64_t bytes = rowBytes * height;
        // The padding counts toward the limit because the allocation adds it to the same block.
        if (!FitsInt32(rowBytes) || bytes + kImageBufferPaddingBytes > INT32_MAX)
            return -1;
        return bytes;
    }

    // Returns null both for an oversized image, which is logged, and for a failed allocation. The
    // pixels themselves are not cleared here; just the padding behind them is.
    uint8_t* AllocatePixelBlock(int32_t width, int32_t height, TextureFormat format)
    {
        const int64_t bytes = PackedPixelBytes(width, height, format);
        if (bytes < 0)
        {
            ReportLogEntry(Format("Image of %dx%d pixels in format %d is too large to allocate", width, height, ToInt(format)).c_str(),
                0, "", __LINE__, kLogModeError);
            return nullptr;
        }
        uint8_t* block = static_cast<uint8_t*>(KavriMalloc(static_cast<size_t>(bytes + kImageBufferPaddingBytes), 16,
            kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
        if (block != nullptr)
            std::memset(block + bytes, 0, kImageBufferPaddingBytes);
        return block;
    }

    // Index of the highest set bit (-1 for 0) by halving steps and a 16-entry table.
    int32_t HighestBit(uint32_t value)
    {
        static const int8_t kNibble[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
        int32_t base = 0;
        // Each step shifts only when something is left above it, so a nonzero value stays nonzero
        // and the table's -1 is reached by 0 alone. For 257 the 8-bit step leaves 1 and base 8,
        // giving 0 + 8 = 8.
        if (value >> 16) { value >>= 16; base += 16; }
        if (value >> 8) { value >>= 8; base += 8; }
        if (value >> 4) { value >>= 4; base += 4; }
        const int32_t bit = kNibble[value];
        return bit < 0 ? -1 : base + bit;
    }

    // Halves the size once per level and stops at 1. The mask keeps the shift count within 0 to
    // 31, so level 32 has the full size again.
    inline int32_t MipExtent(int32_t size, int32_t level)
    {
        const int32_t shifted = size >> (level & 31);
        return shifted > 1 ? shifted : 1;
    }
}

bool IsImageBufferFormat(TextureFormat format)
{
    const int32_t code = ToInt(format);
    return (code >= 1 && code <= 8) || (code >= 13 && code <= 23) || code == 62 || code == 63 || code == 1000 || code == 1002;
}

bool IsValidImageDescription(int32_t width, int32_t height, TextureFormat format)
{
    return width >= 1 && height >= 1 && ToInt(format) > 0 && IsImageBufferFormat(format);
}

int32_t ImageBuffer::GetBytesPerPixel() const
{
    return GetTextureFormatBytesPerPixel(m_Format);
}

// The description is stored even when it is refused; the refusal shows in m_Data alone. The stride
// is taken as given, so the caller answers for its sign and size, and keeps ownership of the
// memory.
void ImageBuffer::InitWithData(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Data = data != nullptr && IsValidImageDescription(width, height, format) ? static_cast<uint8_t*>(data) : nullptr;
}

void ImageBuffer::InitWithoutData(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetTextureFormatRowBytes(width, format);
    m_Data = nullptr;
}

// Overwrites m_Data without freeing it, so a record that owns pixels must release them first or go
// through Reformat. Size and format are stored even if no pixels follow, so callers test HasData
// afterwards.
void ImageBuffer::Allocate(int32_t width, int32_t height, TextureFormat format)
{
    m_RowBytes = 0;
    m_Data = nullptr;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetTextureFormatRowBytes(width, format);
    if (IsValidImageDescription(width, height, format))
        m_Data = AllocatePixelBlock(width, height, format);
}

// Reuses the block when the new image needs no more than the old one, and otherwise frees it and
// allocates anew. Pixel contents are not carried over to the new layout. Since it may free m_Data,
// the record must own its pixels rather than view another's.
void ImageBuffer::Reformat(int32_t width, int32_t height, TextureFormat format, bool exact)
{
    // The need counts one pixel more than the rows; the padding plays no part in it.
    const int64_t oldNeed = static_cast<int64_t>(m_RowBytes) * m_Height + GetTextureFormatBytesPerPixel(m_Format);
    // The old need has to be taken before these fields change, because the record stores no block
    // size. After 4 x 4 RGBA32 shrinks to 2 x 2 in place, the known need is 8 * 2 + 4 = 20, so
    // growing back to 68 allocates again.
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetTextureFormatRowBytes(width, format);
    const int64_t newNeed = static_cast<int64_t>(m_RowBytes) * m_Height + GetTextureFormatBytesPerPixel(format);
    if (newNeed == oldNeed || (newNeed < oldNeed && !exact))
    {
        // A description that is no image can still count as the smaller need, so the kept block is
        // released here instead of staying attached to it.
        if (!IsValidImageDescription(width, height, format))
        {
            KavriFree(m_Data, kMemNewDelete);
            m_Data = nullptr;
        }
        return;
    }
    KavriFree(m_Data, kMemNewDelete);
    m_Data = nullptr;
    if (IsValidImageDescription(width, height, format))
        m_Data = AllocatePixelBlock(width, height, format);
}

// The start is clamped first and the size is then applied from the clamped start, so x = -5 with
// width 10 gives columns 0 to 9, not 0 to 4. The result borrows this image's pixels: it must not
// be freed and lasts no longer than they do.
ImageBuffer ImageBuffer::ClipSubImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    ImageBuffer result;
    result.m_Format = m_Format;
    if (m_Data == nullptr)
    {
        result.m_Width = 0;
        result.m_Height = 0;
        result.m_RowBytes = 0;
        result.m_Data = nullptr;
        return result;
    }
    const int32_t x0 = x < 0 ? 0 : Min32(x, m_Width);
    const int32_t y0 = y < 0 ? 0 : Min32(y, m_Height);
    // The sum is made in 64 bits, so a width of 0x7FFFFFFF meaning "the rest" does not wrap around
    // before it is cut to the image.
    const int64_t right = static_cast<int64_t>(x0) + width < m_Width ? static_cast<int64_t>(x0) + width : m_Width;
    const int64_t bottom = static_cast<int64_t>(y0) + height < m_Height ? static_cast<int64_t>(y0) + height : m_Height;
    // A negative width puts the right edge left of x0; the result is then an empty view, not a
    // negative size.
    const int32_t w = static_cast<int32_t>(Max64(0, right - x0));
    const int32_t h = static_cast<int32_t>(Max64(0, bottom - y0));
    result.m_Width = w;
    result.m_Height = h;
    // The parent's stride is kept, so stepping one row in the view steps one row in the parent,
    // and a negative stride goes on working.
    result.m_RowBytes = m_RowBytes;
    result.m_Data = w > 0 && h > 0 && IsImageBufferFormat(m_Format)
        ? m_Data + static_cast<intptr_t>(y0) * m_RowBytes + static_cast<intptr_t>(x0) * GetBytesPerPixel()
        : nullptr;
    return result;
}

// Checks the description as well as the pointer, since the fields are public and may be changed
// apart from each other.
bool ImageBuffer::HasData() const
{
    return m_Data != nullptr && IsValidImageDescription(m_Width, m_Height, m_Format);
}

bool ImageBuffer::NeedsReformat(int32_t width, int32_t height, TextureFormat format) const
{
    return width != m_Width || height != m_Height || format != m_Format;
}

bool ImageBuffer::Equals(const ImageBuffer& other) const
{
    if (m_Width != other.m_Width || m_Height != other.m_Height || m_RowBytes != other.m_RowBytes || m_Format != other.m_Format)
        return false;
    // Two records without pixels are equal once their descriptions match; one with and one without
    // are not.
    if (m_Data == nullptr || other.m_Data == nullptr)
        return m_Data == other.m_Data;
    // Rows are compared along the stride, so an upside-down view compares its own rows.
    const int64_t rowCompare = m_RowBytes >= 0 ? m_RowBytes : static_cast<int64_t>(m_Width) * GetBytesPerPixel();
    // Every row with the bytes up to the next one, then the last row's own pixels: reading a full
    // stride after the last row would run past the end of a view into a wider image.
    if (m_RowBytes >= 0)
    {
        const int64_t lastRowPixels = static_cast<int64_t>(m_Width) * GetBytesPerPixel();
        // Two 2 x 3 RGBA32 views with stride 12 compare 12 * 2 + 8 = 32 bytes. Bytes between rows
        // therefore take part, but those behind the last row do not.
        const int64_t bytes = rowCompare * (m_Height - 1) + (lastRowPixels < rowCompare ? lastRowPixels : rowCompare);
        return std::memcmp(m_Data, other.m_Data, static_cast<size_t>(bytes)) == 0;
    }
    // With a negative stride the rows lie backwards in memory from m_Data, so one forward compare
    // cannot cover them. Just the pixels of each row are compared here, not the gaps.
    for (int32_t row = 0; row < m_Height; ++row)
    {
        if (std::memcmp(GetRowPtr(row), other.GetRowPtr(row), static_cast<size_t>(rowCompare)) != 0)
            return false;
    }
    return true;
}

void ImageBuffer::FlipVertical()
{
    if (m_Data != nullptr)
        FlipImageVertically(*this);
}

void ImageBuffer::Fill(ColorRGBA32 color, int32_t channelFlags)
{
    if (m_Data != nullptr)
        FillImage(*this, color, channelFlags);
}

void ImageBuffer::ExtendEdges(int32_t usedWidth, int32_t usedHeight)
{
    // A used area that is empty or larger than the image leaves the pixels untouched, which also
    // keeps the edge pointers below inside the image.
    if (m_Data == nullptr || usedWidth < 1 || usedHeight < 1 || usedWidth > m_Width || usedHeight > m_Height)
        return;
    const int32_t bpp = GetBytesPerPixel();
    if (usedWidth < m_Width)
    {
        for (int32_t row = 0; row < usedHeight; ++row)
        {
            uint8_t* line = GetRowPtr(row);
            const uint8_t* edge = line + static_cast<intptr_t>(usedWidth - 1) * bpp;
            for (int32_t x = usedWidth; x < m_Width; ++x)
                std::memcpy(line + static_cast<intptr_t>(x) * bpp, edge, static_cast<size_t>(bpp));
        }
    }
    // Rows below the used area repeat its last row, and their right part repeats the corner pixel.
    // With 2 x 2 used of 4 x 4, pixel (3, 3) becomes a copy of (1, 1).
    const uint8_t* lastRow = GetRowPtr(usedHeight - 1);
    const uint8_t* corner = lastRow + static_cast<intptr_t>(usedWidth - 1) * bpp;
    for (int32_t row = usedHeight; row < m_Height; ++row)
    {
        uint8_t* line = GetRowPtr(row);
        std::memcpy(line, lastRow, static_cast<size_t>(usedWidth) * bpp);
        for (int32_t x = usedWidth; x < m_Width; ++x)
            std::memcpy(line + static_cast<intptr_t>(x) * bpp, corner, static_cast<size_t>(bpp));
    }
}

// Block formats round each side up to whole blocks before multiplying, so 5 x 5 in format 10 is 2
// * 2 * 8 = 32 bytes. An empty or negative size gives 0.
int64_t ComputeImageByteSize64(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width, h = height;
    switch (ToInt(format))
    {
    case 10: case 26: case 35:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 8;
    case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 16;
    case 49: case 55: return CeilDiv(w, 5) * CeilDiv(h, 5) * 16;
    case 50: case 56: return CeilDiv(w, 6) * CeilDiv(h, 6) * 16;
    case 51: case 57: return CeilDiv(w, 8) * CeilDiv(h, 8) * 16;
    case 52: case 58: return CeilDiv(w, 10) * CeilDiv(h, 10) * 16;
    case 53: case 59: return CeilDiv(w, 12) * CeilDiv(h, 12) * 16;
    // The ETC, EAC and PVRTC rules count bits over the raised size and round to whole bytes only.
    case 30: case 31: return (Max64(w, 16) * Max64(h, 8) * 2 + 7) / 8;
    case 32: case 33: return (Max64(w, 8) * Max64(h, 8) * 4 + 7) / 8;
    // Here 5 x 5 counts 25 * 4 = 100 bits and gives (100 + 7) / 8 = 13 bytes, since the sides are
    // raised to a minimum of 4 but not rounded to whole blocks.
    case 34: case 41: case 42: case 45: case 46: case 60:
        return (Max64(w, 4) * Max64(h, 4) * 4 + 7) / 8;
    case 43: case 44: case 47: case 61:
        return Max64(w, 4) * Max64(h, 4);
    case 21: return w * h * 2;
    // A format whose pixel size is reported as 0 ends up with 0 bytes here.
    default: return w * GetTextureFormatBytesPerPixel(format) * h;
    }
}

int32_t ComputeImageByteSize(int32_t width, int32_t height, TextureFormat format)
{
    const int64_t bytes = ComputeImageByteSize64(width, height, format);
    // A result of 0 can mean an empty image or one too large; the 64-bit form tells them apart.
    return FitsInt32(bytes) ? static_cast<int32_t>(bytes) : 0;
}

int64_t ComputeMipChainByteSize64(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    // Shift counts wrap at 32, so levels repeat with period 32: a count read from a corrupt file
    // costs at most 32 level sizes.
    int64_t cycle[32];
    const int32_t distinct = mipCount < 32 ? mipCount : 32;
    int64_t total = 0;
    for (int32_t level = 0; level < distinct; ++level)
    {
        cycle[level] = ComputeImageByteSize64(MipExtent(width, level), MipExtent(height, level), format);
        total += cycle[level];
    }
    if (mipCount > 32)
    {
        // Whole cycles are multiplied and the remaining levels added. For 33 levels that is the
        // 32-level total once, plus level 0 again.
        total *= mipCount / 32;
        for (int32_t level = 0; level < mipCount % 32; ++level)
            total += cycle[level];
    }
    return total;
}

int32_t ComputeMipChainByteSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    const int64_t bytes = ComputeMipChainByteSize64(width, height, format, mipCount);
    return FitsInt32(bytes) ? static_cast<int32_t>(bytes) : 0;
}

// Counts levels down to 1 x 1 from the larger side: 8 x 8 RGBA32 has four, 256 + 64 + 16 + 4 = 340
// bytes.
int32_t ComputeFullMipChainByteSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width == 0 || height == 0)
        return 0;
    return ComputeMipChainByteSize(width, height, format, ComputeMipLevelCount(width, height, 1));
}

int32_t ComputeMipLevelByteSize(int32_t width, int32_t height, TextureFormat format, int32_t mipLevel)
{
    return ComputeImageByteSize(MipExtent(width, mipLevel), MipExtent(height, mipLevel), format);
}

// The largest dimension decides: 256 x 128 x 1 has highest bit 8 and so 9 levels. Three zeros give
// -1 + 1 = 0, and a negative size, read as unsigned, gives 32.
int32_t ComputeMipLevelCount(int32_t width, int32_t height, int32_t depth)
{
    int32_t highest = HighestBit(static_cast<uint32_t>(width));
    const int32_t h = HighestBit(static_cast<uint32_t>(height));
    const int32_t d = HighestBit(static_cast<uint32_t>(depth));
    if (h > highest)
        highest = h;
    if (d > highest)
        highest = d;
    return highest + 1;
}

// Copies whole block rows between two tightly packed images that must not overlap. A format not
// singled out below is handled as 4 x 4 blocks of 16 bytes.
void CopyBlockImage(TextureFormat format, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
    int32_t dstWidth, int32_t dstHeight, bool clearRest)
{
    const int32_t code = ToInt(format);
    int32_t blockBytes = 16;
    if (code == 10 || code == 26 || code == 34 || code == 35 || code == 41 || code == 42 || code == 45 || code == 46)
        blockBytes = 8;
    int32_t block = 4;
    static const int32_t kRGBBlocks[5] = {5, 6, 8, 10, 12};
    static const int32_t kRGBABlocks[6] = {4, 5, 6, 8, 10, 12};
    // The number's offset from the start of its range picks the block side, so 50 gives entry 1, a
    // side of 6. The second range begins with a 4 x 4 entry that the first lacks.
    if (code >= 49 && code <= 53)
        block = kRGBBlocks[code - 49];
    else if (code >= 54 && code <= 59)
        block = kRGBABlocks[code - 54];
    if (src == nullptr || dst == nullptr || srcWidth <= 0 || srcHeight <= 0)
        return;
    const size_t srcRowBytes = static_cast<size_t>(CeilDiv(srcWidth, block) * blockBytes);
    const size_t dstRowBytes = static_cast<size_t>(CeilDiv(dstWidth, block) * blockBytes);
    const int64_t blockRows = CeilDiv(srcHeight, block);
    // The destination must be at least as large; a narrower one would be overrun.
    if (dstRowBytes < srcRowBytes || CeilDiv(dstHeight, block) < blockRows)
        return;
    for (int64_t row = 0; row < blockRows; ++row)
    {
        std::memcpy(dst, src, srcRowBytes);
        // Clears the blocks to the right of the copied ones. A 5 pixel wide DXT5 source in a 12
        // pixel wide destination copies 32 bytes and clears 16.
        if (clearRest)
            std::memset(dst + srcRowBytes, 0, dstRowBytes - srcRowBytes);
        src += srcRowBytes;
        dst += dstRowBytes;
    }
    // dst already stands behind the last copied row, so the remaining block rows are cleared from
    // there.
    if (clearRest)
    {
        for (int64_t row = blockRows; row < CeilDiv(dstHeight, block); ++row)
        {
            std::memset(dst, 0, dstRowBytes);
            dst += dstRowBytes;
        }
    }
}

// Source rows are packed by width while destination rows advance by dstWidth, so dstWidth must
// cover at least as many blocks as width. Destination blocks beyond the source keep their old
// bytes.
void ConvertDXT1BlocksToDXT5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t dstWidth)
{
    if (src == nullptr || dst == nullptr)
        return;
    const int64_t blocksAcross = CeilDiv(width, 4);
    const int64_t blockRows = CeilDiv(height, 4);
    const size_t dstRowBytes = static_cast<size_t>(CeilDiv(dstWidth, 4) * 16);
    for (int64_t row = 0; row < blockRows; ++row)
    {
        uint8_t* out = dst;
        for (int64_t b = 0; b < blocksAcross; ++b)
        {
            // An alpha block that decodes to 255 everywhere, then the colour block.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, src, 8);
            out += 16;
            src += 8;
        }
        dst += dstRowBytes;
    }
}

// The image must hold pixels, as m_Data is used without a check. Wrapping comes first so that the
// address below falls inside the image.
void ImageBuffer::SetPixel(int32_t x, int32_t y, int32_t wrapU, int32_t wrapV, const ColorRGBAf& color)
{
    x = WrapPixelCoordinate(x, m_Width, wrapU);
    y = WrapPixelCoordinate(y, m_Height, wrapV);
    EncodeColorPixel(m_Data + static_cast<intptr_t>(y) * m_RowBytes + static_cast<intptr_t>(x) * GetBytesPerPixel(), color, m_Format);
}

void ImageBuffer::BlitFrom(const ImageBuffer& source, int32_t mode)
{
    // The four whole-image blits differ just in the colour space flag and the final flip flag
    // given to BlitImage, which takes the destination first.
    BlitImage(*this, source, false, mode, false);
}

void ImageBuffer::BlitFromColorSpace(const ImageBuffer& source, bool sRGB, int32_t mode)
{
    BlitImage(*this, source, sRGB, mode, false);
}

void ImageBuffer::BlitFromFlipped(const ImageBuffer& source, int32_t mode)
{
    BlitImage(*this, source, false, mode, true);
}

void ImageBuffer::BlitFromFlippedColorSpace(const ImageBuffer& source, bool sRGB, int32_t mode)
{
    BlitImage(*this, source, sRGB, mode, true);
}

void ImageBuffer::BlitAt(int32_t x, int32_t y, const ImageBuffer& source)
{
    if (!HasData() || !source.HasData())
        return;
    // The offset functions are needed just for a shifted copy; at (0, 0) the plain one serves.
    // These functions take the source first, unlike BlitImage.
    if (x != 0 || y != 0)
        BlitImageAtOffset(source, *this, x, y);
    else
        BlitImageBuffers(source, *this, kBlitModeCopy);
}

void ImageBuffer::BlitAtFlipped(int32_t x, int32_t y, const ImageBuffer& source)
{
    if (!HasData() || !source.HasData())
        return;
    if (x != 0 || y != 0)
        BlitImageFlippedAtOffset(source, *this, x, y);
    else
        BlitImageFlipped(source, *this, kBlitModeCopy);
}

void ImageBuffer::AllocateCopy(int32_t width, int32_t height, int32_t sourceRowBytes, TextureFormat format, const void* sourceData)
{
    Allocate(width, height, format);
    if (sourceData == nullptr || !HasData())
        return;
    ImageBuffer view;
    // The view carries the caller's stride, which lets the blit read spaced rows and write packed
    // ones. The cast is there because the record has a mutable pointer; the view serves as the
    // source.
    view.InitWithData(width, height, sourceRowBytes, format, const_cast<void*>(sourceData));
    BlitImage(*this, view, false, kBlitModeCopy, false);
}

void ImageBuffer::CopyFrom(const ImageBuffer& source, bool exact)
{
    // Copying onto itself would have nothing to do. The reformat below may free this image's
    // block, so source must not be a view into it.
    if (&source == this)
        return;
    Reformat(source.m_Width, source.m_Height, source.m_Format, exact);
    if (HasData() && source.HasData())
        BlitImage(*this, source, false, kBlitModeCopy, false);
}

void ImageBuffer::Convert(int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    // An unchanged description returns early whatever the mode is.
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ConvertImageBuffer(*this, *this, width, height, format, mode);
}

void ImageBuffer::PremultiplyAlpha()
{
    const int32_t code = static_cast<int32_t>(m_Format);
    if (code != 4 && code != 5)
    {
        ErrorString("Unsupported");
        return;
    }
    // Alpha is the last byte in format 4 and the first in format 5, so the colours start at byte 0
    // or byte 1.
    const int32_t alphaAt = code == 4 ? 3 : 0, firstColor = code == 4 ? 0 : 1;
    const int64_t pixels = static_cast<int64_t>(m_RowBytes) * m_Height / 4;
    for (int64_t i = 0; i < pixels; ++i)
    {
        uint8_t* p = m_Data + 4 * i;
        const uint32_t a = p[alphaAt];
        // Integer division rounds down: colour 200 with alpha 128 becomes 25600 / 255 = 100. A
        // second call would scale the colours again.
        for (int32_t c = firstColor; c < firstColor + 3; ++c)
            p[c] = static_cast<uint8_t>(p[c] * a / 255);
    }
}
