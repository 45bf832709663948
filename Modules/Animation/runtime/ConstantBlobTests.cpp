// Tests of constant blob images, checked by a small decoder of their own: the skeleton example,
// the sizes of every type with 4- and 8-byte pointers, a human's layout, the byte-swapped and wide
// images, reduce-copy, the writer's allocations, and images that are the same bytes on every build.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace AnimationTransferTest;

namespace
{
    // Reads a blob image as a target platform would: 32-bit words in either byte order, offset
    // pointers of 4 or 8 bytes relative to their own position.
    struct BlobDecoder
    {
        // Held by reference, so the image must outlive the decoder. A temporary passed to
        // CheckExampleSkeleton is fine, because it lives until that call has returned.
        const Bytes& bytes;
        bool bigEndian;
        uint32_t pointerWidth;

        // Builds the word from single bytes, so the result depends neither on the host's byte
        // order nor on the alignment of the position. EXPECT_LE records a failure but does not
        // stop the test, hence the second check that returns 0 instead of reading past the end.
        uint32_t Word(uint32_t position) const
        {
            EXPECT_LE(position + 4, bytes.size());
            if (position + 4 > bytes.size())
                return 0;
            const uint8_t* p = bytes.data() + position;
            return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
        // Copies the bits, as the word already has the right order; a numeric conversion would
        // change the value.
        float Float(uint32_t position) const
        {
            const uint32_t word = Word(position);
            float value;
            memcpy(&value, &word, 4);
            return value;
        }
        // The target's blob position, or 0 for null.
        uint32_t Target(uint32_t position) const
        {
            // The stored number is a distance from the pointer field itself. In the narrow
            // skeleton image the pointer at 4 holds 16 and so leads to 20.
            uint32_t distance = Word(position);
            if (pointerWidth == 8)
            {
                // The halves of an 8-byte pointer swap places with the byte order: big-endian
                // images store the high word first. The high word must be 0, as these images are
                // far smaller than 4 GB.
                const uint32_t low = bigEndian ? Word(position + 4) : Word(position);
                const uint32_t high = bigEndian ? Word(position) : Word(position + 4);
                EXPECT_EQ(0u, high);
                distance = low;
            }
            return distance == 0 ? 0 : position + distance;
        }
    };

    // The image of a structure written by the structure rule, as the target of an offset pointer
    // is: its own allocation at its own alignment from offset 0 (a root is padded to 16).
    template<class T>
    Bytes StructureImage(T& data, uint32_t flags = 0, int targetPlatform = kBlobTargetRunningPlayer)
    {
        ConstantBlobWriter::Output blob(kMemTempAlloc);
        ConstantBlobWriter writer(blob, flags, targetPlatform);
        writer.Transfer(data);
        // Each element pushed during the transfer must have been popped again by now; one left
        // over would mean unbalanced nesting.
        EXPECT_EQ(0u, writer.GetPendingElementCount());
        return Bytes(blob.begin(), blob.end());
    }

    // The object is constructed in the allocator's memory, so its defaults are in place before a
    // test fills in single fields.
    template<class T>
    T* New(AnimationAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }

    // The skeleton of the example: 3 nodes, 2 axes, values from a counter.
    Skeleton* ExampleSkeleton(AnimationAllocator& allocator)
    {
        Skeleton* skeleton = CreateSkeleton(3, 2, allocator);
        const int32_t parents[3] = {-1, 0, 1};
        for (int i = 0; i < 3; ++i)
        {
            // Gives the pairs {-1, 0}, {0, 1} and {1, -1}: a chain of parents, with the last node
            // lacking axes. The -1s let the decoder check negative numbers in both byte orders.
            skeleton->m_Node[i] = Node{parents[i], i == 2 ? -1 : i};
            skeleton->m_ID[i] = 0xA0 + uint32_t(i);
        }
        for (int a = 0; a < 2; ++a)
        {
            Axes& axes = skeleton->m_AxesArray[a];
            // The first component and the length depend on a, so reading the wrong record of the
            // two is noticed.
            axes.m_PreQ = float4{1.0f + a, 2.0f, 3.0f, 4.0f};
            axes.m_Sgn.w = 7.0f; // the fourth component travels in blobs
            axes.m_Length = 0.5f + a;
            axes.m_Type = 10 + uint32_t(a);
        }
        return skeleton;
    }

    // Computes the expected offsets from the pointer width alone, so one function checks the
    // narrow, wide and byte-swapped images. The fields are a count at 0, two pointers from 4 on, a
    // second count and a third pointer: 8 bytes of counts plus three pointers, 20 bytes narrow and
    // 32 wide.
    void CheckExampleSkeleton(const Bytes& image, bool bigEndian, uint32_t pointerWidth)
    {
        const BlobDecoder blob{image, bigEndian, pointerWidth};
        const bool wide = pointerWidth == 8;
        const uint32_t skeletonSize = wide ? 32 : 20;
        const uint32_t nodes = skeletonSize;
        const uint32_t ids = nodes + 24;
        // The ids end at 20 + 24 + 12 = 56 in the narrow image and at 32 + 24 + 12 = 68 in the
        // wide one; rounding up to a multiple of 16 gives 64 and 80.
        const uint32_t axes = wide ? 80 : 64;
        EXPECT_EQ(3u, blob.Word(0));
        EXPECT_EQ(nodes, blob.Target(4));
        EXPECT_EQ(ids, blob.Target(4 + pointerWidth));
        EXPECT_EQ(2u, blob.Word(4 + 2 * pointerWidth));
        EXPECT_EQ(axes, blob.Target(8 + 2 * pointerWidth));
        EXPECT_EQ(axes + 192, image.size());
        EXPECT_EQ(0xFFFFFFFFu, blob.Word(nodes));
        EXPECT_EQ(0u, blob.Word(nodes + 4));
        // Node 2 starts 16 bytes in, at 8 bytes a node: parent 1, then -1 for its missing axes.
        EXPECT_EQ(1u, blob.Word(nodes + 16));
        EXPECT_EQ(0xFFFFFFFFu, blob.Word(nodes + 20));
        EXPECT_EQ(0xA2u, blob.Word(ids + 8));
        // The gap before the axes has to be zero; leftover memory there would make the image
        // differ from run to run.
        for (uint32_t pad = ids + 12; pad < axes; ++pad)
            EXPECT_EQ(0, image[pad]) << pad;
        // An axes record: PreQ, PostQ, Sgn (with its fourth component), Limit, Length, Type.
        const uint32_t second = axes + 96;
        // The second record has a = 1, so its first component is 1 + 1 = 2, its length 1.5 and its
        // type 11. PostQ and Limit were not set by ExampleSkeleton, so the values at 28, 48 and 64
        // are the type's defaults.
        EXPECT_EQ(2.0f, blob.Float(second));
        EXPECT_EQ(4.0f, blob.Float(second + 12));
        EXPECT_EQ(1.0f, blob.Float(second + 28));
        EXPECT_EQ(7.0f, blob.Float(second + 44));
        EXPECT_EQ(1.0f, blob.Float(second + 48));
        EXPECT_EQ(-1.0f, blob.Float(second + 64));
        EXPECT_EQ(1.5f, blob.Float(second + 80));
        EXPECT_EQ(11u, blob.Word(second + 84));
        // The record's fields end at 88 and it is padded to 96; the padding must be zero too.
        EXPECT_EQ(0u, blob.Word(second + 88));
    }
}

TEST(ConstantBlob, TheSkeletonExampleLaysOutDepthFirst)
{
    PoisoningAllocator allocator;
    Skeleton* skeleton = ExampleSkeleton(allocator);
    const Bytes image = StructureImage(*skeleton);
    // The axes start at 64 and take 2 x 96 bytes, which makes 256.
    ASSERT_EQ(256u, image.size());
    CheckExampleSkeleton(image, false, 4);
    // With the running player's settings the image is the structures' memory image.
    EXPECT_EQ(0, memcmp(image.data() + 20, skeleton->m_Node.Get(), 24));
    // Comparing the raw bytes also covers axes fields that the decoder does not look at.
    EXPECT_EQ(0, memcmp(image.data() + 64, skeleton->m_AxesArray.Get(), 192));
}

TEST(ConstantBlob, SwappedAndWideImages)
{
    PoisoningAllocator allocator;
    Skeleton* skeleton = ExampleSkeleton(allocator);
    // The flag changes the order of bytes within each number and must not move anything, so the
    // same offsets are expected.
    CheckExampleSkeleton(StructureImage(*skeleton, ConstantBlobWriter::kBigEndianFlag), true, 4);
    // These platform numbers get 8-byte pointers. The axes then start at 80 instead of 64, which
    // makes 80 + 192 = 272 bytes.
    for (int platform : {19, 24, 25})
    {
        const Bytes wide = StructureImage(*skeleton, 0, platform);
        ASSERT_EQ(272u, wide.size()) << platform;
        CheckExampleSkeleton(wide, false, 8);
        CheckExampleSkeleton(StructureImage(*skeleton, ConstantBlobWriter::kBigEndianFlag, platform), true, 8);
    }
    // Neighbours of the wide platform numbers must stay narrow, so a range test in place of the
    // exact numbers would fail here.
    for (int platform : {-2, 2, 18, 20, 26})
        EXPECT_EQ(256u, StructureImage(*skeleton, 0, platform).size()) << platform;
    // As the root of a blob the skeleton's allocation is padded to 16 and its nodes follow at 32.
    const Bytes root = BlobImage(*skeleton);
    // The 20-byte root is padded to 32, the nodes and ids then end at 68, the axes start at 80,
    // and 80 + 192 is 272. The wide image has the same size for a different reason, its longer
    // pointers.
    EXPECT_EQ(272u, root.size());
    const BlobDecoder rootBlob{root, false, 4};
    EXPECT_EQ(32u, rootBlob.Target(4));
}

// The two sizes differ just for types that hold offset pointers. SkeletonPose grows from 4 + 4 to
// 4 + 8 = 12 bytes, so a wide pointer may sit at offset 4 without being aligned to 8. Human has
// six pointers: 416 + 24 = 440, which rounds up to 448.
TEST(ConstantBlob, MeasuredSizesOfEveryType)
{
    struct Case
    {
        const char* name;
        uint32_t narrow;
        uint32_t wide;
        // A plain function pointer suffices because the lambdas capture nothing; each builds a
        // default object of its type and measures it, with true for wide pointers.
        uint32_t (*measure)(bool);
    };
    const Case cases[] = {
        {"Node", 8, 8, [](bool w) { Node v; return BlobSizeTransfer::Measure(v, w); }},
        {"Limit", 32, 32, [](bool w) { Limit v; return BlobSizeTransfer::Measure(v, w); }},
        {"Axes", 96, 96, [](bool w) { Axes v; return BlobSizeTransfer::Measure(v, w); }},
        {"SkeletonPose", 8, 12, [](bool w) { SkeletonPose v; return BlobSizeTransfer::Measure(v, w); }},
        {"Skeleton", 20, 32, [](bool w) { Skeleton v; return BlobSizeTransfer::Measure(v, w); }},
        {"Hand", 60, 60, [](bool w) { Hand v; return BlobSizeTransfer::Measure(v, w); }},
        {"Handle", 64, 64, [](bool w) { Handle v; return BlobSizeTransfer::Measure(v, w); }},
        {"HumanCollider", 80, 80, [](bool w) { HumanCollider v; return BlobSizeTransfer::Measure(v, w); }},
        {"Human", 416, 448, [](bool w) { Human v; return BlobSizeTransfer::Measure(v, w); }},
        {"xform", 48, 48, [](bool w) { xform v; return BlobSizeTransfer::Measure(v, w); }},
        {"float3", 16, 16, [](bool w) { float3 v; return BlobSizeTransfer::Measure(v, w); }},
        {"ValueArrayConstant", 8, 12, [](bool w) { ValueArrayConstant v; return BlobSizeTransfer::Measure(v, w); }},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.narrow, c.measure(false)) << c.name;
        EXPECT_EQ(c.wide, c.measure(true)) << c.name;
    }
}

namespace
{
    // A human with counter values, both hands, one handle and two colliders.
    Human* ExampleHuman(AnimationAllocator& allocator)
    {
        Skeleton* skeleton = ExampleSkeleton(allocator);
        SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
        // The components are different multiples of the node number, so node 2 has y = 0.5, which
        // the copy test looks up again.
        for (uint32_t i = 0; i < pose->m_Count; ++i)
            pose->m_X[i].t = float3{float(i), 0.25f * float(i), -float(i), 0.0f};
        Human* human = CreateHuman(skeleton, pose, 1, 2, allocator);
        Hand* left = New<Hand>(allocator);
        Hand* right = New<Hand>(allocator);
        // The left hand counts from 0 and the right from 100. Their last entries are 14 and 114,
        // so exchanged hands cannot pass.
        for (uint32_t i = 0; i < kHandBoneCount; ++i)
        {
            left->m_HandBoneIndex[i] = int32_t(i);
            right->m_HandBoneIndex[i] = int32_t(100 + i);
        }
        human->m_LeftHand.Set(left);
        human->m_RightHand.Set(right);
        human->m_Handles[0].m_ID = 0x1234;
        human->m_ColliderArray[1].m_MaxLimitY = 3.5f;
        // Repeats -1, 0, 1, so the first three words of the index array are enough to recognise
        // it, including the negative one.
        for (uint32_t i = 0; i < kHumanBoneCount; ++i)
            human->m_HumanBoneIndex[i] = int32_t(i % 3) - 1;
        human->m_Scale = 2.0f;
        // Just one of the flags is set, so the test can find its exact byte and see that a
        // neighbouring one stays 0.
        human->m_HasRightHand = true;
        return human;
    }
}

TEST(ConstantBlob, AHumanAndItsTargetsInFieldOrder)
{
    PoisoningAllocator allocator;
    Human* human = ExampleHuman(allocator);
    const Bytes image = BlobImage(*human);
    const BlobDecoder blob{image, false, 4};
    // The human's own 416 bytes first, then the skeleton (256 bytes from 416), the pose (8, then
    // 3 x 48 at 16-aligned 688), the hands (60 each), the handle (64) and the colliders (2 x 80).
    EXPECT_EQ(416u, blob.Target(48));
    EXPECT_EQ(672u, blob.Target(52));
    // The pose's own array at 688 comes before the hands: a target is finished with everything
    // below it before the next field's target begins.
    EXPECT_EQ(688u, blob.Target(672 + 4));
    EXPECT_EQ(832u, blob.Target(56));
    EXPECT_EQ(892u, blob.Target(60));
    EXPECT_EQ(1u, blob.Word(64));
    // The second hand ends at 892 + 60 = 952, and the handle's 16-byte alignment moves it up to
    // 960.
    EXPECT_EQ(960u, blob.Target(68));
    EXPECT_EQ(2u, blob.Word(72));
    EXPECT_EQ(1024u, blob.Target(76));
    EXPECT_EQ(1184u, image.size());
    EXPECT_EQ(0xFFFFFFFFu, blob.Word(80));
    EXPECT_EQ(0u, blob.Word(84));
    EXPECT_EQ(1u, blob.Word(88));
    EXPECT_EQ(2.0f, blob.Float(380));
    EXPECT_EQ(1, image[413]);
    EXPECT_EQ(0, image[415]);
    // A hand is 15 indices of 4 bytes, so the last one lies 56 bytes in.
    EXPECT_EQ(14u, blob.Word(832 + 56));
    EXPECT_EQ(114u, blob.Word(892 + 56));
    EXPECT_EQ(0x1234u, blob.Word(960 + 52));
    // The second collider starts 80 bytes after the first, and the limit lies 72 bytes into it.
    EXPECT_EQ(3.5f, blob.Float(1024 + 80 + 72));
    // The wide image: 448 bytes of human, pointers of 8 bytes.
    const Bytes wide = BlobImage(*human, 0, 24);
    const BlobDecoder wideBlob{wide, false, 8};
    // Nothing before 48 depends on the pointer width, so the first pointer stays there. Four
    // pointers of 8 bytes move the handle count to 80, and that count with its own pointer puts
    // the collider count at 92.
    EXPECT_EQ(448u, wideBlob.Target(48));
    EXPECT_EQ(1u, wideBlob.Word(80));
    EXPECT_EQ(2u, wideBlob.Word(92));

    // A human without hands keeps null hands in the blob.
    Human* handless = CreateHuman(nullptr, nullptr, 0, 0, allocator);
    // With null objects and counts of 0 no target is appended, so the image is the 416 bytes of
    // the root alone.
    const Bytes bare = BlobImage(*handless);
    EXPECT_EQ(416u, bare.size());
    const BlobDecoder bareBlob{bare, false, 4};
    EXPECT_EQ(0u, bareBlob.Target(56));
    EXPECT_EQ(0u, bareBlob.Target(60));
}

TEST(ConstantBlob, ImagesAreTheSameBytesOnEveryBuild)
{
    PoisoningAllocator allocator;
    Human* human = ExampleHuman(allocator);
    struct Case
    {
        uint32_t flags;
        int platform;
        uint32_t size;
        // The checksum covers the whole image, padding included, so it catches changes in bytes
        // that the field checks above do not read. A deliberate change of layout or of
        // ExampleHuman's values means new checksums.
        uint32_t crc;
    };
    // Checksums of the images as the product writes them; the host build must write the same.
    const Case cases[] = {
        {0, kBlobTargetRunningPlayer, 1184, 2581112645u},
        {ConstantBlobWriter::kBigEndianFlag, kBlobTargetRunningPlayer, 1184, 1867286740u},
        {0, 24, 1232, 3321253136u},
    };
    for (const Case& c : cases)
    {
        const Bytes image = BlobImage(*human, c.flags, c.platform);
        // The wide size adds up as 448 for the human, 272 for the skeleton to 720, the pose from
        // 720 with its array at 736 to 880, the hands to 1000, the handle from 1008 to 1072 and
        // the colliders to 1232.
        EXPECT_EQ(c.size, image.size());
        EXPECT_EQ(c.crc, ComputeCRC32(image.data(), image.size())) << std::hex << c.flags << " " << c.platform;
    }
}

namespace
{
    // Two count and pointer pairs make a narrow root of 16 bytes: the counts at 0 and 8, the
    // pointers at 4 and 12. The order of the calls in Transfer fixes these offsets, and the tests
    // below rely on them.
    struct TwoArrays
    {
        uint32_t firstCount = 0;
        OffsetPtr<uint32_t> first;
        uint32_t secondCount = 0;
        OffsetPtr<uint32_t> second;
        static const char* GetTypeString() { return "TwoArrays"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferBlobOnly(firstCount, "firstCount", transfer);
            TransferBlobArray(first, firstCount, "first", transfer);
            TransferBlobOnly(secondCount, "secondCount", transfer);
            TransferBlobArray(second, secondCount, "second", transfer);
        }
    };

    // The extra 4 bytes per allocation give even an empty vector real storage, so a pointer can be
    // set while its count is 0.
    TwoArrays* MakeTwoArrays(AnimationAllocator& allocator, std::vector<uint32_t> a, std::vector<uint32_t> b)
    {
        TwoArrays* arrays = New<TwoArrays>(allocator);
        arrays->firstCount = uint32_t(a.size());
        arrays->first.Set(static_cast<uint32_t*>(allocator.Allocate(4 * a.size() + 4, 4)));
        memcpy(arrays->first.Get(), a.data(), 4 * a.size());
        arrays->secondCount = uint32_t(b.size());
        arrays->second.Set(static_cast<uint32_t*>(allocator.Allocate(4 * b.size() + 4, 4)));
        memcpy(arrays->second.Get(), b.data(), 4 * b.size());
        return arrays;
    }
}

TEST(ConstantBlob, ReduceCopyLeavesOneCopyOfEqualArrays)
{
    PoisoningAllocator allocator;
    TwoArrays* arrays = MakeTwoArrays(allocator, {5, 6, 7}, {5, 6, 7});
    // Without sharing the image is 16 bytes of root plus two arrays of 12.
    EXPECT_EQ(40u, BlobImage(*arrays).size());
    const Bytes reduced = BlobImage(*arrays, 0, kBlobTargetRunningPlayer, true);
    const BlobDecoder blob{reduced, false, 4};
    // One array of 12 bytes is gone, and both pointers lead to the copy at 16. Their stored
    // distances differ, 12 and 4, because each counts from its own field.
    EXPECT_EQ(28u, reduced.size());
    EXPECT_EQ(16u, blob.Target(4));
    EXPECT_EQ(16u, blob.Target(12));
    EXPECT_EQ(3u, blob.Word(8));
    EXPECT_EQ(7u, blob.Word(24));
}

TEST(ConstantBlob, ReduceCopyNeverSharesBytesThatAreStillToBeWritten)
{
    PoisoningAllocator allocator;
    // Two zeros match the root's own count and pointer before they are written: the first array
    // must keep bytes of its own.
    TwoArrays* arrays = MakeTwoArrays(allocator, {0, 0}, {1, 2});
    const Bytes reduced = BlobImage(*arrays, 0, kBlobTargetRunningPlayer, true);
    const BlobDecoder blob{reduced, false, 4};
    const uint32_t first = blob.Target(4);
    // The first array must lie behind the 16-byte root. Had it been matched with the zero bytes at
    // 8, writing the second count there later would have turned its first element from 0 into 2.
    EXPECT_GE(first, 16u);
    EXPECT_EQ(0u, blob.Word(first));
    EXPECT_EQ(0u, blob.Word(first + 4));
    EXPECT_EQ(2u, blob.Word(8));
    const uint32_t second = blob.Target(12);
    EXPECT_EQ(1u, blob.Word(second));
    EXPECT_EQ(2u, blob.Word(second + 4));
    // A later array equal to a finished one is still shared.
    TwoArrays* zeros = MakeTwoArrays(allocator, {0, 0}, {0, 0});
    const Bytes shared = BlobImage(*zeros, 0, kBlobTargetRunningPlayer, true);
    const BlobDecoder sharedBlob{shared, false, 4};
    EXPECT_EQ(sharedBlob.Target(4), sharedBlob.Target(12));
    // The root plus a single array of two words: 16 + 8.
    EXPECT_EQ(24u, shared.size());
}

TEST(ConstantBlob, NullPointersAndEmptyArraysAppendNothing)
{
    PoisoningAllocator allocator;
    // An empty array with a pointer that still holds something writes null.
    TwoArrays* arrays = MakeTwoArrays(allocator, {9}, {4, 4});
    // The pointer still leads to the 9, so null in the image shows that the count decides and not
    // the pointer.
    arrays->firstCount = 0;
    const Bytes image = BlobImage(*arrays);
    const BlobDecoder blob{image, false, 4};
    EXPECT_EQ(0u, blob.Target(4));
    // The second array starts right behind the root, which shows that the empty one took no space.
    EXPECT_EQ(16u, blob.Target(12));
    EXPECT_EQ(24u, image.size());
    // A null single-object pointer writes 0 and the next field follows in the same allocation.
    Human* human = CreateHuman(nullptr, nullptr, 0, 0, allocator);
    human->m_SkeletonPose.Set(AllocateSkeletonPose(*CreateSkeleton(1, 0, allocator), allocator));
    const Bytes humanImage = BlobImage(*human);
    const BlobDecoder humanBlob{humanImage, false, 4};
    EXPECT_EQ(0u, humanBlob.Target(48));
    EXPECT_EQ(416u, humanBlob.Target(52));
    // The pose's 8 bytes are padded to 16, so that its one 48-byte transform is aligned.
    EXPECT_EQ(416u + 16 + 48, humanImage.size());
}

TEST(ConstantBlobWriter, PushAlignsGrowsExactlyAndZeroFills)
{
    ConstantBlobWriter::Output blob(kMemTempAlloc);
    ConstantBlobWriter writer(blob, 0, kBlobTargetRunningPlayer);
    // A new writer already waits for a target, so the root gets its allocation in the same way as
    // the target of a pointer.
    EXPECT_TRUE(writer.IsPointeePending());
    // Every bit is set, so the check for zero bytes below proves that Push reserves space and does
    // not copy the source.
    const uint32_t value = 0xFFFFFFFFu;
    writer.Push(4, &value, 4);
    EXPECT_FALSE(writer.IsPointeePending());
    EXPECT_EQ(4u, blob.size());
    EXPECT_EQ(4u, blob.capacity());
    writer.Push(1, &value, 1);
    EXPECT_EQ(4u, writer.GetCurrentElement().offset);
    EXPECT_EQ(5u, blob.size());
    // Capacity equal to size after each Push shows that the buffer grows by exactly what is
    // needed, without spare room.
    EXPECT_EQ(5u, blob.capacity());
    // The arguments are size, source and alignment. From 5 the offset rounds up to 16, and 3 more
    // bytes give 19; the 11 skipped bytes must be zero as well.
    writer.Push(3, &value, 16);
    EXPECT_EQ(16u, writer.GetCurrentElement().offset);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&value), writer.GetCurrentElement().source);
    EXPECT_EQ(19u, blob.size());
    EXPECT_EQ(19u, blob.capacity());
    for (uint8_t byte : blob)
        EXPECT_EQ(0, byte);
    // Offsets are aligned relative to the buffer, so a 16-aligned offset is a 16-aligned address
    // only if the buffer itself starts on such a boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blob.data()) % 16);
    // One Pop for each of the three Push calls; the pending count must then be back at 0.
    writer.Pop();
    writer.Pop();
    writer.Pop();
    EXPECT_EQ(0u, writer.GetPendingElementCount());
    EXPECT_TRUE(writer.HasFourBytePointers());
    EXPECT_TRUE(ConstantBlobWriter::HasEightBytePointers(19));
    EXPECT_FALSE(ConstantBlobWriter::HasEightBytePointers(-2));
}

TEST(ConstantBlob, ACopiedBlobResolvesInsideTheCopy)
{
    PoisoningAllocator allocator;
    Human* human = ExampleHuman(allocator);
    uint32_t size = 0;
    Human* copy = CopyConstantBlob(*human, allocator, &size);
    // An assertion that ends the test, since the checks below read through the copy.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1184u, size);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(copy);
    // The end is excluded. A pointer that still led to the source human would fall outside, since
    // the copy is a single block of its own.
    const auto inside = [&](const void* p) { return p >= begin && p < begin + size; };
    EXPECT_TRUE(inside(copy->m_Skeleton.Get()));
    EXPECT_TRUE(inside(copy->m_Skeleton->m_AxesArray.Get()));
    EXPECT_TRUE(inside(copy->m_SkeletonPose->m_X.Get()));
    EXPECT_TRUE(inside(copy->m_RightHand.Get()));
    EXPECT_EQ(114, copy->m_RightHand->m_HandBoneIndex[14]);
    EXPECT_EQ(0xA1u, copy->m_Skeleton->m_ID[1]);
    // Node 2 has y = 0.25 x 2. Reading values through the copied pointers shows that they lead to
    // the right data, not merely to somewhere inside the block.
    EXPECT_EQ(0.5f, copy->m_SkeletonPose->m_X[2].t.y);
    EXPECT_EQ(3.5f, copy->m_ColliderArray[1].m_MaxLimitY);
}
