// The seed corpora of the AnimationConstantStream and AnimationConstantTypeTree fuzzers, made by
// our own stream and type-tree writers: every seed must read back cleanly into the constant it
// was written from. With KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/runtime),
// the test also writes them to FuzzCorpus/AnimationConstantStream/ and
// FuzzCorpus/AnimationConstantTypeTree/ there.
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Modules/Animation/runtime/AnimationConstantTestData.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace AnimationConstantFuzz;
using namespace AnimationTestData;
using namespace AnimationTransferTest;

namespace
{
    // One constant in one byte order. The name is more than a label: the test searches it for
    // "big-endian" to choose the byte order, so a seed written swapped must carry that text.
    struct Seed
    {
        std::string name;
        // Shares the first input byte with the byte order flags, so a kind must stay below 0x40 to
        // leave the top two bits free.
        uint8_t kind;
        Bytes stream;
        Bytes tree;
        // The constant's own blob bytes, which both read paths must reproduce. Left empty for the
        // version-1 human, which is checked field by field instead.
        Bytes image;
    };

    // A human stored before "UpperChest": version 1 with 24 bone indices.
    struct StoredHumanVersion1
    {
        int32_t bones[24];
        float scale = 1.5f;
        // Stored under the type string and field names of the current human, so that its tree can
        // be read into a Human.
        static const char* GetTypeString() { return "Human"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            TransferStaticArray(bones, "m_HumanBoneIndex", transfer);
            transfer.Transfer(scale, "m_Scale");
        }
    };

    template<class T>
    void AddSeeds(std::vector<Seed>& seeds, const char* name, uint8_t kind, AnimationAllocator& allocator, T* constant)
    {
        Root<T>* root = NewRoot<T>(allocator);
        root->m_Data.Set(constant);
        // One tree serves both byte orders, since it describes the layout; only its blob is
        // written per order.
        TypeTree tree(kMemTypeTree);
        BuildTree(*root, tree);
        for (bool big : {false, true})
        {
            Seed seed;
            seed.name = std::string(name) + (big ? "-big-endian" : "-little-endian");
            seed.kind = kind;
            // Big is the swapped writer and little the plain one, so the names hold on a
            // little-endian host.
            seed.stream = big ? WriteStream<StreamWriteTransferSwapped>(*root, &allocator) : WriteStream(*root, &allocator);
            dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
            tree.WriteBlob(treeBlob, big);
            seed.tree.assign(treeBlob.begin(), treeBlob.end());
            // Taken from the constant in memory rather than from the stream, so both byte orders
            // are held to the same image.
            seed.image = BlobImage(*constant);
            seeds.push_back(seed);
        }
    }

    std::vector<Seed> MakeSeeds(BlobAllocator& allocator)
    {
        std::vector<Seed> seeds;
        // A fixed seed starts the engine in the same state on each run, so the corpus does not
        // vary with chance.
        std::mt19937 random(2024);
        AddSeeds(seeds, "skeleton", kSkeletonKind, allocator, MakeSkeleton(allocator, random, 7, 3));
        // Both counts zero covers a skeleton whose arrays have no elements.
        AddSeeds(seeds, "skeleton-empty", kSkeletonKind, allocator, CreateSkeleton(0, 0, allocator));
        AddSeeds(seeds, "skeleton-pose", kSkeletonPoseKind, allocator, MakePose(allocator, random, *MakeSkeleton(allocator, random, 5, 0)));
        AddSeeds(seeds, "human", kHumanKind, allocator, MakeHuman(allocator, random, 6, 2, 3));
        AddSeeds(seeds, "hand", kHandKind, allocator, MakeHand(allocator, random));
        // Placement new into the blob allocator: the allocator keeps the storage, and nothing here
        // deletes the object.
        Handle* handle = new (allocator.Allocate(sizeof(Handle), 16)) Handle();
        FillHandle(*handle, random);
        AddSeeds(seeds, "handle", kHandleKind, allocator, handle);
        HumanCollider* collider = new (allocator.Allocate(sizeof(HumanCollider), 16)) HumanCollider();
        FillCollider(*collider, random);
        AddSeeds(seeds, "collider", kColliderKind, allocator, collider);
        Axes* axes = new (allocator.Allocate(sizeof(Axes), 16)) Axes();
        FillAxes(*axes, random);
        AddSeeds(seeds, "axes", kAxesKind, allocator, axes);
        AddSeeds(seeds, "value-array-constant", kValueArrayConstantKind, allocator, MakeValueArrayConstant(allocator, random, 12));
        HumanPose* pose = new (allocator.Allocate(sizeof(HumanPose), 16)) HumanPose();
        FillHumanPose(*pose, random);
        AddSeeds(seeds, "human-pose", kHumanPoseKind, allocator, pose);
        AddSeeds(seeds, "skeleton-mask", kSkeletonMaskKind, allocator, MakeSkeletonMask(allocator, random, 4));
        return seeds;
    }

    // The version-1 human: a tree of its own, read as a human.
    Seed VersionOneHumanSeed(BlobAllocator& allocator)
    {
        Root<StoredHumanVersion1>* root = NewRoot<StoredHumanVersion1>(allocator);
        StoredHumanVersion1* stored = new (allocator.Allocate(sizeof(StoredHumanVersion1), 4)) StoredHumanVersion1();
        // Each index equals its slot, so a bone that moves during the upgrade shows up: the test
        // expects the value 23 in slot 24.
        for (int i = 0; i < 24; ++i)
            stored->bones[i] = i;
        root->m_Data.Set(stored);
        TypeTree tree(kMemTypeTree);
        BuildTree(*root, tree);
        Seed seed;
        seed.name = "human-version-1";
        seed.kind = kHumanKind;
        seed.stream = WriteStream(*root, &allocator);
        dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
        tree.WriteBlob(treeBlob, false);
        seed.tree.assign(treeBlob.begin(), treeBlob.end());
        return seed;
    }

    Bytes StreamInput(const Seed& seed, bool big)
    {
        Bytes input;
        // The kind sits in the low bits and 0x80 marks big-endian data: a kind of 3 gives 0x03 or
        // 0x83.
        input.push_back(uint8_t(seed.kind | (big ? 0x80 : 0)));
        input.insert(input.end(), seed.stream.begin(), seed.stream.end());
        return input;
    }

    Bytes TreeInput(const Seed& seed, bool big)
    {
        Bytes input;
        // Both top bits are set together because the tree blob and the data are swapped alike: a
        // kind of 3 gives 0xC3. No length follows, so the reader has to find the end of the tree
        // from the blob itself.
        input.push_back(uint8_t(seed.kind | (big ? 0xC0 : 0)));
        input.insert(input.end(), seed.tree.begin(), seed.tree.end());
        input.insert(input.end(), seed.stream.begin(), seed.stream.end());
        return input;
    }
}

TEST(AnimationConstantFuzzSeeds, EverySeedReadsBackTheConstantItWasWrittenFrom)
{
    LogTestCapture capture;
    BlobAllocator allocator(kMemAnimation);
    std::vector<Seed> seeds = MakeSeeds(allocator);
    for (const Seed& seed : seeds)
    {
        const bool big = seed.name.find("big-endian") != std::string::npos;
        // Stream: the root's target read as the kind the first byte names.
        BlobAllocator reading(kMemAnimation);
        Bytes image;
        // WithConstant turns the runtime kind into a typed root, hence the generic lambda. The
        // image is taken inside it, where the type is still known.
        WithConstant(seed.kind, reading, [&](auto& root) {
            if (big)
                ReadStream<StreamReadTransferSwapped>(root, seed.stream, &reading);
            else
                ReadStream(root, seed.stream, &reading);
            image = BlobImage(*root.m_Data);
        });
        EXPECT_EQ(seed.image, image) << seed.name;
        // Type tree: the stored tree first (in its own byte order), then the data.
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = seed.tree.data();
        // Fatal on failure, because the data read below has only this tree to describe the stored
        // layout.
        ASSERT_TRUE(tree.ReadBlob(cursor, seed.tree.data() + seed.tree.size(), big)) << seed.name;
        WithConstant(seed.kind, reading, [&](auto& root) {
            // The swap option covers the data alone; ReadBlob was already told the tree's byte
            // order.
            ReadTypeTree(root, tree, seed.stream, &reading, big ? kSwapEndianOption : kNoTransferOptions);
            image = BlobImage(*root.m_Data);
        });
        EXPECT_EQ(seed.image, image) << seed.name;
    }
    // Kept out of the loop above, since a version-1 layout reads back as a different, current
    // constant and has no image to match.
    const Seed old = VersionOneHumanSeed(allocator);
    TypeTree tree(kMemTypeTree);
    const uint8_t* cursor = old.tree.data();
    ASSERT_TRUE(tree.ReadBlob(cursor, old.tree.data() + old.tree.size(), false));
    Root<Human>* root = NewRoot<Human>(allocator);
    ReadTypeTree(*root, tree, old.stream, &allocator);
    ASSERT_FALSE(root->m_Data.IsNull());
    // Version 1 has no upper chest, so the upgrade must mark it as unmapped, and the last old bone
    // ends one slot higher.
    EXPECT_EQ(-1, root->m_Data->m_HumanBoneIndex[kUpperChest]);
    EXPECT_EQ(23, root->m_Data->m_HumanBoneIndex[24]);
    EXPECT_EQ(1.5f, root->m_Data->m_Scale);
    // Covers the reads of all the seeds above, which must log nothing. The message is evaluated
    // only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    // Added only now, after the image comparisons, so that it is written out with the others. Its
    // name lacks "big-endian", so it counts as little-endian.
    seeds.push_back(old);
    for (const Seed& seed : seeds)
    {
        const bool big = seed.name.find("big-endian") != std::string::npos;
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationConstantStream/" + seed.name, StreamInput(seed, big)));
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationConstantTypeTree/" + seed.name, TreeInput(seed, big)));
        // A truncated copy of each keeps the short-data paths in the corpus.
        Bytes truncated = StreamInput(seed, big);
        // Keeps the kind byte and about half the data: an input of 101 bytes is cut to 51, the
        // kind and 50 of 100 data bytes.
        truncated.resize(truncated.size() / 2 + 1);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationConstantStream/" + seed.name + "-truncated", truncated));
        Bytes truncatedTree = TreeInput(seed, big);
        // Cuts only the data, so the tree still parses and the read runs short afterwards: with a
        // tree of 200 bytes and a stream of 100, 251 of 301 bytes remain.
        truncatedTree.resize(seed.tree.size() + 1 + seed.stream.size() / 2);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationConstantTypeTree/" + seed.name + "-truncated", truncatedTree));
    }
}
