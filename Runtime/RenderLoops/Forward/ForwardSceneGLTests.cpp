// A lit scene drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh filters and mesh
// renderers of built-in cubes with materials over a small lit shader of our own, one directional
// light, culled by Camera::Cull and drawn by Camera::Render through the forward loop into the
// camera's target texture. The read-back shows the face turned to the light lit by its colour, the
// face turned away with the shader's ambient only, the object on a layer the camera does not see
// absent, and the background where nothing is. The same scene through the threaded device client
// (its render thread executing on the same GL device) reads back the same bytes, and both match
// the golden image "forward-lit-scene". Also through both devices: six lit cubes around the camera
// rendered into a cube render texture (RenderToCubemap, the same bytes on every face), and the
// lit scene with a GUITexture drawn over it by the camera's GUI layer step (golden image
// "gui-texture-over-lit-scene").
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"

#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/RenderLoops/Forward/LitSceneGLTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr float kAmbient = kLitShaderAmbient;
constexpr int32_t kSize = kLitSceneSize;
constexpr float kPi = 3.14159265f;
// The fixture's light is (1, 1, 0): channels at 0 or 1 come through the colour-space conversion unchanged.
// The light shines along (-1, 0, 1) / sqrt 2: towards it is (1, 0, -1) / sqrt 2.
const Vector3f kTowardsLight(0.70710677f, 0.0f, -0.70710677f);
constexpr uint32_t kHiddenLayer = 5;
const ColorRGBAf kOpaqueQuadColor(0.9f, 0.3f, 0.1f, 1.0f);
const ColorRGBAf kTransparentQuadColor(0.1f, 0.4f, 1.0f, 0.5f);

// Two cubes in view, one turned to the light and one square to the camera, and a third in view on a
// layer the camera leaves out.
struct LitScene
{
    ColorRGBAf purple{0.6f, 0.4f, 0.8f, 1.0f}, green{0.2f, 0.8f, 0.4f, 1.0f}, red{1.0f, 0.0f, 0.0f, 1.0f};
    // Turned by 45 degrees: its former -Z face looks along (-1, 0, -1), square to the light, its
    // former +X face along (1, 0, -1), straight at it.
    Vector3f turnedAt{-1.2f, 0.0f, 0.0f};
    // Square to the camera: its front face and its -X face are at 45 and 135 degrees to the light.
    Vector3f squareAt{1.2f, 0.0f, 0.0f};
    // In view, on a layer the camera leaves out.
    Vector3f hiddenAt{0.0f, 1.3f, 0.0f};
};

class ForwardSceneGL : public LitSceneGLTest
{
protected:
    void SetUp() override
    {
        LitSceneGLTest::SetUp();
        if (camera != nullptr)
            camera->SetCullingMask(~(1u << kHiddenLayer));
    }
    void AddLitScene(const LitScene& scene)
    {
        AddCube(scene.turnedAt, 45.0f, MakeMaterial(scene.purple));
        AddCube(scene.squareAt, 0.0f, MakeMaterial(scene.green));
        AddCube(scene.hiddenAt, 0.0f, MakeMaterial(scene.red), kHiddenLayer);
        AddLight();
    }
    // The directional light, shining along -kTowardsLight.
    void AddLight()
    {
        AddDirectionalLight(AxisAngleToQuaternion(Vector3f(0, 1, 0), -kPi / 4.0f));
    }

    // One opaque quad lit by the main light.
    void DrawOpaqueQuadScene()
    {
        AddQuad(Vector3f(0.3f, -0.2f, 0.0f), 2.5f, MakeMaterial(kOpaqueQuadColor));
        AddLight();
        EXPECT_EQ(1u, CullAndRender());
    }
    // A half-transparent quad in front of an opaque one, overlapping it on the right: the
    // transparent pass blends it over the opaque quad and the background.
    void DrawTransparentQuadScene()
    {
        if (transparentShader == nullptr)
            transparentShader = shaders.Add(MakeTransparentLitShaderData("Kavri/Test/ForwardLitTransparent"));
        AddQuad(Vector3f(0.8f, 0.0f, 0.5f), 2.0f, MakeMaterial(kOpaqueQuadColor));
        AddQuad(Vector3f(-0.6f, 0.0f, -0.5f), 2.0f, MakeMaterial(kTransparentQuadColor, transparentShader));
        AddLight();
        EXPECT_EQ(2u, CullAndRender());
    }
    // The light's colour on a face square to the camera (normal -Z).
    static float QuadLambert() { return Dot(Vector3f(0, 0, -1), kTowardsLight); }

    // A point light beside the main light: the quad's light list holds it as a pixel light, so the
    // additive pass adds its colour, only inside the light's scissor rectangle.
    void CheckPixelLightScene()
    {
        quality.SetPixelLightCount(4);
        const ColorRGBAf color(0.6f, 0.4f, 0.5f, 1.0f);
        // Five units a side.
        AddQuad(Vector3f(0, 0, 0), 5.0f, MakeMaterial(color));
        AddLight();
        const Vector3f lightAt(1.0f, 0.5f, -1.0f);
        SharedLightData& point = lights.Add(kLightPoint, lightAt, 1.6f);
        point.m_Color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
        point.m_Intensity = 1.0f;
        lights.GetLight(1).RefreshDerivedData();

        EXPECT_EQ(1u, CullAndRender());
        const float mainLambert = Dot(Vector3f(0, 0, -1), kTowardsLight);
        std::vector<int> base = Expected(color, mainLambert);
        // Straight below the point light its direction is the normal: all of its blue is added.
        std::vector<int> lit = base;
        lit[2] = int(std::lround(std::fmin(1.0f, color.b * kAmbient + color.b) * 255.0f));
        ExpectNear(lit, At(Vector3f(lightAt.x, lightAt.y, 0)), "below the point light");
        // Far from the light the additive pass would still add a quarter of its blue without the scissor.
        ExpectNear(base, At(Vector3f(-2.0f, -1.5f, 0)), "outside the light's rectangle");
    }

    Shader* transparentShader = nullptr;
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
    using ForwardSceneGL::DrawOpaqueQuadScene;
    using ForwardSceneGL::DrawTransparentQuadScene;
    using ForwardSceneGL::Ready;
    // The lit scene's read-back and its node count.
    std::pair<std::vector<uint8_t>, uint32_t> Draw()
    {
        AddLitScene(LitScene{});
        const uint32_t nodes = CullAndRender();
        return {pixels, nodes};
    }

    // Lit cubes of the cube scene's colours three units along each axis from the camera, rendered
    // into a 32 x 32 cube render texture; its six faces read back through the device in use.
    std::vector<std::vector<uint8_t>> DrawCube()
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            Vector3f at(0, 0, 0);
            at[face / 2] = face % 2 == 0 ? 3.0f : -3.0f;
            const uint8_t* rgb = kCubeSceneQuadColors[face];
            AddCube(at, 30.0f, MakeMaterial(ColorRGBAf(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f)));
        }
        AddLight();
        camera->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, 0));
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        RenderTexture* cube = NewTarget(kTexDimCube);
        std::vector<std::vector<uint8_t>> faces;
        if (!camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1))
        {
            ADD_FAILURE() << "RenderToCubemap refused the cube";
            return faces;
        }
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        for (int32_t face = 0; face < 6; ++face)
        {
            std::vector<uint8_t> read(size_t(kTargetSize) * kTargetSize * 4, 0);
            RenderTexture::SetActive(cube, 0, face, 0, 0);
            EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, kTargetSize, kTargetSize}, read.data(), int32_t(read.size())));
            faces.push_back(std::move(read));
        }
        gfx.EndFrame();
        // Made through the device in use: it goes before a threaded client does.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        std::erase(textureObjects, static_cast<Object*>(cube));
        DeleteObject(cube);
        return faces;
    }

    // The lit scene with a GUITexture over it, drawn by the camera's GUI layer at the end of the
    // camera's render: a 4 x 4 texture of four coloured quarters in a 32-pixel inset centred on
    // the 64-pixel target, blended at the element's default colour (half grey, half alpha).
    std::vector<uint8_t> DrawWithGUITexture()
    {
        static const CameraRenderProvider kGUILayerStep = {.renderGUILayer = RenderCameraGUILayer};
        SetCameraRenderProvider(&kGUILayerStep);
        // The GUI vertex format comes into being with the engine's graphics.
        StaticVertexFormat::InitializeAll();
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        AddLitScene(LitScene{});
        GUILayer* layer = objects->Make<GUILayer>();
        camera->GetGameObjectPtr()->AddComponentInternal(layer);

        Texture2D* quarters =
            static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        EXPECT_TRUE(quarters->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        ImageBuffer image;
        EXPECT_TRUE(quarters->GetWritableImage(image, 0, 0));
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                std::memcpy(image.GetRowPtr(y) + x * 4, colours[(y / 2) * 2 + x / 2], 4);
        quarters->SetFilterMode(0);
        quarters->Apply(false, false);
        GameObject* element = objects->MakeGameObject("Element", nullptr, false);
        element->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        element->GetTransform()->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* texture = objects->Make<GUITexture>();
        texture->Reset();
        element->AddComponentInternal(texture);
        texture->m_PixelInset = Rectf(-16, -16, 32, 32);
        texture->SetTexture(quarters);
        element->Activate();

        CullAndRender();
        // What the GUI layer made goes through the device that made it, before a threaded client does.
        for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
            if (material != nullptr)
                DeleteObject(material);
        ForgetGUIMaterials();
        DeleteObject(quarters);
        // Declarations belong to the device that made them.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
        StaticVertexFormat::ClearAll();
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        SetCameraRenderProvider(&CameraRenderTestSkybox());
        return pixels;
    }
    const std::vector<uint8_t>& Pixels() const { return pixels; }
};
}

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
    constexpr int32_t kSide = CubeSceneGLTest::kTargetSize;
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
