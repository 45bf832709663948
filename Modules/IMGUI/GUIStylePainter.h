// The native side of the managed StylePainter: rounded rects, bordered textures and free text for
// script-made looks without a GUIStyle, through the same drawers as style drawing (the rounded-rect
// material, border scale from the pixels per point, text requests with a tab size of 4).
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Object;
class Texture;
class UTF16String;
struct CachedTextMesh;
struct GUIState;

// One byte: the painter keeps nothing of its own.
class StylePainter
{
public:
    void Init() {}
    void DrawRect(GUIState& state, const Rectf& rect, const ColorRGBAf& color, const Vector4f& corners1, const Vector4f& corners2);
    void DrawTexture(GUIState& state, const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Vector4f& corners1, const Vector4f& corners2,
        int32_t left, int32_t top, int32_t right, int32_t bottom);
    float ComputeTextWidth(const GUIState& state, const UTF16String& text, float wrapWidth, bool wordWrap, Object* font, int32_t fontSize,
        int32_t fontStyle, int32_t alignment, bool richText);
    float ComputeTextHeight(const GUIState& state, const UTF16String& text, float wrapWidth, bool wordWrap, Object* font, int32_t fontSize,
        int32_t fontStyle, int32_t alignment, bool richText);
    Vector2f GetCursorPosition(const GUIState& state, const UTF16String& text, Object* font, int32_t fontSize, int32_t fontStyle, int32_t alignment,
        float wrapWidth, bool richText, const Rectf& rect, int32_t index);
    void DrawText(GUIState& state, const Rectf& rect, const UTF16String& text, Object* font, int32_t fontSize, int32_t fontStyle, const ColorRGBAf& color,
        int32_t alignment, bool wordWrap, float wrapWidth, bool richText, int32_t clipping);

private:
    uint8_t m_Unused = 0;
};
