// Colour and half-float conversions, and the start-up registration of the half table.
#include "Runtime/Math/ColorConversions.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cmath>
#include <cstring>

namespace
{
    FloatToHalfTableEntry s_FloatToHalfTable[256];

    void BuildFloatToHalfTableAtStartUp(void*)
    {
        BuildFloatToHalfTable();
    }

    // Ready before any image or texture code runs.
    RegisterRuntimeInitializeAndCleanup s_FloatToHalfTableRegistration(BuildFloatToHalfTableAtStartUp, nullptr, 0);

    // NaN lands on 0, the byte the x86 conversion of NaN leaves.
    inline float Clamp01(float v)
    {
        if (!(v > 0.0f))
            return 0.0f;
        if (v > 1.0f)
            return 1.0f;
        return v;
    }

    inline uint8_t UnitToByte(float v)
    {
        return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f);
    }
}

void BuildFloatToHalfTable()
{
    for (int E = 0; E < 256; ++E)
    {
        const int e = E - 127;
        FloatToHalfTableEntry entry;
        if (e < -25)
        {
            // A shift of 24 clears the whole 23-bit mantissa, so the rounding step gives (0 + 1)
            // >> 1 = 0 and only the sign survives.
            entry.base = 0;
            entry.shift = 24;
        }
        else if (e < -14)
        {
            // Half denormals: the implicit leading one becomes a mantissa bit.
            entry.base = static_cast<uint16_t>(0x400 >> (-15 - e));
            // For 2^-15 the base is 0x400 and the shift 13, and rounding turns 0x400 into the half
            // 0x200.
            entry.shift = static_cast<uint8_t>(-e - 2);
        }
        else if (e <= 15)
        {
            // The exponent sits at bit 11, not 10, because of the extra rounding bit: 1.0 gives 15
            // << 11 = 0x7800, which ends as 0x3C00.
            entry.base = static_cast<uint16_t>((e + 15) << 11);
            entry.shift = 12;
        }
        else if (e < 128)
        {
            entry.base = 0xF800;
            entry.shift = 24;
        }
        else
        {
            // Exponent 255 keeps its upper mantissa bits, since they tell a NaN from infinity.
            entry.base = 0xF800;
            entry.shift = 12;
        }
        s_FloatToHalfTable[E] = entry;
    }
}

const FloatToHalfTableEntry* GetFloatToHalfTable()
{
    return s_FloatToHalfTable;
}

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // Returned directly so that 1 maps to exactly 1; callers scaling by an intensity of 1 rely on
    // it.
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return FloatBitsToHalf(bits);
}

// The table must be built first, as a zeroed entry has base 0 and shift 0 and yields wrong bits.
uint16_t FloatBitsToHalf(uint32_t bits)
{
    const uint32_t E = (bits >> 23) & 255u;
    const uint32_t M = bits & 0x7FFFFFu;
    const FloatToHalfTableEntry& entry = s_FloatToHalfTable[E];
    // Adding 1 before dropping the low bit rounds halves up in magnitude, and the carry may run
    // into the exponent: 65520 gives 0xF7FF here, then 0x7C00, infinity.
    uint32_t h = (M >> entry.shift) | entry.base;
    if (E == 255u && M != 0u)
        h = (h | 0x200u) >> 1; // keeps a NaN a NaN after dropping the extra bit
    else
        h = (h + 1u) >> 1;
    return static_cast<uint16_t>(((bits >> 16) & 0x8000u) | h);
}

uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, uint8_t shift)
{
    uint32_t c = (packed & mask) >> shift;
    // The division truncates, so 255 * 255 / 510 is 127. With an 8-bit channel the product wraps
    // only for factors above 16843009.
    c = c * factor / 510u;
    if (c > 255u)
        c = 255u;
    return c << shift;
}

ColorRGBAf DecodeRGBM(ColorRGBA32 color, int range)
{
    // 65025 is 255 * 255, so one division normalises both the alpha and the colour byte. The
    // 64-bit product cannot overflow for any int range.
    const float m = static_cast<float>(static_cast<int64_t>(color.a) * range) / 65025.0f;
    return ColorRGBAf(color.r * m, color.g * m, color.b * m, 1.0f);
}

ColorRGBA32 EncodeRGBM(const Vector3f& rgb, int range)
{
    const float inverseRange = 1.0f / static_cast<float>(range);
    const Vector3f c = rgb * inverseRange;
    // The minimum keeps the divisor above zero for black; it rounds up to 6 / 255, so black is
    // stored with alpha 6.
    float m = 0.02f;
    if (c.x > m) m = c.x;
    if (c.y > m) m = c.y;
    if (c.z > m) m = c.z;
    // Rounding up to a whole byte step keeps the divisor equal to the stored alpha and the
    // quotients from exceeding 1. Above the range only alpha is clamped, so (10, 1, 0) at range 5
    // keeps its ratios but loses brightness.
    m = std::ceil(m * 255.0f) / 255.0f;
    return ColorRGBA32(UnitToByte(c.x / m), UnitToByte(c.y / m), UnitToByte(c.z / m), UnitToByte(m));
}

float ClampRGB9E5Channel(float value)
{
    const float kMaxValue = 65408.0f; // (511 / 512) x 2^16
    if (!(value > 0.0f))
        return 0.0f; // negative and NaN
    return value >= kMaxValue ? kMaxValue : value;
}

void PackRGB9E5(float r, float g, float b, uint32_t& pixel)
{
    pixel = PackRGB9e5(r, g, b);
}

uint32_t PackRGB9e5(float r, float g, float b)
{
    const int kMantissaBits = 9;
    const int kExponentBias = 15;
    float channels[3] = {r, g, b};
    float largest = 0.0f;
    for (float& c : channels)
    {
        c = ClampRGB9E5Channel(c);
        if (c > largest)
            largest = c;
    }
    // floor(log2(largest)), never below -(bias + 1).
    int floorLog2 = -kExponentBias - 1;
    if (largest > 0.0f)
    {
        int exponent = 0;
        // frexp returns a fraction in 0.5..1, so its exponent is one above the floor of the
        // logarithm: 1.0 gives 1.
        std::frexp(largest, &exponent);
        if (exponent - 1 > floorLog2)
            floorLog2 = exponent - 1;
    }
    int sharedExponent = floorLog2 + 1 + kExponentBias;
    double scale = std::ldexp(1.0, -(sharedExponent - kExponentBias - kMantissaBits));
    // A mantissa of 512 needs a tenth bit. Moving to the next exponent cannot pass 31, because the
    // clamped maximum 65408 gives 511 there.
    if (uint32_t(std::floor(double(largest) * scale + 0.5)) == (1u << kMantissaBits))
    {
        ++sharedExponent;
        scale *= 0.5;
    }
    uint32_t packed = uint32_t(sharedExponent) << 27;
    for (int i = 0; i < 3; ++i)
        packed |= uint32_t(std::floor(double(channels[i]) * scale + 0.5)) << (9 * i);
    return packed;
}
