// The built-in sampler codes of compute kernels and the binding words that carry them, for the
// devices that turn them into sampler objects.
#pragma once

#include <cstdint>

// The fixed sampler states compute kernels name ("builtin samplers"): a 9-bit code, bits 0-1 the
// filter (0 point, 1 bilinear, 2 trilinear, 3 read as point), 2-3, 4-5 and 6-7 the wrap modes of
// U, V and W (0 repeat, 1 clamp, 2 mirror, 3 mirror once), bit 8 depth comparison. A kernel's
// sampler word holds the code above its binding (code << 16 | binding); a texture takes the code
// of the sampler at its own binding, else keeps its own sampling (kNoSamplerCode).
inline constexpr uint32_t kSamplerCodeCount = 512;
inline constexpr uint32_t kNoSamplerCode = 0xFFFFFFFFu;
inline uint32_t FindComputeSamplerCode(uint32_t textureWord, int32_t samplerCount, const uint32_t* samplerWords)
{
    for (int32_t i = 0; samplerWords != nullptr && i < samplerCount; ++i)
        if ((samplerWords[i] & 0xFFFFu) == (textureWord & 0xFFFFu))
            return samplerWords[i] >> 16 < kSamplerCodeCount ? samplerWords[i] >> 16 : kNoSamplerCode;
    return kNoSamplerCode;
}
struct SamplerCodeSettings
{
    int32_t filterMode;
    int32_t wrapU;
    int32_t wrapV;
    int32_t wrapW;
    bool depthCompare;
};
inline SamplerCodeSettings DecodeSamplerCode(uint32_t code)
{
    const int32_t filter = int32_t(code & 3u);
    return SamplerCodeSettings{filter == 3 ? 0 : filter, int32_t((code >> 2) & 3u), int32_t((code >> 4) & 3u), int32_t((code >> 6) & 3u),
        (code & 0x100u) != 0};
}
