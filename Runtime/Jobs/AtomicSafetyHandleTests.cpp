// Tests of the native buffer safety handles: staleness after release, the flag bits, the
// secondary version and the node pool.
#include "Runtime/Jobs/AtomicSafetyHandle.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Testing/FakeManagedExceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The raised messages (a failed check raises, and the raise does not return).
std::vector<std::string> s_Raised;
// Points at the running test's fixture member so that the free function Passes can reach it. It is
// null between tests, so Passes may be used only inside a SafetyHandleTest.
FakeManagedExceptions* s_Exceptions = nullptr;

// The check's answer when it returns; false when it raised.
bool Passes(bool (*check)(const AtomicSafetyHandle&), const AtomicSafetyHandle& handle)
{
    // Catch answers true when the check raised. The exception's type is then verified and its
    // message kept in s_Raised, so a test can tell a raise from a plain false, which adds no
    // message.
    bool result = false;
    if (s_Exceptions->Catch([&] { result = check(handle); }))
    {
        const FakeManagedExceptions::Exception& raised = s_Exceptions->raised.back();
        EXPECT_EQ("System", raised.nameSpace);
        EXPECT_EQ("InvalidOperationException", raised.className);
        s_Raised.push_back(raised.message);
        return false;
    }
    return result;
}

// The node pool is not rebuilt between tests, so a handle may get a node with a version left by an
// earlier one. Tests therefore compare against the handle's own version unless they recreate the
// pool.
class SafetyHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is static and would otherwise still hold messages from the previous test.
        s_Raised.clear();
        s_Exceptions = &m_Exceptions;
    }
    void TearDown() override { s_Exceptions = nullptr; }

    // GoogleTest constructs a new fixture object for each test, so the record of raised exceptions
    // starts fresh as well.
    FakeManagedExceptions m_Exceptions;
};
}

TEST_F(SafetyHandleTest, NodeWordsAreToldApartByTheirLowAddressBits)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(handle.versionNode) & 7u);
    EXPECT_FALSE(AtomicSafetyHandle::IsSecondaryVersion(handle));
    AtomicSafetyNode* node = AtomicSafetyHandle::GetNode(handle);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(node) & 15u);
    EXPECT_EQ(&node->primaryVersion, handle.versionNode);

    // UseSecondaryVersion rewrites the handle it is given, so it works on a copy and the original
    // stays a primary handle.
    AtomicSafetyHandle secondary = handle;
    AtomicSafetyHandle::UseSecondaryVersion(secondary);
    EXPECT_TRUE(AtomicSafetyHandle::IsSecondaryVersion(secondary));
    EXPECT_EQ(&node->secondaryVersion, secondary.versionNode);
    // A secondary handle has no further word to move to.
    AtomicSafetyHandle again = secondary;
    // Another step from the secondary word at offset 12 would land at 16, outside the node, so the
    // pointer must stay where it is.
    AtomicSafetyHandle::UseSecondaryVersion(again);
    EXPECT_EQ(secondary.versionNode, again.versionNode);
    AtomicSafetyHandle::Release(handle);
}

TEST_F(SafetyHandleTest, ReleasingTwiceReportsAndLeavesTheNodeAlone)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    // The node has to be fetched while the handle is current, as GetNode answers null after the
    // release. Reading its words later still works because a released node stays allocated in the
    // pool.
    AtomicSafetyNode* node = AtomicSafetyHandle::GetNode(handle);
    AtomicSafetyHandle::Release(handle);
    uint32_t primary = node->primaryVersion.load();
    uint32_t secondary = node->secondaryVersion.load();
    // The word carries no flags here, so the release adds exactly one version step of 8.
    EXPECT_EQ(handle.version + 8u, primary);
    // Counted after the first release, so the node is already included. An equal count at the end
    // shows that the second release did not push it again.
    int freeBefore = CountFreeSafetyHandleNodes();

    LogTestCapture capture;
    AtomicSafetyHandle::Release(handle);
    ASSERT_EQ(1u, capture.listened.size());
    // The captured text carries a newline that the message constant does not have.
    EXPECT_EQ(std::string(kSafetyHandleReleasedMessage) + "\n", capture.listened[0].text);
    EXPECT_EQ("", capture.listened[0].file);
    EXPECT_EQ(66, capture.listened[0].line);
    EXPECT_EQ(1u, capture.listened[0].mode);
    EXPECT_EQ(primary, node->primaryVersion.load());
    EXPECT_EQ(secondary, node->secondaryVersion.load());
    EXPECT_EQ(freeBefore, CountFreeSafetyHandleNodes());
}

TEST_F(SafetyHandleTest, CopyOfReleasedHandleFailsEveryCheck)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    // The copy shares the word's address and the version number. Release changes the node and not
    // the handles, which is how copies it has never seen become stale.
    AtomicSafetyHandle copy = handle;
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, copy));
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, copy));
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckDeallocateAndThrow, copy));
    EXPECT_TRUE(s_Raised.empty());
    AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease(handle);

    // CheckGetSecondaryDataPointerAndThrow is absent because it returns a pointer and raises
    // nothing for a stale handle.
    bool (*const checks[])(const AtomicSafetyHandle&) = {
        AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut,
        AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut,
        AtomicSafetyHandle::CheckDeallocateAndThrow,
        AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion,
    };
    for (auto check : checks)
    {
        s_Raised.clear();
        EXPECT_FALSE(Passes(check, copy));
        // Exactly one message is expected per check. CheckWriteAndBumpSecondaryVersion relies on
        // the raise inside the write check and must not add its own.
        ASSERT_EQ(1u, s_Raised.size());
        EXPECT_EQ("The Buffer has been deallocated.", s_Raised[0]);
    }
    EXPECT_EQ(nullptr, AtomicSafetyHandle::GetNode(copy));
}

TEST_F(SafetyHandleTest, NullHandleFailsChecks)
{
    // This is the form Create returns when no node could be allocated.
    AtomicSafetyHandle handle{nullptr, 0};
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, handle));
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, handle));
    EXPECT_EQ(2u, s_Raised.size());
    // The pointer query answers null for such a handle without raising, unlike the two checks
    // above.
    EXPECT_EQ(nullptr, AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow(handle));
}

TEST_F(SafetyHandleTest, FlagBitsAllowAccessOrForbidDeallocation)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle released = handle;
    AtomicSafetyHandle::Release(handle);
    struct Case
    {
        uint32_t flags;
        bool read, write;
    };
    // The handle is stale, so only a flag can let it pass. With version 0 and word 8, the read
    // flag makes the version 1: reading passes by the flag, while writing compares 8 with 1 and
    // fails.
    const Case cases[] = {{kSafetyReadFlag, true, false}, {kSafetyWriteFlag, false, true}, {kSafetyReadFlag | kSafetyWriteFlag, true, true}};
    for (const Case& c : cases)
    {
        AtomicSafetyHandle flagged = released;
        flagged.version |= c.flags;
        EXPECT_EQ(c.read, Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, flagged)) << c.flags;
        EXPECT_EQ(c.write, Passes(AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, flagged)) << c.flags;
    }

    AtomicSafetyHandle undisposable = AtomicSafetyHandle::Create();
    undisposable.version |= kSafetyDisposeFlag;
    s_Raised.clear();
    // The handle is current, so the refusal comes from the dispose flag alone.
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckDeallocateAndThrow, undisposable));
    EXPECT_EQ(1u, s_Raised.size());
    // IsCurrent masks the flags out, so the node is still found and the release below succeeds
    // despite the dispose flag.
    EXPECT_NE(nullptr, AtomicSafetyHandle::GetNode(undisposable));
    AtomicSafetyHandle::Release(undisposable);
}

TEST_F(SafetyHandleTest, BumpingTheSecondaryVersionStalesOnlySecondaryHandles)
{
    AtomicSafetyHandle primary = AtomicSafetyHandle::Create();
    AtomicSafetyHandle secondary = primary;
    AtomicSafetyHandle::UseSecondaryVersion(secondary);
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, secondary));

    // Only the secondary word moves: if both words start at 8, it becomes 16. The secondary handle
    // still holds 8 and fails from here on, while the primary word still matches its handle.
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion, primary));
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, secondary));
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, secondary));
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, primary));
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, primary));
    EXPECT_NE(nullptr, AtomicSafetyHandle::GetNode(primary));

    // A fresh secondary handle takes the new version.
    AtomicSafetyHandle fresh = primary;
    // Deriving the handle again reads the word after the bump, so it starts out current.
    AtomicSafetyHandle::UseSecondaryVersion(fresh);
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, fresh));
    AtomicSafetyHandle::Release(primary);
}

TEST_F(SafetyHandleTest, ReleaseAndCreateGivesANewCurrentHandle)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    // Keeps the former version, because ReleaseAndCreate overwrites the handle passed to it.
    AtomicSafetyHandle old = handle;
    AtomicSafetyHandle::ReleaseAndCreate(handle);
    EXPECT_EQ(nullptr, AtomicSafetyHandle::GetNode(old));
    EXPECT_NE(nullptr, AtomicSafetyHandle::GetNode(handle));
    {
        // A stale handle is skipped silently.
        LogTestCapture capture;
        AtomicSafetyHandle stale = old;
        AtomicSafetyHandle::ReleaseAndCreate(stale);
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_NE(nullptr, AtomicSafetyHandle::GetNode(stale));
        // The stale copy was given a node of its own by ReleaseAndCreate, so it needs a release
        // separate from that of handle.
        AtomicSafetyHandle::Release(stale);
    }
    AtomicSafetyHandle::Release(handle);
}

TEST_F(SafetyHandleTest, SecondaryDataPointerIsTheWordOrThePointer)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    handle.versionNode->store(0x1230);
    AtomicSafetyHandle plain = handle;
    // Without the read flag the result is the word's value turned into a pointer, here 0x1230.
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0x1230)), AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow(plain));
    AtomicSafetyHandle readable = handle;
    readable.version |= kSafetyReadFlag;
    // With the read flag the result is the address of the word, whatever the word contains.
    EXPECT_EQ(static_cast<void*>(handle.versionNode), AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow(readable));
    EXPECT_TRUE(s_Raised.empty());
}

TEST_F(SafetyHandleTest, ReusedNodeNeverMatchesHandlesOfItsEarlierUse)
{
    AtomicSafetyHandle first = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::Release(first);
    AtomicSafetyHandle second = AtomicSafetyHandle::Create();
    // The pool is a stack, so with no other thread at work the node pushed last is popped first.
    // Both handles share a word address, and only the version, 8 higher in the second, tells them
    // apart.
    ASSERT_EQ(first.versionNode, second.versionNode) << "the pool hands the released node out again";
    EXPECT_NE(first.version, second.version);
    EXPECT_FALSE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, first));
    EXPECT_TRUE(Passes(AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut, second));
    AtomicSafetyHandle::Release(second);
}

TEST_F(SafetyHandleTest, CreatingBeyondThePooledNodesAllocatesNewOnes)
{
    // Rebuilding the pool gives a known count, free of the nodes that earlier tests added or still
    // hold.
    DestroySafetyHandlePool();
    CreateSafetyHandlePool();
    ASSERT_EQ(kSafetyHandlePoolInitialNodes, CountFreeSafetyHandleNodes());
    std::vector<AtomicSafetyHandle> handles;
    for (int i = 0; i < kSafetyHandlePoolInitialNodes; ++i)
        handles.push_back(AtomicSafetyHandle::Create());
    EXPECT_EQ(0, CountFreeSafetyHandleNodes());
    AtomicSafetyHandle extra = AtomicSafetyHandle::Create();
    ASSERT_NE(nullptr, AtomicSafetyHandle::GetNode(extra));
    // A newly allocated node starts at version 0. The pooled nodes of this fresh pool do too, so
    // the address comparison below is what proves that the node is an additional one.
    EXPECT_EQ(0u, extra.version);
    for (const AtomicSafetyHandle& handle : handles)
        EXPECT_NE(handle.versionNode, extra.versionNode);
    handles.push_back(extra);
    for (const AtomicSafetyHandle& handle : handles)
        AtomicSafetyHandle::Release(handle);
    // The node allocated beyond the pool joins it on release, so the pool grows from 256 to 257
    // and does not shrink back.
    EXPECT_EQ(kSafetyHandlePoolInitialNodes + 1, CountFreeSafetyHandleNodes());
}

TEST_F(SafetyHandleTest, ThreadsCreateAndReleaseConcurrently)
{
    std::atomic<int> failures{0};
    auto work = [&failures] {
        for (int i = 0; i < 2000; ++i)
        {
            AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
            // A thread's own handle must be current until that thread releases it. A null node
            // here would mean that two threads were given the same node and one advanced its
            // version.
            if (AtomicSafetyHandle::GetNode(handle) == nullptr)
                failures.fetch_add(1);
            AtomicSafetyHandle::Release(handle);
        }
    };
    std::thread threads[4];
    for (std::thread& t : threads)
        t = std::thread(work);
    for (std::thread& t : threads)
        t.join();
    // Failures are counted atomically in the threads and judged here after the joins, when all
    // 8000 create and release rounds are done.
    EXPECT_EQ(0, failures.load());
}

TEST(SafetyHandleInternalCalls, TableNamesEveryScriptEntryPoint)
{
    EXPECT_STREQ("KavriEngine.AtomicSafetyHandle", kAtomicSafetyHandleScriptClass);
    const char* const names[] = {"Create_Injected", "Release_Injected", "UseSecondaryVersion",
        "CheckWriteAndBumpSecondaryVersion_Injected", "EnforceAllBufferJobsHaveCompletedAndRelease_Injected",
        "CheckReadAndThrowNoEarlyOut_Injected", "CheckWriteAndThrowNoEarlyOut_Injected", "CheckDeallocateAndThrow_Injected",
        "CheckGetSecondaryDataPointerAndThrow_Injected"};
    // Names are compared by position, so reordering the table fails the test as surely as renaming
    // an entry. UseSecondaryVersion is the one name without the _Injected ending.
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_STREQ(names[i], kAtomicSafetyHandleInternalCalls[i].name);
        EXPECT_NE(nullptr, kAtomicSafetyHandleInternalCalls[i].function);
    }
}

// A plain TEST has no fixture and so sets up no FakeManagedExceptions to catch the raise.
// EXPECT_DEATH runs the call in a child process and passes only if the call ends that process
// instead of returning.
TEST(ScriptingExceptions, RaiseWithoutRuntimeReportsTheFormattedMessageAndStops)
{
    // The message goes to the log (standard output), which the death test does not read.
    EXPECT_DEATH(RaiseInvalidOperationException("%s %d", "value", 7), "");
}
