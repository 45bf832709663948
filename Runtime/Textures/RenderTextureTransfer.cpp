// The stored form of render textures: the description's sizes and formats, four of the flag
// word's bits, the multisampled binding, the sampler settings, the dimension and the depth.
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Serialization/ObjectSerialize.h"

#include <type_traits>

// One body serves each transfer type instantiated below. The fields go out and come back in the
// order written here, so moving a line or changing a name changes the stored layout.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // For the remap transfer the else branch is not compiled at all, so only the base class's
    // fields reach it.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Desc.width, "m_Width");
        transfer.Transfer(m_Desc.height, "m_Height");
        transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_Desc.depthBufferBits, "m_DepthFormat");
        transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
        // The flag bits travel as separate bools. They start from the current flags, so a bool
        // that a read leaves untouched puts its old bit back.
        bool mipMap = (m_Desc.flags & kRTFlagMipMap) != 0;
        bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
        bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0;
        bool useDynamicScale = (m_Desc.flags & kRTFlagUseDynamicScale) != 0;
        bool bindMS = m_Desc.mipCount != 0;
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Transfer(useDynamicScale, "m_UseDynamicScale");
        transfer.Transfer(bindMS, "m_BindMS");
        // Five bools in a row need not end on an alignment boundary, so the stream is padded
        // before the settings.
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_Desc.dimension, "m_Dimension");
        transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
        // Decided at compile time: writing and type tree building leave the description as it was.
        if constexpr (TransferFunction::IsReading())
        {
            // Reading changes only these bits of the flag word.
            SetFlagBits(kRTFlagMipMap, mipMap);
            SetFlagBits(kRTFlagAutoGenerateMips, generateMips);
            SetFlagBits(kRTFlagSRGB, sRGB);
            SetFlagBits(kRTFlagUseDynamicScale, useDynamicScale);
            m_Desc.mipCount = bindMS ? 1 : 0;
        }
    }
}

// The template's body lives in this file, so a transfer type without a line here would fail to
// link.
template void RenderTexture::Transfer(StreamWriteTransfer& transfer);
template void RenderTexture::Transfer(StreamReadTransfer& transfer);
template void RenderTexture::Transfer(PPtrRemapTransfer& transfer);
template void RenderTexture::Transfer(TypeTreeBuildTransfer& transfer);
template void RenderTexture::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
