// A style's cursor queries and the text-field drawing over it: the caret, the selection highlight
// (one rect on a line, else the end of the first line, a block between and the start of the last)
// and the composition underline, each rect drawn with the white texture, clipped like the content.
#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TextRenderingModuleInterface.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Works channel by channel, alpha included, so a half-transparent GUI color fades the caret and
// the highlight too.
ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Draws with zero borders, so the white texture simply stretches over the rect, and through the
// GUI clip material, so callers that need clipping set the clip rect first.
void DrawPlainRect(const Rectf& rect, const ColorRGBAf& color)
{
    // Without the engine's textures (no graphics) there is nothing to draw with.
    if (Texture2D* white = GetBuiltinWhiteTexture())
        DrawGUITexture(rect, white, 0, 0, 0, 0, 1.0f, GUIColorToRGBA32(color), GetGUIClipMaterial(), -1);
}

// Rects that do not overlap give a size of zero, not a negative one: spans 0 to 10 and 20 to 30
// give x0 = 20, x1 = 10 and a width of 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width);
    const float y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}
} // namespace

// The result carries both m_ContentOffset and m_ClipOffset. The drawing methods below take
// m_ClipOffset off again, so a change to the sum here must be matched there. Without a text module
// or a text mesh the answer is (0, 0).
Vector2f GUIStyle::GetCursorPixelPosition(const GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index) const
{
    TextRenderingModuleInterface* text = GetTextRenderingModule();
    CachedTextMesh* entry = GetGenerator(state, rect, content);
    if (text == nullptr || entry == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = text->GetCursorPixelPosition(*entry, GetContentRect(rect), index);
    return Vector2f(p.x + m_ContentOffset.x + m_ClipOffset.x, p.y + m_ContentOffset.y + m_ClipOffset.y);
}

// Inverse of GetCursorPixelPosition: the same two offsets come off the point before the module is
// asked, so a position from one maps back through the other.
int32_t GUIStyle::GetCursorStringIndex(const GUIState& state, const Rectf& rect, const GUIContent& content, const Vector2f& point) const
{
    TextRenderingModuleInterface* text = GetTextRenderingModule();
    CachedTextMesh* entry = GetGenerator(state, rect, content);
    if (text == nullptr || entry == nullptr)
        return 0;
    const Vector2f q(point.x - (m_ContentOffset.x + m_ClipOffset.x), point.y - (m_ContentOffset.y + m_ClipOffset.y));
    return text->GetCursorIndexAtPosition(*entry, GetContentRect(rect), q);
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    // The caller passes the width of the whole style, so the horizontal padding comes off first:
    // 100 with paddings of 2 and 2 leaves 96 for characters.
    width -= float(m_Padding.m_Left + m_Padding.m_Right);
    TextRenderingModuleInterface* module = GetTextRenderingModule();
    if (module == nullptr)
        return 0;
    return module->CountCharactersThatFit(GetCurrentFont(), text.GetText(), text.GetLength(), width, m_FontSize, m_FontStyle);
}

// Draws just the caret. It leaves the clip rect as it finds it and does not move the caret inwards
// at the end of a full line, as DrawTextCursorAndSelection does.
void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor) const
{
    if (state.enabled == 0)
        return;
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index);
    DrawPlainRect(Rectf(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y, 1.0f, GetLineHeight()), Multiply(cursorColor, state.color));
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
    bool keyboardFocus, bool drawSelectionAsComposition, int32_t first, int32_t last, const ColorRGBAf& cursorColor,
    const ColorRGBAf& selectionColor) const
{
    // One aligned rect serves the background, the highlight and the content, so that they line up.
    const Rectf r = AlignRectToDevicePixels(GetStyleRect(rect));
    const GUIStyleState& styleState = GetStyleState(state, hover, active, on, keyboardFocus);
    DrawBackground(state, r, styleState);
    if (keyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawTextSelection(state, r, content, first, last, styleState);
            // With both ends equal, the call below takes its caret branch and draws no highlight
            // over the underlined text.
            first = last;
        }
        if (state.enabled != 0)
            DrawTextCursorAndSelection(state, r, content, first, last, cursorColor, selectionColor);
    }
    // Comes last so that the text is painted over the highlight and not hidden by it.
    DrawContent(state, r, content, styleState);
}

// Does not look at state.enabled itself; DrawWithTextSelection checks that before calling.
void GUIStyle::DrawTextCursorAndSelection(GUIState& state, const Rectf& r, const GUIContent& content, int32_t first, int32_t last,
    const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const Rectf visible = state.clip.GetVisibleRect();
    SetGUIClipRect(visible);
    const Rectf c = GetContentRect(r);
    // The left and right limits for a selection over several lines: the content rect, or its
    // visible part when the style clips text.
    Rectf e = c;
    const bool clips = m_TextClipping != 0;
    if (clips)
    {
        e = Intersect(Rectf(c.x + m_ContentOffset.x + m_ClipOffset.x, c.y + m_ContentOffset.y + m_ClipOffset.y, c.width, c.height), visible);
        SetGUIClipRect(e);
    }
    const float lh = GetLineHeight();
    auto pos = [&](int32_t i) {
        const Vector2f p = GetCursorPixelPosition(state, r, content, i);
        return Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
    };
    if (first == last)
    {
        Vector2f p = pos(first);
        // The caret after the last character of a full line stays inside the rect.
        if (first == content.text.GetLength() && p.x >= r.x + r.width)
            p.x -= 1.0f;
        DrawPlainRect(Rectf(p.x, p.y, 1.0f, lh), Multiply(cursorColor, state.color));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, state.color);
        // Ordering the indices here lets a selection be dragged either way: 1 to 4 and 4 to 1 give
        // the same rects.
        const Vector2f a = pos(std::min(first, last)), b = pos(std::max(first, last));
        if (a.y == b.y)
            DrawPlainRect(Rectf(a.x, a.y, b.x - a.x + 1.0f, lh), color);
        else
        {
            // With a line height of 16, a.y = 12 and b.y = 44, the three rects cover 12 to 28, 28
            // to 44 and 44 to 60. For neighbouring lines the middle height comes to 0, and that
            // rect is still submitted.
            DrawPlainRect(Rectf(a.x, a.y, e.x + e.width - a.x, lh), color);
            DrawPlainRect(Rectf(e.x, a.y + lh, e.width, b.y - a.y - lh), color);
            // A selection that ends at the very start of a line would otherwise leave a one-pixel
            // sliver there, from the + 1 in the width.
            if (b.x != e.x)
                DrawPlainRect(Rectf(e.x, b.y, b.x - e.x + 1.0f, lh), color);
        }
    }
    // The clip rect outlives this call, so the narrower one must not stay set for whatever is
    // drawn next.
    if (clips)
        SetGUIClipRect(visible);
}

void GUIStyle::DrawTextSelection(GUIState& state, const Rectf& r, const GUIContent& content, int32_t first, int32_t last,
    const GUIStyleState& styleState) const
{
    if (state.enabled == 0)
        return;
    const Rectf visible = state.clip.GetVisibleRect();
    SetGUIClipRect(visible);
    const Rectf c = GetContentRect(r);
    Rectf e = c;
    const bool clips = m_TextClipping != 0;
    if (clips)
    {
        // Intersected first, then moved: unlike the caret's and the content's clip.
        const Rectf inside = Intersect(c, visible);
        e = Rectf(inside.x + m_ContentOffset.x + m_ClipOffset.x, inside.y + m_ContentOffset.y + m_ClipOffset.y, inside.width, inside.height);
        SetGUIClipRect(e);
    }
    // The underline follows the text's own color, so contentColor counts here, unlike for the
    // caret and the highlight.
    const ColorRGBAf color = Multiply(Multiply(styleState.m_TextColor, state.color), state.contentColor);
    // The loop below walks downwards from first, so the ends must be in order: 3 and 1 become 1
    // and 3.
    if (last <= first)
        std::swap(first, last);
    auto pos = [&](int32_t i) {
        const Vector2f p = GetCursorPixelPosition(state, r, content, i);
        return Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
    };
    const Vector2f a = pos(first), b = pos(last);
    const float lh = GetLineHeight();
    // Three percent of the line height but at least one pixel: a height of 20 gives 1, a height of
    // 100 gives 3.
    const float thickness = std::max(lh * 0.03f, 1.0f);
    // Puts the bar's lower edge at 95 percent of the line: for a height of 20 and a thickness of 1
    // it starts 18 below the top.
    const float yOffset = lh * 0.95f - thickness;
    float x = a.x, y = a.y;
    // One pass for each line before the last. The small tolerance keeps a rounding difference in y
    // from adding an extra line.
    while (y < b.y - 0.01f)
    {
        DrawPlainRect(Rectf(x, y + yOffset, e.x + e.width - x + 1.0f, thickness), color);
        // A line height of nothing would never reach the last line.
        const float step = std::ceil(lh);
        // Written as a negated comparison so that a NaN step also leaves the loop.
        if (!(step > 0.0f))
            break;
        y += step;
        x = e.x;
    }
    // The last line, or the only one: if the loop never ran, x is still the start of the
    // selection.
    DrawPlainRect(Rectf(x, y + yOffset, b.x - x + 1.0f, thickness), color);
    if (clips)
        SetGUIClipRect(visible);
}
