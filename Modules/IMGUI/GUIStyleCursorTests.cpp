// Caret, selection and composition underline on the recording device over the bitmap font (the
// rects the white texture is drawn in, from the style's own cursor positions), and the style
// painter's rounded rects, bordered textures, text measures and clipping.
#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStylePainter.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class GUICursorDrawing : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        CreateBuiltinTextures();
        InitializeTextRenderingModule();
        font = MakeTestBitmapFont();
        style.m_Font = font->GetInstanceID();
        style.m_Padding = RectOffset{2, 2, 2, 2};
        style.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
        state.event->type = kRepaint;
        state.clip.BeginOnGUI(*state.event);
    }
    void TearDown() override
    {
        DeleteObject(font);
        CleanupTextRenderingModule();
        DestroyBuiltinTextures();
        GUITest::TearDown();
    }
    // Each drawn rect, from its chunk's corner vertices (the lower-left first, the upper-right last).
    std::vector<Rectf> DrawnRects()
    {
        std::vector<Rectf> rects;
        for (const auto& chunk : Buffer().released)
        {
            const GUIVertex lowerLeft = VertexOf(chunk, 0), upperRight = VertexOf(chunk, 3);
            rects.push_back(Rectf(lowerLeft.x, upperRight.y, upperRight.x - lowerLeft.x, lowerLeft.y - upperRight.y));
        }
        Buffer().released.clear();
        return rects;
    }
    GUIContent Text(const char* text)
    {
        GUIContent content;
        SetGUIContent(content, text, nullptr, 0);
        return content;
    }
    Vector2f Pos(const GUIContent& content, int32_t i) { return style.GetCursorPixelPosition(state, rect, content, i); }

    GUIState state{0};
    GUIStyle style;
    Font* font = nullptr;
    Rectf rect{10, 10, 200, 60};
};

// The drawer puts every rect on whole device pixels.
void ExpectRect(const Rectf& unaligned, const Rectf& actual)
{
    const Rectf expected = AlignRectToDevicePixels(unaligned);
    EXPECT_NEAR(expected.x, actual.x, 0.01f);
    EXPECT_NEAR(expected.y, actual.y, 0.01f);
    EXPECT_NEAR(expected.width, actual.width, 0.01f);
    EXPECT_NEAR(expected.height, actual.height, 0.01f);
}
} // namespace

TEST_F(GUICursorDrawing, CaretAndOneLineSelection)
{
    const GUIContent content = Text("ABCDE");
    const float lh = style.GetLineHeight();
    ASSERT_GT(lh, 0.0f);
    // Ten pixels an advance.
    EXPECT_NEAR(10.0f, Pos(content, 2).x - Pos(content, 1).x, 0.01f);
    style.DrawTextCursorAndSelection(state, rect, content, 2, 2, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    std::vector<Rectf> drawn = DrawnRects();
    ASSERT_EQ(1u, drawn.size());
    ExpectRect(Rectf(Pos(content, 2).x, Pos(content, 2).y, 1, lh), drawn[0]);
    // From character 1 to 4: b.x - a.x + 1 wide, in either order.
    for (auto range : {std::pair<int, int>{1, 4}, std::pair<int, int>{4, 1}})
    {
        style.DrawTextCursorAndSelection(state, rect, content, range.first, range.second, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
        drawn = DrawnRects();
        ASSERT_EQ(1u, drawn.size());
        ExpectRect(Rectf(Pos(content, 1).x, Pos(content, 1).y, Pos(content, 4).x - Pos(content, 1).x + 1, lh), drawn[0]);
    }
}

TEST_F(GUICursorDrawing, MultiLineSelectionAndTheCaretAtAFullLine)
{
    const GUIContent content = Text("ABC\nDEF\nGHI");
    const float lh = style.GetLineHeight();
    const Rectf e = style.GetContentRect(rect);
    const Vector2f a = Pos(content, 1), b = Pos(content, 10);
    ASSERT_GT(b.y, a.y);
    style.DrawTextCursorAndSelection(state, rect, content, 1, 10, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    std::vector<Rectf> drawn = DrawnRects();
    ASSERT_EQ(3u, drawn.size());
    ExpectRect(Rectf(a.x, a.y, e.x + e.width - a.x, lh), drawn[0]);
    ExpectRect(Rectf(e.x, a.y + lh, e.width, b.y - a.y - lh), drawn[1]);
    ExpectRect(Rectf(e.x, b.y, b.x - e.x + 1, lh), drawn[2]);
    // Ending at the start of a line: no third rect.
    style.DrawTextCursorAndSelection(state, rect, content, 1, 4, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(2u, DrawnRects().size());

    // The caret after the last character of a line that fills the rect moves one pixel in.
    const GUIContent full = Text("ABCDEFGHIJ");
    const Rectf narrow(0, 0, 100, 20);
    const Vector2f end = style.GetCursorPixelPosition(state, narrow, full, 10);
    ASSERT_GE(end.x, narrow.x + narrow.width);
    style.DrawTextCursorAndSelection(state, narrow, full, 10, 10, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    drawn = DrawnRects();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_NEAR(end.x - 1, drawn[0].x, 0.01f);
}

TEST_F(GUICursorDrawing, CompositionUnderlineAndDisabledGUI)
{
    const GUIContent content = Text("ABCDE");
    const float lh = style.GetLineHeight();
    const float thickness = std::max(lh * 0.03f, 1.0f);
    style.DrawTextSelection(state, rect, content, 3, 1, style.m_Normal);
    std::vector<Rectf> drawn = DrawnRects();
    ASSERT_EQ(1u, drawn.size());
    ExpectRect(Rectf(Pos(content, 1).x, Pos(content, 1).y + lh * 0.95f - thickness, Pos(content, 3).x - Pos(content, 1).x + 1, thickness), drawn[0]);

    // With the selection drawn as composition the highlight collapses to a caret at the end.
    state.keyboardControl = 0;
    style.DrawWithTextSelection(state, rect, content, false, false, false, true, true, 1, 3, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    drawn = DrawnRects();
    ASSERT_EQ(2u, drawn.size()) << "no background: the underline and the caret";
    ExpectRect(Rectf(Pos(content, 3).x, Pos(content, 3).y, 1, lh), drawn[1]);

    state.enabled = 0;
    style.DrawCursor(state, rect, content, 2, ColorRGBAf(1, 1, 1, 1));
    style.DrawTextSelection(state, rect, content, 1, 3, style.m_Normal);
    style.DrawWithTextSelection(state, rect, content, false, false, false, true, false, 1, 3, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(DrawnRects().empty());
}

TEST_F(GUICursorDrawing, PainterRectsTexturesAndText)
{
    StylePainter painter;
    painter.DrawRect(state, Rectf(10, 20, 30, 40), ColorRGBAf(1, 0, 0, 1), Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 0));
    ASSERT_EQ(1u, Buffer().released.size());
    EXPECT_EQ(size_t(GetGUIRoundedRectMaterial()->GetPassCount()), DrawCount());
    EXPECT_EQ(255, VertexOf(Buffer().released[0], 0).color.r);
    EXPECT_EQ(0, VertexOf(Buffer().released[0], 0).color.g);
    ExpectRect(Rectf(10, 20, 30, 40), DrawnRects()[0]);

    // Borders arrive left, top, right, bottom: the grid's columns and rows show which is which.
    Texture2D* texture = MakeTexture(16, 16);
    painter.DrawTexture(state, Rectf(0, 0, 100, 50), texture, ColorRGBAf(1, 1, 1, 1), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), 1, 2, 3, 4);
    ASSERT_EQ(1u, Buffer().released.size());
    const auto& grid = Buffer().released[0];
    ASSERT_EQ(16u * sizeof(GUIVertex), grid.vertices.size());
    EXPECT_FLOAT_EQ(1, VertexOf(grid, 1).x);
    EXPECT_FLOAT_EQ(100 - 3, VertexOf(grid, 2).x);
    // Rows from the lower edge (y 50) up: the bottom border, then the top one.
    EXPECT_FLOAT_EQ(50 - 4, VertexOf(grid, 4).y);
    EXPECT_FLOAT_EQ(0 + 2, VertexOf(grid, 8).y);
    Buffer().released.clear();

    const UTF16String text("ABCDEFGHIJ", kMemUTF16String);
    EXPECT_FLOAT_EQ(100, painter.ComputeTextWidth(state, text, 0, false, font, 0, 0, 0, true));
    EXPECT_FLOAT_EQ(0, painter.ComputeTextWidth(state, text, 0, false, nullptr, 0, 0, 0, true)) << "no font, nothing measured";
    const float oneLine = painter.ComputeTextHeight(state, text, 0, false, font, 0, 0, 0, true);
    EXPECT_GT(painter.ComputeTextHeight(state, UTF16String("ABCDE FGHIJ", kMemUTF16String), 59.7f, true, font, 0, 0, 0, true), oneLine)
        << "wrapped into two lines";

    // Clipping 1 clips to the rect and then restores the visible rect; 0 leaves the clip rect alone.
    SetGUIClipRect(Rectf(1, 2, 3, 4));
    painter.DrawText(state, Rectf(5, 5, 50, 20), text, font, 0, 0, ColorRGBAf(1, 1, 1, 1), 0, false, 0, true, 0);
    EXPECT_FLOAT_EQ(3, GetGUIClipRect().width);
    painter.DrawText(state, Rectf(5, 5, 50, 20), text, font, 0, 0, ColorRGBAf(1, 1, 1, 1), 0, false, 0, true, 1);
    EXPECT_FLOAT_EQ(state.clip.GetVisibleRect().width, GetGUIClipRect().width);
}
