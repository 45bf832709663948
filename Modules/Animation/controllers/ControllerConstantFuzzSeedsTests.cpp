// The seed corpus of the ControllerConstant fuzzer, made by our own stream and type-tree writers:
// a controller of every record kind, one of its state machines and one of its blend trees, each
// in both byte orders and as stream and type-tree inputs; every seed must read back into the
// constant it was written from and run its evaluation. With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder (Modules/Animation/controllers), the test also writes them to FuzzCorpus/ControllerConstant/.
#include "Modules/Animation/controllers/ControllerConstantFuzzTargets.h"
#include "Modules/Animation/controllers/ControllerConstantTestData.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace AnimationTransferTest;
using namespace ControllerConstantFuzz;

namespace
{
    struct Seed
    {
        std::string name;
        Bytes input;
        uint8_t kind;
        bool tree;
        bool big;
        Bytes image;
    };

    template<class T>
    void AddSeeds(std::vector<Seed>& seeds, const std::string& name, uint8_t kind, T* constant, BlobAllocator& allocator)
    {
        Root<T>* root = NewRoot<T>(allocator);
        root->m_Data.Set(constant);
        // The first write attaches what the writer gives null pointers; the image follows it.
        WriteStream(*root, &allocator);
        const Bytes image = BlobImage(*constant);
        TypeTree tree(kMemTypeTree);
        BuildTree(*root, tree);
        for (bool big : {false, true})
        {
            const Bytes stream = big ? WriteStream<StreamWriteTransferSwapped>(*root, &allocator) : WriteStream(*root, &allocator);
            const uint8_t seedByte = uint8_t(37 + kind * 11 + (big ? 5 : 0));
            Seed streamSeed{name + (big ? "-big-endian" : "-little-endian"), {uint8_t(kind | (big ? 0x80 : 0)), seedByte}, kind, false, big, image};
            streamSeed.input.insert(streamSeed.input.end(), stream.begin(), stream.end());
            seeds.push_back(streamSeed);
            dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
            tree.WriteBlob(treeBlob, big);
            Seed treeSeed{name + "-tree" + (big ? "-big-endian" : "-little-endian"), {uint8_t(kind | 0x40 | (big ? 0xA0 : 0)), uint8_t(seedByte + 1)}, kind, true, big, image};
            treeSeed.input.insert(treeSeed.input.end(), treeBlob.begin(), treeBlob.end());
            treeSeed.input.insert(treeSeed.input.end(), stream.begin(), stream.end());
            seeds.push_back(treeSeed);
        }
    }

    std::vector<Seed> MakeSeeds(BlobAllocator& allocator)
    {
        std::vector<Seed> seeds;
        ControllerConstant* controller = ControllerConstantTestData::MakeController(allocator);
        AddSeeds(seeds, "controller", kControllerKind, controller, allocator);
        AddSeeds(seeds, "state-machine", kStateMachineKind, controller->m_StateMachineArray[0].Get(), allocator);
        AddSeeds(seeds, "blend-tree", kBlendTreeKind, controller->GetStateMachine(0)->GetState(1)->m_BlendTreeConstantArray[1].Get(), allocator);
        return seeds;
    }
}

TEST(ControllerConstantFuzzSeeds, EverySeedReadsBackTheConstantItWasWrittenFrom)
{
    LogTestCapture capture;
    BlobAllocator allocator(kMemAnimation);
    const std::vector<Seed> seeds = MakeSeeds(allocator);
    for (const Seed& seed : seeds)
    {
        BlobAllocator reading(kMemAnimation);
        Bytes image;
        const Bytes data(seed.input.begin() + 2, seed.input.end());
        if (!seed.tree)
        {
            WithConstant(seed.kind, seed.input[1], reading, [&](auto& root) {
                if (seed.big)
                    ReadStream<StreamReadTransferSwapped>(root, data, &reading);
                else
                    ReadStream(root, data, &reading);
                image = BlobImage(*root.m_Data);
            });
        }
        else
        {
            TypeTree tree(kMemTypeTree);
            const uint8_t* cursor = data.data();
            ASSERT_TRUE(tree.ReadBlob(cursor, data.data() + data.size(), seed.big)) << seed.name;
            const Bytes stream(data.begin() + (cursor - data.data()), data.end());
            WithConstant(seed.kind, seed.input[1], reading, [&](auto& root) {
                ReadTypeTree(root, tree, stream, &reading, seed.big ? uint32_t(kSwapEndianOption) : 0u);
                image = BlobImage(*root.m_Data);
            });
        }
        EXPECT_EQ(seed.image, image) << seed.name;
    }
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds)
    {
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/ControllerConstant/" + seed.name, seed.input));
        // A truncated copy of each keeps the short-data paths in the corpus.
        Bytes truncated = seed.input;
        truncated.resize(truncated.size() * 2 / 3 + 1);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/ControllerConstant/" + seed.name + "-truncated", truncated));
    }
}
