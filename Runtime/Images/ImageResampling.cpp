// Resampling blits and the conversions built on the blitter. The resampler is stb_image_resize's
// first interface, instantiated here alone with its work memory on the temporary label; HDR
// images are reduced by our own separable pass, since the library's filter table is fixed.
#include "Runtime/Images/ImageResampling.h"

#include "Runtime/Images/ImageFill.h"
#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
// Resizes images and converts them between pixel formats. BlitImage is the centre: plain modes go
// straight to the blitter, while the resample mode picks a format the resampler can filter,
// converts into temporaries where needed, resizes, and converts back. ResampleImage then chooses
// between the library and the separate HDR reduction. The conversion helpers wrap raw pointers in
// ImageBuffer descriptions and reuse BlitImage, and the last functions edit the channels of 32-bit
// pixels in place. Work memory uses the temporary label, whereas converted images use
// kMemNewDelete, and each must be freed under its own label.
void* ResizeAllocate(size_t size)
{
    return KavriMalloc(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}
void ResizeFree(void* p)
{
    KavriFree(p, kMemTempAlloc);
}
}

// These must be defined before the library header is included, because its implementation picks
// them up there. The context argument is discarded; LibraryResize passes null for it.
#define STBIR_MALLOC(size, context) ((void)(context), ResizeAllocate(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResizeFree(pointer))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{
// Describes pixels as the library wants them: channel count, index of the alpha channel or -1 for
// none, and whether channels are floats or bytes.
struct ResamplerFormat
{
    int32_t format, channels, alphaChannel;
    bool isFloat;
};

const ResamplerFormat kResamplerFormats[] = {
    {1, 1, 0, false}, {3, 3, -1, false}, {4, 4, 3, false}, {5, 4, 0, false}, {6, 4, 0, true},
    {8, 3, -1, false}, {14, 4, 3, false}, {20, 4, 3, true}, {23, 3, -1, true},
};
// Search order for SelectResampleFormat, where the first match wins. With 3 and 4 as the pair, 3
// is chosen, so no alpha channel is filtered that one side lacks.
const int32_t kIntermediateOrder[] = {1, 3, 8, 4, 14, 5, 23, 6, 20};

const ResamplerFormat* FindResamplerFormat(TextureFormat format)
{
    for (const ResamplerFormat& entry : kResamplerFormats)
        if (entry.format == int32_t(format))
            return &entry;
    return nullptr;
}

// The Mitchell cubic, scaled by 18. Both pieces give 1/18 at x = 1 and the outer one reaches 0 at
// x = 2, so the curve has no jumps; between them it dips slightly below zero.
float Mitchell(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (16.0f + x * x * (21.0f * x - 36.0f)) / 18.0f;
    if (x < 2.0f)
        return (32.0f + x * (-60.0f + x * (36.0f - 7.0f * x))) / 18.0f;
    return 0.0f;
}

// For images made by ImageBuffer::Allocate. Copies of an ImageBuffer can point at the same pixels,
// so call this just for the one that allocated them.
void FreeTemporary(ImageBuffer& image)
{
    KavriFree(image.m_Data, kMemNewDelete);
    image.m_Data = nullptr;
}

// Runs the library on the axes it filters: widthFilter / heightFilter are its filter numbers.
void LibraryResize(const ImageBuffer& source, ImageBuffer& destination, const ResamplerFormat* format, bool sRGB,
    stbir_filter widthFilter, stbir_filter heightFilter)
{
    // The premultiplied flag makes the library filter colour channels as they are, without
    // weighting them by alpha. Strides are in bytes, and samples beyond an edge repeat the edge
    // pixel.
    stbir_resize(source.m_Data, source.m_Width, source.m_Height, source.m_RowBytes, destination.m_Data, destination.m_Width,
        destination.m_Height, destination.m_RowBytes, format != nullptr && format->isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8,
        format != nullptr ? format->channels : -1, format != nullptr ? format->alphaChannel : -1, STBIR_FLAG_ALPHA_PREMULTIPLIED,
        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, widthFilter, heightFilter, sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}

// HDR images: the reducing axes through our own pass, the enlarging ones through the library's
// cubic B-spline with a box of scale 1 (the identity) on the other axis.
void ResampleHDR(const ImageBuffer& source, ImageBuffer& destination, const ResamplerFormat& format)
{
    const int32_t channels = format.channels;
    // Intermediate with the final width and the source height: rows are resized into it first,
    // then its columns into the destination.
    ImageBuffer wide;
    wide.InitWithoutData(destination.m_Width, source.m_Height, source.m_Format);
    wide.m_Data = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, size_t(wide.m_Width) * size_t(wide.m_Height) * size_t(channels) * 4));
    // With no memory for the intermediate, the destination keeps its previous contents.
    if (wide.m_Data == nullptr)
        return;
    wide.m_RowBytes = wide.m_Width * channels * 4;
    if (destination.m_Width < source.m_Width)
    {
        for (int32_t y = 0; y < source.m_Height; ++y)
        {
            const float* in = reinterpret_cast<const float*>(source.GetRowPtr(y));
            float* out = reinterpret_cast<float*>(wide.GetRowPtr(y));
            // Channels are interleaved, so each is reduced alone with the channel count as its
            // stride: with four channels, c = 1 reads floats 1, 5, 9 and so on.
            for (int32_t c = 0; c < channels; ++c)
                ReduceSamplesHDR(in + c, source.m_Width, channels, out + c, wide.m_Width, channels);
        }
    }
    else
        LibraryResize(source, wide, &format, false, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_BOX);

    if (destination.m_Height < source.m_Height)
    {
        const int32_t rowFloats = destination.m_Width * channels;
        // Every float in a row starts its own column, so one loop covers both pixels and channels.
        // Row strides are divided by 4 because ReduceSamplesHDR counts in floats, not bytes.
        for (int32_t i = 0; i < rowFloats; ++i)
        {
            const float* in = reinterpret_cast<const float*>(wide.m_Data) + i;
            float* out = reinterpret_cast<float*>(destination.m_Data) + i;
            ReduceSamplesHDR(in, wide.m_Height, wide.m_RowBytes / 4, out, destination.m_Height, destination.m_RowBytes / 4);
        }
    }
    else
        LibraryResize(wide, destination, &format, false, STBIR_FILTER_BOX, STBIR_FILTER_CUBICBSPLINE);
    // Freed after the vertical pass, which still reads from it.
    KavriFree(wide.m_Data, kMemTempAlloc);
}
}

// Mitchell lifted until its weights stay positive. Its lowest value is about -0.036, and 27 x
// -0.036 + 2 is still above zero, so a very bright pixel cannot push its neighbours negative. The
// divisor keeps the area at 1: 27 x 1 plus 2 over a width of 4 is 35. The value is 26/35 at 0 and
// 0.1 at 1.
float HDRReducingKernel(float x)
{
    if (std::fabs(x) >= 2.0f)
        return 0.0f;
    return (27.0f * Mitchell(x) + 2.0f) / 35.0f;
}

// Strides count floats. The input and output must not overlap, since later outputs read inputs
// again.
void ReduceSamplesHDR(const float* in, int32_t inCount, int32_t inStride, float* out, int32_t outCount, int32_t outStride)
{
    // Also keeps the divisions below away from zero.
    if (inCount < 1 || outCount < 1)
        return;
    const float scale = float(outCount) / float(inCount);
    // The kernel reaches 2 output samples each way, measured here in input samples. Reducing 4 to
    // 2 gives scale 0.5 and radius 4.
    const float radius = 2.0f / scale;
    for (int32_t o = 0; o < outCount; ++o)
    {
        // Centre of the output sample in input coordinates: for 4 to 2, output 0 is centred at 0.5
        // / 0.5 = 1, so i runs from -3 to 5.
        const float center = (float(o) + 0.5f) / scale;
        const int32_t first = int32_t(std::floor(center - radius)), last = int32_t(std::ceil(center + radius));
        float sum = 0.0f, total = 0.0f;
        for (int32_t i = first; i <= last; ++i)
        {
            // Distance from input centre to output centre, in output samples: for i = 0 above,
            // (0.5 - 1) x 0.5 = -0.25. At i = 5 it is 2.25, outside the kernel, and the sample is
            // skipped.
            const float weight = HDRReducingKernel((float(i) + 0.5f - center) * scale);
            if (weight == 0.0f)
                continue;
            // Positions outside the row repeat its end sample and keep their weight, so the edge
            // counts more near the border.
            const int32_t clamped = i < 0 ? 0 : (i >= inCount ? inCount - 1 : i);
            sum += weight * in[size_t(clamped) * size_t(inStride)];
            total += weight;
        }
        // Dividing by the weights actually used keeps a constant input constant, wherever the
        // samples fall.
        out[size_t(o) * size_t(outStride)] = total != 0.0f ? sum / total : 0.0f;
    }
}

TextureFormat SelectResampleFormat(TextureFormat sourceFormat, TextureFormat destinationFormat)
{
    const int32_t source = int32_t(sourceFormat), destination = int32_t(destinationFormat);
    // When the destination drops alpha, the destination's format is not considered in the search:
    // 4 to 3 is filtered as 4, whereas 3 to 4 is filtered as 3.
    if (TextureFormatHasAlpha(sourceFormat) && !TextureFormatHasAlpha(destinationFormat))
    {
        if (source == 1)
            return TextureFormat(1);
        for (int32_t candidate : kIntermediateOrder)
            if (candidate == source)
                return TextureFormat(candidate);
    }
    else
        for (int32_t candidate : kIntermediateOrder)
            if (candidate == source || candidate == destination)
                return TextureFormat(candidate);
    // Packed 16-bit formats have no resampler entry and go through a byte format instead: 2
    // through 5, 13 through 4, 7 through 3. This is reached when the search above finds no match,
    // for example from 7 to 13, which gives 4 because that pair is tested first.
    const int32_t fallbacks[3][2] = {{2, 5}, {13, 4}, {7, 3}};
    for (const auto& fallback : fallbacks)
        if (destination == fallback[0] || source == fallback[0])
            return TextureFormat(fallback[1]);
    // Format 0 means that neither side matched anything above.
    return TextureFormat(0);
}

// Both images must have the same format, since the source's alone is looked up and used to
// describe both. Nothing is written if either has no pixels, as after a failed temporary
// allocation.
void ResampleImage(const ImageBuffer& source, ImageBuffer& destination, bool sRGB)
{
    if (source.m_Data == nullptr || destination.m_Data == nullptr)
        return;
    const ResamplerFormat* format = FindResamplerFormat(source.m_Format);
    // One shrinking axis is enough to leave the library path; ResampleHDR then decides axis by
    // axis. HDR images that do not shrink stay with the library.
    if (format != nullptr && format->isFloat && IsHDRTextureFormat(source.m_Format)
        && (destination.m_Width < source.m_Width || destination.m_Height < source.m_Height))
    {
        ResampleHDR(source, destination, *format);
        return;
    }
    // Filters are chosen per axis: 100 x 100 to 50 x 200 uses Mitchell across and the cubic
    // B-spline down. An unchanged axis counts as not shrinking.
    const stbir_filter widthFilter = destination.m_Width < source.m_Width ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter heightFilter = destination.m_Height < source.m_Height ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    LibraryResize(source, destination, format, sRGB, widthFilter, heightFilter);
}

void BlitImage(ImageBuffer& destination, const ImageBuffer& source, bool sRGB, int32_t mode, bool flip)
{
    if (!destination.HasData() || !source.HasData() || mode < 0)
        return;
    if (mode <= kBlitModeBilinear)
    {
        if (flip)
            BlitImageFlipped(source, destination, mode);
        else
            BlitImageBuffers(source, destination, mode);
        return;
    }
    if (mode != kBlitModeResample)
        return;
    const TextureFormat intermediate = SelectResampleFormat(source.m_Format, destination.m_Format);
    // At equal size there is nothing to filter, so one copy converts the format directly and the
    // intermediate goes unused.
    if (source.m_Width == destination.m_Width && source.m_Height == destination.m_Height)
        BlitImageBuffers(source, destination, kBlitModeCopy);
    else
    {
        const bool sourceIn = source.m_Format == intermediate, destinationIn = destination.m_Format == intermediate;
        // Relies on a copied ImageBuffer pointing at the same pixels: when the destination is
        // already in the intermediate format, writing through b fills the caller's image.
        ImageBuffer a = source, b = destination;
        if (!sourceIn)
        {
            a.Allocate(source.m_Width, source.m_Height, intermediate);
            if (a.HasData())
                BlitImageBuffers(source, a, kBlitModeCopy);
        }
        // Replaces b's pointer but not the caller's, so the result has to be copied back below.
        if (!destinationIn)
            b.Allocate(destination.m_Width, destination.m_Height, intermediate);
        ResampleImage(a, b, sRGB);
        if (!destinationIn)
        {
            if (b.HasData())
                BlitImageBuffers(b, destination, kBlitModeCopy);
            FreeTemporary(b);
        }
        // Freed just when a was allocated here; otherwise its pixels belong to the caller.
        if (!sourceIn)
            FreeTemporary(a);
    }
    // The resample path flips the finished result in place, whereas the plain modes flip while
    // blitting.
    if (flip && destination.HasData())
        FlipImageVertically(destination);
}

void ConvertImageBuffer(ImageBuffer& destination, const ImageBuffer& source, int32_t width, int32_t height,
    TextureFormat format, int32_t mode)
{
    // The new image is complete before the old pixels are freed, so the source may share them with
    // the destination. The destination's old pixels must come from kMemNewDelete.
    ImageBuffer converted;
    converted.Allocate(width, height, format);
    if (converted.HasData() && source.HasData())
        BlitImage(converted, source, false, mode, false);
    KavriFree(destination.m_Data, kMemNewDelete);
    destination = converted;
}

void ConvertPixelRow(const uint8_t* source, TextureFormat sourceFormat, uint8_t* destination, TextureFormat destinationFormat,
    int32_t count)
{
    if (sourceFormat == destinationFormat)
    {
        // memmove allows the two rows to overlap, and an identical pointer needs no work.
        if (source != destination)
            std::memmove(destination, source, size_t(count) * size_t(GetTextureFormatBytesPerPixel(sourceFormat)));
        return;
    }
    ImageBuffer from, to;
    // The cast serves the ImageBuffer description; the pixels are then passed to BlitImage as a
    // const source.
    from.InitWithData(count, 1, GetTextureFormatRowBytes(count, sourceFormat), sourceFormat, const_cast<uint8_t*>(source));
    to.InitWithData(count, 1, GetTextureFormatRowBytes(count, destinationFormat), destinationFormat, destination);
    BlitImage(to, from, false, kBlitModeCopy, false);
}

void ConvertImageToColor32(const uint8_t* source, TextureFormat sourceFormat, ColorRGBA32* destination, int32_t width,
    int32_t height, int32_t destinationRowBytes)
{
    // Format 9 is expanded here to opaque grey from 16-bit values, without the blitter. Source
    // rows are taken as tightly packed, while destination rows follow the given byte stride.
    if (int32_t(sourceFormat) == 9)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            ColorRGBA32* row = reinterpret_cast<ColorRGBA32*>(reinterpret_cast<uint8_t*>(destination) + size_t(y) * size_t(destinationRowBytes));
            for (int32_t x = 0; x < width; ++x)
            {
                uint16_t value;
                std::memcpy(&value, source + (size_t(y) * size_t(width) + size_t(x)) * 2, 2);
                // Keeps the high byte and drops the low one without rounding: 0xABCD becomes 0xAB.
                const uint8_t high = uint8_t(value >> 8);
                row[x] = ColorRGBA32(high, high, high, 255);
            }
        }
        return;
    }
    ImageBuffer from, to;
    from.InitWithData(width, height, GetTextureFormatRowBytes(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(source));
    to.InitWithData(width, height, destinationRowBytes, TextureFormat(4), destination);
    BlitImage(to, from, false, kBlitModeCopy, false);
}

int32_t GetColor32ChannelOrder(TextureFormat format)
{
    if (int32_t(format) == 4)
        return 0;
    if (int32_t(format) == 5)
        return 1;
    ErrorString("Unsupported");
    return -1;
}

void MultiplyColorByAlpha(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format, uint32_t factor)
{
    const PixelFormatInfo& layout = GetPixelFormatInfo(format);
    for (int32_t y = 0; y < height; ++y)
    {
        // Widening before the multiplication keeps large images from overflowing 32 bits and lets
        // a negative stride step backwards.
        uint8_t* row = pixels + static_cast<intptr_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            const uint32_t alpha = (pixel & layout.alpha.mask) >> layout.alpha.shift;
            const uint32_t channelFactor = factor * alpha;
            // Starting from the full alpha mask makes every output pixel opaque, whatever alpha it
            // had. The old alpha survives just in the scaled colours.
            uint32_t result = layout.alpha.mask;
            for (const ChannelLayout* channel : {&layout.red, &layout.green, &layout.blue})
                result |= ScaleColorChannel(pixel, channelFactor, channel->mask, uint8_t(channel->shift));
            std::memcpy(row + 4 * x, &result, 4);
        }
    }
}

void SetAlphaChannel(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format, uint32_t value)
{
    // The value is cut to its low byte, so 256 would write 0.
    FillAlphaChannel32(GetPixelFormatInfo(format), pixels, width, height, rowBytes, uint8_t(value));
}

void CopyRedToAlpha(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format)
{
    CopyRedToAlphaChannel32(GetPixelFormatInfo(format), pixels, width, height, rowBytes);
}
