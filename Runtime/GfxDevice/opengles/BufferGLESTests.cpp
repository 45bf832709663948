// The OpenGL device's buffers over the pool, against the recording fake GL.
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks how buffers choose, keep and swap pooled storage by looking at the calls a fake GL
// records. The table of kinds needs no context; the other tests share a fixture that scripts a
// desktop 4.5 context with compute support. Tests adjust the capabilities before the step that
// reads them, and clear the log where earlier calls would blur the result. Each buffer is deleted
// before the fixture destroys the pool, since its storage goes back there.
GfxBufferDesc Desc(uint32_t size, uint32_t flags, uint32_t mode)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = flags;
    desc.usage = mode;
    return desc;
}

TEST(BufferUsageGLES, KindFollowsTargetAndMode)
{
    struct Case
    {
        uint32_t flags;
        uint32_t mode;
        bool compute;
        int32_t kind;
    };
    // Modes 7 and 9 lie beyond the known ones and exercise the dynamic fallback. The last row
    // expects -1: without compute support a compute target is refused rather than given another
    // kind.
    const Case cases[] = {
        {kGLBufferFlagIndex, 0, true, kGLBufferUsageIndexStatic},
        {kGLBufferFlagIndex, 1, true, kGLBufferUsageIndexDynamic},
        {kGLBufferFlagIndex, 2, true, kGLBufferUsageIndexStream},
        {kGLBufferFlagIndex, 7, true, kGLBufferUsageIndexDynamic},
        {kGLBufferFlagVertex, 0, true, kGLBufferUsageVertexStatic},
        {kGLBufferFlagVertex, 2, true, kGLBufferUsageVertexStream},
        {kGLBufferFlagVertex, 3, true, kGLBufferUsageVertexStaticCopy},
        {kGLBufferFlagVertex, 9, true, kGLBufferUsageVertexDynamic},
        // Index wins over vertex; neither is a static vertex buffer.
        {kGLBufferFlagVertex | kGLBufferFlagIndex, 0, true, kGLBufferUsageIndexStatic},
        {0, 1, true, kGLBufferUsageVertexStatic},
        {0x4, 0, true, kGLBufferUsageCompute},
        {0x40 | kGLBufferFlagVertex, 0, true, kGLBufferUsageCompute},
        {0x4, 0, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, GetBufferUsageGLES(Desc(64, c.flags, c.mode), c.compute)) << c.flags << " " << c.mode;
}

class Buffers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
        // The buffer constructor reads this bit through the current layer, so a test without
        // compute support has to clear it before it makes a buffer.
        context.caps.shaderCaps |= kShaderRequireCompute;
    }
    // Destroying the manager after each test keeps pooled and pending storage from adding to the
    // counts of the next one.
    void TearDown() override { DestroyBufferManagerGLES(); }

    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
};

TEST_F(Buffers, ComputeBufferWithoutComputeSupportHasNoStorage)
{
    context.caps.shaderCaps &= ~uint32_t(kShaderRequireCompute);
    BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(64, 0x4, 0), nullptr);
    EXPECT_EQ(nullptr, buffer->GetDataBuffer());
    EXPECT_EQ(nullptr, buffer->BeginWrite(0, 0));
    // The literal is two bytes long while the buffer claims 64, so Update must return before it
    // reads its argument.
    buffer->Update("x");
    KAVRI_DELETE(buffer, kMemGfxDevice);
    // Counted after the deletion, so construction, both write attempts and destruction must all
    // have left GL alone.
    EXPECT_EQ(0, fake.GLCallCount());
}

TEST_F(Buffers, AppendBufferGetsAClearedFourByteCounter)
{
    // Target 0x10 is in both the counter and the compute mask, so the buffer takes two storages.
    BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(48, 0x10, 0), nullptr);
    ASSERT_NE(nullptr, buffer->GetCounterBuffer());
    EXPECT_EQ(4u, buffer->GetCounterBuffer()->size);
    EXPECT_EQ(kGLBufferUsageCompute, buffer->GetCounterBuffer()->usage);
    EXPECT_EQ(48u, buffer->GetDataBuffer()->size);
    // Both are zeroed at creation.
    EXPECT_TRUE(fake.Logged("glMapBufferRange(36663, 0, 48, 6)"));
    EXPECT_TRUE(fake.Logged("glMapBufferRange(36663, 0, 4, 6)"));
    KAVRI_DELETE(buffer, kMemGfxDevice);
    // The data storage and the counter are of the same kind, so both come back to one pool and
    // make the count 2.
    EXPECT_EQ(2u, GetBufferManagerGLES().GetPooledCount(kGLBufferUsageCompute));

    // Target 0x4 is a compute bit outside the counter mask, so there must be no counter.
    BufferGLES* plain = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(48, 0x4, 0), nullptr);
    EXPECT_EQ(nullptr, plain->GetCounterBuffer());
    KAVRI_DELETE(plain, kMemGfxDevice);
}

TEST_F(Buffers, StaticCopyBufferHasStorageAtOnceAndInitialDataIsUploadedWhole)
{
    // Without initial data, the only thing that can allocate the store here is the EnsureSize call
    // for the static-copy kind.
    BufferGLES* copy = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(100, kGLBufferFlagVertex, 3), nullptr);
    EXPECT_TRUE(copy->GetDataBuffer()->allocated);
    EXPECT_TRUE(fake.Logged("glBufferData(36663, 100, null, 35046)"));
    KAVRI_DELETE(copy, kMemGfxDevice);

    // Clearing the log limits the checks below to the second buffer.
    fake.log.clear();
    const unsigned char data[100] = {};
    BufferGLES* vertices = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(100, kGLBufferFlagVertex, 0), data);
    // The data pointer goes straight into glBufferData, which allocates and fills in one call, so
    // no glBufferSubData may follow.
    EXPECT_TRUE(fake.Logged("glBufferData(36663, 100, ptr, 35044)"));
    EXPECT_EQ(0, fake.Count("glBufferSubData"));
    KAVRI_DELETE(vertices, kMemGfxDevice);
}

TEST_F(Buffers, UpdateOfAStorageInFlightTakesAnotherOne)
{
    const unsigned char data[64] = {};
    BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(64, kGLBufferFlagVertex, 1), data);
    DataBufferGLES* first = buffer->GetDataBuffer();
    // The storage is idle, so the update writes into it again and the pointer stays the same.
    buffer->Update(data);
    EXPECT_EQ(first, buffer->GetDataBuffer());
    // Marks the storage as used by the GPU, which makes the next update take another one. The
    // first then counts as pending instead of being free for reuse.
    first->RecordUse();
    buffer->Update(data);
    EXPECT_NE(first, buffer->GetDataBuffer());
    EXPECT_EQ(1u, GetBufferManagerGLES().GetPendingCount());
    KAVRI_DELETE(buffer, kMemGfxDevice);
}

TEST_F(Buffers, WritesMapForDynamicAndStreamModesAndShadowOtherwise)
{
    // The pointer field says whether BeginWrite should return memory. A null map means that no
    // mapping may happen; end is the call expected from EndWrite.
    struct Case
    {
        uint32_t mode;
        bool canMap;
        bool pointer;
        const char* map;
        const char* end;
    };
    // The last map argument is the sum of the access bits: 2 write + 8 invalidate buffer + 16
    // explicit flush + 32 unsynchronised = 58 for mode 1. Mode 2 leaves the invalidation out,
    // which gives 50. Mode 0 gets no pointer when mapping is available, yet gets a shadow when it
    // is not.
    const Case cases[] = {
        {1, true, true, "glMapBufferRange(36663, 16, 48, 58)", "glFlushMappedBufferRange(36663, 0, 48)"},
        {2, true, true, "glMapBufferRange(36663, 16, 48, 50)", "glFlushMappedBufferRange(36663, 0, 48)"},
        {0, true, false, nullptr, nullptr},
        {0, false, true, nullptr, "glBufferSubData(36663, 16, 48, ptr)"},
        {1, false, true, nullptr, "glBufferSubData(36663, 16, 48, ptr)"},
    };
    for (const Case& c : cases)
    {
        context.caps.glCaps.hasMapBufferRangeForUpload = c.canMap;
        BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(Desc(64, kGLBufferFlagVertex, c.mode), nullptr);
        fake.log.clear();
        // Size 0 means up to the end: 64 - 16 = 48, the length used in all the expected calls.
        void* pointer = buffer->BeginWrite(16, 0);
        EXPECT_EQ(c.pointer, pointer != nullptr) << c.mode << " " << c.canMap;
        if (c.map != nullptr)
            EXPECT_TRUE(fake.Logged(c.map)) << c.mode;
        else
            EXPECT_EQ(0, fake.Count("glMapBufferRange")) << c.mode << " " << c.canMap;
        if (pointer != nullptr)
        {
            std::memset(pointer, 0x5A, 48);
            buffer->EndWrite(48);
            EXPECT_TRUE(fake.Logged(c.end)) << c.mode << " " << c.canMap;
            // A mapped write has to be unmapped exactly once, and a shadow write must not unmap at
            // all.
            EXPECT_EQ(c.canMap ? 1 : 0, fake.Count("glUnmapBuffer"));
        }
        KAVRI_DELETE(buffer, kMemGfxDevice);
    }
}
}
