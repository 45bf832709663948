// The unlit texture shader's stored form.
#include "Tools/DataWriter/UnlitTextureShader.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Tools/DataWriter/SpriteShaders.h"

namespace
{
// The sample goes out unchanged, alpha included; no tint or vertex colour takes part.
const char kUnlitTextureFragment[] =
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n"
    "}\n";

// Position and the first texture coordinate. The Vulkan stages are ones the tree compiles already:
// the sprite masks' vertex stage and the blit copy's fragment stage.
constexpr uint32_t kUnlitTextureChannels = (1u << 0) | (1u << 3);
// One block is enough, as the fragment stage reads nothing but the texture. Names, offsets and
// binding words describe the borrowed stages, so they must change together with those.
const VulkanProgramBuffer kUnlitTextureVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
const VulkanProgramTexture kUnlitTextureMainTex = {"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D};
const VulkanPassProgram kVulkanUnlitTexture = {"SpritesMask_vert_plain", "BlitCopy_frag_plain", kUnlitTextureChannels,
    {kUnlitTextureVertexBlock}, {kUnlitTextureMainTex}};

constexpr float kCompareLessEqual = 4.0f;
}

ShaderFileData MakeUnlitTextureShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = kUnlitTextureShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);

    SerializedPass pass;
    // Starts from the overlay state, then turns on what an opaque mesh needs: the depth test,
    // which lets equal depth pass, and depth writing.
    pass.m_State = MakeOverlayPassState("UnlitTexture");
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    pass.m_State.zWrite = MakeShaderValue(1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    // One pass with one variant and no keywords. The vertex text is the sprite mask's, which has
    // to write the vs_TEXCOORD0 that the fragment stage reads.
    return MakeGLSLShaderData(kUnlitTextureShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kSpritesMaskVertexGLSL, kUnlitTextureFragment, 300, &kVulkanUnlitTexture}}});
}
