// The built-in font shader's stored form.
#include "Tools/DataWriter/FontShader.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Text vertices in object space (text meshes) or root-canvas space (canvas text, whose overlay
// projection the view-projection carries).
const char kFontVertex[] =
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec4 vs_COLOR0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "}\n";

// Only the alpha of the texture is read, so its red, green and blue have no effect on the text. A
// vertex alpha of 0.5 over a texel with alpha 0.5 gives an output alpha of 0.25, which the pass's
// blend then uses as the weight.
const char kFontFragment[] =
    "uniform sampler2D _MainTex;\n"
    "in vec4 vs_COLOR0;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);\n"
    "}\n";

// Position, colour and first texture coordinate, 1 + 4 + 8 = 13: the three inputs kFontVertex
// declares. A new vertex input needs its bit here too.
constexpr uint32_t kFontChannels = (1u << 0) | (1u << 2) | (1u << 3);
// The block's 128 bytes are two 64-byte matrices, so the second starts at 64. The fragment stage
// has no uniform block, yet its texture stays at binding 2.
const VulkanPassProgram kVulkanFont = {"Font_vert_plain", "Font_frag_plain", kFontChannels,
    {{"VertexGlobals", 128, VulkanBindingWord(0, 0, 1), {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}}},
    {{"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D}}};

constexpr float kBlendOne = 1.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;
constexpr float kCompareLessEqual = 4.0f;
}

ShaderFileData MakeFontShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = kFontShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);

    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Default");
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    pass.m_State.rtBlend[0].srcBlend = MakeShaderValue(kBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend = MakeShaderValue(kBlendOneMinusSrcAlpha);
    // Alpha uses a source factor of one, not source alpha, so coverage accumulates: 0.5 over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75, where a source-alpha factor would give 0.5.
    pass.m_State.rtBlend[0].srcBlendAlpha = MakeShaderValue(kBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha = MakeShaderValue(kBlendOneMinusSrcAlpha);
    SerializedSubShader subShader;
    subShader.m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc)),
        GetOrCreateShaderTagID(EngineString("Transparent", kMemTempAlloc)));
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    // The outer list has one entry per pass and the inner one an entry per keyword variant; this
    // shader has one of each.
    return MakeGLSLShaderData(kFontShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kFontVertex, kFontFragment, 300, &kVulkanFont}}});
}
