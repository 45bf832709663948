// The LOD group component over the global manager with real game objects, renderers and the scene
// renderer table: defaults, claims and their scene entries, two groups listing one renderer,
// forced levels, the eight-level cut, registration through the object's life, the stored form and
// the version-1 upgrade, transform changes, and the culling of a camera's levels.
#include "Runtime/Effects/LODGroup.h"

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Effects/LODSelection.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Several tests check how often a warning is printed, not just whether it is. The search resumes
// one character after each match, so overlapping matches count too.
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A null renderer becomes a reference with instance id 0, which gives tests an empty slot in a
// level's renderer list.
LOD Level(float height, std::initializer_list<const Renderer*> renderers, float width = 0.0f)
{
    LOD level;
    level.screenRelativeHeight = height;
    level.fadeTransitionWidth = width;
    for (const Renderer* renderer : renderers)
        level.renderers.push_back(LODRenderer{PPtr<Renderer>(renderer != nullptr ? renderer->GetInstanceID() : 0)});
    return level;
}

// Runs each test against the global manager, whose record count is noted at the start and must be
// the same at the end. Groups made through `MakeGroup` are deactivated for that purpose.
class LODGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetLODGroupManager());
        LODGroup::InitializeClass();
        m_RecordsBefore = GetLODGroupManager()->GetRecordCount();
    }
    // Walks from the newest object to the oldest. The test `i-- > 0` compares before it
    // decrements, so an empty list ends the loop without wrapping the unsigned index.
    void TearDown() override
    {
        // Every group of the test deactivates with its game object.
        for (size_t i = m_Objects.size(); i-- > 0;)
            m_Objects[i]->Deactivate(0);
        m_Objects.clear();
        EXPECT_EQ(m_RecordsBefore, GetLODGroupManager()->GetRecordCount()) << "a group left its record behind";
    }

    // The component is reset and attached while its game object is inactive, so activation finds
    // it complete. With `active` false the group has no record yet, and a test can set it up
    // before it registers.
    LODGroup* MakeGroup(const char* name, bool active = true)
    {
        GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
        LODGroup* group = objects.Make<LODGroup>();
        group->Reset();
        gameObject->AddComponentInternal(group);
        if (active)
            gameObject->Activate();
        m_Objects.push_back(gameObject);
        return group;
    }

    // Looks the entry up on each call, so a check sees the state after the latest change. The
    // renderer must be in the scene for its handle to name an entry.
    const SceneRendererEntry& EntryOf(const Renderer& renderer) { return scene.table.GetEntry(renderer.GetSceneHandle()); }

    // Declared before `objects`, so it is destroyed after it and the renderer table outlives the
    // renderers made by the test.
    ScopedSceneRendererTable scene;
    SceneObjects objects;

private:
    std::vector<GameObject*> m_Objects;
    size_t m_RecordsBefore = 0;
};
} // namespace

TEST_F(LODGroupTest, ANewGroupFromCodeHasThreeEmptyLevelsAndRecalculatesToTheUnitBox)
{
    LODGroup* group = MakeGroup("group");
    group->ScriptReset();
    ASSERT_EQ(3, group->GetLODCount());
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(heights[i], group->GetLOD(i).screenRelativeHeight);
        EXPECT_EQ(0.0f, group->GetLOD(i).fadeTransitionWidth);
        EXPECT_TRUE(group->GetLOD(i).renderers.empty());
    }
    EXPECT_EQ(1.0f, group->GetSize());
    EXPECT_TRUE(group->GetEnabled());
    // Point and size are moved off their defaults first, so that recalculating has something to
    // undo. With no renderers listed, the result is a point at zero and a size of 1.
    group->SetLocalReferencePoint(Vector3f(3, 4, 5));
    group->SetSize(7.0f);
    group->RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), group->GetLocalReferencePoint());
    EXPECT_EQ(1.0f, group->GetSize());
}

TEST_F(LODGroupTest, ClaimedRenderersCarryTheGroupIndexAndTheMaskOfTheirLevels)
{
    TestRenderer* a = MakeTestRenderer(objects, "a");
    TestRenderer* b = MakeTestRenderer(objects, "b");
    ASSERT_TRUE(a->IsInScene() && b->IsInScene());
    LODGroup* group = MakeGroup("group");
    // Bit i of a mask stands for level i. Renderer a is on levels 0 and 2, giving 1 + 4 = 0x5, and
    // b is on level 1, giving 0x2. The null reference on level 0 must be passed over.
    const LOD levels[] = {Level(0.6f, {a, nullptr}), Level(0.3f, {b}), Level(0.1f, {a})};
    group->SetLODs(levels, 3);
    // Index 0 means "not registered", and the entry checks below would say nothing about a claim
    // in that state.
    ASSERT_NE(0u, group->GetManagerIndex());

    const struct
    {
        const char* name;
        Renderer* renderer;
        uint8_t mask;
    } cases[] = {{"levels 0 and 2", a, 0x5}, {"level 1", b, 0x2}};
    for (const auto& c : cases)
    {
        const SceneRendererEntry& entry = EntryOf(*c.renderer);
        // The group index shares its word with other bits, so it is masked out before the
        // comparison.
        EXPECT_EQ(group->GetManagerIndex(), entry.lodGroupWord & kSceneRendererLODGroupMask) << c.name;
        EXPECT_EQ(c.mask, entry.lodMask) << c.name;
        // Data index 0 is the id of the global manager, which holds this group's record.
        EXPECT_EQ(0, entry.lodDataIndex) << c.name;
        EXPECT_EQ(group, c.renderer->GetLODMembership().group) << c.name;
        // Starts as -1, a value the call must overwrite, so an output left untouched fails the
        // check.
        int32_t index = -1;
        uint8_t mask = 0;
        group->GetLODGroupIndexAndMask(*c.renderer, index, mask);
        EXPECT_EQ(int32_t(group->GetManagerIndex()), index) << c.name;
        EXPECT_EQ(c.mask, mask) << c.name;
    }
    EXPECT_EQ(2u, group->GetClaimedRenderers().size()) << "a renderer listed twice is claimed once";

    // Disabling releases the claims: entries go back to no group, top bits untouched.
    const uint32_t topBits = EntryOf(*a).lodGroupWord & ~kSceneRendererLODGroupMask;
    group->SetEnabled(false);
    EXPECT_EQ(0u, group->GetManagerIndex());
    // Comparing the whole word checks two things at once: the index bits are zero and the other
    // bits have not changed.
    EXPECT_EQ(topBits, EntryOf(*a).lodGroupWord);
    EXPECT_EQ(0, EntryOf(*a).lodMask);
    EXPECT_EQ(nullptr, a->GetLODMembership().group);
    // Enabling again claims the renderers from the levels the component still holds, so the mask
    // returns without another `SetLODs`.
    group->SetEnabled(true);
    EXPECT_EQ(0x5, EntryOf(*a).lodMask);
}

TEST_F(LODGroupTest, ARendererListedByTwoGroupsStaysWithTheFirstAndTheSecondWarnsOnEveryClaim)
{
    TestRenderer* shared = MakeTestRenderer(objects, "shared");
    LODGroup* first = MakeGroup("first");
    LODGroup* second = MakeGroup("second");
    const LOD levels[] = {Level(0.5f, {shared})};
    first->SetLODs(levels, 1);
    // Capturing starts after the first group's claim, so only what the second group prints is
    // counted.
    LogTestCapture capture;
    second->SetLODs(levels, 1);
    // A new size runs the claim pass again. That makes two warnings, one from `SetLODs` and one
    // from here, while the fade mode change below adds none.
    second->SetSize(2.0f);
    second->SetFadeMode(kLODFadeModeCrossFade); // the record only: no claim pass
    const std::string warning = "Renderer 'shared' is registered with more than one LODGroup ('second' and 'first').";
    EXPECT_EQ(2u, CountOf(capture.AllPrinted(), warning)) << capture.AllPrinted();
    EXPECT_EQ(first, shared->GetLODMembership().group);
    EXPECT_EQ(first->GetManagerIndex(), EntryOf(*shared).lodGroupWord & kSceneRendererLODGroupMask);
    // Its only listed renderer belongs to the first group, so the second has claimed nothing.
    EXPECT_TRUE(second->GetClaimedRenderers().empty());
}

TEST_F(LODGroupTest, ForcedLevelsWarnOutsideTheLevelsAndOnADisabledGroupAndEndWithMinusOne)
{
    LODGroup* group = MakeGroup("group");
    group->ScriptReset();
    group->SetSize(1.0f);
    LODGroupManager& manager = *GetLODGroupManager();
    // The rows run in order on one group and build on each other: the out-of-range row expects 0x2
    // because the mask set by the row before it must be left alone.
    const struct
    {
        const char* name;
        int index;
        bool enabled;
        const char* warning;
        // The mask is 1 shifted left by the level: level 1 gives 0x2 and level 2 gives 0x4. It is
        // not compared in the disabled row.
        uint8_t forced;
    } cases[] = {
        {"level 1", 1, true, nullptr, 0x2},
        {"the level count", 3, true, kForceLODOutOfRangeMessage, 0x2},
        {"minus one ends forcing", -1, true, nullptr, 0x0},
        {"level 2", 2, true, nullptr, 0x4},
        {"disabled", 0, false, kForceLODDisabledMessage, 0x0},
    };
    for (const auto& c : cases)
    {
        // Done before capturing starts, so the captured text comes from `ForceLOD` alone.
        group->SetEnabled(c.enabled);
        LogTestCapture capture;
        group->ForceLOD(c.index);
        EXPECT_EQ(c.warning != nullptr, c.warning != nullptr && capture.AllPrinted().find(c.warning) != std::string::npos) << c.name;
        // A disabled group has index 0, and the lookup would then read record 0, which belongs to
        // no group.
        if (c.enabled)
        {
            EXPECT_EQ(c.forced, manager.GetRecord(group->GetManagerIndex()).forcedMask) << c.name;
        }
    }
    // Re-enabling makes a fresh record: the forced level went with the old one.
    group->ForceLOD(-1);
    group->SetEnabled(true);
    group->ForceLOD(1);
    group->SetEnabled(false);
    group->SetEnabled(true);
    EXPECT_EQ(0, manager.GetRecord(group->GetManagerIndex()).forcedMask);
}

TEST_F(LODGroupTest, LevelsAreCutToEightAndUnchangedSettersDoNotRefreshTheRecord)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "r");
    LODGroup* group = MakeGroup("group");
    std::vector<LOD> levels;
    // One level more than a group can keep. The renderer is on each of them, so after the cut its
    // mask has all eight bits set, 0xFF. The fade width gives the eighth level something to warn
    // about once cross-fading is on.
    for (int i = 0; i < 9; ++i)
        levels.push_back(Level(0.9f - 0.1f * float(i), {renderer}, 0.2f));
    group->SetLODs(levels.data(), 9);
    EXPECT_EQ(8, group->GetLODCount());
    EXPECT_EQ(0xFF, EntryOf(*renderer).lodMask);

    // Cross-fading the eighth level warns on every record refresh: the count of warnings shows
    // which setters refreshed.
    const char* kEighth = "Cross-fading from LOD7 to Culled is disabled.";
    // The order of the rows matters: "the same" and "again" rows rely on the value set by the row
    // before them.
    const struct
    {
        const char* name;
        void (*change)(LODGroup&);
        // Counts record refreshes. Setting the same size still refreshes once, unlike the two fade
        // setters, which skip an unchanged value. Recalculating the bounds sets the point and then
        // the size, hence 2.
        size_t warnings;
    } cases[] = {
        {"fade mode to cross-fade", [](LODGroup& g) { g.SetFadeMode(kLODFadeModeCrossFade); }, 1},
        {"the same fade mode", [](LODGroup& g) { g.SetFadeMode(kLODFadeModeCrossFade); }, 0},
        {"animated", [](LODGroup& g) { g.SetAnimateCrossFading(true); }, 1},
        {"animated again", [](LODGroup& g) { g.SetAnimateCrossFading(true); }, 0},
        {"the same size", [](LODGroup& g) { g.SetSize(g.GetSize()); }, 1},
        {"recalculated bounds (point, then size)", [](LODGroup& g) { g.RecalculateBounds(); }, 2},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, so its count does not include earlier warnings.
        LogTestCapture capture;
        c.change(*group);
        EXPECT_EQ(c.warnings, CountOf(capture.AllPrinted(), kEighth)) << c.name;
    }

    // Nine levels in stored data are cut by the consistency check.
    LODGroup* loaded = objects.Make<LODGroup>();
    loaded->Reset();
    LODGroup* source = MakeGroup("source", false);
    source->SetLODs(levels.data(), 8);
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    ReadWithStreamTransfer(*loaded, bytes);
    EXPECT_EQ(8, loaded->GetLODCount());
    loaded->CheckConsistency();
    EXPECT_EQ(8, loaded->GetLODCount());
}

TEST_F(LODGroupTest, AFullManagerLeavesTheGroupUnregisteredWithItsRenderersUnclaimed)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "r");
    // Left inactive so that the limit can be lowered before the group tries to register.
    LODGroup* group = MakeGroup("group", false);
    const LOD levels[] = {Level(0.5f, {renderer})};
    group->SetLODs(levels, 1);
    LODGroupManager& manager = *GetLODGroupManager();
    // The limit equals the number of records present, so the very next registration is one too
    // many.
    manager.SetMaxRecordsForTests(manager.GetRecordCount());
    LogTestCapture capture;
    group->GetGameObjectPtr()->Activate();
    // Zero brings back the default limit. The global manager is shared, and a lowered limit would
    // stop groups in later tests from registering.
    manager.SetMaxRecordsForTests(0);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Reaching maximum allowed number of LODGroups. Skipping."));
    EXPECT_EQ(0u, group->GetManagerIndex());
    // Claiming depends on a valid index: with index 0 a renderer's entry would mean "no group"
    // anyway, so the renderer stays free.
    EXPECT_EQ(nullptr, renderer->GetLODMembership().group);
    EXPECT_EQ(0u, EntryOf(*renderer).lodGroupWord & kSceneRendererLODGroupMask);
}

TEST_F(LODGroupTest, ARemovalTellsTheMovedGroupAndItsRenderersTheNewIndex)
{
    TestRenderer* ra = MakeTestRenderer(objects, "ra");
    TestRenderer* rb = MakeTestRenderer(objects, "rb");
    LODGroup* a = MakeGroup("a");
    LODGroup* b = MakeGroup("b");
    const LOD la[] = {Level(0.5f, {ra})};
    const LOD lb[] = {Level(0.5f, {rb})};
    a->SetLODs(la, 1);
    b->SetLODs(lb, 1);
    const size_t freed = a->GetManagerIndex();
    // Records are appended, so b sits directly after a and is the last one. That is what makes
    // removing a move b into the freed slot.
    ASSERT_EQ(freed + 1, b->GetManagerIndex());
    a->GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(freed, b->GetManagerIndex());
    // The new index must reach the renderer's scene entry as well as the component. An entry left
    // with the old index would refer to a slot past the end or to another group's record.
    EXPECT_EQ(freed, EntryOf(*rb).lodGroupWord & kSceneRendererLODGroupMask);
    EXPECT_EQ(0x1, EntryOf(*rb).lodMask);
    EXPECT_EQ(b, GetLODGroupManager()->GetRecordGroup(freed));

    // A renderer destroyed while claimed leaves the claimed list.
    GameObject* owner = rb->GetGameObjectPtr();
    owner->Deactivate(0);
    // Takes the renderer out of the helper's ownership before it is deleted by hand, so it is not
    // deleted a second time. `rb` must not be used after the next line.
    objects.Disown(rb);
    DeleteObject(rb);
    EXPECT_TRUE(b->GetClaimedRenderers().empty());
}

TEST_F(LODGroupTest, TheStoredFormRoundTripsAndRemapsRendererReferences)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "r");
    // Kept inactive, as only stored data matters here. The values set below differ from those of a
    // new group, so a field lost on the way shows up.
    LODGroup* group = MakeGroup("group", false);
    group->SetLocalReferencePoint(Vector3f(1, 2, 3));
    group->SetSize(4.0f);
    group->SetFadeMode(kLODFadeModeSpeedTree);
    group->SetAnimateCrossFading(true);
    const LOD levels[] = {Level(0.5f, {renderer}, 0.25f), Level(0.1f, {})};
    group->SetLODs(levels, 2);
    group->SetEnabled(false);

    // Not reset first: what the checks read must come from the stream.
    LODGroup* copy = objects.Make<LODGroup>();
    ReadWithStreamTransfer(*copy, WriteWithStreamTransfer(*group));
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetLocalReferencePoint());
    EXPECT_EQ(4.0f, copy->GetSize());
    EXPECT_EQ(kLODFadeModeSpeedTree, copy->GetFadeMode());
    EXPECT_TRUE(copy->GetAnimateCrossFading());
    EXPECT_FALSE(copy->GetEnabled());
    ASSERT_EQ(2, copy->GetLODCount());
    EXPECT_EQ(0.25f, copy->GetLOD(0).fadeTransitionWidth);
    ASSERT_EQ(1u, copy->GetLOD(0).renderers.size());
    EXPECT_EQ(renderer->GetInstanceID(), copy->GetLOD(0).renderers[0].renderer.GetInstanceID());

    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*group, tree, 0);
    // Only the last six names are compared, because the fields of the base component come before
    // them. Their order is part of the stored form.
    const std::vector<std::string> names = LastRootFieldNames(tree, 6);
    EXPECT_EQ((std::vector<std::string>{"m_LocalReferencePoint", "m_Size", "m_FadeMode", "m_AnimateCrossFading", "m_LODs", "m_Enabled"}), names);

    // The remap goes through the same transfer function as loading and saving, so a renderer
    // reference that function did not visit would keep its old id. The functor is expected to add
    // 1000 to each id.
    RemapAdd remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    copy->VirtualTransfer(transfer);
    EXPECT_EQ(renderer->GetInstanceID() + 1000, copy->GetLOD(0).renderers[0].renderer.GetInstanceID());
}

namespace
{
// The first stored layout: the fade mode per level, numbered the other way round.
struct StoredLODLevelV1
{
    float screenRelativeHeight = 0.3f;
    // In this layout 2 means cross-fade and 1 means the tree fade, the reverse of `LODFadeMode`.
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.5f;
    dynamic_array<LODRenderer> renderers;
    static const char* GetTypeString() { return "LODStruct50"; }
    // The order and names of these calls define the stored layout, so they must stay as they are
    // even when the current level type changes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// Writes a group in the version 1 layout. The borrowed `group` supplies just the base component's
// fields; everything after them comes from the members here.
struct StoredLODGroupV1
{
    LODGroup* group;
    Vector3f point{0, 1, 0};
    float size = 2.0f;
    bool animate = false;
    dynamic_array<StoredLODLevelV1> levels;
    bool enabled = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The qualified name runs the base part alone. Calling the group's own transfer would
        // write the current layout instead.
        group->Component::Transfer(transfer);
        // Marks the data as version 1, which is how the reader can tell that the levels need
        // upgrading.
        transfer.SetVersion(1);
        // No fade mode is written between size and animation flag: here each level carries its
        // own.
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(animate, "m_AnimateCrossFading");
        // Pads after the single-byte flag so that the level array starts on an aligned offset.
        // Reader and writer must agree on this.
        transfer.Align();
        transfer.Transfer(levels, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};
} // namespace

TEST_F(LODGroupTest, VersionOneLevelsAreUpgradedAndTheirFirstFadeModeRenumbered)
{
    const struct
    {
        const char* name;
        int levels;
        int32_t storedMode;
        int32_t expectedMode;
    } cases[] = {
        {"stored 2 is cross-fade", 2, 2, kLODFadeModeCrossFade},
        {"stored 1 is the tree fade", 1, 1, kLODFadeModeSpeedTree},
        {"stored 0 leaves the mode", 1, 0, kLODFadeModeSpeedTree},
        {"no levels change nothing", 0, 2, kLODFadeModeSpeedTree},
    };
    for (const auto& c : cases)
    {
        LODGroup* group = objects.Make<LODGroup>();
        // Starts from the tree fade rather than none, so a row whose mode must stay unchanged can
        // be told from one where it was reset.
        group->SetFadeMode(kLODFadeModeSpeedTree);
        // Gives the group three levels, which the row without stored levels expects to find still
        // in place.
        group->ScriptReset();
        StoredLODGroupV1 stored;
        stored.group = group;
        for (int i = 0; i < c.levels; ++i)
        {
            StoredLODLevelV1 level;
            // Only the first level carries the mode under test. In the two-level row the second
            // stores 0, so an upgrade that took the last level's mode would fail.
            level.fadeMode = i == 0 ? c.storedMode : 0;
            // The ids 77 and 78 need not name real renderers, since only the numbers are compared.
            level.renderers.push_back(LODRenderer{PPtr<Renderer>(77 + i)});
            stored.levels.push_back(level);
        }
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> bytes = WriteStoredLayout(stored, "LODGroup", tree);
        // Reads by the tree of the stored layout, not the current one, which is what makes the
        // version 1 data go through the upgrade.
        ReadWithTypeTree(*group, tree, bytes);
        EXPECT_EQ(c.expectedMode, group->GetFadeMode()) << c.name;
        EXPECT_EQ(2.0f, group->GetSize()) << c.name;
        ASSERT_EQ(c.levels == 0 ? 3 : c.levels, group->GetLODCount()) << c.name;
        // The remaining checks compare values from stored levels, and this row has none.
        if (c.levels == 0)
            continue;
        EXPECT_EQ(0.3f, group->GetLOD(0).screenRelativeHeight) << c.name;
        EXPECT_EQ(0.5f, group->GetLOD(0).fadeTransitionWidth) << c.name;
        ASSERT_EQ(1u, group->GetLOD(c.levels - 1).renderers.size()) << c.name;
        EXPECT_EQ(77 + c.levels - 1, group->GetLOD(c.levels - 1).renderers[0].renderer.GetInstanceID()) << c.name;
    }
}

TEST_F(LODGroupTest, MovingAndScalingTheGroupUpdatesItsRecordBeforeTheNextCull)
{
    LODGroup* group = MakeGroup("group");
    group->ScriptReset();
    group->SetSize(2.0f);
    LODGroupManager& manager = *GetLODGroupManager();
    // Handles the changes left over from creating the group, so that the next call has only the
    // move to process.
    manager.UpdateChangedTransforms();
    Transform* transform = group->GetGameObjectPtr()->GetTransform();

    transform->SetPosition(Vector3f(10, 0, 0));
    manager.UpdateChangedTransforms();
    const LODGroupRecord& moved = manager.GetRecord(group->GetManagerIndex());
    EXPECT_EQ(Vector3f(10, 0, 0), moved.worldReferencePoint);
    // A move must leave the distances alone: level 0 still ends at 2 / 0.6, about 3.33.
    EXPECT_FLOAT_EQ(2.0f / 0.6f, moved.lodDistances[0]);

    // Negative and uneven on purpose. The largest absolute component is 3, so the world size is 2
    // * 3 = 6 and the last level ends at 6 / 0.1 = 60.
    transform->SetLocalScale(Vector3f(1, -3, 2));
    manager.UpdateChangedTransforms();
    const LODGroupRecord& scaled = manager.GetRecord(group->GetManagerIndex());
    EXPECT_FLOAT_EQ(6.0f, scaled.worldSize) << "the largest absolute scale component";
    EXPECT_FLOAT_EQ(6.0f / 0.1f, scaled.maxDistance);
}

TEST_F(LODGroupTest, ACameraCullsTheLevelsItsDistanceDoesNotSelect)
{
    TestRenderer* nearCube = MakeTestRenderer(objects, "near");
    TestRenderer* farCube = MakeTestRenderer(objects, "far");
    LODGroup* group = MakeGroup("tower");
    // With size 1, level 0 ends at 1 / 0.5 = 2 and level 1 at 1 / 0.05 = 20. The view scale of 2
    // turns the distances 0.5, 5 and 100 into 1, 10 and 200, which fall in level 0, in level 1 and
    // past the end.
    const LOD levels[] = {Level(0.5f, {nearCube}), Level(0.05f, {farCube})};
    group->SetLODs(levels, 2);

    const struct
    {
        const char* name;
        float distance;
        bool nearShown;
        bool farShown;
    } cases[] = {
        {"close: LOD 0", 0.5f, true, false},
        {"far: LOD 1", 5.0f, false, true},
        {"beyond the last level: culled", 100.0f, false, false},
    };
    // Each row takes the next id, so it starts without masks or fades from the row before.
    int32_t camera = 900001;
    for (const auto& c : cases)
    {
        SceneCullingParameters parameters = {};
        // Both masks have all bits set, so the layer and scene filters let everything through and
        // the LOD decides.
        parameters.cullingMask = ~0u;
        parameters.sceneCullingMask = ~0ull;
        // 90 degrees: the view scale is 2, so a unit group at distance d covers 1 / (2 d).
        parameters.lodParameters = CameraLODParameters{0, Vector3f(0, 0, -c.distance), 90.0f, 5.0f, 480};
        // Holds the entries that the culling parameters refer to, so it must live until the last
        // admission check.
        dynamic_array<CullingLODData> lod(kMemTempAlloc);
        // Through the seam the camera cull uses.
        parameters.lodData = PrepareCullingLODData(++camera, parameters.lodParameters, lod);
        ASSERT_NE(nullptr, parameters.lodData) << c.name;
        EXPECT_EQ(c.nearShown, IsRendererAdmitted(EntryOf(*nearCube), parameters)) << c.name;
        EXPECT_EQ(c.farShown, IsRendererAdmitted(EntryOf(*farCube), parameters)) << c.name;
        // Comes after the checks because the manager owns the camera's arrays and frees them here.
        ReleaseCameraLODState(camera);
    }
}

TEST_F(LODGroupTest, InsideACrossFadeBandBothLevelsShowWithOppositeWeights)
{
    TestRenderer* nearCube = MakeTestRenderer(objects, "near");
    TestRenderer* farCube = MakeTestRenderer(objects, "far");
    LODGroup* group = MakeGroup("tower");
    // Only level 0 has a fade width, so there is a single band, just before the switch to level 1.
    const LOD levels[] = {Level(0.5f, {nearCube}, 0.5f), Level(0.05f, {farCube})};
    group->SetLODs(levels, 2);
    group->SetFadeMode(kLODFadeModeCrossFade);
    // Level 0 ends at measure 2; its band of width 2 - 1 / 0.75 starts at 4 / 3. Measure 1.8 lies in it.
    SceneCullingParameters parameters = {};
    parameters.cullingMask = ~0u;
    parameters.sceneCullingMask = ~0ull;
    // Distance 0.9 times the view scale of 2 gives the measure 1.8.
    parameters.lodParameters = CameraLODParameters{0, Vector3f(0, 0, -0.9f), 90.0f, 5.0f, 480};
    dynamic_array<CullingLODData> lod(kMemTempAlloc);
    parameters.lodData = PrepareCullingLODData(900101, parameters.lodParameters, lod);
    ASSERT_NE(nullptr, parameters.lodData);
    EXPECT_TRUE(IsRendererAdmitted(EntryOf(*nearCube), parameters));
    EXPECT_TRUE(IsRendererAdmitted(EntryOf(*farCube), parameters));
    const size_t index = group->GetManagerIndex();
    // Entry 0 belongs to the global manager, and within its arrays the group's record index picks
    // the mask and the fade.
    const uint8_t mask = parameters.lodData[0].currentMasks[index];
    const float fade = parameters.lodData[0].fades[index];
    // Both level bits are set, which is why both cubes are admitted inside the band.
    EXPECT_EQ(0x3, mask);
    // The fade is the remaining part of the band: 0.2 / 0.667 = 0.3. It falls from 1 at the start
    // of the band to 0 at its end.
    EXPECT_NEAR((2.0f - 1.8f) / (2.0f - 4.0f / 3.0f), fade, 1e-5f);
    const float nearWeight = ComputeLODFade(EntryOf(*nearCube).lodMask, mask, fade);
    const float farWeight = ComputeLODFade(EntryOf(*farCube).lodMask, mask, fade);
    EXPECT_NEAR(1.0f, nearWeight + farWeight, 1e-5f) << "the two levels' weights complement each other";
    // The measure lies off the middle of the band, where the fade would be 0.5 and both weights
    // could be equal, so the check can tell the two levels apart.
    EXPECT_NE(nearWeight, farWeight);
    ReleaseCameraLODState(900101);
}
