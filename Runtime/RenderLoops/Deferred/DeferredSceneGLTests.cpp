// The deferred paths drawn end to end on the OpenGL core device (llvmpipe, 64 x 64) through
// Camera::Cull and Camera::Render, with the project's own hidden shaders and the lit shader's
// deferred passes, directly and through the threaded client.
#include "Runtime/RenderLoops/Deferred/DeferredSceneTestSupport.h"

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace deferred_scene;

// The stencil of the camera target's depth buffer through the direct device's GL, which the test
// thread may call: the target as the device reads colour, its pending bind applied.
void ReadStencilThroughGL(GBufferReadBack& read)
{
    constexpr int32_t kSize = forward_scene::kSize;
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(read.stencilDevice);
    read.stencil.assign(size_t(kSize) * kSize, 0);
    CallLayerGLES& api = device->GetApi();
    FramebufferManagerGLES* manager = device->GetFramebufferManager();
    ASSERT_NE(nullptr, manager);
    manager->ApplyPendingBind();
    const ContextBoundName previousRead = api.GetBoundFramebuffer(1);
    api.BindFramebuffer(1, manager->GetBoundFramebuffer());
    api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.gl.glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, read.stencil.data());
    api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    api.BindFramebuffer(1, previousRead);
}

class DeferredSceneGL : public DeferredSceneOn<forward_scene::ForwardSceneGL>
{
protected:
    // Only the direct device's GL is the test thread's to call.
    void PrepareStencilRead(GBufferReadBack& read) override
    {
        if (!threaded)
        {
            read.readStencil = ReadStencilThroughGL;
            read.stencilDevice = device;
        }
    }
};

// A deferred scene, directly or through the threaded client.
class DeferredSceneRun : public DeferredSceneGL
{
public:
    explicit DeferredSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using DeferredSceneGL::SetUp;
    using DeferredSceneGL::TearDown;
    using DeferredSceneGL::Ready;
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    using DeferredSceneGL::DrawPointAndSpotScene;
    using DeferredSceneGL::DrawLegacyUnlitScene;
    using DeferredSceneGL::DrawGBufferRun;
    using DeferredSceneGL::DrawMotionRun;
    using DeferredSceneGL::DrawShadowRun;
};
}

// The point light's orange and the spot light's blue on the plane around the cube, ambient only
// outside both, drawn into the LDR lighting buffer and into an HDR target; equal bytes directly and
// through the threaded client, and the golden images.
TEST(DeferredSceneGL, PointAndSpotLightsGiveTheGoldenImagesDirectlyAndThroughTheThreadedClient)
{
    for (const DeferredScene& scene : kPointAndSpotScenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto images = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([&scene](DeferredSceneRun& run) {
            run.DrawPointAndSpotScene(scene.hdr);
            return run.Pixels();
        });
        ASSERT_EQ(size_t(forward_scene::kSize * forward_scene::kSize * 4), images[0].size());
        EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[0], forward_scene::kSize, forward_scene::kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[1], forward_scene::kSize, forward_scene::kSize)) << "threaded";
    }
}

// The legacy path without lights: the 16 x 16 "Fake Light Buffer" (white in LDR, black in HDR, both
// meaning no light) under every object, so the plane and the cube show their ambient alone; the
// golden images, directly and through the threaded client.
TEST(DeferredSceneGL, LegacyPathWithoutLightsGivesTheGoldenImagesOfTheAmbientAlone)
{
    for (const DeferredScene& scene : kLegacyUnlitScenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto images = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([&scene](DeferredSceneRun& run) {
            run.DrawLegacyUnlitScene(scene.hdr);
            return run.Pixels();
        });
        ASSERT_EQ(size_t(forward_scene::kSize * forward_scene::kSize * 4), images[0].size());
        EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[0], forward_scene::kSize, forward_scene::kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[1], forward_scene::kSize, forward_scene::kSize)) << "threaded";
    }
}

// Each object class read back after the G-buffer stage of the deferred shading path (albedo, no
// specular, the world normal and the encoded ambient in targets 0 to 3) and after the legacy
// path's base pass ("Deferred NormalsSpec": the normal): in the stencil both paths share, bit 7
// where anything drew, bit 6 on objects without a static lightmap and the light-layer channel of
// each of the first four layers the light leaves out, none for the fifth. The light then lights
// the objects without a channel, the fifth excluded layer's too, and none of the others. The
// textures and the picture read back the same through the threaded client.
TEST(DeferredSceneGL, GBufferTargetsAndStencilPerObjectClass)
{
    for (const GBufferPath& path : kGBufferPaths)
    {
        SCOPED_TRACE(path.name);
        const auto runs = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([&path](DeferredSceneRun& run) { return run.DrawGBufferRun(path); });
        const GBufferRun& direct = runs[0];
        ASSERT_EQ(size_t(forward_scene::kSize) * forward_scene::kSize, direct.stencil.size()) << "the direct device reads its stencil";
        CheckGBufferRun(path, direct);
        EXPECT_TRUE(direct.targets == runs[1].targets) << "the threaded client's textures differ";
        EXPECT_TRUE(direct.image == runs[1].image) << "the threaded client's picture differs";
    }
}

// Motion vectors of the second of two frames, half the change of the normalized device position
// in red and green (read back as 8-bit, so only motion to the right shows): the camera moved half a
// unit left, so the still quad and the plane behind nothing show the camera's motion of their depth
// (the far plane's is nil), the quad that moved a unit right its own motion plus the camera's, the
// quad that forces no motion none. The same bytes through the threaded client.
TEST(DeferredSceneGL, MotionVectorsOfAMovingQuadUnderAMovingCamera)
{
    const auto runs = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([](DeferredSceneRun& run) { return run.DrawMotionRun(); });
    CheckMotionRun(runs[0]);
    EXPECT_TRUE(runs[0].motion == runs[1].motion) << "the threaded client's motion vectors differ";
}

// A light's shadow on the deferred plane: the cube (drawn forward, its caster pass in the light's
// map) keeps the light off the plane behind it, which shows its ambient alone, while the plane
// beside that stays lit; for a spot light's map with hard and with soft shadows and a point
// light's cube, and in the legacy path's light buffer. The same bytes through the threaded client.
TEST(DeferredSceneGL, ShadowsFallOnTheDeferredPlane)
{
    for (const ShadowScene& scene : kShadowScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto runs = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([&scene](DeferredSceneRun& run) { return run.DrawShadowRun(scene); });
        CheckShadowRun(runs[0]);
        EXPECT_TRUE(runs[0].image == runs[1].image) << "the threaded client's picture differs";
    }
}
