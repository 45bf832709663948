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

namespace
{
    // Keeps several cubemaps in one block of square faces, counted in cubemaps outside and in
    // faces when the block is sized. InitTexture runs the shared checks, then the cubemap limit,
    // then asks the base to replace the block. The base class drives uploading, streaming and
    // storing, and calls back here for the cube-specific call, count and stored field.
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
    if (!CheckCreation(width, height, format))
        return false;
    const int32_t maxSlices = GetGraphicsCaps().maxTextureArraySlices;
    // Six slices a cubemap, multiplied in 64 bits so that a huge count cannot wrap: with 2048
    // slices 341 cubemaps fit (2046), and 342 need 2052.
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > maxSlices)
    {
        ReportError(Format("TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount, maxSlices / 6),
            GetInstanceID());
        return false;
    }
    // Faces are square: the height only has to pass its check.
    const int32_t mipCount = mipmap ? ComputeMipLevelCount(width, width, 1) : 1;
    if (!ReplaceBlock(width, width, cubemapCount * 6, format, mipCount))
        return false;
    // Set only after the block was replaced, so a refusal leaves the old count beside the old
    // pixels.
    m_ElementCount = cubemapCount;
    return true;
}

bool CubemapArray::DeviceSupportsArray() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderRequireCubeArray) != 0;
}

void CubemapArray::UploadBlock(GfxDevice& device, int32_t deviceFormat)
{
    device.UploadTextureCubeArray(m_TextureID, m_Data.data, int32_t(m_Data.imageSize), m_Data.width, m_Data.width, m_ElementCount,
        deviceFormat, m_Data.mipCount, 0);
}

void CubemapArray::FillUploadCounts(AsyncUploadRequest& request) const
{
    request.cubeCount = m_ElementCount;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    // Only the cubemap count is stored; the height is taken from the width. The face count is
    // 64-bit because a damaged count such as 0x40000000 gives 6,442,450,944 faces, which the base
    // must see unwrapped to refuse.
    TransferArray(transfer, [&](int32_t width, int32_t& height, int64_t& imageCount) {
        int32_t cubemapCount = m_ElementCount;
        transfer.Transfer(cubemapCount, "m_CubemapCount", kNotEditableMask);
        height = width;
        imageCount = int64_t(cubemapCount) * 6;
    });
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
