// Colour values: ColorRGBAf (four floats, also named ColorRGBA) and ColorRGBA32 (four bytes in
// the order r, g, b, a), and the splash-screen background colours read by the player settings.
#pragma once

#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

typedef ColorRGBAf ColorRGBA;

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // From 0xRRGGBBAA.
    static constexpr ColorRGBA32 FromHex(uint32_t rgba)
    {
        return ColorRGBA32(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
    }
    constexpr uint32_t ToHex() const { return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a); }
    constexpr bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes r, g, b, a");
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four floats");

// Splash-screen background: the default (35, 31, 32)/255, and the older default (34, 44, 54)/255
// that stored settings still carry and that is replaced by the default when read.
inline constexpr ColorRGBAf kSplashScreenBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
inline constexpr ColorRGBAf kSplashScreenBackgroundColorOld(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);

// The splash background to use for a stored one: the older default (exactly) becomes the default.
inline constexpr ColorRGBAf UpgradeSplashScreenBackgroundColor(const ColorRGBAf& stored)
{
    return stored == kSplashScreenBackgroundColorOld ? kSplashScreenBackgroundColor : stored;
}
