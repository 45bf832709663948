// Texture copies: the ordered argument checks with their messages, the CPU pixel copies of readable
// textures and the device copies.
#include "Runtime/Textures/TextureCopy.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Textures/ArrayTexture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Copies between textures in two places: first the pixels kept in CPU memory, when both sides
    // have them, and then the device's textures. Arguments are checked in a fixed order, and the
    // first fault is logged and ends the call. Conversions work on the device only: they draw the
    // source into a pooled render texture of the destination's format, copy that across and return
    // it to the pool. Cube faces are drawn through this pointer, and while it is null they are not
    // drawn at all.
    ConvertTextureFaceFunction s_ConvertTextureFace = nullptr;

    // Render texture format per texture format 0..63; -1 where a conversion cannot draw.
    constexpr int8_t kConversionRenderFormats[64] = {
        -1, -1, 5, 0, 0, 0, 2, 4, -1, -1, -1, -1, -1, 5, -1, 15, 13, 2, 14, 12, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 25, 16,
    };
    // Missing initialisers would become 0, which is a usable render format and not a refusal.
    // Testing entries near the end and on both sides of a boundary catches a table that is short
    // or shifted.
    static_assert(kConversionRenderFormats[20] == 11 && kConversionRenderFormats[21] == -1 && kConversionRenderFormats[61] == -1 &&
            kConversionRenderFormats[63] == 16,
        "every texture format has its entry");

    // Only logs: the caller has to return its own failure. The carrier ties the message to an
    // object; without one the instance ID is 0.
    void Refuse(const EngineString& message, const Texture* carrier)
    {
        ErrorStringObject(message.c_str(), carrier != nullptr ? carrier->GetInstanceID() : 0);
    }
    void Refuse(const char* message, const Texture* carrier)
    {
        ErrorStringObject(message, carrier != nullptr ? carrier->GetInstanceID() : 0);
    }

    // True for Texture2D and every type derived from it, whose pixels sit in a SharedTextureData
    // block. The texture must not be null.
    bool IsTexture2DFamily(const Texture* texture) { return texture->IsDerivedFrom(Texture2D::GetTypeRecord()); }

    // Halves rounding down but never below 1: a size of 5 gives 2 at mip 1 and 1 at mip 3, where
    // the shift alone gives 0. The mip must have been checked first, as a negative shift is
    // undefined.
    int32_t LevelSize(int32_t size, int32_t mip) { return std::max(1, size >> mip); }

    // Looks at the source first, so two null textures are reported as a null source.
    bool CheckNulls(const Texture* source, const Texture* destination)
    {
        if (source == nullptr)
        {
            Refuse("Graphics.CopyTexture called with null source texture", nullptr);
            return false;
        }
        if (destination == nullptr)
        {
            Refuse("Graphics.CopyTexture called with null destination texture", nullptr);
            return false;
        }
        return true;
    }

    // Valid levels run from 0 to count - 1. With a count of 0 even level 0 is refused, which other
    // functions here use to report a texture without levels.
    bool CheckMip(const Texture* texture, int32_t mip, bool isSource)
    {
        const int32_t count = texture->GetMipmapCount();
        if (mip >= 0 && mip < count)
            return true;
        Refuse(Format(isSource ? "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)"
                               : "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                   mip, count),
            texture);
        return false;
    }

    // Elements are counted by GetImageCount, and an index equal to the count is already refused.
    bool CheckElement(const Texture* texture, int32_t element, bool isSource)
    {
        const int32_t count = texture->GetImageCount();
        if (element >= 0 && element < count)
            return true;
        Refuse(Format(isSource ? "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)"
                               : "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                   element, count),
            texture);
        return false;
    }

    // The mip, element and identity checks every slice and region copy starts with.
    bool CheckSliceArguments(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
        int32_t destinationElement, int32_t destinationMip)
    {
        // The null test must come first, since the other checks dereference both textures. The
        // chain stops at the first failure, so one call logs one message.
        if (!CheckNulls(source, destination) || !CheckMip(source, sourceMip, true) || !CheckMip(destination, destinationMip, false) ||
            !CheckElement(source, sourceElement, true) || !CheckElement(destination, destinationElement, false))
            return false;
        // Identity means the same device texture, element and level together. Copying between two
        // levels or two elements of one texture is allowed.
        if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement && sourceMip == destinationMip)
        {
            Refuse(Format("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                       sourceElement, sourceMip, destinationElement, destinationMip),
                source);
            return false;
        }
        return true;
    }

    // The CPU pixels of one element and the bytes from there to the end of the block; null when the
    // texture keeps none or the block cannot hold the element's whole chain, so that every level
    // read below stays inside it.
    uint8_t* ElementData(Texture* texture, int32_t element, int32_t& format, int64_t& available)
    {
        // Reset before any return, so a caller never sees a stale format. A null result can still
        // come with a real format, when the kind is known but its pixels are not there.
        format = -1;
        available = 0;
        if (texture == nullptr || element < 0)
            return nullptr;
        uint8_t* data = nullptr;
        int64_t offset = 0, blockBytes = 0;
        if (IsTexture2DFamily(texture))
        {
            Texture2D* texture2D = static_cast<Texture2D*>(texture);
            format = int32_t(texture2D->GetTextureFormat());
            // Comes before the block is fetched, so that the pointer, size and image stride below
            // all belong to the block this call leaves in place.
            texture2D->EnsureUniquePixelData();
            const SharedTextureData* block = texture2D->GetSharedTextureData();
            if (block == nullptr)
                return nullptr;
            // The cast drops const because the same function serves the destination, whose bytes
            // are written.
            data = const_cast<uint8_t*>(block->GetData());
            blockBytes = int64_t(block->GetDataSize());
            // Multiplied in 64 bits, since a high element of a large texture can lie beyond the
            // 32-bit range.
            offset = int64_t(element) * block->m_ImageSize;
        }
        else if (texture->IsDerivedFrom(Texture2DArray::GetTypeRecord()))
        {
            const TextureArrayData& layers = static_cast<Texture2DArray*>(texture)->GetData();
            format = layers.format;
            data = layers.data;
            blockBytes = int64_t(layers.dataSize);
            offset = int64_t(element) * layers.imageSize;
        }
        else if (texture->IsDerivedFrom(Texture3D::GetTypeRecord()))
        {
            // A volume's elements are its slices, all in the one block: the element is not applied.
            Texture3D* volume = static_cast<Texture3D*>(texture);
            format = int32_t(volume->GetTextureFormat());
            data = volume->GetImageData();
            blockBytes = int64_t(volume->GetDataSize());
        }
        else
            return nullptr;
        // Takes at least one level, so a count of 0 still asks for room for the base. For 4 x 4
        // pixels of four bytes and three levels the chain is 64 + 16 + 4 = 84 bytes.
        const int64_t chainBytes = ComputeMipChainByteSize64(texture->GetDataWidth(), texture->GetDataHeight(), TextureFormat(format),
            std::max(1, texture->GetMipmapCount()));
        // The whole chain has to fit behind the offset. With 84 byte images, element 1 needs a
        // block of at least 168 bytes; with 160 it counts as having no pixels.
        if (data == nullptr || offset + chainBytes > blockBytes)
            return nullptr;
        available = blockBytes - offset;
        return data + offset;
    }

    // One element's level of CPU pixels: its start and byte count.
    uint8_t* LevelData(Texture* texture, int32_t element, int32_t mip, int32_t& format, int64_t& bytes)
    {
        // The remaining byte count is not needed here: ElementData has already made sure that the
        // full chain fits, and callers have checked that the mip belongs to it.
        int64_t available = 0;
        uint8_t* data = ElementData(texture, element, format, available);
        if (data == nullptr)
            return nullptr;
        const TextureFormat textureFormat = TextureFormat(format);
        bytes = ComputeMipLevelByteSize(texture->GetDataWidth(), texture->GetDataHeight(), textureFormat, mip);
        // Passing the mip as the number of levels sums those in front of it: for the 4 x 4 example
        // mip 2 starts at 64 + 16 = 80.
        return data + ComputeMipChainByteSize64(texture->GetDataWidth(), texture->GetDataHeight(), textureFormat, mip);
    }

    // The whole CPU block of a texture for the whole-texture copy: every image of a 2D texture (a
    // cube's six faces, not only the first), every layer of an array, the volume of a 3D texture.
    uint8_t* WholeData(Texture* texture, int64_t& bytes)
    {
        bytes = 0;
        if (IsTexture2DFamily(texture))
        {
            Texture2D* texture2D = static_cast<Texture2D*>(texture);
            texture2D->EnsureUniquePixelData();
            const SharedTextureData* block = texture2D->GetSharedTextureData();
            if (block == nullptr || block->GetDataSize() == 0)
                return nullptr;
            // Counts the bytes of the images rather than the size of the block, which may be
            // larger. If the block is smaller than that, the texture is treated as having no CPU
            // pixels.
            bytes = int64_t(block->m_ImageSize) * block->m_ImageCount;
            return bytes <= int64_t(block->GetDataSize()) ? const_cast<uint8_t*>(block->GetData()) : nullptr;
        }
        if (texture->IsDerivedFrom(Texture2DArray::GetTypeRecord()))
        {
            const TextureArrayData& layers = static_cast<Texture2DArray*>(texture)->GetData();
            bytes = int64_t(layers.dataSize);
            return layers.data;
        }
        if (texture->IsDerivedFrom(Texture3D::GetTypeRecord()))
        {
            Texture3D* volume = static_cast<Texture3D*>(texture);
            bytes = int64_t(volume->GetDataSize());
            return volume->GetImageData();
        }
        // Other kinds, such as render textures, give no CPU pixels, so the whole-texture copy
        // leaves them to the device.
        return nullptr;
    }

    // Whether the two textures keep their CPU pixels in blocks of the same kind.
    bool SameDataKind(const Texture* a, const Texture* b)
    {
        // Types derived from Texture2D may be mixed, as they share one block layout. Outside that
        // family the types must be equal, because their blocks are arranged differently.
        if (IsTexture2DFamily(a) || IsTexture2DFamily(b))
            return IsTexture2DFamily(a) && IsTexture2DFamily(b);
        return a->GetType() == b->GetType();
    }

    // The slice copy after its argument checks; false when the levels do not match.
    bool CopyCheckedSlice(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
        int32_t destinationMip)
    {
        // Compares the sizes of the chosen levels, not of the textures: mip 1 of a 64 pixel
        // texture matches mip 0 of a 32 pixel one. This happens before any pixel is written.
        const int32_t sourceWidth = LevelSize(source->GetDataWidth(), sourceMip);
        const int32_t sourceHeight = LevelSize(source->GetDataHeight(), sourceMip);
        const int32_t destinationWidth = LevelSize(destination->GetDataWidth(), destinationMip);
        const int32_t destinationHeight = LevelSize(destination->GetDataHeight(), destinationMip);
        if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
        {
            Refuse(Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth, sourceHeight,
                       destinationWidth, destinationHeight),
                source);
            return false;
        }
        int32_t sourceFormat = -1, destinationFormat = -1;
        int64_t sourceBytes = 0, destinationBytes = 0;
        uint8_t* from = LevelData(source, sourceElement, sourceMip, sourceFormat, sourceBytes);
        uint8_t* to = LevelData(destination, destinationElement, destinationMip, destinationFormat, destinationBytes);
        // When only one side keeps CPU pixels this step is skipped without a message, and the
        // device copy below still runs.
        if (from != nullptr && to != nullptr)
        {
            // The byte counts are compared, not the formats. Two formats with equally large pixels
            // pass, and their bytes are copied as they are, with no conversion.
            if (sourceBytes != destinationBytes)
            {
                Refuse(Format("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                           int32_t(sourceBytes), int32_t(destinationBytes)),
                    source);
                return false;
            }
            // memmove because both pointers can lie in one block. For a volume they can even be
            // equal, since its element is not applied to the address.
            std::memmove(to, from, size_t(sourceBytes));
        }
        // Runs after the CPU checks, so a size mismatch found there leaves the device texture
        // untouched. Without a device the copy still counts as done.
        if (GfxDevice* device = GetGfxDevice())
            device->CopyTextureSlice(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement,
                destinationMip);
        return true;
    }
}

uint8_t* GetTextureImageData(Texture* texture, int32_t element, int32_t& format)
{
    int64_t available = 0;
    // The format comes back as -1 for a null texture, a negative element or a kind without CPU
    // pixels here.
    return ElementData(texture, element, format, available);
}

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckNulls(source, destination))
        return false;
    // The kinds are compared first and the identity last, so the message names the most basic
    // difference between the two textures.
    if (source->GetDimension() != destination->GetDimension())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(),
                   destination->GetDimension()),
            source);
        return false;
    }
    if (source->GetDataWidth() != destination->GetDataWidth() || source->GetDataHeight() != destination->GetDataHeight() ||
        source->GetImageCount() != destination->GetImageCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetDataWidth(),
                   source->GetDataHeight(), source->GetImageCount(), destination->GetDataWidth(), destination->GetDataHeight(),
                   destination->GetImageCount()),
            source);
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(),
                   destination->GetMipmapCount()),
            source);
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        Refuse("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", source);
        return false;
    }
    // Textures of one dimension can still keep their pixels in different kinds of block. Those
    // skip the CPU part and are copied on the device alone.
    if (SameDataKind(source, destination))
    {
        int64_t fromBytes = 0, toBytes = 0;
        const uint8_t* from = WholeData(source, fromBytes);
        uint8_t* to = WholeData(destination, toBytes);
        if (from != nullptr && to != nullptr)
        {
            // Equal sizes and mip counts do not make the data equally long: 64 x 64 pixels take
            // 16384 bytes at four bytes each but 12288 at three. Copying on would run past the
            // shorter block.
            if (fromBytes != toBytes)
            {
                Refuse(Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                           int32_t(fromBytes), int32_t(toBytes)),
                    source);
                return false;
            }
            std::memcpy(to, from, size_t(fromBytes));
        }
    }
    // One call covers every element and level, which the size, image and mip count checks above
    // have matched.
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureFull(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool CopyTextureSlice(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
    int32_t destinationMip)
{
    if (!CheckSliceArguments(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    return CopyCheckedSlice(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
}

bool CopyTextureSliceAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckNulls(source, destination))
        return false;
    // The check cannot pass with a count below 1, so this logs the invalid level 0 and returns
    // false.
    if (source->GetMipmapCount() < 1)
        return CheckMip(source, 0, true);
    if (destination->GetMipmapCount() < 1)
        return CheckMip(destination, 0, false);
    if (!CheckElement(source, sourceElement, true) || !CheckElement(destination, destinationElement, false))
        return false;
    // Levels are paired with the same level below, so an equal texture and element is enough to
    // make the copy identical. The message shows mip 0 for both.
    if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement)
    {
        Refuse(Format("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                   sourceElement, 0, destinationElement, 0),
            source);
        return false;
    }
    const int32_t mipCount = source->GetMipmapCount();
    if (mipCount != destination->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", mipCount, destination->GetMipmapCount()),
            source);
        return false;
    }
    // Each level goes through all the slice checks again. The loop stops at the first refusal, and
    // levels copied before it stay copied.
    for (int32_t mip = 0; mip < mipCount; ++mip)
    {
        if (!CopyTextureSlice(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    }
    return true;
}

bool CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
    int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY)
{
    if (!CheckSliceArguments(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    // Only negative values are refused. A width or height of 0 passes this test and can go on to
    // the copy.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        Refuse(Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                   sourceX, sourceY, width, height, destinationX, destinationY),
            source);
        return false;
    }
    // In 64 bits, so that a huge width cannot wrap the sum past the test.
    auto fits = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t levelWidth, int32_t levelHeight) {
        // The region may end exactly at the edge: on a level 64 pixels wide, x 48 with width 16
        // fits and width 17 does not.
        return x <= levelWidth && y <= levelHeight && int64_t(x) + w <= levelWidth && int64_t(y) + h <= levelHeight;
    };
    // The source level's size is kept because the depth case near the end needs it again.
    const int32_t sourceWidth = LevelSize(source->GetDataWidth(), sourceMip);
    const int32_t sourceHeight = LevelSize(source->GetDataHeight(), sourceMip);
    if (!fits(sourceX, sourceY, width, height, sourceWidth, sourceHeight))
    {
        Refuse(Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                   sourceX, sourceY, width, height, sourceMip),
            source);
        return false;
    }
    if (!fits(destinationX, destinationY, width, height, LevelSize(destination->GetDataWidth(), destinationMip),
            LevelSize(destination->GetDataHeight(), destinationMip)))
    {
        Refuse(Format("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                   destinationX, destinationY, width, height, destinationMip),
            source);
        return false;
    }

    int32_t sourceFormat = -1, destinationFormat = -1;
    // Both pointers are the start of an element, not of the chosen level; the level's offset is
    // added later, when the image is set up.
    uint8_t* from = GetTextureImageData(source, sourceElement, sourceFormat);
    uint8_t* to = GetTextureImageData(destination, destinationElement, destinationFormat);
    if (from != nullptr && to != nullptr)
    {
        // Regions are copied by pixel, which block-compressed data does not allow. This is a
        // warning and not a refusal: the CPU pixels keep their old contents while the device copy
        // below still goes ahead. The source is tested first, so at most one warning appears.
        if (IsCompressedTextureFormat(TextureFormat(sourceFormat)))
            ReportLogEntry(Format("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)",
                               sourceFormat).c_str(),
                0, __FILE__, __LINE__, kLogModeWarning, source->GetInstanceID());
        else if (IsCompressedTextureFormat(TextureFormat(destinationFormat)))
            ReportLogEntry(Format("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format %i)",
                               destinationFormat).c_str(),
                0, __FILE__, __LINE__, kLogModeWarning, destination->GetInstanceID());
        else
        {
            // Describes one level as an image: the row length follows from that level's width, and
            // its data starts after all larger levels of the chain.
            auto view = [](Texture* texture, uint8_t* data, int32_t format, int32_t mip) {
                const TextureFormat textureFormat = TextureFormat(format);
                const int32_t levelWidth = LevelSize(texture->GetDataWidth(), mip);
                ImageBuffer image;
                image.InitWithData(levelWidth, LevelSize(texture->GetDataHeight(), mip), GetTextureFormatRowBytes(levelWidth, textureFormat),
                    textureFormat, data + ComputeMipChainByteSize64(texture->GetDataWidth(), texture->GetDataHeight(), textureFormat, mip));
                return image;
            };
            // Both images are cut to the same width and height, so the blit copies pixel for pixel
            // without scaling. Each carries its own format, as the two may differ here.
            ImageBuffer target = view(destination, to, destinationFormat, destinationMip).ClipSubImage(destinationX, destinationY, width, height);
            const ImageBuffer origin = view(source, from, sourceFormat, sourceMip).ClipSubImage(sourceX, sourceY, width, height);
            target.BlitFrom(origin, 0);
        }
    }

    GfxDevice* device = GetGfxDevice();
    if (source->IsDepthTexture())
    {
        // Depth can be copied only as a whole level placed at the origin. The source position
        // needs no test: the region already fits, so a width equal to the level's leaves x = 0 as
        // the only choice, and the same holds for y.
        if (width != sourceWidth || height != sourceHeight || destinationX != 0 || destinationY != 0)
        {
            Refuse("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", source);
            return false;
        }
        // The region is the entire source level by now, so the slice copy is used in place of the
        // region copy.
        if (device != nullptr)
            device->CopyTextureSlice(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement,
                destinationMip);
        return true;
    }
    if (device != nullptr)
        device->CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, sourceX, sourceY, width, height,
            destination->GetTextureID(), destinationElement, destinationMip, destinationX, destinationY);
    return true;
}

bool CopyTextureRegionWithDepth(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY, bool copyDepth)
{
    // The main copy comes first and does all the checking, so the depth copy below can reuse the
    // same elements, levels and coordinates.
    if (!CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement,
            destinationMip, destinationX, destinationY))
        return false;
    // Only render textures have a separate depth texture. For other kinds the request is ignored
    // and the call still succeeds. The casts below rely on this test.
    if (!copyDepth || !source->IsDerivedFrom(RenderTexture::GetTypeRecord()) || !destination->IsDerivedFrom(RenderTexture::GetTypeRecord()))
        return true;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureRegion(static_cast<RenderTexture*>(source)->GetDepthTextureID(), sourceElement, sourceMip, sourceX, sourceY,
            width, height, static_cast<RenderTexture*>(destination)->GetDepthTextureID(), destinationElement, destinationMip, destinationX,
            destinationY);
    return true;
}

int32_t GetConversionRenderTextureFormat(int32_t textureFormat)
{
    // Anything outside 0..63 is answered like a format that cannot be drawn: 4 gives 0, 63 gives
    // 16, and both 64 and -1 give -1.
    return textureFormat >= 0 && textureFormat < 64 ? kConversionRenderFormats[textureFormat] : -1;
}

void SetConvertTextureFaceFunction(ConvertTextureFaceFunction function)
{
    // Must be set before cube textures are converted. Null is accepted and makes the conversions
    // skip drawing the faces.
    s_ConvertTextureFace = function;
}

ConvertTextureFaceFunction GetConvertTextureFaceFunction()
{
    return s_ConvertTextureFace;
}

namespace
{
    // The texture format a conversion must produce: that of a 2D, array or volume destination.
    int32_t DestinationTextureFormat(const Texture* destination)
    {
        // The result is -1 for kinds not handled here, which the render format lookup passes on,
        // so that the conversion is refused with a message.
        if (IsTexture2DFamily(destination))
            return int32_t(static_cast<const Texture2D*>(destination)->GetTextureFormat());
        if (destination->IsDerivedFrom(Texture2DArray::GetTypeRecord()) || destination->IsDerivedFrom(CubemapArray::GetTypeRecord()))
            return static_cast<const ArrayTexture*>(destination)->GetFormat();
        if (destination->IsDerivedFrom(Texture3D::GetTypeRecord()))
            return int32_t(static_cast<const Texture3D*>(destination)->GetTextureFormat());
        return -1;
    }

    void ReleaseTemporary(RenderTexture* texture)
    {
        GetTempBufferManager().ReleaseTempBuffer(texture);
    }

    // The checks both conversions start with; false once one refused.
    bool CheckConversion(Texture* source, Texture* destination)
    {
        // Device support is tested before the arguments, so on a device without it even null
        // textures get this message.
        if ((GetGraphicsCaps().copyTextureSupport & 0x10) == 0)
        {
            Refuse("Graphics.ConvertTexture is not supported on the target device.", nullptr);
            return false;
        }
        // The destination is tested before the source because the type test below dereferences it.
        // When both are null, the message still names the source, as in the copies.
        if (destination == nullptr)
        {
            Refuse(source == nullptr ? "Graphics.CopyTexture called with null source texture" : "Graphics.CopyTexture called with null destination texture",
                nullptr);
            return false;
        }
        // The source may still be null here, which Refuse accepts; its own check follows.
        if (destination->IsDerivedFrom(RenderTexture::GetTypeRecord()))
        {
            Refuse("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", source);
            return false;
        }
        if (source == nullptr)
        {
            Refuse("Graphics.CopyTexture called with null source texture", nullptr);
            return false;
        }
        return true;
    }
}

// Draws the source into a pooled render texture with the destination's size and format. The caller
// gets the temporary and must hand it back to the pool after copying from it. Null means nothing
// is held; the refusals among these cases have been logged.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckNulls(source, destination))
        return nullptr;
    // The comma runs the check only for its message and then returns null.
    if (source->GetMipmapCount() < 1)
        return CheckMip(source, 0, true), nullptr;
    if (destination->GetMipmapCount() < 1)
        return CheckMip(destination, 0, false), nullptr;
    if (!CheckElement(source, sourceElement, true) || !CheckElement(destination, destinationElement, false))
        return nullptr;
    if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement)
    {
        Refuse(Format("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                   sourceElement, 0, destinationElement, 0),
            source);
        return nullptr;
    }

    const int32_t textureFormat = DestinationTextureFormat(destination);
    const int32_t renderFormat = GetConversionRenderTextureFormat(textureFormat);
    // The order matters: a negative format would index before the start of the support table.
    if (renderFormat < 0 || !GetGraphicsCaps().supportsRenderTextureFormat[renderFormat])
    {
        Refuse(Format("Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this format as a rendertarget format.",
                   textureFormat),
            source);
        return nullptr;
    }

    const bool cubeSource = source->IsDerivedFrom(Cubemap::GetTypeRecord());
    const bool cubeDestination = destination->IsDerivedFrom(Cubemap::GetTypeRecord());
    const bool cubeArrayDestination = destination->IsDerivedFrom(CubemapArray::GetTypeRecord());
    // Six faces are needed only when a cube goes to a cube or a cube array; every other pair uses
    // a plain temporary.
    const uint32_t options = cubeSource && (cubeDestination || cubeArrayDestination) ? kTempBufferCube | kTempBufferCreateOnDemand
                                                                                     : kTempBufferCreateOnDemand;
    // The value 2 is chosen only when both the active colour space and the destination's are 1.
    // The same value decides below whether the device writes sRGB, so the surface and the drawing
    // agree.
    const int32_t readWrite = GetActiveColorSpace() == 1 && destination->GetColorSpace() == 1 ? 2 : kTempBufferReadWriteLinear;
    // Takes the destination's size, not the source's, so that the levels of the temporary line up
    // with those they are copied to.
    Object* pooled = GetTempBufferManager().GetTempBufferSingleSlice(destination->GetDataWidth(), destination->GetDataHeight(), 0,
        renderFormat, options, readWrite, 0, 1, 0);
    RenderTexture* temporary = AsPooledRenderTexture(pooled);
    if (temporary == nullptr)
    {
        // The pool's stand-ins cannot be drawn into.
        GetTempBufferManager().ReleaseTempBuffer(pooled);
        return nullptr;
    }
    // A pooled texture another user created keeps the pool's automatic mips: it is let go too,
    // since a created texture refuses both changes.
    const bool mipsDiffer = temporary->HasMipMap() != destination->HasMipMap();
    // The release must come before the two setters below. A texture that is not created yet needs
    // no release, and one that already has the right settings keeps its surface.
    if ((mipsDiffer || (temporary->GetFlags() & kRTFlagAutoGenerateMips) != 0) && temporary->IsCreated())
        temporary->Release();
    if (mipsDiffer)
        temporary->SetUseMipMap(destination->HasMipMap());
    // The callers fill the mip maps themselves once drawing is finished, so automatic generation
    // is switched off.
    temporary->SetAutoGenerateMips(false);

    GfxDevice* device = GetGfxDevice();
    // sRGB writing is a state of the whole device. It is saved here and put back on both ways out,
    // or later drawing would inherit the conversion's setting.
    const bool savedSRGBWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(readWrite == 2);

    if (cubeSource)
    {
        if (cubeDestination)
        {
            // All six faces are drawn, each to the face of the same number, even when the caller
            // copies just one of them afterwards.
            for (int32_t face = 0; face < 6; ++face)
            {
                if (s_ConvertTextureFace != nullptr)
                    s_ConvertTextureFace(source, temporary, face, face);
            }
        }
        else if (cubeArrayDestination)
        {
            // Only the requested face is drawn, into the slot with the source's number.
            // ConvertTextureSlice reads that same slot.
            if (s_ConvertTextureFace != nullptr)
                s_ConvertTextureFace(source, temporary, sourceElement, sourceElement);
        }
        else
        {
            // This exit has to undo both things done so far: the sRGB state goes back, and the
            // temporary returns to the pool because the caller gets null. ConvertTextureSlice can
            // lead here with a cube and a 2D destination, as it does not compare dimensions.
            if (device != nullptr)
                device->SetSRGBWrite(savedSRGBWrite);
            Refuse(Format("Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                       source->GetDimension(), destination->GetDimension()),
                source);
            ReleaseTemporary(temporary);
            return nullptr;
        }
    }
    else if (IsTexture2DFamily(source))
        BlitCopyWithoutMaterial(nullptr, source, temporary, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    // Array and volume sources are not drawn: the copy below carries what the temporary holds.

    if (device != nullptr)
        device->SetSRGBWrite(savedSRGBWrite);
    return temporary;
}

bool ConvertTexture(Texture* source, Texture* destination)
{
    if (!CheckConversion(source, destination))
        return false;
    // Needed here because the whole texture is copied at the end. The slice version leaves this
    // out, so it can draw a 2D texture into a layer of an array.
    if (source->GetDimension() != destination->GetDimension())
    {
        Refuse(Format("Graphics.ConvertTexture called with mismatched texture types (src=%i dst=%i)", source->GetDimension(),
                   destination->GetDimension()),
            source);
        return false;
    }
    // Element 0 serves both sides for the checks; a cube still gets all its faces drawn.
    RenderTexture* temporary = ConvertTextureToTemporary(source, 0, destination, 0);
    if (temporary == nullptr)
        return false;
    // An array or volume source draws nothing, so the temporary may have no surface to fill mips of.
    if (destination->HasMipMap() && temporary->IsCreated())
        temporary->GenerateMips();
    // Comes after the mip maps are filled, since the full copy carries the whole chain and not
    // just the base level.
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureFull(temporary->GetTextureID(), destination->GetTextureID());
    // Released only after the copy has been issued, because the pool may give the texture to
    // another user from then on.
    ReleaseTemporary(temporary);
    return true;
}

bool ConvertTextureSlice(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckConversion(source, destination))
        return false;
    // Refusals were logged inside, and no temporary is held when this is null.
    RenderTexture* temporary = ConvertTextureToTemporary(source, sourceElement, destination, destinationElement);
    if (temporary == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (destination->HasMipMap())
    {
        if (temporary->IsCreated())
            temporary->GenerateMips();
        // The temporary was given the destination's mip setting, so its own count drives the loop.
        // It is read at sourceElement, where a cube face was drawn, and written to
        // destinationElement. Without a device the loop ends at once.
        for (int32_t mip = 0; device != nullptr && mip < temporary->GetMipmapCount(); ++mip)
            device->CopyTextureSlice(temporary->GetTextureID(), sourceElement, mip, destination->GetTextureID(), destinationElement, mip);
    }
    else if (device != nullptr)
        device->CopyTextureSlice(temporary->GetTextureID(), sourceElement, 0, destination->GetTextureID(), destinationElement, 0);
    // Both branches lead here, so the temporary goes back to the pool with or without a device.
    ReleaseTemporary(temporary);
    return true;
}
