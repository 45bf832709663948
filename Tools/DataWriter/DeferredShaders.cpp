// The deferred paths' hidden shaders and the motion-vector shader: GLSL, parsed forms, variants.
#include "Tools/DataWriter/DeferredShaders.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

const char kDeferredShadingShaderName[] = "Hidden/Internal-DeferredShading";
const char kDeferredReflectionsShaderName[] = "Hidden/Internal-DeferredReflections";
const char kPrePassLightingShaderName[] = "Hidden/Internal-PrePassLighting";
const char kMotionVectorsShaderName[] = "Hidden/Internal-MotionVectors";
const char kStencilWriteShaderName[] = "Hidden/Internal-StencilWrite";
const char kCombineDepthNormalsShaderName[] = "Hidden/Internal-CombineDepthNormals";

namespace
{
// Blend factors, compare functions, stencil operations and cull modes as the pass state stores them.
constexpr float kFactorZero = 0.0f, kFactorOne = 1.0f, kFactorDstColor = 2.0f;
constexpr float kCompareEqual = 3.0f, kCompareLessEqual = 4.0f, kCompareAlways = 8.0f;
constexpr float kCullBack = 2.0f;

#define KAVRI_APPLY_MATRIX "vec4 Apply(vec4 m[4], vec4 p) { return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w; }\n"

// Light volumes are placed by the object matrix; a quad lies in the unit square of its orthographic
// projection and carries the world position of its viewport point as its normal. Either way the
// fragment gets the ray from the camera to the point it lies on.
const char kLightVertex[] =
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "uniform vec4 _WorldSpaceCameraPos;\nuniform float _LightAsQuad;\n"
    "out vec3 vs_TEXCOORD0;\n" KAVRI_APPLY_MATRIX
    "void main() {\n"
    "    vec4 world = Apply(hlslcc_mtx4x4kavri_ObjectToWorld, vec4(in_POSITION0.xyz, 1.0));\n"
    "    gl_Position = Apply(hlslcc_mtx4x4kavri_MatrixVP, mix(world, vec4(in_POSITION0.xyz, 1.0), _LightAsQuad));\n"
    "    vs_TEXCOORD0 = mix(world.xyz, in_NORMAL0, _LightAsQuad) - _WorldSpaceCameraPos.xyz;\n"
    "}\n";

// A quad in the unit square with the world positions of its viewport points as normals.
const char kQuadRayVertex[] =
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\nuniform vec4 _WorldSpaceCameraPos;\n"
    "out vec3 vs_TEXCOORD0;\n" KAVRI_APPLY_MATRIX
    "void main() {\n"
    "    gl_Position = Apply(hlslcc_mtx4x4kavri_MatrixVP, vec4(in_POSITION0.xyz, 1.0));\n"
    "    vs_TEXCOORD0 = in_NORMAL0 - _WorldSpaceCameraPos.xyz;\n"
    "}\n";

// Full-target quads of blits: only view and projection apply (the object matrix is whatever the
// last draw left).
const char kScreenQuadVertex[] =
    "in vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n" KAVRI_APPLY_MATRIX
    "void main() { gl_Position = Apply(hlslcc_mtx4x4kavri_MatrixVP, vec4(in_POSITION0.xyz, 1.0)); }\n";

// The object's position through its matrix, for passes the caller gives every state.
const char kObjectVertex[] =
    "in vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n" KAVRI_APPLY_MATRIX
    "void main() { gl_Position = Apply(hlslcc_mtx4x4kavri_MatrixVP, Apply(hlslcc_mtx4x4kavri_ObjectToWorld, vec4(in_POSITION0.xyz, 1.0))); }\n";

// The depth texture's point on the fragment's ray: its eye depth over the ray's own (the camera's
// world-to-camera matrix looks down +z).
const char kWorldPositionHead[] =
    "uniform sampler2D _CameraDepthTexture;\nuniform vec4 _ZBufferParams;\nuniform vec4 _WorldSpaceCameraPos;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_WorldToCamera[4];\nin vec3 vs_TEXCOORD0;\n" KAVRI_APPLY_MATRIX
    "vec3 WorldPosition(ivec2 texel) {\n"
    "    float depth = texelFetch(_CameraDepthTexture, texel, 0).r;\n"
    "    vec3 forward = vec3(hlslcc_mtx4x4kavri_WorldToCamera[0].z, hlslcc_mtx4x4kavri_WorldToCamera[1].z, hlslcc_mtx4x4kavri_WorldToCamera[2].z);\n"
    "    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);\n"
    "    return _WorldSpaceCameraPos.xyz + vs_TEXCOORD0 * (eye / dot(vs_TEXCOORD0, forward));\n"
    "}\n";

// The light's direction and attenuation at a world position, by its type keyword: the attenuation
// texture (an alpha texture) by the squared distance over the squared range, the cookie through the light's space
// (a spot's only in front of it), the shadow by the screen-space mask, the spot's map (four taps
// "_ShadowOffsets0".."3" apart with SHADOWS_SOFT) or the point light's cube of distances over
// "_LightPositionRange".w, pulled in a little towards the light.
const char kLightAttenuation[] =
    "uniform vec4 _LightPos;\nuniform vec4 _LightDir;\nuniform vec4 _LightColor;\nuniform sampler2D _LightTextureB0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_WorldToLight[4];\n"
    "#if defined(POINT_COOKIE)\nuniform samplerCube _LightTexture0;\n#elif !defined(POINT)\nuniform sampler2D _LightTexture0;\n#endif\n"
    "float Attenuation(vec3 world, out vec3 toLight) {\n"
    "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
    "    toLight = -_LightDir.xyz;\n"
    "#if defined(DIRECTIONAL_COOKIE)\n"
    "    return texture(_LightTexture0, Apply(hlslcc_mtx4x4kavri_WorldToLight, vec4(world, 1.0)).xy).w;\n"
    "#else\n"
    "    return 1.0;\n"
    "#endif\n"
    "#else\n"
    "    vec3 d = _LightPos.xyz - world;\n"
    "    toLight = normalize(d);\n"
    "    float atten = texture(_LightTextureB0, vec2(dot(d, d) * _LightPos.w, 0.5)).a;\n"
    "#if defined(SPOT)\n"
    "    vec4 cookie = Apply(hlslcc_mtx4x4kavri_WorldToLight, vec4(world, 1.0));\n"
    "    atten *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0;\n"
    "#elif defined(POINT_COOKIE)\n"
    "    atten *= texture(_LightTexture0, Apply(hlslcc_mtx4x4kavri_WorldToLight, vec4(world, 1.0)).xyz).w;\n"
    "#endif\n"
    "    return atten;\n"
    "#endif\n"
    "}\n"
    "#if defined(SHADOWS_SCREEN)\n"
    "uniform sampler2D _ShadowMapTexture;\n"
    "float Shadow(vec3 world, ivec2 texel) { return texelFetch(_ShadowMapTexture, texel, 0).r; }\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "precision highp sampler2DShadow;\nuniform sampler2DShadow _ShadowMapTexture;\nuniform vec4 _LightShadowData;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_WorldToShadow0[4];\n"
    "#if defined(SHADOWS_SOFT)\n"
    "uniform vec4 _ShadowOffsets0;\nuniform vec4 _ShadowOffsets1;\nuniform vec4 _ShadowOffsets2;\nuniform vec4 _ShadowOffsets3;\n"
    "float Shadow(vec3 world, ivec2 texel) {\n"
    "    vec4 c = Apply(hlslcc_mtx4x4kavri_WorldToShadow0, vec4(world, 1.0));\n"
    "    vec3 p = c.xyz / c.w;\n"
    "    float s = texture(_ShadowMapTexture, p + vec3(_ShadowOffsets0.xy, 0.0)) + texture(_ShadowMapTexture, p + vec3(_ShadowOffsets1.xy, 0.0)) +\n"
    "        texture(_ShadowMapTexture, p + vec3(_ShadowOffsets2.xy, 0.0)) + texture(_ShadowMapTexture, p + vec3(_ShadowOffsets3.xy, 0.0));\n"
    "    return mix(_LightShadowData.x, 1.0, s * 0.25);\n"
    "}\n"
    "#else\n"
    "float Shadow(vec3 world, ivec2 texel) {\n"
    "    vec4 c = Apply(hlslcc_mtx4x4kavri_WorldToShadow0, vec4(world, 1.0));\n"
    "    return mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c.xyz / c.w));\n"
    "}\n"
    "#endif\n"
    "#elif defined(SHADOWS_CUBE)\n"
    "uniform samplerCube _ShadowMapTexture;\nuniform vec4 _LightShadowData;\nuniform vec4 _LightPositionRange;\n"
    "float Shadow(vec3 world, ivec2 texel) {\n"
    "    vec3 d = world - _LightPositionRange.xyz;\n"
    "    return texture(_ShadowMapTexture, d).r < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;\n"
    "}\n"
    "#else\n"
    "float Shadow(vec3 world, ivec2 texel) { return 1.0; }\n"
    "#endif\n";

// The deferred light: the G-buffer's albedo lit; 2^-light multiplied into the LDR buffer (the
// blend is then (2, 0)), the light itself added to an HDR target.
const char kDeferredLightMain[] =
    "uniform sampler2D _CameraGBufferTexture0;\nuniform sampler2D _CameraGBufferTexture2;\nuniform float _SrcBlend;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    ivec2 texel = ivec2(gl_FragCoord.xy);\n"
    "    vec3 world = WorldPosition(texel);\n"
    "    vec3 toLight;\n"
    "    float atten = Attenuation(world, toLight) * Shadow(world, texel);\n"
    "    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0);\n"
    "    vec3 light = _LightColor.rgb * texelFetch(_CameraGBufferTexture0, texel, 0).rgb * (max(dot(normal, toLight), 0.0) * atten);\n"
    "    SV_Target0 = _SrcBlend == 2.0 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);\n"
    "}\n";

// The legacy light: the light alone (the final pass multiplies the albedo), 2^-light with
// ENCODE_LDR (multiplied into the buffer cleared white), else added.
const char kPrePassLightMain[] =
    "uniform sampler2D _CameraNormalsTexture;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    ivec2 texel = ivec2(gl_FragCoord.xy);\n"
    "    vec3 world = WorldPosition(texel);\n"
    "    vec3 toLight;\n"
    "    float atten = Attenuation(world, toLight) * Shadow(world, texel);\n"
    "    vec3 normal = normalize(texelFetch(_CameraNormalsTexture, texel, 0).xyz * 2.0 - 1.0);\n"
    "    vec3 light = _LightColor.rgb * (max(dot(normal, toLight), 0.0) * atten);\n"
    "#ifdef ENCODE_LDR\n"
    "    SV_Target0 = vec4(exp2(-light), 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(light, 0.0);\n"
    "#endif\n"
    "}\n";

// The LDR lighting buffer decoded into the camera target.
const char kDeferredFinalFragment[] =
    "uniform sampler2D _LightBuffer;\nout vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(-log2(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb), 1.0); }\n";

// The probe's reflection of the view ray, box-projected when the probe asks for it, at the
// smoothness's mip, scaled by the specular colour; its weight fades over the blend distance
// outside its box (the default reflection's box is infinite).
const char kReflectionFragment[] =
    "uniform sampler2D _CameraGBufferTexture1;\nuniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube kavri_SpecCube0;\n"
    "uniform vec4 kavri_SpecCube0_HDR;\nuniform vec4 kavri_SpecCube0_BoxMin;\nuniform vec4 kavri_SpecCube0_BoxMax;\n"
    "uniform vec4 kavri_SpecCube0_ProbePosition;\nuniform vec4 kavri_SpecCube1_ProbePosition;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    ivec2 texel = ivec2(gl_FragCoord.xy);\n"
    "    vec3 world = WorldPosition(texel);\n"
    "    vec4 specular = texelFetch(_CameraGBufferTexture1, texel, 0);\n"
    "    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0);\n"
    "    vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);\n"
    "    if (kavri_SpecCube0_ProbePosition.w > 0.0) {\n"
    "        vec3 exit = mix(kavri_SpecCube0_BoxMin.xyz, kavri_SpecCube0_BoxMax.xyz, step(0.0, direction));\n"
    "        vec3 t = (exit - world) / direction;\n"
    "        direction = world + direction * min(min(t.x, t.y), t.z) - kavri_SpecCube0_ProbePosition.xyz;\n"
    "    }\n"
    "    vec4 probe = textureLod(kavri_SpecCube0, direction, (1.0 - specular.a) * 6.0);\n"
    "    float scale = kavri_SpecCube0_HDR.x * (kavri_SpecCube0_HDR.w == 1.0 ? pow(probe.a, kavri_SpecCube0_HDR.y) : 1.0);\n"
    "    vec3 outside = max(max(kavri_SpecCube0_BoxMin.xyz - world, world - kavri_SpecCube0_BoxMax.xyz), vec3(0.0));\n"
    "    float weight = clamp(1.0 - length(outside) / kavri_SpecCube1_ProbePosition.w, 0.0, 1.0);\n"
    "    SV_Target0 = vec4(probe.rgb * scale * specular.rgb, weight);\n"
    "}\n";

// The reflections onto the lighting target, encoded as the lights are.
const char kReflectionCompositeFragment[] =
    "uniform sampler2D _CameraReflectionsTexture;\nuniform float _SrcBlend;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 reflection = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "    SV_Target0 = _SrcBlend == 2.0 ? vec4(exp2(-reflection), 1.0) : vec4(reflection, 0.0);\n"
    "}\n";

// An object's motion: its position now through the non-jittered view-projection against last
// frame's position through last frame's matrices (no vertex channel here holds a skinned mesh's
// last positions, so "_HasLastPositionData" only decides that the object is drawn).
const char kObjectMotionVertex[] =
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];\nuniform vec4 hlslcc_mtx4x4_PreviousVP[4];\nuniform vec4 hlslcc_mtx4x4_PreviousM[4];\n"
    "uniform float _MotionVectorDepthBias;\n"
    "out vec4 vs_TEXCOORD0;\nout vec4 vs_TEXCOORD1;\n" KAVRI_APPLY_MATRIX
    "void main() {\n"
    "    vec4 world = Apply(hlslcc_mtx4x4kavri_ObjectToWorld, vec4(in_POSITION0.xyz, 1.0));\n"
    "    gl_Position = Apply(hlslcc_mtx4x4kavri_MatrixVP, world);\n"
    "    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;\n"
    "    vs_TEXCOORD0 = Apply(hlslcc_mtx4x4_NonJitteredVP, world);\n"
    "    vs_TEXCOORD1 = Apply(hlslcc_mtx4x4_PreviousVP, Apply(hlslcc_mtx4x4_PreviousM, vec4(in_POSITION0.xyz, 1.0)));\n"
    "}\n";
const char kObjectMotionFragment[] =
    "uniform float _ForceNoMotion;\nin vec4 vs_TEXCOORD0;\nin vec4 vs_TEXCOORD1;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec2 motion = (vs_TEXCOORD0.xy / vs_TEXCOORD0.w - vs_TEXCOORD1.xy / vs_TEXCOORD1.w) * 0.5;\n"
    "    SV_Target0 = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);\n"
    "}\n";
// The camera's motion of the depth texture's points; with WRITE_DEPTH into a depth buffer of the
// motion texture's own.
const char kCameraMotionMain[] =
    "uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];\nuniform vec4 hlslcc_mtx4x4_PreviousVP[4];\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    ivec2 texel = ivec2(gl_FragCoord.xy);\n"
    "    vec4 world = vec4(WorldPosition(texel), 1.0);\n"
    "    vec4 current = Apply(hlslcc_mtx4x4_NonJitteredVP, world);\n"
    "    vec4 previous = Apply(hlslcc_mtx4x4_PreviousVP, world);\n"
    "    SV_Target0 = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);\n"
    "#ifdef WRITE_DEPTH\n"
    "    gl_FragDepth = texelFetch(_CameraDepthTexture, texel, 0).r;\n"
    "#endif\n"
    "}\n";

const char kNoColorFragment[] = "out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(0.0); }\n";

// The G-buffer's world normal turned into the view space of the depth-normals texture (looking
// down -z) and the linear depth over the far plane; the far plane keeps the texture's clear value.
std::string CombineDepthNormalsFragment()
{
    return std::string("uniform sampler2D _CameraDepthTexture;\nuniform sampler2D _CameraGBufferTexture2;\nuniform vec4 _ZBufferParams;\n"
                       "uniform vec4 hlslcc_mtx4x4kavri_WorldToCamera[4];\nout vec4 SV_Target0;\n") +
        kDepthNormalsEncodeText +
        "void main() {\n"
        "    ivec2 texel = ivec2(gl_FragCoord.xy);\n"
        "    float depth = texelFetch(_CameraDepthTexture, texel, 0).r;\n"
        "    vec3 normal = texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0;\n"
        "    vec3 view = (hlslcc_mtx4x4kavri_WorldToCamera[0].xyz * normal.x + hlslcc_mtx4x4kavri_WorldToCamera[1].xyz * normal.y +\n"
        "        hlslcc_mtx4x4kavri_WorldToCamera[2].xyz * normal.z) * vec3(1.0, 1.0, -1.0);\n"
        "    float linear = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"
        "    SV_Target0 = depth < 1.0 ? EncodeDepthNormal(vec4(view, linear)) : vec4(0.5, 0.5, 1.0, 1.0);\n"
        "}\n";
}

// Texts live as long as the process: the pass records point into them.
const char* Keep(std::string text)
{
    static std::vector<std::unique_ptr<std::string>> kept;
    for (const std::unique_ptr<std::string>& existing : kept)
        if (*existing == text)
            return existing->c_str();
    kept.push_back(std::make_unique<std::string>(std::move(text)));
    return kept.back()->c_str();
}

// The Vulkan forms (VulkanShaders/): the vertex stage's uniform block at binding 0, the fragment
// stage's at 1, the textures from 2, all in set 0; blocks laid out as std140 places their members.
constexpr uint32_t kVertexBlock = VulkanBindingWord(0, 0, 1);
constexpr uint32_t kFragmentBlock = VulkanBindingWord(0, 1, 2);
constexpr uint32_t kChannelPosition = 1u << 0, kChannelNormal = 1u << 1;

constexpr uint32_t FragmentTexture(uint32_t binding)
{
    return VulkanBindingWord(0, binding, 2);
}
VulkanProgramValue Matrix(const char* name, int32_t offset)
{
    return {name, offset, 4, 4};
}

const VulkanProgramBuffer kLightVertexBlock = {"VertexGlobals", 160, kVertexBlock,
    {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64), {"_WorldSpaceCameraPos", 128, 4}, {"_LightAsQuad", 144, 1}}};
const VulkanProgramBuffer kQuadRayVertexBlock = {"VertexGlobals", 80, kVertexBlock, {Matrix("kavri_MatrixVP", 0), {"_WorldSpaceCameraPos", 64, 4}}};
const VulkanProgramBuffer kScreenQuadVertexBlock = {"VertexGlobals", 64, kVertexBlock, {Matrix("kavri_MatrixVP", 0)}};
const VulkanProgramBuffer kObjectVertexBlock = {"VertexGlobals", 128, kVertexBlock, {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64)}};
const VulkanProgramBuffer kObjectMotionVertexBlock = {"VertexGlobals", 336, kVertexBlock,
    {Matrix("kavri_ObjectToWorld", 0), Matrix("kavri_MatrixVP", 64), Matrix("_NonJitteredVP", 128), Matrix("_PreviousVP", 192),
        Matrix("_PreviousM", 256), {"_MotionVectorDepthBias", 320, 1}}};
const VulkanProgramBuffer kLightFragmentBlock = {"FragmentGlobals", 384, kFragmentBlock,
    {Matrix("kavri_WorldToCamera", 0), Matrix("kavri_WorldToLight", 64), Matrix("kavri_WorldToShadow0", 128), {"_ZBufferParams", 192, 4},
        {"_WorldSpaceCameraPos", 208, 4}, {"_LightPos", 224, 4}, {"_LightDir", 240, 4}, {"_LightColor", 256, 4}, {"_LightShadowData", 272, 4},
        {"_SrcBlend", 288, 1}, {"_LightPositionRange", 304, 4}, {"_ShadowOffsets0", 320, 4}, {"_ShadowOffsets1", 336, 4},
        {"_ShadowOffsets2", 352, 4}, {"_ShadowOffsets3", 368, 4}}};
const VulkanProgramTexture kDepthTexture = {"_CameraDepthTexture", FragmentTexture(2), kTexDim2D};

// A light pass variant's program: the module of its keywords and the textures it declares.
VulkanPassProgram LightProgram(const std::string& module, const std::vector<std::string>& keywords, bool prePass)
{
    auto has = [&keywords](const char* keyword) { return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end(); };
    VulkanPassProgram program{nullptr, nullptr, kChannelPosition | kChannelNormal, {kLightVertexBlock, kLightFragmentBlock}, {kDepthTexture}};
    if (prePass)
        program.textures.push_back({"_CameraNormalsTexture", FragmentTexture(3), kTexDim2D});
    else
    {
        program.textures.push_back({"_CameraGBufferTexture0", FragmentTexture(3), kTexDim2D});
        program.textures.push_back({"_CameraGBufferTexture2", FragmentTexture(4), kTexDim2D});
    }
    program.textures.push_back({"_LightTextureB0", FragmentTexture(5), kTexDim2D});
    if (has("POINT_COOKIE"))
        program.textures.push_back({"_LightTexture0", FragmentTexture(6), kTexDimCube});
    else if (!has("POINT"))
        program.textures.push_back({"_LightTexture0", FragmentTexture(6), kTexDim2D});
    if (has("SHADOWS_SCREEN") || has("SHADOWS_DEPTH"))
        program.textures.push_back({"_ShadowMapTexture", FragmentTexture(7), kTexDim2D});
    else if (has("SHADOWS_CUBE"))
        program.textures.push_back({"_ShadowMapTexture", FragmentTexture(7), kTexDimCube});
    program.vertexModule = Keep("DeferredLight_vert_plain");
    program.fragmentModule = Keep(module + "_frag_plain");
    return program;
}

const VulkanPassProgram kDeferredFinalProgram = {"ScreenQuad_vert_plain", "DeferredFinal_frag_plain", kChannelPosition, {kScreenQuadVertexBlock},
    {{"_LightBuffer", FragmentTexture(2), kTexDim2D}}};
const VulkanPassProgram kReflectionProgram = {"DeferredLight_vert_plain", "DeferredReflection_frag_plain", kChannelPosition | kChannelNormal,
    {kLightVertexBlock,
        {"FragmentGlobals", 176, kFragmentBlock,
            {Matrix("kavri_WorldToCamera", 0), {"_ZBufferParams", 64, 4}, {"_WorldSpaceCameraPos", 80, 4}, {"kavri_SpecCube0_HDR", 96, 4},
                {"kavri_SpecCube0_BoxMin", 112, 4}, {"kavri_SpecCube0_BoxMax", 128, 4}, {"kavri_SpecCube0_ProbePosition", 144, 4},
                {"kavri_SpecCube1_ProbePosition", 160, 4}}}},
    {kDepthTexture, {"_CameraGBufferTexture1", FragmentTexture(3), kTexDim2D}, {"_CameraGBufferTexture2", FragmentTexture(4), kTexDim2D},
        {"kavri_SpecCube0", FragmentTexture(5), kTexDimCube}}};
const VulkanPassProgram kReflectionCompositeProgram = {"DeferredLight_vert_plain", "DeferredReflectionComposite_frag_plain",
    kChannelPosition | kChannelNormal, {kLightVertexBlock, {"FragmentGlobals", 16, kFragmentBlock, {{"_SrcBlend", 0, 1}}}},
    {{"_CameraReflectionsTexture", FragmentTexture(2), kTexDim2D}}};
const VulkanPassProgram kObjectMotionProgram = {"ObjectMotion_vert_plain", "ObjectMotion_frag_plain", kChannelPosition,
    {kObjectMotionVertexBlock, {"FragmentGlobals", 16, kFragmentBlock, {{"_ForceNoMotion", 0, 1}}}}, {}};
const VulkanProgramBuffer kCameraMotionFragmentBlock = {"FragmentGlobals", 224, kFragmentBlock,
    {Matrix("kavri_WorldToCamera", 0), Matrix("_NonJitteredVP", 64), Matrix("_PreviousVP", 128), {"_ZBufferParams", 192, 4},
        {"_WorldSpaceCameraPos", 208, 4}}};
const VulkanPassProgram kCameraMotionProgram = {"QuadRay_vert_plain", "CameraMotion_frag_plain", kChannelPosition | kChannelNormal,
    {kQuadRayVertexBlock, kCameraMotionFragmentBlock}, {kDepthTexture}};
const VulkanPassProgram kCameraMotionDepthProgram = {"QuadRay_vert_plain", "CameraMotionDepth_frag_plain", kChannelPosition | kChannelNormal,
    {kQuadRayVertexBlock, kCameraMotionFragmentBlock}, {kDepthTexture}};
const VulkanPassProgram kStencilWriteProgram = {"ObjectPosition_vert_plain", "NoColor_frag_plain", kChannelPosition, {kObjectVertexBlock}, {}};
const VulkanPassProgram kCombineDepthNormalsProgram = {"ScreenQuad_vert_plain", "CombineDepthNormals_frag_plain", kChannelPosition,
    {kScreenQuadVertexBlock, {"FragmentGlobals", 80, kFragmentBlock, {Matrix("kavri_WorldToCamera", 0), {"_ZBufferParams", 64, 4}}}},
    {kDepthTexture, {"_CameraGBufferTexture2", FragmentTexture(3), kTexDim2D}}};

// The light keyword sets the lighting passes are compiled for: the five light types, a directional
// light with its screen-space mask, a spot light with its map (hard and soft) and a point light
// with its cube.
const std::vector<std::vector<std::string>> kLightVariantKeywords = {{"DIRECTIONAL"}, {"DIRECTIONAL_COOKIE"}, {"POINT"}, {"POINT_COOKIE"},
    {"SPOT"}, {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"SPOT", "SHADOWS_DEPTH"}, {"SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"}, {"POINT", "SHADOWS_CUBE"}};

std::string Defines(const std::vector<std::string>& keywords, const char* extra = nullptr)
{
    std::string text;
    for (const std::string& keyword : keywords)
        text += "#define " + keyword + " 1\n";
    if (extra != nullptr)
        text += std::string("#define ") + extra + " 1\n";
    return text;
}


// The Vulkan modules of the light variants, in that order.
const char* const kLightVariantModules[] = {
    "Directional", "DirectionalCookie", "Point", "PointCookie", "Spot", "DirectionalScreenShadow", "SpotShadow", "SpotSoftShadow", "PointShadow"};

// One variant per light keyword set of the fragment body, over the light vertex; the Vulkan modules
// are named prefix + the variant's name.
std::vector<GLSLPassText> LightVariants(const char* main, const char* extraDefine, const char* vulkanPrefix, bool prePass)
{
    // Made once per module set: the variants point into the programs kept here.
    static std::map<std::string, std::vector<GLSLPassText>> made;
    static std::vector<std::unique_ptr<VulkanPassProgram>> programs;
    std::vector<GLSLPassText>& variants = made[vulkanPrefix];
    if (!variants.empty())
        return variants;
    for (size_t i = 0; i < kLightVariantKeywords.size(); ++i)
    {
        const std::vector<std::string>& keywords = kLightVariantKeywords[i];
        const char* fragment = Keep(Defines(keywords, extraDefine) + kWorldPositionHead + kLightAttenuation + main);
        programs.push_back(std::make_unique<VulkanPassProgram>(LightProgram(std::string(vulkanPrefix) + kLightVariantModules[i], keywords, prePass)));
        variants.push_back(GLSLPassText{kLightVertex, fragment, 300, programs.back().get(), keywords});
    }
    return variants;
}

void SetFloatValue(SerializedShaderFloatValue& value, float constant, const char* property)
{
    value.val = constant;
    if (property != nullptr)
        value.name.InitFromName(property);
}

SerializedProperty FloatProperty(const char* name, float value)
{
    SerializedProperty property = MakeShaderProperty(name, kSerializedPropertyFloat);
    property.m_DefValue[0] = value;
    return property;
}

SerializedProperty TextureProperty(const char* name, const char* defaultName, int32_t dimension = kTexDim2D)
{
    SerializedProperty property = MakeShaderProperty(name, kSerializedPropertyTexture, dimension);
    property.m_DefTexture.m_DefaultName = defaultName;
    return property;
}

// Blending by the material's "_SrcBlend" and "_DstBlend".
void SetPropertyBlend(SerializedShaderState& state)
{
    SetFloatValue(state.rtBlend[0].srcBlend, kFactorOne, "_SrcBlend");
    SetFloatValue(state.rtBlend[0].destBlend, kFactorZero, "_DstBlend");
    SetFloatValue(state.rtBlend[0].srcBlendAlpha, kFactorOne, "_SrcBlend");
    SetFloatValue(state.rtBlend[0].destBlendAlpha, kFactorZero, "_DstBlend");
}

void SetFixedBlend(SerializedShaderState& state, float source, float destination)
{
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = MakeShaderValue(source);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = MakeShaderValue(destination);
}

// A screen-space pass: no depth writes, tested less-or-equal, no culling (the caller sets the
// light volumes' depth, cull and stencil states after the pass).
SerializedPass ScreenPass(const char* name)
{
    SerializedPass pass;
    pass.m_State = MakeOverlayPassState(name);
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    return pass;
}

void AddPasses(SerializedShader& shader, const std::vector<SerializedPass>& passes)
{
    SerializedSubShader subShader;
    for (const SerializedPass& pass : passes)
        subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
}

void SetProperties(SerializedShader& shader, const std::vector<SerializedProperty>& properties)
{
    for (const SerializedProperty& property : properties)
        shader.m_PropInfo.m_Props.push_back(property);
}

void DescribeDeferredShading(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    SetProperties(shader, {TextureProperty("_LightTexture0", "white"), TextureProperty("_LightTextureB0", "white"),
        TextureProperty("_ShadowMapTexture", "white"), FloatProperty("_SrcBlend", 1.0f), FloatProperty("_DstBlend", 0.0f)});
    SerializedPass light = ScreenPass("DeferredLight");
    SetPropertyBlend(light.m_State);
    // Only where the G-buffer drew: the background keeps the camera's clear.
    SerializedPass copy = ScreenPass("DeferredFinal");
    copy.m_State.zTest = MakeShaderValue(kCompareAlways);
    copy.m_State.stencilOp.comp = MakeShaderValue(kCompareEqual);
    SetFloatValue(copy.m_State.stencilRef, 128.0f, "_StencilNonBackground");
    SetFloatValue(copy.m_State.stencilReadMask, 128.0f, "_StencilNonBackground");
    copy.m_State.stencilWriteMask = MakeShaderValue(0.0f);
    AddPasses(shader, {light, copy});
    passes = {LightVariants(kDeferredLightMain, nullptr, "DeferredLight", false),
        {GLSLPassText{kScreenQuadVertex, kDeferredFinalFragment, 300, &kDeferredFinalProgram}}};
}

void DescribeDeferredReflections(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    SetProperties(shader, {FloatProperty("_SrcBlend", 1.0f), FloatProperty("_DstBlend", 0.0f)});
    SerializedPass probe = ScreenPass("DeferredReflections");
    SetPropertyBlend(probe.m_State);
    SerializedPass composite = ScreenPass("DeferredReflectionsComposite");
    composite.m_State.zTest = MakeShaderValue(kCompareAlways);
    SetPropertyBlend(composite.m_State);
    AddPasses(shader, {probe, composite});
    static const std::string probeFragment = std::string(kWorldPositionHead) + kReflectionFragment;
    passes = {{GLSLPassText{kLightVertex, probeFragment.c_str(), 300, &kReflectionProgram}},
        {GLSLPassText{kLightVertex, kReflectionCompositeFragment, 300, &kReflectionCompositeProgram}}};
}

void DescribePrePassLighting(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    SetProperties(shader, {TextureProperty("_LightTexture0", "white"), TextureProperty("_LightTextureB0", "white"),
        TextureProperty("_ShadowMapTexture", "white")});
    SerializedPass ldr = ScreenPass("PrePassLight");
    SetFixedBlend(ldr.m_State, kFactorDstColor, kFactorZero);
    SerializedPass hdr = ScreenPass("PrePassLightHDR");
    SetFixedBlend(hdr.m_State, kFactorOne, kFactorOne);
    AddPasses(shader, {ldr, hdr});
    passes = {LightVariants(kPrePassLightMain, "ENCODE_LDR", "PrePassLight", true), LightVariants(kPrePassLightMain, nullptr, "PrePassLightHDR", true)};
}

void DescribeMotionVectors(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    SerializedPass object;
    object.m_State = MakeOverlayPassState("MotionVectors");
    object.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    object.m_State.culling = MakeShaderValue(kCullBack);
    for (SerializedTagMap* tags : {&object.m_State.m_Tags, &object.m_Tags})
        tags->tags[GetOrCreateShaderTagID(EngineString("LIGHTMODE", kMemTempAlloc))] =
            GetOrCreateShaderTagID(EngineString("MOTIONVECTORS", kMemTempAlloc));
    SerializedPass camera;
    camera.m_State = MakeOverlayPassState("CameraMotionVectors");
    SerializedPass cameraWithDepth = camera;
    cameraWithDepth.m_State.m_Name = "CameraMotionVectorsDepth";
    cameraWithDepth.m_State.zWrite = MakeShaderValue(1.0f);
    AddPasses(shader, {object, camera, cameraWithDepth});
    static const std::string cameraFragment = std::string(kWorldPositionHead) + kCameraMotionMain;
    static const std::string depthFragment = std::string("#define WRITE_DEPTH 1\n") + kWorldPositionHead + kCameraMotionMain;
    passes = {{GLSLPassText{kObjectMotionVertex, kObjectMotionFragment, 300, &kObjectMotionProgram}},
        {GLSLPassText{kQuadRayVertex, cameraFragment.c_str(), 300, &kCameraMotionProgram}},
        {GLSLPassText{kQuadRayVertex, depthFragment.c_str(), 300, &kCameraMotionDepthProgram}}};
}

void DescribeStencilWrite(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    SerializedPass pass = ScreenPass("StencilWrite");
    pass.m_State.rtBlend[0].colMask = MakeShaderValue(0.0f);
    AddPasses(shader, {pass});
    passes = {{GLSLPassText{kObjectVertex, kNoColorFragment, 300, &kStencilWriteProgram}}};
}

void DescribeCombineDepthNormals(SerializedShader& shader, std::vector<std::vector<GLSLPassText>>& passes)
{
    AddPasses(shader, {ScreenPass("CombineDepthNormals")});
    shader.m_SubShaders[0].m_Passes[0].m_State.zTest = MakeShaderValue(kCompareAlways);
    static const std::string fragment = CombineDepthNormalsFragment();
    passes = {{GLSLPassText{kScreenQuadVertex, fragment.c_str(), 300, &kCombineDepthNormalsProgram}}};
}
#undef KAVRI_APPLY_MATRIX
} // namespace

std::vector<const char*> GetDeferredHiddenShaderNames()
{
    return {kDeferredShadingShaderName, kDeferredReflectionsShaderName, kPrePassLightingShaderName, kMotionVectorsShaderName,
        kStencilWriteShaderName, kCombineDepthNormalsShaderName};
}

bool DescribeDeferredHiddenShader(const char* name, SerializedShader& parsed, std::vector<std::vector<GLSLPassText>>& passes)
{
    typedef void (*Describer)(SerializedShader&, std::vector<std::vector<GLSLPassText>>&);
    const struct
    {
        const char* name;
        Describer describe;
    } kShaders[] = {
        {kDeferredShadingShaderName, DescribeDeferredShading},
        {kDeferredReflectionsShaderName, DescribeDeferredReflections},
        {kPrePassLightingShaderName, DescribePrePassLighting},
        {kMotionVectorsShaderName, DescribeMotionVectors},
        {kStencilWriteShaderName, DescribeStencilWrite},
        {kCombineDepthNormalsShaderName, DescribeCombineDepthNormals},
    };
    for (const auto& shader : kShaders)
        if (name != nullptr && std::strcmp(name, shader.name) == 0)
        {
            parsed = SerializedShader();
            parsed.m_Name = name;
            shader.describe(parsed, passes);
            return true;
        }
    return false;
}
