// The text layout engine.
#include "Modules/TextRendering/TextMeshGenerator.h"

#include "Modules/TextRendering/Font.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace
{
// Start value of m_MinY, meaning that no line has been measured yet. GetTextRect compares with
// exactly this value to give an empty layout a top of 0.
constexpr float kLargestFloat = 3.402823466e+38f;

void SetVertex(TextVertex& v, float x, float y, float u, float w, ColorRGBA32 color)
{
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = 0.0f;
    v.color[0] = color.r;
    v.color[1] = color.g;
    v.color[2] = color.b;
    v.color[3] = color.a;
    v.uv[0][0] = u;
    v.uv[0][1] = w;
}
}

// Settles the base format and repairs settings that later divisions rely on; no glyph is looked up
// here. Prepare must follow, then Layout. The output buffer stays the caller's, and a negative
// length counts as empty text.
TextMeshGenerator::TextMeshGenerator(const uint16_t* text, int32_t length, Font& font, const TextGenerationSettings& settings, TextVertex* output, int32_t outputCount)
    : m_Text(text, text + std::max(length, 0)), m_Font(font), m_Impl(font.GetImpl()), m_Settings(settings), m_Output(output), m_OutputCount(outputCount)
{
    // A size of 0 means the font's own size. The scaled size is rounded half up: 13 at a scale of
    // 1.5 is 19.5 and becomes 20.
    const int32_t base = settings.fontSize == 0 ? font.m_FontSize : settings.fontSize;
    const float scaled = std::floor(float(base) * settings.sizeScale + 0.5f);
    // Converting a float beyond the int range is undefined, so huge values and NaN, the only value
    // unequal to itself, become the largest font size before the cast.
    m_EffectiveFontSize = scaled >= 2147483520.0f || !(scaled == scaled) ? kMaxFontSize : std::clamp(int32_t(scaled), INT32_MIN + 1, INT32_MAX);
    // PixelSnap divides by this value, so zero, negative, infinite and NaN scales are replaced by
    // 1.
    if (!(m_Settings.pixelsPerPoint > 0.0f) || !std::isfinite(m_Settings.pixelsPerPoint))
        m_Settings.pixelsPerPoint = 1.0f;
    TextFormat first;
    first.style = settings.style;
    first.color = settings.color;
    first.size = m_EffectiveFontSize;
    // The bottom of the format stack. The layout reads the current format from the back of the
    // stack, so there has to be an entry even for text without tags.
    m_Formats.push_back(first);
    // -1 stands for not asked yet; MayKernAfter replaces it with 0 or 1 on first use.
    std::fill(std::begin(m_KernsAfter), std::end(m_KernsAfter), int8_t(-1));
}

// Rounds to the nearest device pixel, halves upwards, and leaves the value alone unless
// pixelCorrect is set. At 2 pixels per point, 3.3 becomes floor(7.1) / 2 = 3.5.
float TextMeshGenerator::PixelSnap(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    return std::floor(v * m_Settings.pixelsPerPoint + 0.5f) / m_Settings.pixelsPerPoint;
}

// Metrics are stored for the font's own size and grow in proportion: an ascent of 12 in a size 16
// font is 24 at size 32. If either size is 0, the metric is returned unscaled.
float TextMeshGenerator::FontScale(float metric, float size) const
{
    if (size != 0.0f && m_Font.m_FontSize != 0)
        return metric * std::min(size, float(kMaxFontSize)) / float(m_Font.m_FontSize);
    return metric;
}

// Does the work that needs the whole text: parses tags, gets the glyphs into the font and sizes
// the per-character arrays. Layout relies on m_Count and these arrays, so it must come second.
bool TextMeshGenerator::Prepare()
{
    if (m_Settings.richText)
        ScanRichTextTags(m_Text.data(), int32_t(m_Text.size()), m_Tags);
    // Tag sizes and materials are made final before the font caches the text, since the tags are
    // handed to the caching call and the glyphs must exist at the sizes the layout will look up.
    for (RichTextTag& tag : m_Tags)
    {
        if (tag.IsClosing())
            continue;
        if ((tag.kind & kRichTagSize) != 0)
        {
            // m_EffectiveFontSize already contains sizeScale, so only a size written in the tag is
            // multiplied by it. With a scaleFactor of 1 and a sizeScale of 2, a tag size of 20
            // becomes 40.
            const float size = tag.format.size == 0 ? float(m_EffectiveFontSize) * m_Settings.scaleFactor
                                                    : float(tag.format.size) * m_Settings.scaleFactor * m_Settings.sizeScale;
            tag.format.size = size >= 2147483520.0f || !(size == size) ? kMaxFontSize : size <= -2147483520.0f ? 0 : int32_t(size);
        }
        if ((tag.kind & (kRichTagMaterial | kRichTagQuad)) != 0)
        {
            // The unsigned comparison also catches negative numbers, since -1 turns into the
            // largest uint32_t. Such tags fall back to material 0.
            if (uint32_t(tag.format.material) >= uint32_t(kMaxTextMaterials))
            {
                WarningString(Format("Only %d materials are allowed per TextMesh.", kMaxTextMaterials).c_str());
                tag.format.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.format.material + 1);
        }
    }
    {
        // DestroyImmediate is barred only while the font caches glyphs. The earlier flags are put
        // back afterwards, so a restriction set by the caller survives.
        const uint32_t previousFlags = SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate);
        // The space is cached on its own because its advance is measured below even when the text
        // contains none.
        const uint16_t space = ' ';
        m_Impl.CacheFontForText(&space, 1, m_EffectiveFontSize, m_Settings.pixelsPerPoint, uint32_t(m_Settings.style));
        m_Impl.CacheFontForText(m_Text.data(), int32_t(m_Text.size()), m_EffectiveFontSize, m_Settings.pixelsPerPoint, uint32_t(m_Settings.style),
            m_Tags.empty() ? nullptr : m_Tags.data(), int32_t(m_Tags.size()));
        SetDisallowedCallFlags(previousFlags);
    }
    m_SpaceAdvance = m_Impl.GetCharacterAdvance(' ', m_EffectiveFontSize, uint32_t(m_Settings.style), m_Settings.pixelsPerPoint, nullptr);
    // A font without a usable space still needs some width to derive tab stops from.
    if (m_SpaceAdvance == 0.0f)
        m_SpaceAdvance = 4.0f;
    // Four spaces of 5 give stops 20 apart. Fractions are cut off, and a width of 0 is raised to 1
    // in PlaceTab before it divides.
    const float tab = float(m_Settings.tabSize) * m_SpaceAdvance;
    m_TabWidth = tab >= 2147483520.0f || !(tab == tab) ? INT32_MAX : tab <= 0.0f ? 0 : int32_t(tab);
    m_PenX = m_PenY = 0.0f;
    m_MinY = kLargestFloat;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    // Signed: an output without room for the end position lays out nothing.
    const int64_t room = (int64_t(m_OutputCount) - 4) / 4;
    m_Count = int32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(m_Text.size()), room)));
    // Triangle indices are 16 bits wide. 16382 characters and the end position take 65532
    // vertices; one character more would take 65536.
    if (int64_t(m_Count) * 4 + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Count = kMaxTextMeshCharacters;
    }
    // Uses whatever capacity the list already has, and at least six indices per character. The
    // surplus is cut off in Layout.
    m_Indices[0].resize(std::max(m_Indices[0].capacity(), size_t(m_Count) * 6));
    // One slot more than there are characters, for the cursor behind the last one.
    m_CursorPositions.assign(size_t(m_Count) + 1, Vector2f(0, 0));
    m_Advances.assign(size_t(m_Count) + 1, 0.0f);
    m_Sizes.assign(size_t(m_Count) + 1, 0.0f);
    m_Write = 0;
    return true;
}

// Characters that draw nothing still own four vertices, so the quad of character i is always at i
// * 4. The quad has no height and gets no triangles.
void TextMeshGenerator::PutFlatQuad(float x0, float x1, float y)
{
    TextVertex* v = m_Output + size_t(m_Index) * 4;
    const ColorRGBA32 color = m_Formats.back().color;
    SetVertex(v[0], x0, y, 0, 0, color);
    SetVertex(v[1], x1, y, 0, 0, color);
    SetVertex(v[2], x1, y, 0, 0, color);
    SetVertex(v[3], x0, y, 0, 0, color);
    m_Write = (m_Index + 1) * 4;
}

// A quick test before the pair search in PlaceGlyph. The caller must rule out a negative previous,
// which would index in front of the table. For codes from 128 up the answer is just "maybe", and
// the pair search decides.
bool TextMeshGenerator::MayKernAfter(int32_t previous)
{
    if (m_Impl.m_KerningValues.empty())
        return false;
    if (previous >= 128)
        return true;
    // One search per ASCII character instead of one per pair: most characters start no pair.
    if (m_KernsAfter[previous] < 0)
        m_KernsAfter[previous] = m_Impl.m_KerningValues.StartsAnyPair(uint16_t(previous)) ? 1 : 0;
    return m_KernsAfter[previous] != 0;
}

void TextMeshGenerator::AddTriangles(int32_t material, int32_t quad)
{
    // Cannot overflow, because Prepare limits the number of characters. Quad 2 has base 8 and
    // gives the triangles 9, 10, 8 and 10, 11, 8.
    const uint16_t base = uint16_t(quad * 4);
    const int32_t k = std::clamp(material, 0, kMaxTextMaterials - 1);
    std::vector<uint16_t>& list = m_Indices[k];
    // Written in place behind a count of our own: the lists are cut to their counts when the
    // layout ends, so a character costs no append calls.
    if (m_IndicesUsed[k] + 6 > list.size())
        list.resize(std::max(list.size() * 2, m_IndicesUsed[k] + 6));
    uint16_t* out = list.data() + m_IndicesUsed[k];
    out[0] = uint16_t(base + 1);
    out[1] = uint16_t(base + 2);
    out[2] = base;
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 3);
    out[5] = base;
    m_IndicesUsed[k] += 6;
}

// Moves vertices and cursor positions together, so the two keep matching. The range includes last
// and may reach the end position at m_Count; advances are widths and stay as they are.
void TextMeshGenerator::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    for (int32_t i = first; i <= last && i <= m_Count; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            m_Output[size_t(i) * 4 + k].position[0] += dx;
            m_Output[size_t(i) * 4 + k].position[1] += dy;
        }
        m_CursorPositions[size_t(i)].x += dx;
        m_CursorPositions[size_t(i)].y += dy;
    }
}

// The layout can stop at several places, so the index lists are cut to their used length here,
// where each of those exits passes.
bool TextMeshGenerator::Layout(int32_t* errorFlags)
{
    const bool fits = LayOutCharacters(errorFlags);
    for (int32_t k = 0; k < kMaxTextMaterials; ++k)
        m_Indices[k].resize(m_IndicesUsed[k]);
    return fits;
}

bool TextMeshGenerator::LayOutCharacters(int32_t* errorFlags)
{
    // An output without room for the end position receives nothing.
    if (m_OutputCount < 4 || m_Output == nullptr)
        return m_Fits;
    // Runs one step past the last character: the end position is handled as a line break, which
    // closes the last line and gives the final cursor its place.
    for (m_Index = 0; m_Index <= m_Count;)
    {
        // A loop, because tags can follow each other directly: skipping the first one's characters
        // moves m_Index to the start of the next.
        while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= m_Index)
        {
            const RichTextTag& tag = m_Tags[m_NextTag++];
            ApplyRichTextTag(tag, m_Formats);
            // Invalidates the remembered ascent and ASCII glyphs, which belong to one format only.
            ++m_FormatSerial;
            int32_t remaining = tag.length;
            // A quad takes the place of the tag's first character. PlaceQuad advances m_Index
            // itself, so only the remaining length is counted down here.
            if (!tag.IsClosing() && (tag.kind & kRichTagQuad) != 0 && m_Index < m_Count)
            {
                if (!PlaceQuad(tag))
                    return false;
                --remaining;
            }
            // The characters of a tag stay in the arrays with zero width, so cursor indices keep
            // counting in the source text, tags included.
            for (; remaining > 0 && m_Index < m_Count; --remaining, ++m_Index)
            {
                PutFlatQuad(m_PenX, m_PenX, m_PenY);
                m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
                m_Advances[size_t(m_Index)] = 0.0f;
                m_Sizes[size_t(m_Index)] = 0.0f;
            }
        }
        const float size = float(m_Formats.back().size);
        m_Sizes[size_t(m_Index)] = size;
        const int32_t c = m_Index < m_Count ? m_Text[size_t(m_Index)] : 10;
        // The snapped ascent changes only with the format.
        if (m_AscentFormatSerial != m_FormatSerial)
        {
            m_FormatAscent = PixelSnap(FontScale(m_Impl.m_Ascent, size));
            m_AscentFormatSerial = m_FormatSerial;
        }
        m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY - m_FormatAscent);
        bool ok = true;
        if (c == 10)
            ok = NewLine();
        else if (c == 32)
            PlaceSpace();
        else if (c == 9)
            ok = PlaceTab();
        else
            ok = PlaceGlyph(c, errorFlags);
        if (!ok)
            return false;
        ++m_Index;
    }
    return m_Fits;
}

// Writes the glyph's quad at the pen first and checks the width afterwards, so WrapLine can move
// the finished quad along with its word. A character the font lacks gets an empty quad without
// advance.
bool TextMeshGenerator::PlaceGlyph(int32_t c, int32_t* errorFlags)
{
    const TextFormat& format = m_Formats.back();
    // One search gives the render info and the advance (the font's tracking applied).
    const CharacterInfo* info;
    if (c >= 0 && c < 128)
    {
        if (m_AsciiFormatSerial != m_FormatSerial)
        {
            std::fill(std::begin(m_AsciiKnown), std::end(m_AsciiKnown), false);
            m_AsciiFormatSerial = m_FormatSerial;
        }
        // A separate flag is needed because a null glyph is a valid answer, and it too should be
        // searched for only once.
        if (!m_AsciiKnown[c])
        {
            m_AsciiGlyphs[c] = m_Impl.FindCharacter(c, format.size, uint32_t(format.style), m_Settings.pixelsPerPoint, errorFlags);
            m_AsciiKnown[c] = true;
        }
        info = m_AsciiGlyphs[c];
    }
    else
        info = m_Impl.FindCharacter(c, format.size, uint32_t(format.style), m_Settings.pixelsPerPoint, errorFlags);
    Rectf vert = info != nullptr ? info->vert : Rectf(0, 0, 0, 0);
    Rectf uv = info != nullptr ? info->uv : Rectf(0, 0, 0, 0);
    const bool flipped = info != nullptr && info->flipped;
    const float advance = PixelSnap(info != nullptr ? info->advance * m_Impl.m_Tracking : 0.0f);
    m_Advances[size_t(m_Index)] = advance;
    // A glyph without width gets a flat quad as wide as its advance, so its left and right edges
    // still show the room it takes.
    if (vert.width == 0.0f)
        vert = Rectf(vert.x, vert.y, advance, 0.0f);
    // Glyph rectangles have y pointing up and the layout has y pointing down: a y of 8 with a
    // height of -8 gives top -8 and bottom 0.
    float left = vert.x, right = vert.x + vert.width, top = -vert.y, bottom = -(vert.y + vert.height);
    if (m_Settings.pixelCorrect)
    {
        const float ppp = m_Settings.pixelsPerPoint;
        // Each edge is snapped by itself, not the width: at 1 pixel per point, edges at 0.4 and
        // 8.6 become 0 and 9.
        left = PixelSnap(vert.x);
        right = PixelSnap(vert.x + vert.width);
        top = PixelSnap(-vert.y);
        bottom = std::floor(0.5f - (vert.y + vert.height) * ppp) / ppp;
    }
    float kerning = 0.0f;
    if (m_Previous >= 0 && MayKernAfter(m_Previous) && m_Impl.m_KerningValues.Find(uint16_t(m_Previous), uint16_t(c), kerning))
    {
        if (m_EffectiveFontSize != 0 && format.size != 0 && m_Font.m_FontSize != 0)
            kerning = kerning * float(format.size) / float(m_Font.m_FontSize);
        kerning = PixelSnap(kerning);
        // The pen moves before the vertices are written, so the kerning shifts this glyph too.
        // Both widths take it as well, or a wrapped line would start with the wrong width.
        m_PenX += kerning;
        m_LineWidth += kerning;
        m_WordWidth += kerning;
    }
    // Without padding around the glyphs the quad grows by half a pixel on each side, and the uv
    // rectangle by half a texel to match, so the image keeps its scale.
    if (m_Impl.m_CharacterPadding == 0 && m_Font.GetTexture().GetInstanceID() != 0)
    {
        const float h = 0.5f / m_Settings.pixelsPerPoint;
        left -= h;
        top -= h;
        right += h;
        bottom += h;
        if (Texture* texture = m_Font.GetTexture().Get())
        {
            const float tw = float(std::max(texture->GetDataWidth(), 1)), th = float(std::max(texture->GetDataHeight(), 1));
            // The sign follows the direction of the uv rectangle, so one with a negative height
            // grows outwards too. For a texture 256 wide, u moves by 1/512 and the width grows by
            // 1/256.
            const float du = (uv.width >= 0.0f ? 1.0f : -1.0f) / tw, dv = (uv.height >= 0.0f ? 1.0f : -1.0f) / th;
            uv.x -= du / 2;
            uv.width += du;
            uv.y -= dv / 2;
            uv.height += dv;
        }
    }
    TextVertex* v = m_Output + size_t(m_Index) * 4;
    SetVertex(v[0], m_PenX + left, m_PenY + top, uv.x, uv.y + uv.height, format.color);
    SetVertex(v[1], m_PenX + right, m_PenY + top, uv.x + uv.width, uv.y + uv.height, format.color);
    SetVertex(v[2], m_PenX + right, m_PenY + bottom, uv.x + uv.width, uv.y, format.color);
    SetVertex(v[3], m_PenX + left, m_PenY + bottom, uv.x, uv.y, format.color);
    // Exchanging the uvs of two opposite corners mirrors the image across the other diagonal,
    // which is how a glyph stored on its side is turned upright.
    if (flipped)
    {
        std::swap(v[0].uv[0][0], v[2].uv[0][0]);
        std::swap(v[0].uv[0][1], v[2].uv[0][1]);
    }
    m_Write = (m_Index + 1) * 4;
    AddTriangles(format.material, m_Index);
    // The first glyph after whitespace starts a new word, and this is where WrapLine will break
    // the line.
    if (m_WhitespaceRun > 0)
    {
        m_WhitespaceRun = 0;
        m_WordStart = m_Index;
        m_WordStartX = m_PenX;
    }
    // Tested before the pen moves on, because WrapLine shifts the pen along with the word and the
    // advance is added afterwards. An extent of 0 or less turns wrapping off.
    if (m_Settings.extents.x > 0.0f && m_PenX + advance > m_Settings.extents.x)
        if (!WrapLine())
            return false;
    m_Previous = c;
    m_WordWidth += advance;
    m_PenX += advance;
    m_LineWidth += advance;
    return true;
}

// A space never wraps the line; it may run past the extent, and the next glyph triggers the break.
void TextMeshGenerator::PlaceSpace()
{
    const TextFormat& format = m_Formats.back();
    const float advance = PixelSnap(m_Impl.GetCharacterAdvance(' ', format.size, uint32_t(format.style), m_Settings.pixelsPerPoint, nullptr));
    PutFlatQuad(m_PenX, m_PenX + advance, m_PenY);
    m_Advances[size_t(m_Index)] = advance;
    // Only the first space of a run sets the line end, to the character before it, so trailing
    // spaces do not count when a wrapped line is aligned.
    if (m_WhitespaceRun == 0)
        m_LineEnd = m_Index - 1;
    ++m_WhitespaceRun;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_PenX += advance;
}

bool TextMeshGenerator::PlaceTab()
{
    if (m_WhitespaceRun == 0)
        m_LineEnd = m_Index;
    ++m_WhitespaceRun;
    const float width = float(std::max(m_TabWidth, 1));
    // Always the next stop, even when the pen is already on one: with stops 20 apart, 13 goes to
    // 20 and 20 goes to 40.
    const float n = std::floor(m_PenX / width) + 1.0f;
    const float stop = PixelSnap(width * n);
    m_Advances[size_t(m_Index)] = stop - m_PenX;
    m_PenX = stop;
    // Stops are measured from the start of the line, so the line width is set to the stop, not
    // increased.
    m_LineWidth = stop;
    m_WordWidth = 0.0f;
    PutFlatQuad(m_PenX, m_PenX, m_PenY);
    if (m_Settings.extents.x > 0.0f && width * n > m_Settings.extents.x)
        return WrapLine();
    return true;
}

bool TextMeshGenerator::NewLine()
{
    PutFlatQuad(m_PenX, m_PenX, m_PenY);
    m_Advances[size_t(m_Index)] = 0.0f;
    // An empty line has nothing to align. Otherwise the line break itself moves with the line, but
    // the right edge is taken from the character before it.
    if (m_LineStart <= m_Index - 1)
        AlignLine(m_LineStart, m_Index - 1, m_Index);
    m_Widest = std::max(m_Widest, m_LineWidth);
    // The range includes the line break, whose font size gives an empty line its height.
    if (!FinishLine(m_LineStart, m_Index + 1))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceRun = 0;
    m_WordStart = m_LineStart = m_LineEnd = m_Index + 1;
    m_WordStartX = 0.0f;
    return true;
}

// Closes the line in front of the current word and carries the word, up to and including the
// character just written, to the start of the next line.
bool TextMeshGenerator::WrapLine()
{
    // The line holds a single word that is too wide, so it is broken in front of the current
    // character. This is reported as not fitting.
    if (m_WordStart == m_LineStart)
    {
        m_WordWidth = 0.0f;
        m_Fits = false;
        m_WordStart = m_Index;
        m_WordStartX = m_PenX;
        m_LineEnd = m_Index - 1;
    }
    // Fails for a line that starts with a space, whose end lies before its start. The whitespace
    // up to the word moves along but does not count for the right edge.
    if (m_LineEnd >= m_LineStart)
        AlignLine(m_LineStart, m_LineEnd, m_WordStart - 1);
    m_Widest = std::max(m_Widest, m_WordStartX);
    const float penBefore = m_PenY;
    if (!FinishLine(m_LineStart, m_WordStart))
        return false;
    const float advance = m_PenY - penBefore;
    // FinishLine moved only the characters before the word, so the word needs the same step down
    // and its start taken back to 0. A word starting at x 60 with the pen at 95 leaves the pen at
    // 35.
    MoveCharacters(m_WordStart, m_Index, -m_WordStartX, advance);
    m_PenX -= m_WordStartX;
    m_WordStartX = 0.0f;
    m_LineStart = m_LineEnd = m_WordStart;
    m_LineWidth = m_WordWidth;
    return true;
}

bool TextMeshGenerator::PlaceQuad(const RichTextTag& tag)
{
    const TextFormat& format = m_Formats.back();
    float s = PixelSnap(float(format.size));
    // A size of 0 would make the quad vanish, so the font's size is used, or its ascent if that is
    // 0 as well.
    if (s == 0.0f)
        s = PixelSnap(m_Font.m_FontSize != 0 ? float(m_Font.m_FontSize) : m_Impl.m_Ascent);
    const float quadHeight = tag.format.quad[3];
    // Keeps the proportions of the uv rectangle: 0.5 wide and 0.25 high at a size of 20 gives a
    // width of 40. A height of 0 gives no width instead of a division by zero.
    const float w = PixelSnap(quadHeight != 0.0f ? tag.format.quad[2] / quadHeight * s : 0.0f);
    const float* q = tag.format.quad;
    TextVertex* v = m_Output + size_t(m_Index) * 4;
    SetVertex(v[0], m_PenX, m_PenY - s, q[0], q[1] + q[3], format.color);
    SetVertex(v[1], m_PenX + w, m_PenY - s, q[0] + q[2], q[1] + q[3], format.color);
    SetVertex(v[2], m_PenX + w, m_PenY, q[0] + q[2], q[1], format.color);
    SetVertex(v[3], m_PenX, m_PenY, q[0], q[1], format.color);
    m_Write = (m_Index + 1) * 4;
    AddTriangles(format.material, m_Index);
    m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
    m_Advances[size_t(m_Index)] = w;
    m_Sizes[size_t(m_Index)] = s;
    if (m_WhitespaceRun > 0)
    {
        m_WhitespaceRun = 0;
        m_WordStart = m_Index;
        m_WordStartX = m_PenX;
    }
    if (m_Settings.extents.x > 0.0f && m_PenX + w > m_Settings.extents.x)
        if (!WrapLine())
            return false;
    // Keeps the next glyph from being kerned against the one in front of the quad.
    m_Previous = 0;
    // Only after WrapLine, which takes m_Index as the last character to move.
    ++m_Index;
    m_PenX += w;
    m_WordWidth += w;
    m_LineWidth += w;
    return true;
}

void TextMeshGenerator::AlignLine(int32_t first, int32_t rightEdge, int32_t last)
{
    if (first < 0 || first > m_Count || rightEdge < 0 || rightEdge > m_Count)
        return;
    float left = m_CursorPositions[size_t(first)].x;
    float right = m_CursorPositions[size_t(rightEdge)].x + m_Advances[size_t(rightEdge)];
    if (m_Settings.alignByGlyphBounds)
    {
        left = m_Output[size_t(first) * 4].position[0];
        right = m_Output[size_t(rightEdge) * 4 + 1].position[0];
    }
    float shift = 0.0f;
    // Lines are placed around x 0: they start there, are centred on it or end there. A line from 0
    // to 30 moves by 15 when centred and runs from -15 to 15. GetTextRect places its rectangle the
    // same way.
    switch (m_Settings.alignment)
    {
        case 0: shift = PixelSnap(left); break;
        case 1: shift = PixelSnap((left + right) / 2); break;
        case 2: shift = PixelSnap(right); break;
        default: return;
    }
    MoveCharacters(first, last, -shift, 0.0f);
}

// Gives the characters from first up to but not including end their final height, once the largest
// size in the line is known. Returns false if the line was dropped, which ends the layout.
bool TextMeshGenerator::FinishLine(int32_t first, int32_t end)
{
    float s = 0.0f;
    for (int32_t i = first; i < end && i <= m_Count; ++i)
        s = std::max(s, m_Sizes[size_t(i)]);
    const float ascent = PixelSnap(FontScale(m_Impl.m_Ascent, s));
    const float descent = PixelSnap(FontScale(m_Impl.m_Descent, s));
    const float spacing = FontScale(m_Font.m_LineSpacing, s);
    const bool firstLine = m_Lines.empty();
    float leading, advance;
    if (!m_Settings.pixelCorrect)
    {
        // Leading is what the line spacing leaves beyond ascent and descent, the descent being
        // negative. An ascent of 10, descent of -3 and spacing of 15 leave 2, so the next line of
        // that size is 10 + 3 + 2 = 15 lower.
        leading = spacing - (ascent - descent);
        advance = firstLine ? ascent : (ascent - m_PreviousDescent + leading) * m_Settings.lineSpacing;
    }
    else
    {
        leading = PixelSnap(spacing) - (ascent - descent);
        advance = firstLine ? PixelSnap(ascent) : PixelSnap((ascent - m_PreviousDescent + leading) * m_Settings.lineSpacing);
    }
    MoveCharacters(first, end - 1, 0.0f, advance);
    m_PenY += advance;
    const float bottom = m_PenY - descent;
    if (bottom > m_Settings.extents.y)
    {
        m_Fits = false;
        if (!m_Settings.allowVerticalOverflow)
        {
            // Takes back the whole line, so vertices and cursor arrays end with the last line that
            // fitted.
            m_Write = first * 4;
            m_CursorPositions.resize(size_t(first));
            m_Advances.resize(size_t(first));
            m_Sizes.resize(size_t(first));
            return false;
        }
    }
    if (!m_Settings.alignByGlyphBounds)
    {
        m_MaxY = std::max(m_MaxY, bottom);
        m_MinY = std::min(m_MinY, m_PenY - ascent - (m_Impl.m_UseLegacyBoundsCalculation ? leading : 0.0f));
    }
    else
    {
        for (int32_t i = first * 4; i < end * 4 && i < m_Write; ++i)
        {
            m_MinY = std::min(m_MinY, m_Output[size_t(i)].position[1]);
            m_MaxY = std::max(m_MaxY, m_Output[size_t(i)].position[1]);
        }
    }
    // The step to the next line starts from this line's descent, so lines of different sizes get
    // the right distance.
    m_PreviousDescent = descent;
    const float lineHeight = FontScale(m_Font.m_LineSpacing, s);
    m_Lines.push_back(TextLineInfo{first, lineHeight >= 2147483520.0f || !(lineHeight == lineHeight) ? 0 : int32_t(lineHeight), m_PenY - ascent, leading});
    return true;
}

Rectf TextMeshGenerator::GetTextRect() const
{
    // Without any finished line m_MinY still has its start value, which would give a meaningless
    // height.
    const float minY = m_MinY == kLargestFloat ? 0.0f : m_MinY;
    const float y = PixelSnap(minY);
    const float height = PixelSnap(m_MaxY) - y;
    const float w = PixelSnap(m_Widest);
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0, y, w, height);
        case 1: return Rectf(-PixelSnap(w * 0.5f), y, w, height);
        case 2: return Rectf(-w, y, w, height);
        default: return Rectf(0, y, 0, height);
    }
}
