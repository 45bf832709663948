// The lit shader's stored form: two passes over one vertex program.
#include "Tools/DataWriter/LitShader.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <string>

namespace
{
// Object-space positions and normals through the built-in matrices, and the view depth the fog
// reads; the main light's colour and direction from the built-in values.
const char* const kLitVertex =
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec3 vs_NORMAL0;\nout vec3 vs_POSITION0;\nout float vs_FOG0;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    vs_POSITION0 = world.xyz;\n"
    "    vs_NORMAL0 = hlslcc_mtx4x4kavri_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2].xyz * in_NORMAL0.z;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_FOG0 = gl_Position.w;\n"
    "}\n";
// The ambient of the base pass: the object's SH probe (the scene's ambient probe where no light
// probe applies) at the normal, linear, brought to the gamma space the project's scenes are drawn
// in (VulkanShaders/LitAmbient.glsl is the same).
const char* const kLitAmbient =
    "uniform vec4 kavri_SHAr;\nuniform vec4 kavri_SHAg;\nuniform vec4 kavri_SHAb;\n"
    "uniform vec4 kavri_SHBr;\nuniform vec4 kavri_SHBg;\nuniform vec4 kavri_SHBb;\nuniform vec4 kavri_SHC;\n"
    "float LinearToGamma(float v) {\n"
    "    if (v <= 0.0) return 0.0;\n"
    "    if (v <= 0.0031308) return 12.92 * v;\n"
    "    if (v < 1.0) return 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"
    "    if (v == 1.0) return 1.0;\n"
    "    return pow(v, 1.0 / 2.2);\n"
    "}\n"
    "vec3 ShadeAmbient(vec3 n) {\n"
    "    vec4 linear = vec4(n, 1.0);\n"
    "    vec3 sh = vec3(dot(kavri_SHAr, linear), dot(kavri_SHAg, linear), dot(kavri_SHAb, linear));\n"
    "    vec4 quadratic = n.xyzz * n.yzzx;\n"
    "    sh += vec3(dot(kavri_SHBr, quadratic), dot(kavri_SHBg, quadratic), dot(kavri_SHBb, quadratic));\n"
    "    sh += kavri_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "    return vec3(LinearToGamma(sh.r), LinearToGamma(sh.g), LinearToGamma(sh.b));\n"
    "}\n";
// The base pass: the main light by its angle plus the ambient; under "FOG_LINEAR" blended towards
// the fog colour by the view depth (1 at the fog start, 0 at its end).
const char* const kLitFragmentBody =
    "in vec3 vs_NORMAL0;\nin float vs_FOG0;\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 kavri_FogColor;\nuniform vec4 kavri_FogParams;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 n = normalize(vs_NORMAL0);\n"
    "    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
    "    vec3 color = _Color.rgb * _LightColor0.rgb * lambert + _Color.rgb * ShadeAmbient(n);\n"
    "#ifdef FOG_LINEAR\n"
    "    float fog = clamp(vs_FOG0 * kavri_FogParams.z + kavri_FogParams.w, 0.0, 1.0);\n"
    "    color = mix(kavri_FogColor.rgb, color, fog);\n"
    "#endif\n"
    "    SV_Target0 = vec4(color, 1.0);\n"
    "}\n";
// The same over what is behind: "_Color"'s alpha kept for the blend.
const char* const kTransparentFragment =
    "in vec3 vs_NORMAL0;\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    float lambert = max(dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz), 0.0);\n"
    "    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert + _Color.rgb * 0.2, _Color.a);\n"
    "}\n";
// One pixel light added: its colour, lit by the direction to its position, without attenuation.
const char* const kAddFragment =
    "in vec3 vs_NORMAL0;\nin vec3 vs_POSITION0;\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w);\n"
    "    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(dot(normalize(vs_NORMAL0), towards), 0.0), 1.0);\n"
    "}\n";

// The G-buffer of the deferred shading path: albedo, no specular colour, the world normal, and the
// ambient the lights add onto (2^-ambient in the encoded LDR lighting buffer, which the lights
// multiply).
const char* const kDeferredFragment =
    "in vec3 vs_NORMAL0;\nuniform vec4 _Color;\n"
    "layout(location = 0) out vec4 SV_Target0;\nlayout(location = 1) out vec4 SV_Target1;\n"
    "layout(location = 2) out vec4 SV_Target2;\nlayout(location = 3) out vec4 SV_Target3;\n"
    "void main() {\n"
    "    SV_Target0 = vec4(_Color.rgb, 1.0);\n"
    "    SV_Target1 = vec4(0.0);\n"
    "    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);\n"
    "    vec3 ambient = _Color.rgb * 0.2;\n"
    "#ifdef KAVRI_HDR_ON\n"
    "    SV_Target3 = vec4(ambient, 1.0);\n"
    "#else\n"
    "    SV_Target3 = vec4(exp2(-ambient), 1.0);\n"
    "#endif\n"
    "}\n";
// The legacy deferred path's base pass (the world normal, no specular power) and final pass: the
// light buffer at the fragment (2^-light in LDR; a smaller buffer, as the fake one, is read at its
// last texel) on the albedo, plus the ambient.
const char* const kPrePassBaseFragment =
    "in vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0); }\n";
const char* const kPrePassFinalFragment =
    "uniform vec4 _Color;\nuniform sampler2D _LightBuffer;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    ivec2 texel = min(ivec2(gl_FragCoord.xy), textureSize(_LightBuffer, 0) - 1);\n"
    "    vec3 light = texelFetch(_LightBuffer, texel, 0).rgb;\n"
    "#ifndef KAVRI_HDR_ON\n"
    "    light = -log2(light);\n"
    "#endif\n"
    "    SV_Target0 = vec4(_Color.rgb * (light + 0.2), 1.0);\n"
    "}\n";

// The shadowed form's vertex stage: the lit one's, with the clip position for the screen mask.
const char* const kShadowedVertex =
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec3 vs_NORMAL0;\nout vec3 vs_POSITION0;\nout vec4 vs_SCREEN0;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    vs_POSITION0 = world.xyz;\n"
    "    vs_NORMAL0 = hlslcc_mtx4x4kavri_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2].xyz * in_NORMAL0.z;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    vs_SCREEN0 = gl_Position;\n"
    "}\n";
// What the shadowed passes' fragments read and write.
const char* const kShadowedFragmentInputs =
    "in vec3 vs_NORMAL0;\nin vec3 vs_POSITION0;\nin vec4 vs_SCREEN0;\n"
    "uniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightShadowData;\n"
    "out vec4 SV_Target0;\n";
// The base pass around a shadow term: the lit part of the colour scaled by it.
std::string ShadowedFragment(const char* shadowTerm)
{
    return std::string(kShadowedFragmentInputs) +
        shadowTerm +
        "void main() {\n"
        "    float lambert = max(dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz), 0.0);\n"
        "    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert * Shadow() + _Color.rgb * 0.2, 1.0);\n"
        "}\n";
}
const char* const kNoShadow = "float Shadow() { return 1.0; }\n";
// The map's texture coordinates and depth of the fragment, compared by the sampler.
const char* const kDepthShadow =
    "precision highp sampler2DShadow;\nuniform sampler2DShadow _ShadowMapTexture;\nuniform vec4 hlslcc_mtx4x4kavri_WorldToShadow0[4];\n"
    "vec3 ShadowCoord() {\n"
    "    vec4 c = hlslcc_mtx4x4kavri_WorldToShadow0[0] * vs_POSITION0.x + hlslcc_mtx4x4kavri_WorldToShadow0[1] * vs_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_WorldToShadow0[2] * vs_POSITION0.z + hlslcc_mtx4x4kavri_WorldToShadow0[3];\n"
    "    return c.xyz / c.w;\n"
    "}\n";
const char* const kHardShadow =
    "float Shadow() { return mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, ShadowCoord())); }\n";
const char* const kSoftShadow =
    "uniform vec4 _ShadowOffsets0;\nuniform vec4 _ShadowOffsets1;\nuniform vec4 _ShadowOffsets2;\nuniform vec4 _ShadowOffsets3;\n"
    "float Shadow() {\n"
    "    vec3 c = ShadowCoord();\n"
    "    float s = texture(_ShadowMapTexture, c + vec3(_ShadowOffsets0.xy, 0.0)) + texture(_ShadowMapTexture, c + vec3(_ShadowOffsets1.xy, 0.0)) +\n"
    "        texture(_ShadowMapTexture, c + vec3(_ShadowOffsets2.xy, 0.0)) + texture(_ShadowMapTexture, c + vec3(_ShadowOffsets3.xy, 0.0));\n"
    "    return mix(_LightShadowData.x, 1.0, s * 0.25);\n"
    "}\n";
// The mask is drawn upright whatever way up the camera's projection renders: "_ProjectionParams.x"
// is -1 while it is flipped.
const char* const kScreenShadow =
    "uniform sampler2D _ShadowMapTexture;\nuniform vec4 _ProjectionParams;\n"
    "float Shadow() {\n"
    "    vec2 ndc = vs_SCREEN0.xy / vs_SCREEN0.w;\n"
    "    return texture(_ShadowMapTexture, vec2(ndc.x, ndc.y * _ProjectionParams.x) * 0.5 + 0.5).r;\n"
    "}\n";
// Depth only, pushed away from the light: along the normal by bias z, then in clip space by bias x.
const char* const kCasterVertex =
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\nuniform vec4 kavri_LightShadowBias;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    vec3 normal = normalize(hlslcc_mtx4x4kavri_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2].xyz * in_NORMAL0.z);\n"
    "    world.xyz -= normal * kavri_LightShadowBias.z;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "    gl_Position.z += kavri_LightShadowBias.x * gl_Position.w;\n"
    "}\n";
const char* const kCasterFragment = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(0.0); }\n";
// A point light's cube faces hold the distance from the light over its range, in every channel.
const char* const kCubeCasterVertex =
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "out vec3 vs_POSITION0;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    vs_POSITION0 = world.xyz;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "}\n";
const char* const kCubeCasterFragment =
    "in vec3 vs_POSITION0;\nuniform vec4 _LightPositionRange;\nout vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(length(vs_POSITION0 - _LightPositionRange.xyz) * _LightPositionRange.w); }\n";
// The additive pass of a pixel light, scaled by its cube shadow: the stored distance against the
// fragment's own, pulled in a little towards the light.
std::string ShadowedAddFragment(const char* shadowTerm)
{
    return std::string(kShadowedFragmentInputs) +
        shadowTerm +
        "void main() {\n"
        "    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w);\n"
        "    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(dot(normalize(vs_NORMAL0), towards), 0.0) * Shadow(), 1.0);\n"
        "}\n";
}
const char* const kCubeShadow =
    "uniform samplerCube _ShadowMapTexture;\nuniform vec4 _LightPositionRange;\n"
    "float Shadow() {\n"
    "    vec3 d = vs_POSITION0 - _LightPositionRange.xyz;\n"
    "    float stored = texture(_ShadowMapTexture, d).r;\n"
    "    return stored < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;\n"
    "}\n";
// A point light with a cube cookie ("POINT_COOKIE"): the cube shadow times the cookie's alpha
// along the fragment's direction in the light's space ("kavri_WorldToLight").
const char* const kCubeCookieShadow =
    "uniform samplerCube _ShadowMapTexture;\nuniform vec4 _LightPositionRange;\nuniform samplerCube _LightTexture0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_WorldToLight[4];\n"
    "float Shadow() {\n"
    "    vec3 d = vs_POSITION0 - _LightPositionRange.xyz;\n"
    "    float stored = texture(_ShadowMapTexture, d).r;\n"
    "    float shadow = stored < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;\n"
    "    vec4 l = hlslcc_mtx4x4kavri_WorldToLight[0] * vs_POSITION0.x + hlslcc_mtx4x4kavri_WorldToLight[1] * vs_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_WorldToLight[2] * vs_POSITION0.z + hlslcc_mtx4x4kavri_WorldToLight[3];\n"
    "    return shadow * texture(_LightTexture0, l.xyz).w;\n"
    "}\n";

// The Vulkan forms (VulkanShaders/Lit*): the vertex stage's block at binding 0, the fragment
// stage's at 1, both in set 0; positions and normals.
const VulkanProgramBuffer kVulkanVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
const VulkanProgramBuffer kVulkanFragmentBlock = {"FragmentGlobals", 48, VulkanBindingWord(0, 1, 2),
    {{"_Color", 0, 4}, {"_LightColor0", 16, 4}, {"_WorldSpaceLightPos0", 32, 4}}};
// The base pass adds the SH probe's seven vectors, its fog variant the fog colour and parameters.
const VulkanProgramBuffer kVulkanBaseBlock = {"FragmentGlobals", 160, VulkanBindingWord(0, 1, 2),
    {{"_Color", 0, 4}, {"_LightColor0", 16, 4}, {"_WorldSpaceLightPos0", 32, 4}, {"kavri_SHAr", 48, 4}, {"kavri_SHAg", 64, 4},
        {"kavri_SHAb", 80, 4}, {"kavri_SHBr", 96, 4}, {"kavri_SHBg", 112, 4}, {"kavri_SHBb", 128, 4}, {"kavri_SHC", 144, 4}}};
const VulkanProgramBuffer kVulkanBaseFogBlock = {"FragmentGlobals", 192, VulkanBindingWord(0, 1, 2),
    {{"_Color", 0, 4}, {"_LightColor0", 16, 4}, {"_WorldSpaceLightPos0", 32, 4}, {"kavri_SHAr", 48, 4}, {"kavri_SHAg", 64, 4},
        {"kavri_SHAb", 80, 4}, {"kavri_SHBr", 96, 4}, {"kavri_SHBg", 112, 4}, {"kavri_SHBb", 128, 4}, {"kavri_SHC", 144, 4},
        {"kavri_FogColor", 160, 4}, {"kavri_FogParams", 176, 4}}};
const VulkanPassProgram kVulkanBase = {"Lit_vert_plain", "Lit_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanBaseBlock}, {}};
const VulkanPassProgram kVulkanBaseFog = {"Lit_vert_plain", "LitFog_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanBaseFogBlock}, {}};
const VulkanPassProgram kVulkanAdd = {"Lit_vert_plain", "LitAdd_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanFragmentBlock}, {}};
// The deferred passes read "_Color" alone; the final pass also the light buffer.
const VulkanProgramBuffer kVulkanColorBlock = {"FragmentGlobals", 16, VulkanBindingWord(0, 1, 2), {{"_Color", 0, 4}}};
const VulkanPassProgram kVulkanDeferred = {"Lit_vert_plain", "LitDeferred_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanColorBlock}, {}};
const VulkanPassProgram kVulkanDeferredHDR = {"Lit_vert_plain", "LitDeferredHDR_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanColorBlock}, {}};
const VulkanPassProgram kVulkanPrePassBase = {"Lit_vert_plain", "LitPrePassBase_frag_plain", 0b11u, {kVulkanVertexBlock}, {}};
const VulkanProgramTexture kVulkanLightBuffer = {"_LightBuffer", VulkanBindingWord(0, 2, 2), kTexDim2D};
const VulkanPassProgram kVulkanPrePassFinal = {"Lit_vert_plain", "LitPrePassFinal_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanColorBlock},
    {kVulkanLightBuffer}};
const VulkanPassProgram kVulkanPrePassFinalHDR = {"Lit_vert_plain", "LitPrePassFinalHDR_frag_plain", 0b11u, {kVulkanVertexBlock, kVulkanColorBlock},
    {kVulkanLightBuffer}};

// The shadowed form's (VulkanShaders/ShadowedLit*, ShadowCaster*): one fragment block layout for
// every receiving variant, the shadow map or mask at binding 2.
const VulkanProgramBuffer kVulkanShadowedBlock = {"FragmentGlobals", 224, VulkanBindingWord(0, 1, 2),
    {{"_Color", 0, 4}, {"_LightColor0", 16, 4}, {"_WorldSpaceLightPos0", 32, 4}, {"_LightShadowData", 48, 4}, {"_ShadowOffsets0", 64, 4},
        {"_ShadowOffsets1", 80, 4}, {"_ShadowOffsets2", 96, 4}, {"_ShadowOffsets3", 112, 4}, {"_ProjectionParams", 128, 4},
        {"_LightPositionRange", 144, 4}, {"kavri_WorldToShadow0", 160, 4, 4}}};
VulkanPassProgram ShadowedVulkanProgram(const char* fragment, int32_t mapDimension)
{
    VulkanPassProgram program = {"ShadowedLit_vert_plain", fragment, 0b11u, {kVulkanVertexBlock, kVulkanShadowedBlock}, {}};
    if (mapDimension != 0)
        program.textures.push_back({"_ShadowMapTexture", VulkanBindingWord(0, 2, 2), mapDimension});
    return program;
}
const VulkanPassProgram kVulkanShadowedPlain = ShadowedVulkanProgram("ShadowedLit_frag_plain", 0);
const VulkanPassProgram kVulkanShadowedHard = ShadowedVulkanProgram("ShadowedLitHard_frag_plain", kTexDim2D);
const VulkanPassProgram kVulkanShadowedSoft = ShadowedVulkanProgram("ShadowedLitSoft_frag_plain", kTexDim2D);
const VulkanPassProgram kVulkanShadowedScreen = ShadowedVulkanProgram("ShadowedLitScreen_frag_plain", kTexDim2D);
const VulkanPassProgram kVulkanShadowedAdd = ShadowedVulkanProgram("ShadowedLitAdd_frag_plain", 0);
const VulkanPassProgram kVulkanShadowedAddCube = ShadowedVulkanProgram("ShadowedLitAddCube_frag_plain", kTexDimCube);
// The cookie variant's block adds the light's matrix after the shared layout; the cookie at binding 3.
const VulkanPassProgram kVulkanShadowedAddCubeCookie = [] {
    VulkanPassProgram program = ShadowedVulkanProgram("ShadowedLitAddCubeCookie_frag_plain", kTexDimCube);
    VulkanProgramBuffer& block = program.buffers[1];
    block.size = 288;
    block.values.push_back({"kavri_WorldToLight", 224, 4, 4});
    program.textures.push_back({"_LightTexture0", VulkanBindingWord(0, 3, 2), kTexDimCube});
    return program;
}();
const VulkanPassProgram kVulkanCaster = {"ShadowCaster_vert_plain", "ShadowCaster_frag_plain", 0b11u,
    {{"VertexGlobals", 144, VulkanBindingWord(0, 0, 1),
        {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}, {"kavri_LightShadowBias", 128, 4}}}},
    {}};
const VulkanPassProgram kVulkanCubeCaster = {"ShadowCasterCube_vert_plain", "ShadowCasterCube_frag_plain", 0b1u,
    {{"VertexGlobals", 128, VulkanBindingWord(0, 0, 1), {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}},
        {"FragmentGlobals", 16, VulkanBindingWord(0, 1, 2), {{"_LightPositionRange", 0, 4}}}},
    {}};

void SetLightMode(SerializedTagMap& map, const char* mode)
{
    map.tags[GetOrCreateShaderTagID(EngineString("LIGHTMODE", kMemTempAlloc))] = GetOrCreateShaderTagID(EngineString(mode, kMemTempAlloc));
}
} // namespace

namespace
{
enum : int32_t
{
    kBlendOne = 1,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcAlpha = 10,
};

SerializedShader MakeLitParsedForm(const char* name, bool transparent)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedProperty color = MakeShaderProperty("_Color", kSerializedPropertyColor);
    color.m_Description = "Color";
    for (float& value : color.m_DefValue)
        value = 1.0f;
    parsed.m_PropInfo.m_Props.push_back(color);
    SerializedPass pass;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp.val = 8.0f;
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.zTest = MakeShaderValue(4.0f);
    pass.m_State.zWrite = MakeShaderValue(transparent ? 0.0f : 1.0f);
    pass.m_State.culling = MakeShaderValue(2.0f);
    if (transparent)
    {
        pass.m_State.rtBlend[0].srcBlend = MakeShaderValue(float(kBlendSrcAlpha));
        pass.m_State.rtBlend[0].destBlend = MakeShaderValue(float(kBlendOneMinusSrcAlpha));
    }
    SetLightMode(pass.m_State.m_Tags, "FORWARDBASE");
    SetLightMode(pass.m_Tags, "FORWARDBASE");
    SerializedSubShader subShader;
    if (transparent)
        subShader.m_Tags.tags[GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc))] =
            GetOrCreateShaderTagID(EngineString("Transparent", kMemTempAlloc));
    subShader.m_Passes.push_back(pass);
    pass.m_State.m_Name = "FORWARDADD";
    pass.m_State.zWrite = MakeShaderValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = MakeShaderValue(float(transparent ? kBlendSrcAlpha : kBlendOne));
    pass.m_State.rtBlend[0].destBlend = MakeShaderValue(float(kBlendOne));
    SetLightMode(pass.m_State.m_Tags, "FORWARDADD");
    SetLightMode(pass.m_Tags, "FORWARDADD");
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return parsed;
}
} // namespace

ShaderFileData MakeLitShaderData(const char* name)
{
    SerializedShader parsed = MakeLitParsedForm(name, false);
    SerializedSubShader& subShader = parsed.m_SubShaders[0];
    // The deferred paths' passes after the forward ones: opaque, depth tested and written.
    SerializedPass pass = subShader.m_Passes[0];
    for (const char* mode : {"DEFERRED", "PREPASSBASE", "PREPASSFINAL"})
    {
        pass.m_State.m_Name = mode;
        pass.m_State.m_Tags.tags.clear();
        pass.m_Tags.tags.clear();
        SetLightMode(pass.m_State.m_Tags, mode);
        SetLightMode(pass.m_Tags, mode);
        subShader.m_Passes.push_back(pass);
    }
    static const std::string deferredHDR = std::string("#define KAVRI_HDR_ON 1\n") + kDeferredFragment;
    static const std::string finalHDR = std::string("#define KAVRI_HDR_ON 1\n") + kPrePassFinalFragment;
    static const std::string base = std::string(kLitAmbient) + kLitFragmentBody;
    static const std::string baseFog = std::string("#define FOG_LINEAR 1\n") + kLitAmbient + kLitFragmentBody;
    const std::vector<std::vector<GLSLPassText>> passes = {
        {GLSLPassText{kLitVertex, base.c_str(), 300, &kVulkanBase}, GLSLPassText{kLitVertex, baseFog.c_str(), 300, &kVulkanBaseFog, {"FOG_LINEAR"}}},
        {GLSLPassText{kLitVertex, kAddFragment, 300, &kVulkanAdd}},
        {GLSLPassText{kLitVertex, kDeferredFragment, 300, &kVulkanDeferred}, GLSLPassText{kLitVertex, deferredHDR.c_str(), 300, &kVulkanDeferredHDR, {"KAVRI_HDR_ON"}}},
        {GLSLPassText{kLitVertex, kPrePassBaseFragment, 300, &kVulkanPrePassBase}},
        {GLSLPassText{kLitVertex, kPrePassFinalFragment, 300, &kVulkanPrePassFinal},
            GLSLPassText{kLitVertex, finalHDR.c_str(), 300, &kVulkanPrePassFinalHDR, {"KAVRI_HDR_ON"}}}};
    return MakeGLSLShaderData(name, std::move(parsed), passes);
}

ShaderFileData MakeTransparentLitShaderData(const char* name)
{
    return MakeGLSLShaderData(name, MakeLitParsedForm(name, true),
        {GLSLPassText{kLitVertex, kTransparentFragment, 300, nullptr}, GLSLPassText{kLitVertex, kAddFragment, 300, nullptr}});
}

ShaderFileData MakeShadowedLitShaderData(const char* name)
{
    SerializedShader parsed = MakeLitParsedForm(name, false);
    SerializedSubShader& subShader = parsed.m_SubShaders[0];
    // The base and additive passes, then the caster (colour written for a point light's faces).
    const SerializedPass base = subShader.m_Passes[0];
    SerializedPass caster = base;
    caster.m_State.m_Name = "SHADOWCASTER";
    caster.m_State.culling = MakeShaderValue(2.0f);
    caster.m_State.m_Tags.tags.clear();
    caster.m_Tags.tags.clear();
    SetLightMode(caster.m_State.m_Tags, "SHADOWCASTER");
    SetLightMode(caster.m_Tags, "SHADOWCASTER");
    subShader.m_Passes.push_back(caster);
    static const std::string plain = ShadowedFragment(kNoShadow);
    static const std::string hard = ShadowedFragment((std::string(kDepthShadow) + kHardShadow).c_str());
    static const std::string soft = ShadowedFragment((std::string(kDepthShadow) + kSoftShadow).c_str());
    static const std::string screen = ShadowedFragment(kScreenShadow);
    static const std::string add = ShadowedAddFragment(kNoShadow);
    static const std::string addCube = ShadowedAddFragment(kCubeShadow);
    static const std::string addCubeCookie = ShadowedAddFragment(kCubeCookieShadow);
    const std::vector<std::vector<GLSLPassText>> passes = {
        {GLSLPassText{kShadowedVertex, plain.c_str(), 300, &kVulkanShadowedPlain, {}},
            GLSLPassText{kShadowedVertex, hard.c_str(), 300, &kVulkanShadowedHard, {"SHADOWS_DEPTH"}},
            GLSLPassText{kShadowedVertex, soft.c_str(), 300, &kVulkanShadowedSoft, {"SHADOWS_DEPTH", "SHADOWS_SOFT"}},
            GLSLPassText{kShadowedVertex, screen.c_str(), 300, &kVulkanShadowedScreen, {"SHADOWS_SCREEN"}}},
        {GLSLPassText{kShadowedVertex, add.c_str(), 300, &kVulkanShadowedAdd, {}},
            GLSLPassText{kShadowedVertex, addCube.c_str(), 300, &kVulkanShadowedAddCube, {"SHADOWS_CUBE"}},
            GLSLPassText{kShadowedVertex, addCubeCookie.c_str(), 300, &kVulkanShadowedAddCubeCookie, {"POINT_COOKIE", "SHADOWS_CUBE"}}},
        {GLSLPassText{kCasterVertex, kCasterFragment, 300, &kVulkanCaster, {}},
            GLSLPassText{kCubeCasterVertex, kCubeCasterFragment, 300, &kVulkanCubeCaster, {"SHADOWS_CUBE"}}}};
    return MakeGLSLShaderData(name, std::move(parsed), passes);
}
