// The unlit texture shader's stored form.
#include "Tools/DataWriter/UnlitTextureShader.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"

namespace
{
const char kUnlitTextureVertex[] =
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "}\n";

const char kUnlitTextureFragment[] =
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n"
    "}\n";

// Position and the first texture coordinate.
constexpr uint32_t kUnlitTextureChannels = (1u << 0) | (1u << 3);
const VulkanProgramBuffer kUnlitTextureVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
const VulkanProgramTexture kUnlitTextureMainTex = {"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D};
const VulkanPassProgram kVulkanUnlitTexture = {"UnlitTexture_vert_plain", "UnlitTexture_frag_plain", kUnlitTextureChannels,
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
    pass.m_State = MakeOverlayPassState("UnlitTexture");
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    pass.m_State.zWrite = MakeShaderValue(1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return MakeGLSLShaderData(kUnlitTextureShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kUnlitTextureVertex, kUnlitTextureFragment, 300, &kVulkanUnlitTexture}}});
}
