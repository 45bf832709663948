// The OpenGL device: on the recording fake GL (state objects, redundancy, error reports) and on a
// real llvmpipe context (levels, clears read back, per-context state, context loss and rebuild).
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/FixedFunctionSceneTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
// ---- Fake GL ----

TEST(GLErrors, DrainedAndReportedUpToTheLimit)
{
    // Each row gives the errors waiting in the fake's queue, then what one check must produce: the
    // reports made, the returned result and the errors left behind.
    struct Case
    {
        int pending;
        int reports;
        bool result;
        int left;
    };
    // The limit sits between the last two rows. Eleven errors are reported and the queue is empty;
    // with twelve the check stops after the eleventh report and leaves one queued. Only an empty
    // queue gives true.
    const Case cases[] = {{0, 0, true, 0}, {1, 1, false, 0}, {11, 11, false, 0}, {12, 11, false, 1}};
    for (const Case& c : cases)
    {
        FakeGLContext context;
        FakeGL::Get().ScriptDesktop(4, 5, "4.5");
        ASSERT_TRUE(context.InitLayer(12));
        // Every queued error has the same code, so the rows differ just in how many there are.
        for (int i = 0; i < c.pending; ++i)
            FakeGL::Get().errors.push_back(GL_INVALID_OPERATION);
        LogTestCapture capture;
        EXPECT_EQ(c.result, CheckGLErrors(context.layer, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 335));
        // The stop message is not among the listened entries: twelve pending errors give 11
        // reports here, while the message is looked for in the printed text below.
        EXPECT_EQ(size_t(c.reports), capture.listened.size()) << c.pending;
        if (c.reports > 0)
        {
            EXPECT_NE(std::string::npos, capture.listened[0].text.find("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state"));
            // The line of a report is the number passed by the caller, not a line inside the
            // checking function.
            EXPECT_EQ(335, capture.listened[0].line);
        }
        // The stop message already appears at 11 pending errors, when nothing is left to drain,
        // because it depends on the count passing 10 and not on errors remaining.
        EXPECT_EQ(c.pending > 10, capture.AllPrinted().find("GLES: error count exceeds 10, stop reporting errors\n") != std::string::npos);
        EXPECT_EQ(size_t(c.left), FakeGL::Get().errors.size());
    }
    // A code that is not a GL error falls back to a fixed text instead of a null pointer.
    EXPECT_STREQ("Unknown error", GetGLErrorText(0x1234));
}

// Adds nothing to the base fixture, which supplies the device on the fake GL; the derived name
// gives these tests their own suite.
class FakeDevice : public FakeGLDeviceTest
{
};

TEST_F(FakeDevice, InitReportsTheLevelAndRenderer)
{
    EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
    EXPECT_EQ(kGLContextLevelCore45, device->GetDeviceLevel());
    // Creating the device registers the context it was made on, so the registry starts with one
    // entry and not empty.
    EXPECT_EQ(1, device->GetContextRegistry()->GetEntryCount());
}

// Checks two savings separately: creating an equal description gives back the same object, and
// setting an object that is already set sends no GL call. The counts of 1 after two sets prove the
// second.
TEST_F(FakeDevice, StateObjectsAreMadeOncePerDescriptionAndAppliedOnChange)
{
    GfxBlendState blend = {};
    // The targets all get one description, so a single glBlendFuncSeparate can serve them. Factors
    // 5 and 10 arrive in GL as 770 and 771 (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), and the alpha
    // pair 1 and 0 as GL_ONE and GL_ZERO.
    for (RenderTargetBlendState& target : blend.renderTarget)
        target = RenderTargetBlendState{0x0F, 5, 10, 1, 0, 0, 0};
    const DeviceBlendState* first = device->CreateBlendState(blend);
    // Pointer equality matters here: an equal copy at another address would fail.
    EXPECT_EQ(first, device->CreateBlendState(blend));
    device->SetBlendState(first);
    device->SetBlendState(first);
    EXPECT_EQ(1, FakeGL::Get().Count("glBlendFuncSeparate"));
    EXPECT_TRUE(FakeGL::Get().Logged("glBlendFuncSeparate(770, 771, 1, 0)"));
    EXPECT_EQ(1, FakeGL::Get().Count("glEnable"));

    // Compare function 4 must reach GL as 515, which is GL_LEQUAL.
    GfxDepthState depth = {1, 4};
    const DeviceDepthState* depthState = device->CreateDepthState(depth);
    device->SetDepthState(depthState);
    device->SetDepthState(depthState);
    EXPECT_EQ(1, FakeGL::Get().Count("glDepthFunc"));
    EXPECT_TRUE(FakeGL::Get().Logged("glDepthFunc(515)"));

    // Cull value 1 must reach GL as 1028, which is GL_FRONT.
    GfxRasterState raster = {1, 0.0f, 0.0f, 1};
    device->SetRasterState(device->CreateRasterState(raster));
    EXPECT_TRUE(FakeGL::Get().Logged("glCullFace(1028)"));
    // Inverted culling turns the winding once; the cull face stays what the state says.
    device->SetInvertCulling(true);
    // The same raster description is set again after the inversion, and must not be skipped as
    // redundant. 2305 is GL_CCW and 1029 is GL_BACK, so an implementation that swapped the culled
    // face instead of the winding would fail the last check.
    device->SetRasterState(device->CreateRasterState(raster));
    EXPECT_TRUE(FakeGL::Get().Logged("glFrontFace(2305)"));
    EXPECT_FALSE(FakeGL::Get().Logged("glCullFace(1029)"));
}

// Foreign code may have changed any GL state, so what the device remembers about the context no
// longer counts after the call.
TEST_F(FakeDevice, AfterPluginCallReportsAndSendsTheWholeStateAgain)
{
    // The error is queued before the call, standing for one that the plug-in left behind.
    FakeGL::Get().errors.push_back(GL_INVALID_ENUM);
    LogTestCapture capture;
    device->AfterPluginCall();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"));
    // The reported line tells the two sides of a plug-in call apart: 340 comes from the check
    // after it, 335 from the check before it.
    EXPECT_EQ(340, capture.listened[0].line);
    // No program or blend state was set in this test, yet both are sent: program 0 and the blend
    // factors GL_ONE, GL_ZERO show that the defaults go out without a comparison against
    // remembered values.
    EXPECT_TRUE(FakeGL::Get().Logged("glUseProgram(0)"));
    EXPECT_TRUE(FakeGL::Get().Logged("glBlendFuncSeparate(1, 0, 1, 0)"));
}

// glClear obeys the write masks, so a depth clear does nothing while depth writes are off. The
// device has to open the mask itself, whatever depth state was set last.
TEST_F(FakeDevice, ClearOpensTheMasksItNeeds)
{
    const float color[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
    EXPECT_TRUE(FakeGL::Get().Logged("glDepthMask(1)"));
    // 16640 is 16384 + 256, the colour and depth bits of glClear together in one call.
    EXPECT_TRUE(FakeGL::Get().Logged("glClear(16640)"));
    // The stencil flag was not passed, so the stencil value given as the last argument must not
    // reach GL.
    EXPECT_EQ(0, FakeGL::Get().Count("glClearStencil"));
}

// The layout may name a stream that the draw does not supply. The device then binds its own buffer
// of default vertices, which has to be long enough for the furthest vertex of all ranges in the
// draw.
TEST_F(FakeDevice, ChannelsPastTheStreamsReadDefaultVerticesReachingTheFurthestVertex)
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
    // The colour sits in stream 1 at byte 8, while the draws below pass one stream, number 0.
    layout.channels[kShaderChannelColor] = ChannelInfo{1, 8, 0, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    const float positions[9] = {};
    GfxBufferDesc desc = {};
    desc.size = sizeof(positions);
    desc.target = kGLBufferFlagVertex;
    GfxBuffer* vertices = device->CreateBuffer(desc, positions, 0);
    // The stride of 12 bytes is three floats, the nine zeros making three vertices.
    const VertexStreamSource stream = {vertices, 12};
    // The first range ends at vertex 3 and the second at 5 + 2 + 3 = 10. Sizing by the first
    // range, or by the vertex counts without the base vertex, would come out too small.
    DrawBuffersRange ranges[2] = {};
    ranges[0].vertexCount = 3;
    ranges[1].baseVertex = 5;
    ranges[1].firstVertex = 2;
    ranges[1].vertexCount = 3;
    const uint32_t withColor = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    // Without the colour channel in the mask nothing asks for default vertices.
    device->DrawBuffers(nullptr, 0, &stream, 1, ranges, 2, declaration, 1u << kShaderChannelVertex);
    // One default vertex takes 16 bytes, and the buffer still holds just that one after the first
    // draw.
    EXPECT_EQ(16u, device->GetDefaultVertexBuffer(0, 0).buffer->GetBufferSize());
    device->DrawBuffers(nullptr, 0, &stream, 1, ranges, 2, declaration, withColor);
    // The buffer is fetched again after the draw, since growing it may have replaced the object or
    // its storage.
    const GfxDefaultVertexBuffer defaults = device->GetDefaultVertexBuffer(0, 0);
    EXPECT_GE(defaults.buffer->GetBufferSize(), 16u * 10u) << "base vertex 5 + first vertex 2 + 3 vertices";
    const GLVertexAttributeRecord& color = device->GetApi().GetVertexAttrib(1);
    // The attribute must point into the default buffer with that buffer's stride of 16, but keep
    // the channel's own offset of 8 from the layout.
    EXPECT_EQ(static_cast<BufferGLES*>(defaults.buffer)->GetDataBuffer()->buffer, color.buffer);
    EXPECT_EQ(16u, color.stride);
    EXPECT_EQ(8u, color.offset);
    // Bit 1 of the mask belongs to attribute 1, the one examined above: it must be enabled, or the
    // shader would get the constant attribute value instead of the buffer's.
    EXPECT_NE(0u, device->GetApi().GetEnabledAttribMask() & 2u);
    device->DeleteBuffer(vertices);
}

// Writing to storage that the GPU may still read would change data under a running draw or
// dispatch. The buffer then moves to other storage, and a partial write has to bring the untouched
// bytes along.
TEST_F(FakeDevice, ComputeDataGoesIntoStorageTheGPUNoLongerReadsWithoutLosingTheRest)
{
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = 0x4;
    desc.stride = 4;
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    BufferGLES& object = *static_cast<BufferGLES*>(buffer);
    const uint8_t bytes[64] = {};
    // A size of 0 at offset 0 writes the whole buffer, here 64 bytes, so the cases below start
    // from filled storage.
    device->SetComputeBufferData(buffer, bytes, 0, 0);
    DataBufferGLES* first = object.GetDataBuffer();
    ASSERT_NE(nullptr, first);
    const GLuint firstName = first->buffer;
    // A range to write, whether the current storage counts as in use, and what must follow: a
    // change of storage, the number of GPU-side copies and the number of uploads.
    struct Case
    {
        uint32_t offset, size;
        bool inFlight;
        bool replaced;
        int copies, writes;
    };
    // The rows run on one buffer in this order, each starting from the storage the previous one
    // left. The last row asks for 60 + 16 = 76 bytes of a 64-byte buffer and must neither write
    // nor replace anything.
    const Case cases[] = {
        {16, 16, false, false, 0, 1}, // idle storage is written in place
        {16, 16, true, true, 1, 1},   // read by the GPU: new storage, the other bytes copied over
        {0, 0, true, true, 0, 1},     // the whole buffer: nothing to keep
        {60, 16, false, false, 0, 0}, // past the end: refused
    };
    for (const Case& c : cases)
    {
        DataBufferGLES* before = object.GetDataBuffer();
        // Marks the storage as possibly still read by the GPU. Without this the write takes the
        // in-place path.
        if (c.inFlight)
            before->RecordUse();
        // The log is emptied for each row, so the counts below belong to that row's single write.
        FakeGL::Get().log.clear();
        device->SetComputeBufferData(buffer, bytes, c.size, c.offset);
        EXPECT_EQ(c.replaced, object.GetDataBuffer() != before) << c.offset << "/" << c.size;
        EXPECT_EQ(c.copies, FakeGL::Get().Count("glCopyBufferSubData")) << c.offset << "/" << c.size;
        // Calls that carry the data (specifying storage alone passes null).
        int writes = FakeGL::Get().Count("glBufferSubData");
        // Data can arrive through glBufferSubData or directly with glBufferData. The rfind at
        // position 0 tests for the prefix, and ", ptr," keeps out calls that pass null, so both
        // upload routes count the same.
        for (const std::string& line : FakeGL::Get().log)
            writes += line.rfind("glBufferData(", 0) == 0 && line.find(", ptr,") != std::string::npos ? 1 : 0;
        EXPECT_EQ(c.writes, writes) << c.offset << "/" << c.size;
    }
    // Compares the GL names too: after the rows that replaced the storage, the buffer must not be
    // back on the GL buffer it started with.
    EXPECT_NE(firstName, object.GetDataBuffer()->buffer);
    device->DeleteBuffer(buffer);
}

// Follows one index buffer from creation through a present to its deletion, where its storage goes
// to the pool instead of being freed, and then checks that the pool goes with the device.
TEST_F(FakeDevice, BuffersComeFromThePoolAndFramesAgeIt)
{
    const unsigned char data[32] = {};
    GfxBufferDesc desc = {};
    desc.size = 32;
    desc.target = kGLBufferFlagIndex;
    GfxBuffer* buffer = device->CreateBuffer(desc, data, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->IsInList());
    // The native pointer carries the GL buffer name as an integer, so it is compared with 0 and
    // must not be dereferenced.
    const uintptr_t name = reinterpret_cast<uintptr_t>(device->GetNativeBufferPointer(buffer));
    EXPECT_NE(0u, name);
    // The 32 bytes asked for get storage of 64. It is specified without data through 36663
    // (GL_COPY_WRITE_BUFFER), with the usage 35044 (GL_STATIC_DRAW).
    EXPECT_TRUE(FakeGL::Get().Logged("glBufferData(36663, 64, null, 35044)"));
    device->SetBufferName(buffer, "Indices");
    BufferManagerGLES& manager = GetBufferManagerGLES();
    // Presenting moves the manager's frame on by exactly one; that count is what the pool measures
    // age by.
    const uint32_t frame = manager.GetFrame();
    device->PresentFrame();
    EXPECT_EQ(frame + 1, manager.GetFrame());
    device->DeleteBuffer(buffer);
    // No use by the GPU was recorded for this storage, so deleting the buffer puts it into the
    // pool at once, under its usage class.
    EXPECT_EQ(1u, manager.GetPooledCount(kGLBufferUsageIndexStatic));
    // The pool's GL buffers go with the device.
    FakeGL::Get().log.clear();
    // This test deletes the device itself, so the context records are detached first, and the
    // fixture's pointer is cleared afterwards so that it does not dangle.
    SetMasterContextRecord(nullptr);
    SetCurrentContextRecord(nullptr);
    KAVRI_DELETE(device, kMemGfxDevice);
    device = nullptr;
    EXPECT_EQ(nullptr, GetBufferManagerGLESIfAny());
}

// ---- llvmpipe ----

struct Pixel
{
    int r, g, b, a;
};

// Reads the one pixel at (32, 32), the middle of the 64 by 64 viewport. A failed read is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller then
// compares whatever is in the zeroed array.
Pixel ReadCentre(GfxDevice& device)
{
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device.ReadPixels(RectInt{32, 32, 1, 1}, rgba, 4));
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// One step of tolerance per channel absorbs rounding when a float colour becomes a byte.
void ExpectPixel(const Pixel& expected, const Pixel& actual)
{
    EXPECT_NEAR(expected.r, actual.r, 1);
    EXPECT_NEAR(expected.g, actual.g, 1);
    EXPECT_NEAR(expected.b, actual.b, 1);
    EXPECT_NEAR(expected.a, actual.a, 1);
}

// Runs against a real driver. Each test makes its device itself, so it can capture the log of the
// creation, and must delete it before the body ends, while the window still exists.
class Llvmpipe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
    }
    // Gives null when no device could be made, and the cast keeps it null, so callers check before
    // use. The caller owns the device and deletes it under kMemGfxDevice.
    GfxDeviceGLES* CreateDevice()
    {
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
        return static_cast<GfxDeviceGLES*>(device);
    }
    // Built before the test body and destroyed after it, so the window outlives the devices the
    // tests make.
    GLTestContext gl;
};

// The pooled dynamic geometry buffers are GL buffers: the device hands them back while its buffer
// pool and context still exist, so a device that drew dynamic geometry leaves nothing behind.
TEST_F(Llvmpipe, DestroyingTheDeviceReturnsItsDynamicGeometryBuffersBeforeItsBufferPoolGoes)
{
    // One cycle first: what the first device makes for the whole process stays.
    auto cycle = [this]() {
        GfxDeviceGLES* device = CreateDevice();
        // Failures come back as false because ASSERT cannot return from a lambda with a value; the
        // caller asserts on the result.
        if (device == nullptr)
            return false;
        DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
        // Several chunks are requested and released in turn, so the buffer has really been used
        // when the device goes.
        for (int frame = 0; frame < 3; ++frame)
        {
            DynamicGeometryChunk chunk;
            if (buffer == nullptr || !buffer->RequestChunk(16, 64, 96, kPrimitiveTriangles, chunk))
                return false;
            buffer->ReleaseChunk(chunk, 64, 96);
        }
        KAVRI_DELETE(device, kMemGfxDevice);
        return true;
    };
    ASSERT_TRUE(cycle());
    // The baseline is taken after one full cycle, so one-time allocations are already in it. Four
    // more cycles must then end at exactly this total; any growth per cycle shows.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(cycle());
    EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory()) << "memory of the dynamic geometry buffers outlived the device";
}

TEST_F(Llvmpipe, CoreDeviceClearsAndReadsBack)
{
    // The capture starts before the device is made, because the creation lines in the log are part
    // of what is checked.
    LogTestCapture capture;
    capture.passThrough = false;
    GfxDeviceGLES* device = CreateDevice();
    ASSERT_NE(nullptr, device) << "no OpenGL context: " << capture.AllPrinted();
    EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
    EXPECT_GE(device->GetDeviceLevel(), kGLContextLevelCore32);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("OPENGL LOG: Creating OpenGL "));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Context level  <OpenGL "));
    device->BeginFrame();
    device->SetViewport(RectInt{0, 0, 64, 64});
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device->Clear(kGfxClearAll, color, 1.0f, 0);
    // The bytes follow from the clear colour: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives
    // 128 and 0.75 * 255 = 191.25 gives 191.
    ExpectPixel(Pixel{64, 128, 191, 255}, ReadCentre(*device));
    // A scissored clear changes only its rectangle.
    device->SetScissorRect(RectInt{0, 0, 16, 16});
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->DisableScissor();
    // The centre (32, 32) lies outside the 16 by 16 scissor and must keep the first colour; (2,
    // 2), read next, lies inside and must be red.
    ExpectPixel(Pixel{64, 128, 191, 255}, ReadCentre(*device));
    uint8_t corner[4] = {};
    ASSERT_TRUE(device->ReadPixels(RectInt{2, 2, 1, 1}, corner, 4));
    ExpectPixel(Pixel{255, 0, 0, 255}, Pixel{corner[0], corner[1], corner[2], corner[3]});
    device->EndFrame();
    device->PresentFrame();
    // True means that no GL error was pending, so the whole frame ran without one.
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    KAVRI_DELETE(device, kMemGfxDevice);
    // The master context belongs to the device's lifetime: deleting the device must take it down,
    // or the next test would start with a leftover context.
    EXPECT_FALSE(HasMasterGraphicsContext());
}

TEST_F(Llvmpipe, InjectedErrorIsReportedAroundPluginCalls)
{
    GfxDeviceGLES* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    GLint value = 0;
    // 0x1234 is no valid name for glGetIntegerv, so GL raises GL_INVALID_ENUM. The call goes
    // straight to the GL function table and the error stays pending.
    device->GetApi().gl.glGetIntegerv(0x1234, &value);
    // Starts after the creation and the bad call, so the one entry expected below can come from
    // BeforePluginCall alone.
    LogTestCapture capture;
    device->BeforePluginCall();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"));
    EXPECT_EQ(335, capture.listened[0].line);
    KAVRI_DELETE(device, kMemGfxDevice);
}

// Vertex array objects are not shared between GL contexts, so a name made in one means nothing in
// another. The device keeps state per context, and its names carry the id of the context they
// belong to.
TEST_F(Llvmpipe, EachContextHasItsOwnState)
{
    GfxDeviceGLES* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    GraphicsContextHandle master = GetCurrentGraphicsContext();
    GLContextRecord* second = CreateContextRecord(gl.GetWindow());
    ASSERT_NE(nullptr, second);
    device->SetActiveContext(second);
    // Making the second context active adds its entry; returning to the first below finds the
    // existing one, so the count stays at 2.
    EXPECT_EQ(2, device->GetContextRegistry()->GetEntryCount());
    const ContextBoundName secondArray = device->GetDefaultVertexArray();
    // The default vertex array must be the one of the context that is now active.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second->context), secondArray.contextId);
    const float green[4] = {0, 1, 0, 1};
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(kGfxClearColor, green, 1.0f, 0);
    ExpectPixel(Pixel{0, 255, 0, 255}, ReadCentre(*device));
    device->SetActiveContext(master);
    EXPECT_EQ(2, device->GetContextRegistry()->GetEntryCount());
    EXPECT_NE(secondArray.contextId, device->GetDefaultVertexArray().contextId);
    // The second record is destroyed after the device has gone back to the master context, so it
    // is not the active one at that moment.
    DestroyContextRecord(second);
    KAVRI_DELETE(device, kMemGfxDevice);
}

TEST_F(Llvmpipe, LostContextIsRebuilt)
{
    GfxDeviceGLES* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    const unsigned char data[64] = {1, 2, 3};
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kGLBufferFlagVertex;
    GfxBuffer* buffer = device->CreateBuffer(desc, data, 0);
    // Destroys the context without telling the device, which has to notice by itself.
    DestroyMasterGraphicsContext();
    EXPECT_FALSE(device->IsValidState());
    // The rebuild keeps the device object: the same pointer goes on being used with a new context
    // underneath.
    ASSERT_TRUE(device->HandleInvalidState());
    EXPECT_TRUE(device->IsValidState());
    EXPECT_EQ(GetCurrentGLContextHandle(), device->GetApi().GetContextId());
    // The buffer's storage named a buffer of the lost context: the reload gets new storage.
    BufferManagerGLES& manager = GetBufferManagerGLES();
    // The rebuild does not refill the buffer. Its object survives, but the storage is marked stale
    // until the next update supplies the data again.
    EXPECT_TRUE(manager.IsStale(*static_cast<BufferGLES*>(buffer)->GetDataBuffer()));
    device->UpdateBuffer(buffer, data, 0);
    EXPECT_FALSE(manager.IsStale(*static_cast<BufferGLES*>(buffer)->GetDataBuffer()));
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    device->DeleteBuffer(buffer);
    device->SetViewport(RectInt{0, 0, 64, 64});
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearColor, blue, 1.0f, 0);
    ExpectPixel(Pixel{0, 0, 255, 255}, ReadCentre(*device));
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    KAVRI_DELETE(device, kMemGfxDevice);
}

// The dynamic geometry's pooled buffers named the lost context's objects: the rebuild starts a
// new, empty buffer, which takes chunks again.
TEST_F(Llvmpipe, LostContextRebuildMakesANewDynamicGeometryBuffer)
{
    GfxDeviceGLES* device = CreateDevice();
    ASSERT_NE(nullptr, device);
    const auto writeChunk = [](DynamicGeometryBuffer& buffer) {
        DynamicGeometryChunk chunk = {};
        // Asks for 3 vertices of 12 bytes and no indices, which are the 36 bytes cleared below.
        if (!buffer.RequestChunk(12, 3, 0, kPrimitiveTriangles, chunk) || chunk.vertices == nullptr)
            return false;
        std::memset(chunk.vertices, 0, 36);
        buffer.ReleaseChunk(chunk, 3, 0);
        return true;
    };
    auto* before = static_cast<PooledDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer());
    ASSERT_TRUE(writeChunk(*before));
    // Confirms that the old buffer really had a pooled vertex buffer, since otherwise the
    // emptiness checked after the rebuild would prove nothing.
    ASSERT_FALSE(before->GetVertexBuffers().empty());

    DestroyMasterGraphicsContext();
    ASSERT_TRUE(device->HandleInvalidState());
    // The pointer is fetched again because the rebuild starts a new buffer; the old one must not
    // be used from here on.
    auto* after = static_cast<PooledDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer());
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(after->GetVertexBuffers().empty());
    EXPECT_TRUE(writeChunk(*after));
    EXPECT_EQ(1u, after->GetVertexBuffers().size());
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    KAVRI_DELETE(device, kMemGfxDevice);
}

// Written through a mapping, read back through one; released while the GPU may read it, the
// storage comes back from the pool once a fence (or, without fences, the frame count) says so.
TEST_F(Llvmpipe, PoolReusesStorageWithFencesOnAndOff)
{
    // Each round makes a new device and pool, so nothing pooled with fences can serve the round
    // without them.
    for (bool fences : {true, false})
    {
        GfxDeviceGLES* device = CreateDevice();
        ASSERT_NE(nullptr, device);
        GraphicsCaps& caps = GetGraphicsCaps();
        // Also holds in the second round although the first one cleared the flag, so making a
        // device sets it anew. The override below therefore has to come after the creation.
        ASSERT_TRUE(caps.glCaps.hasFenceSync) << "llvmpipe has sync objects";
        caps.glCaps.hasFenceSync = fences;
        GfxBufferDesc desc = {};
        desc.size = 256;
        desc.target = kGLBufferFlagVertex;
        desc.usage = 1;
        GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
        uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 0));
        ASSERT_NE(nullptr, write) << "mode 1 maps on a desktop context";
        // Since 7 is odd, the 256 products modulo 256 are all different, so a shifted or repeated
        // block shows. Index 37, for example, holds 259 - 256 = 3.
        for (int i = 0; i < 256; ++i)
            write[i] = uint8_t(i * 7);
        device->EndBufferWrite(buffer, 256);
        DataBufferGLES* storage = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        // Maps the storage directly through the GL layer, so the check reads what reached the GL
        // buffer and not a copy held by the device.
        const uint8_t* read = static_cast<const uint8_t*>(
            device->GetApi().MapBufferRange(storage->buffer, kGLBufferArray, 0, 256, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, read);
        bool same = true;
        for (int i = 0; i < 256; ++i)
            same = same && read[i] == uint8_t(i * 7);
        EXPECT_TRUE(same) << "fences " << fences;
        // The storage has to be unmapped before it goes back, since GL does not allow ordinary use
        // of a buffer that is still mapped.
        device->GetApi().UnmapBuffer(storage->buffer, kGLBufferArray);

        // With a use recorded, deleting the buffer parks the storage as pending instead of
        // offering it for reuse at once.
        storage->RecordUse();
        device->DeleteBuffer(buffer);
        BufferManagerGLES& manager = GetBufferManagerGLES();
        EXPECT_EQ(1u, manager.GetPendingCount());
        int presents = 0;
        // The limit of 20 presents turns storage that does not come back into a failed check
        // instead of an endless loop.
        while (manager.GetPendingCount() != 0 && presents < 20)
        {
            device->BeginFrame();
            device->EndFrame();
            device->PresentFrame();
            ++presents;
        }
        EXPECT_EQ(0u, manager.GetPendingCount()) << "fences " << fences;
        // With fences the number of presents depends on when the GPU finishes, so only the
        // existence of a fence is checked. Without them the frame count decides, and the storage
        // is released after exactly four presents.
        if (fences)
            EXPECT_GE(manager.GetFenceCount(), 1u);
        else
            EXPECT_EQ(4, presents);
        GfxBuffer* again = device->CreateBuffer(desc, nullptr, 0);
        // The same storage object must come back for an equal description; new storage would mean
        // that the pool was passed over.
        EXPECT_EQ(storage, static_cast<BufferGLES*>(again)->GetDataBuffer()) << "fences " << fences;
        device->DeleteBuffer(again);
        EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
        KAVRI_DELETE(device, kMemGfxDevice);
        EXPECT_EQ(nullptr, GetBufferManagerGLESIfAny());
    }
}

// The same frame through a device client with its render thread gives the same pixels.
TEST_F(Llvmpipe, ThreadedModeRendersTheSameAsDirect)
{
    std::vector<uint8_t> images[2];
    const int32_t modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
    for (int i = 0; i < 2; ++i)
    {
        // The mode is read when the client is made, so it has to be set before the creation.
        SetGfxThreadingMode(modes[i]);
        GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
        ASSERT_NE(nullptr, device) << "mode " << modes[i];
        SetGfxDevice(device);
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 64, 64});
        const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        // Covers x from 8 to 23 and y from 8 to 39. The unequal sides would reveal swapped width
        // and height in one of the modes.
        device->SetScissorRect(RectInt{8, 8, 16, 32});
        const float other[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        device->Clear(kGfxClearColor, other, 1.0f, 0);
        device->DisableScissor();
        images[i].resize(64 * 64 * 4);
        // The read has to wait for the clears recorded before it, also when another thread
        // executes them.
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, images[i].data(), int32_t(images[i].size())));
        device->EndFrame();
        device->PresentFrame();
        DestroyGfxDevice();
        // Puts the global state back: no backend device, this thread as its owner and the direct
        // mode, so neither the next round nor a later test inherits the render thread's setup.
        SetBackendGfxDevice(nullptr);
        SetBackendGfxDeviceOwnerThread(pthread_self());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // Both images come from the same renderer, so they must agree byte for byte. The computed
    // pixels below guard against two images that are equal but wrong.
    EXPECT_EQ(images[0], images[1]);
    // Computed pixels: inside and outside the scissored rectangle.
    EXPECT_NEAR(255, images[0][(10 * 64 + 10) * 4 + 0], 1);
    // The pixel (50, 50) is outside the scissor and keeps the first clear colour: 0.2 * 255 = 51.
    EXPECT_NEAR(51, images[0][(50 * 64 + 50) * 4 + 0], 1);
}

namespace
{
// A module's vertex buffer with bytes, let go and made again by the reset lists; notes the thread.
struct ContextLossModule
{
    // Records the thread that builds the module, against which both callbacks compare the thread
    // they run on.
    pthread_t owner = pthread_self();
    GfxBuffer* buffer = nullptr;
    std::vector<std::string> seen;

    // Static with an untyped argument to fit the callback list; the registered pointer is the
    // module itself.
    static void Release(void* self)
    {
        ContextLossModule& module = *static_cast<ContextLossModule*>(self);
        module.seen.push_back(pthread_equal(pthread_self(), module.owner) ? "release here" : "release elsewhere");
        GetGfxDevice()->DeleteBuffer(module.buffer);
        // Cleared so that a buffer found after the rebuild can only come from Recreate.
        module.buffer = nullptr;
    }
    static void Recreate(void* self)
    {
        ContextLossModule& module = *static_cast<ContextLossModule*>(self);
        module.seen.push_back(pthread_equal(pthread_self(), module.owner) ? "recreate here" : "recreate elsewhere");
        module.Make();
    }
    // Goes through the global device, so SetGfxDevice must have been called before the first use.
    void Make()
    {
        const unsigned char data[64] = {1, 2, 3};
        GfxBufferDesc desc = {};
        desc.size = 64;
        desc.target = kGLBufferFlagVertex;
        buffer = GetGfxDevice()->CreateBuffer(desc, data, 0);
    }
};
}

// Through the threaded client a lost context is rebuilt while the client holds the device: the
// modules' lists run on this thread, and the client clears the new context's back buffer (the old
// back-buffer surfaces went with the old context).
TEST_F(Llvmpipe, ThreadedClientRebuildsALostContextAndDrawsToTheNewBackBuffer)
{
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    ContextLossModule module;
    module.Make();
    // The callbacks go into two separate lists: one lets resources go before the rebuild, the
    // other makes them again after it.
    GetGfxDeviceReleaseResourceCallbacks().Register(ContextLossModule::Release, &module);
    GetGfxDeviceResourceCallbacks().Register(ContextLossModule::Recreate, &module);

    DestroyMasterGraphicsContext();
    EXPECT_FALSE(device->IsValidState());
    ASSERT_TRUE(device->HandleInvalidState());
    EXPECT_TRUE(device->IsValidState());
    // Comparing the whole list checks three things at once: each callback ran exactly once, the
    // release came first, and both ran on this thread.
    EXPECT_EQ(std::vector<std::string>({"release here", "recreate here"}), module.seen);
    ASSERT_NE(nullptr, module.buffer);

    device->BeginFrame();
    // The target setup is taken from the device after the rebuild, since surfaces fetched earlier
    // would belong to the lost context.
    device->SetRenderTargets(BackBufferTargetSetup(*device));
    device->SetViewport(RectInt{0, 0, 64, 64});
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearAll, blue, 1.0f, 0);
    ExpectPixel(Pixel{0, 0, 255, 255}, ReadCentre(*device));
    device->EndFrame();
    device->PresentFrame();

    // The lists hold a pointer to a local object, so it is unregistered before it goes out of
    // scope and before the device is destroyed.
    GetGfxDeviceReleaseResourceCallbacks().Unregister(ContextLossModule::Release, &module);
    GetGfxDeviceResourceCallbacks().Unregister(ContextLossModule::Recreate, &module);
    device->DeleteBuffer(module.buffer);
    DestroyGfxDevice();
    SetBackendGfxDevice(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// Lower desktop levels through Mesa's version override: the device settles the level the context
// really has and names it in its log line.
TEST(LlvmpipeLevels, OverriddenVersionsGiveTheirLevels)
{
    // The version given to Mesa, the level the device must settle on and the text expected in the
    // log. The closing bracket in the text makes the whole version match, not just its beginning.
    struct Case
    {
        const char* version;
        int32_t level;
        const char* name;
    };
    // A context made earlier in this process would already have fixed the version, and the
    // override would have no effect.
    if (GLTestContext::GetMadeCount() != 0)
        GTEST_SKIP() << "Mesa reads MESA_GL_VERSION_OVERRIDE once per process: this test needs a process of its own (ctest runs it so)";
    const Case cases[] = {{"3.3", kGLContextLevelCore33, " <OpenGL 3.3>"}, {"4.1", kGLContextLevelCore41, " <OpenGL 4.1>"}};
    for (const Case& c : cases)
    {
#if KAVRI_SANITIZE
        // Mesa reads the override again only when it is loaded again, and the sanitizer build
        // keeps it loaded to the end for the leak check (Tools/Sanitizer/DriverRetention.cpp).
        if (&c != &cases[0])
            GTEST_SKIP() << "the sanitizer build keeps Mesa loaded: only the first override is read in one process";
#endif
        // Has to be set before the context below is made. The inner block then destroys device,
        // capture and context before the next round sets another version.
        setenv("MESA_GL_VERSION_OVERRIDE", c.version, 1);
        {
            GLTestContext gl;
            ASSERT_TRUE(gl.HasWindow());
            LogTestCapture capture;
            GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
            ASSERT_NE(nullptr, device) << c.version << ": " << capture.AllPrinted();
            EXPECT_EQ(c.level, device->GetDeviceLevel()) << c.version;
            EXPECT_NE(std::string::npos, capture.AllPrinted().find(c.name)) << c.version;
            KAVRI_DELETE(device, kMemGfxDevice);
        }
        // Removed again so that later contexts in the process get the driver's own version.
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    }
}
}

namespace
{
// Positions straight through, one flat colour "_Color".
constexpr const char* kFlatColorSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";
// The same shader for an ES 3.0 context. The fragment stage has to state a float precision,
// because GLSL ES gives it no default one; the input and uniform names match the desktop source,
// so the same scene code drives both.
constexpr const char* kFlatColorSourceES =
    "#ifdef VERTEX\n"
    "#version 300 es\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

using LlvmpipeDraws = LlvmpipeProgramTest;

// Draws on a real context what the fake device checks by its calls: a colour channel in a stream
// the draw lacks must read the device's default vertices.
TEST_F(LlvmpipeDraws, ColoursOfAStreamPastTheGivenOnesAreTheDefaultVertices)
{
    GLSLProgramCreateInfo info;
    GLSLProgramGLES* program = Create(kTintedVertexColorSource, info);
    ASSERT_TRUE(program->IsSupported());
    device->BeginFrame();
    device->SetRenderTargetsNative(BackBufferTargetSetup(*device));
    device->SetViewport(RectInt{0, 0, 64, 64});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity);
    // A tint of 1 in every channel leaves the vertex colour as it is, so the pixel shows what the
    // attribute delivered.
    const float tint[4] = {1, 1, 1, 1};
    SetProgram(program, "_Tint", tint);
    // The square's lower half, clockwise; its colours come from stream 1, which the draw lacks.
    const float square[6][3] = {{-1, -1, 0}, {1, 0, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
    GfxBuffer* positions = CreateBuffer(square, sizeof(square), kGLBufferFlagVertex, 12);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{1, 8, kVertexFormatUNorm8, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    const VertexStreamSource stream = {positions, 12};
    // Six vertices without an index buffer form two triangles.
    DrawBuffersRange range = {};
    range.vertexCount = 6;
    device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    // The default vertex holds white at byte 8; the upper half keeps the clear colour.
    uint8_t lower[4] = {}, upper[4] = {};
    // The square spans -1 to 0 in y, which the 64-pixel viewport maps to rows 0 to 32. Row 16 is
    // therefore inside it and row 48 above it.
    ASSERT_TRUE(device->ReadPixels(RectInt{32, 16, 1, 1}, lower, 4));
    ASSERT_TRUE(device->ReadPixels(RectInt{32, 48, 1, 1}, upper, 4));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(lower, lower + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(upper, upper + 4));
}

// Holds the scene drawing shared by the direct, threaded and ES tests. They differ in the device
// they pass, in how the colour reaches the program and in the shader source.
class LlvmpipeStates : public LlvmpipeProgramTest
{
protected:
    // The scene of the fixed-function golden image on gfx (the device, or the threaded client in
    // front of it), setColor giving the scene's program the colour of the draws that follow; its
    // pixels go into drawn and its buffers, deleted through gfx, into made until then.
    template <class SetColor>
    void DrawScene(GfxDevice& gfx, SetColor setColor, std::vector<uint8_t>& drawn)
    {
        // Collects the buffers the scene makes. They are deleted after EndFrame, through the same
        // device or client that made them.
        std::vector<GfxBuffer*> made;
        gfx.BeginFrame();
        gfx.SetRenderTargets(BackBufferTargetSetup(gfx));
        fixed_function_scene::CheckScene(gfx, made, setColor, 1, &drawn);
        gfx.EndFrame();
        DeleteTestObjects(gfx, made, {}, {});
    }
    // The scene of the fixed-function golden image with the program source of the context.
    void CheckFixedFunctionStates(const char* source)
    {
        GLSLProgramCreateInfo info;
        program = Create(source, info);
        ASSERT_TRUE(program->IsSupported());
        std::vector<uint8_t> pixels;
        // The pixels are dropped here, so any comparison with the golden image happens inside the
        // scene check and not in this function.
        DrawScene(*device, [&](const float* color) { SetProgram(program, "_Color", color); }, pixels);
    }
    GLSLProgramGLES* program = nullptr;
};

// The same device on an OpenGL ES 3 context.
class LlvmpipeStatesES : public LlvmpipeStates
{
protected:
    // Replaces the base set-up and does not call it, because the ES context has to be requested
    // before the device is made.
    void SetUp() override
    {
        ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
        GLTestContext::RequestESContext(3, 0);
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        // The request is reset before the assertion, so a failed creation does not leave later
        // tests asking for an ES context.
        GLTestContext::RequestCoreContext();
        ASSERT_NE(nullptr, device);
    }
};
}

TEST_F(LlvmpipeStates, GoldenFixedFunctionStates) { CheckFixedFunctionStates(kFlatColorSource); }

// The same scene through the threaded device client: the render thread makes the program, applies
// the states and values the main thread records and draws the same bytes.
TEST_F(LlvmpipeStates, TheThreadedClientDrawsTheSameFixedFunctionScene)
{
    GLSLProgramCreateInfo info;
    program = Create(kFlatColorSource, info);
    ASSERT_TRUE(program->IsSupported());
    std::vector<uint8_t> expected;
    // The direct device draws first and its pixels become the reference. Client and render thread
    // start after that.
    DrawScene(*device, [&](const float* color) { SetProgram(program, "_Color", color); }, expected);

    StartThreadedClient();
    dynamic_array<uint8_t> code(kMemTest);
    // The length comes from strlen, so the code passed on has no terminating zero.
    code.assign(reinterpret_cast<const uint8_t*>(kFlatColorSource), reinterpret_cast<const uint8_t*>(kFlatColorSource) + std::strlen(kFlatColorSource));
    const EngineString name("Test/FlatColor");
    GpuProgramCreationData data;
    // The data holds a pointer to the name, which therefore has to outlive the creation call.
    data.shaderName = &name;
    GpuProgram* threadedProgram = client->CreateGpuProgram(GetGraphicsCaps().glCaps.gpuProgramKinds[0], code, data);
    ASSERT_NE(nullptr, threadedProgram);
    // The cast to the GLSL program below relies on this, so a wrong kind must end the test here.
    ASSERT_EQ(kGpuProgramKindGLSL, threadedProgram->GetImplementation());
    // A pass's variant as the engine hands it over, with the program's own parameters.
    SubProgram variant;
    variant.SetGpuProgram(threadedProgram);
    variant.GetParameters() = static_cast<GLSLProgramGLES*>(threadedProgram)->GetParameters();
    std::vector<uint8_t> pixels;
    DrawScene(*client,
        [&](const float* color) {
            // Sheet and setup live until the lambda returns, while the render thread may draw
            // later. The values therefore have to be recorded during the call and must not be
            // referenced afterwards.
            PropertySheet sheet(kMemTest);
            sheet.SetVector(PropertyNameToID("_Color"), color);
            MainThreadShaderSetup setup = {};
            setup.variants[GfxDeviceGLES::kGLSLProgramStageEntry] = &variant;
            setup.localProperties = &sheet;
            client->SetShadersMainThread(&setup);
        },
        pixels);
    // The variant lets go of the program before the client destroys it, so its destructor does not
    // meet a program that is gone.
    variant.SetGpuProgram(nullptr);
    client->DestroyGpuProgram(threadedProgram);
    client->FinishRendering();
    EXPECT_TRUE(expected == pixels) << "the threaded client drew other pixels";
}

TEST_F(LlvmpipeStatesES, FixedFunctionStatesMatchTheCoreGoldenImage)
{
    // Guards the test's meaning: on a desktop context it would merely repeat the core test.
    ASSERT_TRUE(GetGraphicsCaps().glCaps.isES);
    CheckFixedFunctionStates(kFlatColorSourceES);
}
