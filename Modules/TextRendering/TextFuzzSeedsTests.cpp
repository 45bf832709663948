// The seed corpora of the font, rich-text and text component fuzzers, written by our own code:
// fonts through the Font class's own transfer (a dynamic font embedding an installed DejaVu face,
// whole, cut and with a damaged header, and the hand-made bitmap font), rich texts as UTF-16, and
// TextMesh and GUIText through their own transfers, whole and cut. Whole seeds read back in full;
// every seed runs through the fuzz entry's steps here too. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder the test also writes them to FuzzCorpus/ there.
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/Meshes/Mesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Byte strings paired with names, built by the Make functions below, run through load and layout
// by the tests, and handed to WriteSeeds at the end of each test. The name is more than a label:
// WriteSeeds uses it as the file name, and the tests look for "cut" in it, or for an exact name,
// to decide which checks apply. Renaming a seed can therefore change what is checked.
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

// Returns an empty list when the dynamic font cannot be made, which the calling test turns into a
// failure. The seeds hold copies of the bytes, so both fonts are destroyed before returning.
Seeds MakeFontSeeds()
{
    Seeds seeds;
    Font* dynamicFont = MakeEmbeddedDynamicFont(kDejaVuSansBoldPath, 16);
    if (dynamicFont == nullptr)
        return seeds;
    const std::vector<uint8_t> whole = WriteWithStreamTransfer(*dynamicFont);
    seeds.emplace_back("dejavu-bold-dynamic", whole);
    // Each cut keeps the first bytes of the stored font. The fixed lengths need a stored font of
    // at least 4096 bytes, since the iterators must not pass its end. The last length follows the
    // font's size, and so does that seed's name.
    for (size_t cut : {size_t(40), size_t(200), size_t(4096), whole.size() / 2})
        seeds.emplace_back("dejavu-bold-cut-" + std::to_string(cut), std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
    // The embedded face's header: its table count and first table record overwritten.
    std::vector<uint8_t> damaged = whole;
    const size_t data = whole.size() > 700000 ? 120 : 0;
    // Subtracting from 0xFF inverts every bit, so each touched byte is sure to change: 0x00
    // becomes 0xFF. With an offset of 120 these are bytes 120 to 183. The length stays the same,
    // so the test can still expect the reader to reach the end.
    for (size_t i = data; i < data + 64 && i < damaged.size(); ++i)
        damaged[i] = uint8_t(0xFF - damaged[i]);
    seeds.emplace_back("dejavu-bold-damaged", damaged);
    DestroyTextTestFont(dynamicFont);
    Font* bitmap = MakeTestBitmapFont();
    seeds.emplace_back("bitmap-font", WriteWithStreamTransfer(*bitmap));
    DeleteObject(bitmap);
    return seeds;
}

// Lays the bytes out as the rich-text fuzz entry takes them: width, flags, then one 16-bit unit
// per character, low byte first. "A" becomes 0x41 0x00. The zero high byte is right only for ASCII
// text.
std::vector<uint8_t> RichTextSeed(uint8_t width, uint8_t flags, const char* text)
{
    std::vector<uint8_t> bytes = {width, flags};
    for (const char* c = text; *c != 0; ++c)
    {
        bytes.push_back(uint8_t(*c));
        bytes.push_back(0);
    }
    return bytes;
}

Seeds MakeRichTextSeeds()
{
    // The second number is the fuzz entry's flag byte: the low two bits are the alignment, 4 is
    // pixel-correct, 16 aligns by glyph bounds. 0x88 joins 0x80, a height of 40, with 8, which
    // allows vertical overflow, so the four line breaks of "crossed" meet a limited height.
    return Seeds{{"plain", RichTextSeed(0, 0, "Coins: 3")},
        {"wrapped", RichTextSeed(12, 1, "AB CD EFGH\tIJ\nKL")},
        {"tags", RichTextSeed(0, 2, "<b>bold</b> <i>it</i> <color=#FF0000FF>red</color> <size=20>big</size>")},
        {"quad", RichTextSeed(30, 4, "x<quad material=1 size=32 x=0 y=0 width=0.5 height=0.5>y")},
        {"crossed", RichTextSeed(0, 0x88, "<b><i>x</b></i>\n\n\n\n")},
        {"unclosed", RichTextSeed(5, 16, "<color=\"nonsense\">a<size=abc>b")}};
}

// Byte 0 chooses the class as the fuzz entry reads it: 1 GUIText, 0 TextMesh.
Seeds MakeTextComponentSeeds()
{
    Seeds seeds;
    GUIText* text = MakeTextTestObject<GUIText>(&kTypeRecordGUIText);
    text->SetText("Score <b>12</b>\n\tLives 3");
    text->m_Anchor = 4;
    text->m_Alignment = 1;
    text->m_PixelOffset = Vector2f(2, -3);
    text->m_FontSize = 24;
    TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
    mesh->SetStoredValues("KAVRI\nTitle", 0.5f, 0, 1, 7, 2, 1.5f, 0.25f, true, 0, ColorRGBAf(1, 0.5f, 0, 1));
    const std::pair<const char*, Object*> objects[] = {{"guitext", text}, {"textmesh", mesh}};
    for (const auto& [name, object] : objects)
    {
        std::vector<uint8_t> whole = WriteWithStreamTransfer(*object);
        // The class byte goes in front before the half is taken, so the cut seed keeps it and
        // still selects its class.
        whole.insert(whole.begin(), uint8_t(object == text ? 1 : 0));
        seeds.emplace_back(name, whole);
        seeds.emplace_back(std::string(name) + "-cut", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)));
    }
    DeleteObject(text);
    DeleteObject(mesh);
    return seeds;
}

// Does nothing unless the environment variable is set. The corpus folders must already exist, as
// fopen creates only the file. A failed open fails the test and leaves this function, so the seeds
// after it are not written.
void WriteSeeds(const Seeds& seeds, const char* corpus)
{
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const auto& seed : seeds)
    {
        const std::string path = std::string(folder) + "/FuzzCorpus/" + corpus + "/" + seed.first;
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        std::fwrite(seed.second.data(), 1, seed.second.size(), file);
        std::fclose(file);
    }
}
}

TEST(TextFuzzSeeds, FontSeedsReadBackAndDamagedOnesLoadWithErrors)
{
    EnsureTextRenderingForTests();
    const Seeds seeds = MakeFontSeeds();
    ASSERT_FALSE(seeds.empty()) << "fonts-dejavu-core is not installed";
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        LogTestCapture quiet;
        Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
        Texture2D* texture = MakeTextTestObject<Texture2D>(&kTypeRecordTexture2D);
        const uint32_t end = ReadWithStreamTransfer(*font, seed.second);
        // The damaged seed counts as whole because it has its full length: it must be read to the
        // end, but its bytes are not compared after writing.
        const bool whole = seed.first.find("cut") == std::string::npos;
        if (whole)
        {
            EXPECT_EQ(seed.second.size(), end);
            if (seed.first != "dejavu-bold-damaged")
                EXPECT_EQ(seed.second, WriteWithStreamTransfer(*font));
        }
        // The texture and the fallback list replace what was read from the seed, so they are set
        // after the comparison above, which would otherwise see the changes.
        font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
        font->GetImpl().m_FallbackFonts.clear();
        CallOnLoaded(*font, 1);
        const std::vector<uint16_t> text = ToUTF16("Ab1 ");
        font->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 0, 1.0f, 0);
        // Only the intact dynamic font must yield a real advance; the cut and damaged ones just
        // have to get through loading and caching.
        if (seed.first == "dejavu-bold-dynamic")
            EXPECT_GT(font->GetImpl().GetCharacterAdvance('A', 0, 0, 1.0f, nullptr), 0.0f);
        DeleteObject(font);
        DeleteObject(texture);
    }
    WriteSeeds(seeds, "Font");
}

TEST(TextFuzzSeeds, RichTextSeedsLayOutInsideTheirVertices)
{
    Font* font = MakeTestBitmapFont();
    const Seeds seeds = MakeRichTextSeeds();
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        // Every seed starts with its two setting bytes, so the subtraction cannot wrap below zero.
        std::vector<uint16_t> text((seed.second.size() - 2) / 2);
        std::memcpy(text.data(), seed.second.data() + 2, text.size() * 2);
        TextGenerationSettings settings;
        settings.richText = true;
        settings.extents = Vector2f(float(seed.second[0]) * 2.0f, 3.402823466e+38f);
        // Four vertices for each 16-bit unit, tag characters included, and one quad to spare:
        // "Coins: 3" has 8 units and gets 36 vertices.
        std::vector<TextVertex> vertices((text.size() + 1) * 4);
        TextMeshGenerator generator(text.data(), int32_t(text.size()), *font, settings, vertices.data(), int32_t(vertices.size()));
        generator.PrepareAndLayout(nullptr);
        EXPECT_LE(generator.GetVertexCount(), int32_t(vertices.size()));
    }
    DeleteObject(font);
    WriteSeeds(seeds, "RichText");
}

TEST(TextFuzzSeeds, TextComponentSeedsReadBackAndLayOut)
{
    Font* font = MakeTestBitmapFont();
    // GUIText measures only what it can draw: the font needs a material.
    Material* material = MakeTextTestObject<Material>(&kTypeRecordMaterial);
    font->m_DefaultMaterial = PPtr<Material>(material->GetInstanceID());
    const Seeds seeds = MakeTextComponentSeeds();
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        LogTestCapture quiet;
        const bool guiText = (seed.second[0] & 1) != 0;
        Object* object = MakeTextTestObject<Object>(guiText ? &kTypeRecordGUIText : &kTypeRecordTextMesh);
        const std::vector<uint8_t> stored(seed.second.begin() + 1, seed.second.end());
        const uint32_t end = ReadWithStreamTransfer(*object, stored);
        const bool whole = seed.first.find("cut") == std::string::npos;
        if (whole)
        {
            EXPECT_EQ(stored.size(), end);
            // Compared before the font is set below, while the object holds only what was read.
            EXPECT_EQ(stored, WriteWithStreamTransfer(*object));
        }
        if (guiText)
        {
            GUIText& text = *static_cast<GUIText*>(object);
            text.SetFont(font);
            const Rectf rect = text.GetScreenRect(Rectf(0, 0, 64, 64));
            if (whole)
            {
                // The anchor that MakeTextComponentSeeds stored, seen again after reading.
                EXPECT_EQ(4, text.m_Anchor);
                EXPECT_GT(rect.width, 0.0f);
            }
        }
        else
        {
            TextMesh& mesh = *static_cast<TextMesh*>(object);
            mesh.SetFont(font);
            mesh.ApplyToMesh();
            if (whole)
                EXPECT_GT(mesh.GetMesh()->GetVertexCount(), 0u);
        }
        DeleteObject(object);
        // Emptied after each seed, so that no mesh cached for one text is there for the next.
        ClearCachedTextMeshes();
    }
    DeleteObject(material);
    DeleteObject(font);
    WriteSeeds(seeds, "TextComponents");
}
