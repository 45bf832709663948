// A scriptable render pipeline of our own, in managed code on the real latest runtime, drawing on the
// OpenGL core device (llvmpipe, 64 x 64): it culls the camera, clears to the camera's background and
// draws the queue-2000 renderers through DrawRenderers with their "SRPDEFAULTUNLIT" passes. Two cubes
// whose shader draws the same unlit colour in that pass and in a forward-base pass give the picture
// of the built-in forward loop drawing the same scene, and the golden image "pipeline-two-cubes".
#include "Runtime/Bindings/CameraBindings.h"
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/ScriptableCullingBindings.h"
#include "Runtime/Bindings/ScriptableRenderContextBindings.h"
#include "Runtime/Bindings/ScriptableRenderPipelineEntry.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/ShaderData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace forward_scene;

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
const char kFragment[] = "uniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(_Color.rgb, 1.0); }\n";

// One unlit pass without a light mode (the pipeline's) and the same as the forward base.
ShaderFileData MakeUnlitShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = "Kavri/Test/PipelineUnlit";
    parsed.m_PropInfo.m_Props.push_back(MakeShaderProperty("_Color", kSerializedPropertyColor));
    SerializedSubShader subShader;
    for (const char* mode : {static_cast<const char*>(nullptr), "FORWARDBASE"})
    {
        SerializedPass pass;
        for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
            op->comp.val = 8.0f;
        pass.m_State.m_Name = mode != nullptr ? mode : "UNLIT";
        pass.m_State.zTest = MakeShaderValue(4.0f);
        pass.m_State.zWrite = MakeShaderValue(1.0f);
        pass.m_State.culling = MakeShaderValue(2.0f);
        if (mode != nullptr)
        {
            SetTestTag(pass.m_State.m_Tags, "LIGHTMODE", mode);
            SetTestTag(pass.m_Tags, "LIGHTMODE", mode);
        }
        subShader.m_Passes.push_back(pass);
    }
    parsed.m_SubShaders.push_back(subShader);
    return MakeGLSLShaderData("Kavri/Test/PipelineUnlit", parsed, {GLSLPassText{kObjectToClipVertexStage, kFragment}, GLSLPassText{kObjectToClipVertexStage, kFragment}});
}

class ScriptablePipelineGL : public ForwardSceneGL
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        ForwardSceneGL::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        m_Manager = CreateFixtureScriptManager();
        const CommonManagedClasses& common = GetCommonManagedClasses();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        InstallScriptingRuntimeSeams();
        RegisterCameraBindings();
        RegisterScriptableCullingBindings();
        RegisterCommandBufferBindings();
        RegisterRenderPassAttachmentBindings();
        RegisterShaderBindings();
        MonoTestRuntime::Get().ClearTestLog();
        // The script manager installs a device of its own: the context draws on the fixture's.
        InstallAsCurrentDevice();
        unlit = shaders.Add(MakeUnlitShaderData());
        shaders.Add(MakeBlitCopyWithDepthShaderData());
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            RemoveScriptingRuntimeSeams();
            DestroyFixtureScriptManager(m_Manager);
            m_Manager = nullptr;
            InstallAsCurrentDevice();
        }
        if (Material* material = GetBlitCopyWithDepthMaterial())
            DeleteObject(material);
        ForwardSceneGL::TearDown();
    }

    // The managed pipeline renders the camera alone, as camera rendering hands it over.
    void RenderThroughPipeline()
    {
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        MonoObject* source = runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Graphics",
            "ScriptableRenderContextScripting"), "MakeUnlitSource", 0), nullptr, nullptr, &failure);
        ASSERT_EQ("", failure);
        ASSERT_NE(nullptr, source);
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        cameras.push_back(camera);
        {
            ScriptableRenderContext context;
            GetGfxDevice()->BeginFrame();
            InvokeRenderPipelineManagerDoRenderLoop_Internal(source, MakeManagedCameraArray(cameras), &context);
            GetGfxDevice()->EndFrame();
            EXPECT_TRUE(context.GetCommands().empty()) << "the pipeline submitted";
        }
        InvokeRenderPipelineManagerCleanupRenderPipeline();
        ReadTarget();
    }

    Shader* unlit = nullptr;

private:
    MonoManager* m_Manager = nullptr;
};
}

TEST_F(ScriptablePipelineGL, TwoCubesDrawnThroughDrawRenderersMatchTheForwardLoopAndTheGoldenImage)
{
    ASSERT_NE(nullptr, device);
    const LitScene lit;
    AddCube(lit.turnedAt, 45.0f, MakeMaterial(lit.purple, unlit));
    AddCube(lit.squareAt, 0.0f, MakeMaterial(lit.green, unlit));
    // Without a visible light the forward loop would take vertex-lit passes, which this shader has
    // not; the pipeline ignores the light.
    AddLight();

    LogTestCapture capture;
    RenderThroughPipeline();
    const std::vector<uint8_t> pipeline = pixels;
    EXPECT_EQ((std::vector<std::string>{"drew 1 lights"}), MonoTestRuntime::Get().GetTestLogLines());
    // The script's own line comes through the log as well.
    for (const std::string& text : capture.ListenedTexts())
        if (text != "drew 1 lights")
            ADD_FAILURE() << text;
    EXPECT_EQ("", CompareWithGoldenImage("pipeline-two-cubes", pipeline, kSize, kSize));

    EXPECT_EQ(2u, CullAndRender()) << "the built-in forward loop over the same scene";
    int32_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 4 != 3 && std::abs(int(pixels[i]) - int(pipeline[i])) > 1)
            ++differing;
    EXPECT_EQ(0, differing) << "channels where the pipeline's picture differs from the forward loop's";
    // Both cubes and the background are in the picture.
    EXPECT_NE(pipeline[0], pipeline[size_t(kSize / 2 * kSize + kSize / 4) * 4]);
}
