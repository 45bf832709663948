// The per-event command buffer lists: one reference per appearance, removals that keep order, the
// event count of the container, the copy that takes the buffers over, execution by mask and the
// release of the last execution's resources.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Exercises the per-event lists through their public calls and judges them from outside, by
// reference counts and by a log of function calls. The first two tests use real buffers and need
// the reference functions installed, so each lists a buffer, looks whether its count rose and
// skips if it did not. The third installs recording functions and passes made-up pointers, so the
// order of calls becomes text that can be compared. Each test keeps its containers in an inner
// scope, so their destructors have run before the last counts are read.
TEST(RenderEventCommandBuffers, RemovalsReleaseEveryAppearanceAndKeepTheOrder)
{
    RenderingCommandBuffer* a = RenderingCommandBuffer::Create(kMemTempAlloc);
    RenderingCommandBuffer* b = RenderingCommandBuffer::Create(kMemTempAlloc);
    RenderingCommandBuffer* c = RenderingCommandBuffer::Create(kMemTempAlloc);
    {
        RenderEventCommandBuffers lists(kMemRenderer);
        // The buffer added here stays listed, so event 3 ends up as a, b, a, c, a: the one to
        // remove stands at the head, in the middle and at the tail.
        const bool holding = [&] {
            lists.AddCommandBuffer(3, a, ~0u);
            return a->GetRefCount() == 2;
        }();
        if (!holding)
            GTEST_SKIP() << "no reference functions installed in this program";
        for (RenderingCommandBuffer* buffer : {b, a, c, a})
            lists.AddCommandBuffer(3, buffer, ~0u);
        lists.AddCommandBuffer(7, a, 1u);
        lists.AddCommandBuffer(25, a, 1u); // past the camera's events: ignored
        // One reference from Create, three from event 3 and one from event 7; the add to event 25
        // took none.
        EXPECT_EQ(5, a->GetRefCount());
        EXPECT_EQ(6, lists.GetCommandBufferCount());

        lists.RemoveCommandBuffer(3, a);
        EXPECT_EQ(2, a->GetRefCount()) << "event 7 still lists it";
        const std::vector<RenderingCommandBuffer*> expected = {b, c};
        const dynamic_array<RenderingCommandBuffer*> left = lists.GetCommandBuffers(3, kMemTempAlloc);
        EXPECT_EQ(expected, std::vector<RenderingCommandBuffer*>(left.begin(), left.end()));
        EXPECT_EQ(0u, lists.GetCommandBuffers(40, kMemTempAlloc).size());

        lists.RemoveCommandBuffers(3);
        EXPECT_EQ(1, b->GetRefCount());
        EXPECT_EQ(1, c->GetRefCount());
        EXPECT_EQ(0, lists.GetCount(3));
        // Lists b again so that clearing has two events to empty, 3 with b and 7 with a.
        lists.AddCommandBuffer(3, b, 1u);
        lists.RemoveAllCommandBuffers();
        EXPECT_EQ(0, lists.GetCommandBufferCount());
        EXPECT_EQ(1, a->GetRefCount());
        EXPECT_EQ(1, b->GetRefCount());

        // A light's container has six events.
        RenderEventCommandBuffers light(kMemRenderer, kLightEventCount);
        light.AddCommandBuffer(5, c, 1u);
        // Events run from 0 to 5 here, so 6 is the first one outside, though a camera's container
        // would take it.
        light.AddCommandBuffer(6, c, 1u);
        EXPECT_EQ(1, light.GetCommandBufferCount());
        EXPECT_EQ(kLightEventCount, light.GetEventCount());
    }
    EXPECT_EQ(1, c->GetRefCount());
    for (RenderingCommandBuffer* buffer : {a, b, c})
        buffer->Release();
}

TEST(RenderEventCommandBuffers, ACopyTakesOverTheBuffersAndTheSourceGoesOnWithCopies)
{
    RenderingCommandBuffer* a = RenderingCommandBuffer::Create(kMemTempAlloc);
    RenderingCommandBuffer* b = RenderingCommandBuffer::Create(kMemTempAlloc);
    a->SetName("attached a");
    {
        RenderEventCommandBuffers source(kMemRenderer, kLightEventCount);
        source.AddCommandBuffer(2, a, 1u);
        source.AddCommandBuffer(2, a, 4u);
        source.AddCommandBuffer(4, b, ~0u);
        // One reference from Create and two from event 2; with no reference functions the count
        // would still be 1.
        if (a->GetRefCount() != 3)
            GTEST_SKIP() << "no reference functions installed in this program";
        RenderEventCommandBuffers copy(kMemRenderer, kLightEventCount);
        copy.TakeOverFrom(source);
        EXPECT_EQ(3, a->GetRefCount()) << "the references moved with the buffers";
        EXPECT_EQ(2, b->GetRefCount());
        const dynamic_array<RenderingCommandBuffer*> taken = copy.GetCommandBuffers(2, kMemTempAlloc);
        ASSERT_EQ(2u, taken.size());
        EXPECT_EQ(a, taken[0]);
        EXPECT_EQ(a, taken[1]);
        // The returned array holds bare pointers: the copies' counts below are 1 while it is
        // alive.
        const dynamic_array<RenderingCommandBuffer*> kept = source.GetCommandBuffers(2, kMemTempAlloc);
        ASSERT_EQ(2u, kept.size());
        for (RenderingCommandBuffer* fresh : kept)
        {
            EXPECT_NE(a, fresh);
            EXPECT_EQ(1, fresh->GetRefCount()) << "each copy with its own first reference";
            EXPECT_STREQ("attached a", fresh->GetName().c_str());
        }
        // The buffer was listed twice, and each entry got a clone of its own rather than one clone
        // for both.
        EXPECT_NE(kept[0], kept[1]);
        // Removing the buffer attached before the copy finds it in the copy.
        copy.RemoveCommandBuffer(2, a);
        EXPECT_EQ(1, a->GetRefCount());
        // The source's entries now point to clones, so this pointer matches none of them and
        // nothing is removed.
        source.RemoveCommandBuffer(2, a);
        EXPECT_EQ(2, source.GetCount(2)) << "the source no longer lists the original";
    }
    // The copy's destructor gave back the reference of event 4, which leaves the one from Create.
    EXPECT_EQ(1, b->GetRefCount());
    a->Release();
    b->Release();
}

namespace
{
// The log is reached through a function because the recording lambdas must convert to plain
// function pointers and so cannot capture one.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
// Must not be dereferenced: the address only carries the number, so Fake(3) is address 48 and
// NameOf turns it back into "3".
RenderingCommandBuffer* Fake(uintptr_t n) { return reinterpret_cast<RenderingCommandBuffer*>(n * 16); }
std::string NameOf(RenderingCommandBuffer* buffer) { return std::to_string(reinterpret_cast<uintptr_t>(buffer) / 16); }

// Recording functions in place of the command buffers' own for one test; theirs come back after.
class RecordingCommandBufferFunctions
{
public:
    RecordingCommandBufferFunctions()
    {
        Calls().clear();
        // Static, so the table outlives the constructor. The null entry is clone, which sends
        // TakeOverFrom down its sharing path.
        static const CommandBufferReferenceFunctions s_Recording = {
            [](RenderingCommandBuffer* buffer) { Calls().push_back("addRef " + NameOf(buffer)); },
            [](RenderingCommandBuffer* buffer) { Calls().push_back("release " + NameOf(buffer)); },
            nullptr,
            [](RenderingCommandBuffer* buffer) { Calls().push_back("releaseResources " + NameOf(buffer)); },
        };
        SetCommandBufferReferenceFunctions(&s_Recording);
        SetCommandBufferExecuteProvider([](RenderingCommandBuffer* buffer, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t) {
            Calls().push_back("execute " + NameOf(buffer) + " at " + std::to_string(event));
        });
    }
    ~RecordingCommandBufferFunctions() { InstallCommandBufferEventExecution(); }
};
} // namespace

TEST(RenderEventCommandBuffers, ExecutionByMaskAndReleaseOfExecutionResourcesInListOrder)
{
    RecordingCommandBufferFunctions recording;
    {
        RenderEventCommandBuffers lists(kMemRenderer);
        lists.AddCommandBuffer(10, Fake(1), 1u);
        lists.AddCommandBuffer(10, Fake(2), 0u);
        lists.AddCommandBuffer(10, Fake(1), 6u);
        lists.AddCommandBuffer(3, Fake(3), ~0u);
        // Drops the four addRef lines logged by the adds above.
        Calls().clear();
        ShaderPassState state;
        struct Case
        {
            uint32_t mask;
            std::vector<std::string> calls;
        };
        // Flag word 6 is 4 + 2, so mask 1 meets only the first entry and mask 2 only the third.
        // The entry with flag word 0 shares no bit with any mask and does not run even for ~0.
        for (const Case& c : {Case{0u, {}}, Case{1u, {"execute 1 at 10"}}, Case{2u, {"execute 1 at 10"}},
                 Case{~0u, {"execute 1 at 10", "execute 1 at 10"}}})
        {
            Calls().clear();
            lists.ExecuteEvent(10, c.mask, state, nullptr, 0);
            EXPECT_EQ(c.calls, Calls()) << c.mask;
        }
        Calls().clear();
        lists.ReleaseExecutionResources();
        // Event 3 comes before event 10 although it was filled last, and flag words play no part,
        // so buffer 2 is included.
        EXPECT_EQ((std::vector<std::string>{"releaseResources 3", "releaseResources 1", "releaseResources 2", "releaseResources 1"}), Calls());
        // Without a way to copy buffers a copy shares them, one reference each.
        Calls().clear();
        RenderEventCommandBuffers copy(kMemRenderer);
        copy.TakeOverFrom(lists);
        EXPECT_EQ((std::vector<std::string>{"addRef 3", "addRef 1", "addRef 2", "addRef 1"}), Calls());
        Calls().clear();
    }
    // Four entries in each container; the log was emptied just before the scope closed, so it
    // holds only what the destructors did.
    EXPECT_EQ(8u, Calls().size()) << "both containers released what they held";
}
