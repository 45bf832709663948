// The stored form of a Texture2D: version 2 with the mip count, the older layout with a mip flag,
// the raw "image data" block (byte-swapped per texel unit for data of the other byte order) and
// the reference to pixels kept in the resource file.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <type_traits>

namespace
{
    // Sizes a stored texture may have before anything is computed from them: the creation limits,
    // a known format, and a chain of the stored mip count that the stored image size holds.
    bool IsStoredLayoutSound(int32_t width, int32_t height, int32_t imageSize, int32_t format, int32_t imageCount, int32_t mipCount)
    {
        // Comes first so that the size computations below see neither negative nor oversized
        // values.
        if (width < 0 || height < 0 || width > kMaxTexture2DSize || height > kMaxTexture2DSize || imageSize < 0 || imageCount < 0)
            return false;
        // An all-zero layout is what a texture without a pixel block writes, together with a mip
        // count of 1. It is accepted here because the format check below would refuse format 0.
        if (width == 0 && height == 0 && imageSize == 0 && imageCount == 0 && format == 0)
            return mipCount == 1;
        const TextureFormat f = TextureFormat(format);
        if (!IsValidTextureFormat(f))
            return false;
        const bool mips = mipCount > 1;
        // Levels are counted from the device size, which padding can enlarge: 100 x 60 has 7
        // levels, but padded to 128 x 64 it has 8. A zero side is raised to 1 for the count.
        const int32_t deviceWidth = GetDeviceTextureDimension(width, mips, f), deviceHeight = GetDeviceTextureDimension(height, mips, f);
        if (mipCount < 1 || mipCount > ComputeMipLevelCount(std::max(deviceWidth, 1), std::max(deviceHeight, 1), 1))
            return false;
        // The size of crunched data does not follow from width, height and format, so there is
        // nothing to compare the stored size with.
        if (IsCrunchedTextureFormat(f))
            return true;
        // The chain is summed in 64 bits so that a large image cannot wrap to a small number. A
        // stored size above the need is allowed: 256 x 256 at 4 bytes with 9 levels needs at least
        // 349524.
        return ComputeMipChainByteSize64(width, height, f, mipCount) <= int64_t(imageSize);
    }

    void SwapPixelUnits(uint8_t* bytes, uint32_t count, int32_t format)
    {
        // These formats are swapped in units of two bytes, so 12 34 becomes 34 12. Formats not
        // named in this function are left as stored.
        if (format == 2 || format == 7 || format == 13)
        {
            // Testing i + 1 against the count leaves an odd last byte alone and also handles a
            // count of 0, where count - 1 would wrap.
            for (uint32_t i = 0; i + 1 < count; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        else if (format == 6)
        {
            // Units of four bytes are reversed whole, A B C D to D C B A; an incomplete unit at
            // the end is left alone.
            for (uint32_t i = 0; i + 3 < count; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
        }
    }
}

// Reading and writing run through the same sequence of calls, so the order of the calls is the
// stored order. A read first collects the layout in local variables, checks it, and only then sets
// the members and allocates the block.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    EnsureUniquePixelData();
    transfer.SetVersion(2);
    // This transfer stops after the base class part. The rest stands in the else branch so that it
    // is not even instantiated for this type; a plain return would still compile it.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        const SharedTextureData* block = m_TexData;
        int32_t width = block != nullptr ? block->m_Width : 0;
        int32_t height = block != nullptr ? block->m_Height : 0;
        int32_t imageSize = block != nullptr ? block->m_ImageSize : 0;
        int32_t format = block != nullptr ? ToInt(block->m_Format) : 0;
        int32_t mipCount = block != nullptr ? block->m_MipCount : 1;
        int32_t imageCount = block != nullptr ? block->m_ImageCount : 0;
        if constexpr (TransferFunction::IsReading())
        {
            // Starts a read from the empty layout, so a field that the transfer leaves unset does
            // not keep a value from the texture's previous pixels.
            width = height = imageSize = format = imageCount = 0;
            mipCount = 1;
        }

        transfer.Transfer(width, "m_Width", kNotEditableMask);
        transfer.Transfer(height, "m_Height", kNotEditableMask);
        transfer.Transfer(imageSize, "m_CompleteImageSize", kNotEditableMask);
        transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
        bool mipCountRead = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Version 1 stored a flag instead of a count, so the count is derived: a set flag on a
            // 256 x 256 image gives 9 levels.
            if (transfer.IsStoredVersionAtMost(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                mipCount = 1;
                // The full layout check runs much later, so the values needed for this computation
                // are checked here. If they fail, the count stays 1.
                if (mipMap && IsValidTextureFormat(TextureFormat(format)) && width >= 0 && height >= 0 && width <= kMaxTexture2DSize
                    && height <= kMaxTexture2DSize)
                    mipCount = ComputeMipLevelCount(GetDeviceTextureDimension(width, true, TextureFormat(format)),
                        GetDeviceTextureDimension(height, true, TextureFormat(format)), 1);
                // Keeps the old layout from also being asked for m_MipCount.
                mipCountRead = true;
            }
        }
        if (!mipCountRead)
            transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", kNotEditableMask);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");

        if constexpr (!TransferFunction::IsReading())
        {
            uint32_t byteCount = block != nullptr ? uint32_t(int64_t(block->m_ImageCount) * block->m_ImageSize) : 0;
            // If the layout claims more bytes than the block holds, none are written, because
            // copying that many would read past the block's end.
            if (block != nullptr && byteCount > block->GetDataSize())
                byteCount = 0;
            transfer.TransferTypelessData(&byteCount, "image data", kHideInEditorMask);
            transfer.TransferTypelessDataBytes(byteCount, block != nullptr ? const_cast<uint8_t*>(block->GetData()) : nullptr, kHideInEditorMask);
            transfer.Transfer(m_StreamData, "m_StreamData");
        }
        else
        {
            const bool streamed = CanStreamImageData(transfer);
            uint32_t byteCount = 0;
            transfer.TransferTypelessData(&byteCount, "image data", kHideInEditorMask);

            // The old pixels and device textures go before the new layout is set, since they
            // belong to the old size and format.
            ReleasePixelData();
            ReleaseDeviceTextures();
            const bool sound = IsStoredLayoutSound(width, height, imageSize, format, imageCount, mipCount);
            if (!sound)
            {
                ReportLogEntry("Texture2D stored size or format is out of range: the pixels are not read", 0, "", 0, kLogModeError,
                    GetInstanceID());
                // Falls back to the empty layout and carries on instead of returning, because the
                // image bytes and m_StreamData still follow in the stored order.
                width = height = imageSize = imageCount = 0;
                format = 0;
                mipCount = 1;
            }
            m_Width = width;
            m_Height = height;
            m_CompleteImageSize = imageSize;
            m_TextureFormat = format;
            m_ImageCount = imageCount;
            const bool mips = mipCount > 1;
            // Format 0 has no blocks to round to, so the size is taken over unchanged; by now it
            // is the empty layout.
            m_DeviceWidth = format != 0 ? GetDeviceTextureDimension(width, mips, TextureFormat(format)) : width;
            m_DeviceHeight = format != 0 ? GetDeviceTextureDimension(height, mips, TextureFormat(format)) : height;
            SetMipCount(mipCount);
            // Storage is image size x image count: a stored count beyond it would write past it.
            const int64_t storage = int64_t(imageSize) * imageCount;
            // Fewer bytes than the storage are accepted, as when the pixels are kept in the
            // resource file. With an image size of 64 and one image, 65 bytes would be refused.
            bool refused = sound && int64_t(byteCount) > storage;
            if (refused)
                ReportLogEntry("Texture2D image data is larger than the texture's images: the pixels are not read", 0, "", 0,
                    kLogModeError, GetInstanceID());
            if (sound && !refused)
            {
                const MemLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
                SharedTextureData* data = NewSharedTextureData(label);
                if (data != nullptr)
                {
                    // With no inline bytes and streaming possible, the block records the layout
                    // without memory for pixels. In the other cases it is allocated, even when no
                    // bytes follow.
                    const bool allocate = byteCount != 0 || !streamed;
                    if (!data->Allocate(label, width, height, TextureFormat(format), imageSize, imageCount, mipCount, false, allocate))
                    {
                        // A failed allocation gives the block back and leaves m_TexData null. The
                        // layout members stay as read.
                        ReleaseSharedTextureData(data);
                        data = nullptr;
                        refused = true;
                    }
                }
                m_TexData = data;
            }
            // A zero side gives a texel size of 1 instead of a division by zero.
            SetTexelSize(m_DeviceWidth > 0 ? 1.0f / float(m_DeviceWidth) : 1.0f, m_DeviceHeight > 0 ? 1.0f / float(m_DeviceHeight) : 1.0f);
            // A power of two shares no bit with the number below it: 64 & 63 is 0, while 100 & 99
            // is 96. Zero passes as well, so an empty texture counts as a power of two.
            m_PowerOfTwo = (m_Width & (m_Width - 1)) == 0 && (m_Height & (m_Height - 1)) == 0;

            uint8_t* destination = m_TexData != nullptr && m_TexData->GetDataSize() != 0 && !refused ? m_TexData->GetData() : nullptr;
            // Called even with a null destination, so that the image bytes keep their place in the
            // sequence before m_StreamData.
            transfer.TransferTypelessDataBytes(byteCount, destination, kHideInEditorMask);
            // The bytes are transferred without a type, so the units to swap can only come from
            // the format. This must follow the transfer, and it covers just the bytes that were
            // read.
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                if (destination != nullptr && (transfer.GetFlags() & kSwapEndianOption) != 0)
                    SwapPixelUnits(destination, byteCount, format);
            transfer.Transfer(m_StreamData, "m_StreamData");
        }
    }
}

// The cube map's stored form extends this one.
template void Texture2D::Transfer(StreamWriteTransfer& transfer);
// The template's body is visible only in this source file, so each transfer type that other
// sources use has to be instantiated here; a missing one shows up as a link error.
template void Texture2D::Transfer(StreamReadTransfer& transfer);
template void Texture2D::Transfer(PPtrRemapTransfer& transfer);
template void Texture2D::Transfer(TypeTreeBuildTransfer& transfer);
template void Texture2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
