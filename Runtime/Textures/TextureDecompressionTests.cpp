// Whether a compressed format needs CPU decompression follows the device's per-format flag, and
// only compressed formats ever do.
#include "Runtime/Textures/TextureDecompression.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(TextureDecompression, CompressedFormatsFollowTheCapabilityFlag)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    bool saved[kTextureFormatCount];
    // The capability record is shared by the whole process, so its flags are saved here and put
    // back at the end.
    std::memcpy(saved, caps.supportsTextureFormat, sizeof(saved));
    for (int code = 0; code < kTextureFormatCount; ++code)
    {
        const bool compressed = (code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59) || code == 64 || code == 65;
        // Each code is tried with both flag values: a cleared flag must report exactly the
        // compressed ranges, a set flag none.
        caps.supportsTextureFormat[code] = false;
        EXPECT_EQ(compressed, IsCompressedFormatUnsupported(TextureFormat(code))) << code;
        caps.supportsTextureFormat[code] = true;
        EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat(code))) << code;
    }
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat::kABGR32));
    // Minus 5 lies outside the ranges, so the answer must come without reading the flags.
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat(-5)));
    std::memcpy(caps.supportsTextureFormat, saved, sizeof(saved));
}
}
