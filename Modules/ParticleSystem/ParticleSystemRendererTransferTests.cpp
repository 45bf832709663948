// The particle renderer's stored form: the current version round trip, the older versions'
// conversions, long stream lists, and the fuzz seeds the data writer makes (whole seeds read
// cleanly, truncated ones give the reader's error). With KAVRI_WRITE_FUZZ_SEEDS set to this folder,
// the seed test also writes them to FuzzCorpus/ParticleSystemRenderer/ there.
#include "Modules/ParticleSystem/ParticleRendererTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Tools/DataWriter/ParticleRendererStoredForms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ParticleTest;

namespace
{
// Turns the settings' fixed stream array into a vector that compares with a plain list. It stops
// at the first kParticleStreamListEnd, so entries behind that value are not seen here; the
// conversion test compares the raw arrays for those.
std::vector<uint8_t> ListOf(const ParticleSystemRenderer& renderer)
{
    std::vector<uint8_t> list;
    for (uint8_t kind : renderer.GetSettings().m_VertexStreams)
    {
        if (kind == kParticleStreamListEnd)
            break;
        list.push_back(kind);
    }
    return list;
}
} // namespace

TEST(ParticleSystemRendererTransfer, CurrentVersionRoundTripsInBothReaders)
{
    EnsureEngineClassesNumbered();
    StoredParticleRendererSettings stored;
    stored.renderMode = 1;
    stored.sortMode = 2;
    stored.minParticleSize = 0.1f;
    stored.maxParticleSize = 0.7f;
    stored.renderAlignment = 3;
    // With render mode 1 this value also shows which version's rule ran: the version 3 conversion
    // would halve it to 0.125.
    stored.pivot[1] = 0.25f;
    stored.useCustomVertexStreams = true;
    // Five entries leave the rest of the array to the end value. If the reader did not put one
    // behind the 19, ListOf would return a longer list and the comparison would fail.
    stored.vertexStreams = {0, 3, 4, 10, 19};
    stored.maskInteraction = 1;
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(ReaderName(reader)) + (bigEndian ? " big-endian" : ""));
            // A fresh holder for each of the four passes, so that a field the reader skips cannot
            // pass on the value of the pass before.
            ParticleRendererSettingsHolder holder;
            ReadForm(holder, MakeParticleStoredForm(stored, bigEndian), reader, bigEndian);
            const ParticleRenderSettings& s = holder.renderer->GetSettings();
            EXPECT_EQ(1, s.m_RenderMode);
            EXPECT_EQ(2, s.m_SortMode);
            EXPECT_EQ(0.7f, s.m_MaxParticleSize);
            EXPECT_EQ(3, s.m_RenderAlignment);
            EXPECT_EQ(0.25f, s.m_Pivot.y) << "version 4 keeps a stretched pivot as stored";
            EXPECT_TRUE(s.m_UseCustomVertexStreams);
            EXPECT_EQ(stored.vertexStreams, ListOf(*holder.renderer));
            EXPECT_EQ(1, holder.renderer->GetMaskInteraction());
            EXPECT_EQ(0u, s.streamListHash);
            // Written back, the same bytes.
            if (!bigEndian)
                EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, WriteThroughTransfer(holder));
        }
}

TEST(ParticleSystemRendererTransfer, OlderVersionsAndLongListsConvert)
{
    EnsureEngineClassesNumbered();
    // The fields after stored are the expected results. Their defaults describe a system with
    // nothing converted, so a case sets just the results its conversion changes.
    struct Case
    {
        const char* what;
        StoredParticleRendererSettings stored;
        Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
        int32_t alignment = 0;
        std::vector<uint8_t> list;
        bool custom = false;
    };
    // Sized up front because the cases are filled by index; another case needs a larger size here
    // as well.
    std::vector<Case> cases(6);
    cases[0].what = "version 3 stretched halves the pivot";
    cases[0].stored.version = 3;
    cases[0].stored.renderMode = 1;
    // 2 and -4 halve to 1 and -2, which floats hold exactly, so the results can be compared
    // without a tolerance.
    cases[0].stored.pivot[0] = 2.0f;
    cases[0].stored.pivot[2] = -4.0f;
    cases[0].pivot = Vector3f(1.0f, 0.0f, -2.0f);
    cases[0].list = {0, 1, 3, 4};
    cases[1].what = "version 3 mesh mode aligns locally";
    cases[1].stored.version = 3;
    cases[1].stored.renderMode = 4;
    cases[1].alignment = kParticleAlignLocal;
    cases[1].list = {0, 1, 3, 4};
    cases[2].what = "version 2 default mask";
    cases[2].stored.version = 2;
    cases[2].stored.vertexStreamMask = 0x1B;
    cases[2].list = {0, 1, 3, 4, 5};
    cases[3].what = "version 1 other mask turns custom streams on";
    cases[3].stored.version = 1;
    // 0x41 has bits 0 and 6 set, yet the expected list is 0, 10, 11: a mask bit's position is not
    // the stream's number, and one mask can give more streams than it has bits set.
    cases[3].stored.vertexStreamMask = 0x41;
    cases[3].list = {0, 10, 11};
    cases[3].custom = true;
    cases[4].what = "a stored list of 60 keeps its first 45";
    cases[4].stored.vertexStreams.assign(60, 10);
    // Index 44 is the last entry kept and 45 the first one dropped. Giving both values unlike the
    // surrounding 10s makes a cut that is one too early or too late visible.
    cases[4].stored.vertexStreams[44] = 19;
    cases[4].stored.vertexStreams[45] = 21;
    cases[4].stored.maskInteraction = 2;
    cases[4].list.assign(45, 10);
    cases[4].list[44] = 19;
    cases[5].what = "a stored end value inside the list ends it there";
    // The 10 and 11 behind the end value must vanish, so the expected list has two entries
    // although five are stored.
    cases[5].stored.vertexStreams = {0, 3, 45, 10, 11};
    cases[5].stored.maskInteraction = 1;
    cases[5].list = {0, 3};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleRendererSettingsHolder holder;
        ReadForm(holder, MakeParticleStoredForm(c.stored, false), Reader::kTypeTree, false);
        const ParticleRenderSettings& s = holder.renderer->GetSettings();
        EXPECT_EQ(c.pivot.x, s.m_Pivot.x);
        EXPECT_EQ(c.pivot.z, s.m_Pivot.z);
        EXPECT_EQ(c.alignment, s.m_RenderAlignment);
        EXPECT_EQ(c.list, ListOf(*holder.renderer));
        EXPECT_EQ(c.custom, s.m_UseCustomVertexStreams);
        // The list is consumed whole: the field after it still reads.
        EXPECT_EQ(c.stored.version >= 4 ? c.stored.maskInteraction : 0, holder.renderer->GetMaskInteraction());
        // Nothing behind the end value survives to come back on writing.
        const std::vector<uint8_t> rewritten = WriteThroughTransfer(holder);
        // The rewritten bytes go into a second, fresh holder, so that what it shows can only come
        // from what was written.
        ParticleRendererSettingsHolder again;
        ReadThroughTransfer(again, rewritten);
        // Compares the whole fixed array, including the entries behind the end value that ListOf
        // leaves out.
        EXPECT_EQ(0, std::memcmp(s.m_VertexStreams, again.renderer->GetSettings().m_VertexStreams, kParticleStreamListBytes));
    }
}

TEST(ParticleSystemRendererFuzzSeeds, WholeSeedsReadCleanlyAndTruncatedOnesReportIt)
{
    EnsureEngineClassesNumbered();
    const std::vector<ParticleStoredFormSeed> seeds = MakeParticleRendererSeeds();
    // Without a seed the loop below would check nothing and still pass.
    ASSERT_FALSE(seeds.empty());
    for (const ParticleStoredFormSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // One capture for each seed, made before the read, so that an error from an earlier seed
        // is not counted for this one.
        LogTestCapture capture;
        ParticleRendererSettingsHolder holder;
        // The first byte is handed over on its own and the rest is the data, so a seed needs at
        // least one byte. A truncated seed is still expected to return true; its error is looked
        // for in the log.
        EXPECT_TRUE(ReadSeedData(holder, seed.bytes[0], seed.bytes.data() + 1, seed.bytes.data() + seed.bytes.size()));
        const bool truncated = seed.name.find("truncated") != std::string::npos;
        // Comparing the two flags checks both directions: a truncated seed must report the error
        // and a whole one must not.
        EXPECT_EQ(truncated, Reported(capture, "is corrupted!"));
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const ParticleStoredFormSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/ParticleSystemRenderer/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            // fopen makes no folders, so the corpus folder has to exist; otherwise the test ends
            // here and shows the path.
            ASSERT_NE(nullptr, file) << path;
            // The whole seed goes out, first byte included, and the binary mode keeps its bytes
            // unchanged on platforms that translate line ends.
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
