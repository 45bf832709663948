// The text layout engine: one UTF-16 string in one font laid out into four vertices per
// character (and four for the end position) in generator space (x right from the line's
// alignment origin, y down from the top of the first line), with rich-text runs, wrapping,
// alignment, kerning and tabs, cursor positions per character and one record per line.
#pragma once

#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

class Font;
class FontImpl;
struct CharacterInfo;

// The vertex of text generation: the UI vertex layout (76 bytes); the layout writes position,
// colour and uv0 only.
using TextVertex = UIVertex;

struct TextLineInfo
{
    int32_t startCharIndex;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(TextLineInfo) == 16, "the managed UILineInfo is 16 bytes");

inline constexpr int32_t kMaxTextMeshCharacters = 16382;
inline constexpr int32_t kMaxTextMaterials = 8;

struct TextGenerationSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    Vector2f extents = Vector2f(0.0f, 3.402823466e+38f);
    bool richText = false;
    int32_t style = 0;
    float lineSpacing = 1.0f;
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    float pixelsPerPoint = 1.0f;
    float sizeScale = 1.0f;
    bool allowVerticalOverflow = false;
    bool alignByGlyphBounds = false;
};

class TextMeshGenerator
{
public:
    // The output holds outputCount vertices, sized (length + 1) x 4 by the caller.
    TextMeshGenerator(const uint16_t* text, int32_t length, Font& font, const TextGenerationSettings& settings, TextVertex* output, int32_t outputCount);

    bool Prepare();
    bool Layout(int32_t* errorFlags);
    bool PrepareAndLayout(int32_t* errorFlags)
    {
        Prepare();
        return Layout(errorFlags);
    }
    Rectf GetTextRect() const;

    int32_t GetVertexCount() const { return m_Write; }
    int32_t GetCharacterCount() const { return m_Count; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    // Index list 0 may be given room beforehand (the cache reserves six per character).
    void ReserveIndices(int32_t material, size_t count) { m_Indices[material].reserve(count); }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<TextLineInfo>& GetLines() const { return m_Lines; }
    const std::vector<RichTextTag>& GetTags() const { return m_Tags; }
    const TextVertex* GetVertices() const { return m_Output; }
    int32_t GetEffectiveFontSize() const { return m_EffectiveFontSize; }

private:
    float PixelSnap(float v) const;
    float FontScale(float metric, float size) const;
    bool LayOutCharacters(int32_t* errorFlags);
    void PutFlatQuad(float x0, float x1, float y);
    bool PlaceGlyph(int32_t c, int32_t* errorFlags);
    void PlaceSpace();
    bool PlaceTab();
    bool NewLine();
    bool WrapLine();
    bool PlaceQuad(const RichTextTag& tag);
    void AlignLine(int32_t first, int32_t rightEdge, int32_t last);
    bool FinishLine(int32_t first, int32_t end);
    void AddTriangles(int32_t material, int32_t quad);
    bool MayKernAfter(int32_t previous);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);

    std::vector<uint16_t> m_Text;
    Font& m_Font;
    FontImpl& m_Impl;
    TextGenerationSettings m_Settings;
    TextVertex* m_Output;
    int32_t m_OutputCount;

    int32_t m_EffectiveFontSize;
    int32_t m_TabWidth = 0;
    std::vector<RichTextTag> m_Tags;
    size_t m_NextTag = 0;
    std::vector<uint16_t> m_Indices[kMaxTextMaterials];
    size_t m_IndicesUsed[kMaxTextMaterials] = {};
    int32_t m_Count = 0;
    int32_t m_MaterialCount = 1;
    std::vector<TextFormat> m_Formats;
    float m_PenX = 0.0f, m_PenY = 0.0f;
    int32_t m_Index = 0;
    int32_t m_Previous = -1;
    int32_t m_WordStart = 0;
    float m_WordStartX = 0.0f;
    int32_t m_LineStart = 0;
    int32_t m_LineEnd = -1;
    int32_t m_WhitespaceRun = 0;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_Widest = 0.0f;
    float m_MinY = 3.402823466e+38f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    bool m_Fits = true;
    float m_SpaceAdvance = 4.0f;
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Advances;
    std::vector<float> m_Sizes;
    std::vector<TextLineInfo> m_Lines;
    int32_t m_Write = 0;
    // ASCII glyphs of the current format, looked up once each (the font's cache does not change
    // during a layout); a tag changing the format starts the table again.
    const CharacterInfo* m_AsciiGlyphs[128] = {};
    bool m_AsciiKnown[128] = {};
    int32_t m_FormatSerial = 0;
    int32_t m_AsciiFormatSerial = -1;
    float m_FormatAscent = 0.0f;
    // Per ASCII character: -1 not asked yet, else whether a kerning pair starts with it.
    int8_t m_KernsAfter[128];
    int32_t m_AscentFormatSerial = -1;
};
