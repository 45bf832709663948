// Style drawing on the recording device: the background's nine-slice grid (widened by the
// overflow, borders at their offsets), the tint from the GUI colours (alpha halved while
// disabled), the state's texture on the shared GUI material, nothing for a style without a
// background, and the label, which draws only while repainting.
#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <limits>

#include <gtest/gtest.h>

namespace
{
void ExpectRectEquals(const Rectf& expected, const Rectf& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

class GUIStyleRecording : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        GetGUIGlobalControlState().hotControl = 0;
        normal = MakeTexture(16, 16);
        // The hover texture is twice as wide, so its border texture coordinates tell it apart.
        hover = MakeTexture(32, 16);
        style.m_Normal.m_Background = normal->GetInstanceID();
        style.m_Hover.m_Background = hover->GetInstanceID();
        style.m_Border = RectOffset{2, 3, 4, 5};
        style.m_Overflow = RectOffset{1, 1, 1, 1};
        state.event->type = kRepaint;
    }
    void TearDown() override
    {
        GetGUIGlobalControlState().hotControl = 0;
        GUITest::TearDown();
    }
    // The colours and the enabled flag are per OnGUI: they are set after its bracket opens.
    void Repaint(const Vector2f& mouse, ColorRGBAf color = ColorRGBAf(1, 1, 1, 1), ColorRGBAf background = ColorRGBAf(1, 1, 1, 1), bool enabled = true)
    {
        state.event->type = kRepaint;
        state.event->mousePosition = mouse;
        state.BeginOnGUI(container);
        state.color = color;
        state.backgroundColor = background;
        state.enabled = enabled ? 1 : 0;
        state.clip.BeginOnGUI(*state.event);
        DoButton(state, rect, content, style);
        state.clip.EndOnGUI(*state.event);
        state.EndOnGUI();
    }
    // The texture the grid was made for, from the left border's texture coordinate.
    Texture* DrawnTexture(const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk)
    {
        const float u = VertexOf(chunk, 1).u;
        return u == 2.0f / 16 ? static_cast<Texture*>(normal) : u == 2.0f / 32 ? static_cast<Texture*>(hover) : nullptr;
    }

    GUIState state{0};
    ObjectGUIState container;
    GUIStyle style;
    GUIContent content;
    Texture2D* normal = nullptr;
    Texture2D* hover = nullptr;
    Rectf rect{10, 20, 100, 30};
};
} // namespace

TEST_F(GUIStyleRecording, NineSliceGridWidenedByTheOverflow)
{
    Repaint(Vector2f(500, 500));
    ASSERT_EQ(1u, Buffer().released.size());
    const auto& chunk = Buffer().released[0];
    ASSERT_EQ(16u * sizeof(GUIVertex), chunk.vertices.size());
    // Columns: the widened left edge, then the borders inside the widened rect.
    const float xs[4] = {9, 9 + 2, 111 - 3, 111};
    // Rows from the lower edge on screen (the larger y) up.
    const float ys[4] = {51, 51 - 5, 19 + 4, 19};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const GUIVertex v = VertexOf(chunk, size_t(4 * r + c));
            EXPECT_FLOAT_EQ(xs[c], v.x) << r << "," << c;
            EXPECT_FLOAT_EQ(ys[r], v.y) << r << "," << c;
            EXPECT_EQ(255, v.color.a);
        }
    EXPECT_EQ(normal, DrawnTexture(chunk));
    // Once per pass of the shared GUI material.
    EXPECT_EQ(size_t(GetGUITextureMaterial()->GetPassCount()), DrawCount());
}

TEST_F(GUIStyleRecording, TintStateAndDisabledAlpha)
{
    struct Case
    {
        const char* name;
        ColorRGBAf color, background;
        bool enabled;
        Vector2f mouse;
        ColorRGBA32 tint;
        bool hovered;
    };
    const Case cases[] = {
        {"white", {1, 1, 1, 1}, {1, 1, 1, 1}, true, {500, 500}, {255, 255, 255, 255}, false},
        {"colour times background colour", {1, 0.5f, 1, 1}, {0.5f, 1, 0, 1}, true, {500, 500}, {128, 128, 0, 255}, false},
        {"disabled halves only the alpha", {1, 1, 1, 1}, {1, 1, 1, 0.8f}, false, {500, 500}, {255, 255, 255, 102}, false},
        {"hovered", {1, 1, 1, 1}, {1, 1, 1, 1}, true, {20, 30}, {255, 255, 255, 255}, true},
        {"no hover while disabled", {1, 1, 1, 1}, {1, 1, 1, 1}, false, {20, 30}, {255, 255, 255, 128}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer().released.clear();
        Repaint(c.mouse, c.color, c.background, c.enabled);
        ASSERT_EQ(1u, Buffer().released.size());
        const GUIVertex v = VertexOf(Buffer().released[0], 0);
        EXPECT_EQ(c.tint.r, v.color.r);
        EXPECT_EQ(c.tint.g, v.color.g);
        EXPECT_EQ(c.tint.b, v.color.b);
        EXPECT_EQ(c.tint.a, v.color.a);
        EXPECT_EQ(c.hovered ? static_cast<Texture*>(hover) : static_cast<Texture*>(normal), DrawnTexture(Buffer().released[0]));
    }
}

TEST_F(GUIStyleRecording, NothingWithoutABackgroundOrOutsideRepaint)
{
    GUIStyle bare;
    state.event->type = kRepaint;
    bare.Draw(state, rect, content, false, false, false, false);
    EXPECT_TRUE(Buffer().released.empty());
    state.event->type = kLayout;
    DoLabel(state, rect, content, style);
    EXPECT_TRUE(Buffer().released.empty());
    state.event->type = kRepaint;
    DoLabel(state, rect, content, style);
    EXPECT_EQ(1u, Buffer().released.size());
}

TEST(GUIClipRect, MatrixNumbers)
{
    struct Case
    {
        const char* name;
        Rectf rect;
        float e0, e5, e12, e13;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a clip rect", {10, 20, 100, 50}, 0.00875f, 0.0175f, -0.025f, -0.2875f},
        {"the unit rect", {0, 0, 1, 1}, 0.875f, 0.875f, 0.0625f, 0.0625f},
        {"zero width masks everything horizontally", {5, 0, 0, 10}, infinity, 0.0875f, -infinity, 0.0625f},
        {"negative height", {0, 5, 10, -1}, 0.0875f, infinity, 0.0625f, -infinity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Matrix4x4f m = MakeGUIClipMatrix(c.rect);
        EXPECT_FLOAT_EQ(c.e0, m.m_Data[0]);
        EXPECT_FLOAT_EQ(c.e5, m.m_Data[5]);
        EXPECT_FLOAT_EQ(c.e12, m.m_Data[12]);
        EXPECT_FLOAT_EQ(c.e13, m.m_Data[13]);
        EXPECT_FLOAT_EQ(0.0f, m.m_Data[10]);
        EXPECT_FLOAT_EQ(1.0f, m.m_Data[14]);
        EXPECT_FLOAT_EQ(1.0f, m.m_Data[15]);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11})
            EXPECT_FLOAT_EQ(0.0f, m.m_Data[i]) << i;
        // The rect's corners land on the clip texture's opaque interior, 1/16 to 15/16.
        if (c.rect.width > 0 && c.rect.height > 0)
        {
            EXPECT_NEAR(0.0625f, m.m_Data[0] * c.rect.x + m.m_Data[12], 1e-6f);
            EXPECT_NEAR(0.9375f, m.m_Data[0] * (c.rect.x + c.rect.width) + m.m_Data[12], 1e-6f);
        }
    }
}

TEST_F(GUIStyleRecording, DrawingSetsTheClipRectAndTheDeviceMatrix)
{
    ForgetGUIClipTexture();
    ExpectRectEquals(Rectf(0, 0, 1, 1), GetGUIClipRect());
    Repaint(Vector2f(500, 500));
    ExpectRectEquals(state.clip.GetVisibleRect(), GetGUIClipRect());
    const Matrix4x4f& m = device.GetBuiltinParams().matrices[kShaderMatGUIClipTextureMatrix];
    EXPECT_FLOAT_EQ(MakeGUIClipMatrix(GetGUIClipRect()).m_Data[0], m.m_Data[0]);
    EXPECT_FLOAT_EQ(MakeGUIClipMatrix(GetGUIClipRect()).m_Data[12], m.m_Data[12]);
}

TEST_F(GUIStyleRecording, TheClipTextureIsAnOpaqueInteriorInATransparentFrame)
{
    ForgetGUIClipTexture();
    InitializeGUIClipTexture();
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(nullptr, clip);
    textures.push_back(clip);
    EXPECT_STREQ("KavriGUIClip", clip->GetName());
    EXPECT_EQ(16, clip->GetWidth());
    const uint8_t* pixels = clip->GetUniquePixelData();
    ASSERT_NE(nullptr, pixels);
    const struct
    {
        int x, y;
        uint8_t alpha;
    } texels[] = {{0, 0, 0}, {1, 1, 255}, {14, 14, 255}, {15, 8, 0}, {8, 15, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 255}};
    for (const auto& t : texels)
        EXPECT_EQ(t.alpha, pixels[t.y * 16 + t.x]) << t.x << "," << t.y;
    // Made once.
    InitializeGUIClipTexture();
    EXPECT_EQ(clip, GetGUIClipTexture());
    ForgetGUIClipTexture();
}

// Every draw asks for the clipping materials: data without their shaders is not searched again
// until its shader names change, and a shader that arrives then is used.
TEST_F(GUIStyleRecording, AMissingClipShaderIsLookedForAgainOnlyWhenTheNamesChange)
{
    ForgetGUIClipTexture();
    EXPECT_EQ(nullptr, GetGUIClipMaterial());
    EXPECT_EQ(nullptr, GetGUIClipMaterial());
    TestShaderRecipe recipe;
    recipe.textures = {"_MainTex"};
    Shader* clipShader = shaders.MakeShader("Hidden/Internal-GUITextureClip", recipe);
    mapper->AddShader(*clipShader);
    Material* material = GetGUIClipMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(clipShader, material->GetShader());
    EXPECT_EQ(material, GetGUIClipMaterial());
    EXPECT_EQ(nullptr, GetGUITextMaterial()) << "the other materials keep to their own shaders";
    shaders.Own(material);
    ForgetGUIClipTexture();
}
