// Animation set bindings from real clips sharing curves: one rotation slot for a quaternion and an
// Euler curve, constant Transform values kept as constants unless a clip disagrees, int and
// object-reference slots in one group, the value layout, curve counts, and an empty set.
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr int32_t kTransformID = 4;
    constexpr int32_t kMonoBehaviourID = 114;
    constexpr int32_t kRendererID = 23;

    // The rotation order goes into customType, where the builder reads it for Euler curves.
    GenericBinding Transform(uint32_t path, uint32_t attribute, uint8_t order = 0)
    {
        return GenericBinding{path, attribute, 0, kTransformID, order, 0, 0};
    }

    // A clip whose first animatedCurves curves are dense and whose constants follow.
    void MakeClip(AnimationClip& clip, const std::vector<GenericBinding>& bindings, uint32_t animatedCurves, const std::vector<float>& constants)
    {
        // The clip data is allocated from the clip's own blob, so it lives as long as the clip
        // does.
        BlobAllocator& blob = clip.GetBlobAllocator();
        Clip* data = CreateClip(blob);
        // Only the count is set and there are no samples: building the set reads how many curves
        // come before the constants, not their values.
        data->m_DenseClip.m_CurveCount = animatedCurves;
        if (!constants.empty())
        {
            float* values = static_cast<float*>(blob.Allocate(constants.size() * sizeof(float), 4));
            for (size_t i = 0; i < constants.size(); ++i)
                values[i] = constants[i];
            data->m_ConstantClip.data.Set(values);
            data->m_ConstantClip.m_DataCount = uint32_t(constants.size());
        }
        // Without a muscle clip the builder would treat this clip as having no data and give it no
        // maps.
        clip.SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
        for (const GenericBinding& binding : bindings)
            clip.GetBindingConstant().genericBindings.push_back(binding);
    }

    // Curves of the first clip: quaternion 0 to 3, float 4, position 5 to 7. Curves of the second:
    // Euler 0 to 2, enum 3, object reference 4, position 5 to 7, scale 8 to 10. Both have 5 dense
    // curves, so their constants start at curve 5.
    struct TwoClips
    {
        AnimationClip first{kMemAnimation};
        AnimationClip second{kMemAnimation};
        // secondZ is the z of the second clip's position on 200. 3 agrees with the first clip and
        // keeps the position constant, while another value makes it varying.
        explicit TwoClips(float secondZ)
        {
            EnsureEngineClassesNumbered();
            // First: a quaternion on 100 and a float, dense; a constant position on 200.
            MakeClip(first, {Transform(100, kBindTransformRotation), GenericBinding{1, 500, 0, kRendererID, 0, 0, 0}, Transform(200, kBindTransformPosition)}, 5,
                {1, 2, 3});
            // Second: an Euler rotation (order 4) on 100, an enum of a script, an object reference,
            // dense; then a position on 200 and a scale on 300, constant.
            MakeClip(second, {Transform(100, kBindTransformEuler, 4), GenericBinding{2, 600, 0, kMonoBehaviourID, 0, 0, 1},
                                 GenericBinding{3, 700, 0, kRendererID, 0, 1, 0}, Transform(200, kBindTransformPosition), Transform(300, kBindTransformScale)},
                5, {1, 2, secondZ, 1, 1, 1});
        }
    };
}

TEST(AnimationSetBindings, ClipsSharingCurvesMergeIntoOneLayout)
{
    TwoClips clips(3.0f);
    // The null in the middle checks that a missing clip keeps its place, so the second clip is
    // still found at index 2.
    AnimationClip* list[] = {&clips.first, nullptr, &clips.second};
    BlobAllocator allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 3, allocator);
    ASSERT_NE(nullptr, set);

    // The clips hold 8 bindings, but they share the rotation on 100 and the position on 200, which
    // leaves 6 distinct values, 3 of them on Transforms.
    ASSERT_EQ(3u, set->transformBindingCount);
    EXPECT_EQ(1u, set->animatedTransformCount) << "the rotation varies; position and scale are constant in every clip";
    EXPECT_EQ(100u, set->transformBindings[0].path);
    EXPECT_EQ(200u, set->transformBindings[1].path);
    EXPECT_EQ(300u, set->transformBindings[2].path);
    // Three floats for the position and three for the scale, in the order of the constant
    // bindings. The rotation varies and adds none.
    ASSERT_EQ(6u, set->constantValueCount);
    const float constants[] = {1, 2, 3, 1, 1, 1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(constants[i], set->constantValues[i]) << i;
    ASSERT_EQ(1u, set->floatBindingCount);
    EXPECT_EQ(500u, set->floatBindings[0].attribute);
    ASSERT_EQ(1u, set->intBindingCount);
    ASSERT_EQ(1u, set->pptrBindingCount);

    const AnimationSet& table = *set->clipBindings;
    ASSERT_EQ(3u, table.m_ClipCount);
    EXPECT_EQ(nullptr, table.m_ClipArray[1].m_Binding.m_FloatIndex) << "a null clip keeps an empty entry";
    const ClipValueBinding& a = table.m_ClipArray[0].m_Binding;
    const ClipValueBinding& b = table.m_ClipArray[2].m_Binding;
    // The first clip fills the quaternion map and the second the Euler map, both at slot 0. The
    // unused form stays at -1 in each.
    EXPECT_EQ(0, a.m_QuaternionIndex[0]);
    EXPECT_EQ(-1, a.m_EulerIndex[0]);
    EXPECT_EQ(-1, b.m_QuaternionIndex[0]);
    EXPECT_EQ(0, b.m_EulerIndex[0]) << "the Euler curve fills the same rotation slot";
    EXPECT_EQ(4, b.m_RotationOrder[0]);
    // The float follows the four quaternion curves.
    EXPECT_EQ(4, a.m_FloatIndex[0]);
    EXPECT_EQ(-1, b.m_FloatIndex[0]);
    EXPECT_EQ(3, b.m_IntIndex[0]) << "the enum takes int slot 0";
    EXPECT_EQ(4, b.m_IntIndex[1]) << "the object reference comes after every int";
    EXPECT_EQ(0, b.m_IntIsPPtrCurve[0]);
    EXPECT_EQ(1, b.m_IntIsPPtrCurve[1]);
    // Constant values are mapped as well, with curve numbers that continue after the 5 dense ones.
    EXPECT_EQ(5, a.m_PositionIndex[0]);
    EXPECT_EQ(5, b.m_PositionIndex[0]);
    EXPECT_EQ(8, b.m_ScaleIndex[0]);
    EXPECT_EQ(4, table.m_ObjectReferenceStride);
    EXPECT_EQ(5u, set->clipCurveCounts[0]) << "the evaluation stops before the constants";
    EXPECT_EQ(5u, set->clipCurveCounts[2]);
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(set->clipCurveCounts[c], table.m_ClipArray[c].m_Reserved) << "the entry carries its clip's count to the clip playable, clip " << c;

    // Floats, ints, object references, then Transforms.
    const ValueArrayConstant& values = *table.m_ValuesConstant;
    ASSERT_EQ(6u, values.m_ValueCount);
    const uint32_t ids[] = {500, 600, 700, 100, 200, 300};
    const uint32_t types[] = {kValueTypeFloat, kValueTypeInt, kValueTypeInt, kValueTypeQuaternion, kValueTypePosition, kValueTypeScale};
    // Indices count within a type: the enum and the object reference are ints 0 and 1, while each
    // other type has a single value at 0.
    const uint32_t indices[] = {0, 0, 1, 0, 0, 0};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(ids[i], values.m_ValueArray[i].m_ID) << i;
        EXPECT_EQ(types[i], values.m_ValueArray[i].m_Type) << i;
        EXPECT_EQ(indices[i], values.m_ValueArray[i].m_Index) << i;
    }
    DestroyAnimationSetBindings(set, allocator);
}

TEST(AnimationSetBindings, AConstantThatOneClipChangesVariesAndGoesFirst)
{
    // 3.5 against the first clip's 3.0 is well over the tolerance, so the position on 200 becomes
    // varying although each clip holds it constant.
    TwoClips clips(3.5f);
    AnimationClip* list[] = {&clips.first, &clips.second};
    MemLabelAllocatorAdapter allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 2, allocator);
    ASSERT_NE(nullptr, set);
    // The rotation and the position. Among varying Transforms the attribute decides before the
    // path, so path 200 comes ahead of path 100.
    EXPECT_EQ(2u, set->animatedTransformCount);
    EXPECT_EQ(200u, set->transformBindings[0].path) << "varying positions before rotations";
    EXPECT_EQ(100u, set->transformBindings[1].path);
    EXPECT_EQ(300u, set->transformBindings[2].path) << "the constant scale last";
    // Only the scale on 300 is still constant, and the position's three floats are no longer
    // stored here.
    ASSERT_EQ(3u, set->constantValueCount);
    EXPECT_EQ(8u, set->clipCurveCounts[1]) << "the position now counts: its curves end at 8";
    DestroyAnimationSetBindings(set, allocator);
}

TEST(AnimationSetBindings, MuscleIndicesExtendTheCurveCountAndNoClipsGiveAnEmptySet)
{
    EnsureEngineClassesNumbered();
    AnimationClip clip(kMemAnimation);
    // The attribute is the name's hash built step by step, which has to equal the one the builder
    // computes in a single call. The clip has one dense curve and no constants.
    MakeClip(clip, {GenericBinding{1, CRC32Finish(CRC32Update(CRC32Init(), "GravityWeight", 13)), 0, kRendererID, 0, 0, 0}}, 1, {});
    // Beyond the root and motion channels, so this entry affects only the curve count: 120 + 1 =
    // 121, far above the single dense curve.
    clip.GetMuscleClip()->m_IndexArray[57] = 120;
    // Channel 3 is among the first 14, and curve 0 is a valid index, so this entry alone turns
    // root motion on.
    clip.GetMuscleClip()->m_IndexArray[3] = 0;
    AnimationClip* list[] = {&clip};
    BlobAllocator allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 1, allocator);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(121u, set->clipCurveCounts[0]);
    EXPECT_TRUE(set->clipBindings->m_HasRootMotion);
    // The clip's only float takes slot 0, and the gravity weight index refers to that slot.
    EXPECT_EQ(0, set->clipBindings->m_GravityWeightIndex);

    // An empty list still gives a set, not null, with no clips, no bindings and no gravity weight.
    AnimationSetBindings* empty = BuildAnimationSetBindings(dynamic_array<int32_t>(kMemDynamicArray), allocator);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->clipBindings->m_ClipCount);
    EXPECT_EQ(0u, empty->floatBindingCount + empty->transformBindingCount + empty->intBindingCount + empty->pptrBindingCount);
    EXPECT_EQ(-1, empty->clipBindings->m_GravityWeightIndex);
}

TEST(AnimationSetBindings, OnlyATransformsEulerAndQuaternionCurvesShareAValue)
{
    EnsureEngineClassesNumbered();
    // A renderer's floats whose name hashes equal the Transform's rotation (2) and Euler (4) codes
    // are two values, not one rotation.
    AnimationClip clip(kMemAnimation);
    // Both bindings have the same path and type, so the attribute alone separates them. Since they
    // are not Transform bindings, the Euler code is not turned into the rotation code, and each
    // hash stays its own value.
    MakeClip(clip, {GenericBinding{0, kBindTransformRotation, 0, kRendererID, 0, 0, 0}, GenericBinding{0, kBindTransformEuler, 0, kRendererID, 0, 0, 0}}, 2, {});
    AnimationClip* list[] = {&clip};
    BlobAllocator allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(list, 1, allocator);
    ASSERT_NE(nullptr, set);
    // Had the two codes been treated as one rotation, there would be a single value here.
    ASSERT_EQ(2u, set->floatBindingCount);
    EXPECT_EQ(uint32_t(kBindTransformRotation), set->floatBindings[0].attribute);
    EXPECT_EQ(uint32_t(kBindTransformEuler), set->floatBindings[1].attribute);
}
