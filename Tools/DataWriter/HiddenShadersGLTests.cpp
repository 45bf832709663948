// The hidden built-in shaders on the OpenGL core device (llvmpipe), loaded from their stored form
// into a shader name map and drawn through the engine's own entries: blits, the GUI texture
// drawing, and the material pass path for the depth-normals and lens-flare shaders; targets are
// small render textures read back.
#include "Tools/DataWriter/HiddenShadersTestSupport.h"

#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using namespace hidden_shaders_scene;

    using HiddenShadersGL = HiddenShadersOn<LlvmpipeShaderTest>;

    TEST_F(HiddenShadersGL, EveryPassBuildsItsProgramsWithoutAMessage)
    {
        // The programs no other test here draws with (texture arrays, multisampled sources)
        // compile and link too.
        LogTestCapture capture;
        for (const char* name : GetHiddenShaderNames())
        {
            Material* material = MakeMaterial(name);
            ASSERT_NE(nullptr, material) << name;
            const int32_t subShaders = std::strcmp(name, kDepthNormalsShaderName) == 0 ? 2 : 1;
            for (int32_t subShader = 0; subShader < subShaders; ++subShader)
                EXPECT_NE(-1, material->SetPass(0, &GetDefaultPassContext(), subShader, true)) << name << " " << subShader;
        }
        // The multisampled passes get the plain default texture here, which the device declines
        // to bind, and says so; nothing else may be reported.
        for (const CapturedListenerCall& call : capture.listened)
            if (call.text.find("bound to a multisampled sampler") == std::string::npos)
                ADD_FAILURE() << call.text;
    }

    TEST_F(HiddenShadersGL, ESProgramsCompileAndLinkOnTheCoreContext)
    {
        // The core context takes ES shading-language texts (up to 3.2), so the ES table's
        // programs are checked here too.
        LogTestCapture capture;
        for (const char* name : GetHiddenShaderNames())
            for (const GLSLPassText& text : GetHiddenShaderPrograms(name))
            {
                const std::string program = MakeGLSLProgramText(text, true);
                GLSLProgramCreateInfo info;
                info.shaderName = name;
                GLSLProgramGLES* created = Create(program.c_str(), info);
                ASSERT_NE(nullptr, created) << name;
                EXPECT_TRUE(created->IsSupported()) << name;
            }
        for (const CapturedListenerCall& call : capture.listened)
            ADD_FAILURE() << call.text;
    }

    TEST_F(HiddenShadersGL, BlitCopyReadsBackItsSourceThroughScaleAndOffset)
    {
        // Red on the left, green on the right: the copy shows both halves; a copy of the right
        // half (scale 0.5, offset 0.5) is green all over.
        Texture2D* source = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
        RenderTexture* destination = MakeTarget(0, 0);
        const int red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        BlitCopy(nullptr, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        std::vector<uint8_t> pixels = Read(destination);
        for (int32_t y : {0, kSize - 1})
        {
            ExpectPixel(pixels, 0, y, red, 0);
            ExpectPixel(pixels, kSize / 2 - 1, y, red, 0);
            ExpectPixel(pixels, kSize / 2, y, green, 0);
            ExpectPixel(pixels, kSize - 1, y, green, 0);
        }
        BlitCopy(nullptr, source, destination, 0, Vector2f(0.5f, 1), Vector2f(0.5f, 0), false);
        pixels = Read(destination);
        ExpectPixel(pixels, 0, 0, green, 0);
        ExpectPixel(pixels, kSize - 1, kSize - 1, green, 0);
    }

    TEST_F(HiddenShadersGL, DepthSourcesAreCopiedAsTheirDepth)
    {
        // A depth texture holding 0.2 copies into colour as 0.2 in every channel. Without native
        // depth textures (this device) the depth lives in the texture's red channel, so both the
        // colour and the depth are cleared to it (0.2 survives the narrowest colour format).
        RenderTexture* depth = MakeTarget(1, 2);
        ASSERT_TRUE(depth->IsDepthTexture());
        const float fifth[4] = {0.2f, 0.2f, 0.2f, 0.2f};
        RenderTexture::SetActive(depth, 0, -1, 0, 0);
        device->Clear(kGfxClearAll, fifth, 0.2f, 0);
        RenderTexture* destination = MakeTarget(0, 0);
        const float red[4] = {1, 0, 0, 1};
        Clear(destination, red);
        BlitCopy(nullptr, depth, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        const int copied[4] = {51, 51, 51, 51};
        const std::vector<uint8_t> pixels = Read(destination);
        ExpectPixel(pixels, 3, 5, copied, 1);
        ExpectPixel(pixels, kSize - 1, kSize - 1, copied, 1);
    }

    TEST_F(HiddenShadersGL, DepthNormalsPassWritesEncodedViewNormalsAndLinearDepth)
    {
        // An orthographic view from 0.1 to 10 of quads at view depth 5: depth 0.5 of the far
        // plane. Facing the camera the normal encodes as (0.5, 0.5); tilted to (0.6, 0, 0.8) its
        // red channel is 0.6 / 1.8 / 1.7777 / 2 + 0.5.
        RenderTexture* target = MakeTarget(0, 2);
        const float cleared[4] = {0.5f, 0.5f, 1.0f, 1.0f};
        Material* material = MakeMaterial(kDepthNormalsShaderName);
        ASSERT_NE(nullptr, material);
        const float white[4] = {1, 1, 1, 1};
        struct Case
        {
            float normal[3];
            int red, green;
        };
        const Case cases[] = {{{0, 0, 1}, 128, 128}, {{0.6f, 0, 0.8f}, 151, 128}, {{0, -0.6f, 0.8f}, 128, 104}};
        for (const Case& c : cases)
        {
            Clear(target, cleared);
            DeviceMatricesBackup matrices(*device);
            Matrix4x4f projection;
            projection.SetOrtho(0, 1, 0, 1, 0.1f, 10.0f);
            device->SetProjectionMatrix(projection);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
            BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
            builtins.vectors[kShaderVecProjectionParams] = Vector4f(1.0f, 0.1f, 10.0f, 0.1f);
            builtins.dirty = 1;
            const int32_t channels = material->SetPass(0, &GetDefaultPassContext(), 0, true);
            ASSERT_NE(-1, channels);
            DrawQuad(channels, -5.0f, c.normal, white);
            const std::vector<uint8_t> pixels = Read(target);
            const uint8_t* p = &pixels[size_t(8 * kSize + 8) * 4];
            EXPECT_NEAR(p[0], c.red, 1) << c.normal[0] << " " << c.normal[1];
            EXPECT_NEAR(p[1], c.green, 1) << c.normal[0] << " " << c.normal[1];
            const float depth = float(p[2]) / 255.0f + float(p[3]) / (255.0f * 255.0f);
            EXPECT_NEAR(depth, 0.5f, 1.5f / 255.0f);
        }
    }

    TEST_F(HiddenShadersGL, GUITextureDrawsBlendByTheVertexAlpha)
    {
        // White texture, red vertex colour at half alpha over blue: half of each.
        Texture2D* texture = MakeTexture(1, 1, {255, 255, 255, 255});
        RenderTexture* target = MakeTarget(0, 0);
        const float blue[4] = {0, 0, 1, 1};
        Clear(target, blue);
        DeviceMatricesBackup matrices(*device);
        LoadPixelMatrix(Rectf(0, 0, float(kSize), float(kSize)), *device, true);
        device->SetWorldMatrix(Matrix4x4f::identity);
        DrawGUITexture(Rectf(0, 0, float(kSize), float(kSize)), texture, ColorRGBA32(255, 0, 0, 128), nullptr, -1);
        ASSERT_NE(nullptr, GetGUITextureMaterial());
        const std::vector<uint8_t> pixels = Read(target);
        const int mixed[3] = {128, 0, 127};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixels[size_t(5 * kSize + 9) * 4 + c], mixed[c], 1) << c;
    }

    TEST_F(HiddenShadersGL, NineSliceKeepsTheTextureFrameAtTheBorderScale) { CheckNineSlice(1); }

    TEST_F(HiddenShadersGL, GUITextureWithAnInsetIsDrawnByTheGUILayer) { CheckGUITextureInset(1); }

    TEST_F(HiddenShadersGL, ClippedNineSliceKeepsOutsideTheClipUnchangedAndAZeroClipMasksAll) { CheckClippedNineSlice(1); }

    TEST_F(HiddenShadersGL, RoundedRectCutsItsCornersAndFramesByTheBorderWidths)
    {
        Texture2D* texture = MakeTexture(1, 1, {255, 255, 255, 255});
        RenderTexture* target = MakeTarget(0, 0);
        const float blue[4] = {0, 0, 1, 1};
        const int untouched[4] = {0, 0, 255, 255}, covered[4] = {255, 255, 255, 255};
        DeviceMatricesBackup matrices(*device);
        EnsureGUIMaterials();
        Material* rounded = GetGUIRoundedRectMaterial();
        ASSERT_NE(nullptr, rounded);
        const Rectf rect(0, 0, float(kSize), float(kSize));
        struct Case
        {
            Vector4f borders;
            bool centreCovered;
        };
        const Case cases[] = {{Vector4f::zero, true}, {Vector4f(2, 2, 2, 2), false}};
        for (const Case& c : cases)
        {
            Clear(target, blue);
            LoadPixelMatrix(rect, *device, true);
            device->SetWorldMatrix(Matrix4x4f::identity);
            DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, ColorRGBA32(255, 255, 255, 255), c.borders,
                Vector4f(6, 6, 6, 6), rounded, -1);
            const std::vector<uint8_t> pixels = Read(target);
            // Every corner texel lies outside its radius; the middle of each edge is on the shape.
            for (int32_t x : {0, kSize - 1})
                for (int32_t y : {0, kSize - 1})
                    ExpectPixel(pixels, x, y, untouched, 0);
            ExpectPixel(pixels, 0, kSize / 2, covered, 0);
            ExpectPixel(pixels, kSize / 2, kSize - 1, covered, 0);
            ExpectPixel(pixels, kSize / 2, kSize / 2, c.centreCovered ? covered : untouched, 0);
        }
    }

    TEST_F(HiddenShadersGL, FlareManagerDrawsAFlareQuadAroundItsSourceOnScreen)
    {
        // A source straight ahead of the camera draws its element around the middle of the
        // target at full fade (one second at fade speed 3): the white flare texture times the
        // element colour (0.5, 0.25, 0) is added to the grey target; the corners stay grey.
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = kSize, *h = kSize; });
        SetFlareDeltaTimeFunction([] { return 1.0f; });
        {
            SceneObjects scene;
            GameObject* cameraObject = scene.MakeGameObject("Camera");
            Camera* camera = scene.Make<Camera>();
            cameraObject->AddComponentInternal(camera);
            camera->Reset();
            GetFlareManager().AddCamera(camera);
            GetCameraRegistry().SetCurrentCamera(camera);
            BuiltinShaderSettings record;
            record.m_Shader = PPtr<Shader>(Find(kLensFlareShaderName)->GetInstanceID());
            Material*& slot = GetFlareManager().GetMaterialSlot();
            slot = nullptr;
            BuiltinShaderSettings::UpdateMaterial(record, slot, 1);
            ASSERT_NE(nullptr, slot);
            objects.push_back(slot);

            Texture2D* white = MakeTexture(1, 1, {255, 255, 255, 255});
            Flare* flare = scene.Make<Flare>();
            flare->Reset();
            flare->m_Elements[0] = FlareElement{0, 0.0f, 20.0f, ColorRGBAf(0.5f, 0.25f, 0, 1), 0, 0, 0, 0};
            flare->m_TextureLayout = 0;
            flare->m_UseFog = false;
            flare->m_FlareTexture = white->GetInstanceID();
            GameObject* sourceObject = scene.MakeGameObject("Source");
            sourceObject->GetTransform()->SetPosition(Vector3f(0, 0, 10));
            LensFlare* lens = scene.Make<LensFlare>();
            lens->Reset();
            sourceObject->AddComponentInternal(lens);
            if (lens->GetHandle() == -1)
                lens->AddToManager();
            lens->SetFlare(flare);

            RenderTexture* target = MakeTarget(0, 0);
            const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
            Clear(target, grey);
            DeviceMatricesBackup matrices(*device);
            device->SetProjectionMatrix(camera->GetProjectionMatrix());
            GetFlareManager().RenderFlares(camera->GetWorldToCameraMatrix());
            const std::vector<uint8_t> pixels = Read(target);
            const int lit[4] = {192, 128, 64, 255}, untouched[4] = {64, 64, 64, 255};
            ExpectPixel(pixels, kSize / 2, kSize / 2, lit, 1);
            ExpectPixel(pixels, kSize / 2 - 1, kSize / 2 - 1, lit, 1);
            ExpectPixel(pixels, 0, 0, untouched, 0);
            ExpectPixel(pixels, kSize - 1, kSize - 1, untouched, 0);

            lens->RemoveFromManager();
            slot = nullptr;
            GetFlareManager().RemoveCamera(camera);
            GetCameraRegistry().SetCurrentCamera(nullptr);
        }
        SetFlareDeltaTimeFunction(nullptr);
        SetCameraScreenSizeQuery(nullptr);
    }

    TEST_F(HiddenShadersGL, HaloGlowsAroundItsCentreThroughTheGraphicsSettingsRecord) { CheckHalo(1); }
}
