// The noise preview: rows of 1D noise alike, a zero strength's uniform grey, the three thirds of
// separate axes, the scroll's shift, sizes outside whole bands and groups (cleared, nothing drawn
// past the image, no division by zero) and an unknown quality.
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// Checks the preview by drawing into a float texture and reading the pixels back, so small
// differences are not lost to rounding into bytes. Draw prepares the texture, runs
// GeneratePreviewTexture and returns the pixels row by row, with column x of row r at r * width +
// x. The tests then compare that image with a known grey, with its own first row or with a second
// image drawn after one setting changed.
class NoisePreviewTest : public Texture2DDeviceTest
{
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
    // returns a value.
    std::vector<ColorRGBAf> Draw(const NoiseModule& module, int32_t width, int32_t height)
    {
        Texture2D* texture = NewTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBAFloat, 0, 1, -1, nullptr, 2));
        // Garbage where the preview does not draw must not survive: it starts from a cleared image.
        std::vector<ColorRGBAf> junk(size_t(width) * size_t(height), ColorRGBAf(0.3f, 0.6f, 0.9f, 0.5f));
        texture->SetPixels(0, 0, width, height, int32_t(junk.size()), junk.data(), 0, 0);
        module.GeneratePreviewTexture(*texture);
        std::vector<ColorRGBAf> out(size_t(width) * size_t(height));
        EXPECT_TRUE(texture->GetPixels(0, 0, width, height, 0, out.data(), 0));
        return out;
    }
};

// The channels must match exactly, since the preview stores one value in all three; the tolerance
// is for the grey level alone.
bool IsGrey(const ColorRGBAf& c, float g)
{
    return std::fabs(c.r - g) < 1e-5f && c.r == c.g && c.g == c.b && c.a == 1.0f;
}
} // namespace

TEST_F(NoisePreviewTest, OneDimensionalRowsAreAlikeAndAZeroStrengthIsGrey)
{
    NoiseModule module(kMemParticles);
    module.quality = 0;
    module.frequency = 1.0f;
    const std::vector<ColorRGBAf> image = Draw(module, 32, 24);
    bool varies = false;
    // 24 rows make two bands, so rows 12 to 23 also check that the second job starts at the right
    // place.
    for (int32_t r = 1; r < 24; ++r)
        for (int32_t c = 0; c < 32; ++c)
            EXPECT_EQ(image[size_t(c)].r, image[size_t(r * 32 + c)].r) << r << " " << c;
    // Without this a flat image would pass the row comparison too.
    for (int32_t c = 1; c < 32; ++c)
        varies = varies || image[size_t(c)].r != image[0].r;
    EXPECT_TRUE(varies);
    module.quality = 2;
    // With strength 0 the value is 0, and 0.5 * 0 + 0.5 gives the grey 0.5.
    module.strength.Reset(kMinMaxCurveScalar, 0.0f);
    for (const ColorRGBAf& pixel : Draw(module, 16, 12))
        EXPECT_TRUE(IsGrey(pixel, 0.5f));
}

TEST_F(NoisePreviewTest, SeparateAxesDrawThirdsAndScrollShiftsTheImage)
{
    NoiseModule module(kMemParticles);
    module.separateAxes = true;
    // Only the middle axis keeps its strength. A third of 96 is 32, a multiple of four, so no
    // group straddles two thirds.
    module.strength.Reset(kMinMaxCurveScalar, 0.0f);
    module.strengthZ.Reset(kMinMaxCurveScalar, 0.0f);
    const std::vector<ColorRGBAf> image = Draw(module, 96, 12);
    bool middleVaries = false;
    for (int32_t c = 0; c < 96; ++c)
    {
        if (c < 32 || c >= 64)
            EXPECT_TRUE(IsGrey(image[size_t(c)], 0.5f)) << c;
        else
            middleVaries = middleVaries || !IsGrey(image[size_t(c)], 0.5f);
    }
    EXPECT_TRUE(middleVaries);

    NoiseModule line(kMemParticles);
    line.quality = 0;
    line.frequency = 1.0f;
    const std::vector<ColorRGBAf> before = Draw(line, 40, 12);
    // The scroll adds 5 * 0.2 = 1 unit, and 40 columns cover 5 units, so one unit is 8 columns.
    // Column c now shows what column c + 8 showed; the last 8 columns have no counterpart.
    line.scrollOffset = 0.2f;
    const std::vector<ColorRGBAf> after = Draw(line, 40, 12);
    for (int32_t c = 0; c + 8 < 40; ++c)
        EXPECT_NEAR(before[size_t(c + 8)].r, after[size_t(c)].r, 1e-4f) << c;
}

TEST_F(NoisePreviewTest, SizesOutsideWholeBandsAndGroups)
{
    struct Case
    {
        int32_t width, height;
    };
    // Width 2 makes a third of 0, width 3 has a third of 1 but no group of four, and height 11 has
    // no whole band. 5x13 draws columns 0 to 3 of rows 0 to 11.
    const Case cases[] = {{2, 12}, {3, 24}, {1, 1}, {5, 13}, {8, 11}};
    NoiseModule module(kMemParticles);
    module.separateAxes = true;
    for (const Case& c : cases)
    {
        const std::vector<ColorRGBAf> image = Draw(module, c.width, c.height);
        for (int32_t r = 0; r < c.height; ++r)
            for (int32_t x = 0; x < c.width; ++x)
            {
                const ColorRGBAf& p = image[size_t(r * c.width + x)];
                const bool drawn = r < (c.height / 12) * 12 && x < (c.width / 4) * 4;
                if (drawn)
                    EXPECT_EQ(1.0f, p.a) << c.width << "x" << c.height << " at " << x << "," << r;
                else
                    EXPECT_TRUE(p.r == 0.0f && p.g == 0.0f && p.b == 0.0f && p.a == 0.0f) << c.width << "x" << c.height << " at " << x << "," << r;
            }
    }
}

TEST_F(NoisePreviewTest, AnUnknownQualityReportsAndDrawsNoNoise)
{
    NoiseModule module(kMemParticles);
    module.quality = 7;
    LogTestCapture capture;
    // A drawn pixel has alpha 1, so alpha 0 throughout shows that no band ran and that the junk
    // was replaced.
    for (const ColorRGBAf& pixel : Draw(module, 8, 12))
        EXPECT_EQ(0.0f, pixel.a);
    EXPECT_TRUE(Reported(capture, kNoiseDimensionError));
}
