// Texture2DArray: creation with its limits, slice access, the whole-block upload, the streamed
// request and the stored form.
#include "Runtime/Textures/Texture2DArray.h"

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
    Object* ProduceTexture2DArray(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(Texture2DArray, label)(label, mode); }

    const bool s_Texture2DArrayFunctions = SetEngineClassFunctions(kTypeRecordTexture2DArray, ProduceTexture2DArray, sizeof(Texture2DArray));

    void ReportError(const EngineString& message, int32_t instanceID) { ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, instanceID); }
}

const TypeRecord* Texture2DArray::GetTypeRecord()
{
    return &kTypeRecordTexture2DArray;
}

Texture2DArray::Texture2DArray(MemLabel label, ObjectCreationMode mode) : ArrayTexture(label, mode) {}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    const int32_t id = GetInstanceID();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kShaderRequire2DArray) == 0)
    {
        ReportError(EngineString("Texture2DArray is not supported on this platform/GPU"), id);
        return false;
    }
    if (!IsValidTextureFormat(TextureFormat(format)))
    {
        ReportError(Format("Invalid texture format (%i) for Texture2DArray", format), id);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ReportError(Format("Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize), id);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ReportError(Format("Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize), id);
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        ReportError(Format("Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices), id);
        return false;
    }
    // The new geometry is kept only with its new block: a refusal leaves the old array whole.
    const int32_t mipCount = mipmap ? ComputeMipLevelCount(width, height, 1) : 1;
    if (!m_Data.Create(width, height, depth, format, mipCount, "Texture2DArray is too large; only support up to 2GB sizes", id))
        return false;
    DeleteDeviceTexture();
    m_Depth = depth;
    SetMipCount(mipCount);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

int32_t Texture2DArray::CheckedImage(int32_t arrayElement, int32_t mipLevel) const
{
    const int32_t id = GetInstanceID();
    if (m_Data.data == nullptr)
    {
        ReportError(EngineString("Texture2DArray has no data"), id);
        return -1;
    }
    if (arrayElement < 0 || arrayElement >= m_Depth)
    {
        ReportError(Format("Invalid Texture2DArray array element (has %i elements, got index %i)", m_Depth, arrayElement), id);
        return -1;
    }
    if (mipLevel < 0 || mipLevel >= m_Data.mipCount)
    {
        ReportError(Format("Invalid Texture2DArray mip level (has %i mips, got mip %i)", m_Data.mipCount, mipLevel), id);
        return -1;
    }
    return arrayElement;
}

void Texture2DArray::SetPixels(const ColorRGBAf* colors, int32_t count, int32_t arrayElement, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels(image, mipLevel, colors, count);
}

void Texture2DArray::SetPixels32(const ColorRGBA32* colors, int32_t count, int32_t arrayElement, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels32(image, mipLevel, colors, count, GetInstanceID());
}

bool Texture2DArray::GetPixels(int32_t count, ColorRGBAf* out, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(arrayElement, mipLevel);
    return image >= 0 && m_Data.GetPixels(image, mipLevel, count, out, GetInstanceID());
}

bool Texture2DArray::GetPixels32(int32_t count, ColorRGBA32* out, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(arrayElement, mipLevel);
    return image >= 0 && m_Data.GetPixels32(image, mipLevel, count, out, GetInstanceID());
}

bool Texture2DArray::DeviceSupportsArray() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderRequire2DArray) != 0;
}

void Texture2DArray::UploadBlock(GfxDevice& device, int32_t deviceFormat)
{
    device.UploadTexture2DArray(m_TextureID, m_Data.data, int32_t(m_Data.imageSize), m_Data.width, m_Data.height, m_Depth, deviceFormat,
        m_Data.mipCount, 0);
}

void Texture2DArray::FillUploadCounts(AsyncUploadRequest& request) const
{
    request.depth = m_Depth;
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        int32_t width = m_Data.width, height = m_Data.height, depth = m_Depth, format = m_Data.format, mipCount = m_Data.mipCount;
        uint32_t dataSize = m_Data.data != nullptr ? m_Data.dataSize : 0;
        transfer.Transfer(width, "m_Width", kNotEditableMask);
        transfer.Transfer(height, "m_Height", kNotEditableMask);
        transfer.Transfer(depth, "m_Depth", kNotEditableMask);
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", kNotEditableMask);
        transfer.Transfer(dataSize, "m_DataSize", kNotEditableMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            DeleteDeviceTexture();
        TransferTextureArrayImageData(transfer, m_Data, width, height, depth, format, mipCount, dataSize, CanStreamImageData(transfer),
            "Texture2DArray", GetInstanceID());
        if constexpr (TransferFunction::IsReading())
        {
            m_Depth = m_Data.imageCount;
            SetMipCount(m_Data.mipCount);
            SetTexelSize(m_Data.width > 0 ? 1.0f / float(m_Data.width) : 1.0f, m_Data.height > 0 ? 1.0f / float(m_Data.height) : 1.0f);
        }
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
