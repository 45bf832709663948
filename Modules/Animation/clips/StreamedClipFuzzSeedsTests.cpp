// The seed corpus of the StreamedClip fuzzer, made by our own stream writer: clips of every
// encoding (a ramp of key frames, a stream without an end frame, keys of curves beyond the count,
// dense frames, constants), in both byte orders, each with four sampling times; every seed must
// read back into the clip it was written from. With KAVRI_WRITE_FUZZ_SEEDS set to this folder
// (Modules/Animation/clips), the test also writes them to FuzzCorpus/StreamedClip/.
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace AnimationTransferTest;
using namespace ClipTestStreams;

namespace
{
    typedef AnimationConstantFuzz::Root<Clip> ClipRoot;

    // One fuzzer input together with what is needed to check it: the byte order its stream was
    // written in, and the image of the source clip that a read must reproduce.
    struct Seed
    {
        std::string name;
        // Laid out as the fuzz entry takes it apart: one control byte, sixteen bytes of sampling
        // times, then the stream.
        Bytes input;
        bool big;
        Bytes image;
    };

    // Gives two seeds per source clip, one in each byte order. The clips live in the allocator
    // passed in, while a seed holds its own bytes.
    std::vector<Seed> MakeSeeds(BlobAllocator& allocator)
    {
        struct Source
        {
            const char* name;
            Clip* clip;
            float times[4];
        };
        // Both frames carry a key and no empty frame closes the stream, unlike the next clip,
        // which ends in one at 3.0.
        Clip* noEnd = MakeStreamedClip({{0.0f, {{0, 1, 0, 0, 0}}}, {0.5f, {{1, 0, 0, 1, 2}}}}, 2, allocator);
        // The second key names curve 9 although the clip counts a single curve.
        Clip* beyond = MakeStreamedClip({{0.0f, {{0, 0, 0, 0, 1}, {9, 0, 0, 0, 5}}}, {3.0f, {}}}, 1, allocator);
        Clip* dense = MakeDenseClip(10, 3, 30.0f, 0.1f, allocator);
        const Source sources[] = {
            {"mixed", MakeMixedClip(allocator), {0.0f, 0.45f, 0.3f, 1.25f}},
            {"ramp", MakeStreamedClip(RampStream(6), 6, allocator), {0.05f, 0.5f, 0.95f, 0.2f}},
            {"no-end-frame", noEnd, {0.25f, 0.75f, 9.0f, 0.1f}},
            {"key-beyond-curves", beyond, {0.0f, 1.0f, 2.0f, 0.5f}},
            {"dense", dense, {-0.1f, 0.2f, 1.0f, 0.35f}},
        };
        std::vector<Seed> seeds;
        for (const Source& source : sources)
        {
            ClipRoot* root = AnimationConstantFuzz::NewRoot<Clip>(allocator);
            root->m_Data.Set(source.clip);
            // The result is dropped: a write can attach records from the allocator where the clip
            // has none, so one runs before the image is taken.
            WriteStream(*root, &allocator);
            const Bytes image = BlobImage(*source.clip);
            for (bool big : {false, true})
            {
                // The control byte is 0x05 for little-endian and 0x85 for big-endian; the fuzz
                // entry masks off the top bit and gets a second memory for 5 curves either way.
                Seed seed{std::string(source.name) + (big ? "-big-endian" : "-little-endian"), {uint8_t((big ? 0x80 : 0) | 5)}, big, image};
                // The times go in as raw host bytes for both orders, because the fuzz entry copies
                // them out with memcpy and swaps only the stream.
                const uint8_t* times = reinterpret_cast<const uint8_t*>(source.times);
                seed.input.insert(seed.input.end(), times, times + sizeof(source.times));
                const Bytes stream = big ? WriteStream<StreamWriteTransferSwapped>(*root, &allocator) : WriteStream(*root, &allocator);
                seed.input.insert(seed.input.end(), stream.begin(), stream.end());
                seeds.push_back(seed);
            }
        }
        return seeds;
    }
}

TEST(StreamedClipFuzzSeeds, EverySeedReadsBackTheClipItWasWrittenFrom)
{
    LogTestCapture capture;
    BlobAllocator allocator(kMemAnimation);
    const std::vector<Seed> seeds = MakeSeeds(allocator);
    for (const Seed& seed : seeds)
    {
        // Each seed is read into an allocator of its own, apart from the one holding the source
        // clips.
        BlobAllocator reading(kMemAnimation);
        ClipRoot* root = AnimationConstantFuzz::NewRoot<Clip>(reading);
        // Skips the control byte and the four floats, 1 + 16 = 17 bytes.
        const Bytes stream(seed.input.begin() + 17, seed.input.end());
        if (seed.big)
            ReadStream<StreamReadTransferSwapped>(*root, stream, &reading);
        else
            ReadStream(*root, stream, &reading);
        // A failure here leaves the test at once, so no seed files are written after it.
        ASSERT_FALSE(root->m_Data.IsNull()) << seed.name;
        EXPECT_EQ(seed.image, BlobImage(*root->m_Data)) << seed.name;
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds)
    {
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/StreamedClip/" + seed.name, seed.input));
        Bytes truncated = seed.input;
        // Keeps the 17 leading bytes and half of the stream: an input of 117 bytes becomes 17 + 50
        // = 67. These cut inputs are only written out, not read back here.
        truncated.resize(17 + (truncated.size() - 17) / 2);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/StreamedClip/" + seed.name + "-truncated", truncated));
    }
}
