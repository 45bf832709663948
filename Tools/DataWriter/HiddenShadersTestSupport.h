// Test support: the hidden built-in shaders drawn on a real device, over the engine-objects
// fixture ShaderTest of that device: loaded from their stored form into a shader name map and drawn
// through the engine's own entries into small render textures read back, and the golden scenes
// every device repeats (the nine-sliced GUI texture, a GUI texture drawn by the GUI layer, a halo).
#pragma once

#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/DeferredShaders.h"

#include "Modules/IMGUI/GUIClipTexture.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace hidden_shaders_scene
{
    constexpr int32_t kSize = 16;

    template <class ShaderTest>
    class HiddenShadersOn : public ShaderTest
    {
    protected:
        using ShaderTest::device;

        void SetUp() override
        {
            ShaderTest::SetUp();
            if (device == nullptr || ::testing::Test::IsSkipped())
                return;
            m_Ready = true;
            // The GUI vertex format comes into being with the engine's graphics.
            StaticVertexFormat::InitializeAll();
            shaders.Install();
            ReleaseBlitMaterials();
            ForgetGUIMaterials();
            ResetGUIMatrixState();
            for (const char* name : GetHiddenShaderNames())
                shaders.Add(MakeHiddenShaderData(name));
            device->BeginFrame();
        }
        void TearDown() override
        {
            if (m_Ready)
            {
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
                device->EndFrame();
                for (int32_t i = 0; i < kBlitMaterialCount; ++i)
                    if (Material* material = GetBlitMaterial(i))
                        objects.push_back(material);
                ReleaseBlitMaterials();
                for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
                    if (material != nullptr)
                        objects.push_back(material);
                ForgetGUIMaterials();
                if (Texture2D* clipTexture = GetGUIClipTexture())
                {
                    // The clip materials exist only once the texture does; asking makes none anew.
                    for (Material* material : {GetGUIBlitMaterial(), GetGUIClipMaterial(), GetGUITextMaterial()})
                        if (material != nullptr)
                            objects.push_back(material);
                    objects.insert(objects.begin(), clipTexture);
                }
                ForgetGUIClipTexture();
                for (size_t i = objects.size(); i-- > 0;)
                    DeleteObject(objects[i]);
                shaders.Restore();
                // Declarations belong to the device that goes with this test.
                if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
                    registry->ClearAllDeclarations();
                StaticVertexFormat::ClearAll();
            }
            ShaderTest::TearDown();
        }

        Shader* Find(const char* name) { return shaders.mapper->LookUpShader(EngineString(name, kMemTempAlloc)); }
        Material* MakeMaterial(const char* name)
        {
            Material* material = Material::CreateMaterial(Find(name), 61);
            objects.push_back(material);
            return material;
        }

        RenderTexture* MakeTarget(int32_t colorFormat, int32_t depthFormat, int32_t width = kSize, int32_t height = kSize)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->SetColorFormat(colorFormat);
            texture->SetDepthFormat(depthFormat);
            EXPECT_TRUE(texture->Create());
            objects.push_back(texture);
            return texture;
        }
        // Texels given bottom row first, RGBA bytes, sampled without filtering.
        Texture2D* MakeTexture(int32_t width, int32_t height, const std::vector<uint8_t>& texels)
        {
            Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
            objects.push_back(texture);
            EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
            ImageBuffer image;
            EXPECT_TRUE(texture->GetWritableImage(image, 0, 0));
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(image.GetRowPtr(y), texels.data() + size_t(y * width) * 4, size_t(width) * 4);
            texture->SetFilterMode(0);
            texture->Apply(false, false);
            return texture;
        }
        void Clear(RenderTexture* target, const float color[4])
        {
            RenderTexture::SetActive(target, 0, -1, 0, 0);
            device->Clear(kGfxClearAll, color, 1.0f, 0);
        }
        std::vector<uint8_t> Read(RenderTexture* target, int32_t width = kSize, int32_t height = kSize)
        {
            std::vector<uint8_t> pixels;
            RenderTexture::SetActive(target, 0, -1, 0, 0);
            EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, width, height}, pixels));
            return pixels;
        }
        static void ExpectPixel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y, const int expected[4], int tolerance,
            int32_t width = kSize)
        {
            const uint8_t* p = &pixels[size_t(y * width + x) * 4];
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int(p[c]), expected[c], tolerance) << "pixel " << x << ", " << y << " channel " << c;
        }
        // An orthographic view of the unit square from 0.1 to 10 with identity view and world
        // matrices; its projection.
        Matrix4x4f SetUnitSquareView()
        {
            Matrix4x4f projection;
            projection.SetOrtho(0, 1, 0, 1, 0.1f, 10.0f);
            device->SetProjectionMatrix(projection);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
            return projection;
        }
        // A quad over the whole unit square of an orthographic view, with one normal, colour and
        // texture coordinates 0..1, at view depth z.
        // Clockwise on screen, as the engine's front faces wind.
        void DrawQuad(int32_t channels, float z, const float normal[3], const float color[4])
        {
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            device->ImmediateBegin(kPrimitiveQuads, channels);
            for (const float* corner : corners)
            {
                device->ImmediateNormal(normal[0], normal[1], normal[2]);
                device->ImmediateColor(color[0], color[1], color[2], color[3]);
                device->ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
                device->ImmediateVertex(corner[0], corner[1], z);
            }
            device->ImmediateEnd();
        }


        // The golden scenes: the images within the tolerance, their flat colours within one less.
        void CheckNineSlice(int tolerance)
        {
            // A 64-texel texture framed by 16 red texels (blue in its lower left corner) around green,
            // nine-sliced into 200 x 100 with 8-unit borders at border scale 2: the frame fills exactly
            // the borders, the lower screen edge showing the texture's lower rows, and the green middle
            // is stretched over the rest.
            constexpr int32_t kTexels = 64, kWidth = 200, kHeight = 100;
            std::vector<uint8_t> texels(size_t(kTexels) * kTexels * 4);
            for (int32_t y = 0; y < kTexels; ++y)
                for (int32_t x = 0; x < kTexels; ++x)
                {
                    const bool frame = x < 16 || x >= 48 || y < 16 || y >= 48;
                    const bool corner = x < 16 && y < 16;
                    uint8_t* texel = &texels[size_t(y * kTexels + x) * 4];
                    texel[0] = frame && !corner ? 255 : 0;
                    texel[1] = frame ? 0 : 255;
                    texel[2] = corner ? 255 : 0;
                    texel[3] = 255;
                }
            Texture2D* texture = MakeTexture(kTexels, kTexels, texels);
            RenderTexture* target = MakeTarget(0, 0, kWidth, kHeight);
            const float black[4] = {0, 0, 0, 1};
            Clear(target, black);
            DeviceMatricesBackup matrices(*device);
            // GUI space: y grows downward from the top edge.
            Matrix4x4f guiSpace;
            guiSpace.SetOrtho(0, float(kWidth), float(kHeight), 0, -1.0f, 100.0f);
            device->SetProjectionMatrix(guiSpace);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
            const Rectf rect(0, 0, float(kWidth), float(kHeight));
            DrawGUITexture(rect, texture, 8, 8, 8, 8, 2.0f, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
            const std::vector<uint8_t> pixels = Read(target, kWidth, kHeight);
            const int red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
            // Rows are read bottom first: row 0 is the lower screen edge.
            ExpectPixel(pixels, 3, 3, blue, tolerance - 1, kWidth);
            ExpectPixel(pixels, 3, kHeight - 4, red, tolerance - 1, kWidth);
            ExpectPixel(pixels, kWidth - 4, 3, red, tolerance - 1, kWidth);
            ExpectPixel(pixels, kWidth / 2, kHeight - 4, red, tolerance - 1, kWidth);
            ExpectPixel(pixels, 10, 10, green, tolerance - 1, kWidth);
            ExpectPixel(pixels, kWidth / 2, kHeight / 2, green, tolerance - 1, kWidth);
            ExpectPixel(pixels, kWidth - 11, kHeight - 11, green, tolerance - 1, kWidth);
            EXPECT_EQ("", CompareWithGoldenImage("gui-nine-slice-200x100", pixels, kWidth, kHeight, tolerance));
        }

        // A 16-texel texture framed by 4 red texels around green, nine-sliced with 4-unit borders
        // over (8, 8, 48, 48) of a 64-pixel target, drawn through the GUI's clip material while
        // the clip rect is (4, 4, 30, 30): the frame and the middle show inside the clip, the
        // target is unchanged outside it (inside the rect as well), and a zero-sized clip masks
        // every pixel to zero alpha.
        void CheckClippedNineSlice(int tolerance)
        {
            constexpr int32_t kTarget = 64, kTexels = 16;
            std::vector<uint8_t> texels(size_t(kTexels) * kTexels * 4);
            for (int32_t y = 0; y < kTexels; ++y)
                for (int32_t x = 0; x < kTexels; ++x)
                {
                    const bool frame = x < 4 || x >= 12 || y < 4 || y >= 12;
                    uint8_t* texel = &texels[size_t(y * kTexels + x) * 4];
                    texel[0] = frame ? 255 : 0;
                    texel[1] = frame ? 0 : 255;
                    texel[2] = 0;
                    texel[3] = 255;
                }
            Texture2D* texture = MakeTexture(kTexels, kTexels, texels);
            Material* clip = GetGUIClipMaterial();
            ASSERT_NE(nullptr, clip);
            ASSERT_NE(nullptr, GetGUIClipTexture());
            EXPECT_EQ(Find(kGUITextureClipShaderName), clip->GetShader());
            RenderTexture* target = MakeTarget(0, 0, kTarget, kTarget);
            struct Case
            {
                const char* what;
                Rectf clipRect;
                float clear[4];
            };
            const Case cases[] = {{"smaller clip", Rectf(4, 4, 30, 30), {0, 0, 1, 1}}, {"zero-sized clip", Rectf(20, 20, 0, 0), {0, 0, 0, 0}}};
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                Clear(target, c.clear);
                {
                    DeviceMatricesBackup matrices(*device);
                    Matrix4x4f guiSpace;
                    guiSpace.SetOrtho(0, float(kTarget), float(kTarget), 0, -1.0f, 100.0f);
                    device->SetProjectionMatrix(guiSpace);
                    device->SetViewMatrix(Matrix4x4f::identity);
                    device->SetWorldMatrix(Matrix4x4f::identity);
                    SetGUIClipRect(c.clipRect);
                    DrawGUITexture(Rectf(8, 8, 48, 48), texture, 4, 4, 4, 4, 1.0f, ColorRGBA32(255, 255, 255, 255), clip, -1);
                }
                const std::vector<uint8_t> pixels = Read(target, kTarget, kTarget);
                // GUI y grows downward; rows are read bottom first.
                auto expectAt = [&](int32_t x, int32_t guiY, const int expected[4]) {
                    ExpectPixel(pixels, x, kTarget - 1 - guiY, expected, tolerance - 1, kTarget);
                };
                const int red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255}, none[4] = {0, 0, 0, 0};
                if (c.clipRect.width > 0)
                {
                    expectAt(9, 9, red);     // the frame's corner at the rect's corner
                    expectAt(11, 20, red);   // the left border, 4 units wide
                    expectAt(12, 20, green); // the middle starts at the border's offset
                    expectAt(30, 30, green);
                    expectAt(6, 6, blue);    // inside the clip, outside the rect
                    expectAt(34, 20, blue);  // inside the rect, right of the clip
                    expectAt(20, 40, blue);  // inside the rect, below the clip
                    expectAt(53, 53, blue);  // the rect's far frame, clipped away
                }
                else
                    for (int32_t y = 0; y < kTarget; y += 7)
                        for (int32_t x = 0; x < kTarget; x += 7)
                            expectAt(x, y, none);
            }
            SetGUIClipRect(Rectf(0, 0, 1, 1));
        }

        void CheckGUITextureInset(int tolerance)
        {
            // A GUITexture centred on a 64-pixel camera rect with no scale and a 32-pixel inset: the
            // white texture times its default colour (half grey at half alpha) is blended over blue
            // on the middle square; outside it the target is untouched.
            constexpr int32_t kTarget = 64;
            SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = kTarget, *h = kTarget; });
            DestroyGUIElementRegistry();
            CreateGUIElementRegistry();
            {
                SceneObjects scene;
                Texture2D* white = MakeTexture(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
                GameObject* gameObject = scene.MakeGameObject("Element", nullptr, false);
                gameObject->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
                gameObject->GetTransform()->SetLocalScale(Vector3f(0, 0, 1));
                GUITexture* element = scene.Make<GUITexture>();
                element->Reset();
                gameObject->AddComponentInternal(element);
                element->m_PixelInset = Rectf(-16, -16, 32, 32);
                element->SetTexture(white);
                gameObject->Activate();

                RenderTexture* target = MakeTarget(0, 0, kTarget, kTarget);
                const float blue[4] = {0, 0, 1, 1};
                Clear(target, blue);
                {
                    DeviceMatricesBackup matrices(*device);
                    GUILayer::RenderGUILayer(Rectf(0, 0, float(kTarget), float(kTarget)), ~0u, GetDefaultPassContext());
                }
                const std::vector<uint8_t> pixels = Read(target, kTarget, kTarget);
                const int untouched[4] = {0, 0, 255, 255};
                for (int32_t at : {0, 15, 48, kTarget - 1})
                    ExpectPixel(pixels, at, at, untouched, tolerance - 1, kTarget);
                const int blended[4] = {64, 64, 191, 255};
                for (int32_t at : {16, kTarget / 2, 47})
                    ExpectPixel(pixels, at, at, blended, tolerance, kTarget);
                EXPECT_EQ("", CompareWithGoldenImage("gui-texture-inset-64", pixels, kTarget, kTarget, tolerance));
            }
            DestroyGUIElementRegistry();
            CreateGUIElementRegistry();
            SetCameraScreenSizeQuery(nullptr);
        }

        void CheckBlitCopy()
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

        void CheckDepthNormals()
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
                SetUnitSquareView();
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

        void CheckObjectMotionVectors()
        {
            // The object pass of the motion-vector shader over a quad covering the target: half
            // the clip-space distance from where the previous matrices put the quad to where it
            // is now, or nothing at all when the object is told to have no motion.
            RenderTexture* target = MakeTarget(0, 2);
            Material* material = MakeMaterial(kMotionVectorsShaderName);
            ASSERT_NE(nullptr, material);
            const float cleared[4] = {1, 1, 1, 1};
            const float white[4] = {1, 1, 1, 1};
            const float normal[3] = {0, 0, 1};
            struct Case
            {
                const char* what;
                float previousOffset[2];
                float forceNoMotion;
                int expected[4];
            };
            const Case cases[] = {
                {"moved right and up since the last frame", {-0.4f, -0.2f}, 0.0f, {51, 26, 0, 255}},
                {"standing still", {0.0f, 0.0f}, 0.0f, {0, 0, 0, 255}},
                {"told to have no motion", {-0.4f, -0.2f}, 1.0f, {0, 0, 0, 0}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                Clear(target, cleared);
                DeviceMatricesBackup matrices(*device);
                const Matrix4x4f projection = SetUnitSquareView();
                Matrix4x4f offset;
                offset.SetTranslate(Vector3f(c.previousOffset[0], c.previousOffset[1], 0.0f));
                Matrix4x4f previous;
                MultiplyMatrices4x4Scalar(offset, projection, previous);
                material->SetMatrix(FastPropertyName("_NonJitteredVP").index, projection);
                material->SetMatrix(FastPropertyName("_PreviousVP").index, previous);
                material->SetMatrix(FastPropertyName("_PreviousM").index, Matrix4x4f::identity);
                material->SetFloat(FastPropertyName("_ForceNoMotion").index, c.forceNoMotion);
                const int32_t channels = material->SetPass(0, &GetDefaultPassContext(), 0, true);
                ASSERT_NE(-1, channels);
                DrawQuad(channels, -5.0f, normal, white);
                const std::vector<uint8_t> pixels = Read(target);
                for (const int32_t at : {1, 8, kSize - 2})
                    ExpectPixel(pixels, at, at, c.expected, 1);
            }
        }

        void CheckDeferredFinal()
        {
            // The deferred shading's last pass copies the light buffer (lighting stored as 2^-x)
            // back as -log2 of it. A blit binds no depth-stencil buffer, so its stencil test (the
            // camera's own draw keeps the background) is not what this shows.
            RenderTexture* target = MakeTarget(0, 0);
            Material* material = MakeMaterial(kDeferredShadingShaderName);
            ASSERT_NE(nullptr, material);
            material->SetFloat(FastPropertyName("_StencilNonBackground").index, 128.0f);
            const float red[4] = {1, 0, 0, 1};
            struct Case
            {
                const char* what;
                uint8_t light;
                int expected[4];
            };
            // 2^-1 stored as 128/255 decodes to 0.994; 64/255 to 1.99, past what 8 bits hold.
            const Case cases[] = {
                {"no light", 255, {0, 0, 0, 255}},
                {"light of one", 128, {254, 254, 254, 255}},
                {"light past one", 64, {255, 255, 255, 255}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                std::vector<uint8_t> texels(size_t(kSize * kSize) * 4, c.light);
                Texture2D* light = MakeTexture(kSize, kSize, texels);
                material->SetTexture(FastPropertyName("_LightBuffer").index, light);
                Clear(target, red);
                BlitMaterialPass(nullptr, nullptr, target, 0, material, 1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
                const std::vector<uint8_t> pixels = Read(target);
                for (const int32_t at : {1, 8, kSize - 2})
                    ExpectPixel(pixels, at, at, c.expected, 1);
            }
        }

        void CheckDepthSourceCopy()
        {
            // A depth texture holding 0.2 copies into colour as 0.2 in every channel. Without native
            // depth textures (the OpenGL core device here) the depth lives in the texture's red
            // channel, so both the colour and the depth are cleared to it (0.2 survives the
            // narrowest colour format); with them (Vulkan) the copy reads the depth as stored, which
            // a reversed depth buffer holds as 0.8.
            RenderTexture* depth = MakeTarget(1, 2);
            ASSERT_TRUE(depth->IsDepthTexture());
            const float fifth[4] = {0.2f, 0.2f, 0.2f, 0.2f};
            RenderTexture::SetActive(depth, 0, -1, 0, 0);
            device->Clear(kGfxClearAll, fifth, 0.2f, 0);
            RenderTexture* destination = MakeTarget(0, 0);
            const float red[4] = {1, 0, 0, 1};
            Clear(destination, red);
            BlitCopy(nullptr, depth, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
            const int stored = GetGraphicsCaps().usesReversedZBuffer ? 204 : 51;
            const int copied[4] = {stored, stored, stored, stored};
            const std::vector<uint8_t> pixels = Read(destination);
            ExpectPixel(pixels, 3, 5, copied, 1);
            ExpectPixel(pixels, kSize - 1, kSize - 1, copied, 1);
        }

        void CheckGUITextureBlend()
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

        void CheckRoundedRect()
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

        void CheckFlare()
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

        void CheckHalo(int tolerance)
        {
            // A halo of size 1 straight ahead at view z -2 (twice its size, so at its full colour),
            // drawn through the manager with the material the light-halo record makes: the centre gets
            // the halo's colour added, the glow fades towards the rim and nothing lies beyond it.
            constexpr int32_t kGoldenSize = 64;
            SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = kGoldenSize, *h = kGoldenSize; });
            GraphicsSettings settings(kMemDefault);
            settings.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(Find(kLightHaloShaderName)->GetInstanceID());
            GameManager* savedSettings = GetManagerByIndexOrNull(kManagerGraphicsSettings);
            SetManagerByIndex(kManagerGraphicsSettings, &settings);
            const bool ownsHaloManager = GetHaloManager() == nullptr;
            CreateHaloManager();
            {
                SceneObjects scene;
                GameObject* cameraObject = scene.MakeGameObject("Camera");
                Camera* camera = scene.Make<Camera>();
                cameraObject->AddComponentInternal(camera);
                camera->Reset();
                GetCameraRegistry().SetCurrentCamera(camera);
                GameObject* haloObject = scene.MakeGameObject("Halo");
                haloObject->GetTransform()->SetPosition(Vector3f(0, 0, 2));
                Halo* halo = scene.Make<Halo>();
                halo->Reset();
                halo->m_Size = 1.0f;
                halo->m_Color = ColorRGBA32(255, 128, 0, 255);
                haloObject->AddComponentInternal(halo);
                if (halo->GetHandle() == 0)
                    halo->AddToManager();

                RenderTexture* target = MakeTarget(0, 2, kGoldenSize, kGoldenSize);
                const float black[4] = {0, 0, 0, 1};
                Clear(target, black);
                {
                    DeviceMatricesBackup matrices(*device);
                    device->SetProjectionMatrix(camera->GetProjectionMatrix());
                    GetHaloManager()->RenderHalos(false, &GetDefaultPassContext(), camera->GetWorldToCameraMatrix());
                }
                Material*& slot = GetHaloManager()->GetMaterialSlot();
                ASSERT_NE(nullptr, slot);
                EXPECT_EQ(Find(kLightHaloShaderName), slot->GetShader());
                const std::vector<uint8_t> pixels = Read(target, kGoldenSize, kGoldenSize);
                const int centre[4] = {255, 128, 0, 255}, untouched[4] = {0, 0, 0, 255};
                ExpectPixel(pixels, kGoldenSize / 2, kGoldenSize / 2, centre, 12, kGoldenSize);
                for (int32_t corner : {0, kGoldenSize - 1})
                    ExpectPixel(pixels, corner, corner, untouched, tolerance - 1, kGoldenSize);
                // Half-way to the rim (about 28 pixels out at this field of view) the glow is dimmer
                // than the centre but still there.
                const uint8_t halfway = pixels[size_t(kGoldenSize / 2 * kGoldenSize + kGoldenSize / 2 + 14) * 4];
                EXPECT_GT(halfway, 16);
                EXPECT_LT(halfway, 200);
                EXPECT_EQ("", CompareWithGoldenImage("halo-view-z-twice-size", pixels, kGoldenSize, kGoldenSize, tolerance));

                objects.push_back(slot);
                slot = nullptr;
                halo->RemoveFromManager();
                GetCameraRegistry().SetCurrentCamera(nullptr);
            }
            if (ownsHaloManager)
                DestroyHaloManager();
            SetManagerByIndex(kManagerGraphicsSettings, savedSettings);
            SetCameraScreenSizeQuery(nullptr);
        }

        TestScriptMapper shaders;
        std::vector<Object*> objects;

    private:
        bool m_Ready = false;
    };
}
