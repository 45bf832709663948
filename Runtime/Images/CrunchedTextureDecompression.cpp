// Crunched texture decompression: opens a context, decodes the asked levels of every face straight
// into one block and reports failures with the engine's own lines.
#include "Runtime/Images/CrunchedTextureDecompression.h"

#include "Runtime/Images/CrunchContext.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Unpacks a Crunch file into one allocation that holds the full mip chain of each requested face,
// the faces back to back. It opens a context, checks the header summary, picks the output format,
// sizes and allocates the block, then decodes level by level, one decoder call serving the faces
// together. The function owns the context from the open onwards, so each way out closes it when it
// is not null, and failures after the allocation also free the block. size comes in as the file's
// byte count and is overwritten once the block's size is known.
const char kNoTextureInfo[] = "Failed getting crunch texture info.";
const char kOlderVersion[] =
    "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen "
    "when loading AssetBundles containing Crunch-compressed textures built with Kavri version prior to 2017.3";
const char kLevelFailed[] = "Failed unpacking crunch mip level.";
const char kEndFailed[] = "Failed crunch end.";

void ReportCrunchError(const char* message, int line)
{
    // The file name is left empty and the line is whatever number the caller passes; the tests
    // compare both.
    ReportLogEntry(message, 0, "", line, kLogModeError);
}

// A format without a case keeps the caller's value, and the size check after the call then decides
// whether it can be unpacked.
TextureFormat UnpackedFormat(uint64_t crunchFormat, TextureFormat callerFormat)
{
    switch (crunchFormat)
    {
    case cCRNFmtDXT1: return TextureFormat(10);
    case cCRNFmtDXT3: return TextureFormat(11);
    case cCRNFmtDXT5: return TextureFormat(12);
    case cCRNFmtETC1: return TextureFormat(34);
    case cCRNFmtETC2A: return TextureFormat(47);
    default: return callerFormat;
    }
}

// Shared way out for failures after the allocation. label must be the one the block was allocated
// under, and the null result lets callers return this call directly.
void* FailLevel(crnd_context* context, void* block, MemLabel label)
{
    KavriFree(block, label);
    if (context != nullptr)
        crnd_close_context(context);
    ReportCrunchError(kLevelFailed, 73);
    return nullptr;
}
}

void* DecompressCrunchedTexture(const void* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faces, MemLabel label)
{
    // Kept because size is overwritten before the level lookups, which still need the file's
    // length.
    const uint32_t givenSize = size;
    crnd_context* context = crnd_open_context(data, givenSize);
    crnd_texture_summary summary = {};
    summary.m_struct_size = sizeof(summary);
    if (!crnd_read_texture_summary(data, givenSize, summary))
    {
        if (context != nullptr)
            crnd_close_context(context);
        ReportCrunchError(kNoTextureInfo, 26);
        return nullptr;
    }
    // Only the value 1 is accepted. The test comes before the format mapping, so a refused older
    // file leaves the caller's format as it was.
    if (summary.m_userdata0 != 1)
    {
        if (context != nullptr)
            crnd_close_context(context);
        ReportCrunchError(kOlderVersion, 32);
        return nullptr;
    }
    format = UnpackedFormat(summary.m_format, format);
    // The sum is done in 64 bits so that a total too large for 31 bits is seen and refused instead
    // of wrapping. Sizes of zero or less skip the computation and count as no image.
    const int64_t faceSize64 = width > 0 && height > 0 ? ComputeFullMipChainByteSize(width, height, format) : 0;
    const int64_t total = faceSize64 * (faces > 0 ? faces : 0);
    if (faces < 1 || faces > 6 || faceSize64 <= 0 || total > 0x7FFFFFFF)
    {
        if (context != nullptr)
            crnd_close_context(context);
        ReportCrunchError(kLevelFailed, 73);
        return nullptr;
    }
    const uint32_t faceSize = uint32_t(faceSize64);
    size = uint32_t(total);
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(label, size, 16));
    if (block == nullptr)
    {
        if (context != nullptr)
            crnd_close_context(context);
        return nullptr;
    }
    // With no levels asked for, the block goes back unwritten but at its full size, and only the
    // context's close can still fail.
    if (mipCount < 1)
    {
        if (context == nullptr || !crnd_close_context(context))
        {
            KavriFree(block, label);
            ReportCrunchError(kEndFailed, 83);
            return nullptr;
        }
        return block;
    }

    // The file's own counts must describe the texture the caller will read; the decoder writes
    // every face the file holds.
    if (context == nullptr || summary.m_width != uint32_t(width) || summary.m_height != uint32_t(height)
        || summary.m_faces < 1 || summary.m_faces > uint32_t(faces) || summary.m_levels < uint32_t(mipCount))
        return FailLevel(context, block, label);

    // A block has 4x4 texels, so bits per texel times 16 over 8 is times 2: DXT1 with 4 bits gives
    // 8 bytes.
    const uint32_t bytesPerBlock = 2 * crnd_format_bits_per_texel(uint32_t(summary.m_format));
    uint32_t levelOffset = 0;
    int32_t levelWidth = width, levelHeight = height;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        // The offset test keeps faceSize - levelOffset from wrapping below zero when more levels
        // are asked for than the chain has room for.
        if (level >= int32_t(kCrnMaximumLevels) || levelOffset >= faceSize)
            return FailLevel(context, block, label);
        void* destinations[6] = {};
        for (int32_t face = 0; face < faces; ++face)
            destinations[face] = block + size_t(face) * faceSize + levelOffset;
        // Width is rounded up to whole blocks: a DXT1 level 5 texels wide has (5 + 3) / 4 = 2
        // blocks, a pitch of 16 bytes.
        const uint32_t rowPitch = bytesPerBlock * ((uint32_t(levelWidth) + 3) / 4);
        uint32_t levelSize = 0;
        const void* levelData = crnd_find_level_data(data, givenSize, uint32_t(level), &levelSize);
        // What really follows each face destination: ETC rows of blocks may run past a level's size
        // into the next level, never past the face.
        if (levelData == nullptr
            || !crnd_decode_level(context, levelData, levelSize, destinations, faceSize - levelOffset, rowPitch, uint32_t(level)))
            return FailLevel(context, block, label);
        levelOffset += uint32_t(ComputeImageByteSize(levelWidth, levelHeight, format));
        // Sizes halve rounding down and stop at 1, so 5x3 is followed by 2x1 and 1x1.
        levelWidth = levelWidth / 2 > 1 ? levelWidth / 2 : 1;
        levelHeight = levelHeight / 2 > 1 ? levelHeight / 2 : 1;
    }
    // A failed close refuses the block even though its levels were decoded.
    if (!crnd_close_context(context))
    {
        KavriFree(block, label);
        ReportCrunchError(kEndFailed, 83);
        return nullptr;
    }
    return block;
}
