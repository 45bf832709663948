// Grab textures on the OpenGL device (llvmpipe, 64x64): a grab pass, prepared for the camera or
// grabbing at once, copies what was drawn before into a pooled texture that a later pass samples.
#include "Runtime/RenderLoops/Common/GrabTextures.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Draws the viewport's square; the fragment stage decides the colour from vs_TEXCOORD0.
    std::string SquareSource(const char* coordinate, const char* fragmentStage)
    {
        // Both stages share one string and are told apart by the VERTEX and FRAGMENT defines. The
        // coordinate is pasted in as a GLSL expression. The fragment stage has to end with a line
        // break, because #endif follows directly and must start its own line.
        return std::string("#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 vs_TEXCOORD0;\n"
                           "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); vs_TEXCOORD0 = ") +
            coordinate + "; }\n#endif\n#ifdef FRAGMENT\n#version 150\nin vec2 vs_TEXCOORD0;\nout vec4 SV_Target0;\n" + fragmentStage + "#endif\n";
    }
    // Quarters: black lower left, red lower right, green upper left, yellow upper right.
    const std::string kQuartersSource =
        SquareSource("in_TEXCOORD0", "void main() { SV_Target0 = vec4(step(0.5, vs_TEXCOORD0.x), step(0.5, vs_TEXCOORD0.y), 0.0, 1.0); }\n");
    // The default grab texture turned half a turn.
    const std::string kTurnedGrabSource =
        SquareSource("vec2(1.0) - in_TEXCOORD0", "uniform sampler2D _GrabTexture;\nvoid main() { SV_Target0 = texture(_GrabTexture, vs_TEXCOORD0); }\n");
    // The grab read on the vertical edge between the black and the red quarter, where a bilinear
    // filter gives half of each texel and a point filter one of them.
    const std::string kEdgeOfGrabSource =
        SquareSource("in_TEXCOORD0", "uniform sampler2D _GrabTexture;\nvoid main() { SV_Target0 = texture(_GrabTexture, vec2(0.5, 0.25)); }\n");

    SerializedPass GLSLPass(const std::string& source)
    {
        SerializedPass pass;
        pass.m_State = TestState();
        // One GLSL program holds both stages in the vertex slot; the fragment slot's variant is empty.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kShaderGpuProgramGLCore32;
        // Stored while its code is still empty; the same variable is then given the source and
        // stored again for the vertex slot, so this order keeps the fragment slot's variant empty.
        pass.m_Programs[2].m_SubPrograms.push_back(variant);
        // The code is kept as bytes of exactly the string's length, without a terminating zero.
        variant.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        pass.m_Programs[1].m_SubPrograms.push_back(variant);
        return pass;
    }

    // A fixed 64x64 rectangle matches the test's viewport, so with no render texture active a grab
    // covers the whole back buffer.
    class FullTargetCamera : public Camera
    {
    public:
        FullTargetCamera() : Camera(kMemTest) {}
        RectInt GetPixelRectInt(bool) const override { return RectInt{0, 0, 64, 64}; }
    };

    // Holds a shader with three passes: draw the quarters, grab, draw the grab turned. The tests
    // differ in how the grab pass finds its texture, through a prepared entry map or through the
    // installed provider, and then check the same four pixels.
    class GrabTexturesGL : public LlvmpipeProgramTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeProgramTest::SetUp();
            // Without a device the shader is not made, so runtime stays null and TearDown has to
            // check for it.
            if (device == nullptr)
                return;
            InstallAsCurrentDevice();
            SerializedPass grab;
            // No texture name is given, so the grab goes to the default name, which the shaders
            // here sample as _GrabTexture.
            grab.m_Type = kSerializedPassGrab;
            parsedForm = TestShader("Kavri/GrabGL", {GLSLPass(kQuartersSource), grab, GLSLPass(kTurnedGrabSource)});
            runtime = CreateRuntimeShader(parsedForm, dependencies, false, nullptr);
            ASSERT_NE(nullptr, runtime);
            runtime->UpdateSelection(nullptr);
        }
        void TearDown() override
        {
            if (runtime != nullptr)
                DestroyRuntimeShader(runtime);
            // The pooled textures' surfaces go back to the device before it goes.
            ReleaseGrabTextures();
            // ReleaseGrabTextures only hands the textures back to the pool; this call destroys
            // them. It comes before the provider is removed, so that the pool provider is still
            // installed while its textures go.
            GetTempBufferManager().DestroyAll();
            RemoveRenderTexturePoolProvider();
            // The immediate test registers the fixture's own camera, so the pointer has to be
            // cleared before the fixture is destroyed.
            GetCameraRegistry().SetCurrentCamera(nullptr);
            LlvmpipeProgramTest::TearDown();
        }
        void BeginBackBufferFrame()
        {
            device->BeginFrame();
            RenderTargetSetup setup = {};
            setup.color[0] = device->GetBackBufferColorSurface().object;
            setup.depth = device->GetBackBufferDepthSurface().object;
            setup.colorCount = 1;
            setup.cubemapFace = -1;
            device->SetRenderTargetsNative(setup);
            // The viewport has the same size as the camera's rectangle, so a drawn pixel and its
            // copy in the grab have the same position.
            device->SetViewport(RectInt{0, 0, 64, 64});
            const float black[4] = {0, 0, 0, 1};
            device->Clear(kGfxClearAll, black, 1.0f, 0);
        }
        std::vector<int> At(int x, int y)
        {
            // Starts as zeros, so a failed read yields a defined colour beside the reported
            // failure.
            uint8_t p[4] = {};
            EXPECT_TRUE(device->ReadPixels(RectInt{x, y, 1, 1}, p, 4));
            return {p[0], p[1], p[2], p[3]};
        }
        // Draws the quarters, grabs through the pass, clears, and draws the grab turned.
        void DrawGrabAndTurn(const GrabPassEntryMap* source, ShaderPassContext& context)
        {
            SubShader& subShader = runtime->GetSubShader(0);
            ASSERT_EQ(3, subShader.GetPassCount());
            subShader.GetPass(0)->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
            DrawSquare(0.0f, 1.0f);
            // A grab pass has nothing to draw with and returns -1. With a map it uses the prepared
            // entry; with a null map it grabs through the provider.
            EXPECT_EQ(-1, subShader.GetPass(1)->Apply(0, nullptr, &context, nullptr, 1, source, nullptr, nullptr));
            const float blue[4] = {0, 0, 1, 1};
            // Blue occurs in none of the quarters. If the last pass drew nothing, or sampled the
            // target as it is now and not the earlier copy, blue would show in the checks.
            device->Clear(kGfxClearColor, blue, 1.0f, 0);
            subShader.GetPass(2)->Apply(0, nullptr, &context, nullptr, 2, source, nullptr, nullptr);
            DrawSquare(0.0f, 1.0f);
        }
        void ExpectTurnedQuarters()
        {
            // Pixel 16 has its centre at 16.5 / 64, about 0.26. Turned, that is 1 - 0.26 = 0.74 on
            // both axes, which lies in the upper right quarter of the grab, the yellow one.
            EXPECT_EQ((std::vector<int>{255, 255, 0, 255}), At(16, 16)) << "yellow, turned to the lower left";
            EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), At(48, 16)) << "green, turned to the lower right";
            EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), At(16, 48)) << "red, turned to the upper left";
            EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), At(48, 48)) << "black, turned to the upper right";
        }

        RuntimeShader* runtime = nullptr;
        SerializedShader parsedForm;
        dynamic_array<PPtr<Shader>> dependencies{kMemTempAlloc};
        FullTargetCamera camera;
    };
}

TEST_F(GrabTexturesGL, APreparedGrabPassSamplesWhatWasDrawnBefore)
{
    GrabPassEntryMap map(kMemTempJobAlloc);
    // Called before the frame begins: the texture is only taken and described here, and it is
    // filled when DrawGrabAndTurn applies the grab pass.
    ASSERT_TRUE(PrepareGrabPass(map, *runtime->GetSubShader(0).GetPass(1), camera));
    ShaderPassContext context;
    BeginBackBufferFrame();
    DrawGrabAndTurn(&map, context);
    ExpectTurnedQuarters();
    device->EndFrame();
    ClearGrabPassEntries(map);
}

TEST_F(GrabTexturesGL, AnImmediateGrabSamplesWhatWasDrawnBefore)
{
    // The provider takes its camera from the registry and returns without grabbing when none is
    // set.
    GetCameraRegistry().SetCurrentCamera(&camera);
    ShaderPassContext context;
    BeginBackBufferFrame();
    DrawGrabAndTurn(nullptr, context);
    ExpectTurnedQuarters();
    device->EndFrame();
}

TEST_F(GrabTexturesGL, APooledRenderTextureGrabsAndFiltersBilinearlyOnTheDevice)
{
    // Type registration lasts for the whole process, so it is done only if no earlier test did it.
    // The indices are assigned after all core classes are registered.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    CreateRenderSurfaceOwnerMap();
    // Installed before the first grab, so that the pool hands out real RenderTexture objects whose
    // state can be checked below.
    InstallRenderTexturePoolProvider();
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    SerializedShader edgeForm = TestShader("Kavri/GrabEdgeGL", {GLSLPass(kQuartersSource), grab, GLSLPass(kEdgeOfGrabSource)});
    RuntimeShader* edge = CreateRuntimeShader(edgeForm, dependencies, false, nullptr);
    ASSERT_NE(nullptr, edge);
    edge->UpdateSelection(nullptr);
    SubShader& subShader = edge->GetSubShader(0);

    GrabPassEntryMap map(kMemTempJobAlloc);
    ASSERT_TRUE(PrepareGrabPass(map, *subShader.GetPass(1), camera));
    // The grab texture is a render texture of the pool, made on the device with a bilinear filter.
    RenderTexture* texture = AsPooledRenderTexture(GetDefaultGrabTexture());
    // Null here would mean that the default grab texture did not come from the render texture
    // pool.
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(1, texture->GetSettings().m_FilterMode);
    EXPECT_STREQ("GrabPass Temp", texture->GetName());

    ShaderPassContext context;
    BeginBackBufferFrame();
    subShader.GetPass(0)->Apply(0, nullptr, &context, nullptr, 0, nullptr, nullptr, nullptr);
    DrawSquare(0.0f, 1.0f);
    EXPECT_EQ(-1, subShader.GetPass(1)->Apply(0, nullptr, &context, nullptr, 1, &map, nullptr, nullptr));
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearColor, blue, 1.0f, 0);
    subShader.GetPass(2)->Apply(0, nullptr, &context, nullptr, 2, &map, nullptr, nullptr);
    DrawSquare(0.0f, 1.0f);
    // The last pass samples one fixed point, so each pixel of the square has the same colour and
    // any position would do.
    const std::vector<int> pixel = At(32, 32);
    // The sample point 0.5 * 64 = 32 lies exactly between texels 31 (black) and 32 (red), so a
    // bilinear filter gives (0 + 255) / 2 = 127.5, while a point filter would give 0 or 255. In
    // height, 0.25 * 64 = 16 lies between two rows of the same quarters and changes nothing.
    EXPECT_NEAR(128, pixel[0], 2) << "half of the red texel beside the black one";
    EXPECT_EQ(0, pixel[1]);
    EXPECT_EQ(0, pixel[2]);
    device->EndFrame();
    ClearGrabPassEntries(map);
    // This shader is local to the test; TearDown destroys only the fixture's own.
    DestroyRuntimeShader(edge);
}
