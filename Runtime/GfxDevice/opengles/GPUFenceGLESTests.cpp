// GPU fences of the OpenGL device: on the recording fake GL, the sync objects each operation makes,
// asks about and deletes, also from a thread without a context; on llvmpipe, fences passing directly
// and through the threaded device client, whose main thread never calls GL.
#include "Runtime/GfxDevice/opengles/GPUFenceGLES.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The fake's first sync object, as its log prints it.
const std::string kFirstSync = std::to_string(0x5000);
const std::string kSecondSync = std::to_string(0x5001);

class FakeGPUFences : public FakeGLDeviceTest
{
protected:
    FakeGL& Fake() { return FakeGL::Get(); }
    // What a thread without a GL context sees: the window layer reports none current.
    void LeaveContext()
    {
        m_Context = Fake().currentContext;
        Fake().currentContext = 0;
    }
    void ReturnToContext() { Fake().currentContext = m_Context; }

    uintptr_t m_Context = 0;
};
}

TEST_F(FakeGPUFences, AFenceIsASyncObjectFlushedAndAskedWithoutWaitingUntilItSignals)
{
    ASSERT_TRUE(GetGraphicsCaps().supportsGPUFence);
    device->CreateGPUFence(7, 0);
    EXPECT_TRUE(Fake().Logged("glFenceSync(37143, 0)"));
    EXPECT_EQ(1, Fake().Count("glFlush"));

    Fake().syncAnswers = {GL_TIMEOUT_EXPIRED};
    EXPECT_FALSE(device->HasGPUFencePassed(7));
    EXPECT_TRUE(device->HasGPUFencePassed(7));
    EXPECT_EQ(2, Fake().Count("glClientWaitSync"));
    // Once passed the sync object is gone and the answer needs no GL.
    EXPECT_TRUE(Fake().Logged("glDeleteSync(" + kFirstSync + ")"));
    EXPECT_TRUE(device->HasGPUFencePassed(7));
    EXPECT_EQ(2, Fake().Count("glClientWaitSync"));
    EXPECT_EQ(1, device->GetGPUFences().GetCount());

    device->ReleaseGPUFence(7);
    EXPECT_EQ(0, device->GetGPUFences().GetCount());
    EXPECT_EQ(1, Fake().Count("glDeleteSync"));
}

TEST_F(FakeGPUFences, AFenceNotInsertedYetHasNotPassedAndReleasingItDoesNothing)
{
    EXPECT_FALSE(device->HasGPUFencePassed(3));
    device->ReleaseGPUFence(3);
    device->WaitOnGPUFence(3, 0);
    EXPECT_EQ(0, Fake().GLCallCount());
}

// A thread without a context (the main thread of the threaded device) never calls GL: it reads
// what the device's thread learnt at its last poll, and its releases wait for that thread.
TEST_F(FakeGPUFences, WithoutAContextTheAnswerIsTheLastPollsAndReleasesWaitForTheNext)
{
    device->CreateGPUFence(1, 0);
    device->CreateGPUFence(2, 0);
    Fake().log.clear();

    LeaveContext();
    EXPECT_FALSE(device->HasGPUFencePassed(1));
    device->ReleaseGPUFence(2);
    EXPECT_EQ(0, Fake().GLCallCount());
    EXPECT_EQ(2, device->GetGPUFences().GetSyncObjectCount());

    ReturnToContext();
    device->FinishRendering();
    EXPECT_EQ(1, Fake().Count("glClientWaitSync"));
    EXPECT_TRUE(Fake().Logged("glDeleteSync(" + kFirstSync + ")"));
    EXPECT_TRUE(Fake().Logged("glDeleteSync(" + kSecondSync + ")"));
    EXPECT_EQ(1, device->GetGPUFences().GetCount());

    LeaveContext();
    Fake().log.clear();
    EXPECT_TRUE(device->HasGPUFencePassed(1));
    EXPECT_EQ(0, Fake().GLCallCount());
    ReturnToContext();
}

TEST_F(FakeGPUFences, PollsLeaveUnsignalledFencesPendingAndReleasedOnesDeleteAtOnce)
{
    device->CreateGPUFence(5, 0);
    Fake().defaultSyncAnswer = GL_TIMEOUT_EXPIRED;
    device->FinishRendering();
    device->FinishRendering();
    EXPECT_EQ(2, Fake().Count("glClientWaitSync"));
    EXPECT_FALSE(device->HasGPUFencePassed(5));
    EXPECT_EQ(1, device->GetGPUFences().GetSyncObjectCount());

    device->ReleaseGPUFence(5);
    EXPECT_TRUE(Fake().Logged("glDeleteSync(" + kFirstSync + ")"));
    EXPECT_EQ(0, device->GetGPUFences().GetCount());
}

// A command buffer run twice inserts its fence twice: the newer sync object replaces the older.
TEST_F(FakeGPUFences, InsertingAnIdAgainStartsItOver)
{
    device->CreateGPUFence(9, 0);
    EXPECT_TRUE(device->HasGPUFencePassed(9));
    Fake().defaultSyncAnswer = GL_TIMEOUT_EXPIRED;
    device->CreateGPUFence(9, 0);
    EXPECT_FALSE(device->HasGPUFencePassed(9));
    device->CreateGPUFence(9, 0);
    EXPECT_EQ(2, Fake().Count("glDeleteSync"));
    EXPECT_EQ(1, device->GetGPUFences().GetCount());
    EXPECT_EQ(1, device->GetGPUFences().GetSyncObjectCount());
}

// One context runs its commands in order, so waiting there needs nothing; another of the device's
// contexts waits on the CPU until the fence signals.
TEST_F(FakeGPUFences, WaitsCostNothingInTheFencesContextAndWaitForItInAnother)
{
    device->CreateGPUFence(4, 1);
    Fake().log.clear();
    device->WaitOnGPUFence(4, 1);
    EXPECT_EQ(0, Fake().GLCallCount());

    const uintptr_t own = Fake().currentContext;
    Fake().currentContext = own + 0x100;
    Fake().syncAnswers = {GL_TIMEOUT_EXPIRED, GL_TIMEOUT_EXPIRED, GL_CONDITION_SATISFIED};
    device->WaitOnGPUFence(4, 1);
    EXPECT_EQ(3, Fake().Count("glClientWaitSync"));
    Fake().currentContext = own;
    Fake().log.clear();
    EXPECT_TRUE(device->HasGPUFencePassed(4));
    EXPECT_EQ(0, Fake().GLCallCount());
}

// A lost context took its sync objects and the work they waited for: every fence has passed and
// nothing is deleted in the new context, whose names may mean other objects.
TEST_F(FakeGPUFences, ALostContextPassesEveryFenceWithoutGLCalls)
{
    Fake().defaultSyncAnswer = GL_TIMEOUT_EXPIRED;
    device->CreateGPUFence(6, 0);
    device->RecoverFromContextLoss();
    Fake().log.clear();
    EXPECT_TRUE(device->HasGPUFencePassed(6));
    device->ReleaseGPUFence(6);
    EXPECT_EQ(0, Fake().Count("glDeleteSync"));
    EXPECT_EQ(0, Fake().Count("glClientWaitSync"));
}

TEST_F(FakeGPUFences, TheDeviceDeletesTheSyncObjectsLeftWhenItGoes)
{
    Fake().defaultSyncAnswer = GL_TIMEOUT_EXPIRED;
    device->CreateGPUFence(8, 0);
    device->CreateGPUFence(10, 0);
    Fake().log.clear();
    // The device deletes them while its master is current, then frees the master: a record of its
    // own here, the fixture's lives on.
    GLContextRecord* master = static_cast<GLContextRecord*>(KAVRI_CALLOC(kMemGfxDevice, 1, sizeof(GLContextRecord)));
    master->context = reinterpret_cast<void*>(Fake().currentContext);
    SetMasterContextRecord(master);
    KAVRI_DELETE(device, kMemGfxDevice);
    device = nullptr;
    EXPECT_EQ(2, Fake().Count("glDeleteSync"));
}

// Without sync objects (ES 2.0, whose capabilities say so) the device inserts nothing and answers
// every fence as passed, as a device without fences does.
TEST_F(FakeGPUFences, WithoutTheCapabilityNothingIsInsertedAndEveryFenceHasPassed)
{
    GetGraphicsCaps().supportsGPUFence = false;
    device->CreateGPUFence(1, 0);
    EXPECT_EQ(0, Fake().GLCallCount());
    EXPECT_TRUE(device->HasGPUFencePassed(1));
    EXPECT_EQ(0, device->GetGPUFences().GetCount());
}

namespace
{
class LlvmpipeGPUFences : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(gl.HasWindow()) << "no window from the window system"; }
    GLTestContext gl;
};

void ClearFrame(GfxDevice& device)
{
    device.BeginFrame();
    device.SetViewport(RectInt{0, 0, 64, 64});
    const float color[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    device.Clear(kGfxClearAll, color, 1.0f, 0);
}
}

TEST_F(LlvmpipeGPUFences, AFenceAfterAFramePassesOnceTheGPUIsDone)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(GetGraphicsCaps().supportsGPUFence);
    ClearFrame(*device);
    device->CreateGPUFence(21, 0);
    device->WaitOnGPUFence(21, 0);
    device->EndFrame();
    device->FinishRendering();
    EXPECT_TRUE(device->HasGPUFencePassed(21));
    EXPECT_EQ(0, device->GetGPUFences().GetSyncObjectCount());
    device->ReleaseGPUFence(21);
    EXPECT_EQ(0, device->GetGPUFences().GetCount());
    KAVRI_DELETE(device, kMemGfxDevice);
}

// Through the threaded client the render thread inserts and polls; the main thread, which holds
// no context, asks the backend device through the registry as the fence pool does.
TEST_F(LlvmpipeGPUFences, ThroughTheThreadedClientTheRenderThreadAnswers)
{
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* client = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, client);
    SetGfxDevice(client);
    ASSERT_TRUE(GetGraphicsCaps().supportsGPUFence);
    GfxDeviceGLES* backend = static_cast<GfxDeviceGLES*>(GetBackendGfxDevice());
    ASSERT_NE(static_cast<GfxDevice*>(backend), client);
    EXPECT_FALSE(CanCallGLOnThisThread());

    ClearFrame(*client);
    client->CreateGPUFence(31, 0);
    client->WaitOnGPUFence(31, 0);
    client->EndFrame();
    client->PresentFrame();
    client->FinishRendering();
    EXPECT_TRUE(HasGPUFencePassedOnBackend(31));
    // The release waits for the render thread's next poll to delete the sync object.
    ReleaseGPUFenceOnBackend(31);
    client->FinishRendering();
    EXPECT_EQ(0, backend->GetGPUFences().GetCount());

    DestroyMainDeviceAndReturnToDirectMode();
}
