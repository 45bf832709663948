// Fuzz entry for the PNG and JPEG decoders: the first byte chooses the decoder (bit 0: JPEG), the
// destination layout (bits 1-3, of the five), the row order (bit 4) and, for PNG, whether CRC
// errors are ignored (bit 5); the rest is the file. A decoder that failed must report no size, and
// nothing may be written outside the destination rows.
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/PNGCodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    const TextureFormat kLayouts[] = {TextureFormat::kRGBA32, TextureFormat::kARGB32, TextureFormat::kBGRA32,
        TextureFormat::kRGB24, TextureFormat::kBGR24};
    const uint8_t kGuard = 0xA5;
    const size_t kGuardBytes = 64;
    // Larger images are opened but not decoded, to keep each run's memory small.
    const uint64_t kMaxPixels = 1u << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFFFF)
        return 0;
    const uint8_t control = data[0];
    const TextureFormat format = kLayouts[((control >> 1) & 7) % 5];
    const bool flip = (control & 16) != 0;
    PNGImageDecoder png;
    JPEGImageDecoder jpeg;
    ImageDecoder& decoder = (control & 1) != 0 ? static_cast<ImageDecoder&>(jpeg) : png;
    if ((control & 32) != 0)
        png.m_VerifyCRC = 0;

    // A copy of exactly the file's bytes, so that reading past them is caught by the sanitizers.
    std::vector<uint8_t> file(data + 1, data + size);
    decoder.OpenMemory(file.empty() ? nullptr : file.data(), uint32_t(file.size()));
    if (decoder.HasError())
    {
        if (decoder.GetWidth() != 0 || decoder.GetHeight() != 0)
            __builtin_trap();
        return 0;
    }
    const uint64_t pixels = uint64_t(decoder.GetWidth()) * decoder.GetHeight();
    if (pixels == 0 || pixels > kMaxPixels)
        return 0;
    const uint32_t bytesPerPixel = format == TextureFormat::kRGB24 || format == TextureFormat::kBGR24 ? 3 : 4;
    const size_t rowBytes = size_t(decoder.GetWidth()) * bytesPerPixel;
    const size_t imageBytes = rowBytes * decoder.GetHeight();
    std::vector<uint8_t> destination(imageBytes + kGuardBytes, kGuard);
    decoder.Decode(destination.data(), int32_t(rowBytes), flip, format);
    for (size_t i = imageBytes; i < destination.size(); ++i)
        if (destination[i] != kGuard)
            __builtin_trap();
    if (decoder.HasError() && (decoder.GetWidth() != 0 || decoder.GetHeight() != 0))
        __builtin_trap();
    return 0;
}
