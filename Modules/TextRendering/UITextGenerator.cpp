// UI text generation: best fit by binary search over the layout, the overflow modes and the move
// into rectangle space.
#include "Modules/TextRendering/UITextGenerator.h"

#include "Modules/TextRendering/Font.h"
#include "Runtime/Mono/UTF16String.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Lays text out with y growing downwards and turns the result into UI geometry with y up. Populate
// scales the sizes and the box, repeats the layout while best fit narrows a size range, then
// shifts the last layout by the anchor offset and flips y. The offset depends on the final text
// rectangle, so it has to wait for the search to end.
constexpr float kLargest = 3.402823466e+38f;

int32_t FloorToSize(float value)
{
    if (!(value == value))
        return 0;
    // Clamped before the cast, since converting a float outside the int32_t range is undefined.
    // NaN would pass through the clamp, hence the test above.
    return int32_t(std::clamp(std::floor(value), -2147483520.0f, float(kMaxFontSize)));
}

TextVertex DefaultVertex()
{
    TextVertex v;
    std::memset(&v, 0, sizeof(v));
    v.normal[2] = -1.0f;
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
    v.tangent[0] = 1.0f;
    v.tangent[3] = -1.0f;
    return v;
}
}

// Anchors 0 to 8 count row by row in three columns; other values place by the pivot alone. With
// extents 300 x 200, anchor 4, pivot (0.5, 0.5) and a rect at y 0 of height 40, x is 150 - 150 = 0
// and y is 80 - 100 = -20.
Vector3f ComputeTextAnchorOffset(const Vector2f& extents, const Rectf& rect, int32_t anchor, const Vector2f& pivot, bool snap)
{
    float x, y;
    if (anchor < 0 || anchor > 8)
    {
        x = -pivot.x * extents.x;
        y = -(1.0f - pivot.y) * extents.y;
    }
    else
    {
        const int32_t column = anchor % 3, row = anchor / 3;
        x = column == 0 ? 0.0f : column == 1 ? extents.x * 0.5f : extents.x;
        x -= pivot.x * extents.x;
        y = row == 0 ? -rect.y : row == 1 ? (extents.y - rect.height) * 0.5f - rect.y : extents.y - (rect.y + rect.height);
        y -= (1.0f - pivot.y) * extents.y;
    }
    if (snap)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}

void UITextGenerator::Populate(const char* utf8, Font* font, const UITextGenerationSettings& s, int32_t* error)
{
    if (error != nullptr)
        *error = 0;
    populated = false;
    // Without a font the earlier vertices, characters and lines stay in place; populated is what
    // tells the caller not to use them.
    if (font == nullptr)
    {
        if (error != nullptr)
            *error = kTextGenerationErrorNoFont;
        return;
    }
    // With a minimum of 30 and a maximum of 20 both limits become 30, leaving one size to lay out.
    const int32_t maxSizeIn = std::max(s.minSize, s.maxSize);
    float width = s.extents.x * s.scaleFactor + 0.0001f;
    float height = s.extents.y * s.scaleFactor + 0.0001f;
    // Stored before overflow lifts the limits, so anchoring still works with the real box.
    rectExtents = Vector2f(width, height);
    bool bestFit = s.bestFit;
    if (s.verticalOverflow == 1)
        height = kLargest;
    if (s.horizontalOverflow == 1)
        width = kLargest;
    if (s.verticalOverflow == 1 && s.horizontalOverflow == 1)
        bestFit = false;
    int32_t fontSize = s.fontSize;
    if (fontSize == 0 && font->GetImpl().IsDynamic())
        fontSize = font->m_FontSize;
    int32_t size = FloorToSize(float(fontSize) * s.scaleFactor);
    int32_t lo = FloorToSize(float(s.minSize) * s.scaleFactor);
    int32_t hi = FloorToSize(float(maxSizeIn) * s.scaleFactor);
    if (bestFit)
        size = size < lo ? lo : std::min(size, hi);
    const int32_t first = size;
    UTF16String text(utf8 != nullptr ? utf8 : "", kMemUTF16String);
    const size_t byteLength = utf8 != nullptr ? std::strlen(utf8) : 0;
    int32_t tried = first;
    Rectf rect(0, 0, 0, 0);
    std::vector<Vector2f> cursors;
    std::vector<float> advances;
    std::vector<TextLineInfo> laidLines;
    int32_t written = 0;
    for (;;)
    {
        // Never fewer than four vertices per UTF-16 unit: the byte length of UTF-8 is at least it.
        const size_t needed = std::max(byteLength, size_t(text.GetLength())) * 4 + 4;
        vertices.resize(needed, DefaultVertex());
        TextGenerationSettings settings;
        settings.color = s.color;
        settings.fontSize = first;
        settings.scaleFactor = s.scaleFactor;
        settings.extents = Vector2f(width, height);
        settings.richText = s.richText;
        settings.style = s.fontStyle;
        settings.lineSpacing = s.lineSpacing;
        settings.alignment = s.anchor >= 0 && s.anchor <= 8 ? s.anchor % 3 : 0;
        settings.tabSize = 4;
        settings.pixelCorrect = true;
        settings.pixelsPerPoint = 1.0f;
        // The base size stays the same through the search, and the size tried goes in as a ratio
        // to it: 24 over 16 gives 1.5.
        settings.sizeScale = first != 0 ? float(tried) / float(first) : 1.0f;
        settings.allowVerticalOverflow = s.keepLinesOutOfBounds;
        settings.alignByGlyphBounds = s.alignByGlyphBounds;
        TextMeshGenerator generator(text.GetText(), text.GetLength(), *font, settings, vertices.data(), int32_t(vertices.size()));
        generator.Prepare();
        const bool fits = generator.Layout(error);
        rect = generator.GetTextRect();
        cursors = generator.GetCursorPositions();
        advances = generator.GetAdvances();
        laidLines = generator.GetLines();
        written = generator.GetVertexCount();
        if (!bestFit || lo >= hi)
            break;
        // Starting at 16 within 10 to 40, where 23 is the largest that fits: 28 fails, 22 fits, 25
        // fails, 23 fits, 24 fails, and 23 is laid out again before the loop ends. The midpoint
        // rounds up because between 23 and 24 rounding down would repeat 23 forever.
        if (fits)
            lo = tried;
        else
            hi = tried - 1;
        // The last layout is always at the size reported.
        tried = (lo + hi + 1) / 2;
    }
    fontSizeUsedForBestFit = tried;
    // Must precede the offset, which then anchors by the text's own size on each overflowing axis.
    if (s.updateBounds)
    {
        if (s.verticalOverflow == 1)
            rectExtents.y = rect.height;
        if (s.horizontalOverflow == 1)
            rectExtents.x = rect.width;
    }
    const Vector3f offset = ComputeTextAnchorOffset(rectExtents, rect, s.anchor, s.pivot, true);
    for (TextVertex& v : vertices)
    {
        v.position[0] += offset.x;
        // The shift is applied before the flip: y 12 with offset -20 becomes 8.
        v.position[1] = -(v.position[1] + offset.y);
        v.position[2] += offset.z;
    }
    characters.clear();
    // A cursor with no matching advance gets width 0.
    for (size_t i = 0; i < cursors.size(); ++i)
        characters.push_back(TextCharInfo{Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y)), i < advances.size() ? advances[i] : 0.0f});
    lines = laidLines;
    for (TextLineInfo& line : lines)
        line.topY = -(line.topY + offset.y);
    vertexCount = written;
    vertices.resize(size_t(std::max(written, 0)));
    populated = true;
}
