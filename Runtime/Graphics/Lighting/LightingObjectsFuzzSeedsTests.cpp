// The seed corpus of the lighting objects' stored-form fuzzer, written by the objects themselves:
// each class's defaults and a configured object for the stream reader, the same bytes for the
// type-tree reader as the current version and as an older one whose conversions run, each also
// cut short. Whole stream seeds read back in full, silently, and write the same bytes again. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/LightingObjects/ there.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/Skybox.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Byte 0 of a seed: bits 0-1 the class, bit 2 the type-tree reader, bits 3-6 the stored version.
enum : uint8_t
{
    kLight = 0,
    kRenderSettings = 1,
    kReflectionProbe = 2,
    kSkybox = 3,
    kTypeTreeReader = 4,
};
// Shifts the version past the class and reader bits. Four bits are read back, so it must stay
// below 16; version 5 gives 40, and with the type-tree bit the light seed's mode byte is 44.
uint8_t Version(int version) { return uint8_t(version << 3); }

struct NamedSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Puts the mode byte in front of the stored bytes and adds two seeds, the whole one and a
// shortened one. The cut keeps half the bytes plus three, so 41 bytes become 23 and the mode byte
// always stays. The stored form must have at least four bytes, or the cut would run past the end.
void Add(std::vector<NamedSeed>& seeds, const std::string& name, uint8_t mode, const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> bytes = stored;
    bytes.insert(bytes.begin(), mode);
    seeds.push_back({name, bytes});
    seeds.push_back({name + "-cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2 + 3)});
}

// The stored bytes of each class: defaults, then a configured object.
std::vector<uint8_t> LightBytes(bool configured)
{
    LightComponent light(kMemBaseObject);
    light.Reset();
    if (configured)
    {
        light.SetType(kLightSpot);
        light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        light.SetIntensity(2.5f);
        light.SetShadowType(2);
        // The remaining fields are written straight into the light's data, without going through
        // the component's setters.
        SharedLightData& data = light.MakeDataWritable();
        data.m_SpotAngle = 50.0f;
        data.m_Range = 7.0f;
        data.m_DrawHalo = true;
    }
    return WriteWithStreamTransfer(light);
}

std::vector<uint8_t> RenderSettingsBytes(bool configured)
{
    // There is no Reset here, unlike the other classes, so the defaults are those the constructor
    // leaves.
    RenderSettings settings(kMemBaseObject);
    if (configured)
    {
        settings.m_Fog = true;
        settings.m_FogMode = 1;
        settings.m_LinearFogStart = 5.0f;
        settings.m_LinearFogEnd = 25.0f;
        settings.m_AmbientMode = 3;
        settings.m_AmbientSkyColor = ColorRGBAf(0.3f, 0.25f, 0.2f, 1.0f);
        settings.m_AmbientProbe.sh[0] = 0.5f;
        settings.m_ReflectionBounces = 3;
    }
    return WriteWithStreamTransfer(settings);
}

std::vector<uint8_t> ReflectionProbeBytes(bool configured)
{
    ReflectionProbe probe(kMemBaseObject);
    probe.Reset();
    if (configured)
    {
        probe.m_Mode = kReflectionProbeModeRealtime;
        probe.m_RefreshMode = kReflectionProbeRefreshEveryFrame;
        probe.m_TimeSlicingMode = kReflectionProbeTimeSlicingIndividualFaces;
        probe.m_Resolution = 64;
        probe.m_BoxSize = Vector3f(4.0f, 2.0f, 8.0f);
        probe.m_IntensityMultiplier = 0.5f;
        probe.m_Importance = 3;
    }
    return WriteWithStreamTransfer(probe);
}

std::vector<uint8_t> SkyboxBytes()
{
    Skybox skybox(kMemBaseObject);
    skybox.Reset();
    return WriteWithStreamTransfer(skybox);
}

// Names become file names, so they must be unique, and a base name must not contain "-cut", which
// the round-trip test uses to skip shortened seeds. The versioned seeds hold bytes in the current
// layout; only the mode byte asks the fuzzer to label its tree with the older version.
std::vector<NamedSeed> Seeds()
{
    std::vector<NamedSeed> seeds;
    Add(seeds, "light-stream-defaults", kLight, LightBytes(false));
    Add(seeds, "light-stream-spot", kLight, LightBytes(true));
    Add(seeds, "light-tree-spot", kLight | kTypeTreeReader, LightBytes(true));
    Add(seeds, "light-tree-version5", kLight | kTypeTreeReader | Version(5), LightBytes(true));
    Add(seeds, "light-tree-version1", kLight | kTypeTreeReader | Version(1), LightBytes(false));
    Add(seeds, "settings-stream-defaults", kRenderSettings, RenderSettingsBytes(false));
    Add(seeds, "settings-stream-fog", kRenderSettings, RenderSettingsBytes(true));
    Add(seeds, "settings-tree-fog", kRenderSettings | kTypeTreeReader, RenderSettingsBytes(true));
    Add(seeds, "settings-tree-version1", kRenderSettings | kTypeTreeReader | Version(1), RenderSettingsBytes(true));
    Add(seeds, "settings-tree-version6", kRenderSettings | kTypeTreeReader | Version(6), RenderSettingsBytes(false));
    Add(seeds, "probe-stream-defaults", kReflectionProbe, ReflectionProbeBytes(false));
    Add(seeds, "probe-stream-realtime", kReflectionProbe, ReflectionProbeBytes(true));
    Add(seeds, "probe-tree-version1", kReflectionProbe | kTypeTreeReader | Version(1), ReflectionProbeBytes(true));
    Add(seeds, "skybox-stream", kSkybox, SkyboxBytes());
    Add(seeds, "skybox-tree", kSkybox | kTypeTreeReader, SkyboxBytes());
    return seeds;
}

// Reads the bytes into a new object and writes it out again. The byte count shows that nothing was
// left unread, and the equal output shows that no field was lost or changed by reading. The
// capture starts after construction, so only messages from the transfers count. The type cannot be
// deduced from the argument and must be named by the caller.
template<typename T>
void ExpectRoundTrip(const std::vector<uint8_t>& data)
{
    T read(kMemBaseObject);
    LogTestCapture capture;
    EXPECT_EQ(data.size(), ReadWithStreamTransfer(read, data));
    EXPECT_EQ(data, WriteWithStreamTransfer(read));
    EXPECT_TRUE(capture.listened.empty());
}
} // namespace

TEST(LightingObjectsFuzzSeeds, WholeStreamSeedsReadBackInFull)
{
    // Must come before the first engine object is built, as in the fuzzer's own entry point.
    EnsureEngineClassesNumbered();
    const std::vector<NamedSeed> seeds = Seeds();
    for (const NamedSeed& seed : seeds)
    {
        // Cut seeds cannot read back in full, and type-tree seeds are meant for the other reader,
        // so only whole stream seeds are compared.
        if (seed.name.find("-cut") != std::string::npos || (seed.bytes[0] & kTypeTreeReader) != 0)
            continue;
        SCOPED_TRACE(seed.name);
        // Drops the mode byte, which belongs to the fuzzer's input and is not part of the stored
        // object.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        switch (seed.bytes[0] & 3)
        {
            case kLight:
                ExpectRoundTrip<LightComponent>(data);
                break;
            case kRenderSettings:
                ExpectRoundTrip<RenderSettings>(data);
                break;
            case kReflectionProbe:
                ExpectRoundTrip<ReflectionProbe>(data);
                break;
            default:
                ExpectRoundTrip<Skybox>(data);
                break;
        }
    }

    // Without the variable the test touches no files. The target folder must already exist,
    // because fopen does not create directories; the first file that cannot be opened ends the
    // test. Binary mode keeps the bytes exact on platforms that translate line ends.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
    {
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/LightingObjects/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
    }
}

// A cut stream gives the reader's corruption report and leaves an object that passes its
// consistency step.
TEST(LightingObjectsFuzzSeeds, CutDataIsReportedAndTheObjectStaysUsable)
{
    EnsureEngineClassesNumbered();
    // These bytes come straight from the writer and have no mode byte, so the cut falls in the
    // middle of the stored settings.
    std::vector<uint8_t> data = RenderSettingsBytes(true);
    data.resize(data.size() / 2);
    RenderSettings read(kMemBaseObject);
    LogTestCapture capture;
    ReadWithStreamTransfer(read, data);
    // This has to be fatal, since the next check reads the first captured message and an empty
    // list has none.
    ASSERT_FALSE(capture.listened.empty());
    EXPECT_NE(capture.listened[0].text.find("is corrupted!"), std::string::npos) << capture.listened[0].text;
    // The consistency step runs before the object is used, in the same order as in the fuzzer,
    // because fields past the cut were not read from real data.
    read.CheckConsistency();
    read.UpdateAmbientProbe();
    // The full bytes store 3 bounces. Wherever the cut falls, the value must not end up below 1.
    EXPECT_GE(read.m_ReflectionBounces, 1);
}
