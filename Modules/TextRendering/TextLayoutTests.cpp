// The layout engine and rich-text tags over a hand-made bitmap font (advance 10, glyph rectangle
// {1, 8, 8, -10}, ascent 8, descent -2, line spacing 12, kerning A-V -2): expected vertices are
// computed here from those numbers.
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Runs texts through TextMeshGenerator with the test font and compares the vertices, cursors,
// lines and indices with hand-computed numbers. LayOut is the single way in for the layout tests:
// it owns the vertex buffer, runs the layout and copies the results into a Layout, so they can be
// checked after the generator is gone. The fixture builds a fresh font for each test and deletes
// it afterwards. The RichTextTest cases need no font, since they call ScanRichTextTags directly
// and look only at the tags it finds.
struct Layout
{
    std::vector<TextVertex> vertices;
    std::vector<Vector2f> cursors;
    std::vector<float> advances;
    std::vector<TextLineInfo> lines;
    std::vector<uint16_t> indices;
    Rectf rect;
    bool fits = false;
    int32_t count = 0;
    int32_t vertexCount = 0;
};

// A negative outputCount sizes the buffer for the whole text plus one extra quad, so "AB" gets (2
// + 1) * 4 = 12 vertices. Zero or more is used as the exact buffer size, which lets a test make
// the output too small on purpose.
Layout LayOut(Font& font, const std::vector<uint16_t>& text, TextGenerationSettings settings, int32_t outputCount = -1)
{
    Layout out;
    out.vertices.resize(outputCount < 0 ? (text.size() + 1) * 4 : size_t(outputCount));
    if (!out.vertices.empty())
        std::memset(out.vertices.data(), 0, out.vertices.size() * sizeof(TextVertex));
    // The generator writes straight into out.vertices, so the vector must not be resized after
    // this line.
    TextMeshGenerator generator(text.data(), int32_t(text.size()), font, settings, out.vertices.data(), int32_t(out.vertices.size()));
    out.fits = generator.PrepareAndLayout(nullptr);
    out.cursors = generator.GetCursorPositions();
    out.advances = generator.GetAdvances();
    out.lines = generator.GetLines();
    // Only the indices of material 0 are kept, so quads drawn with another material would not show
    // up in these results.
    out.indices = generator.GetIndices(0);
    out.rect = generator.GetTextRect();
    out.count = generator.GetCharacterCount();
    out.vertexCount = generator.GetVertexCount();
    return out;
}

Layout LayOut(Font& font, const char* text, TextGenerationSettings settings = TextGenerationSettings())
{
    return LayOut(font, ToUTF16(text), settings);
}

class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Font = MakeTestBitmapFont(); }
    void TearDown() override { DeleteObject(m_Font); }
    Font* m_Font = nullptr;
};

// Top-left vertex of character i.
Vector2f TL(const Layout& layout, int i) { return Vector2f(layout.vertices[size_t(i) * 4].position[0], layout.vertices[size_t(i) * 4].position[1]); }
}

TEST_F(TextLayoutTest, TwoLettersLeftAligned)
{
    const Layout layout = LayOut(*m_Font, "AB");
    ASSERT_EQ(2, layout.count);
    // Two letters give three quads, because the position after the last character has a quad too.
    // The index list below still draws only the two letters.
    EXPECT_EQ(12, layout.vertexCount);
    // The first line moves down by the ascent: the glyph top (8 above the pen) lands on 0.
    EXPECT_FLOAT_EQ(1.0f, TL(layout, 0).x);
    EXPECT_FLOAT_EQ(0.0f, TL(layout, 0).y);
    // The top is at 0 and the glyph rectangle is 10 high, and y grows downwards, so the bottom
    // edge is at 10.
    EXPECT_FLOAT_EQ(10.0f, layout.vertices[2].position[1]); // bottom-right of A
    // The pen stands at 10 after A, and the glyph rectangle starts 1 to the right of the pen.
    EXPECT_FLOAT_EQ(11.0f, TL(layout, 1).x);
    EXPECT_FLOAT_EQ(0.0f, layout.cursors[0].x);
    EXPECT_FLOAT_EQ(0.0f, layout.cursors[0].y);
    // There is one cursor more than there are characters: index 2 is the place after B, two
    // advances of 10 along.
    EXPECT_FLOAT_EQ(20.0f, layout.cursors[2].x);
    // Rect from the pen positions and the metrics: ascent - descent high.
    EXPECT_FLOAT_EQ(0.0f, layout.rect.x);
    EXPECT_FLOAT_EQ(0.0f, layout.rect.y);
    EXPECT_FLOAT_EQ(20.0f, layout.rect.width);
    EXPECT_FLOAT_EQ(10.0f, layout.rect.height);
    ASSERT_EQ(1u, layout.lines.size());
    // The line height is the font's line spacing of 12, not the 10 of the rectangle above.
    EXPECT_EQ(12, layout.lines[0].height);
    // Triangles (4i+1, 4i+2, 4i), (4i+2, 4i+3, 4i).
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}), layout.indices);
    EXPECT_TRUE(layout.fits);
}

TEST_F(TextLayoutTest, AlignmentShiftsEachLine)
{
    struct Case
    {
        int32_t alignment;
        float firstCursorX;
        float rectX;
        float rectWidth;
    };
    // For a text 20 wide, alignment 1 centres the line on x = 0 and so starts at -10, while 2 ends
    // it at 0 and so starts at -20. The out-of-range value 5 leaves the cursor at 0 but yields a
    // rectangle of width 0.
    for (const Case& c : {Case{0, 0.0f, 0.0f, 20.0f}, Case{1, -10.0f, -10.0f, 20.0f}, Case{2, -20.0f, -20.0f, 20.0f}, Case{5, 0.0f, 0.0f, 0.0f}})
    {
        TextGenerationSettings settings;
        settings.alignment = c.alignment;
        const Layout layout = LayOut(*m_Font, "AB", settings);
        EXPECT_FLOAT_EQ(c.firstCursorX, layout.cursors[0].x) << c.alignment;
        EXPECT_FLOAT_EQ(c.rectX, layout.rect.x) << c.alignment;
        EXPECT_FLOAT_EQ(c.rectWidth, layout.rect.width) << c.alignment;
    }
    TextGenerationSettings right;
    right.alignment = 2;
    const Layout layout = LayOut(*m_Font, "AB", right);
    // The last letter starts at -10 and advances 10, so a right-aligned line ends exactly at the
    // origin.
    EXPECT_FLOAT_EQ(0.0f, layout.cursors[1].x + layout.advances[1]);
}

// Spaces, tabs and line breaks keep the previous character: the pair applies across them.
TEST_F(TextLayoutTest, KerningSurvivesSpaces)
{
    struct Case
    {
        const char* text;
        int index;
        float x;
    };
    // Each x is pen plus kerning plus the glyph offset of 1: "AV" gives 10 - 2 + 1 = 9 and "A V"
    // gives 20 - 2 + 1 = 19. "VA" stays at 11 because the pair is ordered. After the line break
    // the pen restarts at 0, so V lands at 0 - 2 + 1 = -1.
    for (const Case& c : {Case{"AV", 1, 9.0f}, Case{"A V", 2, 19.0f}, Case{"VA", 1, 11.0f}, Case{"A\nV", 2, -1.0f}})
        EXPECT_FLOAT_EQ(c.x, TL(LayOut(*m_Font, c.text), c.index).x) << c.text;
}

TEST_F(TextLayoutTest, WrappingMovesTheWordToTheNextLine)
{
    TextGenerationSettings settings;
    // The height of 1000 is far more than two lines need, so only the width of 25 can affect the
    // result.
    settings.extents = Vector2f(25.0f, 1000.0f);
    const Layout layout = LayOut(*m_Font, "AB CD", settings);
    ASSERT_EQ(2u, layout.lines.size());
    // The space at index 2 stays at the end of the first line, so the second line starts with C at
    // index 3.
    EXPECT_EQ(3, layout.lines[1].startCharIndex);
    // Second line: (ascent - previous descent + leading) = 8 + 2 + 2 below the first.
    EXPECT_FLOAT_EQ(1.0f, TL(layout, 3).x);
    EXPECT_FLOAT_EQ(12.0f, TL(layout, 3).y);
    EXPECT_FLOAT_EQ(11.0f, TL(layout, 4).x);
    EXPECT_FLOAT_EQ(12.0f, layout.lines[1].topY);
    EXPECT_TRUE(layout.fits);
    // A word alone wider than the limit breaks before the crossing character and clears fits.
    settings.extents = Vector2f(25.0f, 1000.0f);
    const Layout broken = LayOut(*m_Font, "ABCD", settings);
    EXPECT_FALSE(broken.fits);
    ASSERT_EQ(2u, broken.lines.size());
    // A and B fill 20 of the 25 units and C would end at 30, so the break falls before index 2.
    EXPECT_EQ(2, broken.lines[1].startCharIndex);
    EXPECT_FLOAT_EQ(1.0f, TL(broken, 2).x);
}

TEST_F(TextLayoutTest, TabsStopAtMultiplesOfTheTabWidth)
{
    // Space advance 10, tab size 4: stops every 40.
    struct Case
    {
        const char* text;
        int index;
        float x;
    };
    // A tab moves the pen to the next stop strictly beyond it. From 10 it goes to 40, but from 40,
    // after four letters, it goes on to 80. Adding the glyph offset of 1 gives 41 and 81.
    for (const Case& c : {Case{"A\tB", 2, 41.0f}, Case{"\tB", 1, 41.0f}, Case{"AAAA\tB", 5, 81.0f}, Case{"A\t\tB", 3, 81.0f}})
        EXPECT_FLOAT_EQ(c.x, TL(LayOut(*m_Font, c.text), c.index).x) << c.text;
}

TEST_F(TextLayoutTest, NewLinesCarriageReturnsAndTheEmptyText)
{
    const Layout two = LayOut(*m_Font, "A\nB");
    ASSERT_EQ(2u, two.lines.size());
    // B is at index 2 because the line break keeps a quad of its own at index 1.
    EXPECT_FLOAT_EQ(1.0f, TL(two, 2).x);
    EXPECT_FLOAT_EQ(12.0f, TL(two, 2).y);
    // Only code 10 breaks: 13 is a glyph.
    EXPECT_EQ(1u, LayOut(*m_Font, "A\rB").lines.size());
    const Layout empty = LayOut(*m_Font, "");
    EXPECT_EQ(1u, empty.lines.size());
    // An empty text still has one line and the one extra quad, whose vertices lie on the baseline,
    // 8 below the top. Its rectangle has no width but keeps the full height of 10.
    EXPECT_EQ(4, empty.vertexCount);
    EXPECT_FLOAT_EQ(8.0f, empty.vertices[0].position[1]);
    EXPECT_FLOAT_EQ(0.0f, empty.rect.width);
    EXPECT_FLOAT_EQ(10.0f, empty.rect.height);
}

TEST_F(TextLayoutTest, HeightLimitDropsTheLineThatOverflows)
{
    TextGenerationSettings settings;
    // The first line ends at 10, within the limit of 15, while the second would span 12 to 22 and
    // is dropped.
    settings.extents = Vector2f(0.0f, 15.0f);
    const Layout layout = LayOut(*m_Font, "A\nB\nC", settings);
    EXPECT_FALSE(layout.fits);
    EXPECT_EQ(1u, layout.lines.size());
    // Two quads remain of the six that the five characters and the end position would need.
    EXPECT_EQ(8, layout.vertexCount);
    settings.allowVerticalOverflow = true;
    const Layout overflow = LayOut(*m_Font, "A\nB\nC", settings);
    // Allowing overflow keeps all three lines, yet fits still reports that the text is taller than
    // the limit.
    EXPECT_FALSE(overflow.fits);
    EXPECT_EQ(3u, overflow.lines.size());
}

TEST_F(TextLayoutTest, CountComesFromTheOutputInSignedArithmetic)
{
    const std::vector<uint16_t> text = ToUTF16("ABCDEF");
    struct Case
    {
        int32_t outputCount;
        int32_t count;
    };
    // The count is outputCount / 4 - 1, held between 0 and the text length: 12 gives 3 - 1 = 2,
    // and 1000 would give 249 but stops at 6. For 0 and 3 the result is -1 before it is raised to
    // 0; in unsigned arithmetic it would wrap to a huge count.
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 0}, Case{12, 2}, Case{28, 6}, Case{1000, 6}})
        EXPECT_EQ(c.count, LayOut(*m_Font, text, TextGenerationSettings(), c.outputCount).count) << c.outputCount;
}

TEST_F(TextLayoutTest, LongTextsAreCutAt16382Characters)
{
    // One character above the limit. With 16382 characters and the extra quad the layout needs
    // 16383 * 4 = 65532 vertices, which 16-bit indices can still address.
    const std::vector<uint16_t> text(16383, uint16_t('A'));
    TextLogCapture log;
    const Layout layout = LayOut(*m_Font, text, TextGenerationSettings());
    EXPECT_EQ(1, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(16382, layout.count);
    EXPECT_LE(layout.vertexCount, 65536);
    // A text of exactly the limit is kept whole and logs nothing.
    const std::vector<uint16_t> fits(16382, uint16_t('A'));
    TextLogCapture quiet;
    EXPECT_EQ(16382, LayOut(*m_Font, fits, TextGenerationSettings()).count);
    EXPECT_EQ(0, quiet.Count("String too long"));
}

TEST_F(TextLayoutTest, PixelCorrectSnapsToDevicePixels)
{
    TextGenerationSettings settings;
    settings.pixelCorrect = true;
    settings.pixelsPerPoint = 2.0f;
    const Layout layout = LayOut(*m_Font, "AB", settings);
    for (int i = 0; i < layout.vertexCount; ++i)
    {
        // At 2 pixels per point a device pixel is half a unit, so x may be 0.5 but not 0.25;
        // doubled, it has to be a whole number.
        const float x = layout.vertices[size_t(i)].position[0] * 2.0f;
        EXPECT_FLOAT_EQ(std::floor(x), x) << i;
    }
}

// Tag characters keep their quads and cursors, so character i of the source text is still found at
// vertex i * 4 and the r of "red" is at index 17.
TEST_F(TextLayoutTest, RichTextRunsAreInvisibleAndColoured)
{
    TextGenerationSettings settings;
    settings.richText = true;
    const Layout layout = LayOut(*m_Font, "<color=#FF0000FF>red</color>", settings);
    // The tag's 17 characters sit at the pen with no advance.
    for (int i = 0; i < 17; ++i)
        EXPECT_FLOAT_EQ(0.0f, layout.advances[size_t(i)]) << i;
    EXPECT_FLOAT_EQ(1.0f, TL(layout, 17).x);
    EXPECT_EQ(255, layout.vertices[17 * 4].color[0]);
    EXPECT_EQ(0, layout.vertices[17 * 4].color[1]);
    EXPECT_FLOAT_EQ(30.0f, layout.rect.width);
    // Without rich text the tag is text.
    const Layout plain = LayOut(*m_Font, "<b>A</b>");
    // All eight characters are laid out at 10 each, because the default settings leave rich text
    // off.
    EXPECT_FLOAT_EQ(80.0f, plain.rect.width);
}

TEST(RichTextTest, ScanTable)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> kinds;
        std::vector<int32_t> lengths;
    };
    // Tags are expected in text order, and a closing tag carries the kind of its opener plus
    // kRichTagClosing. Unclosed, wrongly nested, unmatched or unknown tags leave the list empty. A
    // quad with attributes has no written closing tag, so it is followed at once by a closing
    // entry of length 0.
    const Case cases[] = {
        {"<b>x</b>", {kRichTagBold, kRichTagBold | kRichTagClosing}, {3, 4}},
        {"<B>x</b>", {kRichTagBold, kRichTagBold | kRichTagClosing}, {3, 4}},
        {"<b><i>x</i></b>", {kRichTagBold, kRichTagItalic, kRichTagItalic | kRichTagClosing, kRichTagBold | kRichTagClosing}, {3, 3, 4, 4}},
        {"<color=#FF0000FF>red</color>", {kRichTagColor, kRichTagColor | kRichTagClosing}, {17, 8}},
        {"<size=20>x</size>", {kRichTagSize, kRichTagSize | kRichTagClosing}, {9, 7}},
        {"<b>x", {}, {}},
        {"<b><i>x</b></i>", {}, {}},
        {"</b>", {}, {}},
        {"<x>a</x>", {}, {}},
        {"<quad size=32 x=0 y=0 width=0.5 height=0.5>", {kRichTagQuad | kRichTagSize, kRichTagQuad | kRichTagSize | kRichTagClosing}, {43, 0}},
        {"<quad material=1>", {kRichTagQuad | kRichTagMaterial, kRichTagQuad | kRichTagMaterial | kRichTagClosing}, {17, 0}},
        {"<quad>x</quad>", {}, {}},
        {"<b=1>x</b>", {kRichTagBold, kRichTagBold | kRichTagClosing}, {3, 4}},
        {"a < b", {}, {}},
        {"<", {}, {}},
        {"<color", {}, {}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint16_t> text = ToUTF16(c.text);
        std::vector<RichTextTag> tags;
        ScanRichTextTags(text.data(), int32_t(text.size()), tags);
        std::vector<int32_t> kinds, lengths;
        for (const RichTextTag& tag : tags)
        {
            kinds.push_back(tag.kind);
            lengths.push_back(tag.length);
        }
        EXPECT_EQ(c.kinds, kinds) << c.text;
        EXPECT_EQ(c.lengths, lengths) << c.text;
    }
}

TEST(RichTextTest, ValuesDecode)
{
    struct Case
    {
        const char* text;
        uint8_t red, green;
        int32_t size;
    };
    // An unknown colour name decodes as white and an unreadable size as 0, and both still count as
    // a matched pair of tags.
    const Case cases[] = {{"<color=#00FF00>x</color>", 0, 255, 0}, {"<color=\"red\">x</color>", 255, 0, 0}, {"<color=nonsense>x</color>", 255, 255, 0},
        {"<size=abc>x</size>", 255, 255, 0}, {"<size=24>x</size>", 255, 255, 24}};
    for (const Case& c : cases)
    {
        const std::vector<uint16_t> text = ToUTF16(c.text);
        std::vector<RichTextTag> tags;
        ScanRichTextTags(text.data(), int32_t(text.size()), tags);
        // This has to stop the test on failure, since the checks below read tags[0].
        ASSERT_EQ(2u, tags.size()) << c.text;
        EXPECT_EQ(c.red, tags[0].format.color.r) << c.text;
        EXPECT_EQ(c.green, tags[0].format.color.g) << c.text;
        EXPECT_EQ(c.size, tags[0].format.size) << c.text;
    }
}
