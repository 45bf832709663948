// PNG, JPEG and EXR encoding of image buffers and textures.
#include "Modules/ImageConversion/ImageEncoding.h"

#include "Runtime/Files/File.h"
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdlib>
#include <cstring>

#include <tinyexr.h>

namespace
{
    // The image itself when it is in the target format, else a converted copy the caller frees.
    bool ImageInFormat(const ImageBuffer& image, TextureFormat target, ImageBuffer& view, uint8_t*& owned)
    {
        // owned stays null when view merely aliases the caller's pixels, so the encoders free
        // owned and leave view.m_Data alone.
        owned = nullptr;
        if (image.m_Format == target)
        {
            view = image;
            return view.m_Data != nullptr;
        }
        view = ImageBuffer{};
        view.m_Format = TextureFormat::kNone;
        view.Reformat(image.m_Width, image.m_Height, target, true);
        owned = view.m_Data;
        // A null buffer after Reformat counts as a failed conversion: nothing is blitted and the
        // caller gets false with owned still null.
        if (owned == nullptr)
            return false;
        view.BlitFrom(image, 0);
        return true;
    }

    void ReportTextureError(const char* message, int32_t instanceID)
    {
        ReportLogEntry(message, 0, "", 0, kLogModeError, instanceID);
    }

    int EXRCompression(int flags)
    {
        // The float bit plays no part here: flags 1 gives no compression, while 6 carries both the
        // ZIP and RLE bits and returns at the ZIP test.
        if (flags & kEXRCompressZIP)
            return TINYEXR_COMPRESSIONTYPE_ZIP;
        if (flags & kEXRCompressRLE)
            return TINYEXR_COMPRESSIONTYPE_RLE;
        if (flags & kEXRCompressPIZ)
            return TINYEXR_COMPRESSIONTYPE_PIZ;
        return TINYEXR_COMPRESSIONTYPE_NONE;
    }
}

// Pixels go out with 8 bits per channel, plus a fourth channel when the source format has alpha,
// so a float image loses precision in the conversion.
bool EncodeToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& output)
{
    const TextureFormat target = TextureFormatHasAlpha(image.m_Format) ? TextureFormat::kRGBA32 : TextureFormat::kRGB24;
    ImageBuffer view;
    uint8_t* owned = nullptr;
    if (ImageInFormat(image, target, view, owned))
    {
        if (output.capacity() < 4096)
            output.reserve(4096);
        EncodePNG(view.m_Data, uint32_t(view.m_Width), uint32_t(view.m_Height), view.m_RowBytes, target, &output, AppendBytesToArray);
    }
    KAVRI_FREE(kMemNewDelete, owned);
    return !output.empty();
}

// The array is fresh, so a true answer from EncodeToPNG means this image produced bytes; otherwise
// no file is written.
bool SaveAsPNGFile(const ImageBuffer& image, const EngineString& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.reserve(4096);
    if (!EncodeToPNG(image, bytes))
        return false;
    return WriteWholeFile(bytes.data(), uint32_t(bytes.size()), path);
}

// JPEG has no alpha channel here: sources in other formats are converted to RGB24 and their alpha
// is dropped. The quality goes to the codec unchanged.
bool EncodeToJPG(const ImageBuffer& image, dynamic_array<uint8_t>& output, int quality)
{
    ImageBuffer view;
    uint8_t* owned = nullptr;
    if (ImageInFormat(image, TextureFormat::kRGB24, view, owned))
        EncodeJPEG(view.m_Data, uint32_t(view.m_Width), uint32_t(view.m_Height), view.m_RowBytes, quality, &output, AppendBytesToArray);
    KAVRI_FREE(kMemNewDelete, owned);
    return !output.empty();
}

// Gets a float view, splits its interleaved pixels into one plane per channel, describes the
// planes to tinyexr and copies the finished file into output. The exits after the conversion must
// release owned by hand.
bool EncodeToEXR(const ImageBuffer& image, dynamic_array<uint8_t>& output, int flags)
{
    const bool alpha = TextureFormatHasAlpha(image.m_Format);
    ImageBuffer view;
    uint8_t* owned = nullptr;
    // The two float formats are read in place without a copy; other formats are first converted to
    // RGBA or RGB floats, depending on alpha.
    const bool isFloat = image.m_Format == TextureFormat::kRGBAFloat || image.m_Format == TextureFormat::kRGBFloat;
    if (!ImageInFormat(image, isFloat ? image.m_Format : alpha ? TextureFormat::kRGBAFloat : TextureFormat::kRGBFloat, view, owned))
    {
        KAVRI_FREE(kMemNewDelete, owned);
        return false;
    }
    const int channels = alpha ? 4 : 3;
    const int viewChannels = view.m_Format == TextureFormat::kRGBAFloat ? 4 : 3;
    const size_t pixelCount = size_t(view.m_Width) * size_t(view.m_Height);
    // One block holds the planes back to back: a 256 by 128 image with four channels takes 32768 *
    // 4 * 4 = 524288 bytes, and plane 1 starts at float 32768.
    float* planes = static_cast<float*>(KAVRI_MALLOC(kMemTempAlloc, pixelCount * channels * sizeof(float)));
    if (planes == nullptr)
    {
        KAVRI_FREE(kMemNewDelete, owned);
        return false;
    }
    // The planes in the file's channel order A, B, G, R (A only with four channels); the top row first.
    float* plane[4];
    for (int c = 0; c < channels; ++c)
        plane[c] = planes + pixelCount * size_t(c);
    for (int32_t y = 0; y < view.m_Height; ++y)
    {
        // Image buffers keep the bottom row first, so rows are read in reverse: with height 4,
        // file row 0 comes from image row 3.
        const float* row = reinterpret_cast<const float*>(view.GetRowPtr(view.m_Height - 1 - y));
        for (int32_t x = 0; x < view.m_Width; ++x)
        {
            const float* pixel = row + size_t(x) * viewChannels;
            const size_t at = size_t(y) * size_t(view.m_Width) + size_t(x);
            // Reverses the channel order: with four channels plane 0 takes pixel[3] and plane 3
            // takes pixel[0]; with three, plane 0 takes pixel[2].
            for (int c = 0; c < channels; ++c)
                plane[c][at] = pixel[channels - 1 - c];
        }
    }
    EXRChannelInfo channelInfo[4];
    int pixelTypes[4];
    int requestedTypes[4];
    // Each letter must match the plane of the same index. EXR files keep channels in alphabetical
    // order, which is why the planes run backwards from RGBA.
    const char* const names = channels == 4 ? "ABGR" : "BGR";
    // Zeroing also terminates the names, as just the first character of each is set below.
    std::memset(channelInfo, 0, sizeof(channelInfo));
    for (int c = 0; c < channels; ++c)
    {
        channelInfo[c].name[0] = names[c];
        pixelTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
        // The pixel types describe the floats in memory and the requested types those in the file;
        // tinyexr converts to half while saving.
        requestedTypes[c] = (flags & kEXRFloat) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
    }
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channels;
    // The header and the image borrow stack arrays, which must live until the save returns.
    // tinyexr's own free functions would try to release them, so they must not be called on these
    // structs.
    header.channels = channelInfo;
    header.pixel_types = pixelTypes;
    header.requested_pixel_types = requestedTypes;
    header.compression_type = EXRCompression(flags);
    EXRImage exrImage;
    InitEXRImage(&exrImage);
    exrImage.num_channels = channels;
    exrImage.width = view.m_Width;
    exrImage.height = view.m_Height;
    unsigned char* images[4];
    for (int c = 0; c < channels; ++c)
        images[c] = reinterpret_cast<unsigned char*>(plane[c]);
    exrImage.images = images;
    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exrImage, &header, &memory, &error);
    if (size > 0 && memory != nullptr)
    {
        const size_t oldSize = output.size();
        output.resize_uninitialized(oldSize + size);
        std::memmove(output.data() + size, output.data(), oldSize);
        std::memcpy(output.data(), memory, size);
    }
    // tinyexr's buffers come from the C library.
    std::free(memory);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    KAVRI_FREE(kMemTempAlloc, planes);
    KAVRI_FREE(kMemNewDelete, owned);
    // A failed save gives size 0 and therefore false, even if output already held bytes.
    return size > 0 && !output.empty();
}

bool EncodeTextureTo(Texture2D& texture, dynamic_array<uint8_t>& output, int kind, int option)
{
    const int32_t id = texture.GetInstanceID();
    const TextureFormat format = texture.GetTextureFormat();
    // Block-compressed data has no plain pixel rows for the encoders to read, so it is refused
    // before the image is fetched.
    if (IsCompressedTextureFormat(format))
    {
        ReportTextureError("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", id);
        return false;
    }
    ImageBuffer image;
    if (!texture.GetWritableImage(image, 0, 0))
    {
        ReportTextureError("Unable to retrieve image reference", id);
        return false;
    }
    bool encoded = false;
    const char* name = "PNG";
    switch (kind)
    {
        case kImageEncodingPNG:
            encoded = EncodeToPNG(image, output);
            break;
        case kImageEncodingJPG:
            name = "JPG";
            encoded = EncodeToJPG(image, output, option);
            break;
        // A kind other than PNG or JPG lands here. The HDR refusal logs its own message and
        // returns at once, so the general failure message below is not logged as well.
        default:
            name = "EXR";
            if (!IsHDRTextureFormat(format))
            {
                ReportTextureError("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.", id);
                return false;
            }
            encoded = EncodeToEXR(image, output, option);
            break;
    }
    if (!encoded)
    {
        // The names have three letters each, so the text needs 24 bytes with its terminator and
        // fits the buffer.
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to encode to %s", name);
        ReportTextureError(message, 0);
        return false;
    }
    return true;
}
