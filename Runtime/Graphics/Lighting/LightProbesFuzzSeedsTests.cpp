// The seed corpus of the baked lighting's stored-form fuzzer, written by the objects themselves:
// a light probes asset with cells from our own writer, the lightmap settings naming lightmaps and a
// realtime GI scene mapping and a proxy volume with its own grid, each for both readers and each also cut short. Whole stream seeds read
// back in full, silently, and write the same bytes again. With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder, the test also writes them to FuzzCorpus/LightProbes/ there.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Byte 0 of a seed: bit 0 the lightmap settings, bit 1 the type-tree reader, bit 2 a proxy volume.
enum : uint8_t
{
    // These values have to match how LLVMFuzzerTestOneInput takes byte 0 apart. Probes are the
    // absence of the other class bits, and the reader bit is or-ed on: settings through the tree
    // are 1 | 2 = 3.
    kProbes = 0,
    kSettings = 1,
    kTypeTreeReader = 2,
    kProxyVolume = 4,
};

// The name doubles as the file name in the corpus; the bytes begin with the mode byte.
struct NamedSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Each call adds four seeds: name, name-cut, name-tree and name-tree-cut. Both readers get the
// same stored bytes; only byte 0 differs.
void Add(std::vector<NamedSeed>& seeds, const std::string& name, uint8_t mode, const std::vector<uint8_t>& stored)
{
    for (uint8_t reader : {uint8_t(0), uint8_t(kTypeTreeReader)})
    {
        std::vector<uint8_t> bytes = stored;
        bytes.insert(bytes.begin(), uint8_t(mode | reader));
        const std::string full = name + (reader != 0 ? "-tree" : "");
        seeds.push_back({full, bytes});
        // Keeps the mode byte and a little over half: 101 bytes become 53. The whole seed has to
        // be at least 7 bytes long for the cut to shorten it, and below 5 the range would run past
        // its end.
        seeds.push_back({full + "-cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2 + 3)});
    }
}

std::vector<uint8_t> ProbesBytes()
{
    LightProbes probes(kMemBaseObject);
    // Two tetrahedra on the shared face (0, 1, 2), with probe 3 above it and probe 4 below.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0), Vector3f(1, 1, 4), Vector3f(1, 1, -4)};
    BuildLightProbeCells(positions, {{0, 1, 2, 3}, {0, 1, 2, 4}}, probes.GetData());
    std::vector<SphericalHarmonicsL2> sh(5);
    for (size_t i = 0; i < sh.size(); ++i)
    {
        // Cleared first because only the first value is set afterwards, from 0 for probe 0 up to
        // 1.0 for probe 4.
        sh[i].Clear();
        sh[i].sh[0] = float(i) * 0.25f;
    }
    probes.SetBakedCoefficients(sh.data(), 5);
    std::vector<LightProbeOcclusion> occlusion(5);
    probes.SetBakedOcclusion(occlusion.data(), 5);
    Hash128 hash;
    hash.hashData.bytes[0] = 3;
    // The set covers exactly the five probes, and the map's value 0 is the index of this set. A
    // range or index beyond them would make the read log an error and drop the cells, and the
    // round trip would fail.
    probes.GetProbeSets().push_back(ProbeSetIndex{hash, 0, 5});
    probes.GetNonTetrahedralizedProbeSetIndexMap().Insert(hash, 0);
    return WriteWithStreamTransfer(probes);
}

std::vector<uint8_t> SettingsBytes()
{
    LightmapSettings settings(kMemBaseObject);
    settings.m_Lightmaps.push_back(LightmapData{0, 0, 0});
    settings.m_Lightmaps.push_back(LightmapData{0, 0, 0});
    settings.SetLightmapsMode(0);
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    for (int32_t i = 0; i < 3; ++i)
    {
        EnlightenRendererInformation renderer = {};
        // Gives systems 0, 0 and 1, in line with the two systems below, whose first numbers are 0,
        // 2 and 2, 1.
        renderer.systemId = i / 2;
        mapping.m_Renderers.push_back(renderer);
    }
    mapping.m_Systems.push_back(EnlightenSystemInformation{0, 2, 0, 0, 0, Hash128(), Hash128()});
    mapping.m_Systems.push_back(EnlightenSystemInformation{2, 1, 0, 16, 0, Hash128(), Hash128()});
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), 0});
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 2, 1});
    mapping.m_Probesets.push_back(Hash128());
    return WriteWithStreamTransfer(settings);
}

std::vector<NamedSeed> Seeds()
{
    std::vector<NamedSeed> seeds;
    Add(seeds, "probes", kProbes, ProbesBytes());
    Add(seeds, "settings", kSettings, SettingsBytes());
    // Untouched settings, so the corpus also holds the form in which nothing was filled in.
    LightmapSettings defaults(kMemBaseObject);
    Add(seeds, "settings-defaults", kSettings, WriteWithStreamTransfer(defaults));
    LightProbeProxyVolume volume(kMemBaseObject);
    volume.m_BoundingBoxMode = kProxyVolumeBoxCustom;
    volume.m_BoundingBoxSize = Vector3f(6, 3, 2);
    volume.m_ResolutionMode = 1;
    volume.m_ResolutionX = 8;
    volume.m_ResolutionY = 2;
    volume.m_ResolutionZ = 4;
    Add(seeds, "volume", kProxyVolume, WriteWithStreamTransfer(volume));
    return seeds;
}

// Reads the bytes into a new object and writes that out again. The bytes consumed must equal the
// whole length, so a field skipped at the end shows up even when the rewritten bytes would not
// tell.
template<class T>
void ExpectRoundTrip(const std::vector<uint8_t>& data)
{
    T read(kMemBaseObject);
    // Listens from before the read until after the write, so a message from either one fails the
    // check.
    LogTestCapture capture;
    EXPECT_EQ(data.size(), ReadWithStreamTransfer(read, data));
    EXPECT_EQ(data, WriteWithStreamTransfer(read));
    EXPECT_TRUE(capture.listened.empty());
}
} // namespace

TEST(LightProbesFuzzSeeds, WholeStreamSeedsReadBackInFull)
{
    EnsureEngineClassesNumbered();
    const std::vector<NamedSeed> seeds = Seeds();
    for (const NamedSeed& seed : seeds)
    {
        // A cut seed cannot read back in full, and a tree seed repeats the stored bytes of its
        // stream twin. Of the sixteen seeds, four remain.
        if (seed.name.find("-cut") != std::string::npos || (seed.bytes[0] & kTypeTreeReader) != 0)
            continue;
        SCOPED_TRACE(seed.name);
        // Byte 0 belongs to the fuzzer and is not part of the stored object.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        // The proxy volume bit is tested first, as the fuzzer does.
        if ((seed.bytes[0] & kProxyVolume) != 0)
            ExpectRoundTrip<LightProbeProxyVolume>(data);
        else if ((seed.bytes[0] & kSettings) != 0)
            ExpectRoundTrip<LightmapSettings>(data);
        else
            ExpectRoundTrip<LightProbes>(data);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
    {
        // All sixteen are written, the cut and tree ones included.
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/LightProbes/" + seed.name;
            // Binary mode keeps the bytes as they are. The folder has to exist already, since
            // fopen does not create it; the assert then ends the test at the first file that
            // cannot be opened.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
    }
}
