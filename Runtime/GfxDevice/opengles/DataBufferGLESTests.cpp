// The GL buffer pool against the recording fake GL: size lookup, frame and fence reuse, pruning,
// clearing, binding targets and what a lost context leaves behind.
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs the buffer pool without a driver: a fake GL answers and logs the calls, and the tests
// compare that log, the returned buffers and the manager's counters with the expected ones. Each
// fixture test starts from a new manager and a fake 4.5 core context. Capability flags on that
// context then choose between fences and frame counting, copy and real targets, or explicit
// flushing and none. The fake is one shared object, so several tests clear its log before counting
// calls.
class BufferPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    }
    // A pooled buffer of the given size and kind with GL storage.
    DataBufferGLES* Pooled(uint32_t size, int32_t kind)
    {
        // Acquire may round the size up, so storage is made for buffer->size rather than for the
        // size asked. No use is recorded, so Release puts the buffer straight into its pool
        // without a NewFrame. The pool owns it again when the pointer is returned, which the tests
        // use only to recognise the buffer.
        DataBufferGLES* buffer = manager.Acquire(size, kind, false);
        buffer->EnsureSize(buffer->size);
        manager.Release(buffer);
        return buffer;
    }
    void UseNoFences() { context.caps.glCaps.hasFenceSync = false; }

    // Declared before the manager so that it is destroyed after it: the manager's destructor still
    // finds a context.
    FakeGLContext context;
    BufferManagerGLES manager;
};

TEST_F(BufferPool, AcquireTakesTheSmallestFitWithinOneAndAHalfTimes)
{
    DataBufferGLES* b120 = Pooled(120, kGLBufferUsageVertexDynamic);
    Pooled(200, kGLBufferUsageVertexDynamic);
    // The limit for 100 bytes is 150, so 120 fits and 200 does not. The 200-byte buffer stays
    // behind as the one counted below.
    DataBufferGLES* got = manager.Acquire(100, kGLBufferUsageVertexDynamic, false);
    EXPECT_EQ(b120, got);
    EXPECT_EQ(120u, got->size);
    EXPECT_EQ(1u, manager.GetPooledCount(kGLBufferUsageVertexDynamic));
    manager.Release(got);

    // Only the 200-byte one left in a fresh pool of another kind: too big for 100 bytes.
    DataBufferGLES* big = Pooled(200, kGLBufferUsageIndexStatic);
    DataBufferGLES* fresh = manager.Acquire(100, kGLBufferUsageIndexStatic, false);
    // 200 is over the limit of 150, so a new buffer is made. Its size is 100 because that is
    // already above the 64-byte minimum.
    EXPECT_NE(big, fresh);
    EXPECT_EQ(100u, fresh->size);
    EXPECT_FALSE(fresh->allocated);
    EXPECT_EQ(GLuint(0), fresh->buffer);
    manager.Release(fresh);
}

TEST_F(BufferPool, NewBuffersHaveTheMinimumSizeExceptComputeOnes)
{
    struct Case
    {
        uint32_t request;
        int32_t kind;
        uint32_t size;
        GLenum glUsage;
    };
    const Case cases[] = {
        {10, kGLBufferUsageVertexDynamic, 64, GL_DYNAMIC_DRAW},
        {10, kGLBufferUsageCompute, 10, GL_DYNAMIC_DRAW},
        {1000, kGLBufferUsageVertexStatic, 1000, GL_STATIC_DRAW},
        {1, kGLBufferUsageVertexStream, 64, GL_STREAM_DRAW},
        {1, kGLBufferUsageVertexStaticCopy, 64, GL_STATIC_COPY},
        {1, kGLBufferUsageIndexStream, 64, GL_STREAM_DRAW},
    };
    for (const Case& c : cases)
    {
        DataBufferGLES* buffer = manager.Acquire(c.request, c.kind, false);
        EXPECT_EQ(c.size, buffer->size) << c.kind;
        EXPECT_EQ(c.glUsage, buffer->glUsage) << c.kind;
        manager.Release(buffer);
    }
    // Compute buffers are reused at their exact size only.
    DataBufferGLES* exact = manager.Acquire(12, kGLBufferUsageCompute, false);
    EXPECT_EQ(12u, exact->size);
    manager.Release(exact);
}

TEST(BufferUsageGLES, InvalidKindIsReportedAndTreatedAsDynamic)
{
    LogTestCapture capture;
    capture.passThrough = false;
    EXPECT_EQ(GLenum(GL_DYNAMIC_DRAW), GetGLBufferUsage(11));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("ERROR: Invalid DataBufferGLES usage: 11"));
}

TEST_F(BufferPool, WithoutFencesAReleasedBufferWaitsUntilItsFrameIsAssumedDone)
{
    UseNoFences();
    DataBufferGLES* buffer = manager.Acquire(100, kGLBufferUsageVertexDynamic, false);
    buffer->RecordUse();
    const uint32_t usedIn = manager.GetFrame();
    manager.Release(buffer);
    EXPECT_EQ(1u, manager.GetPendingCount());
    // Steps to the frame before completion without fixing how many frames the GPU is given. With a
    // use in frame 4 the loop ends once frame 3 counts as completed, and the NewFrame after it
    // completes frame 4 and pools the buffer.
    while (manager.GetCompletedFrame() + 1 < usedIn)
    {
        manager.NewFrame();
        EXPECT_EQ(1u, manager.GetPendingCount()) << manager.GetCompletedFrame();
    }
    manager.NewFrame();
    EXPECT_EQ(usedIn, manager.GetCompletedFrame());
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_EQ(1u, manager.GetPooledCount(kGLBufferUsageVertexDynamic));
    EXPECT_EQ(0, FakeGL::Get().Count("glFenceSync"));
}

TEST_F(BufferPool, FencesTellCompletionAndAnUnsignalledOneStopsTheWalk)
{
    FakeGL& fake = FakeGL::Get();
    ASSERT_TRUE(context.caps.glCaps.hasFenceSync);
    // No fence signals, so each NewFrame adds one and removes none: three frames leave three
    // fences and completion stays at 0.
    fake.defaultSyncAnswer = GL_TIMEOUT_EXPIRED;
    DataBufferGLES* buffer = manager.Acquire(100, kGLBufferUsageVertexDynamic, false);
    buffer->RecordUse();
    const uint32_t usedIn = manager.GetFrame();
    manager.Release(buffer);
    for (int i = 0; i < 3; ++i)
        manager.NewFrame();
    EXPECT_EQ(3u, manager.GetFenceCount());
    EXPECT_EQ(0u, manager.GetCompletedFrame());
    EXPECT_EQ(1u, manager.GetPendingCount());

    // The oldest is still running: the newer, signalled ones are not looked at.
    fake.defaultSyncAnswer = GL_ALREADY_SIGNALED;
    // The queued answer serves the next wait only, and later waits get the default. A single wait
    // in the log therefore shows that the walk stopped at the oldest fence, although the others
    // would have answered as signalled.
    fake.syncAnswers = {GL_TIMEOUT_EXPIRED};
    fake.log.clear();
    manager.NewFrame();
    EXPECT_EQ(1, fake.Count("glClientWaitSync"));
    EXPECT_EQ(4u, manager.GetFenceCount());
    EXPECT_EQ(1u, manager.GetPendingCount());

    // All signalled: completion reaches the newest fence's frame and the buffer is pooled.
    const uint32_t newestFenced = manager.GetFrame() - 1;
    // NewFrame walks the old fences first and then adds one for the frame just ended. Starting at
    // frame 4, the fences stand for frames 4 to 7: all four are deleted, completion becomes 7, and
    // the one left belongs to frame 8.
    manager.NewFrame();
    EXPECT_EQ(newestFenced, manager.GetCompletedFrame());
    EXPECT_GE(manager.GetCompletedFrame(), usedIn);
    EXPECT_EQ(1u, manager.GetFenceCount());
    EXPECT_EQ(4, fake.Count("glDeleteSync"));
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_EQ(1u, manager.GetPooledCount(kGLBufferUsageVertexDynamic));
}

TEST_F(BufferPool, IdleBuffersArePrunedLargeOnesSooner)
{
    UseNoFences();
    DataBufferGLES* small = manager.Acquire(100, kGLBufferUsageVertexStatic, false);
    DataBufferGLES* large = manager.Acquire(300000, kGLBufferUsageVertexStatic, false);
    small->EnsureSize(small->size);
    large->EnsureSize(large->size);
    const std::string deleteSmall = "glDeleteBuffers(1, ptr)";
    small->RecordUse();
    large->RecordUse();
    const uint32_t usedIn = manager.GetFrame();
    manager.Release(small);
    manager.Release(large);
    uint32_t largeGoneAt = 0;
    uint32_t smallGoneAt = 0;
    while (manager.GetFrame() < 100 && smallGoneAt == 0)
    {
        manager.NewFrame();
        // Pending buffers are counted too. Both wait there for some frames first, and an empty
        // pool would otherwise look as if they had been deleted.
        const size_t pooled = manager.GetPooledCount(kGLBufferUsageVertexStatic) + manager.GetPendingCount();
        if (largeGoneAt == 0 && pooled < 2)
            largeGoneAt = manager.GetFrame();
        if (pooled == 0)
            smallGoneAt = manager.GetFrame();
    }
    // 300,000 bytes count as 50 idle frames: gone at the first prune 9 or more frames after use.
    EXPECT_EQ(20u, largeGoneAt);
    // The small one gets no such credit and needs the full 59 idle frames. Used in frame 4, it is
    // due from frame 63 and goes at the prune in frame 70, while the large one is due from frame
    // 13 and goes in frame 20.
    EXPECT_EQ(70u, smallGoneAt);
    EXPECT_EQ(4u, usedIn);
    EXPECT_EQ(2, FakeGL::Get().Count("glDeleteBuffers"));
    EXPECT_EQ(deleteSmall, FakeGL::Get().log.back().substr(0, deleteSmall.size()));
}

TEST_F(BufferPool, ClearToZeroSpecifiesStorageAndZeroesTheRequestedBytes)
{
    FakeGL& fake = FakeGL::Get();
    DataBufferGLES* buffer = manager.Acquire(40, kGLBufferUsageCompute, true);
    EXPECT_TRUE(buffer->allocated);
    EXPECT_EQ(1, fake.Count("glGenBuffers"));
    EXPECT_EQ(1, fake.Count("glBufferData"));
    // Write and invalidate-range access over the first 40 bytes.
    EXPECT_TRUE(fake.Logged("glMapBufferRange(36663, 0, 40, 6)"));
    // Checked first, since the loop below would pass on an empty mapping.
    ASSERT_EQ(40u, fake.mapped.size());
    for (unsigned char byte : fake.mapped)
        EXPECT_EQ(0, byte);
    EXPECT_EQ(1, fake.Count("glUnmapBuffer"));
    manager.Release(buffer);

    // Without mapping the zeroes are uploaded.
    context.layer.gl.glMapBufferRange = nullptr;
    DataBufferGLES* other = manager.Acquire(24, kGLBufferUsageInternal, true);
    EXPECT_EQ(1, fake.Count("glBufferSubData"));
    manager.Release(other);
}

TEST_F(BufferPool, UpdateOfTheWholeBufferUploadsOnceAndPartialUpdatesSpecifyFirst)
{
    FakeGL& fake = FakeGL::Get();
    const unsigned char data[64] = {};
    DataBufferGLES* whole = manager.Acquire(64, kGLBufferUsageVertexStatic, false);
    whole->Update(0, 64, data);
    EXPECT_EQ(1, fake.Count("glBufferData"));
    EXPECT_TRUE(fake.Logged("glBufferData(36663, 64, ptr, 35044)"));
    EXPECT_EQ(0, fake.Count("glBufferSubData"));
    // A write past the end is cut at the storage's end.
    whole->Update(48, 32, data);
    // 48 + 32 is 80, which is 16 past the end, so 16 of the 32 bytes are written.
    EXPECT_TRUE(fake.Logged("glBufferSubData(36663, 48, 16, ptr)"));
    manager.Release(whole);

    fake.log.clear();
    DataBufferGLES* partial = manager.Acquire(10, kGLBufferUsageVertexDynamic, false);
    // The request of 10 was rounded up to 64, so this covers only part of the buffer: storage is
    // specified with null data, then the 10 bytes follow.
    partial->Update(0, 10, data);
    EXPECT_TRUE(fake.Logged("glBufferData(36663, 64, null, 35048)"));
    EXPECT_TRUE(fake.Logged("glBufferSubData(36663, 0, 10, ptr)"));
    manager.Release(partial);
}

TEST_F(BufferPool, BindingTargetFollowsTheKindOnDriversThatWantRealTargets)
{
    struct Case
    {
        bool realTargets;
        int32_t kind;
        GLenum target;
    };
    const Case cases[] = {
        {false, kGLBufferUsageVertexStatic, GL_COPY_WRITE_BUFFER},
        {false, kGLBufferUsageIndexStatic, GL_COPY_WRITE_BUFFER},
        {true, kGLBufferUsageVertexStatic, GL_ARRAY_BUFFER},
        {true, kGLBufferUsageIndexDynamic, GL_ELEMENT_ARRAY_BUFFER},
        {true, kGLBufferUsageCompute, GL_COPY_WRITE_BUFFER},
    };
    for (const Case& c : cases)
    {
        // The target is looked up at each call, not stored in the buffer: the third case can get
        // the first one's pooled buffer back and must still name the new target.
        context.caps.glCaps.useRealBufferTargets = c.realTargets;
        FakeGL::Get().log.clear();
        DataBufferGLES* buffer = manager.Acquire(64, c.kind, false);
        buffer->Upload(64, nullptr);
        ASSERT_EQ(1, FakeGL::Get().Count("glBufferData"));
        EXPECT_TRUE(FakeGL::Get().Logged("glBufferData(" + std::to_string(c.target) + ", 64, null, " + std::to_string(buffer->glUsage) + ")"))
            << c.kind << " " << c.realTargets;
        manager.Release(buffer);
    }
}

TEST_F(BufferPool, LostContextForgetsNamesAndStaleBuffersAreFreedWithoutGL)
{
    DataBufferGLES* pooled = Pooled(100, kGLBufferUsageVertexStatic);
    (void)pooled;
    DataBufferGLES* held = manager.Acquire(100, kGLBufferUsageVertexDynamic, false);
    held->EnsureSize(100);
    FakeGL::Get().log.clear();
    manager.ForgetAll();
    // A buffer handed out belongs to its holder even after ForgetAll, so IsStale can still read it
    // and Release must still be called to free it. The pooled one is gone by now, so its pointer
    // is not read again.
    EXPECT_TRUE(manager.IsStale(*held));
    manager.Release(held);
    EXPECT_EQ(0, FakeGL::Get().Count("glDeleteBuffers"));
    EXPECT_EQ(0u, manager.GetPooledCount(kGLBufferUsageVertexStatic));
    EXPECT_EQ(0u, manager.GetPooledCount(kGLBufferUsageVertexDynamic));

    // DeleteAll deletes what the pool holds.
    Pooled(100, kGLBufferUsageVertexStatic);
    manager.DeleteAll();
    EXPECT_EQ(1, FakeGL::Get().Count("glDeleteBuffers"));
    EXPECT_EQ(0u, manager.GetPooledCount(kGLBufferUsageVertexStatic));
}

TEST_F(BufferPool, MappedWritesFlushOnlyWhereExplicitFlushIsUsed)
{
    DataBufferGLES* buffer = manager.Acquire(64, kGLBufferUsageVertexDynamic, false);
    ASSERT_NE(nullptr, buffer->Map(0, 64, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
    buffer->FlushMappedRange(0, 32);
    buffer->Unmap();
    EXPECT_TRUE(FakeGL::Get().Logged("glFlushMappedBufferRange(36663, 0, 32)"));
    context.caps.glCaps.useExplicitMappedFlush = false;
    // With the capability off the call reaches no GL function, so the count stays at the one from
    // above.
    buffer->FlushMappedRange(0, 32);
    EXPECT_EQ(1, FakeGL::Get().Count("glFlushMappedBufferRange"));
    manager.Release(buffer);
}
}
