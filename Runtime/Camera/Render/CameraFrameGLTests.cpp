// The camera render entry through the frame loop on the OpenGL core device (llvmpipe, 64 x 64), over
// the forward loop's lit scene: the picture the frame loop gives (the golden image "forward-lit-scene"
// directly and, byte for byte, through the threaded device client); a second camera clearing depth
// only and drawing its cube over the first camera's picture, both drawing into the camera stack's
// intermediate texture; a viewport rectangle filling exactly its pixel rectangle; two image effects
// of our own applied in their order; the camera's depth texture read back through
// "Hidden/BlitCopyDepth".
#include "Runtime/Camera/CameraImageFilters.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Tools/DataWriter/ShaderData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace forward_scene;

namespace
{
// The clear colour, 8-bit.
const uint8_t kBackground8[3] = {26, 51, 77};

// The picture's colours inverted.
const char kInvertFragment[] =
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { vec4 c = texture(_MainTex, vs_TEXCOORD0); SV_Target0 = vec4(1.0 - c.rgb, 1.0); }\n";
// Red and blue swapped.
const char kSwapFragment[] =
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { vec4 c = texture(_MainTex, vs_TEXCOORD0); SV_Target0 = vec4(c.b, c.g, c.r, 1.0); }\n";

// An unlit colour pass for the forward base and a shadow-caster pass, which the camera's depth
// texture is drawn with.
// The forward pass shows the depth it draws at in the picture; the caster's colour is what a
// depth texture kept in colour would hold.
const char kDepthColorFragment[] = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(vec3(gl_FragCoord.z), 1.0); }\n";
const char kCasterFragment[] = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(gl_FragCoord.z); }\n";

Material* s_EffectMaterials[2] = {};
int32_t s_EffectTemporaries = 0;

// Image effects: each draws its source into its destination through its material.
template<int Index>
void DrawEffect(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    s_EffectTemporaries = std::max(s_EffectTemporaries, int32_t(GetTempBufferManager().GetInUseCount()));
    BlitMaterialPass(&GetDefaultPassContext(), source, destination, 0, s_EffectMaterials[Index], 0, kBlitSetRenderTarget, -1, Vector2f(1, 1),
        Vector2f(0, 0));
}

// Copies the picture on and reads the camera's depth texture back through the depth copy.
Camera* s_DepthCamera = nullptr;
RenderTexture* s_DepthReadback = nullptr;
std::vector<uint8_t> s_DepthPixels;
void ReadDepthTexture(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    BlitCopy(&GetDefaultPassContext(), source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
    RenderTexture* depth = s_DepthCamera->GetDepthTexture();
    if (depth == nullptr)
        return;
    BlitCopy(&GetDefaultPassContext(), depth, s_DepthReadback, 0, Vector2f(1, 1), Vector2f(0, 0), false);
    s_DepthPixels.assign(size_t(kSize) * kSize * 4, 0);
    RenderTexture::SetActive(s_DepthReadback, 0, -1, 0, 0);
    EXPECT_TRUE(GetGfxDevice()->ReadPixels(RectInt{0, 0, kSize, kSize}, s_DepthPixels.data(), int32_t(s_DepthPixels.size())));
}

// Which texture each camera draws into, by its depth, as its opaque objects begin.
std::vector<std::pair<float, int32_t>> s_DrawnInto;
void MarkCameraTarget(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t instanceID)
{
    if (event != kCameraEventBeforeForwardOpaque)
        return;
    Object* object = FindObjectByInstanceID(instanceID);
    if (object != nullptr && object->Is<Camera>())
        s_DrawnInto.emplace_back(static_cast<Camera*>(object)->GetDepth(), static_cast<Camera*>(object)->GetCurrentTargetID());
}

class CameraFrameGL : public ForwardSceneGL
{
protected:
    const uint8_t* PixelAt(int32_t x, int32_t y) const { return &pixels[size_t(y * kSize + x) * 4]; }
    // A second camera like the first, drawing into the same target after it.
    Camera* AddSecondCamera()
    {
        Camera* second = MakeTestCamera(*objects, camera->GetPosition());
        second->SetFieldOfView(camera->GetFieldOfView());
        second->SetDepth(1.0f);
        second->SetTargetTexture(target->GetInstanceID());
        return second;
    }
};

}

// The frame loop culls and renders the camera as the forward loop's own test does: the same
// golden image, and the same bytes through the threaded client.
TEST(CameraFrameThreadedGL, TheFrameLoopGivesTheLitScenesGoldenImageDirectlyAndThroughTheThreadedClient)
{
    const auto images = RunDirectAndThreaded<ForwardSceneRun>([](ForwardSceneRun& run) { return run.DrawFrame(); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(size_t(kSize * kSize * 4), images[0].size());
    EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", images[0], kSize, kSize)) << "direct";
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", images[1], kSize, kSize)) << "threaded";
}

// The scene split over two cameras of one stack: the first clears and draws the turned cube, the
// second clears depth only and draws the other over it. HDR sends the stack through its own
// texture, into which both draw; the last copies it into the target: the one camera's picture.
TEST_F(CameraFrameGL, ADepthOnlyCameraDrawsOverTheFirstThroughTheStacksIntermediateTexture)
{
    ASSERT_NE(nullptr, device);
    GraphicsSettings settings{kMemDefault};
    ScopedManager settingsInstalled(kManagerGraphicsSettings, &settings);
    settings.GetTierSettings(GetGraphicsCaps().activeTier).useHDR = true;
    constexpr uint32_t kSecondLayer = 6;
    const LitScene lit;
    AddCube(lit.turnedAt, 45.0f, MakeMaterial(lit.purple));
    AddCube(lit.squareAt, 0.0f, MakeMaterial(lit.green), kSecondLayer);
    AddLight();
    camera->SetCullingMask(1u << 0);
    Camera* second = AddSecondCamera();
    second->SetClearFlags(3);
    second->SetCullingMask(1u << kSecondLayer);
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        second->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);
    s_DrawnInto.clear();
    SetCommandBufferExecuteProvider(MarkCameraTarget);

    RenderFrameLoop();
    SetCommandBufferExecuteProvider(nullptr);
    ASSERT_EQ(2u, s_DrawnInto.size());
    EXPECT_EQ(0.0f, s_DrawnInto[0].first);
    EXPECT_NE(target->GetInstanceID(), s_DrawnInto[0].second) << "the first camera draws into the stack's texture";
    EXPECT_EQ(s_DrawnInto[0].second, s_DrawnInto[1].second) << "and the second into the same";
    EXPECT_EQ("", CompareWithGoldenImage("forward-lit-scene", pixels, kSize, kSize)) << "both cubes over the first camera's background";
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    second->CleanupBeforeDestroy();
}

// A camera over the middle quarter clears exactly its pixel rectangle; the rest keeps the colour
// the target had.
TEST_F(CameraFrameGL, AViewportFillsExactlyItsPixelRectangle)
{
    ASSERT_NE(nullptr, device);
    GfxDevice& gfx = *GetGfxDevice();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    const float fill[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    gfx.SetViewport(RectInt{0, 0, kSize, kSize});
    gfx.Clear(kGfxClearAll, fill, 1.0f, 0);
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    const RectInt rect = camera->GetPixelRectInt(false);
    EXPECT_EQ(16, rect.x);
    EXPECT_EQ(16, rect.y);
    EXPECT_EQ(32, rect.width);
    EXPECT_EQ(32, rect.height);

    RenderFrameLoop();
    int32_t wrong = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            const uint8_t expected[3] = {uint8_t(inside ? kBackground8[0] : 255), uint8_t(inside ? kBackground8[1] : 0),
                uint8_t(inside ? kBackground8[2] : 255)};
            const uint8_t* p = PixelAt(x, y);
            for (int32_t c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(expected[c])) > 1)
                    ++wrong;
        }
    EXPECT_EQ(0, wrong) << "pixels outside their expected colour";
}

// Two image effects of our own: the picture inverted, then red and blue swapped, each through a
// material blit; at most two temporaries while they run, none afterwards.
TEST_F(CameraFrameGL, TwoImageEffectsChangeThePictureInTheirOrder)
{
    ASSERT_NE(nullptr, device);
    AddLitScene(LitScene{});
    RenderFrameLoop();
    const std::vector<uint8_t> plain = pixels;

    const char* const fragments[2] = {kInvertFragment, kSwapFragment};
    const char* const names[2] = {"Kavri/Test/Invert", "Kavri/Test/SwapRedBlue"};
    for (int i = 0; i < 2; ++i)
    {
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        recipe.subShaderPasses = {{"Effect"}};
        SerializedShader parsed = ParsedFormOf(names[i], recipe);
        parsed.m_SubShaders[0].m_Passes[0].m_State = MakeOverlayPassState("Effect");
        // The blit quad's vertex stage, the copy's; the fragment changes what it copies.
        const char* vertex = GetHiddenShaderPrograms(GetBlitShaderName(kBlitMaterialCopy))[0].vertex;
        Shader* effectShader = shaders.Add(MakeGLSLShaderData(names[i], parsed, {GLSLPassText{vertex, fragments[i]}}));
        s_EffectMaterials[i] = Material::CreateMaterial(effectShader, 0);
        materials.push_back(s_EffectMaterials[i]);
    }
    camera->AddImageFilter({camera, DrawEffect<0>, 0, 1});
    camera->AddImageFilter({camera, DrawEffect<1>, 0, 1});
    s_EffectTemporaries = 0;
    LogTestCapture capture;
    RenderFrameLoop();
    for (const std::string& text : capture.ListenedTexts())
        ADD_FAILURE() << text;
    camera->RemoveImageFilter({camera, DrawEffect<0>, 0, 1});
    camera->RemoveImageFilter({camera, DrawEffect<1>, 0, 1});

    int32_t wrong = 0;
    for (size_t p = 0; p < plain.size(); p += 4)
        for (int32_t c = 0; c < 3; ++c)
            if (std::abs(int(pixels[p + size_t(c)]) - (255 - int(plain[p + size_t(2 - c)]))) > 1)
                ++wrong;
    EXPECT_EQ(0, wrong) << "channels away from the swapped inverse of the plain picture: " << int(plain[0]) << " " << int(plain[1]) << " "
                        << int(plain[2]) << " became " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
    EXPECT_LE(s_EffectTemporaries, 2);
    EXPECT_GE(s_EffectTemporaries, 1);
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    s_EffectMaterials[0] = s_EffectMaterials[1] = nullptr;
}

// A quad five units in front of the camera, drawn by a shader with a shadow-caster pass: the
// depth texture holds the quad's depth where it is and the clear depth elsewhere, as
// "Hidden/BlitCopyDepth" copies it into a colour texture.
TEST_F(CameraFrameGL, TheCamerasDepthTextureReadsBackThroughTheDepthCopy)
{
    ASSERT_NE(nullptr, device);
    // Built as the lit shader is: depth tested and written, every stencil test passing.
    SerializedShader parsed;
    parsed.m_Name = "Kavri/Test/UnlitCaster";
    parsed.m_PropInfo.m_Props.push_back(MakeShaderProperty("_Color", kSerializedPropertyColor));
    SerializedSubShader subShader;
    for (const char* mode : {"FORWARDBASE", "SHADOWCASTER"})
    {
        SerializedPass pass;
        for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
            op->comp.val = 8.0f;
        pass.m_State.m_Name = mode;
        pass.m_State.zTest = MakeShaderValue(4.0f);
        pass.m_State.zWrite = MakeShaderValue(1.0f);
        SetTestTag(pass.m_State.m_Tags, "LIGHTMODE", mode);
        SetTestTag(pass.m_Tags, "LIGHTMODE", mode);
        subShader.m_Passes.push_back(pass);
    }
    parsed.m_SubShaders.push_back(subShader);
    Shader* casterShader = shaders.Add(MakeGLSLShaderData("Kavri/Test/UnlitCaster", parsed,
        {GLSLPassText{kObjectToClipVertexStage, kDepthColorFragment}, GLSLPassText{kObjectToClipVertexStage, kCasterFragment}}));
    Material* material = Material::CreateMaterial(casterShader, 0);
    materials.push_back(material);
    AddCube(Vector3f(0, 0, 0), 0.0f, material, 0, QuadMesh())->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
    // Without a visible light the forward loop would take vertex-lit passes, which this shader has not.
    AddLight();

    s_DepthReadback = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    s_DepthReadback->SetWidth(kSize);
    s_DepthReadback->SetHeight(kSize);
    s_DepthReadback->SetDepthFormat(0);
    textureObjects.push_back(s_DepthReadback);
    ASSERT_TRUE(s_DepthReadback->Create());
    s_DepthCamera = camera;
    s_DepthPixels.clear();
    // The depth texture as the depth surface itself, which the OpenGL core device can sample (its
    // capability says otherwise: it is put back after the render).
    const bool nativeDepth = GetGraphicsCaps().hasNativeDepthTexture;
    GetGraphicsCaps().hasNativeDepthTexture = true;
    camera->SetDepthTextureMode(1);
    camera->AddImageFilter({camera, ReadDepthTexture, 0, 1});
    LogTestCapture capture;
    RenderFrameLoop();
    for (const std::string& text : capture.ListenedTexts())
        ADD_FAILURE() << text;
    camera->RemoveImageFilter({camera, ReadDepthTexture, 0, 1});
    camera->SetDepthTextureMode(0);
    GetGraphicsCaps().hasNativeDepthTexture = nativeDepth;
    ASSERT_EQ(size_t(kSize * kSize * 4), s_DepthPixels.size()) << "the filter saw a depth texture";

    // The depth texture holds the depth the picture was drawn with, and the clear depth (1) where
    // nothing is; the picture keeps its background there.
    const int32_t middle = kSize / 2 * kSize + kSize / 2, corner = 1 * kSize + 1;
    const int32_t drawnDepth = PixelAt(kSize / 2, kSize / 2)[0];
    EXPECT_GT(drawnDepth, 128) << "the quad drew at its depth";
    EXPECT_LT(drawnDepth, 255);
    EXPECT_NEAR(drawnDepth, int(s_DepthPixels[size_t(middle) * 4]), 2) << "the quad's depth in the depth texture";
    EXPECT_NEAR(255, int(s_DepthPixels[size_t(corner) * 4]), 1) << "the clear depth where nothing is";
    EXPECT_EQ(kBackground8[0], PixelAt(1, 1)[0]);
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    s_DepthCamera = nullptr;
    s_DepthReadback = nullptr;
}
