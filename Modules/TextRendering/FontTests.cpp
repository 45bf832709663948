// The font asset: character lookup by (index, size, style, scale), case conversion, the stored
// forms with the old versions' conversions (line spacing, descent, the 16 x 16 grid font), run-time
// dynamic fonts and their names.
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

namespace
{
// A font's transfer as a value, for the type-tree helpers.
struct FontValue
{
    // Not owned: whoever made the font deletes it, and it must outlive this value.
    Font* font;
    static const char* GetTypeString() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { font->Transfer(transfer); }
};

// The stored layout of an old font version: version 1 (no descent, line spacing one less) with
// the grid-font fields of versions up to 3.
struct LegacyFont
{
    // The defaults are chosen for the conversion tests: spacing 10 and ascent 8 lead to a
    // different descent before and after version 1's correction.
    int version = 1;
    EngineString name{"Legacy", kMemTempAlloc};
    float lineSpacing = 10.0f;
    int32_t material[3] = {0, 0, 0};
    float fontSize = 16.0f;
    int32_t asciiStartOffset = 0;
    float ascent = 8.0f;
    bool gridFont = false;
    int32_t countX = 16, countY = 16;

    // The same type name as the real font's, so the old layout is read as a Font.
    static const char* GetTypeString() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version comes before the fields: it is what tells the reader which conversions the
        // old data needs.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(ascent, "m_Ascent");
        transfer.Transfer(gridFont, "m_GridFont");
        // The bool takes a single byte, so the stream is padded before the integers that may
        // follow.
        transfer.Align();
        // The counts exist only for a grid font, so the layout depends on the value: a type tree
        // built from one LegacyFont does not fit the bytes of another with a different flag.
        if (gridFont)
        {
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
        }
    }
};

// Builds the type tree and the bytes from the same values, then reads them into a new font through
// the tree, as data of an older layout is read. The font is not loaded afterwards, so tests see
// the state right after reading; the caller deletes it.
Font* ReadLegacy(LegacyFont& legacy)
{
    TypeTree tree(kMemTypeTree);
    BuildTypeTreeOf(tree, legacy, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(legacy);
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    FontValue value{font};
    ReadThroughTypeTree(value, tree, "Base", bytes);
    return font;
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTextRenderingForTests(); }
};
}

TEST_F(FontTest, CharacterIndexFollowsTheCaseConversion)
{
    Font* font = MakeTestBitmapFont();
    FontImpl& impl = font->GetImpl();
    struct Case
    {
        int32_t convertCase;
        int32_t offset;
        int32_t character;
        uint32_t index;
    };
    // The offset is subtracted after the case conversion: 97 - 32 = 65. In mode 1 the character is
    // first cut to a signed byte: 0x161 becomes 0x61, 'a', and then 'A', while 0xE9 becomes 233 -
    // 256 = -23, or -33 with offset 10, wrapped to unsigned. Mode 2 lowers the case and mode 5
    // keeps the full character.
    const Case cases[] = {{0, 0, 'a', 'a'}, {0, 32, 'a', 'a' - 32}, {1, 0, 'a', 'A'}, {1, 0, 0x161, 'A'}, {1, 0, 0xE9, uint32_t(-23)},
        {1, 10, 0xE9, uint32_t(-33)}, {2, 0, 'A', 'a'}, {2, 0, 'z', 'z'}, {5, 0, 0x161, 0x161}};
    for (const Case& c : cases)
    {
        // One font serves all the cases, so both fields are set each time and nothing carries
        // over.
        impl.m_ConvertCase = c.convertCase;
        impl.m_AsciiStartOffset = c.offset;
        EXPECT_EQ(c.index, impl.GetCharacterIndex(c.character)) << c.convertCase << " " << c.character;
    }
    DeleteObject(font);
}

TEST_F(FontTest, BitmapFontsDropSizesAndStylesAndFlagThem)
{
    Font* font = MakeTestBitmapFont(); // size 10
    FontImpl& impl = font->GetImpl();
    struct Case
    {
        int32_t size;
        uint32_t style;
        float advance;
        int32_t flags;
    };
    // Size 0 and the font's own size 10 are the same request. Another size sets bit 1 and finds no
    // advance; a style sets bit 2 but the plain character still answers. Size 20 with style 2 sets
    // both, giving 3.
    const Case cases[] = {{0, 0, 10.0f, 0}, {10, 0, 10.0f, 0}, {20, 0, 0.0f, 1}, {0, 1, 10.0f, 2}, {20, 2, 0.0f, 3}};
    for (const Case& c : cases)
    {
        // Cleared for each case so that bits from the previous call cannot pass for new ones.
        int32_t flags = 0;
        EXPECT_FLOAT_EQ(c.advance, impl.GetCharacterAdvance('A', c.size, c.style, 1.0f, &flags)) << c.size << " " << c.style;
        EXPECT_EQ(c.flags, flags) << c.size << " " << c.style;
    }
    // Tracking multiplies every advance; missing characters give zeros.
    impl.m_Tracking = 1.5f;
    // The advance of 10 times 1.5. The null flags pointer is allowed when the caller does not want
    // them.
    EXPECT_FLOAT_EQ(15.0f, impl.GetCharacterAdvance('A', 0, 0, 1.0f, nullptr));
    Rectf vert, uv;
    // Starts true, so the false expected below shows that a missing character still writes this
    // output.
    bool flipped = true;
    impl.GetCharacterRenderInfo(0x4E00, 0, 0, 1.0f, vert, uv, flipped, nullptr);
    EXPECT_FLOAT_EQ(0.0f, vert.width);
    EXPECT_FALSE(flipped);
    EXPECT_FALSE(impl.HasCharacterInTexture(0x4E00, 0, 0, 1.0f, nullptr));
    DeleteObject(font);
}

TEST_F(FontTest, CacheKeepsTheFirstOfEqualEntriesAndNumbersUnassignedIndices)
{
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    // Set before the cache is built, because building it gives the entries this size.
    font->m_FontSize = 12;
    FontImpl& impl = font->GetImpl();
    CharacterInfo first;
    first.index = 'Q';
    first.advance = 1.0f;
    // A copy has the same index, size, style and scale, so only the advance tells which of the two
    // was kept.
    CharacterInfo second = first;
    second.advance = 2.0f;
    CharacterInfo unassigned; // index all bits set: found under its position
    unassigned.advance = 3.0f;
    impl.m_CharacterRects.push_back(first);
    impl.m_CharacterRects.push_back(second);
    impl.m_CharacterRects.push_back(unassigned);
    impl.BuildCharacterCache();
    // Three entries but two keys: the second 'Q' is dropped from the cache, though it stays in the
    // table.
    EXPECT_EQ(2u, impl.GetCharacterCache().size());
    EXPECT_FLOAT_EQ(1.0f, impl.GetCharacterAdvance('Q', 0, 0, 1.0f, nullptr));
    // The unassigned entry is third in the table, so it answers to index 2.
    EXPECT_FLOAT_EQ(3.0f, impl.GetCharacterAdvance(2, 0, 0, 1.0f, nullptr));
    // Building the cache also writes the size into the table entry itself, not just into the
    // lookup key.
    EXPECT_EQ(12, impl.m_CharacterRects[0].size);
    DeleteObject(font);
}

TEST_F(FontTest, StreamedFormRoundTripsBitmapFontsAndDropsDynamicTables)
{
    Font* font = MakeTestBitmapFont();
    // A second pair beside the test font's own A-V pair, so that more than one kerning entry has
    // to survive the trip.
    font->GetImpl().m_KerningValues.Set('T', 'o', -1.5f);
    FontValue from{font};
    const std::vector<uint8_t> bytes = WriteThroughTransfer(from);
    Font* copy = MakeTextTestObject<Font>(&kTypeRecordFont);
    FontValue to{copy};
    ReadThroughTransfer(to, bytes);
    EXPECT_EQ(font->GetImpl().m_CharacterRects.size(), copy->GetImpl().m_CharacterRects.size());
    EXPECT_EQ(10, copy->m_FontSize);
    EXPECT_FLOAT_EQ(12.0f, copy->m_LineSpacing);
    float amount = 0;
    EXPECT_TRUE(copy->GetImpl().m_KerningValues.Find('A', 'V', amount));
    EXPECT_FLOAT_EQ(-2.0f, amount);
    EXPECT_TRUE(copy->GetImpl().m_KerningValues.Find('T', 'o', amount));
    EXPECT_FLOAT_EQ(-1.5f, amount);
    EXPECT_FLOAT_EQ(-2.0f, copy->GetImpl().m_Descent);
    // A dynamic font writes no table; data saying "dynamic" drops the table it holds.
    font->GetImpl().m_ConvertCase = kDynamicFontConvertCase;
    const std::vector<uint8_t> dynamicBytes = WriteThroughTransfer(from);
    EXPECT_LT(dynamicBytes.size(), bytes.size());
    // The copy still holds the table from the first read, so the reader has to clear it and not
    // merely skip it.
    ReadThroughTransfer(to, dynamicBytes);
    EXPECT_TRUE(copy->GetImpl().m_CharacterRects.empty());
    DeleteObject(copy);
    DeleteObject(font);
}

TEST_F(FontTest, StoredFontSizesBeyondTheIntRangeAreClamped)
{
    Font* font = MakeTestBitmapFont();
    FontValue value{font};
    // Converting a float outside the integer's range is undefined in C++, so the limits must be
    // applied before the cast. A value within range is cut, not rounded: 17.9 gives 17.
    for (float stored : {1e30f, -1e30f, std::nanf(""), 17.9f})
    {
        LegacyFont legacy;
        legacy.version = 5;
        legacy.fontSize = stored;
        Font* read = ReadLegacy(legacy);
        // NaN is neither above nor below zero and so falls through to 0. The equality test is
        // exact, since both sides are the same float literal.
        const int32_t expected = stored == 17.9f ? 17 : stored > 0 ? INT32_MAX : stored < 0 ? INT32_MIN : 0;
        EXPECT_EQ(expected, read->m_FontSize) << stored;
        DeleteObject(read);
    }
    DeleteObject(font);
}

TEST_F(FontTest, VersionOneLineSpacingAndDescent)
{
    LegacyFont legacy; // version 1, spacing 10, ascent 8
    Font* font = ReadLegacy(legacy);
    // Version 1 stored one less, so 10 becomes 11. The missing descent is ascent minus spacing, 8
    // - 11 = -3, which needs the corrected spacing: from the stored one it would be -2.
    EXPECT_FLOAT_EQ(11.0f, font->m_LineSpacing);
    EXPECT_FLOAT_EQ(-3.0f, font->GetImpl().m_Descent);
    DeleteObject(font);
    legacy.version = 4;
    font = ReadLegacy(legacy);
    // From version 4 the spacing is taken as it is, and the descent is 8 - 10 = -2.
    EXPECT_FLOAT_EQ(10.0f, font->m_LineSpacing);
    EXPECT_FLOAT_EQ(-2.0f, font->GetImpl().m_Descent);
    DeleteObject(font);
}

TEST_F(FontTest, LegacyGridFontBecomesACharacterTable)
{
    LegacyFont legacy;
    // The last version whose grid fields are converted.
    legacy.version = 3;
    legacy.gridFont = true;
    Font* font = ReadLegacy(legacy);
    FontImpl& impl = font->GetImpl();
    // One entry for each cell of the 16 x 16 grid.
    ASSERT_EQ(256u, impl.m_CharacterRects.size());
    // Entry 17 is in column 17 % 16 = 1 and row 17 / 16 = 1. Its left edge is 1 / 16 = 0.0625.
    // Rows count from the top but v from the bottom, so its lower edge is 1 - 2 / 16 = 0.875.
    const CharacterInfo& entry = impl.m_CharacterRects[17];
    EXPECT_FLOAT_EQ(0.0625f, entry.uv.x);
    EXPECT_FLOAT_EQ(0.875f, entry.uv.y);
    EXPECT_FLOAT_EQ(0.0625f, entry.uv.width);
    EXPECT_FLOAT_EQ(0.0625f, entry.uv.height);
    // Negative until loading, because reading cannot yet know the texture's size; CallOnLoaded
    // below replaces it with the real scale.
    EXPECT_FLOAT_EQ(-16.0f, impl.m_PixelScale);
    // Loading with a 256-pixel texture: a pixel is 1/16 of a cell.
    Texture2D* texture = MakeTextTestObject<Texture2D>(&kTypeRecordTexture2D);
    ASSERT_TRUE(texture->InitTexture(256, 256, TextureFormat::kAlpha8, 0, 1, 1, nullptr, 2));
    // The texture is attached before loading, which takes the pixel sizes of the cells from it.
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    CallOnLoaded(*font, 1);
    EXPECT_FLOAT_EQ(0.0625f, impl.m_PixelScale);
    // A cell covers 0.0625 of 256 pixels, which is 16; the height has the same length, negated.
    EXPECT_FLOAT_EQ(16.0f, impl.m_CharacterRects[17].vert.width);
    EXPECT_FLOAT_EQ(-16.0f, impl.m_CharacterRects[17].vert.height);
    // A damaged grid count is not a font.
    legacy.countX = 100000;
    Font* damaged = ReadLegacy(legacy);
    EXPECT_TRUE(damaged->GetImpl().m_CharacterRects.empty());
    DeleteObject(damaged);
    DeleteObject(texture);
    DeleteObject(font);
}

TEST_F(FontTest, DynamicCreationCapsTheSizeAndNames)
{
    TextLogCapture log;
    dynamic_array<EngineString> names(kMemTempAlloc);
    // No names at all, and a size above the cap of 500.
    Font* unnamed = Font::CreateDynamicFont(names, 600);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(500, unnamed->m_FontSize);
    EXPECT_STREQ("", unnamed->GetName());
    EXPECT_TRUE(unnamed->GetImpl().IsDynamic());
    // Creating a font without names is allowed and must not report them as missing.
    EXPECT_EQ(0, log.Count("Font does not contain font names!"));
    EXPECT_NE(nullptr, unnamed->GetTexture2D());
    DestroyTextTestFont(unnamed);

    names.push_back(EngineString("DejaVu Sans", kMemTempAlloc));
    Font* font = Font::CreateDynamicFont(names, 20);
    ASSERT_NE(nullptr, font);
    EXPECT_STREQ("DejaVu Sans", font->GetName());
    // The same names again reset nothing; other names reset the texture once.
    const std::vector<uint16_t> text = ToUTF16("abc");
    // Puts glyphs in the table first; without them, neither the kept table nor the cleared one
    // below would prove anything.
    ASSERT_TRUE(font->GetImpl().CacheFontForText(text.data(), 3, 20, 1.0f, 0));
    const size_t glyphs = font->GetImpl().m_CharacterRects.size();
    EXPECT_GT(glyphs, 0u);
    // An equal list of names must leave the rendered glyphs alone, while the longer list below may
    // choose other faces and so makes them stale.
    font->GetImpl().SetFontNames(names);
    EXPECT_EQ(glyphs, font->GetImpl().m_CharacterRects.size());
    names.push_back(EngineString("Liberation Sans", kMemTempAlloc));
    font->GetImpl().SetFontNames(names);
    EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty());
    DestroyTextTestFont(font);

    Font* bitmap = MakeTestBitmapFont();
    // A capture of its own, opened just before the refused call, so that earlier messages do not
    // count.
    TextLogCapture refused;
    bitmap->GetImpl().SetFontNames(names);
    EXPECT_EQ(1, refused.Count("Font.names can only be set for dynamic fonts."));
    // The refused call must leave the font as it was, not report the error and then store the
    // names anyway.
    EXPECT_TRUE(bitmap->GetImpl().m_FontNames.empty());
    DeleteObject(bitmap);
}

TEST_F(FontTest, ReadingIntoALiveFontClosesItsFacesFirst)
{
    Font* font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 16);
    ASSERT_NE(nullptr, font);
    EXPECT_FALSE(IsFaceCacheEmpty(font->GetImpl().GetFaceCache()));
    FontValue value{font};
    const std::vector<uint8_t> bytes = WriteThroughTransfer(value);
    // The font reads back its own bytes. Even though the content is equal, the embedded data is
    // stored anew, so faces opened on the old buffer cannot be kept.
    ReadThroughTransfer(value, bytes);
    // The faces pointed into the data just replaced: gone, and opened again on load.
    EXPECT_TRUE(IsFaceCacheEmpty(font->GetImpl().GetFaceCache()));
    CallOnLoaded(*font, 1);
    EXPECT_FALSE(IsFaceCacheEmpty(font->GetImpl().GetFaceCache()));
    const std::vector<uint16_t> text = ToUTF16("Hi");
    // Rendering shows that the faces opened again work on the new data, which a cache that is
    // merely not empty would not prove.
    EXPECT_TRUE(font->GetImpl().CacheFontForText(text.data(), 2, 16, 1.0f, 0));
    EXPECT_GT(font->GetImpl().GetCharacterAdvance('H', 16, 0, 1.0f, nullptr), 0.0f);
    DestroyTextTestFont(font);
}

TEST_F(FontTest, DamagedEmbeddedDataReportsAndFallsBack)
{
    EnsureTextRenderingForTests();
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    Texture2D* texture = MakeTextTestObject<Texture2D>(&kTypeRecordTexture2D);
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font->m_FontSize = 16;
    FontImpl& impl = font->GetImpl();
    // Set by hand because this font is assembled from fields and not made by CreateDynamicFont;
    // the embedded data and names are then used at loading.
    impl.m_ConvertCase = kDynamicFontConvertCase;
    const uint8_t junk[] = {0, 1, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    impl.m_FontData.assign(junk, junk + sizeof(junk));
    // No installed family has this name, so neither the embedded data nor the font's own names can
    // supply a face.
    impl.m_FontNames.push_back(EngineString("No Such Family", kMemFont));
    TextLogCapture log;
    CallOnLoaded(*font, 1);
    // Exactly one report: damaged data must not be announced again for each style or name that is
    // tried.
    EXPECT_EQ(1, log.Count("Failed to load font from memory"));
    // The default names find an installed face.
    const std::vector<uint16_t> text = ToUTF16("A");
    // This needs the installed index to look at the system folder, which is why tests that move
    // the root set it back.
    EXPECT_TRUE(impl.CacheFontForText(text.data(), 1, 16, 1.0f, 0));
    EXPECT_GT(impl.GetCharacterAdvance('A', 16, 0, 1.0f, nullptr), 0.0f);
    DestroyTextTestFont(font);
}
