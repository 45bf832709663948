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

namespace
{
    // Ties the class to its type record and supplies what a list of slices adds to ArrayTexture: a
    // range check on the slice count, one device call for the whole block, and the stored height
    // and depth. InitTexture runs the size and format checks first, then the slice check, then
    // replaces the block. The slice count it records last is what the upload, the streamed request
    // and the stored form read.
    Object* ProduceTexture2DArray(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(Texture2DArray, label)(label, mode); }

    // The call runs during static initialisation; the constant only gives it a place to run.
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
    if (!CheckCreation(width, height, format))
        return false;
    const int32_t maxSlices = GetGraphicsCaps().maxTextureArraySlices;
    // With 256 as the device's limit, 1 to 256 pass, while 0 and 257 are logged and refused before
    // the block is touched.
    if (depth < 1 || depth > maxSlices)
    {
        ReportError(Format("Texture2DArray has out of range depth (got %i max supported %i)", depth, maxSlices), GetInstanceID());
        return false;
    }
    // An 8 x 4 array with mip maps gets 4 levels: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    const int32_t mipCount = mipmap ? ComputeMipLevelCount(width, height, 1) : 1;
    if (!ReplaceBlock(width, height, depth, format, mipCount))
        return false;
    // Set only once the block was replaced, so a refusal leaves the count matching the old block.
    m_ElementCount = depth;
    return true;
}

bool Texture2DArray::DeviceSupportsArray() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderRequire2DArray) != 0;
}

void Texture2DArray::UploadBlock(GfxDevice& device, int32_t deviceFormat)
{
    // The size passed is that of one slice, with the slice count beside it: 128 bytes for 8 x 4
    // texels of 4 bytes.
    device.UploadTexture2DArray(m_TextureID, m_Data.data, int32_t(m_Data.imageSize), m_Data.width, m_Data.height, m_ElementCount, deviceFormat,
        m_Data.mipCount, 0);
}

void Texture2DArray::FillUploadCounts(AsyncUploadRequest& request) const
{
    request.depth = m_ElementCount;
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    // A depth that is read leaves through imageCount; the callback itself does not change
    // m_ElementCount. Height before depth is the stored order.
    TransferArray(transfer, [&](int32_t, int32_t& height, int64_t& imageCount) {
        int32_t depth = m_ElementCount;
        transfer.Transfer(height, "m_Height", kNotEditableMask);
        transfer.Transfer(depth, "m_Depth", kNotEditableMask);
        imageCount = depth;
    });
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
