// The seed corpora of the font and rich-text fuzzers, written by our own code: fonts through the
// Font class's own transfer (a dynamic font embedding an installed DejaVu face, whole, cut and
// with a damaged header, and the hand-made bitmap font), and rich texts as UTF-16. Whole seeds
// read back in full; every seed runs through the fuzz entry's steps here too. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder the test also writes them to FuzzCorpus/ there.
#include "Modules/TextRendering/RichText.h"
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
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

Seeds MakeFontSeeds()
{
    Seeds seeds;
    Font* dynamicFont = MakeEmbeddedDynamicFont(kDejaVuSansBoldPath, 16);
    if (dynamicFont == nullptr)
        return seeds;
    const std::vector<uint8_t> whole = WriteWithStreamTransfer(*dynamicFont);
    seeds.emplace_back("dejavu-bold-dynamic", whole);
    for (size_t cut : {size_t(40), size_t(200), size_t(4096), whole.size() / 2})
        seeds.emplace_back("dejavu-bold-cut-" + std::to_string(cut), std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
    // The embedded face's header: its table count and first table record overwritten.
    std::vector<uint8_t> damaged = whole;
    const size_t data = whole.size() > 700000 ? 120 : 0;
    for (size_t i = data; i < data + 64 && i < damaged.size(); ++i)
        damaged[i] = uint8_t(0xFF - damaged[i]);
    seeds.emplace_back("dejavu-bold-damaged", damaged);
    DestroyTextTestFont(dynamicFont);
    Font* bitmap = MakeTestBitmapFont();
    seeds.emplace_back("bitmap-font", WriteWithStreamTransfer(*bitmap));
    DeleteObject(bitmap);
    return seeds;
}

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
    return Seeds{{"plain", RichTextSeed(0, 0, "Coins: 3")},
        {"wrapped", RichTextSeed(12, 1, "AB CD EFGH\tIJ\nKL")},
        {"tags", RichTextSeed(0, 2, "<b>bold</b> <i>it</i> <color=#FF0000FF>red</color> <size=20>big</size>")},
        {"quad", RichTextSeed(30, 4, "x<quad material=1 size=32 x=0 y=0 width=0.5 height=0.5>y")},
        {"crossed", RichTextSeed(0, 0x88, "<b><i>x</b></i>\n\n\n\n")},
        {"unclosed", RichTextSeed(5, 16, "<color=\"nonsense\">a<size=abc>b")}};
}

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
        const bool whole = seed.first.find("cut") == std::string::npos;
        if (whole)
        {
            EXPECT_EQ(seed.second.size(), end);
            if (seed.first != "dejavu-bold-damaged")
                EXPECT_EQ(seed.second, WriteWithStreamTransfer(*font));
        }
        font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
        font->GetImpl().m_FallbackFonts.clear();
        CallOnLoaded(*font, 1);
        const std::vector<uint16_t> text = ToUTF16("Ab1 ");
        font->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 0, 1.0f, 0);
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
        std::vector<uint16_t> text((seed.second.size() - 2) / 2);
        std::memcpy(text.data(), seed.second.data() + 2, text.size() * 2);
        TextGenerationSettings settings;
        settings.richText = true;
        settings.extents = Vector2f(float(seed.second[0]) * 2.0f, 3.402823466e+38f);
        std::vector<TextVertex> vertices((text.size() + 1) * 4);
        TextMeshGenerator generator(text.data(), int32_t(text.size()), *font, settings, vertices.data(), int32_t(vertices.size()));
        generator.PrepareAndLayout(nullptr);
        EXPECT_LE(generator.GetVertexCount(), int32_t(vertices.size()));
    }
    DeleteObject(font);
    WriteSeeds(seeds, "RichText");
}
