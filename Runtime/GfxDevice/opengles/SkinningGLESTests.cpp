// Transform-feedback skinning on the fake GL: the process-wide job queue and its flush.
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

namespace
{
// Test fixture that lets the skinning code run without a GPU. SetUp turns the capability on and
// replaces the shader entry points, MakeBuffer keeps each buffer for TearDown to delete, and Draws
// turns the fake's call log back into one entry per draw.
class FakeSkinning : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the code below reaches the entry points through
        // device.
        FakeGLDeviceTest::SetUp();
        // The capabilities outlive this fixture, so the old value is kept and TearDown puts it
        // back for later tests.
        saved = GetGraphicsCaps().hasGPUSkinning;
        GetGraphicsCaps().hasGPUSkinning = true;
        // The fake compiles and links everything and names each program and shader.
        GLEntryPoints& gl = device->GetApi().gl;
        // Shaders and programs draw their names from one rising counter, so no two share a name
        // and an earlier program has the lower one. The draw order checked below rests on that.
        gl.glCreateShader = [](GLenum) -> GLuint { return FakeGL::Get().nextName++; };
        gl.glCreateProgram = []() -> GLuint { return FakeGL::Get().nextName++; };
        gl.glGetShaderiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; };
        gl.glGetProgramiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; };
    }
    void TearDown() override
    {
        // The buffers go back through device, so this loop has to run before the base TearDown.
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        GetGraphicsCaps().hasGPUSkinning = saved;
        FakeGLDeviceTest::TearDown();
    }
    GfxBuffer* MakeBuffer(uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc = {};
        desc.target = kGLBufferFlagVertex;
        desc.size = size;
        desc.stride = stride;
        buffers.push_back(device->CreateBuffer(desc, nullptr, 0));
        return buffers.back();
    }
    // The program made current and the feedback buffer bound for each draw, in draw order.
    struct Draw
    {
        std::string program;
        std::string destination;
    };
    // Replays the log in order and copies the current state at each glBeginTransformFeedback. The
    // state carries over between draws, so a second draw that reuses the program without another
    // glUseProgram still reports it.
    std::vector<Draw> Draws() const
    {
        std::vector<Draw> draws;
        Draw current;
        // The prefix includes binding index 0, so feedback buffers bound to another index are
        // ignored.
        const std::string feedbackBinding = "glBindBufferBase(" + std::to_string(GL_TRANSFORM_FEEDBACK_BUFFER) + ", 0, ";
        for (const std::string& line : FakeGL::Get().log)
        {
            if (line.rfind("glUseProgram(", 0) == 0)
                current.program = line;
            else if (line.rfind(feedbackBinding, 0) == 0)
                current.destination = line;
            else if (line.rfind("glBeginTransformFeedback(", 0) == 0)
                draws.push_back(current);
        }
        return draws;
    }
    static std::string FeedbackBinding(GfxBuffer* buffer)
    {
        // Builds the whole log line expected for this buffer, so it can be compared directly with
        // Draw::destination.
        return GLCallText("glBindBufferBase", {GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<BufferGLES*>(buffer)->GetDataBuffer()->buffer});
    }
    bool saved = false;
    std::vector<GfxBuffer*> buffers;
};
}

TEST_F(FakeSkinning, QueuedJobsWaitForTheFlushAndDrawGroupedByProgram)
{
    void* boneBuffer = device->CreateSkinBoneBuffer();
    ASSERT_NE(nullptr, boneBuffer);
    const Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    device->UpdateSkinBonePoses(boneBuffer, bones, 2);
    // Each buffer holds four vertices: 96 / 24, 64 / 16 and 48 / 12 all give 4, the vertex count
    // passed to SkinOnGPU.
    GfxBuffer* source = MakeBuffer(96, 24);
    GfxBuffer* skin = MakeBuffer(64, 16);
    GfxBuffer* destinations[3] = {MakeBuffer(96, 24), MakeBuffer(48, 12), MakeBuffer(96, 24)};
    // Only the mask differs between the jobs' program keys, so masks 0x3, 0x1, 0x3 need two
    // programs. The odd one sits in the middle so that grouping visibly changes the draw order.
    const uint32_t masks[3] = {0x3, 0x1, 0x3};
    FakeGL::Get().log.clear();

    for (int i = 0; i < 2; ++i)
        device->SkinOnGPU(VertexStreamSource{source, 24}, skin, boneBuffer, destinations[i], 4, 2, masks[i], false);
    EXPECT_EQ(2u, GetSkinningQueuedJobCount());
    EXPECT_EQ(0, FakeGL::Get().Count("glBeginTransformFeedback")) << "nothing is drawn before the flush";
    // Programs are made when a job is queued, not at the flush, so both exist already.
    EXPECT_EQ(2u, device->GetSkinning().GetProgramCount());

    device->SkinOnGPU(VertexStreamSource{source, 24}, skin, boneBuffer, destinations[2], 4, 2, masks[2], true);
    EXPECT_EQ(0u, GetSkinningQueuedJobCount()) << "the flush empties the queue";
    EXPECT_EQ(2u, device->GetSkinning().GetProgramCount()) << "the third job shares the first one's program";
    // The first and third jobs share a program; it was made first, so its name is the lower one
    // and both its jobs draw before the second job, in the order they were queued.
    const std::vector<Draw> draws = Draws();
    ASSERT_EQ(3u, draws.size());
    EXPECT_EQ(draws[0].program, draws[1].program);
    EXPECT_NE(draws[0].program, draws[2].program);
    EXPECT_EQ(FeedbackBinding(destinations[0]), draws[0].destination);
    EXPECT_EQ(FeedbackBinding(destinations[2]), draws[1].destination);
    EXPECT_EQ(FeedbackBinding(destinations[1]), draws[2].destination);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glEnable", {GL_RASTERIZER_DISCARD})));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glDisable", {GL_RASTERIZER_DISCARD})));

    device->DeleteSkinBoneBuffer(boneBuffer);
}
