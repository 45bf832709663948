// The font engine over the installed DejaVu fonts: glyphs checked by their properties (FreeType's
// rasteriser differs between versions, so never byte for byte), face choice and metrics.
#include "Modules/TextRendering/FontEngineInternal.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// A glyph copied out of RenderGlyph's borrowed bitmap, so that two can be compared after a later
// call has reused it. The advance starts at -1 so that a test can tell outputs left untouched from
// a zero that was written.
struct Glyph
{
    std::vector<uint8_t> pixels;
    uint32_t width = 0, rows = 0;
    int32_t pitch = 0;
    Rectf vert = Rectf(0, 0, 0, 0);
    float advance = -1.0f;
    bool rendered = false;
};

// Packs the rows on the way: row y starts at y * |pitch| in the source and at y * width in the
// copy, so padding bytes are dropped and pixels holds width x rows values. On a null result pixels
// stays empty whatever width and rows say, so check rendered before indexing it.
Glyph Render(Font& font, int32_t character, int32_t size, float scale, uint32_t style)
{
    Glyph g;
    const uint8_t* pixels = RenderGlyph(font.GetImpl(), g.width, g.rows, g.pitch, g.vert, g.advance, character, size, scale, style);
    g.rendered = pixels != nullptr;
    if (pixels != nullptr)
        for (uint32_t y = 0; y < g.rows; ++y)
            for (uint32_t x = 0; x < g.width; ++x)
                g.pixels.push_back(pixels[size_t(y) * size_t(std::abs(g.pitch)) + x]);
    return g;
}

// Leftmost lit column of a row, -1 when the row is empty.
int FirstLitColumn(const Glyph& g, uint32_t row)
{
    // Coverage above 127, about half, counts as lit, so a faint antialiased edge does not move the
    // column. The row stride is the width, not the pitch, because Render has packed the rows.
    for (uint32_t x = 0; x < g.width; ++x)
        if (g.pixels[size_t(row) * g.width + x] > 127)
            return int(x);
    return -1;
}

// Only the embedded faces: the installed-font index looks at an empty folder.
class FontEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTextRenderingForTests();
        // The root is moved before the fonts are made, so their setup already sees no installed
        // font.
        SetInstalledFontRootForTests(m_Empty.Path().c_str());
        m_Regular = MakeEmbeddedDynamicFont(kDejaVuSansPath, 32);
        m_Bold = MakeEmbeddedDynamicFont(kDejaVuSansBoldPath, 32);
        // A fatal failure here keeps the test body from running; the bodies dereference both fonts
        // without checking.
        ASSERT_NE(nullptr, m_Regular) << "fonts-dejavu-core is not installed (Tools/install-deps.sh)";
        ASSERT_NE(nullptr, m_Bold);
    }
    void TearDown() override
    {
        // The fonts go while the index still looks at the empty folder; the null root then
        // restores the system folder for the tests that follow.
        DestroyTextTestFont(m_Regular);
        DestroyTextTestFont(m_Bold);
        SetInstalledFontRootForTests(nullptr);
    }
    // Members are destroyed after TearDown, so the index no longer looks at this folder when it
    // goes away.
    TemporaryFolder m_Empty{"kavri-fonts-empty"};
    Font* m_Regular = nullptr;
    Font* m_Bold = nullptr;
};
}

TEST_F(FontEngineTest, EmbeddedFaceNamesTheFontAndGivesItsMetrics)
{
    ASSERT_FALSE(m_Regular->GetImpl().m_FontNames.empty());
    EXPECT_STREQ("DejaVu Sans", m_Regular->GetImpl().m_FontNames[0].c_str());
    // Ascent and line height from the face's own units at 32 pixels per em.
    FT_Face face = nullptr;
    // A second face on the same file gives the expected values independently of the font's own
    // cache, and the test has to close it itself.
    ASSERT_EQ(0, FT_New_Face(GetFreeTypeLibrary(), kDejaVuSansPath, 0, &face));
    FT_Set_Pixel_Sizes(face, 32, 0);
    // Design units become pixels by ppem / units: with 2048 units per em, an ascender of 1901 at
    // 32 pixels gives 1901 * 32 / 2048 = 29.7. The fraction is kept, so the font must not round
    // its ascent or line spacing.
    const float ppem = float(face->size->metrics.y_ppem), units = float(face->units_per_EM);
    EXPECT_FLOAT_EQ(float(face->ascender) * ppem / units, m_Regular->GetAscent());
    EXPECT_FLOAT_EQ(float(face->height) * ppem / units, m_Regular->GetLineSpacing());
    FT_Done_Face(face);
}

TEST_F(FontEngineTest, AdvanceComesFromTheFaceMetrics)
{
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(GetFreeTypeLibrary(), kDejaVuSansPath, 0, &face));
    // Sizes are in 1/64 point and at 72 dpi a point is one pixel, so 32 * 64 asks for 32 pixels.
    // The zero width means the same as the height.
    FT_Set_Char_Size(face, 0, 32 * 64, 72, 72);
    for (int character : {'A', 'i', 'W', '0'})
    {
        ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(character)), FT_LOAD_NO_HINTING));
        // The advance is in 1/64 pixel and is rounded to the nearest whole pixel: 1401 / 64 =
        // 21.89 becomes 22.
        const float expected = std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
        const Glyph g = Render(*m_Regular, character, 32, 1.0f, 0);
        EXPECT_TRUE(g.rendered) << char(character);
        EXPECT_FLOAT_EQ(expected, g.advance) << char(character);
        EXPECT_GT(g.width, 0u);
        // At scale 1 the rectangle matches the bitmap one to one, with the height negated: 23 rows
        // give -23.
        EXPECT_FLOAT_EQ(float(g.width), g.vert.width);
        EXPECT_FLOAT_EQ(-float(g.rows), g.vert.height);
    }
    FT_Done_Face(face);
}

TEST_F(FontEngineTest, ScaleTwoRendersTwiceTheSizeAndHalvesTheRectangleBack)
{
    const Glyph big = Render(*m_Regular, 'H', 32, 1.0f, 0);
    // Size 16 at scale 2 is rasterised at 32 pixels, so the bitmap equals that of size 32 while
    // the rectangle is divided back into size 16 units.
    const Glyph scaled = Render(*m_Regular, 'H', 16, 2.0f, 0);
    ASSERT_TRUE(big.rendered && scaled.rendered);
    EXPECT_EQ(big.width, scaled.width);
    EXPECT_EQ(big.rows, scaled.rows);
    EXPECT_FLOAT_EQ(big.vert.width / 2, scaled.vert.width);
    EXPECT_FLOAT_EQ(big.vert.height / 2, scaled.vert.height);
    // Half a unit is allowed because advances are rounded: 25 halves to 12.5, while a rounded
    // advance can only be 12 or 13.
    EXPECT_NEAR(big.advance / 2, scaled.advance, 0.5f);
    // Size 0 is the font's own size.
    const Glyph own = Render(*m_Regular, 'H', 0, 1.0f, 0);
    EXPECT_EQ(big.width, own.width);
}

TEST_F(FontEngineTest, SyntheticBoldIsAQuarterWiderOnlyOnARegularFace)
{
    const Glyph regular = Render(*m_Regular, 'H', 40, 1.0f, 0);
    const Glyph bold = Render(*m_Regular, 'H', 40, 1.0f, kFontStyleBold);
    ASSERT_TRUE(regular.rendered && bold.rendered);
    // A width of 24 columns should become about 30. The two columns of slack cover edges that fall
    // differently on the pixel grid.
    EXPECT_NEAR(float(regular.width) * 1.25f, float(bold.width), 2.0f);
    // The bold face is used as it is.
    const Glyph boldFace = Render(*m_Bold, 'H', 40, 1.0f, 0);
    const Glyph boldFaceBold = Render(*m_Bold, 'H', 40, 1.0f, kFontStyleBold);
    EXPECT_EQ(boldFace.width, boldFaceBold.width);
}

TEST_F(FontEngineTest, ItalicShiftsTheTopRowsRight)
{
    // The letter is a plain vertical stem, so a shift between its top and bottom rows can only
    // come from the slant.
    const Glyph upright = Render(*m_Regular, 'l', 40, 1.0f, 0);
    const Glyph italic = Render(*m_Regular, 'l', 40, 1.0f, kFontStyleItalic);
    ASSERT_TRUE(upright.rendered && italic.rendered);
    // The rows are unsigned: with fewer than two, rows - 2 below would wrap round and index far
    // outside the pixels.
    ASSERT_GT(italic.rows, 4u);
    // The second row from each end is measured, since the outermost ones may be covered too
    // faintly to count as lit. Top minus bottom is positive when the glyph leans right; for 30
    // rows a slant of a quarter gives about 7.
    const int uprightShift = FirstLitColumn(upright, 1) - FirstLitColumn(upright, upright.rows - 2);
    const int italicShift = FirstLitColumn(italic, 1) - FirstLitColumn(italic, italic.rows - 2);
    EXPECT_EQ(0, uprightShift);
    // A quarter of the glyph's height, give or take antialiasing.
    EXPECT_NEAR(float(italic.rows) * 0.25f, float(italicShift), 3.0f);
}

TEST_F(FontEngineTest, RenderingModesAndTheirErrors)
{
    struct Case
    {
        int32_t mode;
        int32_t loadFlags;
        bool reportsError;
    };
    // Modes 4 and -1 lie just outside the range on either side: they report the error and still
    // return the flags of mode 0.
    const Case cases[] = {{0, FT_LOAD_NO_HINTING, false}, {1, FT_LOAD_DEFAULT, false}, {2, FT_LOAD_TARGET_MONO, false},
        {3, FT_LOAD_NO_HINTING, false}, {4, FT_LOAD_NO_HINTING, true}, {-1, FT_LOAD_NO_HINTING, true}};
    for (const Case& c : cases)
    {
        // A capture per case starts the count at zero, so an error from one mode is not counted
        // for the next.
        TextLogCapture log;
        EXPECT_EQ(c.loadFlags, FontRenderingModeToLoadFlags(c.mode)) << c.mode;
        EXPECT_EQ(c.reportsError ? 1 : 0, log.Count("Unknown font rendering mode.")) << c.mode;
    }
    m_Regular->GetImpl().m_FontRenderingMode = 2;
    const Glyph mono = Render(*m_Regular, 'S', 24, 1.0f, 0);
    ASSERT_TRUE(mono.rendered);
    // The loop alone would accept a bitmap of nothing but zeros; this flag demands at least one
    // full pixel as well.
    bool lit = false;
    for (uint8_t value : mono.pixels)
    {
        EXPECT_TRUE(value == 0 || value == 255) << int(value);
        lit = lit || value == 255;
    }
    EXPECT_TRUE(lit);
}

TEST_F(FontEngineTest, SpacesAndMissingCharactersRenderNoPixels)
{
    const Glyph space = Render(*m_Regular, ' ', 32, 1.0f, 0);
    // A null bitmap alone does not mean that the character is missing: here the advance is set,
    // and text layout needs it to move past the space.
    EXPECT_FALSE(space.rendered);
    // The product accepts an empty bitmap with either dimension zero.
    EXPECT_EQ(0u, space.width * space.rows);
    EXPECT_GT(space.advance, 0.0f);
    // No face anywhere has this private-use character: the outputs stay untouched.
    const Glyph missing = Render(*m_Regular, 0xF8FF, 32, 1.0f, 0);
    EXPECT_FALSE(missing.rendered);
    EXPECT_FLOAT_EQ(-1.0f, missing.advance);
}

TEST_F(FontEngineTest, HugeSizesAndScalesStayInsideTheFixedPointRange)
{
    // 500 is the cap; a scale that would overflow the 26.6 height renders nothing instead.
    const Glyph capped = Render(*m_Regular, 'i', 100000, 1.0f, 0);
    const Glyph atCap = Render(*m_Regular, 'i', 500, 1.0f, 0);
    EXPECT_EQ(atCap.rows, capped.rows);
    // Besides the overflow, the heights are -500, 0 and not-a-number. NaN compares false with
    // everything, so a check that only rejects values above a limit would let it through.
    for (float scale : {1e30f, -1.0f, 0.0f, std::nanf("")})
        EXPECT_FALSE(Render(*m_Regular, 'i', 500, scale, 0).rendered) << scale;
}

TEST_F(FontEngineTest, FaceChoiceReducesBoldAndItalicNamesAndFallsBackToRegular)
{
    // These caches were filled when SetUp made the fonts. With no fallback fonts and an empty
    // installed index, nothing else can supply a face below.
    FaceCache& cache = m_Bold->GetImpl().GetFaceCache();
    dynamic_array<PPtr<Font>> none(kMemTempAlloc);
    // The bold file opens as ("DejaVu Sans", 1) and again as ("DejaVu Sans", 0).
    FT_Face bold = nullptr, regular = nullptr;
    // Lookup is const and cannot add an entry, so success shows that the font's setup had already
    // stored the key.
    ASSERT_TRUE(cache.Lookup(FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 1}, bold));
    ASSERT_TRUE(cache.Lookup(FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 0}, regular));
    dynamic_array<EngineString> names(kMemTempAlloc);
    names.push_back(EngineString("DejaVu Sans Bold", kMemTempAlloc));
    // The cache is asked for a name ending in Bold with style 0. The ending has to become the bold
    // style of the shorter family, giving the very face stored under style 1.
    EXPECT_EQ(bold, FindFaceForCharacter(cache, names, none, 0, 'A'));
    // Italic of a family without an italic face: its regular face serves.
    FaceCache& own = m_Regular->GetImpl().GetFaceCache();
    FT_Face plain = nullptr;
    ASSERT_TRUE(own.Lookup(FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 0}, plain));
    EXPECT_EQ(plain, GetFaceForCharacter(own, FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), kFontStyleItalic}, none, 'A'));
    // The family matches but lacks the character, so a cached face alone is not enough to be
    // chosen.
    EXPECT_EQ(nullptr, GetFaceForCharacter(own, FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 0}, none, 0xF8FF));
    // A fallback font lends its opened faces.
    dynamic_array<PPtr<Font>> fallback(kMemTempAlloc);
    fallback.push_back(PPtr<Font>(m_Bold->GetInstanceID()));
    FaceCache empty;
    // The cache asked holds nothing itself. An equal pointer shows that the face is the one the
    // fallback font opened, not a second one on the same data.
    EXPECT_EQ(bold, empty.FindFace(FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 1}, fallback));
}

TEST(FaceKeyLessTest, OrdersByUnsignedBytesThenLengthThenStyle)
{
    struct Case
    {
        const char* a;
        int32_t styleA;
        const char* b;
        int32_t styleB;
        bool less;
    };
    // The name decides before the style, so Aria with style 3 precedes Arial with style 0. Lower
    // case follows upper case ('a' is 97, 'A' 65). Byte 0xC3 is 195 and follows 'z' (122); as a
    // signed char it would be -61 and come first. Equal keys must give false, as std::map requires
    // of its ordering.
    const Case cases[] = {{"Arial", 0, "Arial", 1, true}, {"Arial", 1, "Arial", 0, false}, {"Aria", 3, "Arial", 0, true},
        {"arial", 0, "Arial", 0, false}, {"Arial", 0, "arial", 0, true}, {"\xC3\xA9", 0, "z", 0, false}, {"Same", 2, "Same", 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.less, FaceKeyLess()(FaceKey{EngineString(c.a, kMemTempAlloc), c.styleA}, FaceKey{EngineString(c.b, kMemTempAlloc), c.styleB}))
            << c.a << " " << c.b;
}

TEST(FontEngineCleanupTest, ClosesLiveFontsFacesBeforeTheLibrary)
{
    Font* font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 16);
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(IsFaceCacheEmpty(font->GetImpl().GetFaceCache()));
    CleanupFontEngine();
    EXPECT_TRUE(IsFaceCacheEmpty(font->GetImpl().GetFaceCache()));
    // Destroying the font afterwards closes nothing a second time.
    DestroyTextTestFont(font);
    // The library is shared by the whole process, so it is started again for the tests that run
    // after this one.
    InitializeFontEngine();
    EXPECT_TRUE(IsFontEngineReady());
}

TEST(InstalledFontsTest, WalksMixedCaseExtensionsAndNestedFolders)
{
    EnsureTextRenderingForTests();
    TemporaryFolder root("kavri-fonts");
    const std::vector<uint8_t> regular = ReadTextTestFile(kDejaVuSansPath);
    const std::vector<uint8_t> bold = ReadTextTestFile(kDejaVuSansBoldPath);
    ASSERT_FALSE(regular.empty());
    ASSERT_TRUE(MakeDirectoryTree(root.Path() + "/nested/deeper"));
    // An assertion that fails in here leaves only the lambda, not the test; the count of fonts
    // below then shows the gap.
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    write(root.Path() + "/nested/deeper/B.TtF", bold);
    write(root.Path() + "/A.ttf", regular);
    write(root.Path() + "/ignored.txt", regular);
    write(root.Path() + "/ignored.ttf.bak", regular);
    // The extension is right but the bytes are no font, so the walk has to try opening the file
    // and skip it on failure.
    write(root.Path() + "/broken.otf", std::vector<uint8_t>(100, 7));
    // The root is set once the files are written, so the walk cannot miss them.
    SetInstalledFontRootForTests(root.Path().c_str());
    const std::vector<InstalledFontEntry>& fonts = GetInstalledFonts();
    // Two of the five files remain: the text file, the backup and the broken font are left out.
    ASSERT_EQ(2u, fonts.size());
    // Book is expected before Bold, although Bold comes first by style name and was written first.
    EXPECT_STREQ("DejaVu Sans", fonts[0].family.c_str());
    EXPECT_STREQ("Book", fonts[0].styleName.c_str());
    EXPECT_EQ(0, fonts[0].style);
    EXPECT_STREQ("Bold", fonts[1].styleName.c_str());
    EXPECT_EQ(kFontStyleBold, fonts[1].style);
    const InstalledFontEntry* found = FindInstalledFont("DejaVu Sans", kFontStyleBold);
    ASSERT_NE(nullptr, found);
    EXPECT_NE(std::string::npos, std::string(found->path.c_str()).find("B.TtF"));
    // The family is matched case-sensitively, as in the face cache.
    EXPECT_EQ(nullptr, FindInstalledFont("dejavu sans", 0));

    // A font that embeds nothing finds its family through the index.
    dynamic_array<EngineString> names(kMemTempAlloc);
    names.push_back(EngineString("DejaVu Sans", kMemTempAlloc));
    Font* font = Font::CreateDynamicFont(names, 20);
    ASSERT_NE(nullptr, font);
    // A positive ascent means that a face was found by name and its metrics were computed.
    EXPECT_GT(font->GetAscent(), 0.0f);
    EXPECT_TRUE(Render(*font, 'A', 20, 1.0f, 0).rendered);
    EXPECT_TRUE(Render(*font, 'A', 20, 1.0f, kFontStyleBold).rendered);
    DestroyTextTestFont(font);
    // The root is reset before the temporary folder goes out of scope.
    SetInstalledFontRootForTests(nullptr);
}

TEST(InstalledFontsTest, SystemFolderHoldsTheTestFonts)
{
    EnsureTextRenderingForTests();
    // The null root selects the machine's own font folder, so this test fails where the DejaVu or
    // Liberation fonts are not installed.
    SetInstalledFontRootForTests(nullptr);
    EXPECT_NE(nullptr, FindInstalledFont("DejaVu Sans", 0));
    EXPECT_NE(nullptr, FindInstalledFont("DejaVu Sans", kFontStyleBold));
    EXPECT_NE(nullptr, FindInstalledFont("Liberation Sans", 0));
}
