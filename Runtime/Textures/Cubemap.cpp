// Cubemap: creation checks, face-by-face mip rebuilding, the cube upload at once or streamed, seam
// smoothing and the stored form.
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Images/CubeMapFilter.h"
#include "Runtime/Images/CubeMapGeometry.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Images/MipMaps.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace
{
    // Holds six square faces as one block of pixels and moves that block between disk, CPU and
    // device. InitTexture checks the size and leaves the allocation to Texture2D, always with six
    // images. RebuildMipMaps and SmoothEdges then edit the CPU copy in place, each calling
    // EnsureUniquePixelData before it touches pixels, and UploadTexture hands the block to the
    // device, unpacking crunched data first. FillUploadCommand describes the same faces for a
    // streamed upload instead. Both upload paths force clamped wrapping, whatever was set or
    // stored before. Static initializers register the class and the job runner for cube filtering.
    Object* ProduceCubemap(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(Cubemap, label)(label, mode); }

    // The flag exists so that the call runs during static initialization, which ties the factory
    // and the object size to the type record.
    const bool s_CubemapFunctions = SetEngineClassFunctions(kTypeRecordCubemap, ProduceCubemap, sizeof(Cubemap));

    // Cube convolution spreads each face's rows over the job workers and waits for them.
    void RunCubeFilterBatchOnJobs(CubeFilterJobFunction function, void* userData, int32_t count)
    {
        // Without a job queue the indices run here one after another. Either way the function
        // returns only when the whole batch is done, so userData may live on the caller's stack.
        if (!HasJobQueue())
        {
            for (int32_t i = 0; i < count; ++i)
                function(userData, unsigned(i));
            return;
        }
        JobFence fence;
        ScheduleJobBatch(fence, function, userData, count, nullptr, kJobFlagPriority);
        // The wait must stay: the jobs use userData, which belongs to the caller, and the fence is
        // a local.
        WaitForJobFence(fence);
    }

    const bool s_CubeFilterRunner = [] {
        SetCubeFilterBatchRunner(RunCubeFilterBatchOnJobs);
        return true;
    }();

    void ReportError(const char* message, int32_t line, int32_t instanceID)
    {
        ReportLogEntry(message, 0, "", line, kLogModeError, instanceID);
    }

    // Subtracting one flips the lowest set bit and those below it, so a single set bit leaves
    // nothing: 8 & 7 is 0, while 6 & 5 is 4. Zero passes as well.
    bool IsPow2(int32_t v) { return (v & (v - 1)) == 0; }

    // The wrap value for clamping, used both for the sampler settings and for reading and writing
    // single pixels.
    constexpr int32_t kClampWrap = 1;
}

const TypeRecord* Cubemap::GetTypeRecord()
{
    return &kTypeRecordCubemap;
}

Cubemap::Cubemap(MemLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    // One entry for each face. The accessors check against the list's own length rather than six,
    // because Transfer can replace the list when an object is loaded.
    m_SourceTextures.resize_initialized(6);
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t, int32_t mipCount,
    void* nativeTexture, int32_t dimension)
{
    const int32_t id = GetInstanceID();
    // The device is asked separately for textures with and without mips, so a 100 x 100 cube with
    // one level may pass where its mipped form does not. This check comes first: 100 x 64 on a
    // device without such support reports the size, not the shape.
    if ((!IsPow2(width) || !IsPow2(height)) && !DeviceSupportsNPOT(mipCount > 1))
    {
        ReportError("NPOT Cubemaps are not supported", 32, id);
        return false;
    }
    if (width != height)
    {
        ReportError("Cubemap faces must be square", 37, id);
        return false;
    }
    // The caller's image count is ignored and six is passed in its place. The width stands for
    // both sides, which are equal by now.
    return Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture, dimension);
}

void Cubemap::RebuildMipMaps()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetTextureFormat();
    const int32_t id = GetInstanceID();
    // Mip building averages single texels, which compressed blocks do not expose.
    if (IsCompressedTextureFormat(format))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported", 221, id);
        return;
    }
    if (m_TexData == nullptr || m_TexData->m_ImageCount != 6)
    {
        ReportError("Cubemap must have 6 faces", 226, id);
        return;
    }
    // The block reference is taken after this call, so that it names the block this texture owns
    // alone and writes below do not reach another holder.
    EnsureUniquePixelData();
    SharedTextureData& block = *m_TexData;
    // A block whose faces do not fit its bytes is left alone, and so is one whose face cannot hold
    // the width x width chain built below (faces not square: only a damaged file gives those).
    const int32_t mipCount = std::max(block.m_MipCount, 1);
    // The sums are done in 64 bits, since six large faces can pass the 32-bit range. For 4 x 4
    // RGBA32 with three levels a chain takes 64 + 16 + 4 = 84 bytes, so the image size must be at
    // least 84 and the block at least six times the image size.
    if (block.m_ImageSize < 0 || int64_t(block.m_ImageSize) * 6 > int64_t(block.GetDataSize()) ||
        ComputeMipChainByteSize64(block.m_Width, block.m_Width, block.m_Format, mipCount) > int64_t(block.m_ImageSize))
        return;
    // Faces lie m_ImageSize bytes apart, each with its full chain, so with 84-byte faces the last
    // one starts at byte 420.
    for (int32_t face = 0; face < 6; ++face)
        CreateMipMaps(block.GetData() + int64_t(face) * block.m_ImageSize, block.m_Width, block.m_Width, 1, block.m_Format, mipCount);
}

void Cubemap::UploadTexture(bool)
{
    // Reporting and refusing are separate. Faces that are not square, or a seventh image, are
    // reported and the upload still goes on; only a missing block or fewer than six images stops
    // it.
    const bool sixImages = m_TexData != nullptr && m_TexData->m_ImageCount >= 6;
    if (GetDataWidth() != GetDataHeight() || m_TexData == nullptr || m_TexData->m_ImageCount != 6)
        ReportError("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", 71, 0);
    if (!sixImages)
        return;
    EnsureUniquePixelData();
    SharedTextureData* block = m_TexData;
    TextureFormat format = block->m_Format;
    const uint8_t* data = block->GetData();
    int32_t faceSize = block->m_ImageSize;
    // This hold keeps the pixels alive while the device uses them. Each way out has to give it up:
    // the early returns do so directly, the finished upload through the device.
    RetainSharedTextureData(block);
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
    {
        ReleaseSharedTextureData(block);
        return;
    }
    const int32_t size = GetDataWidth();
    // A crunched block is one stream for all the faces, so its image size is already the total.
    // Otherwise the total is six faces, multiplied in 64 bits first.
    uint32_t total = IsCrunchedTextureFormat(format) ? uint32_t(faceSize) : uint32_t(6 * int64_t(faceSize));
    const int32_t colorSpace = GetActiveColorSpaceValue();
    void* unpacked = nullptr;
    uint32_t uploadFlags = 1;
    if (IsCrunchedTextureFormat(format))
    {
        unpacked = DecompressCrunchedTexture(data, total, format, GetMipmapCount(), size, GetDataHeight(), 6, kMemTempAlloc);
        if (unpacked == nullptr)
        {
            ReportError("Decrunching failed.", 90, GetInstanceID());
            ReleaseSharedTextureData(block);
            return;
        }
        data = static_cast<const uint8_t*>(unpacked);
        // After unpacking, total is the size of the unpacked data: 504 bytes give faces of 84.
        faceSize = int32_t(total / 6);
        // Flag 1 goes with pixels from the retained block, 0 with the temporary buffer, which is
        // freed as soon as the upload call returns.
        uploadFlags = 0;
    }
    device->UploadTextureCube(m_TextureID, data, faceSize, size, TextureFormatToDeviceFormat(ToInt(format), colorSpace == 1 ? 1 : 0),
        GetMipmapCount(), uploadFlags);
    if (unpacked != nullptr)
        KAVRI_FREE(kMemTempAlloc, unpacked);
    device->ReleaseSharedTextureData(block);
    RegisterTextureID(m_TextureID, this);
    // Set before ApplySettings, so that the device gets clamping even if the texture was set to
    // repeat.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kClampWrap;
    ApplySettings();
    m_Uploaded = true;
    device->SetTextureName(m_TextureID, GetName());
    // Comes last, because everything above may still need the pixels. The extra hold on the block
    // has already been passed to the device.
    if (!m_IsReadable)
        ReleasePixelData();
}

void Cubemap::FillUploadCommand(AsyncUploadRequest& request, int32_t)
{
    request.format = m_TextureFormat;
    request.path = m_StreamData.path;
    request.fileOffset = m_StreamData.offset;
    request.faceSize = uint32_t(m_CompleteImageSize);
    // Widened before multiplying so that the product does not overflow a signed 32-bit value: six
    // chains of 84 bytes make 504.
    request.dataSize = uint32_t(int64_t(m_CompleteImageSize) * m_ImageCount);
    request.imageCount = 1;
    request.width = m_Width;
    request.height = m_Height;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kClampWrap;
    // The packed settings are rebuilt from the request's own values, with only the three wrap
    // modes replaced.
    request.packed = PackUploadSettings(request.GetMipCount(), request.GetAnisoLevel(), request.GetDimension(), request.GetUsageMode(),
        request.GetFilterMode(), kClampWrap, kClampWrap, kClampWrap);
    if (HasMipMap())
        request.flags |= kUploadHasMipMaps;
    // Set when the request is filled in, not when the streamed data arrives.
    m_Uploaded = true;
}

// Each level is decoded into float buffers, blended across the seams of all six faces together,
// and written back. A level with an unreadable face is left unchanged, and the loop goes on to the
// next one.
void Cubemap::SmoothEdges(int32_t width)
{
    EnsureUniquePixelData();
    if (!HasMipMap() || width == 0)
        return;
    const int32_t id = GetInstanceID();
    const int32_t n = m_Width;
    // Faces that cannot be read (no pixel data, or not square as a cube's faces are, which only a
    // damaged file gives) need no buffers: each level just reports, and nothing is sized or read
    // from a width the faces do not have.
    if (m_TexData == nullptr || m_Height != n)
    {
        for (int32_t m = 0; m < GetMipmapCount(); ++m)
            ReportError("Can't draw into cubemap", 283, id);
        return;
    }
    // Four floats a texel, sized for the top level and reused by the smaller ones: a 64 x 64 face
    // needs 65,536 bytes.
    const size_t faceBytes = size_t(n) * size_t(n) * 16;
    float* buffers[6] = {};
    // An empty face counts as a failed allocation. The loop stops at the first buffer it cannot
    // get, and the entries after it stay null.
    bool allocated = n > 0;
    for (int32_t f = 0; f < 6 && allocated; ++f)
    {
        buffers[f] = static_cast<float*>(KavriMalloc(faceBytes, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        allocated = buffers[f] != nullptr;
    }
    if (!allocated)
    {
        ReportError("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", 264, id);
        for (float* buffer : buffers)
            KAVRI_FREE(kMemDefault, buffer);
        return;
    }
    // For any other colour space value the faces are still fetched, but no texel is read, blended
    // or written.
    const bool readWrite = m_ColorSpace == 0 || m_ColorSpace == 1;
    const bool gamma = m_ColorSpace == 1;
    const int32_t mipCount = GetMipmapCount();
    for (int32_t m = 0; m < mipCount; ++m)
    {
        // Halves per level and stops at one: a width of 8 gives 8, 4, 2, 1.
        const int32_t s = std::max(1, n >> m);
        CubeSurface faces[6];
        ImageBuffer images[6];
        bool got[6] = {};
        for (int32_t f = 0; f < 6; ++f)
        {
            faces[f].width = faces[f].height = uint32_t(s);
            faces[f].channelCount = 4;
            faces[f].pixels = buffers[f];
        }
        for (int32_t f = 0; f < 6; ++f)
        {
            if (!GetWritableImage(images[f], f, m))
            {
                ReportError("Can't draw into cubemap", 283, id);
                // Leaving at the first bad face gives one report a level; the faces after it keep
                // got at false.
                break;
            }
            got[f] = true;
            if (!readWrite)
                continue;
            for (int32_t y = 0; y < s; ++y)
                for (int32_t x = 0; x < s; ++x)
                {
                    ColorRGBAf c = GetImagePixel(images[f].m_Data, images[f].m_Width, images[f].m_Height, images[f].m_Format,
                        kClampWrap, kClampWrap, x, y);
                    // Gamma texels are blended in linear space and converted back when written.
                    // Alpha is never converted.
                    if (gamma)
                    {
                        c.r = GammaToLinearSpace(c.r);
                        c.g = GammaToLinearSpace(c.g);
                        c.b = GammaToLinearSpace(c.b);
                    }
                    // Rows are packed by this level's width, not the top level's: with s = 4,
                    // texel (2, 1) starts at float (4 + 2) * 4 = 24.
                    float* texel = buffers[f] + (size_t(y) * s + x) * 4;
                    texel[0] = c.r;
                    texel[1] = c.g;
                    texel[2] = c.b;
                    texel[3] = c.a;
                }
        }
        // Without every face read the buffers hold stale texels: the level stays as it is.
        const bool complete = readWrite && std::all_of(got, got + 6, [](bool b) { return b; });
        if (complete)
            FixupCubeEdges(faces, kCubeEdgeFixupPullHermite, width);
        // Runs for an incomplete level too, since the surfaces must let go of the shared buffers
        // before they are destroyed at the end of the level.
        for (int32_t f = 0; f < 6; ++f)
        {
            // The buffers are the texture's own, not the surfaces'.
            faces[f].pixels = nullptr;
            if (!complete)
                continue;
            for (int32_t y = 0; y < s; ++y)
                for (int32_t x = 0; x < s; ++x)
                {
                    const float* texel = buffers[f] + (size_t(y) * s + x) * 4;
                    ColorRGBAf c(texel[0], texel[1], texel[2], texel[3]);
                    if (gamma)
                    {
                        c.r = LinearToGammaSpace(c.r);
                        c.g = LinearToGammaSpace(c.g);
                        c.b = LinearToGammaSpace(c.b);
                    }
                    images[f].SetPixel(x, y, kClampWrap, kClampWrap, c);
                }
        }
    }
    for (float* buffer : buffers)
        KAVRI_FREE(kMemDefault, buffer);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base fields come first; this order is the stored layout, so changing it breaks data
    // already written.
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

bool Cubemap::SetSourceTexture(int32_t face, int32_t instanceID)
{
    if (face < 0 || size_t(face) >= m_SourceTextures.size())
    {
        ReportError(Format("Cubemap source texture face %d is out of range (%d faces)", face, int32_t(m_SourceTextures.size())).c_str(), 0,
            GetInstanceID());
        return false;
    }
    // The id is stored as given, without checking that it names a Texture2D.
    m_SourceTextures[face] = PPtr<Texture2D>(instanceID);
    return true;
}

int32_t Cubemap::GetSourceTexture(int32_t face) const
{
    if (face < 0 || size_t(face) >= m_SourceTextures.size())
    {
        ReportError(Format("Cubemap source texture face %d is out of range (%d faces)", face, int32_t(m_SourceTextures.size())).c_str(), 0,
            GetInstanceID());
        return 0;
    }
    return m_SourceTextures[face].GetInstanceID();
}
