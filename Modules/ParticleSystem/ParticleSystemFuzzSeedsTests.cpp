// The seed corpus of the particle system fuzzer, made by the data writer: every whole seed reads
// cleanly, every truncated one gives the reader's error. With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder, the test also writes them to FuzzCorpus/ParticleSystem/ there.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/DataWriter/ParticleSystemScenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace ParticleTest;

// Holds the fuzz seeds and the stored form to what the readers should make of them. The first test
// reads each seed through the reader its flag byte names, looks for the corruption message in the
// log, and then picks value checks by the seed's name, so a renamed seed can lose its checks
// without a failure. The second writes one system with out-of-range settings and reads the same
// bytes back through both readers, using the two helpers between the tests. In both, a reader is
// set up, run over the whole component and ended before its result is judged.
TEST(ParticleSystemFuzzSeeds, WholeSeedsReadCleanlyAndTruncatedOnesReportIt)
{
    World world;
    const std::vector<ParticleSystemSeed> seeds = MakeParticleSystemFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const ParticleSystemSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // A new capture for each seed, so that a message from one is not counted against the next.
        LogTestCapture capture;
        ParticleSystem* system = world.objects.Make<ParticleSystem>();
        // Byte 0 holds the flags. Only the type-tree bit is looked at below: blob and data are
        // both read unswapped.
        const uint8_t* cursor = seed.bytes.data() + 1;
        const uint8_t* end = seed.bytes.data() + seed.bytes.size();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree(kMemTypeTree);
        const bool typeTree = (seed.bytes[0] & kParticleSystemSeedTypeTree) != 0;
        if (typeTree)
            ASSERT_TRUE(tree.ReadBlob(cursor, end, false));
        // ReadBlob has moved the cursor past the blob, so bytes holds the component's data alone,
        // and the consumed position can be compared with its size.
        bytes.assign(cursor, end);
        MemoryCacheReader cache(&bytes);
        size_t consumed = 0;
        if (typeTree)
        {
            TypeTreeReadTransfer transfer;
            CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
            reader.Init(cache, 0, uint32_t(bytes.size()));
            transfer.BeginField("Base", "ParticleSystem", nullptr, false);
            system->VirtualTransfer(transfer);
            transfer.EndField();
            // The position has to be taken before End, while the reader is still in use.
            consumed = reader.GetAbsolutePosition();
            reader.End();
        }
        else
        {
            StreamReadTransfer transfer(0, kMemTempAlloc);
            transfer.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
            system->VirtualTransfer(transfer);
            consumed = transfer.GetCachedReader().GetAbsolutePosition();
            transfer.GetCachedReader().End();
        }
        const bool truncated = seed.name.find("truncated") != std::string::npos;
        // Checked both ways: a whole seed that reports corruption fails, and so does a truncated
        // one that reports none.
        EXPECT_EQ(truncated, Reported(capture, "is corrupted!"));
        if (!truncated)
            EXPECT_EQ(bytes.size(), consumed) << "the whole stored form is read";
        // How far a truncated seed was read, and which values it left behind, is not checked.
        if (truncated)
            continue;
        // The older module versions arrive converted; a list of twelve bursts keeps eight.
        const ParticleSystemModules& modules = system->GetModules();
        // rfind with position 0 can match only at the start of the name, so this is a prefix test
        // and also takes names with an ending after the prefix.
        if (seed.name.rfind("noise-inherit-wind", 0) == 0)
        {
            EXPECT_EQ(4, modules.noise.octaves);
            EXPECT_EQ(2, modules.noise.quality);
            EXPECT_EQ(100000.0f, modules.noise.frequency);
            EXPECT_EQ(100000.0f, modules.noise.strengthY.scalar);
            EXPECT_TRUE(modules.noise.separateAxes && modules.noise.remapEnabled && !modules.noise.damping);
            EXPECT_EQ(1, modules.inheritVelocity.m_Mode);
            EXPECT_EQ(2.5f, modules.externalForces.multiplier);
        }
        if (seed.name.rfind("main-version", 0) == 0)
        {
            EXPECT_EQ(kMinMaxCurveScalar, modules.initial.gravityModifier.minMaxState);
            EXPECT_EQ(2.5f, modules.initial.gravityModifier.scalar);
            EXPECT_EQ(200, modules.initial.maxNumParticles);
            EXPECT_TRUE(modules.initial.GetEnabled()) << "stored without enabled: on";
            // Compared as a flag, so the other main-version seeds are checked as well: they must
            // leave the inherit-velocity module off.
            const bool version1 = seed.name == "main-version1-tree";
            EXPECT_EQ(version1, modules.inheritVelocity.GetEnabled());
            if (version1)
                EXPECT_EQ(0.5f, modules.inheritVelocity.m_Curve.scalar);
        }
        // Every version seed carries the collision and limit-velocity modules with values out of
        // range: clamped on the way in; versions 1 and 2 of the collision module converted.
        if (seed.name.find("-tree") != std::string::npos || seed.name.rfind("collision-and-limits", 0) == 0)
        {
            const CollisionModule& collision = modules.collision;
            const bool collisionVersion1 = seed.name.rfind("collision-version1", 0) == 0;
            const bool collisionVersion2 = seed.name.rfind("collision-version2", 0) == 0;
            if (seed.name.rfind("collision-", 0) == 0)
            {
                EXPECT_EQ(2, collision.quality);
                EXPECT_EQ(0.0001f, collision.voxelSize);
                // Version 1's plain float is taken as it was stored.
                EXPECT_EQ(collisionVersion1 ? 3.0f : 2.0f, collision.m_Bounce.scalar);
                EXPECT_EQ(collisionVersion1 ? 0.25f : 0.0f, collision.m_Dampen.scalar);
                // Both older collision versions end at 0.01 here, while the current form ends at
                // 0.5; the bounce and dampen values above differ for version 1 alone.
                EXPECT_EQ(collisionVersion1 || collisionVersion2 ? 0.01f : 0.5f, collision.radiusScale);
                EXPECT_TRUE(collision.collisionMessages);
                EXPECT_EQ(1.0f, modules.clampVelocity.dampen);
                EXPECT_EQ(100000.0f, modules.clampVelocity.drag.scalar);
                EXPECT_TRUE(modules.clampVelocity.separateAxis);
            }
        }
        // Twelve stored bursts keep the first eight; the older emission forms (m_Type 1, the
        // distance rate, in versions 1 and 2) take their four old count and time fields last.
        const EmissionModule& emission = modules.emission;
        if (seed.name.rfind("emission-12-bursts", 0) == 0)
        {
            EXPECT_EQ(8, emission.m_BurstCount);
            // Slot 7 is the last one kept; its time shows that the list was cut at its end and not
            // at its start.
            EXPECT_EQ(3.5f, emission.m_Bursts[7].time);
            EXPECT_EQ(2.0f, emission.m_Bursts[1].countCurve.scalar);
        }
        else if (seed.name == "emission-version3-tree")
        {
            EXPECT_EQ(4, emission.m_BurstCount);
            EXPECT_EQ(30.0f, emission.m_Bursts[0].countCurve.scalar);
            EXPECT_EQ(0.0f, emission.m_Bursts[1].time);
        }
        else if (seed.name == "emission-version1-tree" || seed.name == "emission-version2-tree")
        {
            // The count ends at 0, yet the slots are still filled, so they are looked at directly.
            // Slot 2 has its 30 from the old count fields. Those fields cover only the first four
            // slots, so in version 2 slot 7 still holds what the list gave it.
            EXPECT_EQ(0, emission.m_BurstCount);
            // With m_Type 1 the single old rate lands in rateOverDistance, and rateOverTime has to
            // be 0 so that the rate is not applied twice.
            EXPECT_EQ(10.0f, emission.rateOverDistance.scalar);
            EXPECT_EQ(0.0f, emission.rateOverTime.scalar);
            EXPECT_EQ(30.0f, emission.m_Bursts[2].countCurve.scalar);
            if (seed.name == "emission-version2-tree")
                EXPECT_EQ(3.5f, emission.m_Bursts[7].time) << "the list's eighth of twelve";
        }
    }

    // Comes after the checks, but a failed EXPECT does not hold it back. The folders must exist
    // already, since fopen does not make them; a seed file of the same name is replaced.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const ParticleSystemSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/ParticleSystem/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}

namespace
{
// Reads source into system: a null tree picks the plain stream reader, any other the type-tree
// reader. The tree must describe the layout the bytes were written in, as it is handed over
// separately and not taken from source. The bytes are copied first because the cache reads from a
// dynamic_array.
void ReadStoredForm(ParticleSystem& system, const TypeTree* tree, const std::vector<uint8_t>& source)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    if (tree != nullptr)
    {
        TypeTreeReadTransfer transfer;
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree->Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        reader.Init(cache, 0, uint32_t(bytes.size()));
        transfer.BeginField("Base", "ParticleSystem", nullptr, false);
        system.VirtualTransfer(transfer);
        transfer.EndField();
        reader.End();
        return;
    }
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    system.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

// Gives the system's bytes in the plain stream layout. The system is not const for a reason: the
// transfer clamps its settings in passing, so an out-of-range value goes into the bytes as it was
// and is changed in memory afterwards.
std::vector<uint8_t> WriteStoredForm(ParticleSystem& system)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(0);
    transfer.GetCachedWriter().Init(cache);
    system.VirtualTransfer(transfer);
    // Has to come before the copy below, so that the bytes are complete when they are taken.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

// A read of the stored form round-trips the settings and modules.
TEST(ParticleSystemFuzzSeeds, StoredFormRoundTripsThroughBothReaders)
{
    World world;
    ParticleSystem& source = *world.MakeSystem("source");
    ParticleSceneSystem description;
    description.rateOverTime = 33.0f;
    description.startLifetime = 2.5f;
    description.burstCount = 7.0f;
    description.burstTime = 0.5f;
    ApplyParticleSceneSystem(description, source);
    // Set straight on the fields, past any clamp, so the bytes carry 200000, 500, 7 and 5. The
    // readers then have to bring them to 100000, 100, 3 and 2.
    source.GetMainState().lengthInSec = 200000.0f;
    source.GetMainState().simulationSpeed = 500.0f;
    source.GetMainState().stopAction = 7;
    source.GetMainState().moveWithTransform = 5;
    source.GetModules().collision.SetEnabled(true);
    std::vector<uint8_t> data = WriteStoredForm(source);
    EXPECT_EQ(100000.0f, source.GetMainState().lengthInSec) << "the writer clamps memory after writing";
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(source, tree, 0);
    // Both readers get the same bytes, each with a new copy, so neither can pass on values the
    // other has read.
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        ParticleSystem& copy = *world.MakeSystem("copy");
        const int32_t scaling = copy.GetMainState().scalingMode;
        // Moves the copy off the mode it was made with, for example from 1 to 0, so that reading
        // the source's mode is a change. transformChanged is cleared next, so that a true value
        // afterwards comes from the read.
        copy.GetMainState().scalingMode = scaling == 0 ? 1 : 0;
        copy.GetState().transformChanged = false;
        ReadStoredForm(copy, reader == Reader::kTypeTree ? &tree : nullptr, data);
        EXPECT_EQ(100000.0f, copy.GetMainState().lengthInSec);
        EXPECT_EQ(100.0f, copy.GetMainState().simulationSpeed);
        EXPECT_EQ(3, copy.GetMainState().stopAction);
        EXPECT_EQ(2, copy.GetMainState().moveWithTransform);
        EXPECT_EQ(33.0f, copy.GetModules().emission.rateOverTime.scalar);
        EXPECT_EQ(2.5f, copy.GetModules().initial.startLifetime.scalar);
        // The description's burstCount of 7 is the number of particles in one burst: it arrives as
        // a count curve of 7, and m_BurstCount is 1.
        EXPECT_EQ(1, copy.GetModules().emission.m_BurstCount);
        EXPECT_EQ(0.5f, copy.GetModules().emission.m_Bursts[0].time);
        EXPECT_EQ(7.0f, copy.GetModules().emission.m_Bursts[0].countCurve.scalar);
        EXPECT_TRUE(copy.GetModules().collision.GetEnabled());
        EXPECT_FALSE(copy.GetState().supportsProcedural) << "collision forbids the closed form";
        EXPECT_TRUE(copy.GetState().proceduralInvalidated);
        EXPECT_TRUE(copy.GetState().transformChanged) << "a changed scaling mode re-reads the emitter";
    }
}
