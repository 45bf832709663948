// The constant buffer set against the recording fake GL: uploads only after changes, binding
// points, and GL buffers in flight replaced from the pool.
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Runs a constant buffer set against a fake GL context and checks both the calls that were logged
// and the state of the entries. Each test starts with an empty set and a buffer manager created on
// first use, because tear-down destroys the previous one. That keeps frame numbers and pool counts
// predictable from test to test. The tests cover skipped uploads, lookup keys, binding moves and
// the replacement of buffers in flight.
class ConstantBuffers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    }
    void TearDown() override
    {
        // The set hands its buffers back first, because releasing them needs the manager that the
        // next call destroys.
        set.RemoveAll();
        DestroyBufferManagerGLES();
    }

    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
    ConstantBufferSetGLES set;
};

TEST_F(ConstantBuffers, UnchangedWritesUploadNothing)
{
    const int32_t index = set.FindOrAdd(7, 64, nullptr, 0);
    set.SetBinding(index, 2);
    set.FlushAndBind(context.layer);
    EXPECT_EQ(1, fake.Count("glBufferData"));
    EXPECT_TRUE(fake.Logged("glBindBufferBase(35345, 2, " + std::to_string(set.GetBuffer(index).buffer->buffer) + ")"));

    const float value = 1.5f;
    set.Write(index, 8, &value, 4);
    EXPECT_TRUE(set.GetBuffer(index).dirty);
    set.FlushAndBind(context.layer);
    EXPECT_EQ(2, fake.Count("glBufferData"));
    // The same four bytes are already in the shadow, so the comparison in Write leaves the entry
    // clean.
    set.Write(index, 8, &value, 4);
    EXPECT_FALSE(set.GetBuffer(index).dirty);
    fake.log.clear();
    set.FlushAndBind(context.layer);
    // Nothing to upload and the point already holds the buffer.
    EXPECT_EQ(0, fake.GLCallCount());

    const float block[4] = {1.5f, 0, 0, 2};
    // The block covers bytes 8 to 23 and only its last float differs from the shadow, which is
    // enough to mark the entry.
    set.Write(index, 8, block, sizeof(block));
    EXPECT_TRUE(set.GetBuffer(index).dirty);
    // Out of range writes are ignored.
    set.Write(index, 60, block, sizeof(block));
    set.Write(5, 0, block, sizeof(block));
}

TEST_F(ConstantBuffers, EntriesAreKeyedByNameAndSize)
{
    const unsigned char data[16] = {1, 2, 3, 4};
    const int32_t a = set.FindOrAdd(3, 16, data, 16);
    const int32_t b = set.FindOrAdd(3, 32, nullptr, 0);
    EXPECT_NE(a, b);
    // Finding an entry again with null data returns its index and leaves the shadow alone, so the
    // first byte is still 1 below.
    EXPECT_EQ(a, set.FindOrAdd(3, 16, nullptr, 0));
    EXPECT_EQ(b, set.Find(3, 32));
    EXPECT_EQ(-1, set.Find(4, 16));
    EXPECT_EQ(2, set.GetCount());
    EXPECT_EQ(1, set.GetBuffer(a).shadow[0]);
    EXPECT_EQ(0, set.GetBuffer(b).shadow[31]);
}

TEST_F(ConstantBuffers, UnboundEntriesUploadButNeverBindAndBindingsMove)
{
    const int32_t a = set.FindOrAdd(1, 16, nullptr, 0);
    const int32_t b = set.FindOrAdd(2, 16, nullptr, 0);
    set.SetBinding(a, 4);
    // A negative index and a negative binding are both ignored, so b is still unbound when the
    // move gives it slot 4.
    set.SetBinding(-1, 3);
    set.SetBinding(b, -2);
    set.MoveBinding(a, b);
    EXPECT_EQ(-1, set.GetBuffer(a).binding);
    EXPECT_EQ(4, set.GetBuffer(b).binding);
    set.FlushAndBind(context.layer);
    // Both entries were dirty from creation, so both upload, although only b has a slot to bind.
    EXPECT_EQ(2, fake.Count("glBufferData"));
    EXPECT_EQ(1, fake.Count("glBindBufferBase"));
    EXPECT_TRUE(fake.Logged("glBindBufferBase(35345, 4, " + std::to_string(set.GetBuffer(b).buffer->buffer) + ")"));
    set.ClearBindings();
    EXPECT_EQ(-1, set.GetBuffer(b).binding);
}

TEST_F(ConstantBuffers, ABufferTheGPUMayReadIsReplacedBeforeTheUpload)
{
    const int32_t index = set.FindOrAdd(9, 32, nullptr, 0);
    set.SetBinding(index, 0);
    set.FlushAndBind(context.layer);
    set.RecordUse();
    const DataBufferGLES* first = set.GetBuffer(index).buffer;
    // A new manager is at frame 4 with frame 0 completed, so a use stamped 4 counts as unfinished.
    EXPECT_TRUE(first->IsInFlight());
    const uint32_t value = 5;
    set.Write(index, 0, &value, 4);
    set.FlushAndBind(context.layer);
    EXPECT_NE(first, set.GetBuffer(index).buffer);
    EXPECT_EQ(1u, GetBufferManagerGLES().GetPendingCount());
    // The replacement was never stamped by RecordUse, so it goes straight to the pool. The first
    // buffer stays pending, as no new frame has begun, which leaves a pooled count of 1.
    set.RemoveAll();
    EXPECT_EQ(0, set.GetCount());
    EXPECT_EQ(1u, GetBufferManagerGLES().GetPooledCount(kGLBufferUsageGPUWritten));
}
}
