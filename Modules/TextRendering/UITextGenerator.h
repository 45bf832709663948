// The native record behind the managed TextGenerator: text laid out for the UI inside a
// rectangle placed by an anchor and a pivot, y up, with best fit and the overflow modes.
#pragma once

#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Font;

struct TextCharInfo
{
    Vector2f cursorPosition;
    float charWidth;
};
static_assert(sizeof(TextCharInfo) == 12, "the managed UICharInfo is 12 bytes");

enum TextGenerationError : int32_t
{
    kTextGenerationErrorNone = 0,
    kTextGenerationErrorCustomSizeOnNonDynamicFont = 1,
    kTextGenerationErrorCustomStyleOnNonDynamicFont = 2,
    kTextGenerationErrorNoFont = 4,
};

struct UITextGenerationSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = true;
    bool bestFit = false;
    int32_t minSize = 10;
    int32_t maxSize = 40;
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents = Vector2f(0, 0);
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    bool keepLinesOutOfBounds = false;
    bool alignByGlyphBounds = false;
};

class UITextGenerator
{
public:
    // False with error 4 (and nothing generated) without a font.
    void Populate(const char* utf8, Font* font, const UITextGenerationSettings& settings, int32_t* error);

    std::vector<TextVertex> vertices;
    std::vector<TextCharInfo> characters;
    std::vector<TextLineInfo> lines;
    bool populated = false;
    Vector2f rectExtents = Vector2f(0, 0);
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

Vector3f ComputeTextAnchorOffset(const Vector2f& extents, const Rectf& rect, int32_t anchor, const Vector2f& pivot, bool snap);
