// CubemapArray: creation with its limits, face access, the whole-block upload, the streamed
// request and the stored form.
#include "Runtime/Textures/CubemapArray.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <type_traits>

namespace
{
    Object* ProduceCubemapArray(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(CubemapArray, label)(label, mode); }

    const bool s_CubemapArrayFunctions = SetEngineClassFunctions(kTypeRecordCubemapArray, ProduceCubemapArray, sizeof(CubemapArray));

    void ReportError(const EngineString& message, int32_t instanceID) { ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, instanceID); }
}

const TypeRecord* CubemapArray::GetTypeRecord()
{
    return &kTypeRecordCubemapArray;
}

CubemapArray::CubemapArray(MemLabel label, ObjectCreationMode mode) : ArrayTexture(label, mode) {}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmap)
{
    const int32_t id = GetInstanceID();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kShaderRequireCubeArray) == 0)
    {
        ReportError(EngineString("TextureCubeArray is not supported on this platform/GPU"), id);
        return false;
    }
    if (!IsValidTextureFormat(TextureFormat(format)))
    {
        ReportError(Format("Invalid texture format (%i) for TextureCubeArray", format), id);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ReportError(Format("TextureCubeArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize), id);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ReportError(Format("TextureCubeArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize), id);
        return false;
    }
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        ReportError(Format("TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount, caps.maxTextureArraySlices / 6), id);
        return false;
    }
    // The new geometry is kept only with its new block: a refusal leaves the old array whole.
    const int32_t mipCount = mipmap ? ComputeMipLevelCount(width, width, 1) : 1;
    if (!m_Data.Create(width, width, cubemapCount * 6, format, mipCount, "TextureCubeArray is too large; only support up to 2GB sizes", id))
        return false;
    DeleteDeviceTexture();
    m_CubemapCount = cubemapCount;
    SetMipCount(mipCount);
    SetTexelSize(1.0f / float(width), 1.0f / float(width));
    return true;
}

int32_t CubemapArray::CheckedImage(int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    const int32_t id = GetInstanceID();
    if (m_Data.data == nullptr)
    {
        ReportError(EngineString("CubemapArray has no data"), id);
        return -1;
    }
    if (uint32_t(face) > 5)
    {
        ReportError(Format("Invalid CubemapArray face %i", face), id);
        return -1;
    }
    if (arrayElement < 0 || arrayElement >= m_CubemapCount)
    {
        ReportError(Format("Invalid CubemapArray array element (has %i elements, got index %i)", m_CubemapCount, arrayElement), id);
        return -1;
    }
    if (mipLevel < 0 || mipLevel >= m_Data.mipCount)
    {
        ReportError(Format("Invalid CubemapArray mip level (has %i mips, got mip %i)", m_Data.mipCount, mipLevel), id);
        return -1;
    }
    return arrayElement * 6 + face;
}

void CubemapArray::SetPixels(const ColorRGBAf* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels(image, mipLevel, colors, count);
}

void CubemapArray::SetPixels32(const ColorRGBA32* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels32(image, mipLevel, colors, count, GetInstanceID());
}

bool CubemapArray::GetPixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    return image >= 0 && m_Data.GetPixels(image, mipLevel, count, out, GetInstanceID());
}

bool CubemapArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    return image >= 0 && m_Data.GetPixels32(image, mipLevel, count, out, GetInstanceID());
}

bool CubemapArray::DeviceSupportsArray() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderRequireCubeArray) != 0;
}

void CubemapArray::UploadBlock(GfxDevice& device, int32_t deviceFormat)
{
    device.UploadTextureCubeArray(m_TextureID, m_Data.data, int32_t(m_Data.imageSize), m_Data.width, m_Data.width, m_CubemapCount,
        deviceFormat, m_Data.mipCount, 0);
}

void CubemapArray::FillUploadCounts(AsyncUploadRequest& request) const
{
    request.cubeCount = m_CubemapCount;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        int32_t width = m_Data.width, cubemapCount = m_CubemapCount, format = m_Data.format, mipCount = m_Data.mipCount;
        uint32_t dataSize = m_Data.data != nullptr ? m_Data.dataSize : 0;
        transfer.Transfer(width, "m_Width", kNotEditableMask);
        transfer.Transfer(cubemapCount, "m_CubemapCount", kNotEditableMask);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            DeleteDeviceTexture();
        TransferTextureArrayImageData(transfer, m_Data, width, width, int64_t(cubemapCount) * 6, format, mipCount, dataSize,
            CanStreamImageData(transfer), "CubemapArray", GetInstanceID());
        if constexpr (TransferFunction::IsReading())
        {
            m_CubemapCount = m_Data.imageCount / 6;
            SetMipCount(m_Data.mipCount);
            SetTexelSize(m_Data.width > 0 ? 1.0f / float(m_Data.width) : 1.0f, m_Data.width > 0 ? 1.0f / float(m_Data.width) : 1.0f);
        }
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
