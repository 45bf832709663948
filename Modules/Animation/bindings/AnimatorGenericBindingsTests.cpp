// Generic bindings on a real hierarchy: Transform slots bound by path hash with the root's slots,
// trailing constants dropped only while they equal the scene, a game object's active flag bound
// through the binding cache, default values read from the scene, values written back, and a
// destroyed target forgotten.
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Builds a small live hierarchy, Root with Hips and Prop below it and Spine below Hips, and
    // one clip that animates it, then checks how generic bindings attach to those objects. SetUp
    // makes the objects, and a test calls MakeSet to turn the clip into an AnimationSetBindings.
    // The test then creates AnimatorGenericBindings from that set and the root transform. Changes
    // to the scene before creation show up as dropped constants or default values, and writes
    // afterwards show up on the objects themselves.
    class GenericBindingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes before the objects are made, because the binding cache indexes its class
            // tables by runtime type index.
            EnsureEngineClassesNumbered();
            root = objects.MakeGameObject("Root");
            hips = objects.MakeGameObject("Hips", root);
            spine = objects.MakeGameObject("Spine", hips);
            prop = objects.MakeGameObject("Prop", root);
            hips->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        }
        void TearDown() override
        {
            // Runs before the fixture's members are destroyed, so the allocator that made the set
            // is still alive to free it.
            DestroyAnimationSetBindings(set, allocator);
        }

        // A clip animating the root's and the hips' positions, the spine's rotation and the prop's
        // active flag, with the prop's scale (1, 1, 1) constant.
        void MakeSet()
        {
            GenericBinding bindings[5];
            MakeTransformBinding("", kBindTransformPosition, bindings[0]);
            MakeTransformBinding("Hips", kBindTransformPosition, bindings[1]);
            MakeTransformBinding("Hips/Spine", kBindTransformRotation, bindings[2]);
            // The one binding here that is not a Transform slot, so the cache generates it from
            // names; type GameObject with m_IsActive is the pair BindCurve recognises as the
            // active flag.
            GetBindingCache()->GenerateBinding("Prop", &kTypeRecordGameObject, 0, "m_IsActive", false, bindings[3]);
            MakeTransformBinding("Prop", kBindTransformScale, bindings[4]);
            BlobAllocator& blob = clip.GetBlobAllocator();
            Clip* data = CreateClip(blob);
            // Two positions of 3 values, one rotation of 4 and one flag: 3 + 3 + 4 + 1 = 11. The
            // scale's 3 values are left to the constant clip.
            data->m_DenseClip.m_CurveCount = 11;
            float* constants = static_cast<float*>(blob.Allocate(12, 4));
            constants[0] = constants[1] = constants[2] = 1.0f;
            data->m_ConstantClip.data.Set(constants);
            data->m_ConstantClip.m_DataCount = 3;
            clip.SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
            // The order matters: the scale binding stays last so that its three values fall after
            // the 11 dense ones, where the constants are.
            for (const GenericBinding& binding : bindings)
                clip.GetBindingConstant().genericBindings.push_back(binding);
            AnimationClip* clips[] = {&clip};
            set = CreateAnimationSetBindings(clips, 1, allocator);
        }

        // Declared first, so it is built before the objects and the clip and destroyed after them.
        ScopedTestBindingCache cache;
        SceneObjects objects;
        GameObject *root = nullptr, *hips = nullptr, *spine = nullptr, *prop = nullptr;
        AnimationClip clip{kMemAnimation};
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        AnimationSetBindings* set = nullptr;
    };
}

TEST_F(GenericBindingsTest, TrailingConstantsAreDroppedOnlyWhileTheSceneAgrees)
{
    MakeSet();
    ASSERT_NE(nullptr, set);
    // Root position, Hips position, Spine rotation and Prop scale make four; the active flag is
    // not a Transform slot. The constant scale is not counted as animated, which leaves three.
    ASSERT_EQ(4u, set->transformBindingCount);
    ASSERT_EQ(3u, set->animatedTransformCount);
    struct Case
    {
        bool allow;
        float propScale;
        uint32_t kept;
        bool allMatch;
    };
    // Within 1e-5 of the constant the scene agrees; 2e-5 away it does not.
    for (const Case& c : {Case{false, 1.0f, 4, false}, Case{true, 1.0f, 3, true}, Case{true, 1.000005f, 3, true}, Case{true, 1.00002f, 4, false},
             Case{true, 2.0f, 4, false}})
    {
        SCOPED_TRACE(testing::Message() << c.allow << " " << c.propScale);
        // Set before the bindings are created, since creation is when the constants are compared
        // with the scene.
        prop->GetTransform()->SetLocalScale(Vector3f(c.propScale, c.propScale, c.propScale));
        AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root->GetTransform(), nullptr, c.allow, allocator);
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(c.kept, bindings->transformBoundCurveCount);
        EXPECT_EQ(c.allMatch, bindings->allConstantsMatch);
        // The root's position is the first Transform entry, hence slot 0; no binding rotates the
        // root, hence -1.
        EXPECT_EQ(0, bindings->rootPositionSlot);
        EXPECT_EQ(-1, bindings->rootRotationSlot);
        EXPECT_TRUE(HasRootTransformValues(*bindings, false));
        EXPECT_FALSE(HasRootTransformValues(*bindings, true));
        // With all four Transform entries kept the count is 5; with the scale dropped it is 4.
        EXPECT_EQ(c.kept + 1u, bindings->bindingValues->valueConstant->m_ValueCount) << "the float and the kept Transform entries";
        DestroyAnimatorGenericBindings(bindings, allocator);
    }
}

TEST_F(GenericBindingsTest, DefaultsComeFromTheSceneAndWritesReachTheObjects)
{
    MakeSet();
    // Dropping constants is disallowed here, so the prop's scale keeps entry 3, which is looked at
    // again after the prop is destroyed.
    AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root->GetTransform(), nullptr, false, allocator);
    ASSERT_NE(nullptr, bindings);
    ASSERT_EQ(1u, bindings->floatBoundCurveCount);
    EXPECT_EQ(kBindGameObjectActive, bindings->floatBoundCurves[0].bindType);
    const ValueArray& defaults = *bindings->bindingValues->defaultValues;
    // Positions in path order: the root's (hash 0) then the hips'.
    EXPECT_EQ(1.0f, defaults.m_PositionValues[1].y) << "the hips' local position";
    // The spine's rotation is the only quaternion bound, so it takes slot 0; an unrotated
    // transform has w = 1.
    EXPECT_EQ(1.0f, defaults.m_QuaternionValues[0].w);
    EXPECT_EQ(1.0f, defaults.m_FloatValues[0]) << "the prop is active";

    ValueArray* values = AllocateValueArray(*bindings->bindingValues->valueConstant, allocator);
    values->m_PositionValues[1] = float4{1, 2, 3, 0};
    // A unit quaternion, 0.36 + 0.64 = 1, so the y read back from the transform can be compared
    // directly.
    values->m_QuaternionValues[0] = float4{0, 0.6f, 0, 0.8f};
    values->m_FloatValues[0] = 0.0f;
    // The root is passed as the transform to skip, so position slot 0, which the test never fills,
    // does not reach it.
    WriteTransformValues(*bindings, *values, root->GetTransform(), 0);
    WriteFloatValues(*bindings, *values);
    EXPECT_EQ(Vector3f(1, 2, 3), hips->GetTransform()->GetLocalPosition());
    EXPECT_FLOAT_EQ(0.6f, spine->GetTransform()->GetLocalRotation().y);
    EXPECT_FALSE(prop->IsSelfActive());
    EXPECT_EQ(Vector3f(0, 0, 0), root->GetTransform()->GetLocalPosition()) << "the skipped transform stays";

    // The prop goes: its curves are forgotten and later writes pass it by.
    objects.Disown(prop->GetTransform());
    objects.Disown(prop);
    DestroyObjectImmediate(prop, false);
    EXPECT_EQ(nullptr, bindings->floatBoundCurves[0].targetObject);
    EXPECT_EQ(nullptr, bindings->transformBoundCurves[3].targetObject);
    // A value that would switch the prop on again; with the target forgotten, the write must not
    // touch the destroyed object.
    values->m_FloatValues[0] = 1.0f;
    WriteFloatValues(*bindings, *values);
    WriteTransformValues(*bindings, *values, nullptr, 0);
    FreeValueArray(values, allocator);
    DestroyAnimatorGenericBindings(bindings, allocator);
}
