// The default sprite shader's stored form.
#include "Tools/DataWriter/SpriteShaders.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Builds the stored forms of two textured shaders, each with one subshader holding one pass in the
// Transparent queue. Each Make function fills the parsed form first (properties, pass state,
// tags), then moves it into MakeGLSLShaderData with the GLSL texts and the Vulkan program for that
// pass. Both passes start from MakeOverlayPassState and override it: the default shader sets blend
// factors, the mask turns colour writes off. A uniform's name must agree between the GLSL text,
// the Vulkan block and any property that sets it.
const char kSpriteVertex[] =
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "uniform vec4 _Flip;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    vec2 local = in_POSITION0.xy * _Flip.xy;\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * local.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * local.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n";

// The tints multiply alpha as well as colour: texel alpha 0.5, vertex alpha 0.5 and renderer alpha
// 1 give 0.25. Colour is not multiplied by alpha here; the pass's blend factors do that.
const char kSpriteFragment[] =
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _RendererColor;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _RendererColor;\n"
    "}\n";

// Position, the vertex colour (the renderer's colour, written by the sprite draws) and the first
// texture coordinate.
constexpr uint32_t kSpriteChannels = (1u << 0) | (1u << 2) | (1u << 3);
// Masks write only the stencil: position and the first texture coordinate.
constexpr uint32_t kSpriteMaskChannels = (1u << 0) | (1u << 3);
// Two 4x4 float matrices take 64 bytes each, so _Flip starts at 128 and its 16 bytes bring the
// block to 144.
const VulkanProgramBuffer kSpriteVertexBlock = {"VertexGlobals", 144, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}, {"_Flip", 128, 4}}};
const VulkanProgramBuffer kSpriteFragmentBlock = {"FragmentGlobals", 16, VulkanBindingWord(0, 1, 2), {{"_RendererColor", 0, 4}}};
const VulkanProgramTexture kSpriteMainTex = {"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D};
// The channel mask is 1 + 4 + 8 = 13, one bit for each of the three inputs the vertex text
// declares. An input added there needs its bit here.
const VulkanPassProgram kVulkanSpritesDefault = {"SpritesDefault_vert_plain", "SpritesDefault_frag_plain", kSpriteChannels,
    {kSpriteVertexBlock, kSpriteFragmentBlock}, {kSpriteMainTex}};

}

// Stays outside the unnamed namespaces because the header declares it extern, which also gives
// this const array external linkage. It takes no colour or flip, so other users need not supply
// them.
const char kSpritesMaskVertexGLSL[] =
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

namespace
{
// The comparison is strict: with _Cutoff at 0.5, alpha 0.5 is kept and 0.49 is discarded. A
// discarded fragment updates no buffer, which is how the texture's shape reaches the stencil. The
// colour output itself is masked off by the pass state.
const char kMaskFragment[] =
    "uniform sampler2D _MainTex;\n"
    "uniform float _Cutoff;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec4 texel = texture(_MainTex, vs_TEXCOORD0);\n"
    "    if (texel.a < _Cutoff) discard;\n"
    "    SV_Target0 = texel;\n"
    "}\n";

const VulkanProgramBuffer kMaskVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
// The single float uses the first 4 of the block's 16 bytes.
const VulkanProgramBuffer kMaskFragmentBlock = {"FragmentGlobals", 16, VulkanBindingWord(0, 1, 2), {{"_Cutoff", 0, 1}}};
const VulkanPassProgram kVulkanSpritesMask = {"SpritesMask_vert_plain", "SpritesMask_frag_plain", kSpriteMaskChannels,
    {kMaskVertexBlock, kMaskFragmentBlock}, {kSpriteMainTex}};

// State codes are kept as floats because they go straight into MakeShaderValue.
constexpr float kBlendOne = 1.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;
constexpr float kCompareLessEqual = 4.0f;
}

ShaderFileData MakeSpritesDefaultShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = kSpritesDefaultShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    // A white texel is 1 in each channel, so with this default the fragment result is just the
    // product of the two tints.
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);
    // Sprite renderers set their colour and flip per draw; any other renderer drawing with this
    // shader (a sprite shape's mesh renderer) draws untinted and unflipped.
    SerializedProperty rendererColor = MakeShaderProperty("_RendererColor", kSerializedPropertyColor);
    SerializedProperty flip = MakeShaderProperty("_Flip", kSerializedPropertyVector);
    // The loop goes through pointers so that it changes the two locals themselves. Their values
    // must be set before push_back, which stores a copy; four ones mean no tint and no mirroring.
    for (SerializedProperty* property : {&rendererColor, &flip})
    {
        for (float& value : property->m_DefValue)
            value = 1.0f;
        parsed.m_PropInfo.m_Props.push_back(*property);
    }

    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Default");
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    pass.m_State.rtBlend[0].srcBlend = MakeShaderValue(kBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend = MakeShaderValue(kBlendOneMinusSrcAlpha);
    // Alpha takes its source factor as one, unlike colour. Source alpha 0.5 over stored alpha 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75; the colour's source factor would give 0.25 + 0.25 = 0.5.
    pass.m_State.rtBlend[0].srcBlendAlpha = MakeShaderValue(kBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha = MakeShaderValue(kBlendOneMinusSrcAlpha);
    SerializedSubShader subShader;
    subShader.m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc)),
        GetOrCreateShaderTagID(EngineString("Transparent", kMemTempAlloc)));
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return MakeGLSLShaderData(kSpritesDefaultShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kSpriteVertex, kSpriteFragment, 300, &kVulkanSpritesDefault}}});
}

ShaderFileData MakeSpritesMaskShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = kSpritesMaskShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);

    // Only the stencil is written (the mask's nodes set its state); neither colour nor depth.
    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Mask");
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    // A zero mask writes no colour channel, so this pass sets no blend factors. The depth test
    // above still applies.
    pass.m_State.rtBlend[0].colMask = MakeShaderValue(0.0f);
    SerializedSubShader subShader;
    subShader.m_Tags.tags.emplace(GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc)),
        GetOrCreateShaderTagID(EngineString("Transparent", kMemTempAlloc)));
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return MakeGLSLShaderData(kSpritesMaskShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kSpritesMaskVertexGLSL, kMaskFragment, 300, &kVulkanSpritesMask}}});
}
