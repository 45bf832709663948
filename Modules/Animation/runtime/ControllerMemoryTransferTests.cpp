// A controller's memory through every transfer kind: the stream's exact byte counts, round trips
// of a created memory in both byte orders and through a stored type tree, a stored tree without a
// field, corrupt counts read bounded, and the packed copy that a byte copy keeps valid.
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/ControllerMemoryFuzzTargets.h"
#include "Modules/Animation/runtime/ControllerMemoryTestData.h"
#include "Modules/Animation/runtime/ControllerMemoryTransfer.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace AnimationTransferTest;
using namespace ControllerMemoryTest;

namespace
{
    // A memory as a controller playable creates it: two state machines (1 and 2 motion sets), two
    // layers and parameters of every group, with values that differ from the defaults.
    struct CreatedMemory
    {
        // The constants are built first because the memory's shape comes from them; the root is
        // then filled with values that a read into a fresh root could not show by chance.
        CreatedMemory() : constants(kMemAnimation), records(kMemAnimation)
        {
            using namespace StateMachineTest;
            std::vector<StateMachineConstant*> machines;
            for (uint32_t sets : {1u, 2u})
            {
                MachinePlan plan;
                plan.states = {StatePlan{1, 0}, StatePlan{2, 1}};
                plan.motionSets = sets;
                machines.push_back(BuildStateMachine(plan, constants));
            }
            LayerConstant* layers[] = {CreateLayerConstant(0, 0, constants), CreateLayerConstant(1, 0, constants)};
            // The trigger is held in the bool group beside the one bool parameter, which is why
            // m_BoolValues[1] exists below.
            ValueArrayConstant* parameters = BuildParameters({{1, kValueTypeFloat}, {2, kValueTypeInt}, {3, kValueTypeBool}, {4, kValueTypePosition}, {5, kValueTypeQuaternion}, {6, kValueTypeScale}, {7, kValueTypeTrigger}}, constants);
            constant = CreateControllerConstant(2, layers, 2, machines.data(), parameters, nullptr, constants);
            root = NewIn<MemoryRoot>(records);
            // The created block's parts, linked from a root beside it.
            ControllerMemory* created = CreateControllerMemory(*constant, records);
            ControllerMemory& memory = root->m_Memory;
            memory.m_StateMachineCount = created->m_StateMachineCount;
            // An offset pointer counts from its own address, so each one is set again from its
            // target. Copying the offset as it stands would make it point elsewhere from the root.
            memory.m_StateMachineMemory.Set(created->m_StateMachineMemory.Get());
            memory.m_LayerCount = created->m_LayerCount;
            memory.m_LayerWeights.Set(created->m_LayerWeights.Get());
            memory.m_Values.Set(created->m_Values.Get());
            memory.m_FirstEval = 1;
            ValueArray& values = *root->m_Memory.m_Values;
            values.m_FloatValues[0] = 1.5f;
            values.m_IntValues[0] = -7;
            values.m_BoolValues[1] = true;
            // A stored position has only three floats, 12 bytes, so the fourth component must be
            // the 0 that a read fills in, or the blob comparison in the round trip would differ.
            values.m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 0.0f};
            values.m_QuaternionValues[0] = float4{0.0f, 0.6f, 0.0f, 0.8f};
            values.m_ScaleValues[0] = float4{2.0f, 2.0f, 2.0f, 1.0f};
            // Only machine 1 has a second motion set; machine 0 was planned with one, so index 1
            // would be past its end.
            root->m_Memory.GetStateMachineMemory(1)->m_MotionSetAutoWeightArray[1] = 0.125f;
            root->m_Memory.GetStateMachineMemory(0)->m_NextStateIndex = 1;
            root->m_Memory.m_LayerWeights[1] = 0.5f;
        }
        // The constant lives in the first allocator and the root in the second, so neither pointer
        // may be used once this object is gone.
        BlobAllocator constants;
        BlobAllocator records;
        ControllerConstant* constant;
        MemoryRoot* root;
    };

    // Records the largest block asked of the allocator it forwards to.
    class LargestRequest : public AnimationAllocator
    {
    public:
        explicit LargestRequest(AnimationAllocator& target) : m_Target(target) {}
        void* Allocate(size_t size, size_t alignment) override
        {
            // Noted before forwarding, so a request that the target cannot meet still counts.
            m_Largest = std::max(m_Largest, size);
            return m_Target.Allocate(size, alignment);
        }
        void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
        size_t m_Largest = 0;

    private:
        // Held by reference: the target has to outlive this object.
        AnimationAllocator& m_Target;
    };
}

TEST(ControllerMemoryTransfer, StreamByteCounts)
{
    // The empty case adds up as 2 * 4 + 6 * 4 + 4 + 1 = 37. One machine with two weights adds 116
    // for 153, and three positions add 3 * 12 for 73.
    const struct
    {
        const char* name;
        std::vector<uint32_t> motionSets;
        uint32_t positions;
        size_t bytes;
    } cases[] = {
        // Two counts, six value group counts, the first-evaluation word and the playback flag.
        {"empty", {}, 0, 37},
        // The count, then per machine: motion set count, two weights, 7 indices, 17 floats, 7 flags
        // and one byte of padding.
        {"one machine of two motion sets", {2}, 0, 37 + (4 + 8 + 16 + 8 + 4 + 68 + 7 + 1)},
        {"three positions", {}, 3, 37 + 36},
    };
    for (const auto& c : cases)
    {
        BlobAllocator allocator(kMemAnimation);
        // With no layers the layer weights add only their count, which the 37 bytes already hold.
        MemoryRoot* root = NewMemory(allocator, c.motionSets, 0, c.positions);
        EXPECT_EQ(WriteStream(*root, &allocator).size(), c.bytes) << c.name;
    }

    // In the blob the three positions take 16 bytes each at a 16-byte boundary, after the header
    // (25 bytes rounded to 28) and the value array's header.
    BlobAllocator allocator(kMemAnimation);
    MemoryRoot* root = NewMemory(allocator, {}, 0, 3);
    EXPECT_EQ(BlobSizeTransfer::Measure(root->m_Memory, false), 28u);
    // The fields take 4 + 8 + 4 + 8 + 8 + 4 + 1 = 37 bytes, rounded to 40. The 8-byte offsets are
    // therefore laid at 4-byte boundaries; padding each to 8 would give 48.
    EXPECT_EQ(BlobSizeTransfer::Measure(root->m_Memory, true), 40u) << "three 8-byte offsets";
    uint32_t size = 0;
    ControllerMemory* packed = PackControllerMemory(root->m_Memory, allocator, &size);
    ASSERT_NE(packed, nullptr);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(packed);
    const uint8_t* positions = reinterpret_cast<const uint8_t*>(packed->m_Values->m_PositionValues.Get());
    // There are no state machines or layers, so the value array is the first target and begins
    // right where the header ends.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(packed->m_Values.Get()) - base, 28);
    EXPECT_EQ((positions - base) % 16, 0);
    // Three positions of 16 bytes make the 48, so the block ends with the last of them.
    EXPECT_EQ(size_t(size), size_t(positions - base) + 48) << "nothing after the positions";
    EXPECT_EQ(packed->m_Values->m_PositionValues[2].y, 4.0f);
}

TEST(ControllerMemoryTransfer, RoundTripsInEveryReadingKind)
{
    CreatedMemory created;
    MemoryRoot& original = *created.root;
    const Bytes stream = WriteStream(original, &created.records);
    const Bytes swapped = WriteStream<StreamWriteTransferSwapped>(original, &created.records);
    TypeTree tree(kMemTypeTree);
    BuildTree(original, tree);
    ConstantBlobWriter::Output originalBlob(kMemTempAlloc);
    // The reference for the last check of each pass: a blob also holds what the stream leaves out,
    // such as the fourth components.
    ASSERT_TRUE(WriteConstantBlob(original.m_Memory, originalBlob));

    // Kind 0 reads the plain stream, 1 the swapped one, and 2 the plain stream again, led by the
    // stored tree.
    for (int kind = 0; kind < 3; ++kind)
    {
        BlobAllocator allocator(kMemAnimation);
        MemoryRoot* read = NewIn<MemoryRoot>(allocator);
        const uint32_t end = kind == 0 ? ReadStream(*read, stream, &allocator) : kind == 1 ? ReadStream<StreamReadTransferSwapped>(*read, swapped, &allocator) : ReadTypeTree(*read, tree, stream, &allocator);
        // Every byte has to be consumed. The swapped stream is as long as the plain one, since
        // only the order within each value changes, so one size serves all three kinds.
        EXPECT_EQ(end, stream.size()) << kind;
        const ControllerMemory& memory = read->m_Memory;
        // The counts are asserted, not just expected, because the lines below index by them.
        ASSERT_EQ(memory.m_StateMachineCount, 2u) << kind;
        ASSERT_EQ(memory.GetStateMachineMemory(1)->m_MotionSetCount, 2u);
        EXPECT_EQ(memory.GetStateMachineMemory(1)->m_MotionSetAutoWeightArray[1], 0.125f);
        EXPECT_EQ(memory.GetStateMachineMemory(0)->m_NextStateIndex, 1u);
        // Nothing in CreatedMemory sets this index: -1 is what creating the memory leaves, and it
        // has to come back with its sign.
        EXPECT_EQ(memory.GetStateMachineMemory(0)->m_TransitionIndex, -1);
        EXPECT_EQ(memory.m_LayerWeights[1], 0.5f);
        EXPECT_EQ(memory.m_Values->m_IntValues[0], -7);
        EXPECT_TRUE(memory.m_Values->m_BoolValues[1]);
        EXPECT_EQ(memory.m_Values->m_QuaternionValues[0].y, 0.6f);
        // Written in plain order whichever way it was read, so the swapped read must arrive at the
        // same bytes too.
        EXPECT_EQ(WriteStream(*read, &allocator), stream) << kind;
        // Fourth components as a created value array holds them: the whole record is equal.
        ConstantBlobWriter::Output blob(kMemTempAlloc);
        ASSERT_TRUE(WriteConstantBlob(read->m_Memory, blob));
        EXPECT_TRUE(blob.size() == originalBlob.size() && std::memcmp(blob.data(), originalBlob.data(), blob.size()) == 0) << kind;
    }
}

namespace
{
    // An older stored memory that knew only the first-evaluation word.
    struct StoredFirstEvalOnly
    {
        // Differs from the 1 that NewMemory stores, so finding 5 afterwards shows that the value
        // came from the bytes.
        int32_t m_FirstEval = 5;
        static const char* GetTypeString() { return "ControllerMemory"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_FirstEval, "m_FirstEval"); }
    };
}

// Reads a one-field tree into a memory that is already filled: the field named in the tree is
// overwritten, and what the tree lacks keeps its value, counts and arrays included.
TEST(ControllerMemoryTransfer, StoredTreeWithoutAFieldLeavesIt)
{
    BlobAllocator allocator(kMemAnimation);
    StoredFirstEvalOnly stored;
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    const Bytes bytes = WriteStream(stored, &allocator);
    // Three motion sets, two layers and a set playback flag, so that a field reset by the read
    // would show in the checks below.
    MemoryRoot* root = NewMemory(allocator, {3}, 2, 1);
    ReadTypeTree(*root, tree, bytes, &allocator);
    EXPECT_EQ(root->m_Memory.m_FirstEval, 5);
    EXPECT_TRUE(root->m_Memory.m_InPlayback) << "absent: kept";
    EXPECT_EQ(root->m_Memory.m_LayerCount, 2u);
    EXPECT_EQ(root->m_Memory.GetStateMachineMemory(0)->m_MotionSetCount, 3u);
}

// A count that the bytes left cannot hold reads as empty before anything is allocated, in the
// stream and in the type-tree read.
TEST(ControllerMemoryTransfer, CorruptCountsReadBounded)
{
    LogTestCapture capture;
    CreatedMemory created;
    Bytes stream = WriteStream(*created.root, &created.records);
    TypeTree tree(kMemTypeTree);
    BuildTree(*created.root, tree);
    // The state machine count, then the first machine's motion set count.
    const size_t positions[] = {0, 4};
    // The machine count fills bytes 0 to 3 and the machines follow at once, so byte 4 begins the
    // first machine's own count.
    for (size_t position : positions)
    {
        // As counts of 4-byte floats these ask for 1 GiB, for a size that wraps to 0xfffffffc in
        // 32 bits, and for the largest unsigned count, which is -1 when taken as signed.
        for (uint32_t count : {0x10000000u, 0x7fffffffu, 0xffffffffu})
        {
            Bytes corrupt = stream;
            std::memcpy(corrupt.data() + position, &count, 4);
            for (int kind = 0; kind < 2; ++kind)
            {
                BlobAllocator blocks(kMemAnimation);
                LargestRequest allocator(blocks);
                // The root comes straight from the inner allocator, so that only the read's own
                // requests are measured.
                MemoryRoot* read = NewIn<MemoryRoot>(blocks);
                if (kind == 0)
                    ReadStream(*read, corrupt, &allocator);
                else
                    ReadTypeTree(*read, tree, corrupt, &allocator);
                // Even at one byte per element the smallest corrupt count would ask for 256 MiB,
                // so a request sized by it cannot pass under this limit.
                EXPECT_LE(allocator.m_Largest, size_t(4096)) << position << " " << count << " " << kind;
                // Visits the elements that the counts claim, so a count left larger than its array
                // would be read past the end here.
                ControllerMemoryFuzz::Walk(read->m_Memory);
            }
        }
    }
}

TEST(ControllerMemoryTransfer, PackedCopySurvivesAByteCopyAndPacksToTheSameBytes)
{
    CreatedMemory created;
    BlobAllocator allocator(kMemAnimation);
    uint32_t size = 0;
    ControllerMemory* packed = PackControllerMemory(created.root->m_Memory, allocator, &size);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(packed->m_StateMachineMemory.Get()) - reinterpret_cast<const uint8_t*>(packed), 28) << "the header rounded to 4 only";
    // Both walks add the same values in the same order, so the float sums can be compared exactly.
    EXPECT_EQ(ControllerMemoryFuzz::Walk(*packed), ControllerMemoryFuzz::Walk(created.root->m_Memory));

    alignas(16) static uint8_t moved[8192];
    // Checked before the copy, since the 48 bytes skipped at the front count against the buffer as
    // well.
    ASSERT_LE(size_t(size) + 48, sizeof(moved));
    // 48 is a multiple of 16, so the block moves to a new address but keeps the alignment it
    // needs. No pointer is adjusted afterwards: the offsets alone must still reach their targets.
    std::memcpy(moved + 48, packed, size);
    const ControllerMemory& copy = *reinterpret_cast<const ControllerMemory*>(moved + 48);
    EXPECT_EQ(ControllerMemoryFuzz::Walk(copy), ControllerMemoryFuzz::Walk(created.root->m_Memory));
    EXPECT_EQ(copy.GetStateMachineMemory(1)->m_MotionSetAutoWeightArray[1], 0.125f);
    EXPECT_EQ(copy.m_Values->m_ScaleValues[0].x, 2.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.m_Values->m_QuaternionValues.Get()) % 16, 0u);

    uint32_t again = 0;
    ControllerMemory* repacked = PackControllerMemory(*packed, allocator, &again);
    ASSERT_NE(repacked, nullptr);
    // Equal sizes are asserted first so that memcmp stays inside both blocks. It compares padding
    // as well, so the bytes between targets have to be the same in each packing.
    ASSERT_EQ(again, size);
    EXPECT_EQ(std::memcmp(repacked, packed, size), 0);
}

// The ControllerMemoryStream fuzz corpus, written by our own writers: every seed reads cleanly.
// With KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/runtime), the seeds are also
// written to FuzzCorpus/ControllerMemoryStream/ there.
TEST(ControllerMemoryStreamFuzzSeeds, EverySeedReadsCleanly)
{
    LogTestCapture capture;
    CreatedMemory created;
    BlobAllocator allocator(kMemAnimation);
    struct Seed
    {
        std::string name;
        Bytes input;
    };
    std::vector<Seed> seeds;
    // Each call adds six seeds: a stream, a tree and a truncated tree form in either byte order.
    // The owner passed in is the allocator that the root was built in.
    auto add = [&](const std::string& name, MemoryRoot& root, AnimationAllocator& owner) {
        TypeTree tree(kMemTypeTree);
        BuildTree(root, tree);
        for (bool big : {false, true})
        {
            const Bytes stream = big ? WriteStream<StreamWriteTransferSwapped>(root, &owner) : WriteStream(root, &owner);
            const uint8_t order = big ? ControllerMemoryFuzz::kBigEndianBit : 0;
            const std::string suffix = big ? "-big-endian" : "-little-endian";
            // One element holding byte 0, not a length.
            Bytes streamInput{order};
            streamInput.insert(streamInput.end(), stream.begin(), stream.end());
            dynamic_array<uint8_t> treeBlob(kMemTempAlloc);
            // The tree takes the same byte order as the data because a single bit in byte 0 speaks
            // for both.
            tree.WriteBlob(treeBlob, big);
            Bytes treeInput{uint8_t(order | ControllerMemoryFuzz::kTypeTreeBit)};
            treeInput.insert(treeInput.end(), treeBlob.begin(), treeBlob.end());
            treeInput.insert(treeInput.end(), stream.begin(), stream.end());
            seeds.push_back({name + "-stream" + suffix, streamInput});
            seeds.push_back({name + "-tree" + suffix, treeInput});
            Bytes truncated = treeInput;
            // Keeps byte 0 and the whole tree and cuts only the data. The 37-byte empty memory
            // keeps 18 bytes, which ends inside one of its counts.
            truncated.resize(treeBlob.size() + 1 + stream.size() / 2);
            seeds.push_back({name + "-tree" + suffix + "-truncated", truncated});
        }
    };
    add("created", *created.root, created.records);
    add("empty", *NewMemory(allocator, {}, 0, 0), allocator);
    // The middle machine has no motion sets, so an empty weight array sits between two filled
    // ones.
    add("machines", *NewMemory(allocator, {2, 0, 5}, 3, 3), allocator);
    for (const Seed& seed : seeds)
    {
        if (seed.name.find("truncated") == std::string::npos)
            ControllerMemoryFuzz::Run(seed.input.data(), seed.input.size());
    }
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;
    // These run after the log check because cut data may be reported; here they only have to be
    // read to the end without a crash.
    for (const Seed& seed : seeds)
    {
        if (seed.name.find("truncated") != std::string::npos)
            ControllerMemoryFuzz::Run(seed.input.data(), seed.input.size());
    }

    // Without the variable the test ends here and writes nothing.
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    // Truncated seeds are written as well. The seed's name becomes the file name, so names must
    // differ between the add calls or one file would replace another.
    for (const Seed& seed : seeds)
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/ControllerMemoryStream/" + seed.name, seed.input));
}
