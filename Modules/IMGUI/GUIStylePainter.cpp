/*
 * Draws rects, textures and text, and measures text, from plain parameters instead of a style.
 * Rects and textures go straight to the shared texture drawer with the rounded-rect material.
 * Everything about text first builds one request, for which the text module returns a cached mesh;
 * the measuring methods read its size or a cursor position, and drawing renders it. Without a text
 * module there is no mesh: measuring gives zero and nothing is drawn.
 */
#include "Modules/IMGUI/GUIStylePainter.h"

#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TextRenderingModuleInterface.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Null when there is no text module, so callers check the result before using it.
CachedTextMesh* RequestPainterText(const GUIState& state, const UTF16String& text, Object* font, int32_t fontSize, int32_t fontStyle,
    int32_t alignment, float wrapWidth, bool richText, ColorRGBA32 color)
{
    TextRenderingModuleInterface* module = GetTextRenderingModule();
    if (module == nullptr)
        return nullptr;
    TextLayoutRequest request;
    request.text = text.GetText();
    request.length = text.GetLength();
    request.font = font;
    // The caller's alignment goes in as the anchor that places the block; the request's own
    // alignment is the same for every painter text.
    request.anchor = alignment;
    request.alignment = 3;
    request.wrapWidth = wrapWidth;
    request.tabSize = 4.0f;
    request.lineSpacing = 1.0f;
    request.richText = richText;
    request.pixelCorrect = true;
    request.color[0] = color.r;
    request.color[1] = color.g;
    request.color[2] = color.b;
    request.color[3] = color.a;
    // Text is made for the pixels it will cover: 2 pixels per point under a clip scale of 1.5 asks
    // for 3.
    request.pixelsPerPoint = state.pixelsPerPoint * state.clip.GetScale();
    request.fontSize = fontSize;
    request.fontStyle = fontStyle;
    return module->GetCachedTextMesh(request);
}

// Measured texts are white: the colour picks the cached entry, never the size.
constexpr ColorRGBA32 kMeasureColor(255, 255, 255, 255);

// Measuring wraps at whole units, so 120.75 becomes 120; 0 stands for no wrapping.
float WrapFor(bool wordWrap, float wrapWidth)
{
    return wordWrap ? float(int32_t(wrapWidth)) : 0.0f;
}
} // namespace

void StylePainter::DrawRect(GUIState& state, const Rectf& rect, const ColorRGBAf& color, const Vector4f& corners1, const Vector4f& corners2)
{
    Texture2D* white = GetBuiltinWhiteTexture();
    if (white == nullptr)
        return;
    // The materials have to exist before the rounded-rect one is fetched for the call below.
    EnsureGUIMaterials();
    DrawGUITexture(rect, white, Rectf(0, 0, 1, 1), 0, 0, 0, 0, state.pixelsPerPoint, GUIColorToRGBA32(color), corners1, corners2,
        GetGUIRoundedRectMaterial(), -1);
}

void StylePainter::DrawTexture(GUIState& state, const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Vector4f& corners1,
    const Vector4f& corners2, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    EnsureGUIMaterials();
    // The drawer takes the borders as left, right, top, bottom, while this method gets them as
    // left, top, right, bottom; passing them straight through would swap two of them.
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), left, right, top, bottom, state.pixelsPerPoint, GUIColorToRGBA32(color), corners1, corners2,
        GetGUIRoundedRectMaterial(), -1);
}

float StylePainter::ComputeTextWidth(const GUIState& state, const UTF16String& text, float wrapWidth, bool wordWrap, Object* font, int32_t fontSize,
    int32_t fontStyle, int32_t alignment, bool richText)
{
    if (font == nullptr)
        return 0.0f;
    CachedTextMesh* entry = RequestPainterText(state, text, font, fontSize, fontStyle, alignment, WrapFor(wordWrap, wrapWidth), richText, kMeasureColor);
    // The module needs no second null check, since an entry can only have come from it.
    return entry != nullptr ? GetTextRenderingModule()->GetTextMeshRect(*entry).width : 0.0f;
}

float StylePainter::ComputeTextHeight(const GUIState& state, const UTF16String& text, float wrapWidth, bool wordWrap, Object* font, int32_t fontSize,
    int32_t fontStyle, int32_t alignment, bool richText)
{
    if (font == nullptr)
        return 0.0f;
    // The same request as for the width, so both measures of a text describe the same layout.
    CachedTextMesh* entry = RequestPainterText(state, text, font, fontSize, fontStyle, alignment, WrapFor(wordWrap, wrapWidth), richText, kMeasureColor);
    return entry != nullptr ? GetTextRenderingModule()->GetTextMeshRect(*entry).height : 0.0f;
}

Vector2f StylePainter::GetCursorPosition(const GUIState& state, const UTF16String& text, Object* font, int32_t fontSize, int32_t fontStyle,
    int32_t alignment, float wrapWidth, bool richText, const Rectf& rect, int32_t index)
{
    // There is no word wrap flag here: the width is used as given, and a caller that wants no
    // wrapping passes 0.
    CachedTextMesh* entry = RequestPainterText(state, text, font, fontSize, fontStyle, alignment, wrapWidth, richText, kMeasureColor);
    return entry != nullptr ? GetTextRenderingModule()->GetCursorPixelPosition(*entry, rect, index) : Vector2f(0.0f, 0.0f);
}

void StylePainter::DrawText(GUIState& state, const Rectf& rect, const UTF16String& text, Object* font, int32_t fontSize, int32_t fontStyle,
    const ColorRGBAf& color, int32_t alignment, bool wordWrap, float wrapWidth, bool richText, int32_t clipping)
{
    if (font == nullptr)
        return;
    const float wrap = wordWrap ? wrapWidth : 0.0f;
    // Remembered before the clip rect is narrowed, so that it can be put back after the draw.
    const Rectf visible = state.clip.GetVisibleRect();
    if (clipping == 1)
        SetGUIClipRect(rect);
    // The draw colour is part of the request, so a text in a new colour asks for another entry
    // than the white one used for measuring.
    if (CachedTextMesh* entry = RequestPainterText(state, text, font, fontSize, fontStyle, alignment, wrap, richText, GUIColorToRGBA32(color)))
        DrawGUITextMesh(rect, *entry, font, alignment);
    // The clip rect is shared by all GUI drawing; left narrowed, it would cut off whatever is
    // drawn next.
    if (clipping == 1)
        SetGUIClipRect(visible);
}
