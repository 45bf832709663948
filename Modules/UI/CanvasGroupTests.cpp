// The canvas group: its value rules, its stored form, whom it tells about changes, and how group
// alphas combine up the hierarchy into an element's and a canvas's alpha.
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Checks the canvas group through its visible effects. The fixture builds canvas, upper, lower and
// element as one chain, and tests put groups on the objects in between. A notification shows as
// the element's group-alpha dirty flag and the combined alpha as groupAlpha in its record. Update
// clears the flag and refreshes the record, so it has to run before a change is measured and again
// before an alpha is read. The stored-form tests at the end work on standalone objects without
// this scene.
class CanvasGroupTest : public UIElementTest
{
protected:
    void SetUp() override
    {
        UIElementTest::SetUp();
        canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceOverlay);
        upper = scene.MakeObject("Upper", canvas->GetGameObjectPtr());
        lower = scene.MakeObject("Lower", upper);
        element = MakeElement("Element", lower, 0, 0, 10, 10);
        Update(canvas);
    }

    // Whether the element heard of a group change since the last update.
    bool ElementNotified() const { return (element->GetDirtyFlags() & kCanvasRendererGroupAlphaDirty) != 0; }

    float ElementAlpha()
    {
        // The record holds the alpha of the last update, so it must be refreshed before it is
        // read.
        Update(canvas);
        return RecordOf(element).groupAlpha;
    }

    Canvas* canvas = nullptr;
    GameObject* upper = nullptr;
    GameObject* lower = nullptr;
    CanvasRenderer* element = nullptr;
};
}

// The rows depend on their order, since each starts from the alpha the previous one stored. The
// second 0.25 is silent only because the first has already stored it.
TEST_F(CanvasGroupTest, AlphaIsKeptInsideZeroToOneAndOnlyChangesNotify)
{
    CanvasGroup* group = scene.Add<CanvasGroup>(upper);
    Update(canvas);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float set;
        float stored;
        bool notifies;
    } cases[] = {
        {1.5f, 1.0f, true}, // differs from the stored 1, though it clamps to it
        {0.25f, 0.25f, true},
        {0.25f, 0.25f, false},
        {-0.2f, 0.0f, true},
        {nan, 0.0f, true},
        {1.0f, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        // Clears the flag raised by the previous row, which would otherwise pass for a
        // notification of this one.
        Update(canvas);
        group->SetAlpha(c.set);
        EXPECT_EQ(c.stored, group->GetAlpha());
        EXPECT_EQ(c.notifies, ElementNotified());
    }

    // Writes the field directly, bypassing SetAlpha, so that only the clamp in CheckConsistency is
    // tested: 7 becomes 1 and -7 becomes 0.
    group->m_Alpha = 7.0f;
    group->CheckConsistency();
    EXPECT_EQ(1.0f, group->GetAlpha());
    group->m_Alpha = -7.0f;
    group->CheckConsistency();
    EXPECT_EQ(0.0f, group->GetAlpha());
    group->m_Alpha = nan;
    group->CheckConsistency();
    EXPECT_EQ(0.0f, group->GetAlpha()) << "a NaN alpha is made 0, never left in the data";
}

// The rows share one group and run in order. The disabled setter's row leaves the group disabled,
// which is what makes the next row's enabling a real change; the last row enables it again so that
// the children-changed handler does not stay silent.
TEST_F(CanvasGroupTest, WhoIsToldAboutAChange)
{
    CanvasGroup* group = scene.Add<CanvasGroup>(upper);
    const struct
    {
        const char* name;
        // Preparation whose own notification is flushed by Update before the measured change runs.
        std::function<void()> before;
        std::function<void()> change;
        bool notifies;
    } cases[] = {
        {"interactable, though nothing drawn depends on it", nullptr, [&] { group->SetInteractable(false); }, true},
        {"the same interactable value", nullptr, [&] { group->SetInteractable(false); }, false},
        {"blocks raycasts", nullptr, [&] { group->SetBlocksRaycasts(false); }, true},
        {"ignore parent groups", nullptr, [&] { group->SetIgnoreParentGroups(true); }, true},
        {"a disabled group's setter", [&] { group->SetEnabled(false); }, [&] { group->SetAlpha(0.5f); }, false},
        {"enabling the group", nullptr, [&] { group->SetEnabled(true); }, true},
        {"disabling the group", nullptr, [&] { group->SetEnabled(false); }, true},
        {"a new child below the group", [&] { group->SetEnabled(true); }, [&] { scene.MakeObject("Extra", upper); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        Update(canvas);
        // Guards the measurement: a flag still set here would make any change look like a
        // notification.
        ASSERT_FALSE(ElementNotified());
        c.change();
        EXPECT_EQ(c.notifies, ElementNotified());
    }
}

TEST_F(CanvasGroupTest, AGroupOnAnInactiveObjectNeverNotifiesUntilItWakes)
{
    RecordMessageOnRecorders(kCanvasGroupChanged);
    // Created inactive, so NotifyChanged returns at its active check until Activate is called.
    GameObject* hidden = scene.MakeObject("Hidden", canvas->GetGameObjectPtr(), false);
    AddRecorder(hidden, "hidden");
    AddRecorder(scene.MakeObject("Below", hidden), "below");
    CanvasGroup* group = scene.Add<CanvasGroup>(hidden);
    // Drops whatever building the scene logged, so the next check sees the setters alone.
    SceneTestLog().clear();
    group->SetAlpha(0.5f);
    group->SetInteractable(false);
    EXPECT_TRUE(SceneTestLog().empty());
    hidden->Activate();
    std::vector<std::string> notified;
    // Activation may log other messages too, so only lines starting with the group's message are
    // compared.
    for (const std::string& line : SceneTestLog())
        if (line.rfind("OnCanvasGroupChanged", 0) == 0)
            notified.push_back(line);
    // Waking, both the awake and joining the manager notify the subtree.
    EXPECT_EQ((std::vector<std::string>{"OnCanvasGroupChanged hidden", "OnCanvasGroupChanged below", "OnCanvasGroupChanged hidden",
                  "OnCanvasGroupChanged below"}),
        notified);
    // The log is shared between tests and must not carry these lines into the next one.
    SceneTestLog().clear();
}

// Each enabled group on the way up multiplies in its alpha, so 0.5 and 0.5 give 0.25. A group that
// ignores its parents ends the walk after its own alpha, leaving 0.5.
TEST_F(CanvasGroupTest, GroupAlphasMultiplyUpToTheCanvasOrAnIgnoringGroup)
{
    CanvasGroup* top = scene.Add<CanvasGroup>(upper);
    CanvasGroup* bottom = scene.Add<CanvasGroup>(lower);
    const struct
    {
        const char* name;
        float top;
        float bottom;
        bool bottomIgnoresParents;
        bool topEnabled;
        float element;
    } cases[] = {
        {"two groups of one half", 0.5f, 0.5f, false, true, 0.25f},
        {"the lower one ignores the one above", 0.5f, 0.5f, true, true, 0.5f},
        {"a disabled group is skipped", 0.5f, 0.5f, false, false, 0.5f},
        {"a zero group", 0.0f, 1.0f, false, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row sets all four inputs, so no row depends on the one before. The setters store
        // values on a disabled group as well.
        top->SetEnabled(c.topEnabled);
        top->SetAlpha(c.top);
        bottom->SetAlpha(c.bottom);
        bottom->SetIgnoreParentGroups(c.bottomIgnoresParents);
        // Exact comparison is fine here, because halves and quarters and their products have exact
        // float representations.
        EXPECT_EQ(c.element, ElementAlpha());
        // The direct walk from the element up to the canvas must agree with what the update stored
        // in the record.
        EXPECT_EQ(c.element, GetCanvasGroupAlpha(element->GetGameObjectPtr()->GetTransform(), canvas->GetTransform(), 1.0f));
    }
    // The last row left the lower group at 1 and not ignoring its parents. With the top one at 1
    // as well, the walk gives 1 x 1 x 0.5 = 0.5.
    top->SetAlpha(1.0f);
    EXPECT_EQ(0.5f, GetCanvasGroupAlpha(lower->GetTransform(), nullptr, 0.5f)) << "the factor applies where the walk ends normally";
    bottom->SetIgnoreParentGroups(true);
    bottom->SetAlpha(0.5f);
    // The ignoring group's 0.5 comes back as it is; applying the factor would give 0.05.
    EXPECT_EQ(0.5f, GetCanvasGroupAlpha(lower->GetTransform(), nullptr, 0.1f)) << "but not where an ignoring group ends it";
}

TEST_F(CanvasGroupTest, AGroupOnTheCanvasFadesTheCanvasNotTheElement)
{
    GameObject* holder = scene.MakeObject("Holder");
    // Puts the holder above the canvas, so that a group higher than the canvas itself can be
    // tested.
    Transform::SetParent(canvas->GetTransform(), holder->GetTransform(), Transform::kLocalPositionStays);
    CanvasGroup* onCanvas = scene.Add<CanvasGroup>(canvas->GetGameObjectPtr());
    onCanvas->SetAlpha(0.5f);
    CanvasGroup* above = scene.Add<CanvasGroup>(holder);
    above->SetAlpha(0.5f);
    // The element's walk stops at the canvas, so neither of the two groups reaches it; they show
    // up in the canvas alpha instead, as 0.5 x 0.5 = 0.25.
    EXPECT_EQ(1.0f, ElementAlpha());
    EXPECT_EQ(0.25f, canvas->GetCanvasAlpha());

    // A nested canvas inherits its parent canvas's alpha unless a group on its way cuts it off.
    Canvas* nested = scene.Add<Canvas>(lower);
    CanvasGroup* onLower = scene.Add<CanvasGroup>(lower);
    onLower->SetAlpha(0.5f);
    // The group's 0.5 times the parent canvas's 0.25.
    EXPECT_EQ(0.125f, nested->GetCanvasAlpha());
    onLower->SetIgnoreParentGroups(true);
    // The ignoring group cuts off the parent canvas's 0.25 and leaves its own 0.5.
    EXPECT_EQ(0.5f, nested->GetCanvasAlpha());
    onLower->SetEnabled(false);
    // A disabled group neither multiplies nor cuts off, even with its ignore flag still set, so
    // the parent canvas's 0.25 comes through.
    EXPECT_EQ(0.25f, nested->GetCanvasAlpha());
}

TEST(CanvasGroup, StoredFormRoundTripsInEveryKind)
{
    EnsureUIClasses();
    CanvasGroup source(kMemBaseObject);
    // 0.375 is exact in binary, so it can be compared with equality. Alpha, interactable and
    // ignore-parents differ from the constructor's defaults, so a read that skipped one of them
    // would be noticed.
    source.m_Alpha = 0.375f;
    source.m_Interactable = false;
    source.m_BlocksRaycasts = true;
    source.m_IgnoreParentGroups = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(source);

    const TypeTree tree = StoredTreeOf(source, "CanvasGroup");
    const std::vector<StoredTreeField> fields = RootFields(tree);
    const char* const names[] = {"m_GameObject", "m_Enabled", "m_Alpha", "m_Interactable", "m_BlocksRaycasts", "m_IgnoreParentGroups"};
    ASSERT_EQ(std::size(names), fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(names[i], fields[i].name);
    EXPECT_TRUE(fields.back().aligned);

    // Reads the same bytes twice, once by position and once guided by the type tree, and expects
    // the same values.
    for (bool typeTree : {false, true})
    {
        SCOPED_TRACE(typeTree ? "type tree" : "stream");
        CanvasGroup read(kMemBaseObject);
        if (typeTree)
            ReadWithTypeTree(read, tree, bytes);
        else
            ReadWithStreamTransfer(read, bytes);
        EXPECT_EQ(0.375f, read.m_Alpha);
        EXPECT_FALSE(read.m_Interactable);
        EXPECT_TRUE(read.m_BlocksRaycasts);
        EXPECT_TRUE(read.m_IgnoreParentGroups);
    }
    // The stream ends with the alpha, the three flags and one byte of alignment.
    ASSERT_GE(bytes.size(), 8u);
    float alpha = 0.0f;
    // Copied out because a byte buffer gives no guarantee of float alignment at this offset.
    std::memcpy(&alpha, &bytes[bytes.size() - 8], 4);
    EXPECT_EQ(0.375f, alpha);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 1, 0}), std::vector<uint8_t>(bytes.end() - 4, bytes.end()));
}

TEST(CanvasRenderer, StoredFormIsABareComponent)
{
    EnsureUIClasses();
    CanvasRenderer source(kMemBaseObject);
    // Sets a colour other than white, so that reading white back shows the colour was not stored.
    source.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const std::vector<StoredTreeField> fields = RootFields(StoredTreeOf(source, "CanvasRenderer"));
    // The game object reference is the only field; unlike the canvas group, the renderer has no
    // m_Enabled in its stored form.
    ASSERT_EQ(1u, fields.size());
    EXPECT_EQ("m_GameObject", fields[0].name);
    CanvasRenderer read(kMemBaseObject);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(source));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), read.GetColor()) << "the colour is rebuilt by scripts, never stored";
}
