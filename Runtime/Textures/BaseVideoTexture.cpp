// Video textures: the pixel buffer with its spare row, the device texture and its fixed sampling,
// the per-frame upload, the list of live video textures, and the table-driven colour conversions.
#include "Runtime/Textures/BaseVideoTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <algorithm>
#include <cstring>

namespace
{
// The list is made at the first call, so it does not depend on the order in which static objects
// are constructed. It holds plain pointers: OnLoaded adds an entry and CleanupBeforeDestroy takes
// it out, which has to happen before the object is deleted.
dynamic_array<BaseVideoTexture*>& LiveVideoTextures()
{
    static dynamic_array<BaseVideoTexture*> list(kMemTexture);
    return list;
}

VideoYUVTables BuildTables()
{
    VideoYUVTables t;
    for (int i = 0; i < 256; ++i)
    {
        // Arithmetic shifts: the entries round towards minus infinity.
        t.luma[i] = (298 * i - 4768) >> 8;
        // Each chroma constant is 128 times its factor less 128, half of one output step, so a
        // neutral sample gives exactly 0: 409 * 128 - 52224 = 128, and 128 >> 8 = 0. Luma has no
        // such half, so 235 gives 65262 >> 8 = 254.
        t.redFromV[i] = (409 * i - 52224) >> 8;
        t.greenFromV[i] = (208 * i - 26496) >> 8;
        t.greenFromU[i] = (100 * i - 12672) >> 8;
        t.blueFromU[i] = (516 * i - 65920) >> 8;
    }
    // The 1024 bytes are 384 zeros, the 256 byte values themselves and 384 times 255. The widest
    // sums the tables give are -19 - 258 = -277 and 278 + 256 = 534, both inside the padding;
    // larger factors would need this range checked again.
    std::memset(t.clampStorage, 0, 384);
    for (int i = 0; i < 256; ++i)
        t.clampStorage[384 + i] = uint8_t(i);
    std::memset(t.clampStorage + 640, 255, 384);
    return t;
}

bool IsPowerOfTwoSize(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Bytes R, G, B of one pixel from a luma sample and the pair's chroma contributions.
inline void WriteRGB(uint8_t* pixel, int32_t y, int32_t r, int32_t g, int32_t b, const uint8_t* clamp)
{
    pixel[0] = clamp[y + r];
    // Green is subtracted because both green tables rise with their chroma sample while the colour
    // falls.
    pixel[1] = clamp[y - g];
    pixel[2] = clamp[y + b];
}
}

const VideoYUVTables& GetVideoYUVTables()
{
    // A local static is initialised once even if several threads make the first call together.
    // OnLoaded makes that call early, so the first converted frame does not pay for the loop.
    static const VideoYUVTables tables = BuildTables();
    return tables;
}

const TypeRecord* BaseVideoTexture::GetTypeRecord()
{
    return &kTypeRecordBaseVideoTexture;
}

BaseVideoTexture::BaseVideoTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // Matches the 16 x 16 that the size members start with, until InitVideoMemory sets a real
    // size.
    SetTexelSize(1.0f / 16.0f, 1.0f / 16.0f);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // Inside a destructor this virtual call runs this class's version, not an override in a
    // derived class.
    ReleaseVideoMemory();
}

const dynamic_array<BaseVideoTexture*>& BaseVideoTexture::GetVideoTextures()
{
    return LiveVideoTextures();
}

void BaseVideoTexture::OnLoaded()
{
    dynamic_array<BaseVideoTexture*>& list = LiveVideoTextures();
    // A texture may be loaded more than once; the search keeps it from being listed twice.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    (void)GetVideoYUVTables();
}

void BaseVideoTexture::CleanupBeforeDestroy()
{
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(GetOwnTextureID());
    dynamic_array<BaseVideoTexture*>& list = LiveVideoTextures();
    auto found = std::find(list.begin(), list.end(), this);
    // A repeated cleanup finds no entry here and erases nothing.
    if (found != list.end())
        list.erase(found);
    Texture::CleanupBeforeDestroy();
}

void BaseVideoTexture::InitVideoMemory(int32_t width, int32_t height)
{
    // Only a warning: the texture is still made at the requested size.
    if ((!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height)) && GetGraphicsCaps().npotSupport == 0)
        WarningString(kVideoTextureNPOTWarning);
    m_Width = width;
    m_Height = height;
    SetTexelSize(width != 0 ? 1.0f / float(width) : 1.0f, height != 0 ? 1.0f / float(height) : 1.0f);
    if (m_KeepsPixelBuffer)
    {
        // Has to come before height + 1 below, which would overflow a signed 32-bit value.
        if (height == INT32_MAX)
        {
            ErrorString("integer overflow in addition");
            return;
        }
        // The product is taken in 64 bits and includes the spare row. 40000 x 30001 is 1200040000
        // pixels, which fits 32 bits, but its 4800160000 bytes do not, so pixels and bytes are
        // both tested. Negative sizes count as 0 here and are refused by the next test.
        const uint64_t pixels = uint64_t(uint32_t(width < 0 ? 0 : width)) * uint64_t(uint32_t(height + 1 < 0 ? 0 : height + 1));
        if (width < 0 || height < 0 || pixels > 0xFFFFFFFFull || pixels * 4u > 0xFFFFFFFFull || pixels * 4u > SIZE_MAX)
        {
            ErrorString("integer overflow in multiplication");
            return;
        }
        ReleaseVideoMemory();
        const size_t bytes = size_t(pixels * 4u);
        // An empty size still asks for 4 bytes, so that a null result means failure alone;
        // m_AllocatedBytes then stays 0.
        m_Allocation = KavriMallocAligned(bytes > 0 ? bytes : 4, GetMemoryLabel(), 16, __FILE__, __LINE__);
        if (m_Allocation == nullptr)
            return;
        m_AllocatedBytes = bytes;
        // The pixels start one row into the allocation. At 320 x 240 that is 1280 bytes into
        // 308480.
        m_ImageBuffer = static_cast<uint32_t*>(m_Allocation) + width;
        uint8_t black[4] = {0, 0, 0, 255};
        // Format 5 keeps alpha in byte 0, so opaque black is 255, 0, 0, 0 there and 0, 0, 0, 255
        // otherwise. The YCbCr conversion leaves alpha alone and relies on this fill.
        if (GetBufferTextureFormat() == 5)
        {
            black[0] = 255;
            black[3] = 0;
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(m_ImageBuffer);
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            std::memcpy(out + i * 4, black, 4);
        CreateDeviceTexture();
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoSamplingParameters();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // m_Allocation is what gets freed, since m_ImageBuffer points past the spare row. Clearing the
    // members makes a second call harmless and tells the other methods that there is no buffer.
    if (m_Allocation != nullptr)
        KavriFree(m_Allocation, GetMemoryLabel());
    m_Allocation = nullptr;
    m_ImageBuffer = nullptr;
    m_AllocatedBytes = 0;
}

int32_t BaseVideoTexture::GetDeviceFormat() const
{
    return TextureFormatToDeviceFormat(GetBufferTextureFormat(), GetActiveColorSpaceValue() != 0 ? 1 : 0);
}

void BaseVideoTexture::CreateDeviceTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_ImageBuffer == nullptr)
        return;
    const TextureID id = GetOwnTextureID();
    // The id is reused, so the texture it named before goes first; its size may differ.
    device->DeleteTexture(id);
    device->UploadTexture2D(id, 2, reinterpret_cast<const uint8_t*>(m_ImageBuffer), m_Width * m_Height * 4, m_Width, m_Height,
        GetDeviceFormat(), 1, 0);
    RegisterTextureID(id, this);
}

void BaseVideoTexture::ApplyVideoSamplingParameters()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    TextureSamplerRecord record{};
    // Sampling is the same for every video texture; only the colour space is read at the time of
    // the call.
    record.dimension = 2;
    record.filterMode = 1;
    record.wrapU = record.wrapV = record.wrapW = 1;
    record.anisoLevel = 1;
    record.mipBias = 0.0f;
    record.hasMipMaps = 0;
    record.colorSpace = GetActiveColorSpaceValue();
    record.comparisonMode = 2;
    device->SetTextureParams(GetOwnTextureID(), record);
}

void BaseVideoTexture::UploadInitialData()
{
    if (m_KeepsPixelBuffer)
    {
        CreateDeviceTexture();
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoSamplingParameters();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        // Without a buffer there is nothing to send. A texture that keeps none by choice still
        // counts as updated; one that should have a buffer does not.
        m_DidUpdateThisFrame = !m_KeepsPixelBuffer;
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTextureSubData2D(GetOwnTextureID(), reinterpret_cast<const uint8_t*>(m_ImageBuffer), m_Width * m_Height * 4, 0, 0, 0,
            m_Width, m_Height, GetDeviceFormat());
    m_DidUpdateThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageBuffer& destination, int32_t blitMode) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    // The source only describes the existing pixels, in their bottom-up row order; BlitFrom does
    // the work.
    ImageBuffer source;
    source.m_Format = TextureFormat(GetBufferTextureFormat());
    source.m_Width = m_Width;
    source.m_Height = m_Height;
    source.m_RowBytes = m_Width * 4;
    source.m_Data = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    destination.BlitFrom(source, blitMode);
    return true;
}

void BaseVideoTexture::ConvertYCbCr420Frame(const YCbCr420Frame& frame)
{
    if (m_ImageBuffer == nullptr || frame.u == nullptr || frame.y == nullptr || frame.v == nullptr)
        return;
    const VideoYUVTables& t = GetVideoYUVTables();
    const uint8_t* clamp = t.Clamp();
    // Format 4 has its colours in bytes 0 to 2, the others in bytes 1 to 3 behind alpha.
    const size_t rgb = GetBufferTextureFormat() == 4 ? 0 : 1;
    const ptrdiff_t rowBytes = ptrdiff_t(m_Width) * 4;
    // The buffer holds width x height pixels: a larger frame is cut to it.
    const int32_t width = std::min(frame.width, m_Width);
    const int32_t height = std::min(frame.height, m_Height);
    const ptrdiff_t yStride = frame.yStride;
    const ptrdiff_t uvStride = frame.uvStride;
    uint8_t* base = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    // Two picture rows share one chroma row, so both are written in one pass.
    for (int32_t i = 0; i < height; i += 2)
    {
        const bool pair = i + 1 < height;
        const uint8_t* y0 = frame.y + frame.offsetX + yStride * (frame.offsetY + i);
        const uint8_t* y1 = y0 + yStride;
        // Chroma has half the luma resolution, so the offsets are halved. With offsets (2, 2), a
        // luma stride of 8 and a chroma stride of 4, luma starts at byte 18 and chroma at byte 5.
        const ptrdiff_t chromaRow = (frame.offsetY / 2 + i / 2) * uvStride + frame.offsetX / 2;
        const uint8_t* u = frame.u + chromaRow;
        const uint8_t* v = frame.v + chromaRow;
        // Picture row 0 goes to the last buffer row. In the last pass over an odd buffer height,
        // out1 points into the spare row, and the pair flag prevents a write there.
        uint8_t* out0 = base + rowBytes * (m_Height - 1 - i) + rgb;
        uint8_t* out1 = out0 - rowBytes;
        for (int32_t j = 0; j < width; j += 2)
        {
            const int32_t r = t.redFromV[*v];
            const int32_t g = t.greenFromU[*u] + t.greenFromV[*v];
            const int32_t b = t.blueFromU[*u];
            // An odd width ends with one column alone: the pair's second pixel lies past the row.
            const bool second = j + 1 < width;
            WriteRGB(out0 + j * 4, t.luma[y0[j]], r, g, b, clamp);
            if (second)
                WriteRGB(out0 + (j + 1) * 4, t.luma[y0[j + 1]], r, g, b, clamp);
            if (pair)
            {
                WriteRGB(out1 + j * 4, t.luma[y1[j]], r, g, b, clamp);
                if (second)
                    WriteRGB(out1 + (j + 1) * 4, t.luma[y1[j + 1]], r, g, b, clamp);
            }
            u += frame.uvStep;
            v += frame.uvStep;
        }
    }
}

void BaseVideoTexture::ConvertYUYVFrame(const uint8_t* bytes, int32_t sourceWidth, int32_t sourceHeight)
{
    if (m_ImageBuffer == nullptr || bytes == nullptr || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const VideoYUVTables& t = GetVideoYUVTables();
    const uint8_t* clamp = t.Clamp();
    const int32_t rows = std::min(m_Height, sourceHeight);
    const int32_t columns = std::min(m_Width, sourceWidth);
    // Four bytes carry two pixels, so an odd last column is left as it was: 3 columns make 1
    // group. Taking the smaller width keeps both reads and writes inside their rows.
    const int32_t groups = columns > 1 ? columns / 2 : 0;
    const ptrdiff_t rowBytes = ptrdiff_t(m_Width) * 4;
    uint8_t* base = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    for (int32_t row = 0; row < rows; ++row)
    {
        const uint8_t* in = bytes + ptrdiff_t(sourceWidth) * 2 * row;
        uint8_t* out = base + rowBytes * (m_Height - 1 - row);
        for (int32_t k = 0; k < groups; ++k, in += 4, out += 8)
        {
            const int32_t r = t.redFromV[in[3]];
            const int32_t g = t.greenFromU[in[1]] + t.greenFromV[in[3]];
            const int32_t b = t.blueFromU[in[1]];
            // Alpha is written here, unlike in the YCbCr conversion, and the byte order is ARGB
            // whatever the buffer format.
            out[0] = 255;
            WriteRGB(out + 1, t.luma[in[0]], r, g, b, clamp);
            out[4] = 255;
            WriteRGB(out + 5, t.luma[in[2]], r, g, b, clamp);
        }
    }
}
