// A plane shadowed by a cube under a directional light, drawn end to end on the OpenGL core device
// (llvmpipe, 64 x 64) through Camera::Cull and Camera::Render: the light's shadow map rendered with
// the objects' caster pass and the plane's base pass sampling it, hard (one compare) and soft (four),
// with one cascade and with four (a 2 x 2 atlas read through the screen-space mask). Where the cube
// hides the light the plane keeps only its ambient; elsewhere it is lit. The light's command buffer
// after the map reads the map back through the copy-depth shader. Each scene and its map read back
// the same bytes directly and through the threaded device client, and match their golden images.
#include "Runtime/RenderLoops/Shadows/ShadowedSceneTestSupport.h"

#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace shadowed_scene;

using ShadowedSceneGL = ShadowedSceneOn<forward_scene::ForwardSceneGL>;

class ShadowedSceneRun : public ShadowedSceneGL
{
public:
    explicit ShadowedSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using ShadowedSceneGL::CheckShadow;
    using ShadowedSceneGL::CheckShadowMapCopy;
    using ShadowedSceneGL::DrawScene;
    using ShadowedSceneGL::SetUp;
    using ShadowedSceneGL::TearDown;
    using ShadowedSceneGL::Ready;
    bool Threaded() const { return threaded; }
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    const std::vector<uint8_t>& MapPixels() const { return mapPixels; }
    using ShadowedSceneGL::DrawUnderPointLight;
    using ShadowedSceneGL::CheckPointLightShadow;
    using ShadowedSceneGL::CheckCookiePointLightShadow;
    using ShadowedSceneGL::MakeDownwardCubeCookie;
    const std::vector<std::vector<uint8_t>>& FacePixels() const { return facePixels; }
};

const ShadowedScene kScenes[] = {
    {"shadowed-plane-hard-1-cascade", 1, 1, "shadow-map-depth-copy"},
    {"shadowed-plane-soft-1-cascade", 2, 1, "shadow-map-depth-copy"},
    {"shadowed-plane-hard-4-cascades", 1, 4, "shadow-map-depth-copy-4-cascades"},
    {"shadowed-plane-soft-4-cascades", 2, 4, "shadow-map-depth-copy-4-cascades-soft"},
};
}

// Each scene directly and through the threaded client: the shadow where the cube hides the light,
// equal bytes both ways, and the golden image.
TEST(ShadowedSceneGL, APlaneShadowedByACubeGivesItsGoldenImageDirectlyAndThroughTheThreadedClient)
{
    for (const ShadowedScene& scene : kScenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
            run.DrawScene(scene);
            run.CheckShadow();
            run.CheckShadowMapCopy();
            return std::pair{run.Pixels(), run.MapPixels()};
        });
        const std::vector<uint8_t>* images[2] = {&runs[0].first, &runs[1].first};
        ASSERT_EQ(size_t(forward_scene::kSize * forward_scene::kSize * 4), images[0]->size());
        ASSERT_EQ(images[0]->size(), images[1]->size());
        EXPECT_TRUE(*images[0] == *images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, *images[0], forward_scene::kSize, forward_scene::kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, *images[1], forward_scene::kSize, forward_scene::kSize)) << "threaded";
        ASSERT_EQ(size_t(kMapSize * kMapSize * 4), runs[0].second.size());
        EXPECT_TRUE(runs[0].second == runs[1].second) << "the threaded client's map copy differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.mapGolden, runs[0].second, kMapSize, kMapSize));
    }
}

// The six faces of a point light's map beside the cube: each cleared to white and drawn along
// its own basis of the cube-face table: the downward face sees the cube's top and the plane around
// it, the upward one nothing, each side face the plane below the horizon and nothing above it. The
// additive pass reads the map back: the plane keeps its ambient where the cube hides the light.
// Faces and image are the same bytes directly and through the threaded client, and the image
// matches its golden (which the Vulkan device matches too).
TEST(ShadowedSceneGL, APointLightsMapHasSixFacesEachClearedToWhiteAndDrawnAlongItsBasis)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
        run.DrawUnderPointLight(light, 10.0f);
        run.CheckPointLightShadow(light);
        return std::pair{run.FacePixels(), run.Pixels()};
    });
    CheckPointLightFaces(runs[0].first, s_FaceSize, light);
    EXPECT_TRUE(runs[0].first == runs[1].first) << "the threaded client's faces differ from the direct device's";
    EXPECT_TRUE(runs[0].second == runs[1].second) << "the threaded client's image differs from the direct device's";
    EXPECT_EQ("", CompareWithGoldenImage("shadowed-plane-point-light", runs[0].second, forward_scene::kSize, forward_scene::kSize));
}

// A shadowed point light with a cube cookie: the additive pass's cookie variant multiplies the
// cube shadow by the cookie, so the plane is lit inside the cookie's square but for the cube's
// shadow and keeps its ambient beyond it; the same bytes directly and through the threaded client,
// and the golden image.
TEST(ShadowedSceneGL, AShadowedPointLightWithACubeCookieLightsOnlyThroughTheCookie)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
        run.DrawUnderPointLight(light, 10.0f, run.MakeDownwardCubeCookie());
        run.CheckCookiePointLightShadow(light);
        return run.Pixels();
    });
    EXPECT_TRUE(runs[0] == runs[1]) << "the threaded client's image differs from the direct device's";
    EXPECT_EQ("", CompareWithGoldenImage("shadowed-plane-point-light-cookie", runs[0], forward_scene::kSize, forward_scene::kSize));
}
