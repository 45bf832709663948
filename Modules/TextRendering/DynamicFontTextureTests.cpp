// The dynamic font texture: the packer with a stand-in rasteriser of fixed-size glyphs (slot
// positions, uvs, turned glyphs, squares, growth, the size limit), then the real FreeType path
// with the texture's CPU copy read back.
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Glyph sizes by character; every pixel of a glyph holds its character code's low byte.
std::map<int32_t, std::pair<uint32_t, uint32_t>> s_FakeSizes;
std::vector<uint8_t> s_FakePixels;
int s_FakeCalls = 0;

// The width, rows, vert and advance come from s_FakeSizes, or 10 x 12 for a character that has no
// entry. The returned pointer is into s_FakePixels, so it holds until the next call that makes
// pixels.
const uint8_t* FakeRenderGlyph(FontImpl&, uint32_t& width, uint32_t& rows, int32_t& pitch, Rectf& vert, float& advance, int32_t character,
    int32_t, float, uint32_t)
{
    // Counted before any early return, so that empty glyphs count too; the tests tell a cached
    // glyph from a rendered one by this number.
    ++s_FakeCalls;
    auto found = s_FakeSizes.find(character);
    const std::pair<uint32_t, uint32_t> size = found != s_FakeSizes.end() ? found->second : std::make_pair(10u, 12u);
    width = size.first;
    rows = size.second;
    pitch = int32_t(width);
    // The rectangle starts at its top edge and has a negative height: a 10 x 12 glyph gives (0,
    // 12, 10, -12).
    vert = Rectf(0, float(rows), float(width), -float(rows));
    advance = float(width);
    // An empty glyph has no pixels, but its size and advance are already set, so the caller can
    // still record it.
    if (width * rows == 0)
        return nullptr;
    s_FakePixels.assign(size_t(width) * rows, uint8_t(character));
    // The row of index 0 is marked, so that turning can be seen.
    for (uint32_t x = 0; x < width; ++x)
        s_FakePixels[x] = 1;
    return s_FakePixels.data();
}

// Each test gets a new font of size 8 whose glyphs come from FakeRenderGlyph, which makes slot
// positions exact numbers that don't depend on a font's outlines.
class FakeGlyphTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTextRenderingForTests();
        SetRenderGlyphFunctionForTests(FakeRenderGlyph);
        s_FakeSizes.clear();
        s_FakeCalls = 0;
        m_Font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 8);
        ASSERT_NE(nullptr, m_Font);
    }
    // The hook is global as well. It is withdrawn after each test because the tests further down
    // need the real rasteriser.
    void TearDown() override
    {
        DestroyTextTestFont(m_Font);
        SetRenderGlyphFunctionForTests(nullptr);
    }
    FontImpl& Impl() { return m_Font->GetImpl(); }
    // Returns the first cache entry with this index, whatever its size, style or scale, so it
    // suits tests that request a character once. The pointer is into the cache: fetch it again
    // after another request.
    const CharacterInfo* Find(int32_t character)
    {
        for (const CharacterInfo& info : Impl().GetCharacterCache())
            if (info.index == uint32_t(character))
                return &info;
        return nullptr;
    }
    // Reads one byte per texel from the CPU copy. Rows are m_RowBytes apart, which need not equal
    // the width.
    uint8_t TexelAt(int x, int y)
    {
        ImageBuffer image;
        EXPECT_TRUE(m_Font->GetTexture2D()->GetWritableImage(image, 0, 0));
        return image.m_Data[size_t(y) * size_t(image.m_RowBytes) + size_t(x)];
    }
    // The default size is the one the fixture's font is made with, and the result is that of
    // CacheFontForText.
    bool Request(const char* text, int32_t size = 8, float scale = 1.0f, uint32_t style = 0)
    {
        const std::vector<uint16_t> units = ToUTF16(text);
        return Impl().CacheFontForText(units.data(), int32_t(units.size()), size, scale, style);
    }
    Font* m_Font = nullptr;
};
}

TEST_F(FakeGlyphTextureTest, FirstGlyphLandsInTheCornerWithPaddedUVs)
{
    // Font size 8 gives a 64-pixel square in a 256 x 256 texture; padding 1, spacing 0.
    EXPECT_EQ(64u, Impl().GetPacker().square);
    ASSERT_TRUE(Request("A"));
    const CharacterInfo* a = Find('A');
    ASSERT_NE(nullptr, a);
    EXPECT_FALSE(a->flipped);
    // The default 10 x 12 glyph with padding 1 on each side takes a 12 x 14 slot at (0, 0). The uv
    // starts at the slot's far row, 14, and runs back by 14 to row 0, hence the negative height.
    EXPECT_FLOAT_EQ(0.0f, a->uv.x);
    EXPECT_FLOAT_EQ(14.0f / 256, a->uv.y);
    EXPECT_FLOAT_EQ(12.0f / 256, a->uv.width);
    EXPECT_FLOAT_EQ(-14.0f / 256, a->uv.height);
    // The glyph rectangle grows by the padding on every side.
    EXPECT_FLOAT_EQ(-1.0f, a->vert.x);
    EXPECT_FLOAT_EQ(13.0f, a->vert.y);
    EXPECT_FLOAT_EQ(12.0f, a->vert.width);
    EXPECT_FLOAT_EQ(-14.0f, a->vert.height);
    const CharacterPacker& packer = Impl().GetPacker();
    ASSERT_EQ(1u, packer.placed.size());
    EXPECT_EQ(0, packer.placed[0].x);
    EXPECT_EQ(0, packer.placed[0].y);
    // Copied into a vector so that it can be compared with a literal list. The two corners left
    // for the next glyph are right of the slot, (12, 0), and below it, (0, 14).
    std::vector<std::pair<int32_t, int32_t>> corners(packer.corners.begin(), packer.corners.end());
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{12, 0}, {0, 14}}), corners);
    // Pixels at (1, 1) inside the slot; the border stays empty.
    EXPECT_EQ(1, TexelAt(1, 1));
    EXPECT_EQ('A', TexelAt(1, 2));
    EXPECT_EQ('A', TexelAt(10, 12));
    EXPECT_EQ(0, TexelAt(0, 0));
    EXPECT_EQ(0, TexelAt(11, 12));
}

TEST_F(FakeGlyphTextureTest, WideGlyphsAreStoredTurned)
{
    s_FakeSizes['W'] = {20, 10};
    ASSERT_TRUE(Request("W"));
    const CharacterInfo* w = Find('W');
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->flipped);
    const CharacterPacker& packer = Impl().GetPacker();
    ASSERT_EQ(1u, packer.placed.size());
    // The 20 x 10 glyph is turned to 10 x 20, and padding 1 on each side makes that 12 x 22.
    EXPECT_EQ(12, packer.placed[0].width);
    EXPECT_EQ(22, packer.placed[0].height);
    // Source row 0 (marked 1) becomes the last column of the turned image.
    EXPECT_EQ(1, TexelAt(1 + 9, 1));
    EXPECT_EQ('W', TexelAt(1, 1));
}

TEST_F(FakeGlyphTextureTest, RequestsAreSortedSetsAndSkipControlCharacters)
{
    ASSERT_TRUE(Request("ABBA\n\t"));
    // Four letters, but two different ones; the newline and the tab cost no call.
    EXPECT_EQ(2, s_FakeCalls);
    ASSERT_TRUE(Request("AB"));
    EXPECT_EQ(2, s_FakeCalls);
    // Other sizes, styles and scales are glyphs of their own.
    ASSERT_TRUE(Request("A", 9));
    ASSERT_TRUE(Request("A", 8, 2.0f));
    ASSERT_TRUE(Request("A", 8, 1.0f, kFontStyleBold));
    // Two calls from before plus one for each of the three variants of 'A'.
    EXPECT_EQ(5, s_FakeCalls);
    // Only control characters: nothing rendered, nothing reset.
    const size_t before = Impl().m_CharacterRects.size();
    ASSERT_TRUE(Request("\x01\x02\n"));
    EXPECT_EQ(before, Impl().m_CharacterRects.size());
}

TEST_F(FakeGlyphTextureTest, EmptyGlyphsTakeASmallSlot)
{
    s_FakeSizes[' '] = {0, 0};
    ASSERT_TRUE(Request(" "));
    const CharacterPacker& packer = Impl().GetPacker();
    ASSERT_EQ(1u, packer.placed.size());
    // With no pixels at all, the padding alone makes the slot: 0 + 2 by 0 + 2. The null pixel
    // pointer must not make the request fail.
    EXPECT_EQ(2, packer.placed[0].width);
    EXPECT_EQ(2, packer.placed[0].height);
    const CharacterInfo* space = Find(' ');
    ASSERT_NE(nullptr, space);
    EXPECT_FLOAT_EQ(0.0f, space->advance); // the stand-in's advance is its width
}

TEST_F(FakeGlyphTextureTest, SquaresFillRowByRowAndFullTextureFails)
{
    FontImpl& impl = Impl();
    CharacterPacker& packer = impl.GetPacker();
    // Square 5 of 64-pixel squares in 256 x 256 starts at (64, 64).
    packer.squareIndex = 5;
    ASSERT_TRUE(impl.AddCharacterToTexture('A', 8, 1.0f, 0));
    // One texel of padding in x; two in y, because the glyph's first row holds the mark 1 and not
    // the character.
    EXPECT_EQ('A', TexelAt(64 + 1, 64 + 2));
    // A full square moves on to the next; when square 15 is full, placing fails.
    s_FakeSizes['Y'] = {60, 60};
    // A 60 x 60 glyph takes 62 x 62, so a 64-pixel square holds one. The first goes to square 14,
    // the second to 15, and the third finds no square left.
    packer.squareIndex = 14;
    // The reset has to leave squareIndex at 14: from square 0, the two glyphs would end at index 1
    // and not at 15.
    impl.ResetPacker();
    ASSERT_TRUE(impl.AddCharacterToTexture('Y', 8, 1.0f, 0));
    ASSERT_TRUE(impl.AddCharacterToTexture('Y', 9, 1.0f, 0));
    EXPECT_EQ(15u, packer.squareIndex);
    EXPECT_FALSE(impl.AddCharacterToTexture('Y', 10, 1.0f, 0));
    // A glyph larger than a square fits none: refused at once, the square kept.
    s_FakeSizes['Z'] = {70, 70};
    EXPECT_FALSE(impl.AddCharacterToTexture('Z', 8, 1.0f, 0));
    EXPECT_EQ(15u, packer.squareIndex);
}

TEST_F(FakeGlyphTextureTest, GrowthStepsAndTheSizeLimit)
{
    FontImpl& impl = Impl();
    CharacterPacker& packer = impl.GetPacker();
    // The first step doubles the height and the next one the width, so the texture goes from 256 x
    // 256 to 256 x 512 and then 512 x 512.
    impl.GrowTexture(0);
    EXPECT_EQ(256u, packer.textureWidth);
    EXPECT_EQ(512u, packer.textureHeight);
    impl.GrowTexture(40);
    EXPECT_EQ(512u, packer.textureWidth);
    EXPECT_EQ(512u, packer.textureHeight);
    EXPECT_EQ(256u, packer.square);
    impl.GrowTexture(1000);
    EXPECT_EQ(512u, packer.square); // limited by the width
    // The texture is checked after this call because it has to bring the texture to the packer's
    // size. The third growth doubled the height again, giving 512 x 1024.
    ASSERT_TRUE(impl.ResetCachedTexture());
    EXPECT_EQ(512, m_Font->GetTexture2D()->GetDataWidth());
    EXPECT_EQ(1024, m_Font->GetTexture2D()->GetDataHeight());

    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the old limit is kept and put back at the end.
    // The loop uses EXPECT and not ASSERT, so a failed check still gets there.
    const int32_t oldLimit = caps.maxTextureSize;
    struct Case
    {
        int32_t capsLimit;
        const char* named;
    };
    // The lower of the device's limit and 4096 applies: a device limit of 8192 gives 4096, one of
    // 2048 gives 2048.
    for (const Case& c : {Case{8192, "(max size 4096)"}, Case{2048, "(max size 2048)"}})
    {
        caps.maxTextureSize = c.capsLimit;
        // Beyond the limit in both cases, so the reset must refuse, log the limit once and cut the
        // packer's width back to it.
        packer.textureWidth = packer.textureHeight = 8192;
        TextLogCapture log;
        EXPECT_FALSE(impl.ResetCachedTexture());
        EXPECT_EQ(1, log.Count(c.named));
        EXPECT_EQ(uint32_t(std::min(c.capsLimit, 4096)), packer.textureWidth);
    }
    caps.maxTextureSize = oldLimit;
}

TEST_F(FakeGlyphTextureTest, FullTextureResetsThenGrows)
{
    // 40 x 40 glyphs: 36 fit a 256 x 256 texture of 64-pixel squares (one per square).
    for (int c = 'A'; c <= 'Z'; ++c)
        s_FakeSizes[c] = {40, 40};
    for (int c = 'a'; c <= 'z'; ++c)
        s_FakeSizes[c] = {40, 40};
    // 52 glyphs in slots of 42 x 42 need 91,728 texels and 256 x 256 has 65,536, so the request
    // can succeed only if the texture grows on the way.
    ASSERT_TRUE(Request("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const CharacterPacker& packer = Impl().GetPacker();
    EXPECT_GT(uint64_t(packer.textureWidth) * packer.textureHeight, 256u * 256u);
    // Glyphs placed before a reset are lost with the old contents, so finding every capital shows
    // that the whole text was placed again afterwards.
    for (int c = 'A'; c <= 'Z'; ++c)
        EXPECT_NE(nullptr, Find(c)) << char(c);
    EXPECT_EQ(int(packer.textureWidth), m_Font->GetTexture2D()->GetDataWidth());
}

TEST(CountCharactersThatFitTest, WidthsAndMissingCharacters)
{
    Font* font = MakeTestBitmapFont();
    struct Case
    {
        const char* text;
        float width;
        int32_t expected;
    };
    // The counts agree with an advance of 10 a character: 25 takes two, and 30 takes three, so a
    // character that ends exactly at the limit still fits. A character the font lacks gives -1 and
    // not the count so far.
    const Case cases[] = {{"ABCD", 100.0f, 4}, {"ABCD", 25.0f, 2}, {"ABCD", 30.0f, 3}, {"", 10.0f, 0}, {"AB\x01", 100.0f, -1}};
    for (const Case& c : cases)
    {
        const std::vector<uint16_t> text = ToUTF16(c.text);
        EXPECT_EQ(c.expected, font->GetImpl().CountCharactersThatFit(text.data(), int32_t(text.size()), c.width, 0, 0)) << c.text;
    }
    DeleteObject(font);
}

TEST(DynamicFontTextureRealTest, EachGlyphsPixelsLieAtItsSlot)
{
    Font* font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 24);
    ASSERT_NE(nullptr, font);
    FontImpl& impl = font->GetImpl();
    const std::vector<uint16_t> text = ToUTF16("Kavri 123");
    ASSERT_TRUE(impl.CacheFontForText(text.data(), int32_t(text.size()), 24, 1.0f, 0));
    Texture2D* texture = font->GetTexture2D();
    ASSERT_NE(nullptr, texture);
    ImageBuffer image;
    // Taken after the request, since caching the text may resize the texture and so change its
    // pixels and row length.
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    for (uint16_t c : text)
    {
        uint32_t width = 0, rows = 0;
        int32_t pitch = 0;
        Rectf vert;
        float advance = 0;
        // Each glyph is rendered a second time to get the bytes that the texture should hold.
        const uint8_t* pixels = RenderGlyph(impl, width, rows, pitch, vert, advance, c, 24, 1.0f, 0);
        Rectf uv, glyphVert;
        bool flipped = true;
        impl.GetCharacterRenderInfo(c, 24, 0, 1.0f, glyphVert, uv, flipped, nullptr);
        EXPECT_FLOAT_EQ(advance, impl.GetCharacterAdvance(c, 24, 0, 1.0f, nullptr)) << char(c);
        // A glyph without pixels has nothing to compare; its advance was checked above.
        if (pixels == nullptr)
            continue;
        // A copy, so that the comparison doesn't depend on how long the rasteriser keeps its
        // buffer. It is sized by pitch, as a row may be longer than the glyph is wide.
        const std::vector<uint8_t> copy(pixels, pixels + size_t(rows) * size_t(pitch));
        // The slot's top-left texel from the uv rectangle, then the padding.
        const int x0 = int(std::lround(uv.x * float(image.m_Width))) + 1;
        // The uv height is negative, so y + height is the slot's first row.
        const int y0 = int(std::lround((uv.y + uv.height) * float(image.m_Height))) + 1;
        int mismatches = 0;
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t expected = copy[size_t(y) * size_t(pitch) + x];
                // A turned glyph has source pixel (x, y) at column rows - 1 - y and row width - 1
                // - x. For a 20 x 10 glyph, source (0, 0) lies at column 9, row 19.
                const uint8_t actual = flipped ? image.m_Data[size_t(y0 + int(width - 1 - x)) * size_t(image.m_RowBytes) + size_t(x0 + int(rows - 1 - y))]
                                               : image.m_Data[size_t(y0 + int(y)) * size_t(image.m_RowBytes) + size_t(x0 + int(x))];
                // Summed up, so that a misplaced glyph gives one failure and not one per pixel.
                mismatches += expected != actual;
            }
        EXPECT_EQ(0, mismatches) << char(c);
    }
    DestroyTextTestFont(font);
}

TEST(DynamicFontTextureRealTest, ResetsRebuildTextMeshesWithoutEndlessNesting)
{
    // Two text meshes whose glyphs never fit one small texture together: each rebuild resets the
    // texture while the other rebuilds; the nested requests grow instead, so it ends.
    Font* font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 60);
    ASSERT_NE(nullptr, font);
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    // Builds an active object with a text mesh. The font is set before the text, and both objects
    // share that font, so setting the second text disturbs the texture that the first mesh uses.
    auto make = [font](const char* text) {
        GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(gameObject);
        gameObject->Reset();
        TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
        gameObject->AddComponentInternal(mesh);
        gameObject->Activate();
        mesh->SetFont(font);
        mesh->SetText(text);
        return gameObject;
    };
    first = make("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    second = make("abcdefghijklmnopqrstuvwxyz0123456789");
    const CharacterPacker& packer = font->GetImpl().GetPacker();
    EXPECT_GE(uint64_t(packer.textureWidth) * packer.textureHeight, 512u * 512u);
    TextMesh* mesh = static_cast<TextMesh*>(second->GetComponentOfType(&kTypeRecordTextMesh));
    // The second mesh must still have geometry after the resets and nested rebuilds.
    EXPECT_GT(mesh->GetMesh()->GetVertexCount(), 0u);
    DestroyObjectHighLevel(first);
    DestroyObjectHighLevel(second);
    // The cached meshes are cleared before the font goes.
    ClearCachedTextMeshes();
    DestroyTextTestFont(font);
}
