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

    TEST_F(HiddenShadersGL, BlitCopyReadsBackItsSourceThroughScaleAndOffset) { CheckBlitCopy(); }

    TEST_F(HiddenShadersGL, DepthSourcesAreCopiedAsTheirDepth) { CheckDepthSourceCopy(); }

    TEST_F(HiddenShadersGL, DepthNormalsPassWritesEncodedViewNormalsAndLinearDepth) { CheckDepthNormals(); }

    TEST_F(HiddenShadersGL, GUITextureDrawsBlendByTheVertexAlpha) { CheckGUITextureBlend(); }

    TEST_F(HiddenShadersGL, MotionVectorsObjectPassWritesHalfTheClipSpaceMotion) { CheckObjectMotionVectors(); }

    TEST_F(HiddenShadersGL, DeferredFinalPassDecodesTheLightBuffer) { CheckDeferredFinal(); }

    TEST_F(HiddenShadersGL, NineSliceKeepsTheTextureFrameAtTheBorderScale) { CheckNineSlice(1); }

    TEST_F(HiddenShadersGL, GUITextureWithAnInsetIsDrawnByTheGUILayer) { CheckGUITextureInset(1); }

    TEST_F(HiddenShadersGL, ClippedNineSliceKeepsOutsideTheClipUnchangedAndAZeroClipMasksAll) { CheckClippedNineSlice(1); }

    TEST_F(HiddenShadersGL, RoundedRectCutsItsCornersAndFramesByTheBorderWidths) { CheckRoundedRect(); }

    TEST_F(HiddenShadersGL, FlareManagerDrawsAFlareQuadAroundItsSourceOnScreen) { CheckFlare(); }

    TEST_F(HiddenShadersGL, HaloGlowsAroundItsCentreThroughTheGraphicsSettingsRecord) { CheckHalo(1); }
}
