// Vertex declarations and attribute binding, against the recording fake GL.
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Checks that the declaration cache gives one object per layout, also when several threads ask at
// once, and that BindVertexInput puts the right buffer, offset and component count on the
// attributes. Layout builds one-component channels in stream 0, 4 bytes apart from a given start,
// so different starts make different layouts. The binding tests share a fixture with three vertex
// buffers and read the result from the call layer's attribute state, the GL log or the printed
// warnings.
VertexChannelLayout Layout(uint8_t firstOffset)
{
    VertexChannelLayout layout = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
        layout.channels[i] = ChannelInfo{0, uint8_t(firstOffset + 4 * i), 0, 1};
    return layout;
}

TEST(GLVertexDeclarations, OnePerLayoutAlsoUnderConcurrentRequests)
{
    GLVertexDeclarationCache cache;
    GLVertexDeclaration* first = cache.GetVertexDeclaration(Layout(0));
    EXPECT_EQ(first, cache.GetVertexDeclaration(Layout(0)));
    EXPECT_NE(first, cache.GetVertexDeclaration(Layout(4)));
    EXPECT_EQ(0, std::memcmp(first->channels, Layout(0).channels, sizeof(first->channels)));

    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends to its own vector without a lock.
    std::vector<std::vector<GLVertexDeclaration*>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, &seen, t] {
            for (int round = 0; round < 50; ++round)
                for (uint8_t layout = 0; layout < 8; ++layout)
                    seen[size_t(t)].push_back(cache.GetVertexDeclaration(Layout(uint8_t(layout * 8))));
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads ask for the eight starts 0, 8 and so on to 56. Start 0 was cached already and
    // start 4 came from the check above, which makes nine.
    EXPECT_EQ(9u, cache.GetCount());
    // The threads ask in the same order, so equal sequences mean the same pointer for each layout.
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[0], seen[size_t(t)]);
}

class VertexInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
        GfxBufferDesc desc = {};
        desc.size = 4096;
        desc.target = kGLBufferFlagVertex;
        static const unsigned char data[4096] = {};
        for (BufferGLES*& buffer : buffers)
            buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(desc, data);
        // Drops the calls made during setup, so the tests count only their own.
        FakeGL::Get().log.clear();
    }
    void TearDown() override
    {
        // The buffers go first, while the buffer manager and the context still exist.
        for (BufferGLES* buffer : buffers)
            KAVRI_DELETE(buffer, kMemGfxDevice);
        DestroyBufferManagerGLES();
    }
    GLuint NameOf(int stream) const { return buffers[stream]->GetDataBuffer()->buffer; }

    FakeGLContext context;
    BufferGLES* buffers[3] = {};
};

TEST_F(VertexInput, MaskedChannelsTakeConsecutiveAttributesAndOffsetsMoveByTheBaseVertex)
{
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[3] = ChannelInfo{1, 4, 2, 4};
    layout.channels[5] = ChannelInfo{0, 12, 0, 2};
    GLVertexDeclaration* declaration = CreateVertexDeclarationGLES(layout);
    const VertexStreamSource streams[2] = {{buffers[0], 32}, {buffers[1], 8}};
    BindVertexInput(context.layer, (1u << 0) | (1u << 3) | (1u << 5), *declaration, streams, 10, 2, nullptr);
    EXPECT_EQ(0x7u, context.layer.GetEnabledAttribMask());
    EXPECT_EQ(NameOf(0), context.layer.GetVertexAttrib(0).buffer);
    // Channels 0, 3 and 5 become attributes 0, 1 and 2. With base vertex 10 their offsets are 0 +
    // 32 x 10 = 320, 4 + 8 x 10 = 84 and 12 + 32 x 10 = 332.
    EXPECT_EQ(320u, context.layer.GetVertexAttrib(0).offset);
    EXPECT_EQ(NameOf(1), context.layer.GetVertexAttrib(1).buffer);
    EXPECT_EQ(84u, context.layer.GetVertexAttrib(1).offset);
    EXPECT_EQ(332u, context.layer.GetVertexAttrib(2).offset);
    EXPECT_EQ(2u, context.layer.GetVertexAttrib(2).components);

    // The same draw again sends nothing.
    FakeGL::Get().log.clear();
    BindVertexInput(context.layer, (1u << 0) | (1u << 3) | (1u << 5), *declaration, streams, 10, 2, nullptr);
    // Holds because the layer remembers the attribute state and filters out calls that would not
    // change it.
    EXPECT_EQ(0, FakeGL::Get().GLCallCount());
    DeleteVertexDeclarationGLES(declaration);
}

TEST_F(VertexInput, AbsentChannelsAndMissingStreamsBindNothingButKeepTheNumbering)
{
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[1] = ChannelInfo{0, 12, 0, 0}; // absent
    layout.channels[2] = ChannelInfo{3, 0, 0, 2};  // beyond the streams
    layout.channels[3] = ChannelInfo{2, 0, 0, 2};  // the dynamic stream
    layout.channels[4] = ChannelInfo{0, 16, 0, 2};
    GLVertexDeclaration* declaration = CreateVertexDeclarationGLES(layout);
    const VertexStreamSource streams[2] = {{buffers[0], 24}, {nullptr, 24}};
    const VertexStreamSource dynamic = {buffers[2], 16};
    BindVertexInput(context.layer, 0x1F, *declaration, streams, 0, 2, &dynamic);
    // Channels 1 and 2 use up attributes 1 and 2 without binding them, so the dynamic stream's
    // channel stays at attribute 3 and the last one at 4.
    EXPECT_EQ((1u << 0) | (1u << 3) | (1u << 4), context.layer.GetEnabledAttribMask());
    EXPECT_EQ(NameOf(2), context.layer.GetVertexAttrib(3).buffer);
    EXPECT_EQ(16u, context.layer.GetVertexAttrib(4).offset);

    // Without a dynamic stream that channel binds nothing and its attribute is disabled.
    BindVertexInput(context.layer, 0x1F, *declaration, streams, 0, 2, nullptr);
    EXPECT_EQ((1u << 0) | (1u << 4), context.layer.GetEnabledAttribMask());
    DeleteVertexDeclarationGLES(declaration);
}

TEST_F(VertexInput, ChannelsBeyondTheAttributeLimitWarnAndAreNotBound)
{
    // BindVertexInput reads the limit from the caps on each call, so lowering it after InitLayer
    // takes effect.
    context.caps.glCaps.maxVertexAttributes = 6;
    GLVertexDeclaration* declaration = CreateVertexDeclarationGLES(Layout(0));
    const VertexStreamSource streams[1] = {{buffers[0], 32}};
    LogTestCapture capture;
    capture.passThrough = false;
    BindVertexInput(context.layer, 0xFF, *declaration, streams, 0, 1, nullptr);
    const std::string printed = capture.AllPrinted();
    // Eight channels meet six attributes: 6 and 7 are each reported, and the number printed is the
    // zero-based attribute index.
    const size_t six = printed.find("OpenGL warning: Trying to bind too many vertex attributes (got 6 max is 6).\n");
    const size_t seven = printed.find("OpenGL warning: Trying to bind too many vertex attributes (got 7 max is 6).\n");
    EXPECT_NE(std::string::npos, six);
    EXPECT_NE(std::string::npos, seven);
    EXPECT_LT(six, seven);
    EXPECT_EQ(0x3Fu, context.layer.GetEnabledAttribMask());
    DeleteVertexDeclarationGLES(declaration);
}

TEST_F(VertexInput, EmptyOrNegativeMaskDisablesEveryAttributeButTheFirst)
{
    GLVertexDeclaration* declaration = CreateVertexDeclarationGLES(Layout(0));
    const VertexStreamSource streams[1] = {{buffers[0], 32}};
    // 0x80000001 includes the bit of channel 0 but is negative as a signed value, so no channel is
    // read.
    for (uint32_t mask : {0u, 0x80000001u})
    {
        // Enables eight attributes first, so the next call has something to disable; attribute 0
        // stays enabled from here.
        BindVertexInput(context.layer, 0xFF, *declaration, streams, 0, 1, nullptr);
        ASSERT_EQ(0xFFu, context.layer.GetEnabledAttribMask());
        BindVertexInput(context.layer, mask, *declaration, streams, 0, 1, nullptr);
        EXPECT_EQ(0x1u, context.layer.GetEnabledAttribMask()) << mask;
    }
    DeleteVertexDeclarationGLES(declaration);
}
}
