// RectTransform: rectangles and local positions from anchors and pivots, approximate setters, the
// dimension messages, taking over foreign moves, sprite fitting, removal, storage and re-parenting.
#include "Runtime/Scene/RectTransform.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Steps to neighbouring floats toward a large positive number, so a negative start moves
    // closer to zero.
    float StepUlps(float value, int steps)
    {
        for (int i = 0; i < steps; ++i)
            value = std::nextafter(value, 1e30f);
        return value;
    }

    // Compares with the float tolerance of the test library, since pivots and fractions bring in
    // rounding that the tests do not care about.
    void ExpectRect(const Rectf& expected, const Rectf& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.width, actual.width);
        EXPECT_FLOAT_EQ(expected.height, actual.height);
    }

    // The class and its change systems for the length of one test: other tests' doubles answer
    // as this class without being one. Declared before the objects, so it ends after them.
    struct RectTransformClassScope
    {
        RectTransformClassScope()
        {
            // Comes before the class initialisation, which registers a change system only if its
            // dispatcher exists.
            EnsureTransformClasses();
            owns = RectTransform::GetPositionChangeSystem() == -1;
            if (owns)
                RectTransform::InitializeClass();
        }
        ~RectTransformClassScope()
        {
            // A class that was already initialised before this scope is left running for whoever
            // set it up.
            if (owns)
                RectTransform::CleanupClass();
        }
        bool owns = false;
    };

    class RectTransformTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureTransformClasses();
            // Drops marks left for any system by earlier tests or by the setup, so a set bit comes
            // from the test itself.
            GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        }
        void TearDown() override
        {
            // The providers are process-wide. They are removed here, while the fixture's objects
            // still exist, so that neither their destruction nor a later test calls into this
            // test's lambdas.
            SetSpriteFitProvider(nullptr);
            SetReapplyDrivenPropertiesProvider(nullptr);
            GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        }


        // A game object whose transform is a rect transform, with a recorder tagged by name.
        RectTransform* MakeRect(const char* name, Transform* parent = nullptr)
        {
            GameObject* gameObject = m_Objects.Make<GameObject>();
            gameObject->SetName(name);
            RectTransform* rect = m_Objects.Make<RectTransform>();
            gameObject->AddComponentInternal(rect);
            // Attached before parenting or loading, so messages from those steps are recorded too;
            // tests that check messages clear the log once their objects are built.
            m_Objects.AddRecorder(gameObject, name);
            if (parent != nullptr)
                Transform::SetParent(rect, parent, Transform::kLocalPositionStays);
            else
                rect->OnLoaded();
            return rect;
        }
        Transform* MakePlain(const char* name)
        {
            // Gives a parent that is not a rect transform, for the case where the parent rectangle
            // counts as empty.
            GameObject* gameObject = m_Objects.MakeGameObject(name, nullptr, false);
            gameObject->GetTransform()->OnLoaded();
            return gameObject->GetTransform();
        }

        RectTransformClassScope m_Class;
        SceneObjects m_Objects;
    };
}

TEST(RectTransformApproximateEquality, ComparesWithinTenUnitsInTheLastPlace)
{
    // Ten steps is the last accepted distance and eleven the first rejected one, checked on both
    // sides of zero. The two tiny values are only two steps apart but differ in sign, which makes
    // them unequal.
    struct Case
    {
        float a;
        float b;
        bool equal;
    };
    const Case cases[] = {
        {1.0f, StepUlps(1.0f, 10), true},
        {1.0f, StepUlps(1.0f, 11), false},
        {-1.0f, StepUlps(-1.0f, 10), true},
        {-1.0f, StepUlps(-1.0f, 11), false},
        {0.0f, -0.0f, true},
        {1e-45f, -1e-45f, false},
        {100.0f, 100.0f, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, RectValuesApproximatelyEqual(c.a, c.b)) << c.a << " " << c.b;
        // The comparison has to be symmetric, so each pair is also tried the other way round.
        EXPECT_EQ(c.equal, RectValuesApproximatelyEqual(c.b, c.a)) << c.b << " " << c.a;
    }
}

TEST_F(RectTransformTest, WithoutRectParentTheInitialRectIsCentredOnThePivot)
{
    Transform* plain = MakePlain("plain");
    // No parent and a plain parent must behave alike, because both supply an empty rectangle at
    // the origin.
    const Transform* parents[] = {nullptr, plain};
    for (const Transform* parent : parents)
    {
        RectTransform* rect = MakeRect("rect", const_cast<Transform*>(parent));
        rect->SetAnchoredPosition(Vector2f(7.0f, -3.0f));
        // The anchor points coincide, so the size is the initial size delta of 100 and the corner
        // is -0.5 * 100 = -50. Moving the object does not affect its rectangle.
        ExpectRect(Rectf(-50.0f, -50.0f, 100.0f, 100.0f), rect->GetRect());
        // With both anchor points at the origin the local position equals the anchored position.
        EXPECT_EQ(Vector3f(7.0f, -3.0f, 0.0f), rect->GetLocalPosition());
    }
}

TEST_F(RectTransformTest, RectAndLocalPositionFollowAnchorsPivotAndParentRect)
{
    // In the third case the anchors sit at the parent's lower corner (-200, -100), and an anchored
    // position of (10, 20) with a zero pivot gives (-190, -80). In the last case they sit at the
    // upper corner, so an anchored position of zero leaves the object at (200, 100).
    struct Case
    {
        Vector2f anchorMin, anchorMax, pivot, sizeDelta, anchored;
        Rectf rect;
        Vector2f localPosition;
    };
    // Parent rect (-200, -100, 400, 200) in every case.
    const Case cases[] = {
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -100, 400, 200}, {0, 0}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {12, -4}, {-200, -100, 400, 200}, {12, -4}},
        {{0, 0}, {0, 0}, {0, 0}, {30, 40}, {10, 20}, {0, 0, 30, 40}, {-190, -80}},
        {{0.25f, 0.5f}, {0.75f, 1}, {1, 0}, {10, -20}, {5, 5}, {-210, 0, 210, 80}, {105, 5}},
        {{1, 1}, {1, 1}, {0.5f, 0.5f}, {100, 100}, {0, 0}, {-50, -50, 100, 100}, {200, 100}},
    };
    RectTransform* parent = MakeRect("parent");
    // With the initial centred pivot and no rect parent, this size gives the parent rectangle that
    // the expected values are based on.
    parent->SetSizeDelta(Vector2f(400.0f, 200.0f));
    for (const Case& c : cases)
    {
        // Each case gets a new child, so values set by the previous case cannot leak into it.
        RectTransform* rect = MakeRect("child", parent);
        rect->SetAnchorMin(c.anchorMin);
        rect->SetAnchorMax(c.anchorMax);
        rect->SetPivot(c.pivot);
        rect->SetSizeDelta(c.sizeDelta);
        rect->SetAnchoredPosition(c.anchored);
        ExpectRect(c.rect, rect->GetRect());
        const Vector3f local = rect->GetLocalPosition();
        EXPECT_FLOAT_EQ(c.localPosition.x, local.x);
        EXPECT_FLOAT_EQ(c.localPosition.y, local.y);
        // Depth plays no part in the layout and must come through untouched.
        EXPECT_EQ(0.0f, local.z);
    }
}

TEST_F(RectTransformTest, SetterIgnoresValuesWithinTenUnitsInTheLastPlace)
{
    RecordingMessages messages({&kRectTransformDimensionsChange});
    RectTransform* rect = MakeRect("rect");
    rect->GetRect();
    // Creating the object may already have sent messages; only those from the setters below are of
    // interest.
    SceneTestLog().clear();

    rect->SetSizeDelta(Vector2f(StepUlps(100.0f, 5), 100.0f));
    // An exact comparison, because the point is that the nearly equal value was dropped and not
    // stored.
    EXPECT_EQ(100.0f, rect->GetSizeDelta().x);
    rect->SetAnchorMin(Vector2f(StepUlps(0.5f, 5), 0.5f));
    EXPECT_EQ(0.5f, rect->GetAnchorMin().x);
    EXPECT_TRUE(SceneTestLog().empty());

    // One step past the tolerance, measured from the stored 100 and not from the ignored value
    // above. The rectangle comparison is exact, so even this tiny growth counts as a change and
    // sends one message.
    rect->SetSizeDelta(Vector2f(StepUlps(100.0f, 11), 100.0f));
    EXPECT_EQ(StepUlps(100.0f, 11), rect->GetSizeDelta().x);
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange rect"}), SceneTestLog());
}

TEST_F(RectTransformTest, DimensionMessagesReachDeepestChangedChildrenFirstAndSkipUnchanged)
{
    RecordingMessages messages({&kRectTransformDimensionsChange});
    RectTransform* parent = MakeRect("parent");
    RectTransform* stretched = MakeRect("stretched", parent);
    // Anchors at opposite corners with a zero size delta make the rectangle copy the parent's.
    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    stretched->SetSizeDelta(Vector2f(0, 0));
    RectTransform* grandchild = MakeRect("grandchild", stretched);
    grandchild->SetAnchorMin(Vector2f(0, 0));
    grandchild->SetAnchorMax(Vector2f(1, 1));
    grandchild->SetSizeDelta(Vector2f(0, 0));
    // Both anchors at one point: the parent's size does not reach its rectangle.
    RectTransform* fixed = MakeRect("fixed", parent);
    // Stretches with its parent, so it would change only if the update went on below the unchanged
    // rectangle; its absence from the log shows that the walk stopped there.
    RectTransform* underFixed = MakeRect("underFixed", fixed);
    underFixed->SetAnchorMin(Vector2f(0, 0));
    underFixed->SetAnchorMax(Vector2f(1, 1));
    SceneTestLog().clear();

    parent->SetSizeDelta(Vector2f(300.0f, 100.0f));
    // Children are finished before their parent reports, so the log runs from the bottom up.
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange grandchild", "OnRectTransformDimensionsChange stretched",
                  "OnRectTransformDimensionsChange parent"}),
        SceneTestLog());
    // The new parent size travels through two stretched levels: half of 300 by 100 on each side of
    // the pivot.
    ExpectRect(Rectf(-150.0f, -50.0f, 300.0f, 100.0f), grandchild->GetRect());
    ExpectRect(Rectf(-50.0f, -50.0f, 100.0f, 100.0f), fixed->GetRect());
}

TEST_F(RectTransformTest, MovingTheLocalPositionIsTakenOverAsAnchoredPosition)
{
    RectTransform* parent = MakeRect("parent");
    RectTransform* rect = MakeRect("rect", parent);
    // With a zero pivot the span between the anchors adds nothing to the position, although the
    // anchors are apart.
    rect->SetPivot(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    // Goes through the base transform and not through the anchored position, so it counts as a
    // foreign move.
    rect->SetLocalPosition(Vector3f(30.0f, 40.0f, 5.0f));
    // A0 = (0, 0) of the parent rect (-50, -50, 100, 100) plus nothing from the pivot.
    EXPECT_EQ(Vector2f(30.0f, 40.0f), rect->GetAnchoredPosition());

    // The read above has already taken the move over, so this recompute arrives at the same place
    // and does not send the object back to its earlier position.
    rect->SetSizeDelta(Vector2f(10.0f, 10.0f));
    EXPECT_EQ(Vector3f(30.0f, 40.0f, 5.0f), rect->GetLocalPosition());
    rect->SetAnchoredPosition(Vector2f(1.0f, 2.0f));
    // Only x and y come from the anchored position; the depth of 5 set earlier stays.
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 5.0f), rect->GetLocalPosition());
}

TEST_F(RectTransformTest, OwnRecomputeDoesNotCountAsForeignMove)
{
    RectTransform* rect = MakeRect("rect");
    // Creating the object may leave its position marked, which would hide what the next write
    // does.
    GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    rect->SetAnchoredPosition(Vector2f(3.0f, 4.0f));
    const uint64_t bit = TransformChangeDispatch::SystemBit(RectTransform::GetPositionChangeSystem());
    // If the class's own write set this bit, the next read would take it for a foreign move and
    // derive the anchored position again.
    EXPECT_EQ(0u, rect->GetHierarchy()->m_ChangedMasks[rect->GetSlot()] & bit);
    // The counter-check: the same system does see a position set from outside, so the zero above
    // is not due to a missing registration.
    rect->SetLocalPosition(Vector3f(9.0f, 9.0f, 0.0f));
    EXPECT_EQ(bit, rect->GetHierarchy()->m_ChangedMasks[rect->GetSlot()] & bit);
}

TEST_F(RectTransformTest, ForceUpdateTakesOverEveryForeignMove)
{
    RectTransform* parent = MakeRect("parent");
    RectTransform* child = MakeRect("child", parent);
    RectTransform* other = MakeRect("other");
    GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
    // Parent and child share a hierarchy while the third object has its own, which covers both the
    // ordering inside a hierarchy and the step from one to another.
    parent->SetLocalPosition(Vector3f(5.0f, 6.0f, 0.0f));
    child->SetLocalPosition(Vector3f(-1.0f, 2.0f, 0.0f));
    other->SetLocalPosition(Vector3f(8.0f, 0.0f, 0.0f));

    RectTransform::ForceUpdateRectTransforms();
    const uint64_t bit = TransformChangeDispatch::SystemBit(RectTransform::GetPositionChangeSystem());
    // Checked before the getters, since those take over pending moves themselves. With the bits
    // already clear, the values read below must come from the forced update.
    for (RectTransform* rect : {parent, child, other})
        EXPECT_EQ(0u, rect->GetHierarchy()->m_ChangedMasks[rect->GetSlot()] & bit);
    EXPECT_EQ(Vector2f(5.0f, 6.0f), parent->GetAnchoredPosition());
    // Moving the parent does not change its rectangle, so the child is not refitted and its own
    // move is kept.
    EXPECT_EQ(Vector2f(-1.0f, 2.0f), child->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(8.0f, 0.0f), other->GetAnchoredPosition());
}

TEST_F(RectTransformTest, FitToSpriteTakesSizeAndPivotFromTheSprite)
{
    // In the first case 64 by 32 pixels at 100 per unit give 0.64 by 0.32, and the corner gives a
    // pivot of 0.16 / 0.64 = 0.25. In the third the width is zero, so the pivot cannot be derived
    // and stays at its initial value. Without a renderer even the size is untouched.
    struct Case
    {
        SpriteFitResult result;
        SpriteFitData sprite;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    const Case cases[] = {
        {kSpriteFitHasSprite, {64.0f, 32.0f, 100.0f, {-0.16f, -0.08f}}, {0.64f, 0.32f}, {0.25f, 0.25f}},
        {kSpriteFitHasSprite, {64.0f, 32.0f, 100.0f, {-0.32f, -0.16f}}, {0.64f, 0.32f}, {0.5f, 0.5f}},
        {kSpriteFitHasSprite, {0.0f, 32.0f, 100.0f, {-0.32f, -0.16f}}, {0.0f, 0.32f}, {0.5f, 0.5f}},
        {kSpriteFitNoSprite, {}, {1.0f, 1.0f}, {0.5f, 0.5f}},
        {kSpriteFitNoRenderer, {}, {100.0f, 100.0f}, {0.5f, 0.5f}},
    };
    // Static, because the provider is a plain function pointer and a lambda that captures cannot
    // be converted to one.
    static const Case* s_Current = nullptr;
    SetSpriteFitProvider([](GameObject&, SpriteFitData& out) {
        out = s_Current->sprite;
        return s_Current->result;
    });
    for (const Case& c : cases)
    {
        s_Current = &c;
        RectTransform* rect = MakeRect("rect");
        // The fit is reached the way a reset reaches it, through the virtual ScriptReset.
        rect->ScriptReset();
        EXPECT_FLOAT_EQ(c.sizeDelta.x, rect->GetSizeDelta().x);
        EXPECT_FLOAT_EQ(c.sizeDelta.y, rect->GetSizeDelta().y);
        EXPECT_FLOAT_EQ(c.pivot.x, rect->GetPivot().x);
        EXPECT_FLOAT_EQ(c.pivot.y, rect->GetPivot().y);
    }
}

TEST_F(RectTransformTest, DestroyingSendsRemovedToTheSubtreeAndReappliesDrivenProperties)
{
    RecordingMessages messages({&kRectTransformRemoved});
    static std::vector<std::string> s_Reapplied;
    // A static keeps its contents if the test is run again in the same process.
    s_Reapplied.clear();
    SetReapplyDrivenPropertiesProvider([](RectTransform& rect) { s_Reapplied.push_back(rect.GetName()); });
    RectTransform* root = MakeRect("root");
    RectTransform* child = MakeRect("child", root);
    MakeRect("grandchild", child);
    // Drops whatever was recorded while the objects were being set up.
    s_Reapplied.clear();
    SceneTestLog().clear();

    root->Deactivate(1);
    // This message runs from the top down, the reverse of the dimension messages.
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformRemoved root", "OnRectTransformRemoved child", "OnRectTransformRemoved grandchild"}),
        SceneTestLog());
    // The subtree hears the message, but only the deactivated object itself reapplies.
    EXPECT_EQ((std::vector<std::string>{"root"}), s_Reapplied);

    SceneTestLog().clear();
    // Another mode sends nothing and still reapplies, which brings the count to two.
    root->Deactivate(2);
    EXPECT_TRUE(SceneTestLog().empty());
    EXPECT_EQ(2u, s_Reapplied.size());
}

TEST_F(RectTransformTest, OnLoadedSendsOnlyForCodeCreation)
{
    RecordingMessages messages({&kRectTransformDimensionsChange});
    struct Case
    {
        int32_t awakeMode;
        bool sends;
    };
    const Case cases[] = {{0, true}, {kDidLoadFromDisk, false}, {kInstantiateOrCreateFromCodeAwake, false}, {kActivateAwake, false}};
    for (const Case& c : cases)
    {
        RectTransform* rect = MakeRect("rect");
        // Caches a 1 by 1 rectangle; the reset that follows restores the values without
        // recomputing. OnLoaded therefore finds a real change to 100 by 100 in each mode, and a
        // missing message cannot be explained by an unchanged rectangle.
        rect->SetSizeDelta(Vector2f(1.0f, 1.0f));
        rect->Reset();
        SceneTestLog().clear();
        CallOnLoaded(*rect, c.awakeMode);
        EXPECT_EQ(c.sends ? 1u : 0u, SceneTestLog().size()) << c.awakeMode;
        // The modes differ in whether they send, not in whether they recompute.
        ExpectRect(Rectf(-50.0f, -50.0f, 100.0f, 100.0f), rect->GetRect());
    }
}

TEST_F(RectTransformTest, ReplacingTransformKeepsAnchoredPositionAndResetsTheRest)
{
    RectTransform* rect = MakeRect("rect");
    rect->SetSizeDelta(Vector2f(3.0f, 4.0f));
    rect->SetPivot(Vector2f(0.0f, 1.0f));
    // As when it takes a transform's place: the old local x and y become the anchored position.
    rect->SetLocalPosition(Vector3f(11.0f, 12.0f, 0.0f));
    // Stores the value with no sync and no recompute, which leaves the stale rectangle for the
    // next step to deal with.
    rect->SetAnchoredPositionRaw(Vector2f(11.0f, 12.0f));
    rect->OnReplacedTransform();
    // No sprite provider is installed, so the fit returns early and nothing recomputes the
    // rectangle before this check.
    EXPECT_TRUE(rect->IsRectDirty());
    EXPECT_EQ(Vector2f(100.0f, 100.0f), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetPivot());
    // The pending local move converts to the same numbers, since the anchor points coincide at the
    // origin, so the sync finds nothing to correct.
    EXPECT_EQ(Vector2f(11.0f, 12.0f), rect->GetAnchoredPosition());
    ExpectRect(Rectf(-50.0f, -50.0f, 100.0f, 100.0f), rect->GetRect());
    EXPECT_EQ(Vector3f(11.0f, 12.0f, 0.0f), rect->GetLocalPosition());
}

TEST_F(RectTransformTest, DrivenPropertiesReadAsNone)
{
    RectTransform* rect = MakeRect("rect");
    // The setters accept values and discard them, so the getters must still report none.
    rect->SetDrivenByObjectInstanceID(42);
    rect->SetDrivenProperties(7);
    EXPECT_EQ(0, rect->GetDrivenByObjectInstanceID());
    EXPECT_EQ(0u, rect->GetDrivenProperties());
}

TEST_F(RectTransformTest, ReparentingWithWorldPoseKeepsWorldRect)
{
    RectTransform* big = MakeRect("big");
    big->SetSizeDelta(Vector2f(400.0f, 200.0f));
    big->SetLocalPosition(Vector3f(10.0f, 20.0f, 0.0f));
    RectTransform* small = MakeRect("small");
    small->SetSizeDelta(Vector2f(50.0f, 60.0f));
    small->SetLocalPosition(Vector3f(-5.0f, 7.0f, 0.0f));
    RectTransform* rect = MakeRect("rect", small);
    // Stretched over the small parent, the rectangle is 50 by 60 before the move.
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(1, 1));
    rect->SetSizeDelta(Vector2f(0, 0));
    const Vector3f worldBefore = rect->GetPosition();

    // Keeping the world pose means the size delta and the anchored position have to be solved
    // again for the new parent.
    ASSERT_TRUE(Transform::SetParent(rect, big, Transform::kWorldPositionStays));
    ExpectRect(Rectf(-25.0f, -30.0f, 50.0f, 60.0f), rect->GetRect());
    const Vector3f worldAfter = rect->GetPosition();
    EXPECT_FLOAT_EQ(worldBefore.x, worldAfter.x);
    EXPECT_FLOAT_EQ(worldBefore.y, worldAfter.y);
    // The anchors now span 400 by 200, so keeping 50 by 60 takes 50 - 400 = -350 and 60 - 200 =
    // -140.
    EXPECT_EQ(Vector2f(-350.0f, -140.0f), rect->GetSizeDelta());
}

TEST_F(RectTransformTest, ReparentingWithLocalValuesRefitsToTheNewParent)
{
    RecordingMessages messages({&kRectTransformDimensionsChange});
    RectTransform* big = MakeRect("big");
    big->SetSizeDelta(Vector2f(400.0f, 200.0f));
    RectTransform* rect = MakeRect("rect");
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(1, 1));
    // Without a rect parent, stretched anchors and a zero size delta give an empty rectangle, so
    // joining the large parent is sure to change it.
    rect->SetSizeDelta(Vector2f(0, 0));
    SceneTestLog().clear();

    ASSERT_TRUE(Transform::SetParent(rect, big, Transform::kLocalPositionStays));
    // Keeping local values leaves the size delta at zero, so the rectangle takes the parent's full
    // extent, unlike when the world pose is kept.
    ExpectRect(Rectf(-200.0f, -100.0f, 400.0f, 200.0f), rect->GetRect());
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange rect"}), SceneTestLog());
}

TEST_F(RectTransformTest, StreamedCopyCarriesTheValuesAndMarksTheRectDirty)
{
    RectTransform* source = MakeRect("source");
    source->SetAnchorMin(Vector2f(0.1f, 0.2f));
    source->SetAnchorMax(Vector2f(0.3f, 0.4f));
    source->SetAnchoredPosition(Vector2f(5.0f, 6.0f));
    source->SetSizeDelta(Vector2f(7.0f, 8.0f));
    source->SetPivot(Vector2f(0.9f, 1.0f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer write(kSerializeForCopyOption);
        write.GetCachedWriter().Init(cache);
        source->VirtualTransfer(write);
        // Finishes the buffered output, so that the byte array is complete before it is read.
        write.GetCachedWriter().CompleteWriting();
    }
    RectTransform* copy = m_Objects.Make<RectTransform>();
    // Clears the stale mark that a new object starts with; otherwise the check after the read
    // would pass even if reading did not set it.
    copy->GetRect();
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer read(kSerializeForCopyOption, kMemBaseObject);
        read.GetCachedReader().Init(cache, 0, static_cast<uint32_t>(bytes.size()));
        copy->VirtualTransfer(read);
        // The reader must end exactly where the writer did, which catches a field read but not
        // written, or the reverse.
        EXPECT_EQ(bytes.size(), read.GetCachedReader().End());
    }
    EXPECT_TRUE(copy->IsRectDirty());
    EXPECT_EQ(Vector2f(0.1f, 0.2f), copy->GetAnchorMin());
    EXPECT_EQ(Vector2f(0.3f, 0.4f), copy->GetAnchorMax());
    EXPECT_EQ(Vector2f(5.0f, 6.0f), copy->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(7.0f, 8.0f), copy->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.9f, 1.0f), copy->GetPivot());
}

TEST_F(RectTransformTest, TypeTreeListsTheFiveVectorsAfterTheTransformFields)
{
    RectTransform* rect = MakeRect("rect");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*rect, tree, 0);
    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    // Visits only the direct children of the root, so the x and y inside each vector are not
    // listed.
    for (TypeTreeIterator it = TypeTreeFirstChild(tree.Root()); !it.IsNull(); it = TypeTreeNextSibling(it))
    {
        names.push_back(TypeTreeFieldName(it));
        flags.push_back(TypeTreeNodeAt(it)->m_MetaFlag);
    }
    // Also protects the arithmetic below, where size minus five would wrap around for a shorter
    // list.
    ASSERT_GE(names.size(), 5u);
    // Only the tail is compared, so the test does not depend on which fields the base transform
    // stores.
    const std::vector<std::string> tail(names.end() - 5, names.end());
    EXPECT_EQ((std::vector<std::string>{"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"}), tail);
    // The mask picks out one bit, so other flags on these fields may vary.
    for (size_t i = names.size() - 5; i < names.size(); ++i)
        EXPECT_EQ(0x200000u, flags[i] & 0x200000u) << names[i];
    EXPECT_STREQ("RectTransform", TypeTreeTypeName(tree.Root()));
}

TEST_F(RectTransformTest, ClassInitialisationRegistersTheOldAnchoredPositionName)
{
    const FieldRenameRegistry::OldNameSet* names = GetFieldRenameRegistry().Find("RectTransform", "m_AnchoredPosition");
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_NE(nullptr, names);
    // The fixture may initialise the class anew for each test, so this also shows that repeated
    // registration does not pile up duplicates.
    ASSERT_EQ(1u, names->size());
    EXPECT_STREQ("m_Position", (*names)[0]);
}

TEST_F(RectTransformTest, DataStoredUnderTheOldNameIsReadAsAnchoredPosition)
{
    RectTransform* source = MakeRect("source");
    source->SetAnchoredPosition(Vector2f(21.0f, -8.0f));
    source->SetSizeDelta(Vector2f(3.0f, 4.0f));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*source, tree, 0);
    bool renamed = false;
    for (TypeTreeIterator it = TypeTreeFirstChild(tree.Root()); !it.IsNull(); it = TypeTreeNextSibling(it))
    {
        if (strcmp(TypeTreeFieldName(it), "m_AnchoredPosition") == 0)
        {
            // Imitates older data by renaming the field in the description only; the values
            // themselves are written in the usual way.
            tree.SetNodeName(it, "m_Position");
            renamed = true;
        }
    }
    // Without this, a field that was not found would leave the current name in place and the test
    // would pass without trying the rename.
    ASSERT_TRUE(renamed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer write(0);
        write.GetCachedWriter().Init(cache);
        source->VirtualTransfer(write);
        ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());
    }

    RectTransform* read = m_Objects.Make<RectTransform>();
    // Clears the initial stale mark, so the later check shows that this way of reading sets it as
    // well.
    read->GetRect();
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject).Init(cache, 0, uint32_t(bytes.size()));
    // The reader matches fields by name within the current one, so the root has to be opened
    // before the object's fields are read and closed afterwards.
    transfer.BeginField("Base", "RectTransform", nullptr, false);
    read->VirtualTransfer(transfer);
    transfer.EndField();
    transfer.GetReader().End();
    EXPECT_TRUE(read->IsRectDirty());
    EXPECT_EQ(Vector2f(21.0f, -8.0f), read->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(3.0f, 4.0f), read->GetSizeDelta());
}

TEST_F(RectTransformTest, FactoryAlignsTheObjectTo16Bytes)
{
    for (int i = 0; i < 4; ++i)
    {
        // Made through the type record, because the alignment is requested in the class's
        // registered factory and not by the type itself.
        Object* object = ProduceObject(&kTypeRecordTransform, &kTypeRecordRectTransform, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(object->Is<RectTransform>());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % 16);
        DeleteObject(object);
    }
}

TEST_F(RectTransformTest, ActivationAwakeTakesOverForeignMovesFirst)
{
    RectTransform* rect = MakeRect("rect");
    // Leaves a pending foreign move, while the stored anchored position is still (0, 0).
    rect->SetLocalPosition(Vector3f(4.0f, -2.0f, 0.0f));
    CallOnLoaded(*rect, kActivateAwake);
    const uint64_t bit = TransformChangeDispatch::SystemBit(RectTransform::GetPositionChangeSystem());
    // Looked at before the getter, which would clear a pending bit itself and hide a missing
    // takeover.
    EXPECT_EQ(0u, rect->GetHierarchy()->m_ChangedMasks[rect->GetSlot()] & bit);
    EXPECT_EQ(Vector2f(4.0f, -2.0f), rect->GetAnchoredPosition());
    // If the recompute had run before the takeover, the object would be back at the origin.
    EXPECT_EQ(Vector3f(4.0f, -2.0f, 0.0f), rect->GetLocalPosition());
}

TEST_F(RectTransformTest, ApplyChangeWithARectStoresItAndRefitsChildren)
{
    RecordingMessages messages({&kRectTransformDimensionsChange});
    RectTransform* parent = MakeRect("parent");
    RectTransform* child = MakeRect("child", parent);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    SceneTestLog().clear();

    // Differs from what the parent's own anchors and size delta would give, so it can only come
    // from the argument.
    const Rectf wide(-10.0f, -20.0f, 20.0f, 40.0f);
    parent->ApplyChange(true, &wide);
    ExpectRect(wide, parent->GetRect());
    // The child's anchor points become (-10, -20) and (10, 20), which gives a size of 20 by 40
    // around a centred pivot.
    ExpectRect(Rectf(-10.0f, -20.0f, 20.0f, 40.0f), child->GetRect());
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange child", "OnRectTransformDimensionsChange parent"}), SceneTestLog());

    SceneTestLog().clear();
    // The same rectangle again is no change, so neither the children nor the handlers are
    // bothered.
    parent->ApplyChange(true, &wide);
    EXPECT_TRUE(SceneTestLog().empty());
}

TEST_F(RectTransformTest, AddedToAGameObjectItTakesTheTransformsPlace)
{
    static const SpriteFitResult kNoSprite = kSpriteFitNoSprite;
    SetSpriteFitProvider([](GameObject&, SpriteFitData&) { return kNoSprite; });
    GameObject* parent = m_Objects.MakeGameObject("parent");
    GameObject* gameObject = m_Objects.MakeGameObject("item", parent);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(6.0f, 7.0f, 8.0f));
    Transform* old = gameObject->GetTransform();
    // Adding the component may destroy the old transform, so its survival is later looked up by id
    // and not through the pointer.
    const int32_t oldID = old->GetInstanceID();

    Component* added = AddComponent(*gameObject, &kTypeRecordRectTransform, nullptr, nullptr);
    ASSERT_NE(nullptr, added);
    // The test owns what the add made; the old transform stays owned while it lives.
    struct DeleteAtEnd
    {
        Object* object;
        ~DeleteAtEnd() { DeleteObject(object); }
    } addedOwner{added};
    // If the old transform is gone, the fixture must give up ownership, or it would delete the
    // object a second time.
    if (FindObjectByInstanceID(oldID) == nullptr)
        m_Objects.Disown(old);
    ASSERT_TRUE(gameObject->GetTransform()->Is<RectTransform>());
    RectTransform* rect = static_cast<RectTransform*>(gameObject->GetTransform());
    EXPECT_EQ(parent->GetTransform(), rect->GetParent());
    // The old local x and y arrive as the anchored position, since a plain parent puts the anchor
    // points at the origin.
    EXPECT_EQ(Vector2f(6.0f, 7.0f), rect->GetAnchoredPosition());
    // The sprite fit ran: a sprite renderer without a sprite gives a unit size.
    EXPECT_EQ(Vector2f(1.0f, 1.0f), rect->GetSizeDelta());
    // The depth of 8 is not part of the anchored position and has to be carried over with the
    // transform's own values.
    EXPECT_EQ(Vector3f(6.0f, 7.0f, 8.0f), rect->GetLocalPosition());
    // The unit size and the centred pivot put the corner at -0.5 on both axes.
    ExpectRect(Rectf(-0.5f, -0.5f, 1.0f, 1.0f), rect->GetRect());
}
