// A lit scene drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh filters and mesh
// renderers of built-in cubes with materials over a small lit shader of our own, one directional
// light, culled by Camera::Cull and drawn by Camera::Render through the forward loop into the
// camera's target texture. The read-back shows the face turned to the light lit by its colour, the
// face turned away with the shader's ambient only, the object on a layer the camera does not see
// absent, and the background where nothing is. The same scene through the threaded device client
// (its render thread executing on the same GL device) reads back the same bytes, and both match
// the golden image "forward-lit-scene". A projector draws its receiver again in its projector
// coordinates. Also through both devices: six lit cubes around the camera rendered into a cube
// render texture (RenderToCubemap, the same bytes on every face), and the lit scene with a
// GUITexture drawn over it by the camera's GUI layer step (golden image
// "gui-texture-over-lit-scene"). Opaque and transparent quads and a scissored pixel light, each
// against its golden image both ways.
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace forward_scene;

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
    const auto images = RunDirectAndThreaded<ForwardSceneRun>([](ForwardSceneRun& run) { return run.Draw(); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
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

// Six lit cubes around the camera rendered into a cube render texture: every face shows its
// axis's cube in the middle and the background at the corners, and the threaded client's faces
// are byte for byte the direct device's.
TEST(ForwardSceneThreadedGL, RenderToCubemapGivesTheSameFacesDirectlyAndThroughTheThreadedClient)
{
    const auto faces = RunDirectAndThreaded<ForwardSceneRun>([](ForwardSceneRun& run) { return run.DrawCube(); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(6u, faces[0].size());
    ASSERT_EQ(6u, faces[1].size());
    constexpr int32_t kSide = ForwardSceneRun::kTargetSize;
    const std::vector<int> background = {26, 51, 77};
    std::set<uint32_t> middles;
    for (int32_t face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t>& pixels = faces[0][size_t(face)];
        auto at = [&](int32_t x, int32_t y) {
            const uint8_t* p = &pixels[size_t(y * kSide + x) * 4];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        const std::vector<int> middle = at(kSide / 2, kSide / 2);
        EXPECT_NE(background, middle) << "face " << face;
        // The face's cube: its colour's dark channels stay dark whatever the light.
        for (int c = 0; c < 3; ++c)
            if (kCubeSceneQuadColors[face][c] == 0)
                EXPECT_EQ(0, middle[size_t(c)]) << "face " << face << " channel " << c;
        middles.insert(uint32_t(middle[0]) << 16 | uint32_t(middle[1]) << 8 | uint32_t(middle[2]));
        for (const auto& corner : {std::pair{1, 1}, std::pair{kSide - 2, kSide - 2}})
        {
            const std::vector<int> seen = at(corner.first, corner.second);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(background[size_t(c)], seen[size_t(c)], 1) << "corner of face " << face << " channel " << c;
        }
        EXPECT_TRUE(pixels == faces[1][size_t(face)]) << "the threaded client's face " << face << " differs from the direct device's";
    }
    EXPECT_EQ(6u, middles.size()) << "each face sees another cube";
}

// A GUITexture drawn by the GUI layer step of a whole camera render (cull, forward loop, GUI
// layer) over the lit scene, the same through the threaded client; both are the golden image.
TEST(ForwardSceneThreadedGL, AGUITextureOverTheLitSceneGivesItsGoldenImageDirectlyAndThroughTheThreadedClient)
{
    const auto images = RunDirectAndThreaded<ForwardSceneRun>([](ForwardSceneRun& run) { return run.DrawWithGUITexture(); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(size_t(kSize * kSize * 4), images[0].size());
    // The inset's quarters, blended at half alpha of half grey over the scene behind them; rows are
    // read bottom first. Outside the inset the scene is as the lit golden image has it.
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = &images[0][size_t(y * kSize + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> lowerLeft = at(20, 20), upperRight = at(43, 43), below = at(kSize / 2, 3);
    EXPECT_GT(lowerLeft[0], lowerLeft[1]) << "red quarter over the scene";
    // White times half grey at half alpha over the background: a quarter of white and half of it.
    const int white[3] = {77, 89, 102}, background[3] = {26, 51, 77};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(white[c], upperRight[size_t(c)], 2) << "white quarter over the background, channel " << c;
        EXPECT_NEAR(background[c], below[size_t(c)], 2) << "background below the cubes, outside the inset, channel " << c;
    }
    EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
    EXPECT_EQ("", CompareWithGoldenImage("gui-texture-over-lit-scene", images[0], kSize, kSize)) << "direct";
    ASSERT_EQ(images[0].size(), images[1].size());
    EXPECT_EQ("", CompareWithGoldenImage("gui-texture-over-lit-scene", images[1], kSize, kSize)) << "threaded";
}

TEST_F(ForwardSceneGL, AnOpaqueQuadShowsTheMainLightOverTheBackground)
{
    ASSERT_NE(nullptr, device);
    DrawOpaqueQuadScene();
    ExpectNear(Expected(kOpaqueQuadColor, QuadLambert()), At(Vector3f(0.3f, -0.2f, 0.0f)), "the quad's centre");
    ExpectNear({26, 51, 77}, At(Vector3f(-1.5f, 1.4f, 0.0f)), "beside the quad");
}

TEST_F(ForwardSceneGL, ATransparentQuadIsBlendedOverTheOpaqueQuadAndTheBackground)
{
    ASSERT_NE(nullptr, device);
    DrawTransparentQuadScene();
    const float a = kTransparentQuadColor.a;
    const std::vector<int> opaque = Expected(kOpaqueQuadColor, QuadLambert());
    const std::vector<int> transparent = Expected(kTransparentQuadColor, QuadLambert());
    const std::vector<int> background = {26, 51, 77};
    std::vector<int> overOpaque, overBackground;
    for (size_t i = 0; i < 3; ++i)
    {
        overOpaque.push_back(int(std::lround(transparent[i] * a + opaque[i] * (1.0f - a))));
        overBackground.push_back(int(std::lround(transparent[i] * a + background[i] * (1.0f - a))));
    }
    ExpectNear(opaque, At(Vector3f(1.4f, 0.0f, 0.5f)), "the opaque quad alone");
    ExpectNear(overOpaque, At(Vector3f(0.1f, 0.0f, -0.5f)), "the transparent quad over the opaque one");
    ExpectNear(overBackground, At(Vector3f(-1.2f, 0.0f, -0.5f)), "the transparent quad over the background");
}

// The pixel light's additive pass and its scissor rectangle, recorded and executed through the

// The opaque quad, the transparent quad over it and the quad lit by the main light and a
// scissored point light: each scene's read-backs, directly and through the threaded client, are
// equal byte for byte and match their golden images.
TEST(ForwardSceneThreadedGL, QuadScenesGiveTheirGoldenImagesDirectlyAndThroughTheThreadedClient)
{
    struct Scene
    {
        const char* golden;
        void (*draw)(ForwardSceneRun& run);
    };
    const Scene scenes[] = {
        {"forward-opaque-quad", [](ForwardSceneRun& run) { run.DrawOpaqueQuadScene(); }},
        {"forward-transparent-quad", [](ForwardSceneRun& run) { run.DrawTransparentQuadScene(); }},
        {"forward-pixel-light", [](ForwardSceneRun& run) { run.CheckPixelLightScene(); }},
    };
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto images = RunDirectAndThreaded<ForwardSceneRun>([&](ForwardSceneRun& run) {
            scene.draw(run);
            return run.Pixels();
        });
        ASSERT_EQ(size_t(kSize * kSize * 4), images[0].size());
        ASSERT_EQ(images[0].size(), images[1].size());
        EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[0], kSize, kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[1], kSize, kSize)) << "threaded";
    }
}
