// A lit scene drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh filters and mesh
// renderers of built-in cubes with materials over a small lit shader of our own, one directional
// light, culled by Camera::Cull and drawn by Camera::Render through the forward loop into the
// camera's target texture. The read-back shows the face turned to the light lit by its colour, the
// face turned away with the shader's ambient only, the object on a layer the camera does not see
// absent, and the background where nothing is. The same scene through the threaded device client
// (its render thread executing on the same GL device) reads back the same bytes, and both match
// the golden image "forward-lit-scene". A projector draws its receiver again in its projector
// coordinates.
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using namespace forward_scene;

class ForwardSceneGL : public ForwardSceneOn<LlvmpipeProgramTest>
{
protected:
    // Everything the scene makes on the device from here on goes through the client.
    void BeforeScene() override
    {
        if (threaded)
            StartClient();
    }
    void AfterScene() override
    {
        if (client != nullptr)
            StopClient();
    }

    // A device client in the threaded mode in front of the fixture's GL device: its render thread
    // takes the context and executes what the scene records.
    void StartClient()
    {
        s_Backend = device;
        client = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, [](int32_t) -> GfxDevice* { return s_Backend; });
        ASSERT_NE(nullptr, client);
        ASSERT_NE(static_cast<GfxDevice*>(device), client);
        SetGfxDevice(client);
    }
    // What was made through the client goes through it; then the context comes back to this
    // thread and the GL device stays the fixture's (the worker would delete its device: it gets a
    // stand-in to delete instead).
    void StopClient()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        std::erase(textureObjects, static_cast<Object*>(target));
        DeleteObject(target);
        target = nullptr;
        // The shaders' state caches hold state objects the client made: the shaders go with it.
        for (size_t i = shaders.shaders.size(); i-- > 0;)
            DeleteObject(shaders.shaders[i]);
        shaders.shaders.clear();
        GfxDeviceClient* threadedClient = static_cast<GfxDeviceClient*>(client);
        threadedClient->AcquireDeviceOnCurrentThread();
        threadedClient->GetWorker()->SetDevice(KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice));
        DestroyTestDeviceWithClient(client, nullptr);
        client = nullptr;
        s_Backend = nullptr;
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
    }
    // Set before SetUp: the scene is drawn through a threaded device client.
    bool threaded = false;
    GfxDevice* client = nullptr;
    static inline GfxDevice* s_Backend = nullptr;
};

// One whole fixture run outside the test framework's own, in either device mode.
class ForwardSceneRun : public ForwardSceneGL
{
public:
    explicit ForwardSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using ForwardSceneGL::SetUp;
    using ForwardSceneGL::TearDown;
    using ForwardSceneGL::CheckPixelLightScene;
    bool Ready() const { return device != nullptr && (!threaded || client != nullptr); }
    // The lit scene's read-back and its node count.
    std::pair<std::vector<uint8_t>, uint32_t> Draw()
    {
        AddLitScene(LitScene{});
        const uint32_t nodes = CullAndRender();
        return {pixels, nodes};
    }
};
}

TEST_F(ForwardSceneGL, TheLitSceneShowsEachFaceByTheMainLightAndOnlyWhatTheCameraSees)
{
    ASSERT_NE(nullptr, device);
    CheckLitScene();
}

// The pixel light on the direct device.
TEST_F(ForwardSceneGL, APixelLightAddsItsColourInsideItsScissorRectangleOnly)
{
    ASSERT_NE(nullptr, device);
    CheckPixelLightScene();
}

TEST_F(ForwardSceneGL, AProjectorDrawsItsCoordinatesOnItsReceiverAndNothingOnAnIgnoredLayer)
{
    ASSERT_NE(nullptr, device);
    CheckProjectorScene();
}

// The lit scene through the threaded device client: the render thread executes the recorded cull
// results, passes, light blocks and draws on the same GL device, and the read-back is byte for
// byte the direct device's; both are the golden image.
TEST(ForwardSceneThreadedGL, TheLitSceneGivesTheGoldenImageDirectlyAndThroughTheThreadedClient)
{
    std::pair<std::vector<uint8_t>, uint32_t> images[2];
    for (int i = 0; i < 2; ++i)
    {
        ForwardSceneRun run(i == 1);
        run.SetUp();
        if (run.Ready() && !::testing::Test::HasFatalFailure())
            images[i] = run.Draw();
        run.TearDown();
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << (i == 1 ? "threaded" : "direct");
    }
    EXPECT_EQ(2u, images[0].second);
    EXPECT_EQ(2u, images[1].second);
    ASSERT_EQ(size_t(64 * 64 * 4), images[0].first.size());
    // Not a plain image: the direct run (checked above point by point) shows the background and
    // the faces in their several shades.
    std::set<uint32_t> colours;
    for (size_t p = 0; p < images[0].first.size(); p += 4)
        colours.insert(uint32_t(images[0].first[p]) << 16 | uint32_t(images[0].first[p + 1]) << 8 | images[0].first[p + 2]);
    EXPECT_GE(colours.size(), 4u);
    EXPECT_TRUE(images[0].first == images[1].first) << "the threaded client's read-back differs from the direct device's";
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", images[0].first, kSize, kSize)) << "direct";
    ASSERT_EQ(images[0].first.size(), images[1].first.size());
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", images[1].first, kSize, kSize)) << "threaded";
}

// The pixel light's additive pass and its scissor rectangle, recorded and executed through the
// threaded client.
TEST(ForwardSceneThreadedGL, APixelLightAddsItsColourInsideItsScissorRectangleThroughTheThreadedClient)
{
    ForwardSceneRun run(true);
    run.SetUp();
    if (run.Ready() && !::testing::Test::HasFatalFailure())
        run.CheckPixelLightScene();
    else
        ADD_FAILURE() << "no threaded client";
    run.TearDown();
}
