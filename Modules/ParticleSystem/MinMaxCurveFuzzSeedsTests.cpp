// The seed corpus of the MinMaxCurve fuzzer, made by the data writer: every whole seed reads
// cleanly, every truncated one gives the reader's error. With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder, the test also writes them to FuzzCorpus/MinMaxCurve/ there.
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct MainStateHolder
{
    MainStateHolder() : state(kMemParticles) {}
    ParticleSystemMainState state;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        state.Transfer(transfer);
    }
};

template<class T>
void ReadSeed(T& value, const ParticleStoredFormSeed& seed)
{
    const uint8_t flags = seed.bytes[0];
    const bool bigEndian = (flags & kParticleSeedBigEndian) != 0;
    const uint8_t* cursor = seed.bytes.data() + 1;
    const uint8_t* end = seed.bytes.data() + seed.bytes.size();
    TypeTree tree(kMemTypeTree);
    if ((flags & kParticleSeedTypeTree) != 0)
    {
        ASSERT_TRUE(tree.ReadBlob(cursor, end, bigEndian));
    }
    const std::vector<uint8_t> bytes(cursor, end);
    if ((flags & kParticleSeedTypeTree) != 0)
        ReadThroughTypeTree(value, tree, "Base", bytes, bigEndian ? kSwapEndianOption : 0u);
    else if (bigEndian)
        ReadThroughTransfer<StreamReadTransferSwapped>(value, bytes);
    else
        ReadThroughTransfer(value, bytes);
}
} // namespace

TEST(MinMaxCurveFuzzSeeds, WholeSeedsReadCleanlyAndTruncatedOnesReportIt)
{
    EnsureEngineClassesNumbered();
    const std::vector<ParticleStoredFormSeed> seeds = MakeParticleStoredFormSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const ParticleStoredFormSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        LogTestCapture capture;
        switch (seed.bytes[0] & kParticleSeedFormMask)
        {
            case kParticleSeedCurve:
            {
                MinMaxCurve curve(kMemParticles);
                ReadSeed(curve, seed);
                break;
            }
            case kParticleSeedGradient:
            {
                MinMaxGradient gradient(kMemParticles);
                ReadSeed(gradient, seed);
                break;
            }
            default:
            {
                MainStateHolder holder;
                ReadSeed(holder, seed);
                break;
            }
        }
        const bool truncated = seed.name.find("truncated") != std::string::npos;
        EXPECT_EQ(truncated, ParticleTest::Reported(capture, "is corrupted!"));
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const ParticleStoredFormSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/MinMaxCurve/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
