// A lit scene drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh filters and mesh
// renderers of built-in cubes with materials over a small lit shader of our own, one directional
// light, culled by Camera::Cull and drawn by Camera::Render through the forward loop into the
// camera's target texture. The read-back shows the face turned to the light lit by its colour, the
// face turned away with the shader's ambient only, the object on a layer the camera does not see
// absent, and the background where nothing is. The same scene through the threaded device client
// (its render thread executing on the same GL device) reads back the same bytes, and both match
// the golden image "forward-lit-scene".
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"

#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace ForwardScene;

TEST_F(ForwardSceneGL, TheLitSceneShowsEachFaceByTheMainLightAndOnlyWhatTheCameraSees)
{
    ASSERT_NE(nullptr, device);
    const LitScene lit;
    const ColorRGBAf &purple = lit.purple, &green = lit.green;
    const Vector3f &turnedAt = lit.turnedAt, &squareAt = lit.squareAt, &hiddenAt = lit.hiddenAt;
    const float r = 0.70710677f;
    AddLitScene(lit);

    EXPECT_EQ(2u, CullAndRender());

    struct Face
    {
        const char* name;
        Vector3f centre;
        Vector3f normal;
        ColorRGBAf color;
    };
    const Face faces[] = {
        {"face towards the light", turnedAt + Vector3f(r, 0, -r) * 0.5f, Vector3f(r, 0, -r), purple},
        {"face square to the light", turnedAt + Vector3f(-r, 0, -r) * 0.5f, Vector3f(-r, 0, -r), purple},
        {"front face", squareAt + Vector3f(0, 0, -0.5f), Vector3f(0, 0, -1), green},
        {"side face turned away", squareAt + Vector3f(-0.5f, 0, -0.2f), Vector3f(-1, 0, 0), green},
    };
    for (const Face& face : faces)
        ExpectNear(Expected(face.color, std::fmax(0.0f, Dot(face.normal, kTowardsLight))), At(face.centre), face.name);
    // The clear colour, 8-bit.
    const std::vector<int> background = {26, 51, 77};
    const std::pair<const char*, Vector3f> empty[] = {
        {"object left out", hiddenAt + Vector3f(0, 0, -0.5f)},
        {"below the cubes", Vector3f(0, -1.5f, 0)},
        {"between the cubes", Vector3f(0, 0, 0)},
    };
    for (const auto& [name, point] : empty)
        ExpectNear(background, At(point), name);
    EXPECT_EQ(0, GetTempBufferManager().GetInUseCount());
}

// The pixel light on the direct device.
TEST_F(ForwardSceneGL, APixelLightAddsItsColourInsideItsScissorRectangleOnly)
{
    ASSERT_NE(nullptr, device);
    CheckPixelLightScene();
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
