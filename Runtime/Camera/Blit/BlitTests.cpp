/*
 * Runs blits against a recording device and judges them by the calls it logged, the geometry it
 * released and the state it was left in. A typical test registers shaders by name through the
 * fixture, makes a material and render textures, clears the device's log, blits and then reads the
 * log. Clearing comes after the set-up, since creating objects or setting state may log calls of
 * its own. Built-in materials are handed to the test through OwnBlitMaterial, because forgetting
 * the cache does not delete them.
 */
#include "Runtime/Camera/Blit/BlitTestSupport.h"
#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/RuntimeRegistrationRows.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/TextureCopy.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
    // Scale 1 and offset 0 are the neutral pair: with them the quad's texture coordinates are
    // expected to equal its corners.
    const Vector2f kUnit(1.0f, 1.0f);
    const Vector2f kZero(0.0f, 0.0f);

    // A render texture whose texel height is negative, as on a device that flips render targets.
    class FlippedRenderTexture : public RenderTexture
    {
    public:
        // Made with plain new instead of the fixture's NewTexture, so it is not on the list that
        // TearDown deletes and the test must delete it itself.
        FlippedRenderTexture() : RenderTexture(kMemTexture, kCreateObjectDefault)
        {
            SetWidth(16);
            SetHeight(16);
            float x = 0.0f, y = 0.0f;
            // Keeps the texel size that the texture reports and negates only its height, because
            // the sign alone decides whether the quad is flipped.
            GetTexelSize(x, y);
            SetTexelSize(x, -y);
        }
    };

    // Five packed floats, 20 bytes, matching the blit quad's vertex layout byte for byte. LastQuad
    // copies raw memory into it, so a change to that layout must be repeated here.
    struct QuadVertex
    {
        float x, y, z, u, v;
    };

    // Gives the four vertices of the chunk released last. The result is empty when nothing was
    // released or the chunk is not exactly 4 * 20 = 80 bytes, so callers must check the size
    // before they index it.
    std::vector<QuadVertex> LastQuad(RecordingGfxDevice& device)
    {
        const auto& released = device.GetRecordingGeometryBuffer().released;
        std::vector<QuadVertex> quad;
        if (released.empty() || released.back().vertices.size() != 4 * sizeof(QuadVertex))
            return quad;
        quad.resize(4);
        std::memcpy(quad.data(), released.back().vertices.data(), 4 * sizeof(QuadVertex));
        return quad;
    }

    // Looks for the text anywhere inside an entry, so a logged message may carry more around it.
    bool ContainsText(const std::vector<std::string>& texts, const std::string& text)
    {
        for (const std::string& entry : texts)
            if (entry.find(text) != std::string::npos)
                return true;
        return false;
    }
}

// Only the depth shader exists at first. The colour copy must therefore fail while the depth copy
// works, which shows that the source's format picks the material.
TEST_F(BlitDeviceTest, CopyTakesTheDepthOrColourShaderAndRetriesAMissingOne)
{
    AddShader("Hidden/BlitCopyDepth");
    RenderTexture* colour = NewTexture(64, 32, 0);
    // Colour format 1 is what makes this source take the depth path; its size is the same as the
    // colour source's.
    RenderTexture* depth = NewTexture(64, 32, 1);
    RenderTexture* destination = NewTexture(64, 32, 0);

    {
        LogTestCapture log;
        device->ClearLog();
        BlitCopy(nullptr, colour, destination, 0, kUnit, kZero, false);
        EXPECT_TRUE(ContainsText(log.ListenedTexts(), kBlitShaderNotReadyMessage));
        EXPECT_EQ(0u, CountCalls("DrawChunk"));
    }

    device->ClearLog();
    BlitCopy(nullptr, depth, destination, 0, kUnit, kZero, false);
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    EXPECT_EQ(1u, CountCalls("SetRenderTargetsNative"));
    // The copy above has already cached this material, so the call returns that one and makes the
    // test its owner.
    ASSERT_NE(nullptr, OwnBlitMaterial(kBlitMaterialCopyDepth));
    EXPECT_STREQ("Hidden/BlitCopyDepth", GetBlitShaderName(kBlitMaterialCopyDepth));

    // Nothing was cached for the missing shader: once it exists the copy goes through.
    AddShader("Hidden/BlitCopy");
    device->ClearLog();
    BlitCopy(nullptr, colour, destination, 0, kUnit, kZero, false);
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    ASSERT_NE(nullptr, OwnBlitMaterial(kBlitMaterialCopy));

    device->ClearLog();
    // A copy onto itself must return before it touches the device, so the whole log has to be
    // empty, not just free of draws.
    BlitCopy(nullptr, destination, destination, 0, kUnit, kZero, false);
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(BlitDeviceTest, NullSourceGrabsTheCurrentCamerasRegionOrTheWholeDestination)
{
    // A grab needs no material. The shader is registered so that a wrongly chosen draw would
    // succeed and show up as DrawChunk in the lists compared below.
    AddShader("Hidden/BlitCopy");
    RenderTexture* destination = NewTexture(1024, 1024);

    device->ClearLog();
    // This fixture sets no current camera, so the grab takes the destination's full 1024 x 1024.
    BlitCopy(nullptr, nullptr, destination, 0, kUnit, kZero, false);
    EXPECT_EQ(std::vector<std::string>({"GrabIntoRenderTexture(0, 0, 1024, 1024)"}), Calls({"GrabIntoRenderTexture", "DrawChunk"}));

    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    // On the 640 x 480 screen this rectangle starts at 0.25 * 640 = 160 and 0.25 * 480 = 120 and
    // measures 320 x 240. The grab must use these numbers and not the destination's size.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    Camera* saved = GetCameraRegistry().GetCurrentCamera();
    GetCameraRegistry().SetCurrentCamera(camera);
    device->ClearLog();
    BlitCopy(nullptr, nullptr, destination, 0, kUnit, kZero, false);
    // The registry gets its earlier camera back before the local objects go out of scope, so it
    // does not keep pointing at this test's camera.
    GetCameraRegistry().SetCurrentCamera(saved);
    SetCameraScreenSizeQuery(nullptr);
    EXPECT_EQ(std::vector<std::string>({"GrabIntoRenderTexture(160, 120, 320, 240)"}), Calls({"GrabIntoRenderTexture", "DrawChunk"}));
}

TEST_F(BlitDeviceTest, MaterialPassNumbersDrawOneOrAllPassesOrAreRefused)
{
    Shader* shader = AddShader("Test/TwoPasses", {"A", "B"});
    Material* material = shaders.MakeMaterial(shader, "Two");
    RenderTexture* source = NewTexture();
    RenderTexture* destination = NewTexture();
    struct Case
    {
        int32_t pass;
        size_t draws;
        const char* error;
    };
    // With two passes the valid numbers are 0 and 1, and -1 stands for both. The -2 row shows that
    // other negative numbers are refused and not taken as "all passes".
    const Case cases[] = {
        {-1, 2, nullptr},
        {0, 1, nullptr},
        {1, 1, nullptr},
        {2, 0, "Invalid pass number (2) for Graphics.Blit (Material \"Two\" with 2 passes)"},
        {-2, 0, "Invalid pass number (-2) for Graphics.Blit (Material \"Two\" with 2 passes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        LogTestCapture log;
        device->ClearLog();
        BlitMaterialPass(nullptr, source, destination, 0, material, c.pass, 0, -1, kUnit, kZero);
        EXPECT_EQ(c.draws, CountCalls("DrawChunk"));
        if (c.error != nullptr)
        {
            EXPECT_TRUE(ContainsText(log.ListenedTexts(), c.error));
            // A refused pass changes no state.
            EXPECT_TRUE(device->calls.empty());
        }
    }
}

TEST_F(BlitDeviceTest, QuadCoversTheUnitSquareAndFlipsForANegativeTexelHeight)
{
    Shader* shader = AddShader("Test/One");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* upright = NewTexture();
    FlippedRenderTexture* flipped = new FlippedRenderTexture();
    RenderTexture* destination = NewTexture();
    struct Case
    {
        Texture* source;
        float vBottom;
        float vTop;
    };
    const Case cases[] = {{upright, 0.0f, 1.0f}, {flipped, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        // Drops the geometry of the case before, so that a blit which draws nothing fails the size
        // check instead of passing on an old quad.
        device->GetRecordingGeometryBuffer().released.clear();
        BlitMaterialPass(nullptr, c.source, destination, 0, material, 0, kBlitSetRenderTarget, -1, kUnit, kZero);
        const std::vector<QuadVertex> quad = LastQuad(*device);
        ASSERT_EQ(4u, quad.size());
        // Corners run bottom left, top left, top right, bottom right. A negative texel height
        // swaps only v, so the bottom gets 1 and the top 0, while positions and u stay the same.
        const QuadVertex expected[4] = {
            {0, 0, 0.1f, 0, c.vBottom}, {0, 1, 0.1f, 0, c.vTop}, {1, 1, 0.1f, 1, c.vTop}, {1, 0, 0.1f, 1, c.vBottom}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expected[i].x, quad[i].x);
            EXPECT_EQ(expected[i].y, quad[i].y);
            EXPECT_FLOAT_EQ(expected[i].z, quad[i].z);
            EXPECT_EQ(expected[i].u, quad[i].u);
            EXPECT_EQ(expected[i].v, quad[i].v);
        }
    }
    // The active target is reset before the texture is deleted, the same order that TearDown uses
    // for the fixture's own textures.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    delete flipped;
}

TEST_F(BlitDeviceTest, MatricesAndWireframeComeBackWhileTheTargetStays)
{
    Shader* shader = AddShader("Test/One");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* destination = NewTexture();
    Matrix4x4f projection;
    // A perspective matrix is clearly different from anything a unit quad is drawn with, so a blit
    // that fails to restore the projection is noticed.
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    device->SetProjectionMatrix(projection);
    device->SetWireframe(true);
    device->ClearLog();

    BlitMaterialPass(nullptr, NewTexture(), destination, 0, material, -1, kBlitSetRenderTarget, -1, kUnit, kZero);

    EXPECT_TRUE(device->GetWireframe());
    // The exact list matters: wireframe goes off once for the quad and comes back once. Checking
    // the final state alone would also pass if the blit never turned it off.
    const std::vector<std::string> wire = Calls({"SetWireframe"});
    EXPECT_EQ(std::vector<std::string>({"SetWireframe(0)", "SetWireframe(1)"}), wire);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection.m_Data[i], device->GetProjectionMatrix().m_Data[i]);
    // Unlike the matrices and wireframe, the render target is not restored; the destination stays
    // bound for whatever is drawn next.
    EXPECT_EQ(destination->GetColorSurface(), device->GetBoundSetup().color[0]);
}

TEST_F(BlitDeviceTest, StereoDestinationsSwitchTheSinglePassModeAndItsKeywordForGood)
{
    Shader* shader = AddShader("Test/One");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* source = NewTexture();
    struct Case
    {
        int32_t vrUsage;
        int32_t volumeDepth;
        int32_t modeBefore;
        int32_t modeAfter;
        size_t draws;
        int32_t keywordOn;
        int32_t keywordOff;
    };
    // Usage 2 with one slice ends in mode 1 and draws once per eye, so one pass gives two draws.
    // With two slices it ends in mode 2, where a single draw is enough. Usage 0 must leave stereo
    // even when the device was in mode 1 before. A keyword of -1 is not checked.
    const Case cases[] = {
        {2, 1, 0, 1, 2, kKeywordSinglePassStereo, -1},
        {2, 2, 1, 2, 1, kKeywordStereoInstancingOn, kKeywordSinglePassStereo},
        {0, 1, 1, 0, 1, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.modeAfter);
        RenderTexture* destination = NewTexture();
        destination->SetVRUsage(c.vrUsage);
        if (c.volumeDepth > 1)
        {
            destination->SetDimension(kTexDim2DArray);
            destination->SetVolumeDepth(c.volumeDepth);
        }
        ShaderPassContext state;
        // Makes the keywords agree with the device's mode before the blit, so that the two-slice
        // case has a single-pass keyword to turn off.
        if (c.modeBefore == 1)
            state.keywords.Enable(kKeywordSinglePassStereo);
        device->SetStereoMode(c.modeBefore);
        device->ClearLog();
        BlitMaterialPass(&state, source, destination, 0, material, 0, 0, -1, kUnit, kZero);
        EXPECT_EQ(c.modeAfter, device->GetStereoMode());
        EXPECT_EQ(c.draws, CountCalls("DrawChunk"));
        if (c.keywordOn >= 0)
            EXPECT_TRUE(state.keywords.IsEnabled(uint32_t(c.keywordOn)));
        if (c.keywordOff >= 0)
            EXPECT_FALSE(state.keywords.IsEnabled(uint32_t(c.keywordOff)));
        // The blit leaves its mode on the device, so the test puts 0 back itself.
        device->SetStereoMode(0);
    }
}

TEST_F(BlitDeviceTest, MultiTapWritesOneCoordinateSetPerTapAndNothingWithoutTaps)
{
    Shader* shader = AddShader("Test/Blur");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* source = NewTexture(64, 32);
    RenderTexture* destination = NewTexture(64, 32);

    device->ClearLog();
    // With a count of 0 the taps pointer may be null. The blit has to stop before it binds a
    // target or sets any state.
    BlitMultiTap(nullptr, source, destination, 0, material, 0, nullptr, -1);
    EXPECT_TRUE(device->calls.empty());

    const Vector2f taps[2] = {Vector2f(1.0f, 0.0f), Vector2f(0.0f, 2.0f)};
    // Immediate drawing needs an applied pass's programs.
    device->shaderActive = true;
    device->GetRecordingGeometryBuffer().released.clear();
    device->ClearLog();
    BlitMultiTap(nullptr, source, destination, 0, material, 2, taps, -1);
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    EXPECT_EQ(destination->GetColorSurface(), device->GetBoundSetup().color[0]);
    // The first two components are expected to hold the first tap, (1, 0).
    float blur[4] = {};
    material->GetVector(FastPropertyName("_BlurOffsets").index, blur);
    EXPECT_EQ(1.0f, blur[0]);
    EXPECT_EQ(0.0f, blur[1]);
    EXPECT_EQ(0.0f, blur[3]);
    // The source must not stay on the material after the draw, or the material would go on
    // pointing at a texture that may be deleted.
    EXPECT_EQ(nullptr, material->GetTexture(FastPropertyName("_MainTex").index));

    const auto& released = device->GetRecordingGeometryBuffer().released;
    ASSERT_FALSE(released.empty());
    // The buffer may hold more than four vertices but not fewer; the assertion stops the test
    // before the copy below could read past its end.
    ASSERT_GE(released.back().vertices.size(), 4 * sizeof(ImmediateVertex));
    ImmediateVertex vertices[4];
    std::memcpy(vertices, released.back().vertices.data(), sizeof(vertices));
    // Corner (1, 1): tap 0 one texel right, tap 1 two texels up.
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 64.0f, vertices[2].texCoords[0].x);
    EXPECT_FLOAT_EQ(1.0f, vertices[2].texCoords[0].y);
    EXPECT_FLOAT_EQ(1.0f, vertices[2].texCoords[1].x);
    // Taps are counted in texels of the 64 x 32 textures: 2 / 32 = 0.0625, so v becomes 1.0625.
    // Tap 0 has no vertical part and leaves v at 1.
    EXPECT_FLOAT_EQ(1.0f + 2.0f / 32.0f, vertices[2].texCoords[1].y);
    EXPECT_FLOAT_EQ(0.1f, vertices[2].vertex.z);
}

TEST_F(BlitDeviceTest, TheTexturesMaterialBlitIsInstalled)
{
    // The texture code's short form is reached through an installed function, so this must be set
    // before the call below can draw.
    ASSERT_NE(nullptr, GetBlitMaterialPassFunction());
    Shader* shader = AddShader("Test/One");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* destination = NewTexture();
    device->ClearLog();
    ::BlitMaterialPass(nullptr, destination, 0, material, 0, kUnit, kZero);
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    // The short form takes no flags, yet the destination must end up bound, whereas the long form
    // with flags 0 leaves the binding to the device's wishes.
    EXPECT_EQ(destination->GetColorSurface(), device->GetBoundSetup().color[0]);
}

TEST_F(BlitDeviceTest, TargetsPassTheirSliceOnlyForLayeredTexturesAndFallBackToTheBackBuffer)
{
    struct Case
    {
        int32_t dimension;
        int32_t expectedSlice;
    };
    // Slice 3 is requested each time. Plain 2D and cube textures must turn it into 0, while the
    // three layered kinds pass it on.
    const Case cases[] = {{kTexDim2D, 0}, {kTexDimCube, 0}, {kTexDim3D, 3}, {kTexDim2DArray, 3}, {kTexDimCubeArray, 3}};
    GraphicsCaps& caps = device->EditCaps();
    caps.has3DTextures = caps.has3DRenderTextures = caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        RenderTexture* texture = NewTexture(16, 16);
        texture->SetDimension(c.dimension);
        // Slice 3 has to exist, so layered textures get four slices; a cube array gets six, the
        // faces of one whole cube.
        if (c.dimension != kTexDim2D && c.dimension != kTexDimCube)
            texture->SetVolumeDepth(c.dimension == kTexDimCubeArray ? 6 : 4);
        device->ClearLog();
        SetBlitRenderTarget(texture, 3, 0, c.dimension == kTexDimCube ? 2 : -1);
        const std::vector<std::string> bound = Calls({"SetRenderTargetsNative"});
        ASSERT_EQ(1u, bound.size());
        const int32_t face = c.dimension == kTexDimCube ? 2 : -1;
        // The last two numbers in the logged call are the face and the slice: a 2D array gives (1,
        // 0, -1, 3) and a cube (1, 0, 2, 0).
        EXPECT_EQ("SetRenderTargetsNative(1, 0, " + std::to_string(face) + ", " + std::to_string(c.expectedSlice) + ")", bound[0]);
    }

    // A texture the device refuses to create leaves the back buffer bound, and discarding it
    // does nothing.
    RenderTexture* refused = NewTexture(16, 16);
    // Refusal stays on through both calls, so the discard also meets a texture without surfaces.
    device->refuseSurfaces = true;
    device->ClearLog();
    SetBlitRenderTarget(refused, 0, 0, -1);
    DiscardBlitTargetContents(refused);
    device->refuseSurfaces = false;
    EXPECT_EQ(device->GetBackBufferColorSurface().object, device->GetBoundSetup().color[0]);
    EXPECT_EQ(0u, CountCalls("DiscardSurfaceContents"));

    // The back buffer's colour is never discarded; a texture's is.
    device->ClearLog();
    DiscardBlitTargetContents(nullptr);
    EXPECT_EQ(0u, CountCalls("DiscardSurfaceContents"));
    DiscardBlitTargetContents(NewTexture(16, 16));
    EXPECT_EQ(1u, CountCalls("DiscardSurfaceContents"));
}

TEST_F(BlitDeviceTest, CachedMaterialsLiveUntilTheRuntimeCleanUpForgetsThem)
{
    // Only the presence of the clean-up's row is checked here; the forgetting itself is tested by
    // calling ReleaseBlitMaterials directly.
    const RuntimeRegistrationRow* row = GetRuntimeRegistrationRow(16);
    ASSERT_NE(nullptr, row);
    EXPECT_TRUE(row->presentInBuild);
    AddShader("Hidden/BlitCopy");
    Material* first = OwnBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetBlitMaterial(kBlitMaterialCopy));
    ReleaseBlitMaterials();
    Material* second = OwnBlitMaterial(kBlitMaterialCopy);
    // The test owns the first material, so it is still alive when the second is made. The two
    // addresses therefore cannot match through reuse of freed memory.
    EXPECT_NE(first, second);
    // The count is one past the last valid index, and gives null instead of reading beyond the
    // cache.
    EXPECT_EQ(nullptr, GetBlitMaterial(kBlitMaterialCount));
}

TEST_F(BlitDeviceTest, TheDeviceHearsOfBlitTargetsAndMayAskForTheirBinding)
{
    Shader* shader = AddShader("Test/One");
    Material* material = shaders.MakeMaterial(shader);
    RenderTexture* destination = NewTexture();

    // Without the caller's flag the destination is bound only when the device asks for it.
    for (bool rebind : {false, true})
    {
        SCOPED_TRACE(rebind);
        device->requiresBlitTargetRebind = rebind;
        device->ClearLog();
        BlitMaterialPass(nullptr, nullptr, destination, 0, material, 0, 0, -1, kUnit, kZero);
        EXPECT_EQ(rebind ? 1u : 0u, CountCalls("SetRenderTargetsNative"));
    }
    device->requiresBlitTargetRebind = false;

    // A discard tells the device of the target's depth; multisampled surfaces hear before and after.
    GraphicsCaps& caps = device->EditCaps();
    caps.hasMultiSample = true;
    // Bit n stands for n samples, so the mask for 1 or 4 samples is 2 + 16 = 18. It is put in
    // every entry so that the texture's formats do not matter.
    const uint64_t oneOrFour = (uint64_t(1) << 1) | (uint64_t(1) << 4);
    std::fill(std::begin(caps.msaaSampleMask), std::end(caps.msaaSampleMask), oneOrFour);
    std::fill(std::begin(caps.msaaSampleMaskSRGB), std::end(caps.msaaSampleMaskSRGB), oneOrFour);
    std::fill(std::begin(caps.depthMsaaSampleMask), std::end(caps.depthMsaaSampleMask), oneOrFour);
    RenderTexture* multisampled = NewTexture();
    multisampled->SetAntiAliasing(4);
    // Created up front, so that its surfaces exist when the notifications below ask for them.
    ASSERT_TRUE(multisampled->Create());
    device->ClearLog();
    DiscardBlitTargetContents(destination);
    // This target has one sample, so the call must log nothing, and the expected list has no entry
    // for it.
    NotifyMultisampledTarget(destination, true);
    NotifyMultisampledTarget(multisampled, false);
    NotifyMultisampledTarget(multisampled, true);
    // Each call for the multisampled target logs two entries. The second number is 0 before
    // drawing and 4 after it, and the comparison also fixes their order.
    const std::vector<std::string> expected = {"DiscardSurfaceContents", "DepthTargetNotification(1)", "NotifyMultisampledSurface(4, 0)",
        "NotifyMultisampledSurface(4, 0)", "NotifyMultisampledSurface(4, 4)", "NotifyMultisampledSurface(4, 4)"};
    EXPECT_EQ(expected, Calls({"DiscardSurfaceContents", "DepthTargetNotification", "NotifyMultisampledSurface"}));
}

TEST_F(BlitDeviceTest, TheCubeConversionDrawsOneFaceWithItsIndex)
{
    ConvertTextureFaceFunction draw = GetConvertTextureFaceFunction();
    ASSERT_NE(nullptr, draw);
    RenderTexture* source = NewTexture(16, 16);
    RenderTexture* cube = NewTexture(16, 16);
    cube->SetDimension(kTexDimCube);
    // Without its shader the draw is reported and nothing is drawn.
    {
        LogTestCapture log;
        draw(source, cube, 2, 2);
        EXPECT_TRUE(ContainsText(log.ListenedTexts(), kBlitShaderNotReadyMessage));
        EXPECT_EQ(0u, CountCalls("DrawChunk"));
    }
    AddShader("Hidden/ConvertTexture");
    // Fetched before the draw so that the test owns the cached material and can read back the
    // value the draw sets on it.
    Material* material = OwnBlitMaterial(kBlitMaterialConvertTexture);
    ASSERT_NE(nullptr, material);
    device->ClearLog();
    // The two numbers differ on purpose: 4 must reach the shader as "_faceIndex" and 3 must be the
    // face that is bound, so swapping them would fail both checks.
    draw(source, cube, 4, 3);
    EXPECT_EQ(4.0f, material->GetFloat(FastPropertyName("_faceIndex").index));
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    EXPECT_EQ((std::vector<std::string>{"SetRenderTargetsNative(1, 0, 3, 0)"}), Calls({"SetRenderTargetsNative"}));
}
