// Custom render textures drawn on the OpenGL core device (llvmpipe) by the manager: initialised
// from a colour, updated over one zone by a material of a small test shader, and double-buffered
// with an update that reads the previous frame, alone and with two textures sharing a material;
// every result read back from the target.
#include "Runtime/Textures/CustomRenderTexture.h"
#include "Runtime/Textures/CustomRenderTextureManager.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Tools/DataWriter/ShaderData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    // Even, so that the middle at 8 falls on a texel edge and a zone over half the width covers
    // whole texels only.
    constexpr int32_t kSize = 16;

    // Six vertices per zone, the zone's rectangle from the manager's arrays (normalised space).
    const char kZoneVertex[] =
        "uniform vec4 CustomRenderTextureCenters[16];\n"
        "uniform vec4 CustomRenderTextureSizesAndRotations[16];\n"
        "void main() {\n"
        "    int zone = gl_VertexID / 6;\n"
        "    int corner = gl_VertexID % 6;\n"
        "    vec2 offsets[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));\n"
        "    vec2 p = CustomRenderTextureCenters[zone].xy + 0.5 * offsets[corner] * CustomRenderTextureSizesAndRotations[zone].xy;\n"
        "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    // Pass 0: the tint. Pass 1: the previous frame plus a quarter.
    const char kTintFragment[] =
        "uniform vec4 _Tint;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = _Tint; }\n";
    // Fragment coordinates sit at texel centres, so dividing by the size makes each pixel read its
    // own texel of the previous image. Alpha grows by a quarter too, and the stored result stops
    // at 1.
    const char kAccumulateFragment[] =
        "uniform sampler2D _SelfTexture2D;\n"
        "uniform vec4 _CustomRenderTextureInfo;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = texture(_SelfTexture2D, gl_FragCoord.xy / _CustomRenderTextureInfo.xy) + vec4(0.25); }\n";

    // The serialized passes and the GLSL texts are two lists matched by position, so both must
    // keep the tint first and the accumulation second. That position is the pass number handed to
    // Make.
    ShaderFileData MakeUpdateShaderData()
    {
        SerializedShader parsed;
        parsed.m_Name = "Test/CustomRenderTextureUpdate";
        parsed.m_PropInfo.m_Props.push_back(MakeShaderProperty("_Tint", kSerializedPropertyVector));
        parsed.m_PropInfo.m_Props.push_back(MakeShaderProperty("_SelfTexture2D", kSerializedPropertyTexture, kTexDim2D));
        SerializedSubShader subShader;
        for (const char* name : {"Tint", "Accumulate"})
        {
            SerializedPass pass;
            pass.m_State = MakeOverlayPassState(name);
            subShader.m_Passes.push_back(pass);
        }
        // Copies the subshader, so its passes have to be added before this.
        parsed.m_SubShaders.push_back(subShader);
        return MakeGLSLShaderData(parsed.m_Name.c_str(), parsed, {GLSLPassText{kZoneVertex, kTintFragment}, GLSLPassText{kZoneVertex, kAccumulateFragment}});
    }

    // Owns the shader, the single material and the textures of one test, and steps the manager by
    // hand. A test makes textures with Make, asks for initialisation or updates, calls RunFrame
    // and then compares what Read returns.
    class CustomRenderTextureGL : public LlvmpipeShaderTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeShaderTest::SetUp();
            // The base class can leave the device null; nothing below works without it, and
            // TearDown makes the same check.
            if (device == nullptr)
                return;
            CreateCustomRenderTextureManager();
            shader = MakeShaderFromData(MakeUpdateShaderData());
            material = Material::CreateMaterial(shader, 0);
            // Opened once for the whole test and closed in TearDown, so all RunFrame calls fall
            // within one device frame.
            device->BeginFrame();
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                // Unbinds the target first, so that no texture is deleted while it is still the
                // active one.
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
                device->EndFrame();
                // Deletion runs against the order of creation: textures while the manager still
                // exists, then the manager, then the material before the shader it was made from.
                for (CustomRenderTexture* texture : textures)
                    DeleteObject(texture);
                DestroyCustomRenderTextureManager();
                if (material != nullptr)
                    DeleteObject(material);
                DeleteObject(shader);
            }
            LlvmpipeShaderTest::TearDown();
        }

        CustomRenderTexture* Make(const ColorRGBAf& initColor, uint32_t pass, bool doubleBuffered)
        {
            CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(ProduceObject(
                &kTypeRecordCustomRenderTexture, &kTypeRecordCustomRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->SetName("Probe");
            texture->SetWidth(kSize);
            texture->SetHeight(kSize);
            texture->SetDepthFormat(0);
            texture->SetDoubleBuffered(doubleBuffered);
            texture->SetInitializationColor(initColor);
            texture->SetShaderPass(pass);
            // Replaces the default at-load mode, so that updates come from a test's own requests
            // or a newly set material.
            texture->SetUpdateMode(kCustomRenderTextureOnRequest);
            // Comes after the setters, so that loading sees the final size, buffering and mode.
            texture->OnLoaded();
            textures.push_back(texture);
            return texture;
        }
        void UseMaterial(CustomRenderTexture* texture) { texture->SetMaterial(PPtr<Material>(material->GetInstanceID())); }
        // The counter rises before use, so the first frame is 1 and no two calls share a number.
        // The fixed step keeps results independent of the clock.
        void RunFrame() { GetCustomRenderTextureManager()->Update(false, ++frame, 1.0f / 60.0f); }

        // Every texel of the render texture, rows from the bottom.
        std::vector<uint8_t> Read(RenderTexture* texture)
        {
            std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
            RenderTexture::SetActive(texture, 0, -1, 0, 0);
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kSize, kSize}, pixels.data(), int32_t(pixels.size())));
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            return pixels;
        }
        // The largest difference from the expected texel inside (or outside) the lower left
        // quadrant; everywhere when the quadrant is not asked for.
        static int Worst(const std::vector<uint8_t>& pixels, const int expected[4], int region)
        {
            int worst = 0;
            for (int32_t y = 0; y < kSize; ++y)
                for (int32_t x = 0; x < kSize; ++x)
                {
                    // Row 0 is the bottom one, so small y together with small x is the lower left:
                    // texels 0 to 7 on both axes.
                    const bool inside = x < kSize / 2 && y < kSize / 2;
                    if ((region == 1 && !inside) || (region == 2 && inside))
                        continue;
                    // Four bytes per texel: x = 3, y = 2 starts at byte (2 * 16 + 3) * 4 = 140.
                    // Going through int keeps the difference signed.
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::abs(int(pixels[size_t(y * kSize + x) * 4 + c]) - expected[c]));
                }
            return worst;
        }

        Shader* shader = nullptr;
        Material* material = nullptr;
        std::vector<CustomRenderTexture*> textures;
        int32_t frame = 0;
    };

    // The numbers are the region codes Worst compares with, so the two must change together.
    enum
    {
        kEverywhere = 0,
        kInsideZone = 1,
        kOutsideZone = 2,
    };

    TEST_F(CustomRenderTextureGL, InitialisedFromAColourThenOneZoneUpdated)
    {
        const float tint[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        material->SetVector(PropertyNameToID("_Tint"), tint);
        CustomRenderTexture* texture = Make(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0, false);
        GetCustomRenderTextureManager()->RequestInitialize(*texture);
        // No update material yet: the frame only initialises.
        RunFrame();
        ASSERT_TRUE(texture->IsCreated());
        const int blue[4] = {0, 0, 255, 255};
        // No tolerance is needed, since 0 and 1 are stored exactly as 0 and 255.
        EXPECT_EQ(0, Worst(Read(texture), blue, kEverywhere));

        UpdateZoneInfo zone;
        // Centre 0.25 with size 0.5 spans 0 to 0.5, which the vertex shader maps to clip space -1
        // to 0: exactly the quadrant Worst treats as inside.
        zone.updateZoneCenter = Vector3f(0.25f, 0.25f, 0.5f);
        zone.updateZoneSize = Vector3f(0.5f, 0.5f, 1.0f);
        UseMaterial(texture);
        texture->SetUpdateZones(&zone, 1);
        texture->Update(1);
        RunFrame();
        const std::vector<uint8_t> pixels = Read(texture);
        const int red[4] = {255, 0, 0, 255};
        EXPECT_EQ(0, Worst(pixels, red, kInsideZone));
        // Blue must survive here, which shows that an update leaves texels outside its zones
        // alone.
        EXPECT_EQ(0, Worst(pixels, blue, kOutsideZone));
    }

    TEST_F(CustomRenderTextureGL, DoubleBufferedUpdateReadsThePreviousFrame)
    {
        CustomRenderTexture* texture = Make(ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f), 1, true);
        UseMaterial(texture);
        GetCustomRenderTextureManager()->RequestInitialize(*texture);
        // Initialised from the colour, then updated once for the new material: the texture
        // itself holds the previous frame, the target one quarter more.
        RunFrame();
        // Fatal, because the comparisons below mean nothing without a second buffer.
        ASSERT_NE(nullptr, texture->GetDoubleBuffer());
        EXPECT_EQ(texture->GetDoubleBuffer(), texture->GetRenderTarget());
        // 0.25 * 255 = 63.75 is stored as 64. Adding another quarter gives 127.75, hence 128 for
        // the target.
        const int quarter[4] = {64, 64, 64, 64};
        const int half[4] = {128, 128, 128, 128};
        EXPECT_LE(Worst(Read(texture), quarter, kEverywhere), 1);
        EXPECT_LE(Worst(Read(texture->GetRenderTarget()), half, kEverywhere), 1);
        // Rounding carries over between frames: 128 + 63.75 = 191.75 may be stored as 192, which
        // the tolerance of 1 allows. The next step passes 255 and is clamped there.
        const int expected[2][4] = {{191, 191, 191, 191}, {255, 255, 255, 255}};
        for (const int* value : expected)
        {
            texture->Update(1);
            RunFrame();
            EXPECT_LE(Worst(Read(texture->GetRenderTarget()), value, kEverywhere), 1) << value[0];
        }
    }

    TEST_F(CustomRenderTextureGL, DoubleBufferedTexturesSharingAMaterialUpdateOnlyWhenAsked)
    {
        // Each update binds its texture to the shared material as the previous frame; those
        // bindings are no material change that asks for more updates.
        CustomRenderTexture* a = Make(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1, true);
        CustomRenderTexture* b = Make(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1, true);
        // Setting a material earns each texture one update in the first frame, even in on-request
        // mode.
        UseMaterial(a);
        UseMaterial(b);
        GetCustomRenderTextureManager()->RequestInitialize(*a);
        GetCustomRenderTextureManager()->RequestInitialize(*b);
        const int quarter[4] = {64, 64, 64, 64};
        const int half[4] = {128, 128, 128, 128};
        // The first frame initialises to 0 and adds one quarter, giving 64. If binding the
        // previous image counted as a material change, a later frame would show 128.
        for (int i = 0; i < 3; ++i)
        {
            RunFrame();
            EXPECT_LE(Worst(Read(a->GetRenderTarget()), quarter, kEverywhere), 1) << "frame " << i;
            EXPECT_LE(Worst(Read(b->GetRenderTarget()), quarter, kEverywhere), 1) << "frame " << i;
        }
        // Only b is asked, so b goes from 64 to 128 while a must stay at 64 although both use the
        // same material.
        b->Update(1);
        RunFrame();
        EXPECT_LE(Worst(Read(a->GetRenderTarget()), quarter, kEverywhere), 1);
        EXPECT_LE(Worst(Read(b->GetRenderTarget()), half, kEverywhere), 1);
    }
}
