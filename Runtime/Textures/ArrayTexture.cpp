// The share of the array texture classes: block lifetime, upload, readability and the streamed
// request.
#include "Runtime/Textures/ArrayTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // Passes the object's instance ID along with the message, so a logged refusal can be tied to
    // the texture it came from.
    void ReportError(const EngineString& message, int32_t instanceID) { ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, instanceID); }
}

ArrayTexture::~ArrayTexture()
{
    // After CleanupBeforeDestroy has run, m_Uploaded is already false, so only the CPU block is
    // left to release here.
    DiscardData();
}

void ArrayTexture::CleanupBeforeDestroy()
{
    DeleteDeviceTexture();
    Texture::CleanupBeforeDestroy();
}

void ArrayTexture::OnLoaded()
{
    const int32_t mode = GetAwakeModeInProgress();
    // With no CPU block and no mode bit set other than 4, nothing is uploaded. Otherwise a
    // streamed upload is finished first, and the direct upload runs only when FinishStreamedUpload
    // returns false.
    if ((mode & ~4) != 0 || m_Data.data != nullptr)
        if (!FinishStreamedUpload())
            UploadTexture();
}

void ArrayTexture::PostRead()
{
    QueueStreamedUpload(0, GetMipmapCount());
}

void ArrayTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool ArrayTexture::CanReloadData() const
{
    // The pixels can come back from the CPU block, or from storage when the object is persistent.
    return m_Data.data != nullptr || IsPersistent();
}

void ArrayTexture::UnloadFromDevice(bool forceUnloadAll)
{
    // A texture changed by MakeNoLongerReadable may have its only pixels on the device, so an
    // unforced unload keeps it.
    if (!m_MadeUnreadable || forceUnloadAll)
        DeleteDeviceTexture();
}

void ArrayTexture::ReloadToDevice()
{
    // An unforced unload left such a texture on the device, so there is nothing to restore.
    if (m_MadeUnreadable)
        return;
    if (!ReloadFromDiskIfDataMissing(m_Data.data, m_IsReadable))
        UploadTexture();
}

bool ArrayTexture::ExtractImage(ImageBuffer& destination, int32_t blitMode) const
{
    // Image 0, level 0; a null pointer means there are no pixels to give, and the destination
    // stays untouched.
    uint8_t* top = m_Data.Level(0, 0);
    if (top == nullptr)
        return false;
    ImageBuffer source;
    source.m_Format = TextureFormat(m_Data.format);
    source.m_Width = m_Data.width;
    source.m_Height = m_Data.height;
    // Rows are taken as tightly packed: 256 pixels of 4 bytes give 1024 bytes a row.
    source.m_RowBytes = GetTextureFormatBytesPerPixel(source.m_Format) * m_Data.width;
    // The source borrows the block's memory without copying it, so the block must stay in place
    // until the blit returns.
    source.m_Data = top;
    destination.BlitFrom(source, blitMode);
    return true;
}


void ArrayTexture::RebuildMipMaps()
{
    if (m_Data.mipCount == 1 || m_Data.data == nullptr)
        return;
    // A failed rebuild is only reported. Apply still uploads the block afterwards.
    if (!m_Data.RebuildMipMaps())
        ReportError(EngineString(GetCompressedRebuildMessage()), GetInstanceID());
}

void ArrayTexture::Apply(bool updateMipmaps)
{
    // The rebuild has to come before the upload, both so that the new levels reach the device and
    // because UploadTexture drops the CPU block of an unreadable texture.
    if (updateMipmaps)
        RebuildMipMaps();
    UploadTexture();
}

void ArrayTexture::MakeNoLongerReadable()
{
    // Only flags change here; the block stays until the next UploadTexture discards it.
    // m_MadeUnreadable is kept apart from m_IsReadable because a texture merely stored as
    // unreadable may still be unloaded and reloaded.
    m_IsReadable = false;
    m_MadeUnreadable = true;
}

void ArrayTexture::UploadTexture()
{
    // Returning here leaves m_Uploaded and any earlier device texture as they were.
    if (!DeviceSupportsArray() || m_Data.data == nullptr || m_Data.imageSize == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The format is first looked up with a flag taken from the active colour space; a result of 0
    // means no match, and the lookup is repeated with the flag at 0.
    int32_t deviceFormat = TextureFormatToDeviceFormat(m_Data.format, GetActiveColorSpaceValue() == 1 ? 1 : 0);
    if (deviceFormat == 0)
        deviceFormat = TextureFormatToDeviceFormat(m_Data.format, 0);
    UploadBlock(*device, deviceFormat);
    RegisterTextureID(m_TextureID, this);
    ApplySettings();
    device->SetTextureName(m_TextureID, GetName());
    m_Uploaded = true;
    // The block may go only after UploadBlock has used it. Later calls then stop at the null data
    // test above.
    if (!m_IsReadable)
        m_Data.Discard();
}

void ArrayTexture::DiscardData()
{
    m_Data.Discard();
    // UploadTexture also refuses a zero image size, so the emptied block cannot be uploaded.
    m_Data.imageSize = 0;
    DeleteDeviceTexture();
}

void ArrayTexture::DeleteDeviceTexture()
{
    // The flag makes repeated calls do nothing, which lets the destructor, unloading and
    // replacement all call this freely. It is cleared even when no device exists any more.
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TextureID);
    m_Uploaded = false;
}

void ArrayTexture::FillUploadCommand(AsyncUploadRequest& request, int32_t)
{
    const TextureFormat f = TextureFormat(m_Data.format);
    request.format = m_Data.format;
    request.path = m_StreamData.path;
    request.fileOffset = m_StreamData.offset;
    request.elementSize = m_Data.imageSize;
    request.width = m_Data.width;
    request.height = m_Data.height;
    request.imageCount = GetImageCount();
    FillUploadCounts(request);
    // A crunched image's size does not follow from its dimensions, so the stored size is used.
    // Otherwise it is one mip chain times the image count: 4x4 at 4 bytes a pixel with 3 levels is
    // 64 + 16 + 4 = 84 bytes, or 504 for 6 images.
    if (IsCrunchedTextureFormat(f))
        request.dataSize = m_StreamData.size;
    else
        request.dataSize = uint32_t(ComputeMipChainByteSize64(m_Data.width, m_Data.height, f, m_Data.mipCount) * GetImageCount());
    if (HasMipMap())
        request.flags |= kUploadHasMipMaps;
    // Set when the request is filled, not when the upload ends, so from here on
    // DeleteDeviceTexture will delete m_TextureID.
    m_Uploaded = true;
}


bool ArrayTexture::CheckCreation(int32_t width, int32_t height, int32_t format) const
{
    const int32_t id = GetInstanceID();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const char* name = GetScriptClassName();
    if (!DeviceSupportsArray())
    {
        ReportError(Format("%s is not supported on this platform/GPU", name), id);
        return false;
    }
    if (!IsValidTextureFormat(TextureFormat(format)))
    {
        ReportError(Format("Invalid texture format (%i) for %s", format, name), id);
        return false;
    }
    // Both ends are allowed: 1 and maxTextureSize itself pass.
    if (width < 1 || width > caps.maxTextureSize)
    {
        ReportError(Format("%s has out of range width (got %i max supported %i)", name, width, caps.maxTextureSize), id);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ReportError(Format("%s has out of range height (got %i max supported %i)", name, height, caps.maxTextureSize), id);
        return false;
    }
    return true;
}

bool ArrayTexture::ReplaceBlock(int32_t width, int32_t height, int32_t imageCount, int32_t format, int32_t mipCount)
{
    const EngineString tooLarge = Format("%s is too large; only support up to 2GB sizes", GetScriptClassName());
    // Create comes first, so the device texture is deleted only once the new block exists.
    // m_ElementCount is not touched here, and the caller must keep it in step because CheckedImage
    // takes its bounds from it.
    if (!m_Data.Create(width, height, imageCount, format, mipCount, tooLarge.c_str(), GetInstanceID()))
        return false;
    DeleteDeviceTexture();
    SetMipCount(mipCount);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

int32_t ArrayTexture::CheckedImage(int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    const int32_t id = GetInstanceID();
    const char* name = GetArrayClassName();
    const int32_t faces = GetFacesPerElement();
    const int32_t elements = m_ElementCount;
    if (m_Data.data == nullptr)
    {
        ReportError(Format("%s has no data", name), id);
        return -1;
    }
    // The unsigned comparison also catches negative faces, as -1 becomes 4294967295. With one face
    // per element the argument is ignored.
    if (faces > 1 && uint32_t(face) >= uint32_t(faces))
    {
        ReportError(Format("Invalid %s face %i", name, face), id);
        return -1;
    }
    if (arrayElement < 0 || arrayElement >= elements)
    {
        ReportError(Format("Invalid %s array element (has %i elements, got index %i)", name, elements, arrayElement), id);
        return -1;
    }
    if (mipLevel < 0 || mipLevel >= m_Data.mipCount)
    {
        ReportError(Format("Invalid %s mip level (has %i mips, got mip %i)", name, m_Data.mipCount, mipLevel), id);
        return -1;
    }
    // Images lie element by element, with the faces of one element together: element 3, face 2 of
    // a cubemap array is image 3 * 6 + 2 = 20.
    return arrayElement * faces + (faces > 1 ? face : 0);
}

void ArrayTexture::SetImagePixels(const ColorRGBAf* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    // An empty request returns silently, before any index is checked or reported.
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels(image, mipLevel, colors, count);
}

void ArrayTexture::SetImagePixels32(const ColorRGBA32* colors, int32_t count, int32_t face, int32_t arrayElement, int32_t mipLevel)
{
    if (colors == nullptr || count == 0)
        return;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    if (image >= 0)
        m_Data.SetPixels32(image, mipLevel, colors, count, GetInstanceID());
}

bool ArrayTexture::GetImagePixels(int32_t count, ColorRGBAf* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    // A refused index (-1) ends the test before the block is read, so the caller gets false and
    // the output is not written.
    return image >= 0 && m_Data.GetPixels(image, mipLevel, count, out, GetInstanceID());
}

bool ArrayTexture::GetImagePixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t arrayElement, int32_t mipLevel) const
{
    if (count == 0 || out == nullptr)
        return false;
    const int32_t image = CheckedImage(face, arrayElement, mipLevel);
    return image >= 0 && m_Data.GetPixels32(image, mipLevel, count, out, GetInstanceID());
}
