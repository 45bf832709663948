// The seed corpus of the component fuzzer (AudioSourceFuzz.cpp), made by our own writer: each of
// the nine classes with some fields set, as bare fields and as a whole serialized file, each with
// its selector byte; every seed reads back what was written. With KAVRI_WRITE_FUZZ_SEEDS set to
// the Modules/Audio/Public folder, the test also writes them to FuzzCorpus/AudioSource/ there.
#include "Modules/Audio/Public/AudioFuzzSupport.h"
#include "Modules/Audio/Public/AudioSourceTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstdlib>
#include <functional>
#include <string>

using namespace AudioTest;

namespace
{
// A table of components drives one test, which writes every component in two forms, reads it into
// a fresh object and checks the values. Each entry carries a function that sets fields and another
// that checks them after reading. FieldsOf produces the bare form and FileOfObject the whole file;
// both follow the read path that the fuzzer takes for that form. The bytes that passed are then
// prefixed with a selector and, when a folder is given, saved as a seed.
struct ComponentSeed
{
    const char* name;
    // Must match the position of the class in the fuzzer's ClassAt; otherwise the seed's bytes
    // would be read as another class.
    uint8_t classIndex; // the fuzzer's order
    const TypeRecord* type;
    std::function<void(Object&)> set;
    std::function<void(Object&)> check;
};

// The values lie inside the clamps, so the step after reading leaves them alone and they can be
// compared directly. The listener and the reverb filter set and check nothing: for them the test
// only shows that both forms can be written and read.
std::vector<ComponentSeed> Components()
{
    return {
        {"source", 0, AudioSource::GetTypeRecord(),
            [](Object& o) {
                AudioSource& s = static_cast<AudioSource&>(o);
                s.SetVolume(0.25f);
                s.SetSpatialBlend(1.0f);
                s.SetRolloffMode(kRolloffLinear);
                s.MinDistance = 2.0f;
                s.MaxDistance = 40.0f;
                s.SetSpread(90.0f);
            },
            [](Object& o) {
                const AudioSource& s = static_cast<AudioSource&>(o);
                EXPECT_EQ(0.25f, s.m_Volume);
                EXPECT_EQ(kRolloffLinear, s.rolloffMode);
                EXPECT_EQ(40.0f, s.MaxDistance);
                EXPECT_EQ(1.0f, s.GetSpatialBlend());
            }},
        {"listener", 1, AudioListener::GetTypeRecord(), [](Object&) {}, [](Object&) {}},
        {"lowpass", 2, AudioLowPassFilter::GetTypeRecord(), [](Object& o) { static_cast<AudioLowPassFilter&>(o).SetCutoffFrequency(800.0f); },
            [](Object& o) { EXPECT_NEAR(800.0f, static_cast<AudioLowPassFilter&>(o).GetCutoffFrequency(), 0.01f); }},
        {"highpass", 3, AudioHighPassFilter::GetTypeRecord(), [](Object& o) { static_cast<AudioHighPassFilter&>(o).m_CutoffFrequency = 300.0f; },
            [](Object& o) { EXPECT_EQ(300.0f, static_cast<AudioHighPassFilter&>(o).m_CutoffFrequency); }},
        {"echo", 4, AudioEchoFilter::GetTypeRecord(), [](Object& o) { static_cast<AudioEchoFilter&>(o).m_Delay = 250u; },
            [](Object& o) { EXPECT_EQ(250u, static_cast<AudioEchoFilter&>(o).m_Delay); }},
        {"distortion", 5, AudioDistortionFilter::GetTypeRecord(), [](Object& o) { static_cast<AudioDistortionFilter&>(o).m_DistortionLevel = 0.75f; },
            [](Object& o) { EXPECT_EQ(0.75f, static_cast<AudioDistortionFilter&>(o).m_DistortionLevel); }},
        {"chorus", 6, AudioChorusFilter::GetTypeRecord(), [](Object& o) { static_cast<AudioChorusFilter&>(o).m_Rate = 1.5f; },
            [](Object& o) { EXPECT_EQ(1.5f, static_cast<AudioChorusFilter&>(o).m_Rate); }},
        {"reverbfilter", 7, AudioReverbFilter::GetTypeRecord(), [](Object&) {}, [](Object&) {}},
        {"zone", 8, AudioReverbZone::GetTypeRecord(),
            [](Object& o) {
                AudioReverbZone& z = static_cast<AudioReverbZone&>(o);
                // The check wants this preset and the separate room level back together, so the
                // step after reading must not replace m_Room for preset 27.
                z.m_ReverbPreset = 27;
                z.m_Room = -2000;
                z.m_MaxDistance = 30.0f;
            },
            [](Object& o) {
                const AudioReverbZone& z = static_cast<AudioReverbZone&>(o);
                EXPECT_EQ(27, z.m_ReverbPreset);
                EXPECT_EQ(-2000, z.m_Room);
                EXPECT_EQ(30.0f, z.m_MaxDistance);
            }},
    };
}

// The object's fields through its own transfer, as the fuzzer reads them.
std::vector<uint8_t> FieldsOf(Object& object)
{
    // Temporary memory that lasts only for this call, which is why the result is copied into an
    // ordinary vector at the end.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(0);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    // Finishes the cached writing; copying the bytes before this could miss the end of the data.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Creates and resets the object the same way as the fuzzer, so fields that a seed does not set
// start from the same values. The caller owns the result, which may be null, and frees it with
// DeleteObject.
Object* Make(const TypeRecord* type)
{
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
        object->Reset();
    return object;
}

class AudioSourceFuzzSeeds : public AudioSourceTest
{
};
}

TEST_F(AudioSourceFuzzSeeds, EverySeedReadsBackWhatWasWritten)
{
    // Null when the variable is not set; the test then still does every check and only skips the
    // writing.
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    for (const ComponentSeed& component : Components())
        for (int form = 0; form < 2; ++form)
        {
            const std::string name = std::string(form == 0 ? "fields-" : "file-") + component.name;
            SCOPED_TRACE(name);
            Object* written = Make(component.type);
            ASSERT_NE(nullptr, written);
            component.set(*written);
            // The body has no selector byte yet, so it can be read back below exactly as the
            // fuzzer sees it after skipping byte 0.
            std::vector<uint8_t> body = form == 0 ? FieldsOf(*written) : FileOfObject(*written);
            DeleteObject(written);
            // A second, fresh object, so that the values checked can only have come from the
            // bytes.
            Object* read = Make(component.type);
            ASSERT_NE(nullptr, read);
            if (form == 1)
                ReadStoredObject(body, *read);
            else
            {
                AudioFuzz::ReadFields(*read, body.data(), body.size());
            }
            // Run before the check, as in the fuzzer, so the values must also survive the clamps.
            read->PostRead();
            component.check(*read);
            DeleteObject(read);
            std::vector<uint8_t> seed(body.size() + 1);
            // Bit 0 is the form and the class sits above it. The zone as a file gives 8 << 1 | 1 =
            // 17, which the fuzzer takes apart again as 17 >> 1 = 8 and 17 & 1 = 1.
            seed[0] = uint8_t(component.classIndex << 1 | form);
            std::copy(body.begin(), body.end(), seed.begin() + 1);
            if (folder != nullptr)
            {
                // A failed write is reported but does not stop the loop, so the remaining seeds
                // are still checked and written.
                EXPECT_TRUE(WriteBytesToFile(std::string(folder) + "/FuzzCorpus/AudioSource/" + name, seed));
            }
        }
}
