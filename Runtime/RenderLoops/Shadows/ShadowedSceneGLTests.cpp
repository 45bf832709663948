// A plane shadowed by a cube under a directional light, drawn end to end on the OpenGL core device
// (llvmpipe, 64 x 64) through Camera::Cull and Camera::Render: the light's shadow map rendered with
// the objects' caster pass and the plane's base pass sampling it, hard (one compare) and soft (four),
// with one cascade and with four (a 2 x 2 atlas read through the screen-space mask). Where the cube
// hides the light the plane keeps only its ambient; elsewhere it is lit. The light's command buffer
// after the map reads the map back through the copy-depth shader. Each scene and its map read back
// the same bytes directly and through the threaded device client, and match their golden images.
#include "Runtime/RenderLoops/Shadows/ShadowedSceneTestSupport.h"

#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    using ShadowedSceneGL::At;
    using ShadowedSceneGL::Expected;
    using ShadowedSceneGL::ExpectNear;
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

namespace
{
// The red of the face's texel that looks along the direction from the light, by the face's basis
// in the cube-face table: rows go up the basis's up vector, columns along its right.
int FaceRedAlong(const std::vector<uint8_t>& face, int32_t size, int32_t faceIndex, const Vector3f& direction)
{
    const CubemapFaceBasis& basis = kCubemapFaceBases[faceIndex];
    const float ahead = -Dot(direction, basis.back);
    EXPECT_GT(ahead, 0.0f) << "the direction lies in face " << faceIndex;
    const int column = std::clamp(int((Dot(direction, basis.right) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    const int row = std::clamp(int((Dot(direction, basis.up) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    return face[(size_t(row) * size + column) * 4];
}
}

// The six faces of a point light's map beside the cube: each cleared to white and drawn along
// its own basis of the cube-face table: the downward face sees the cube's top and the plane around
// it, the upward one nothing, each side face the plane below the horizon and nothing above it. The
// additive pass reads the map back: the plane keeps its ambient where the cube hides the light.
// Faces and image are the same bytes directly and through the threaded client.
TEST(ShadowedSceneGL, APointLightsMapHasSixFacesEachClearedToWhiteAndDrawnAlongItsBasis)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
        run.DrawUnderPointLight(light, 10.0f);
        // Lit by the point light beside the shadow, ambient only where the cube hides it.
        const Vector3f open(1.0f, 0, -1.6f);
        const float lambert = Dot(Vector3f(0, 1, 0), Normalize(light - open));
        run.ExpectNear(run.Expected(kPlaneColor, 0.0f), run.At(Vector3f(1.0f, 0, -0.3f)), "in the cube's shadow");
        run.ExpectNear(run.Expected(kPlaneColor, lambert), run.At(open), "beside the shadow");
        return std::pair{run.FacePixels(), run.Pixels()};
    });
    const std::vector<std::vector<uint8_t>>& faces = runs[0].first;
    ASSERT_EQ(6u, faces.size()) << "one read-back after each face's casters";
    const int32_t size = s_FaceSize;
    ASSERT_GT(size, 0);
    EXPECT_TRUE(runs[0].first == runs[1].first) << "the threaded client's faces differ from the direct device's";
    EXPECT_TRUE(runs[0].second == runs[1].second) << "the threaded client's image differs from the direct device's";
    // A caster nearer than the light's range is darker than the clear.
    const auto drawn = [&](int32_t face, const Vector3f& offset) { return FaceRedAlong(faces[size_t(face)], size, face, offset) < 250; };
    const auto cleared = [&](int32_t face, const Vector3f& offset) { return FaceRedAlong(faces[size_t(face)], size, face, offset) == 255; };
    // +Y: nothing above the light.
    for (size_t p = 0; p < faces[2].size(); p += 4)
        ASSERT_EQ(255, faces[2][p]) << "the upward face stays cleared at texel " << p / 4;
    // -Y: the cube's top below and beside the light, the plane towards the face's corners.
    EXPECT_TRUE(drawn(3, Vector3f(0, 1.0f, 0) - light));
    EXPECT_TRUE(drawn(3, Vector3f(2.0f, -3.0f, 2.5f)));
    EXPECT_TRUE(drawn(3, Vector3f(-2.0f, -3.0f, -2.5f)));
    // +X, -X, +Z, -Z: the plane below the horizon, nothing level with the light or above it.
    const Vector3f out[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    const int32_t sides[4] = {0, 1, 4, 5};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(sides[i]);
        EXPECT_TRUE(drawn(sides[i], out[i] * 3.2f + Vector3f(0, -2.8f, 0)));
        EXPECT_TRUE(cleared(sides[i], out[i] + Vector3f(0, 0.1f, 0)));
        EXPECT_TRUE(cleared(sides[i], out[i] + Vector3f(0, 0.8f, 0)));
    }
}
