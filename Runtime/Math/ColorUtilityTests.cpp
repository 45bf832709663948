// HTML colour parsing, colour temperature, the active colour space and splash colours.
#include "Runtime/Math/ColorUtility.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/ColorSpace.h"

#include <gtest/gtest.h>

// Runs tables of texts through the HTML colour parser, compares temperatures with the expected
// rational curves, and covers the active colour space and the splash background upgrade with small
// cases. The parser tests share one pattern: check the returned bool, then the packed RGBA value
// of the output. The colour space test sets a provider that stays in force between calls, so it
// puts the null provider back at its end.
TEST(ColorUtility, ParsesNamesWithoutRegardToCase)
{
    struct Case { const char* text; uint32_t rgba; };
    const Case cases[] = {
        {"Navy", 0x000080FF}, {"NAVY", 0x000080FF}, {"red", 0xFF0000FF}, {"LightBlue", 0xADD8E6FF}, {"grey", 0x808080FF},
        {"aqua", 0x00FFFFFF}, {"Magenta", 0xFF00FFFF}, {"darkblue", 0x0000A0FF}, {"orange", 0xFFA500FF}, {"black", 0x000000FF},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 out;
        EXPECT_TRUE(TryParseHtmlColor(EngineString(c.text), out)) << c.text;
        EXPECT_EQ(out.ToHex(), c.rgba) << c.text;
    }
}

// Short forms double each digit: #1a2 becomes 11 AA 22 and #F008 becomes FF 00 00 88. Without
// alpha digits the result is opaque.
TEST(ColorUtility, ParsesHexForms)
{
    struct Case { const char* text; uint32_t rgba; };
    const Case cases[] = {{"#F00", 0xFF0000FF}, {"#F008", 0xFF000088}, {"#FF000080", 0xFF000080}, {"#ff0000", 0xFF0000FF}, {"#1a2", 0x11AA22FF}, {"#00000000", 0x00000000}};
    for (const Case& c : cases)
    {
        ColorRGBA32 out;
        EXPECT_TRUE(TryParseHtmlColor(EngineString(c.text), out)) << c.text;
        EXPECT_EQ(out.ToHex(), c.rgba) << c.text;
    }
}

TEST(ColorUtility, RejectsAndLeavesOpaqueWhite)
{
    const char* texts[] = {"gray", "", "#12345", "#1234567890", "#GG0000", "#", "#1", "#12", "#123456 ", "#1234567", "red ", "#FF 000"};
    for (const char* text : texts)
    {
        // Starts from a colour other than white, so a parser that returned false without writing
        // the output would fail here.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_FALSE(TryParseHtmlColor(EngineString(text), out)) << text;
        EXPECT_EQ(out.ToHex(), 0xFFFFFFFFu) << text;
    }
}

TEST(ColorUtility, ColorLayoutIsRGBA)
{
    ColorRGBA32 c = ColorRGBA32::FromHex(0x11223344);
    // Walks the struct as bytes from r, so red must sit at the lowest address and alpha three
    // bytes later, whatever the machine's byte order.
    const uint8_t* bytes = &c.r;
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(ColorUtility, ColorTemperatureClampsItsRange)
{
    ColorRGBAf cold = CorrelatedColorTemperatureToRGB(500);
    EXPECT_EQ(cold, CorrelatedColorTemperatureToRGB(1000));
    EXPECT_EQ(cold.r, 1.0f);
    EXPECT_EQ(cold.a, 1.0f);

    ColorRGBAf hot = CorrelatedColorTemperatureToRGB(50000);
    EXPECT_EQ(hot.r, 0.32911316f);
    // The curves take thousands of kelvin. 50000 is first held to 40000, so k is 40 and green
    // comes to about 0.503.
    float k = 40.0f;
    EXPECT_FLOAT_EQ(hot.g, (734.616f * k + 1370.38f + 0.689955f * k * k) / (1699.87f * k - 4625.69f));
    EXPECT_EQ(hot.b, 1.0f);
    EXPECT_EQ(hot, CorrelatedColorTemperatureToRGB(40001));
}

TEST(ColorUtility, ColorTemperatureOfDaylight)
{
    ColorRGBAf daylight = CorrelatedColorTemperatureToRGB(6500);
    float k = 6.5f;
    EXPECT_EQ(daylight.r, 1.0f);
    EXPECT_FLOAT_EQ(daylight.g, (414.271f * k - 399.809f + 111.543f * k * k) / (164.143f * k + 2779.24f + 84.7356f * k * k));
    EXPECT_FLOAT_EQ(daylight.b, (348.963f - 523.53f * k + 183.62f * k * k) / (2848.82f - 214.52f * k + 78.8614f * k * k));
    EXPECT_LT(daylight.b, 1.0f);

    // At k = 1.5 the blue numerator is about -23.2 over a positive denominator, so only the clamp
    // gives exactly 0.
    ColorRGBAf candle = CorrelatedColorTemperatureToRGB(1500);
    EXPECT_EQ(candle.b, 0.0f) << "negative channels clamp to 0";

    // Here the red curve gives about 1.004 and is capped at 1, while blue is still about 0.998.
    ColorRGBAf split = CorrelatedColorTemperatureToRGB(6570);
    k = 6.57f;
    EXPECT_FLOAT_EQ(split.r, std::min(1.0f, (0.216422f * k + 1.35651f + 0.000633715f * k * k) / (0.918711f * k - 3.24223f)));
    EXPECT_FLOAT_EQ(split.b, std::min(1.0f, (348.963f - 523.53f * k + 183.62f * k * k) / (2848.82f - 214.52f * k + 78.8614f * k * k)));
}

namespace
{
    int LinearSettings() { return kLinearColorSpace; }
}

TEST(ColorSpace, AbsentSettingsGiveMinusOne)
{
    SetActiveColorSpaceProvider(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetActiveColorSpaceProvider(LinearSettings);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    SetActiveColorSpaceProvider(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
}

TEST(Color, OlderSplashBackgroundIsReplacedOnlyWhenExact)
{
    EXPECT_EQ(kSplashScreenBackgroundColor, ColorRGBAf(0.13725491f, 0.12156863f, 0.1254902f, 1.0f));
    EXPECT_EQ(kSplashScreenBackgroundColorOld, ColorRGBAf(0.13333334f, 0.17254902f, 0.21176471f, 1.0f));
    EXPECT_EQ(UpgradeSplashScreenBackgroundColor(kSplashScreenBackgroundColorOld), kSplashScreenBackgroundColor);
    ColorRGBAf almost = kSplashScreenBackgroundColorOld;
    // The largest float below 1, so alpha differs by the smallest possible step.
    almost.a = 0.99999994f;
    EXPECT_EQ(UpgradeSplashScreenBackgroundColor(almost), almost);
    ColorRGBAf other(0.5f, 0.5f, 0.5f, 1);
    EXPECT_EQ(UpgradeSplashScreenBackgroundColor(other), other);
}
