// ShaderPass::Apply on the OpenGL device (llvmpipe, 64x64): the pass's GLSL variant is created by
// the device, its uniforms and textures are prepared from the material's and the global sheets by
// the shaders' own code and read by the device, and the drawn pixels show every value arrived; a
// grab pass copies the target into the texture a later pass samples.
#include "Runtime/Shaders/Asset/ShaderPass.h"

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A program whose vertex stage draws the square shifted by _Offset, with the texture
    // coordinate the expression makes of in_TEXCOORD0.
    std::string PassSource(const char* coordinate, const char* fragmentStage)
    {
        return std::string("#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nuniform vec4 _Offset;\n"
                           "out vec2 vs_TEXCOORD0;\n"
                           "void main() { gl_Position = vec4(in_POSITION0.xy + _Offset.xy, 0.0, 1.0); vs_TEXCOORD0 = ") +
            coordinate + "; }\n#endif\n#ifdef FRAGMENT\n#version 150\nin vec2 vs_TEXCOORD0;\nout vec4 SV_Target0;\n" + fragmentStage + "#endif\n";
    }

    // Two samplers on units of their own, a loose vec4 in each stage and a loose float.
    const std::string kPassSource = PassSource("in_TEXCOORD0",
        "uniform sampler2D _MainTex;\nuniform sampler2D _Mask;\nuniform vec4 _Color;\nuniform float _Strength;\n"
        "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color + texture(_Mask, vs_TEXCOORD0) * _Strength; }\n");
    // Shows the default grab texture turned half a turn.
    const std::string kTurnedGrabSource = PassSource("vec2(1.0) - in_TEXCOORD0",
        "uniform sampler2D _GrabTexture;\nvoid main() { SV_Target0 = texture(_GrabTexture, vs_TEXCOORD0); }\n");

    // Red, green / blue, white: rows bottom to top.
    const uint8_t kChecker[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const uint8_t kBlueMask[16] = {0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0};

    SerializedPass GLSLPass(const std::string& source = kPassSource)
    {
        SerializedPass pass;
        pass.m_State = TestState();
        pass.m_State.m_Name = "Main";
        // One GLSL program holds both stages; it sits in the vertex slot, and the fragment slot's
        // variant has no code of its own.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kShaderGpuProgramGLCore32;
        pass.m_Programs[2].m_SubPrograms.push_back(variant);
        variant.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        pass.m_Programs[1].m_SubPrograms.push_back(variant);
        return pass;
    }

    class ShaderPassGL : public LlvmpipeProgramTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeProgramTest::SetUp();
            if (device != nullptr)
                InstallAsCurrentDevice();
        }
        void TearDown() override
        {
            // The shader's programs go back to the device before it goes.
            if (runtime != nullptr)
                DestroyRuntimeShader(runtime);
            LlvmpipeProgramTest::TearDown();
        }
        TextureID Upload2x2(const uint8_t rgba[16])
        {
            const TextureID id = device->AllocateTextureID();
            textures.push_back(id);
            device->UploadTexture2D(id, 2, rgba, 16, 2, 2, 8, 1, 0);
            PointSampled(id);
            return id;
        }
        void PointSampled(TextureID id)
        {
            TextureSamplerRecord params = {};
            params.dimension = 2;
            params.wrapU = params.wrapV = params.wrapW = 1;
            params.anisoLevel = 1;
            params.comparisonMode = 1;
            device->SetTextureParams(id, params);
        }
        void BuildShader(std::initializer_list<SerializedPass> passes)
        {
            parsedForm = TestShader("Kavri/PassGL", passes);
            runtime = CreateRuntimeShader(parsedForm, dependencies, false, nullptr);
            ASSERT_NE(nullptr, runtime);
            runtime->UpdateSelection(nullptr);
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
            device->SetViewport(RectInt{0, 0, 64, 64});
            const float black[4] = {0, 0, 0, 1};
            device->Clear(kGfxClearAll, black, 1.0f, 0);
        }
        std::vector<int> At(int x, int y)
        {
            uint8_t p[4] = {};
            EXPECT_TRUE(device->ReadPixels(RectInt{x, y, 1, 1}, p, 4));
            return {p[0], p[1], p[2], p[3]};
        }

        // The material of both tests: a colour, the checker and the mask.
        void FillMaterial(PropertySheet& material, const float color[4])
        {
            material.SetVector(PropertyNameToID("_Color"), color);
            material.SetTextureProperty(PropertyNameToID("_MainTex"), Upload2x2(kChecker), 2, 0);
            material.SetTextureProperty(PropertyNameToID("_Mask"), Upload2x2(kBlueMask), 2, 0);
        }
        // The global sheet: the offset and the strength.
        static void FillGlobals(ShaderPassContext& context, float strength)
        {
            const float offset[4] = {0, 0, 0, 0};
            context.properties.SetVector(PropertyNameToID("_Offset"), offset);
            context.properties.SetFloat(PropertyNameToID("_Strength"), strength);
        }

        RuntimeShader* runtime = nullptr;
        SerializedShader parsedForm;
        dynamic_array<PPtr<Shader>> dependencies{kMemTempAlloc};
    };

    void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, const char* what)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], 2) << what << ", channel " << i;
    }
}

TEST_F(ShaderPassGL, UniformsAndTexturesOfTheMaterialAndGlobalSheetsReachTheDrawnPixels)
{
    BuildShader({GLSLPass()});
    ShaderPass* pass = runtime->GetSubShader(0).GetPass(0);
    ASSERT_NE(nullptr, pass);

    // The material holds the colour and both textures; the offset and the strength come from the
    // global sheet of the pass context.
    PropertySheet material(kMemTest);
    const float color[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    FillMaterial(material, color);
    ShaderPassContext context;
    FillGlobals(context, 0.5f);

    BeginBackBufferFrame();
    const float black[4] = {0, 0, 0, 1};
    PassPrograms programs;
    pass->Apply(0, &material, &context, nullptr, 0, nullptr, &programs, nullptr);
    ASSERT_NE(nullptr, programs.stages[1]);
    ASSERT_NE(nullptr, programs.stages[1]->GetGpuProgram());
    ASSERT_TRUE(programs.stages[1]->GetGpuProgram()->IsSupported());
    // The variant took the parameters the device reflected: two textures on units of their own.
    const GpuProgramParameters& parameters = programs.stages[1]->GetParameters();
    ASSERT_EQ(2u, parameters.GetTextures().size());
    EXPECT_NE(parameters.GetTextures()[0].index, parameters.GetTextures()[1].index);
    DrawSquare(0.0f, 1.0f);

    // Each texel times the colour, plus half the mask's blue.
    ExpectNear({255, 0, 64, 255}, At(16, 16), "red texel");
    ExpectNear({0, 128, 64, 255}, At(48, 16), "green texel");
    ExpectNear({0, 0, 255, 255}, At(16, 48), "blue texel");
    ExpectNear({255, 128, 255, 255}, At(48, 48), "white texel");

    // A second application with a moved offset and another colour: the quad moves right by half
    // the target, showing the texture's left column there.
    const float moved[4] = {1.0f, 0, 0, 0};
    context.properties.SetVector(PropertyNameToID("_Offset"), moved);
    const float cyan[4] = {0, 1, 1, 1};
    material.SetVector(PropertyNameToID("_Color"), cyan);
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    pass->Apply(0, &material, &context, nullptr, 0, nullptr, nullptr, nullptr);
    DrawSquare(0.0f, 1.0f);
    ExpectNear({0, 0, 0, 255}, At(16, 16), "left of the moved quad");
    ExpectNear({0, 0, 64, 255}, At(40, 16), "red texel through cyan");
    ExpectNear({0, 0, 255, 255}, At(40, 48), "blue texel through cyan");
    device->EndFrame();
}

TEST_F(ShaderPassGL, AGrabPassCopiesTheTargetThatTheNextPassSamples)
{
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    BuildShader({GLSLPass(), grab, GLSLPass(kTurnedGrabSource)});
    SubShader& subShader = runtime->GetSubShader(0);
    ASSERT_EQ(3, subShader.GetPassCount());

    PropertySheet material(kMemTest);
    const float white[4] = {1, 1, 1, 1};
    FillMaterial(material, white);
    ShaderPassContext context;
    FillGlobals(context, 0.0f);

    // The render loop's entry for the default name: the whole target into a texture of its size.
    const TextureID grabbedID = device->AllocateTextureID();
    RenderSurfaceHandle grabbed = device->CreateRenderColorSurface(grabbedID, 64, 64, 1, 1, 2, 0, 0);
    ASSERT_TRUE(grabbed.IsValid());
    PointSampled(grabbedID);
    GrabPassEntryMap map(kMemShader);
    GrabPassEntry* entry = AddGrabPassEntry(map, GetDefaultGrabTextureName());
    entry->flags = kGrabEntryDefaultName;
    entry->surface = grabbed;
    entry->grabRect = {0, 0, 64, 64};
    entry->properties.SetTextureProperty(GetDefaultGrabTextureName(), grabbedID, 2, 0);

    BeginBackBufferFrame();
    subShader.GetPass(0)->Apply(0, &material, &context, nullptr, 0, &map, nullptr, nullptr);
    DrawSquare(0.0f, 1.0f);
    EXPECT_EQ(-1, subShader.GetPass(1)->Apply(0, &material, &context, nullptr, 1, &map, nullptr, nullptr));
    // Whatever is drawn now, the grab holds the checker.
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor, black, 1.0f, 0);
    subShader.GetPass(2)->Apply(0, &material, &context, nullptr, 2, &map, nullptr, nullptr);
    DrawSquare(0.0f, 1.0f);
    // Half a turn: the red lower-left quarter is now upper right, white moves to the lower left.
    ExpectNear({255, 0, 0, 255}, At(48, 48), "red, turned");
    ExpectNear({255, 255, 255, 255}, At(16, 16), "white, turned");
    ExpectNear({0, 0, 255, 255}, At(48, 16), "blue, turned");
    ExpectNear({0, 255, 0, 255}, At(16, 48), "green, turned");
    device->EndFrame();
    ClearGrabPassEntries(map);
    device->DestroyRenderSurface(grabbed);
}
