// GUIText over the hand-made bitmap font: its screen rect for every anchor, pixel-correct and
// scaled, the font and material it falls back to, and its stored form.
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Checks GUIText against a screen whose size the tests control and a bitmap font built for each
// test. The fixture installs both, MakeText builds a text on a game object, and LaidOut measures
// the same string through the mesh cache, so expected rects follow from the font's real layout and
// not from fixed sizes. The cache, the screen query and the built-in font are global state, which
// is why SetUp and TearDown both put them in order.
int32_t s_ScreenWidth = 1920, s_ScreenHeight = 1080;
// Reads the variables at call time, so a test can resize the screen by assigning to them, without
// installing the query again.
void ScreenSize(int32_t* w, int32_t* h)
{
    *w = s_ScreenWidth;
    *h = s_ScreenHeight;
}

class GUITextTest : public ::testing::Test
{
protected:
    // The font gets a material of its own, so texts using it resolve fully with no built-in font
    // set. The cache is emptied so that no layout from an earlier test is reused.
    void SetUp() override
    {
        m_Font = MakeTestBitmapFont();
        m_Font->m_DefaultMaterial = PPtr<Material>(MakeMaterial()->GetInstanceID());
        ClearCachedTextMeshes();
        s_ScreenWidth = 1920;
        s_ScreenHeight = 1080;
        SetCameraScreenSizeQuery(ScreenSize);
    }
    void TearDown() override
    {
        // Cached layouts were requested with this font's pointer, so they go before the font does.
        ClearCachedTextMeshes();
        SetCameraScreenSizeQuery(nullptr);
        // The built-in font may be one of the objects deleted below; it is unset first so that
        // nothing global points to a deleted font.
        SetBuiltinFontForTests(nullptr);
        for (Object* material : m_Materials)
            DeleteObject(material);
        DeleteObject(m_Font);
    }
    // The position is in viewport units, so 0.5 is the middle of the screen. The text starts with
    // the fixture's font; tests of the fallback clear it afterwards.
    GUIText* MakeText(const char* text, Vector3f position, Vector3f scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = m_Objects.MakeGameObject("Text", nullptr, false);
        gameObject->GetTransform()->SetLocalPosition(position);
        gameObject->GetTransform()->SetLocalScale(scale);
        GUIText* element = m_Objects.Make<GUIText>();
        element->Reset();
        gameObject->AddComponentInternal(element);
        element->SetText(text);
        element->SetFont(m_Font);
        return element;
    }
    Material* MakeMaterial()
    {
        Material* material = MakeTextTestObject<Material>(&kTypeRecordMaterial);
        // Recorded here so that TearDown deletes it.
        m_Materials.push_back(material);
        return material;
    }
    // The laid-out size of the text in font pixels.
    Rectf LaidOut(const char* text)
    {
        // Named and not a temporary, because the request points into it until the lookup returns.
        std::vector<uint16_t> utf16 = ToUTF16(text);
        TextMeshRequest request;
        request.text = utf16.data();
        request.length = int32_t(utf16.size());
        request.font = m_Font;
        request.pixelCorrect = true;
        return GetCachedTextMesh(request)->rect;
    }

    Font* m_Font = nullptr;
    SceneObjects m_Objects;
    // Holds whatever TearDown must delete, including the extra fonts some tests make, hence the
    // Object pointers.
    std::vector<Object*> m_Materials;
};

TEST_F(GUITextTest, PixelCorrectScreenRectsPlaceTheAnchorAtTheRoundedPositionPlusTheOffset)
{
    // Two lines of different length, so width and height both come from the whole block and not
    // from one line.
    const Rectf laid = LaidOut("AB\nC");
    const float w = laid.width, h = laid.height;
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(h, 0.0f);
    struct Case
    {
        int16_t anchor;
        float left, top; // the corner the anchor names, relative to the placed point
    };
    // The same half-up rounding as the layout's. For a width of 9 the centre offset is floor(-4.5
    // + 0.5) = -4, where rounding away from zero would give -5.
    const float halfW = std::floor(-w / 2 + 0.5f), halfH = std::floor(h / 2 + 0.5f);
    // Anchors run row by row from the upper left: anchor / 3 is the row and anchor % 3 the column.
    // Anchor 4 is row 1, column 1, so both half offsets apply.
    const Case cases[] = {{0, 0, 0}, {1, halfW, 0}, {2, -w, 0}, {3, 0, halfH}, {4, halfW, halfH}, {8, -w, h}};
    for (const Case& c : cases)
    {
        GUIText* text = MakeText("AB\nC", Vector3f(0.5f, 0.5f, 0));
        text->m_Anchor = c.anchor;
        text->m_PixelOffset = Vector2f(3, -2);
        // A unit rect is passed on purpose: had it been used as the screen, the results would be
        // nowhere near 963 and 538.
        const Rectf rect = text->GetScreenRect(Rectf(0, 0, 1, 1));
        // (960, 540) plus the offset is the anchor; the text hangs below its upper edge.
        EXPECT_FLOAT_EQ(963 + c.left, rect.x) << c.anchor;
        // With y up, y + height is the upper edge, the one the layout hangs from.
        EXPECT_FLOAT_EQ(538 + c.top, rect.y + rect.height) << c.anchor;
        EXPECT_FLOAT_EQ(w, rect.width) << c.anchor;
        EXPECT_FLOAT_EQ(h, rect.height) << c.anchor;
    }
    // Anchor 8: the lower right corner is the placed point.
    GUIText* lowerRight = MakeText("AB\nC", Vector3f(0.25f, 0.75f, 0));
    lowerRight->m_Anchor = 8;
    const Rectf rect = lowerRight->GetScreenRect(Rectf());
    // 0.25 x 1920 = 480 and 0.75 x 1080 = 810. The offsets are -w and h, so the right edge and the
    // lower edge fall exactly on the point.
    EXPECT_FLOAT_EQ(480.0f, rect.x + rect.width);
    EXPECT_FLOAT_EQ(810.0f, rect.y);
}

TEST_F(GUITextTest, ScaledTextsGrowWithTheScreenAndIgnoreThePixelOffset)
{
    // The two scale factors differ, so a mix-up of the axes would show in the sizes.
    GUIText* text = MakeText("AB", Vector3f(0.25f, 0.5f, 0), Vector3f(2, 3, 1));
    text->m_PixelCorrect = false;
    const Rectf small = text->GetScreenRect(Rectf());
    text->m_PixelOffset = Vector2f(17, 9);
    // Measured again with only the offset changed; the rect must not move.
    const Rectf offset = text->GetScreenRect(Rectf());
    EXPECT_FLOAT_EQ(small.x, offset.x);
    EXPECT_FLOAT_EQ(small.y, offset.y);
    // A font pixel is 0.05 x the pixel scale (0.1) x the object's scale of the screen.
    const Rectf laid = LaidOut("AB");
    // 0.05 x 0.1 gives the 0.005, and the last factor is the object's scale on that axis. The
    // products are rounded differently in the code, hence the tolerance.
    EXPECT_NEAR(1920 * laid.width * 0.005f * 2, small.width, 1e-3f);
    EXPECT_NEAR(1080 * laid.height * 0.005f * 3, small.height, 1e-3f);
    // Anchor 0 has no offset, so the left edge is 0.25 x 1920 and the upper edge 0.5 x 1080.
    EXPECT_FLOAT_EQ(480.0f, small.x);
    EXPECT_NEAR(540.0f, small.y + small.height, 1e-3f);
    // The layout request carries no screen size, so the doubling must come from the rect
    // calculation alone.
    s_ScreenWidth *= 2;
    s_ScreenHeight *= 2;
    const Rectf large = text->GetScreenRect(Rectf());
    EXPECT_NEAR(2 * small.width, large.width, 1e-3f);
    EXPECT_NEAR(2 * small.height, large.height, 1e-3f);
    EXPECT_NEAR(2 * small.x, large.x, 1e-3f);
}

// Without text there is no layout, and the rect is all zeros: x is 0 and not the 960 that the
// position would give.
TEST_F(GUITextTest, EmptyTextsHaveAnEmptyRect)
{
    GUIText* text = MakeText("", Vector3f(0.5f, 0.5f, 0));
    const Rectf rect = text->GetScreenRect(Rectf());
    EXPECT_EQ(0.0f, rect.x);
    EXPECT_EQ(0.0f, rect.width);
    EXPECT_EQ(0.0f, rect.height);
}

TEST_F(GUITextTest, MissingFontsAndMaterialsFallBackToTheBuiltInFont)
{
    Material* fontMaterial = MakeMaterial();
    Material* own = MakeMaterial();
    Font* builtin = MakeTestBitmapFont();
    Material* builtinMaterial = MakeMaterial();
    builtin->m_DefaultMaterial = PPtr<Material>(builtinMaterial->GetInstanceID());
    // Goes in the list for deletion by TearDown, which first stops it from being the built-in
    // font.
    m_Materials.push_back(builtin);
    SetBuiltinFontForTests(builtin);

    GUIText* text = MakeText("A", Vector3f(0, 0, 0));
    // Stores ID 0, undoing the font MakeText assigned.
    text->SetFont(nullptr);
    // Neither: the built-in font with its own material.
    GUITextFontAndMaterial use = text->GetFontAndMaterial();
    EXPECT_EQ(builtin, use.font);
    EXPECT_EQ(builtinMaterial, use.material);
    EXPECT_EQ(builtin, text->GetFont());
    // A font without a material: the built-in material.
    m_Font->m_DefaultMaterial = PPtr<Material>();
    text->SetFont(m_Font);
    use = text->GetFontAndMaterial();
    EXPECT_EQ(m_Font, use.font);
    EXPECT_EQ(builtinMaterial, use.material);
    // The font's material, then the text's own.
    m_Font->m_DefaultMaterial = PPtr<Material>(fontMaterial->GetInstanceID());
    EXPECT_EQ(fontMaterial, text->GetFontAndMaterial().material);
    // The font still has its material here, so this shows that the text's own comes first.
    text->SetMaterialInstanceID(own->GetInstanceID());
    EXPECT_EQ(own, text->GetFontAndMaterial().material);
    // Only a material: the built-in font.
    text->SetFont(nullptr);
    use = text->GetFontAndMaterial();
    EXPECT_EQ(builtin, use.font);
    EXPECT_EQ(own, use.material);
}

TEST_F(GUITextTest, WithoutTheBuiltInFontOrItsMaterialNothingIsUsedAndTheReasonLogged)
{
    // No material is assigned to this font, so the built-in pair is incomplete and even the font
    // is withheld.
    Font* builtin = MakeTestBitmapFont();
    m_Materials.push_back(builtin);
    SetBuiltinFontForTests(builtin);
    GUIText* text = MakeText("A", Vector3f(0.5f, 0.5f, 0));
    text->SetFont(nullptr);
    {
        TextLogCapture log;
        const GUITextFontAndMaterial use = text->GetFontAndMaterial();
        EXPECT_EQ(nullptr, use.font);
        EXPECT_EQ(nullptr, use.material);
        // Counted before GetScreenRect, which resolves the font again and would log the message a
        // second time.
        EXPECT_EQ(1, log.Count("Couldn't load default font material!"));
        const Rectf rect = text->GetScreenRect(Rectf());
        EXPECT_EQ(0.0f, rect.width);
    }
    SetBuiltinFontForTests(nullptr);
    // The first capture has ended with its block, so this one counts only the message for the
    // missing font.
    TextLogCapture log;
    EXPECT_EQ(nullptr, text->GetFontAndMaterial().font);
    EXPECT_EQ(1, log.Count("Couldn't load default font!"));
}

TEST_F(GUITextTest, ResetAndTheStoredFormKeepEveryField)
{
    GUIText* text = MakeText("Score <b>9</b>", Vector3f(0, 0, 0));
    EXPECT_TRUE(text->m_PixelCorrect);
    EXPECT_TRUE(text->m_RichText);
    EXPECT_FLOAT_EQ(1.0f, text->m_LineSpacing);
    EXPECT_FLOAT_EQ(4.0f, text->m_TabSize);
    // Every value set from here on differs from its default, so a field lost in the round trip
    // shows up in the copy.
    text->m_Anchor = 7;
    text->m_Alignment = 2;
    text->m_PixelOffset = Vector2f(1.5f, -2.5f);
    text->m_LineSpacing = 1.25f;
    text->m_TabSize = 8.0f;
    text->m_FontSize = 24;
    text->m_FontStyle = 3;
    text->m_Color = ColorRGBA32(1, 2, 3, 4);
    text->m_PixelCorrect = false;
    text->m_RichText = false;
    // Any number will do: the test compares the stored ID and never resolves it to a material.
    text->SetMaterialInstanceID(1234);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(*text);
    GUIText* copy = MakeText("", Vector3f(0, 0, 0));
    ReadThroughTransfer(*copy, bytes);
    EXPECT_STREQ("Score <b>9</b>", copy->GetText().c_str());
    EXPECT_EQ(7, copy->m_Anchor);
    EXPECT_EQ(2, copy->m_Alignment);
    EXPECT_FLOAT_EQ(1.5f, copy->m_PixelOffset.x);
    EXPECT_FLOAT_EQ(-2.5f, copy->m_PixelOffset.y);
    EXPECT_FLOAT_EQ(1.25f, copy->m_LineSpacing);
    EXPECT_FLOAT_EQ(8.0f, copy->m_TabSize);
    EXPECT_EQ(24, copy->m_FontSize);
    EXPECT_EQ(3, copy->m_FontStyle);
    EXPECT_EQ(4, copy->m_Color.a);
    EXPECT_FALSE(copy->m_PixelCorrect);
    EXPECT_FALSE(copy->m_RichText);
    EXPECT_EQ(1234, copy->GetMaterialInstanceID());
    EXPECT_EQ(m_Font, copy->GetFont());
    // Reset puts back the placement settings only.
    copy->Reset();
    EXPECT_TRUE(copy->m_PixelCorrect);
    EXPECT_EQ(0, copy->m_Anchor);
    EXPECT_FLOAT_EQ(0.0f, copy->m_PixelOffset.x);
    // The font size survives Reset, unlike the anchor and offset above.
    EXPECT_EQ(24, copy->m_FontSize);
}
}
