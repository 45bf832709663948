// The texture atlas builder: unique inputs, growth of the atlas by powers of two over three
// packing orders, shrinking as the last resort, then block copies or pixel blits level by level.
#include "Runtime/Textures/TextureAtlas.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RectanglePacking.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Bounds the shrinking in BuildTextureAtlas. Textures with a side of 4 or less no longer shrink,
// so without a limit a set that never fits would loop for ever.
constexpr int32_t kMaximumShrinkRounds = 100;

enum CompressedKind
{
    kAtlasUncompressed = 0,
    // The starting assumption. A DXT5 input moves it to kAtlasDXT5, and anything that needs plain
    // pixels moves it to kAtlasUncompressed, from which there is no way back.
    kAtlasAllDXT1 = 1,
    kAtlasDXT5 = 2,
};

// Powers of two stay as they are, others go up: 64 gives 64 and 65 gives 128.
uint32_t NextPowerOfTwo(uint32_t value)
{
    return std::bit_ceil(std::max(value, 1u));
}

struct AtlasSize
{
    int32_t width;
    int32_t height;
};

// One try of every texture in the given order into a W x H root; false at the first that fits nowhere.
bool TryPacking(PackNode& root, int32_t atlasWidth, int32_t atlasHeight, const dynamic_array<int32_t>& order,
    const dynamic_array<AtlasSize>& sizes, dynamic_array<PackNode*>& leaves, float padding, bool alignTo4)
{
    // Drops the nodes of the previous try, so leaves from an earlier packing must not be used
    // after this.
    root.Reset();
    root.rect = Rectf(0, 0, float(atlasWidth), float(atlasHeight));
    root.edgeFlags = kPackNodeTouchesAll;
    for (int32_t index : order)
    {
        float width = float(sizes[index].width);
        float height = float(sizes[index].height);
        // Leaves are stored by texture index and not by position in the order, so they line up
        // with sizes and rects. The nodes belong to root and stay valid until its next Reset.
        leaves[index] = root.Insert(width, height, padding, padding, alignTo4, false);
        if (leaves[index] == nullptr)
            return false;
    }
    return true;
}

void SortForPackingOrder(dynamic_array<int32_t>& order, const dynamic_array<AtlasSize>& sizes, int32_t kind)
{
    // Starts again from 0, 1, 2 and so on, so every index is present once, whatever the last sort
    // left behind.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), [&sizes, kind](int32_t a, int32_t b) {
        const AtlasSize& sa = sizes[a];
        const AtlasSize& sb = sizes[b];
        // Larger area first, multiplied in 64 bits. The three orders can differ: of 8x2 and 4x8,
        // area and height put 4x8 first, while width puts 8x2 first.
        if (kind == 0)
            return int64_t(sa.width) * sa.height > int64_t(sb.width) * sb.height;
        if (kind == 1)
            return sa.width != sb.width ? sa.width > sb.width : sa.height > sb.height;
        return sa.height != sb.height ? sa.height > sb.height : sa.width > sb.width;
    });
}

void ReportUnreadableTexture(const Texture2D& texture)
{
    ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the "
                       "texture importer advanced settings\n",
        texture.GetName())
                    .c_str());
}

// The blocks of one texture into a DXT1 or DXT5 atlas, level by level while the positions stay on
// whole blocks.
void CopyTextureBlocks(Texture2D& atlas, uint8_t* atlasData, size_t atlasBytes, TextureFormat atlasFormat,
    const Texture2D& texture, const PackNode& leaf, AtlasSize size)
{
    const SharedTextureData* block = texture.GetSharedTextureData();
    // A texture without CPU pixels is reported and leaves its place in the atlas cleared; the
    // build goes on with the others.
    if (block == nullptr || block->GetData() == nullptr || block->m_Width == 0 || block->m_Height == 0)
    {
        ReportUnreadableTexture(texture);
        return;
    }
    const TextureFormat format = block->m_Format;
    // Both formats store 4x4 texel blocks, DXT1 in 8 bytes and DXT5 in 16.
    const int32_t blockBytes = atlasFormat == TextureFormat::kDXT1 ? 8 : 16;
    // Copying stops at the shorter of the two chains, so neither side is read or written past its
    // last level.
    const int32_t levels = std::min(atlas.GetMipmapCount(), texture.GetMipmapCount());

    int32_t x = int32_t(leaf.rect.x);
    int32_t y = int32_t(leaf.rect.y);
    int32_t leafWidth = int32_t(leaf.rect.width);
    int32_t leafHeight = int32_t(leaf.rect.height);
    int32_t width = size.width;
    int32_t height = size.height;
    int32_t atlasWidth = atlas.GetSharedTextureData()->m_Width;
    int32_t atlasHeight = atlas.GetSharedTextureData()->m_Height;
    const uint8_t* source = block->GetData();
    const uint8_t* sourceEnd = source + block->GetDataSize();
    uint8_t* levelBase = atlasData;
    uint8_t* const atlasEnd = atlasData + atlasBytes;
    for (int32_t level = 0; level < levels; ++level)
    {
        const int32_t sourceBytes = ComputeImageByteSize(width, height, format);
        const int32_t levelBytes = ComputeImageByteSize(atlasWidth, atlasHeight, atlasFormat);
        // The packer keeps every rectangle inside the atlas; these limits hold whatever it did.
        if (x + width > atlasWidth || y + height > atlasHeight || sourceBytes <= 0 || sourceEnd - source < sourceBytes ||
            atlasEnd - levelBase < levelBytes)
            return;
        // Rows and columns are counted in blocks. At x 8, y 4 in a DXT1 atlas 16 wide, the block
        // index is 1 x 4 + 2 = 6, which is byte 48 of the level.
        uint8_t* destination = levelBase + (size_t(y / 4) * (atlasWidth / 4) + size_t(x / 4)) * blockBytes;
        // Matching blocks are copied as they are, and DXT1 is widened for a DXT5 atlas. The
        // reverse does not arise, since a single DXT5 input already rules out a DXT1 atlas.
        if (format == atlasFormat)
            CopyBlockImage(format, source, width, height, destination, atlasWidth, atlasHeight - y, false);
        else if (format == TextureFormat::kDXT1 && atlasFormat == TextureFormat::kDXT5)
            ConvertDXT1BlocksToDXT5(source, width, height, destination, atlasWidth);
        // Both chains lie level after level without gaps, so each pointer moves on by the full
        // size of its own level.
        source += sourceBytes;
        levelBase += levelBytes;

        x /= 2;
        y /= 2;
        leafWidth /= 2;
        leafHeight /= 2;
        // Pixel sizes are held at 4 because a level never takes less than one block. The leaf
        // sizes are not held, so they can still end the loop below.
        width = std::max(width / 2, 4);
        height = std::max(height / 2, 4);
        atlasWidth = std::max(atlasWidth / 2, 4);
        atlasHeight = std::max(atlasHeight / 2, 4);
        // Blocks can start only at multiples of 4. A texture at x 8 is copied at 8, then at 4, and
        // stops when the next level would put it at 2. The atlas levels after that keep their
        // zeros.
        if (x % 4 != 0 || y % 4 != 0 || leafWidth < 4 || leafHeight < 4)
            return;
    }
}

// The levels of one texture blitted into a plain atlas, stretched where the packed size differs.
void BlitTextureLevels(Texture2D& atlas, Texture2D& texture, const PackNode& leaf, AtlasSize size, ImageBuffer& temporary)
{
    const int32_t levels = std::min(atlas.GetMipmapCount(), texture.GetMipmapCount());
    int32_t x = int32_t(leaf.rect.x);
    int32_t y = int32_t(leaf.rect.y);
    int32_t width = size.width;
    int32_t height = size.height;
    for (int32_t level = 0; level < levels; ++level)
    {
        ImageBuffer atlasLevel;
        if (!atlas.GetWritableImage(atlasLevel, 0, level))
            return;
        // A view into the atlas level, so the blit below writes straight into the atlas.
        ImageBuffer destination = atlasLevel.ClipSubImage(x, y, width, height);
        ImageBuffer source;
        if (!texture.GetImageReference(source, 0, level))
        {
            // Block-compressed or absent CPU pixels: decode the level nearest the size.
            const SharedTextureData* block = texture.GetSharedTextureData();
            // Sizes come from the CPU block where there is one, and otherwise from the texture
            // itself.
            const int32_t levelWidth = std::max(1, (block != nullptr ? block->m_Width : texture.GetWidth()) >> level);
            const int32_t levelHeight = std::max(1, (block != nullptr ? block->m_Height : texture.GetHeight()) >> level);
            // The scratch image is passed in by the caller and reused across levels and textures;
            // the caller frees it after the last one.
            temporary.Reformat(levelWidth, levelHeight, TextureFormat::kRGBA32, false);
            if (temporary.HasData())
            {
                // Cleared first, so that if the extraction leaves pixels unwritten they are zero
                // and not left over from the texture before.
                std::memset(temporary.m_Data, 0, size_t(temporary.m_RowBytes) * temporary.m_Height);
                texture.ExtractImage(temporary, 2, true, 0);
            }
            source = temporary;
        }
        // Mode 0 serves equal sizes, mode 2 those that differ, as when a 300x200 texture was
        // shrunk to 225x150 to make the packing succeed.
        if (destination.HasData() && source.HasData())
            destination.BlitFrom(source, (source.m_Width == width && source.m_Height == height) ? 0 : 2);
        // The position halves with the level and rounds down, so an odd x of 5 becomes 2.
        x /= 2;
        y /= 2;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}
}

// Entries of textures are dereferenced unchecked, so they must not be null; PackTextures filters
// them out beforehand. The size limit is raised to at least 8 and then rounded up to a power of
// two, so 1000 counts as 1024. Rects are written once packing succeeds, even if creating the atlas
// then fails.
bool BuildTextureAtlas(Texture2D* atlas, int32_t maximumAtlasSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool extraMipMaps)
{
    if (atlas == nullptr || count <= 0)
        return false;
    // Held below 2^31 so that the power of two and its doublings stay an int.
    const int32_t maximum = int32_t(NextPowerOfTwo(uint32_t(std::clamp(maximumAtlasSize, 8, 1 << 30))));

    dynamic_array<AtlasSize> sizes(kMemTempAlloc);
    sizes.resize_uninitialized(size_t(count));
    int32_t compressedKind = kAtlasAllDXT1;
    bool all4444 = true;
    bool anyWithMips = false;
    bool anyWithoutMips = false;
    for (int32_t i = 0; i < count; ++i)
    {
        Texture2D& texture = *textures[i];
        AtlasSize size = {texture.GetDataWidth(), texture.GetDataHeight()};
        bool halved = false;
        // Each side is halved on its own, which can change the proportions: with a maximum of
        // 1024, 4096x512 becomes 1024x512. The stretch is made good by the blit and the normalised
        // rect.
        while (size.width > maximum && size.width > 4)
        {
            size.width >>= 1;
            halved = true;
        }
        while (size.height > maximum && size.height > 4)
        {
            size.height >>= 1;
            halved = true;
        }
        // A resized texture has to be resampled, which copying blocks cannot do.
        if (halved)
            compressedKind = kAtlasUncompressed;
        sizes[i] = size;

        const TextureFormat format = texture.GetTextureFormat();
        if (format == TextureFormat::kDXT5)
        {
            // Only the all-DXT1 state may move to DXT5; an atlas already set to plain pixels stays
            // that way. DXT1 inputs met later leave DXT5 in place, since their blocks can be
            // widened.
            if (compressedKind == kAtlasAllDXT1)
                compressedKind = kAtlasDXT5;
        }
        else if (format != TextureFormat::kDXT1)
            compressedKind = kAtlasUncompressed;
        if (format != TextureFormat::kARGB4444 && format != TextureFormat::kRGBA4444)
            all4444 = false;
        if (texture.HasMipMap())
            anyWithMips = true;
        else
            anyWithoutMips = true;
    }
    // Block copies stop at the shortest chain, and FinishPacking rebuilds levels only for plain
    // formats, so mixed inputs go to a plain atlas.
    if (anyWithMips && anyWithoutMips)
        compressedKind = kAtlasUncompressed;

    uint32_t area = 0;
    int32_t largestWidth = 0;
    int32_t largestHeight = 0;
    for (const AtlasSize& size : sizes)
    {
        area += uint32_t(size.width) * uint32_t(size.height);
        largestWidth = std::max(largestWidth, size.width);
        largestHeight = std::max(largestHeight, size.height);
    }
    // The first guess is a square of the total area, but no narrower than the widest input. Three
    // 64x64 textures cover 12288 texels with a root of 110, so the width starts at 128.
    int32_t atlasWidth = std::min(maximum,
        int32_t(NextPowerOfTwo(std::max(uint32_t(std::sqrt(double(area))), uint32_t(largestWidth)))));
    // The height comes from the area left at that width. In the same example 12288 / 128 = 96,
    // which becomes 128.
    int32_t atlasHeight = std::min(maximum,
        int32_t(NextPowerOfTwo(std::max(area / uint32_t(atlasWidth), uint32_t(largestHeight)))));

    PackNode root;
    dynamic_array<int32_t> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    dynamic_array<PackNode*> leaves(kMemTempAlloc);
    leaves.resize_initialized(size_t(count), nullptr);
    int32_t shrinkRounds = 0;
    bool packed = false;
    while (!packed)
    {
        // All three orders are tried at one size before the atlas grows, so a luckier order can
        // save a doubling.
        for (int32_t kind = 0; kind < 3 && !packed; ++kind)
        {
            SortForPackingOrder(order, sizes, kind);
            packed = TryPacking(root, atlasWidth, atlasHeight, order, sizes, leaves, float(padding),
                compressedKind != kAtlasUncompressed);
        }
        if (packed)
            break;
        // Both sides and the maximum are powers of two, so doubling lands exactly on the maximum
        // and a test for equality is enough. The shorter side grows first, and height when they
        // are equal: 128x128, 128x256, 256x256.
        if (atlasWidth == maximum)
        {
            if (atlasHeight < maximum)
                atlasHeight *= 2;
            else
            {
                if (shrinkRounds == kMaximumShrinkRounds)
                    return false;
                for (AtlasSize& size : sizes)
                {
                    // Reached only when the atlas is at its full size and still too small. Each
                    // round keeps three quarters of a side, so 100 becomes 75 and then 56, and
                    // small textures are left alone.
                    if (size.width > 4 && size.height > 4)
                    {
                        size.width = size.width * 3 / 4;
                        size.height = size.height * 3 / 4;
                    }
                }
                ++shrinkRounds;
                // Shrunk inputs need resampling, so blocks can no longer be copied, and the next
                // tries drop the alignment to 4.
                compressedKind = kAtlasUncompressed;
                atlasWidth = atlasHeight = maximum;
            }
        }
        else if (atlasHeight == maximum || atlasWidth < atlasHeight)
            atlasWidth *= 2;
        else
            atlasHeight *= 2;
    }

    for (int32_t i = 0; i < count; ++i)
    {
        const float x = leaves[i]->rect.x;
        const float y = leaves[i]->rect.y;
        const float w = float(atlasWidth);
        const float h = float(atlasHeight);
        // The extent comes from the texture size, not the leaf, so padding stays outside. It is
        // the difference of two normalised edges: x 64 and width 32 in an atlas 256 wide give
        // 0.375 - 0.25 = 0.125.
        rects[i] = Rectf(x / w, y / h, (float(sizes[i].width) + x) / w - x / w, (float(sizes[i].height) + y) / h - y / h);
    }

    TextureFormat atlasFormat = TextureFormat::kARGB32;
    if (compressedKind == kAtlasAllDXT1)
        atlasFormat = TextureFormat::kDXT1;
    else if (compressedKind == kAtlasDXT5)
        atlasFormat = TextureFormat::kDXT5;
    else if (all4444)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // A 16-bit atlas needs every input to be 4444 and the device to support one of the two
        // layouts, ARGB4444 being preferred. Otherwise ARGB32 stands.
        if (caps.supportsTextureFormat[ToInt(TextureFormat::kARGB4444)])
            atlasFormat = TextureFormat::kARGB4444;
        else if (caps.supportsTextureFormat[ToInt(TextureFormat::kRGBA4444)])
            atlasFormat = TextureFormat::kRGBA4444;
    }

    // One input with mips is enough to give the atlas a chain.
    const uint32_t flags = (anyWithMips || extraMipMaps) ? kTexture2DMipMaps : 0;
    if (!atlas->InitTexture(atlasWidth, atlasHeight, atlasFormat, flags, 1, -1, nullptr, 2))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    uint8_t* atlasData = atlas->GetUniquePixelData();
    if (atlasData == nullptr)
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    const size_t atlasBytes = atlas->GetSharedTextureData()->GetDataSize();
    // Gaps, padding and levels that no texture reaches would otherwise show whatever the new block
    // held.
    std::memset(atlasData, 0, atlasBytes);

    // The order the last successful packing used, so that copies follow the packing.
    if (IsCompressedTextureFormat(atlasFormat))
    {
        for (int32_t index : order)
            CopyTextureBlocks(*atlas, atlasData, atlasBytes, atlasFormat, *textures[index], *leaves[index], sizes[index]);
    }
    else
    {
        // Starts empty and gets memory only when a texture needs decoding, hence the null test
        // before it is freed.
        ImageBuffer temporary = {};
        for (int32_t index : order)
            BlitTextureLevels(*atlas, *textures[index], *leaves[index], sizes[index], temporary);
        if (temporary.m_Data != nullptr)
            KAVRI_FREE(kMemNewDelete, temporary.m_Data);
    }
    return true;
}

bool PackTextures(Texture2D* atlas, int32_t maximumAtlasSize, int32_t count, Texture2D* const* textures, Rectf* rects,
    int32_t padding, bool finish, bool makeNoLongerReadable)
{
    // The arrays may be null only when count is 0; that call packs nothing but can still finish
    // the atlas.
    if (atlas == nullptr || count < 0 || (count > 0 && (textures == nullptr || rects == nullptr)))
        return false;
    // A negative padding would let neighbours overlap.
    padding = std::max(padding, 0);

    dynamic_array<Texture2D*> unique(kMemTempAlloc);
    dynamic_array<int32_t> uniqueIndex(kMemTempAlloc);
    // The value -1 marks a null entry, whose rect is emptied at once and skipped when results are
    // copied back.
    uniqueIndex.resize_initialized(size_t(count), -1);
    for (int32_t i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            rects[i] = Rectf(0, 0, 0, 0);
            continue;
        }
        const auto found = std::find(unique.begin(), unique.end(), textures[i]);
        // When nothing is found, the distance equals the current size, which is the index the push
        // below creates. It must be taken before the push, which may move the storage. For A, B,
        // null, A the indices are 0, 1, -1, 0, and two textures are packed.
        uniqueIndex[i] = int32_t(found - unique.begin());
        if (found == unique.end())
            unique.push_back(textures[i]);
    }

    if (!unique.empty())
    {
        dynamic_array<Rectf> uniqueRects(kMemTempAlloc);
        uniqueRects.resize_uninitialized(unique.size());
        const int32_t maximum = std::min(maximumAtlasSize, GetGraphicsCaps().maxTextureSize);
        // Results go to a separate array, so on failure the rects of non-null entries keep their
        // old values.
        if (!BuildTextureAtlas(atlas, maximum, int32_t(unique.size()), unique.data(), uniqueRects.data(), padding, false))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            // Duplicates receive the same rect, since they share one place in the atlas.
            if (uniqueIndex[i] >= 0)
                rects[i] = uniqueRects[uniqueIndex[i]];
        }
    }
    if (finish)
        atlas->FinishPacking(makeNoLongerReadable);
    return true;
}

// The rebuild comes first because it works on the CPU pixels that making the texture unreadable
// gives up. OnLoaded runs last, once pixels and readability are settled.
void Texture2D::FinishPacking(bool makeNoLongerReadable)
{
    // Compressed atlases keep the levels that were copied block by block; a plain atlas gets its
    // lower levels from the packed level 0.
    if (!IsCompressedTextureFormat(GetTextureFormat()))
        RebuildMipMaps();
    if (makeNoLongerReadable)
        MakeNoLongerReadable();
    OnLoaded();
}
