// UI text generation over DejaVu Sans, whose widths FreeType gives at every size: best fit against
// a search of our own over plain layouts, the size limits and scale factor, overflow with bounds
// that follow the text, and the move into rectangle space with y up.
#include "Modules/TextRendering/UITextGenerator.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class UITextGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 16);
        if (m_Font == nullptr)
            GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    void TearDown() override { DestroyTextTestFont(m_Font); }

    UITextGenerationSettings Box(float width, float height) const
    {
        UITextGenerationSettings settings;
        settings.extents = Vector2f(width, height);
        settings.pivot = Vector2f(0, 1);
        settings.fontSize = 16;
        return settings;
    }
    // A plain layout at the size: whether every character kept its place (a line that does not
    // fit the height is dropped with its characters).
    bool FitsAt(const char* text, UITextGenerationSettings settings, int32_t size)
    {
        settings.bestFit = false;
        settings.fontSize = size;
        UITextGenerator plain;
        plain.Populate(text, m_Font, settings, nullptr);
        return plain.characters.size() == std::strlen(text) + 1;
    }
    static void ExpectSameVertices(const UITextGenerator& a, const UITextGenerator& b, const std::string& name)
    {
        ASSERT_EQ(a.vertexCount, b.vertexCount) << name;
        for (size_t i = 0; i < a.vertices.size(); ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(a.vertices[i].position[c], b.vertices[i].position[c], 0.01f) << name << " vertex " << i;
    }

    Font* m_Font = nullptr;
};

TEST_F(UITextGeneratorTest, BestFitChoosesTheLargestSizeThatFitsAndEndsWithItsLayout)
{
    const char* const text = "Coins: 3 of 12 collected";
    struct Case
    {
        const char* name;
        float width, height;
        int32_t minSize, maxSize;
    };
    const Case cases[] = {
        {"fits at the largest", 1000, 500, 10, 40},
        {"nothing fits", 10, 4, 10, 40},
        {"wraps into a middle size", 120, 60, 8, 60},
        {"one line in a wide strip", 400, 30, 6, 80},
        {"min above max", 150, 80, 30, 20},
    };
    for (const Case& c : cases)
    {
        UITextGenerationSettings settings = Box(c.width, c.height);
        settings.minSize = c.minSize;
        settings.maxSize = c.maxSize;
        // Our own search: the largest size from the top down that fits, else the smallest.
        const int32_t top = std::max(c.minSize, c.maxSize);
        int32_t expected = c.minSize;
        for (int32_t size = top; size >= c.minSize; --size)
            if (FitsAt(text, settings, size))
            {
                expected = size;
                break;
            }
        settings.bestFit = true;
        UITextGenerator fitted;
        fitted.Populate(text, m_Font, settings, nullptr);
        EXPECT_TRUE(fitted.populated) << c.name;
        EXPECT_EQ(expected, fitted.fontSizeUsedForBestFit) << c.name;
        // The record holds the layout at the size it reports.
        UITextGenerationSettings plainSettings = settings;
        plainSettings.bestFit = false;
        plainSettings.fontSize = expected;
        UITextGenerator plain;
        plain.Populate(text, m_Font, plainSettings, nullptr);
        ExpectSameVertices(fitted, plain, c.name);
    }
}

TEST_F(UITextGeneratorTest, SizesFollowTheScaleFactorAndStopAt500)
{
    struct Case
    {
        int32_t fontSize;
        float scaleFactor;
        int32_t laidOutAt;
    };
    for (const Case& c : {Case{12, 2.0f, 24}, Case{600, 1.0f, 500}, Case{0, 1.0f, 16}, Case{10, 0.5f, 5}})
    {
        UITextGenerationSettings settings = Box(2000, 2000);
        settings.fontSize = c.fontSize;
        settings.scaleFactor = c.scaleFactor;
        UITextGenerator scaled;
        scaled.Populate("Hx", m_Font, settings, nullptr);
        EXPECT_EQ(c.laidOutAt, scaled.fontSizeUsedForBestFit) << c.fontSize << " x " << c.scaleFactor;
        UITextGenerationSettings direct = Box(2000 * c.scaleFactor, 2000 * c.scaleFactor);
        direct.fontSize = c.laidOutAt;
        UITextGenerator plain;
        plain.Populate("Hx", m_Font, direct, nullptr);
        ExpectSameVertices(scaled, plain, std::to_string(c.fontSize));
    }
    // Best fit scales its limits too: both 10 x 2.
    UITextGenerationSettings settings = Box(1000, 1000);
    settings.bestFit = true;
    settings.minSize = 10;
    settings.maxSize = 10;
    settings.scaleFactor = 2.0f;
    UITextGenerator fitted;
    fitted.Populate("Hx", m_Font, settings, nullptr);
    EXPECT_EQ(20, fitted.fontSizeUsedForBestFit);
}

TEST_F(UITextGeneratorTest, OverflowInBothDirectionsSwitchesBestFitOffAndBoundsFollowTheText)
{
    UITextGenerationSettings settings = Box(20, 10);
    settings.bestFit = true;
    settings.minSize = 10;
    settings.maxSize = 40;
    settings.fontSize = 30;
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    UITextGenerator both;
    both.Populate("Wide text", m_Font, settings, nullptr);
    EXPECT_EQ(30, both.fontSizeUsedForBestFit);
    EXPECT_FLOAT_EQ(20.0001f, both.rectExtents.x);
    settings.updateBounds = true;
    UITextGenerator bounded;
    bounded.Populate("Wide text", m_Font, settings, nullptr);
    // The widest line's width, and the text's height.
    float right = 0;
    for (const TextVertex& v : bounded.vertices)
        right = std::max(right, v.position[0]);
    EXPECT_GT(bounded.rectExtents.x, 20.0f);
    EXPECT_NEAR(right, bounded.rectExtents.x, 3.0f);
    EXPECT_GT(bounded.rectExtents.y, 10.0f);
}

TEST_F(UITextGeneratorTest, AMiddleAnchorWithACentredPivotCentresTheTextAndYGoesUp)
{
    UITextGenerationSettings settings = Box(300, 200);
    settings.anchor = 4;
    settings.pivot = Vector2f(0.5f, 0.5f);
    UITextGenerator centred;
    centred.Populate("One\nTwo", m_Font, settings, nullptr);
    ASSERT_EQ(2u, centred.lines.size());
    EXPECT_GT(centred.lines[0].topY, centred.lines[1].topY);
    EXPECT_EQ(8u, centred.characters.size());
    float low = 1e9f, high = -1e9f, left = 1e9f, right = -1e9f;
    for (const TextVertex& v : centred.vertices)
    {
        low = std::min(low, v.position[1]);
        high = std::max(high, v.position[1]);
        left = std::min(left, v.position[0]);
        right = std::max(right, v.position[0]);
    }
    // The glyphs sit inside their line boxes, which are centred on the origin: the middle of the
    // ink is near it.
    EXPECT_NEAR(0.0f, (left + right) / 2, 2.0f);
    EXPECT_NEAR(0.0f, (low + high) / 2, 4.0f);
}
}
