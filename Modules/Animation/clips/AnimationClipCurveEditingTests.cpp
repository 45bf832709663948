// Run-time curve edits of legacy clips: routing to the transform lists, merging components,
// removals by whole names only, float records matched on all four names, and the messages.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
AnimationCurve TwoKeys(float t0, float v0, float t1, float v1)
{
    AnimationCurve curve(kMemAnimation);
    curve.AddKey(Keyframe(t0, v0));
    curve.AddKey(Keyframe(t1, v1));
    return curve;
}

EngineString Text(const char* text)
{
    return EngineString(text, kMemTempAlloc);
}

// Joins the captured entries so that a test can search for a message without depending on which
// entry holds it.
std::string Messages(const LogTestCapture& capture)
{
    std::string all;
    for (const auto& entry : capture.listened)
        all += entry.text + std::string("\n");
    return all;
}

// Follows two component curves into one position record, then checks the defaults of a scale
// record and reads a component back.
TEST(AnimationClipCurveEditing, ComponentsMergeIntoOneRecordPerPath)
{
    // The class tests need the numbered registry.
    EnsureTransformClasses();
    AnimationClip clip(kMemAnimation);
    clip.SetLegacy(true);
    const AnimationCurve x = TwoKeys(0, 1, 1, 2);
    // The key times differ from those of x on purpose: 0 and 1 joined with 0.5 and 2 give 0, 0.5,
    // 1 and 2, the four keys expected below.
    const AnimationCurve y = TwoKeys(0.5f, 5, 2, 6);
    clip.SetCurve(Text("Hips"), &kTypeRecordTransform, 0, Text("m_LocalPosition.x"), &x, true);
    // Uses the other spelling of the property, so the single record also shows that both spellings
    // reach the same list.
    clip.SetCurve(Text("Hips"), &kTypeRecordTransform, 0, Text("localPosition.y"), &y, true);
    ASSERT_EQ(1u, clip.GetPositionCurves().size());
    EXPECT_EQ(4, clip.GetPositionCurves()[0].curve.GetKeyCount()) << "keys at the union of both curves' times";

    const AnimationCurve z = TwoKeys(0, 3, 1, 4);
    clip.SetCurve(Text("Spine"), &kTypeRecordTransform, 0, Text("localScale.z"), &z, true);
    ASSERT_EQ(1u, clip.GetScaleCurves().size());
    const Vector3f first = clip.GetScaleCurves()[0].curve.GetKey(0).value;
    // No x or y curve was given for "Spine", so both come from the scale default of 1; z is the
    // first key of the curve that was set.
    EXPECT_EQ(1.0f, first.x);
    EXPECT_EQ(1.0f, first.y);
    EXPECT_EQ(3.0f, first.z);

    AnimationCurve out(kMemTempAlloc);
    ASSERT_TRUE(clip.ExtractCurve(Text("Hips"), &kTypeRecordTransform, 0, Text("m_LocalPosition.x"), out));
    // The curve put in had two keys, but the components of a vector curve share their key times,
    // so x comes back with a key at each of the four.
    EXPECT_EQ(4, out.GetKeyCount());
}

// Table test: each row makes one SetCurve call on a new clip and states the message and the number
// of records left in three lists.
TEST(AnimationClipCurveEditing, RoutingMessagesAndRemovals)
{
    // The class tests need the numbered registry.
    EnsureTransformClasses();
    const AnimationCurve curve = TwoKeys(0, 0, 1, 1);
    const struct
    {
        const char* name;
        bool legacy;
        const TypeRecord* type;
        const char* property;
        bool remove;
        // Null means that the call must log nothing at all, not just that the text is not checked.
        const char* message;
        // Record counts after the call. The upper-case row expects one rotation because the path's
        // record is added before the component is checked; the RectTransform row expects a float
        // curve because position routing wants exactly Transform.
        size_t rotations, positions, floats;
    } cases[] = {
        {"non-legacy clip", false, &kTypeRecordTransform, "m_LocalPosition.x", false, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", 0, 0, 0},
        {"no class", true, nullptr, "m_LocalPosition.x", false, "Can't assign curve because the type does not inherit from Object.", 0, 0, 0},
        {"upper-case component", true, &kTypeRecordTransform, "m_LocalRotation.X", false,
            "Can't assign curve because m_LocalRotation.X is not a valid Transform property.", 1, 0, 0},
        {"position on a derived class is a float curve", true, &kTypeRecordRectTransform, "m_LocalPosition.x", false, nullptr, 0, 0, 1},
        {"other transform property is a float curve", true, &kTypeRecordTransform, "m_Foo", false, nullptr, 0, 0, 1},
        {"partial rotation removal", true, &kTypeRecordTransform, "m_LocalRotation.x", true,
            "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve with m_LocalRotation.", 0, 0, 0},
        {"partial position removal", true, &kTypeRecordTransform, "m_LocalPosition.y", true,
            "Can't remove individual position animation curve m_LocalPosition.y you must remove the entire animation curve with m_LocalPosition.", 0, 0, 0},
        {"whole removal without a record", true, &kTypeRecordTransform, "m_LocalRotation", true, nullptr, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A clip of its own for each row keeps the counts independent of the rows before it.
        AnimationClip clip(kMemAnimation);
        clip.SetLegacy(c.legacy);
        LogTestCapture capture;
        // A null curve is how SetCurve is asked to remove, so the remove flag only decides which
        // pointer is passed.
        clip.SetCurve(Text("P"), c.type, 0, Text(c.property), c.remove ? nullptr : &curve, true);
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, Messages(capture).find(c.message)) << c.name << ": " << Messages(capture);
        else
            EXPECT_TRUE(capture.listened.empty()) << c.name << ": " << Messages(capture);
        EXPECT_EQ(c.rotations, clip.GetRotationCurves().size()) << c.name;
        EXPECT_EQ(c.positions, clip.GetPositionCurves().size()) << c.name;
        EXPECT_EQ(c.floats, clip.GetFloatCurves().size()) << c.name;
    }
}

// Covers the script id as part of a float record's identity, then the clearing of a transform
// list.
TEST(AnimationClipCurveEditing, AFloatRecordIsRemovedOnlyWhenAllFourNamesMatch)
{
    // The class tests need the numbered registry.
    EnsureTransformClasses();
    AnimationClip clip(kMemAnimation);
    clip.SetLegacy(true);
    const AnimationCurve curve = TwoKeys(0, 0, 1, 1);
    clip.SetCurve(Text("P"), &kTypeRecordMonoBehaviour, 5, Text("speed"), &curve, true);
    // Path, class and property match the stored record and only the script id differs, 6 against
    // 5, so nothing may be erased.
    clip.SetCurve(Text("P"), &kTypeRecordMonoBehaviour, 6, Text("speed"), nullptr, true);
    EXPECT_EQ(1u, clip.GetFloatCurves().size()) << "another script";
    // The same call with id 5 matches in full and empties the list.
    clip.SetCurve(Text("P"), &kTypeRecordMonoBehaviour, 5, Text("speed"), nullptr, true);
    EXPECT_TRUE(clip.GetFloatCurves().empty());

    // Puts a record into a transform list first, so that the check after ClearCurves does not pass
    // on a list that was empty anyway.
    clip.SetCurve(Text("P"), &kTypeRecordTransform, 0, Text("m_LocalPosition.x"), &curve, true);
    clip.ClearCurves();
    EXPECT_TRUE(clip.GetPositionCurves().empty());
}
}
