// Tests of the clip's runtime constant in its stored forms and of the clip's hold of it: a
// constant with curves of every encoding round-trips through every transfer kind; a null clip is
// written as an empty one; the conversions of older layouts; the fixed counts of the stream; and
// the clip's constant lookup and length.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/ClipTestStreams.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

using namespace AnimationTransferTest;

namespace
{
    // The root object of the transfers: the constant is reached through an offset pointer, as a
    // nested record, so its tree paths begin with m_MuscleClip.data.
    struct ClipHolder
    {
        OffsetPtr<ClipMuscleConstant> m_MuscleClip;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_MuscleClip, "m_MuscleClip"); }
    };

    // Builds a constant whose fields differ from each other and mostly from zero, so that a
    // skipped or swapped field shows in the comparison. The constant, its arrays and the holder
    // come from the caller's allocator, which has to outlive them.
    ClipHolder* MakeHolder(AnimationAllocator& allocator)
    {
        Clip* clip = ClipTestStreams::MakeMixedClip(allocator);
        ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
        constant->m_StartTime = 0.25f;
        constant->m_StopTime = 1.5f;
        constant->m_CycleOffset = 0.125f;
        constant->m_LoopTime = true;
        constant->m_HeightFromFeet = true;
        constant->m_StartX.t = float3{1, 2, 3, 0};
        constant->m_AverageSpeed = float3{0.5f, 0, 1, 0};
        constant->m_DeltaPose.m_DoFArray[54] = 0.75f;
        constant->m_IndexArray[7] = 0;
        // The last of the 200 channels, as 54 above is the last of the 55 degrees of freedom: an
        // array cut short by one would lose these values.
        constant->m_IndexArray[199] = 8;
        for (uint32_t i = 0; i < constant->m_ValueArrayDeltaCount; ++i)
            constant->m_ValueArrayDelta[i] = ValueDelta{float(i), float(i) * 2};
        // Nine floats, one for each curve value of the mixed clip, which the test below counts as
        // 9.
        float* reference = static_cast<float*>(allocator.Allocate(sizeof(float) * 9, 4));
        for (uint32_t i = 0; i < 9; ++i)
            reference[i] = -float(i);
        // The pointer and its count are separate fields, and the array transfer takes its length
        // from the count, so both have to be set.
        constant->m_ValueArrayReferencePose.Set(reference);
        constant->m_ValueArrayReferencePoseCount = 9;
        ClipHolder* holder = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
        holder->m_MuscleClip.Set(constant);
        return holder;
    }
}

// Each round trip is compared with the original through its blob image, so one byte comparison
// covers all fields the blob kind writes, without listing them here.
TEST(ClipMuscleConstantTransfer, EveryKindGivesTheSameConstantBack)
{
    // Created before any transfer so that it hears every message; the last line of the test
    // expects none.
    LogTestCapture capture;
    BlobAllocator allocator(kMemAnimation);
    ClipHolder* original = MakeHolder(allocator);
    const Bytes stream = WriteStream(*original, &allocator);
    const Bytes image = BlobImage(*original->m_MuscleClip);
    ClipHolder* fromStream = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
    // Equal sizes mean that the read consumed the whole stream: a field read too short or too long
    // would leave the position off the end.
    EXPECT_EQ(stream.size(), ReadStream(*fromStream, stream, &allocator));
    EXPECT_EQ(image, BlobImage(*fromStream->m_MuscleClip));

    // Written and read with the opposite byte order, the values must come back the same, so the
    // image is still the native one.
    const Bytes swapped = WriteStream<StreamWriteTransferSwapped>(*original, &allocator);
    ClipHolder* fromSwapped = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
    ReadStream<StreamReadTransferSwapped>(*fromSwapped, swapped, &allocator);
    EXPECT_EQ(image, BlobImage(*fromSwapped->m_MuscleClip));

    TypeTree tree(kMemTypeTree);
    BuildTree(*original, tree);
    // One tree describes both streams, because byte order is not part of the layout; the swap is
    // requested by the option alone.
    for (bool swap : {false, true})
    {
        ClipHolder* fromTree = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
        ReadTypeTree(*fromTree, tree, swap ? swapped : stream, &allocator, swap ? uint32_t(kSwapEndianOption) : 0u);
        EXPECT_EQ(image, BlobImage(*fromTree->m_MuscleClip)) << swap;
    }
    // Blob images can agree while both miss the same field, so a few values are also checked
    // against the numbers set in MakeHolder and the mixed clip.
    const ClipMuscleConstant& read = *fromStream->m_MuscleClip;
    EXPECT_EQ(1.5f, read.m_StopTime);
    EXPECT_EQ(8, read.m_IndexArray[199]);
    EXPECT_EQ(9u, GetClipCurveCount(read));
    EXPECT_EQ(103.0f, read.m_Clip->m_ConstantClip.data[3]);

    // The sampled values agree.
    ClipMemory* memory = CreateClipMemory(*read.m_Clip, allocator);
    ClipOutput* output = CreateClipOutput(*read.m_Clip, allocator);
    // Each clip gets memory and output of its own, so that nothing kept from evaluating one can
    // influence the other.
    ClipMemory* originalMemory = CreateClipMemory(*original->m_MuscleClip->m_Clip, allocator);
    ClipOutput* originalOutput = CreateClipOutput(*original->m_MuscleClip->m_Clip, allocator);
    ClipInput input;
    input.m_Time = 0.45f;
    EvaluateClip(*read.m_Clip, input, *memory, *output);
    EvaluateClip(*original->m_MuscleClip->m_Clip, input, *originalMemory, *originalOutput);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(originalOutput->m_Values[i], output->m_Values[i]) << i;

    // The data node under an offset pointer is the record pointed to, and it is this node that
    // carries the constant's version.
    const TypeTreeNode* muscle = TypeTreeNodeAt(FindTypeTreeNodeByPath(tree.Root(), "m_MuscleClip.data"));
    EXPECT_EQ(3, muscle->m_Version);
    // The data after m_StreamedClip is the member of that name and not a pointer's node;
    // Array.data then stands for one element. m_DenseClip in the next path is held by value, so
    // its members follow directly.
    EXPECT_FALSE(FindTypeTreeNodeByPath(tree.Root(), "m_MuscleClip.data.m_Clip.data.m_StreamedClip.data.Array.data").IsNull());
    EXPECT_FALSE(FindTypeTreeNodeByPath(tree.Root(), "m_MuscleClip.data.m_Clip.data.m_DenseClip.m_SampleArray").IsNull());
    EXPECT_FALSE(FindTypeTreeNodeByPath(tree.Root(), "m_MuscleClip.data.m_ValueArrayDelta.Array.data.m_Stop").IsNull());
    EXPECT_EQ("staticvector", std::string(TypeTreeTypeName(FindTypeTreeNodeByPath(tree.Root(), "m_MuscleClip.data.m_IndexArray"))));
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;
}

// A constant without a clip is written with an empty one and points to it afterwards; the stream
// always holds the fixed counts 4, 20, 20, 55, 21 and 200.
TEST(ClipMuscleConstantTransfer, NullClipAndFixedCounts)
{
    BlobAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    EXPECT_TRUE(constant->m_Clip.IsNull());
    ClipHolder* holder = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
    holder->m_MuscleClip.Set(constant);
    // The allocator is handed to the write because the empty clip is created from it and then
    // belongs to the constant.
    const Bytes bytes = WriteStream(*holder, &allocator);
    // Fatal on failure, since the next lines dereference the clip.
    ASSERT_FALSE(constant->m_Clip.IsNull());
    EXPECT_EQ(0u, GetTotalCurveCount(*constant->m_Clip));
    EXPECT_FALSE(constant->m_Clip->m_Binding.IsNull());

    // Pose: 40 + 12 + 16, 4 goals of 64, two hands of 40 + 4 + 80 + 16, 4 + 220, 4 + 21 x 12; four
    // transforms, a float3; the clip's 40 bytes of counts and scalars; six floats; 4 + 800; two
    // empty arrays; eleven flags and one byte of padding.
    const size_t pose = 68 + 4 + 4 * 64 + 2 * (40 + 4 + 80 + 16) + 4 + 55 * 4 + 4 + 21 * 12;
    // The pose is 1088 bytes, and 1088 + 160 + 12 + 36 + 24 + 4 + 800 + 8 + 12 makes 2144. Of the
    // clip's 36 bytes, 32 are the minimum sizes of its three encodings. Any field added to or
    // dropped from the stored form changes this sum.
    const size_t expected = pose + 4 * 40 + 12 + 36 + 24 + 4 + 800 + 8 + 12;
    EXPECT_EQ(expected, bytes.size());
    uint32_t goalCount = 0;
    // The pose's first three parts take 40 + 12 + 16 = 68 bytes, so the goal count is the next
    // value in the stream.
    memcpy(&goalCount, bytes.data() + 68, 4);
    EXPECT_EQ(4u, goalCount);
    uint32_t indexCount = 0;
    // The same terms as in the expected size, up to the six floats: offset 1320, where the index
    // array's count stands.
    memcpy(&indexCount, bytes.data() + pose + 4 * 40 + 12 + 36 + 24, 4);
    EXPECT_EQ(200u, indexCount);
}

namespace
{
    // Older layouts: version 2 (channels before three were inserted), version 1 (no loop time).
    struct StoredMuscleClip
    {
        // Static because Transfer reads it for whichever object is being handled; each case must
        // set it before the tree is built and the stream written.
        static inline int version = 2;
        int32_t indices[200];
        // The two flags are opposite, so a true m_LoopTime after the read can only have been
        // copied from m_LoopBlend.
        bool loopTime = false;
        bool loopBlend = true;
        // Type and member names equal those of the runtime constant, so the tree built from this
        // struct describes a stored ClipMuscleConstant with most members absent.
        static const char* GetTypeString() { return "ClipMuscleConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            TransferStaticArray(indices, "m_IndexArray", transfer);
            transfer.Transfer(loopTime, "m_LoopTime");
            transfer.Transfer(loopBlend, "m_LoopBlend");
            transfer.Align();
        }
    };
    struct StoredHolder
    {
        OffsetPtr<StoredMuscleClip> m_MuscleClip;
        static const char* GetTypeString() { return "Holder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_MuscleClip, "m_MuscleClip"); }
    };
}

TEST(ClipMuscleConstantTransfer, OlderLayoutsAreConverted)
{
    struct Case
    {
        int version;
        bool shifted;
        bool loopTime;
    };
    // Version 1 gets both conversions, version 2 only the channel shift, and version 3 is read as
    // it stands.
    const Case cases[] = {{1, true, true}, {2, true, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        BlobAllocator allocator(kMemAnimation);
        StoredMuscleClip* stored = new (allocator.Allocate(sizeof(StoredMuscleClip), 4)) StoredMuscleClip();
        StoredMuscleClip::version = c.version;
        // Each slot holds its own number, so a value read back tells which slot it came from.
        for (int32_t i = 0; i < 200; ++i)
            stored->indices[i] = i;
        StoredHolder* holder = new (allocator.Allocate(sizeof(StoredHolder), 4)) StoredHolder();
        holder->m_MuscleClip.Set(stored);
        TypeTree tree(kMemTypeTree);
        BuildTree(*holder, tree);
        const Bytes bytes = WriteStream(*holder, &allocator);
        ClipHolder* read = new (allocator.Allocate(sizeof(ClipHolder), 4)) ClipHolder();
        ReadTypeTree(*read, tree, bytes, &allocator);
        ASSERT_FALSE(read->m_MuscleClip.IsNull());
        const ClipMuscleConstant& constant = *read->m_MuscleClip;
        // Slots up to 50 are untouched by the shift. In the older versions 48 to 50 therefore
        // appear twice, here and again in 51 to 53, while the last slot holds 196.
        for (int32_t i = 0; i <= 50; ++i)
            EXPECT_EQ(i, constant.m_IndexArray[i]);
        for (int32_t i = 51; i < 200; ++i)
            EXPECT_EQ(c.shifted ? i - 3 : i, constant.m_IndexArray[i]) << i;
        EXPECT_EQ(c.loopTime, constant.m_LoopTime);
        EXPECT_TRUE(constant.m_LoopBlend);
        EXPECT_TRUE(constant.m_Clip.IsNull()) << "no clip node stored: none created";
        EXPECT_EQ(1.0f, constant.m_StopTime) << "absent fields keep their defaults";
    }
}

TEST(AnimationClip, MuscleClipAndLength)
{
    AnimationClip clip(kMemAnimation);
    EXPECT_EQ(nullptr, clip.GetMuscleClip());
    float start = -1.0f, stop = -1.0f;
    // Starting both at -1 shows that GetRange really writes its outputs, since the expected values
    // are 0.
    clip.GetRange(start, stop);
    EXPECT_EQ(0.0f, start) << "a clip never loaded keeps its initial range";
    EXPECT_EQ(0.0f, stop);
    clip.OnLoaded();
    EXPECT_EQ(1.0f, clip.GetLength()) << "no content: the range (0, 1)";
    EXPECT_EQ(0.0f, clip.GetAverageDuration());

    BlobAllocator& blob = clip.GetBlobAllocator();
    // The constant is carved from the clip's own allocator, which is why releasing the compiled
    // data at the end also leaves that allocator without blocks.
    ClipMuscleConstant* constant = CreateClipMuscleConstant(CreateClip(blob), blob);
    constant->m_StartTime = 0.5f;
    constant->m_StopTime = 2.0f;
    clip.SetMuscleClip(constant, 0);
    EXPECT_EQ(nullptr, clip.GetMuscleClip()) << "a constant of size 0 is no runtime data";
    clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
    EXPECT_EQ(constant, clip.GetMuscleClip());
    EXPECT_EQ(2.0f, clip.GetLength()) << "the stop of the range, not stop minus start";
    // The duration is stop minus start, 2.0 - 0.5, unlike the length above.
    EXPECT_EQ(1.5f, clip.GetAverageDuration());
    clip.SetLegacy(true);
    EXPECT_EQ(2.0f, clip.GetLength()) << "the legacy flag leaves the cached range alone";
    // The range is worked out again only here, which is when the legacy flag set earlier takes
    // effect and the length falls back to 1.
    clip.OnLoaded();
    EXPECT_EQ(1.0f, clip.GetLength()) << "a legacy clip ignores its constant's times";
    clip.ReleaseCompiledData();
    EXPECT_EQ(nullptr, clip.GetMuscleClip());
    EXPECT_EQ(0u, blob.GetBlockCount());
}
