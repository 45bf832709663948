// The default user-interface shader's stored form.
#include "Tools/DataWriter/UIShaders.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Canvas vertices are in root-canvas space: the world matrix of a camera or world canvas's batch
// (identity for overlay canvases, whose projection carries the root's pose) and the view
// projection map them; the fragment gets the canvas-space position for the clip rectangle.
const char kUIVertex[] =
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec4 vs_COLOR0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "out vec2 vs_TEXCOORD1;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "    vs_TEXCOORD1 = in_POSITION0.xy;\n"
    "}\n";

// Both fragment stages share this text, and only the one that defines the macro first gets the
// clip test. _TextureSampleAdd goes in before the multiplication: a sample of (0, 0, 0, 0.5) plus
// (1, 1, 1, 0) gives (1, 1, 1, 0.5), which then takes the vertex colour. The two step() calls keep
// the rectangle's edges inside: for a rectangle (0, 0, 10, 10) the point (10, 5) keeps its alpha,
// while (12, 5) gets inside.x = 0 and alpha 0, which the pass's blend turns into no change.
#define KAVRI_UI_FRAGMENT_BODY                                                                    \
    "uniform sampler2D _MainTex;\n"                                                               \
    "uniform vec4 _TextureSampleAdd;\n"                                                           \
    "uniform vec4 _ClipRect;\n"                                                                   \
    "in vec4 vs_COLOR0;\n"                                                                        \
    "in vec2 vs_TEXCOORD0;\n"                                                                     \
    "in vec2 vs_TEXCOORD1;\n"                                                                     \
    "out vec4 SV_Target0;\n"                                                                      \
    "void main() {\n"                                                                             \
    "    vec4 color = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;\n"      \
    "#ifdef KAVRI_UI_CLIP_RECT\n"                                                                 \
    "    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);\n"    \
    "    color.a *= inside.x * inside.y;\n"                                                       \
    "#endif\n"                                                                                    \
    "    SV_Target0 = color;\n"                                                                   \
    "}\n"
const char kUIFragment[] = KAVRI_UI_FRAGMENT_BODY;
// The define has to come ahead of the body, since the #ifdef in it is resolved from top to bottom.
const char kUIClipFragment[] = "#define KAVRI_UI_CLIP_RECT 1\n" KAVRI_UI_FRAGMENT_BODY;
#undef KAVRI_UI_FRAGMENT_BODY

// Bits 0, 2 and 3 (13) stand for the vertex stage's three inputs: position, colour and first
// texture coordinate. A new input there needs its bit here.
constexpr uint32_t kUIChannels = (1u << 0) | (1u << 2) | (1u << 3);
// Two 4x4 float matrices of 64 bytes each, so the second starts at 64 and the block is 128 long.
const VulkanProgramBuffer kUIVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
// Two vec4 values of 16 bytes each, 32 in all. Both variants use this block, so the offsets are
// the same with and without clipping.
const VulkanProgramBuffer kUIFragmentBlock = {"FragmentGlobals", 32, VulkanBindingWord(0, 1, 2),
    {{"_TextureSampleAdd", 0, 4}, {"_ClipRect", 16, 4}}};
const VulkanProgramTexture kUIMainTex = {"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D};
const VulkanPassProgram kVulkanUIDefault = {"UIDefault_vert_plain", "UIDefault_frag_plain", kUIChannels, {kUIVertexBlock, kUIFragmentBlock}, {kUIMainTex}};
// Differs from the plain program in the fragment stage's name alone; vertex stage, channels,
// blocks and texture are shared.
const VulkanPassProgram kVulkanUIClip = {"UIDefault_vert_plain", "UIDefaultClip_frag_plain", kUIChannels, {kUIVertexBlock, kUIFragmentBlock}, {kUIMainTex}};

constexpr float kBlendOne = 1.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;
constexpr float kCompareAlways = 8.0f;
}

ShaderFileData MakeUIDefaultShaderData()
{
    // Built from the inside out: each push_back below stores a copy, so a property, pass or
    // subshader must be complete before it is added, and later changes to the local would be lost.
    SerializedShader parsed;
    parsed.m_Name = kUIDefaultShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);

    SerializedPass pass;
    // The overlay state is the starting point; the lines below replace its depth test and its
    // first target's blend factors.
    pass.m_State = MakeOverlayPassState("Default");
    // Overlay drawing asks for always (8), the cameras' hand-over for less-or-equal (4).
    pass.m_State.zTest = MakeShaderValue(kCompareAlways);
    // The name comes after the value because the assignment above replaces the whole zTest, name
    // included.
    pass.m_State.zTest.name.InitFromName("kavri_GUIZTestMode");
    // Colour is weighted by source alpha: with additive blending, 0.8 at alpha 0.25 over 0.4 gives
    // 0.2 + 0.3 = 0.5.
    pass.m_State.rtBlend[0].srcBlend = MakeShaderValue(kBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend = MakeShaderValue(kBlendOneMinusSrcAlpha);
    // Alpha takes the source whole, so coverage adds up: 0.25 over 0.5 gives 0.25 + 0.375 = 0.625,
    // where the colour factors would give 0.4375.
    pass.m_State.rtBlend[0].srcBlendAlpha = MakeShaderValue(kBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha = MakeShaderValue(kBlendOneMinusSrcAlpha);
    SerializedSubShader subShader;
    subShader.m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc)),
        GetOrCreateShaderTagID(EngineString("Transparent", kMemTempAlloc)));
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    // The outer list has one entry for the single pass, the inner one its variants: the plain one
    // without keywords, then the clipping one with its keyword. The Vulkan programs are passed by
    // address and live as long as the program.
    return MakeGLSLShaderData(kUIDefaultShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kUIVertex, kUIFragment, 300, &kVulkanUIDefault},
            GLSLPassText{kUIVertex, kUIClipFragment, 300, &kVulkanUIClip, {"KAVRI_UI_CLIP_RECT"}}}});
}

void AppendUIShaderData(std::vector<ShaderFileData>& shaders)
{
    // Adds to the end, so entries the caller already has stay in place.
    shaders.push_back(MakeUIDefaultShaderData());
}
