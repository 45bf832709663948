// Text rendering against its baselines, in the same run:
// - RenderGlyph of 500 glyphs (DejaVu Sans, 24 px) against FT_Load_Glyph + FT_Render_Glyph called
//   directly on the same face (target at most 1.2 x);
// - CacheFontForText of a text whose glyphs are all cached against a loop probing the character
//   cache for each character (target at most 1.2 x);
// - the layout of 10,000 characters against a hand loop writing one quad per character from an
//   advance table (target at most 2 x);
// - a cache hit (GetCachedTextMesh of a text already laid out) against std::unordered_map::find
//   on the same key (target at most 1.5 x).
#include "Modules/TextRendering/FontEngineInternal.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
constexpr int kGlyphs = 500;

Font* DejaVu()
{
    static Font* s_Font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 24);
    return s_Font;
}

// 500 characters cycling through the printable ASCII range.
int32_t GlyphCode(int i) { return 33 + i % 94; }

void BM_Text_RenderGlyph(benchmark::State& state)
{
    Font* font = DejaVu();
    uint32_t w, rows;
    int32_t pitch;
    Rectf vert;
    float advance;
    for (auto _ : state)
        for (int i = 0; i < kGlyphs; ++i)
            benchmark::DoNotOptimize(RenderGlyph(font->GetImpl(), w, rows, pitch, vert, advance, GlyphCode(i), 24, 1.0f, 0));
}
BENCHMARK(BM_Text_RenderGlyph);

void BM_Text_FreeTypeDirect(benchmark::State& state)
{
    Font* font = DejaVu();
    FT_Face face = nullptr;
    font->GetImpl().GetFaceCache().Lookup(FaceKey{EngineString("DejaVu Sans", kMemTempAlloc), 0}, face);
    if (face == nullptr)
    {
        state.SkipWithError("no face");
        return;
    }
    FT_Matrix identity = {0x10000, 0, 0, 0x10000};
    FT_Set_Transform(face, &identity, nullptr);
    FT_Set_Char_Size(face, 0, 24 * 64, 72, 72);
    for (auto _ : state)
        for (int i = 0; i < kGlyphs; ++i)
        {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(GlyphCode(i))), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
}
BENCHMARK(BM_Text_FreeTypeDirect);

std::vector<uint16_t> CachedText()
{
    std::vector<uint16_t> text;
    for (int i = 0; i < 200; ++i)
        text.push_back(uint16_t(GlyphCode(i % 60)));
    return text;
}

void BM_Text_CacheFontForTextCached(benchmark::State& state)
{
    Font* font = DejaVu();
    const std::vector<uint16_t> text = CachedText();
    font->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 24, 1.0f, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(font->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 24, 1.0f, 0));
}
BENCHMARK(BM_Text_CacheFontForTextCached);

void BM_Text_CacheProbeLoop(benchmark::State& state)
{
    Font* font = DejaVu();
    const std::vector<uint16_t> text = CachedText();
    font->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 24, 1.0f, 0);
    for (auto _ : state)
    {
        bool all = true;
        for (uint16_t c : text)
            all = font->GetImpl().IsCharacterCached(c, 24, 1.0f, 0) && all;
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(BM_Text_CacheProbeLoop);

struct LayoutBench
{
    Font* font = MakeTestBitmapFont();
    std::vector<uint16_t> text;
    std::vector<TextVertex> vertices;
    LayoutBench()
    {
        for (int i = 0; i < 10000; ++i)
            text.push_back(uint16_t(i % 80 == 79 ? '\n' : 'A' + i % 26));
        vertices.resize((text.size() + 1) * 4);
    }
};

void BM_Text_Layout10000(benchmark::State& state)
{
    static LayoutBench bench;
    TextGenerationSettings settings;
    for (auto _ : state)
    {
        TextMeshGenerator generator(bench.text.data(), int32_t(bench.text.size()), *bench.font, settings, bench.vertices.data(), int32_t(bench.vertices.size()));
        benchmark::DoNotOptimize(generator.PrepareAndLayout(nullptr));
    }
}
BENCHMARK(BM_Text_Layout10000);

void BM_Text_HandQuadLoop10000(benchmark::State& state)
{
    static LayoutBench bench;
    float advances[128];
    for (float& a : advances)
        a = 10.0f;
    for (auto _ : state)
    {
        float x = 0.0f, y = 0.0f;
        TextVertex* v = bench.vertices.data();
        for (uint16_t c : bench.text)
        {
            if (c == '\n')
            {
                x = 0.0f;
                y += 12.0f;
            }
            const float a = advances[c & 127];
            v[0].position[0] = x; v[0].position[1] = y;
            v[1].position[0] = x + a; v[1].position[1] = y;
            v[2].position[0] = x + a; v[2].position[1] = y + 10.0f;
            v[3].position[0] = x; v[3].position[1] = y + 10.0f;
            v[0].uv[0][0] = v[3].uv[0][0] = 0.0f; v[1].uv[0][0] = v[2].uv[0][0] = 1.0f;
            v += 4;
            x += a;
        }
        benchmark::DoNotOptimize(bench.vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Text_HandQuadLoop10000);

void BM_Text_CachedMeshHit(benchmark::State& state)
{
    Font* font = MakeTestBitmapFont();
    const std::vector<uint16_t> text = ToUTF16("Coins: 3");
    TextMeshRequest request;
    request.text = text.data();
    request.length = int32_t(text.size());
    request.font = font;
    GetCachedTextMesh(request);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetCachedTextMesh(request));
    ClearCachedTextMeshes();
    DeleteObject(font);
}
BENCHMARK(BM_Text_CachedMeshHit);

void BM_Text_UnorderedMapFind(benchmark::State& state)
{
    // The same key: font, text and the settings, as one string.
    std::unordered_map<std::string, int> map;
    const std::string key = std::string("font-1|Coins: 3|0|0|0|4|1|1|0|ffffffff|1|0|0");
    map.emplace(key, 1);
    for (int i = 0; i < 16; ++i)
        map.emplace(key + std::to_string(i), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_Text_UnorderedMapFind);
}
