// The cube filter shaders' GLSL, parsed forms and Shader objects.
#include "Tools/DataWriter/CubeFilterShaders.h"

#include "Runtime/GfxDevice/RenderTextureDesc.h"

#include <cstring>
#include <vector>

// The position in this list is the key to everything else here: blend is 0, blur 1 and copy 2. The
// fragment arrays, the Vulkan programs and the index tests in the parsed form all rely on it, so a
// reordering or a new name has to be carried through each of them.
const char* const kCubeFilterShaderNames[3] = {"Hidden/CubeBlend", "Hidden/CubeBlur", "Hidden/CubeCopy"};

namespace
{
    // The quad corner through the device's view-projection; the direction passes on.
    const char kVertexStage[] =
        "in vec4 in_POSITION0;\n"
        "in vec3 in_TEXCOORD0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "out vec3 vs_TEXCOORD0;\n"
        "void main() {\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
        "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
        "}\n";

    // The level is given explicitly, so the mip read is the caller's choice and not picked from
    // screen derivatives. The direction needs no normalizing, since a cube lookup depends only on
    // where it points.
    const char kCopyFragment[] =
        "uniform samplerCube _MainTex;\n"
        "uniform float _Level;\n"
        "in vec3 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level); }\n";

    // Both cubes are read at the same level. A "_value" of 0 gives "_TexA" alone and 1 gives
    // "_TexB" alone; 0.25 gives three quarters of the first and one quarter of the second.
    const char kBlendFragment[] =
        "uniform samplerCube _TexA;\n"
        "uniform samplerCube _TexB;\n"
        "uniform float _value;\n"
        "uniform float _Level;\n"
        "in vec3 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);\n"
        "}\n";

    // A Gaussian-weighted square of (2 radius + 1)^2 taps in the plane across the direction, one
    // tap per texel of the level read (_Texel is half a texel of the level drawn).
    const char kBlurFragment[] =
        "uniform samplerCube _MainTex;\n"
        "uniform float _Level;\n"
        "uniform float _Texel;\n"
        "uniform float _Scale;\n"
        "uniform float _Radius;\n"
        "in vec3 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec3 d = normalize(vs_TEXCOORD0);\n"
        "    vec3 up = abs(d.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
        "    vec3 u = normalize(cross(up, d));\n"
        "    vec3 v = cross(d, u);\n"
        "    int r = int(_Radius);\n"
        "    float spread = max(float(r * r), 1.0);\n"
        "    vec4 sum = vec4(0.0);\n"
        "    float total = 0.0;\n"
        "    for (int j = -r; j <= r; ++j) {\n"
        "        for (int i = -r; i <= r; ++i) {\n"
        "            float w = exp(-float(i * i + j * j) / spread);\n"
        "            vec3 tap = d + (float(i) * u + float(j) * v) * (_Texel * _Scale);\n"
        "            sum += textureLod(_MainTex, tap, _Level) * w;\n"
        "            total += w;\n"
        "        }\n"
        "    }\n"
        "    SV_Target0 = sum / total;\n"
        "}\n";

    // The Vulkan forms (VulkanShaders/Cube*): the vertex stage's block at binding 0, the fragment
    // stage's at 1, the textures from 2, all in set 0; in the order of kCubeFilterShaderNames.
    constexpr uint32_t kFragmentBlock = VulkanBindingWord(0, 1, 2);
    // Bits 0 and 3 make 9, one bit for each of the two inputs the vertex stage reads: the position
    // and the cube direction.
    constexpr uint32_t kChannels = (1u << 0) | (1u << 3);
    // One 4x4 float matrix at offset 0 takes 16 x 4 = 64 bytes, the whole block.
    const VulkanProgramBuffer kVertexBlock = {"VertexGlobals", 64, VulkanBindingWord(0, 0, 1), {{"kavri_MatrixVP", 0, 4, 4}}};
    // Offsets are in bytes. The blur's four floats at 0, 4, 8 and 12 fill its 16-byte block; the
    // blend uses 8 bytes and the copy 4, but their blocks are still declared as 16. The names and
    // offsets have to match the blocks in the shader modules, or values would land in the wrong
    // member. Blend is the only one with a second texture, at binding 3.
    const VulkanPassProgram kVulkanPrograms[3] = {
        {"CubeFilter_vert_plain", "CubeBlend_frag_plain", kChannels,
            {kVertexBlock, {"FragmentGlobals", 16, kFragmentBlock, {{"_value", 0, 1}, {"_Level", 4, 1}}}},
            {{"_TexA", VulkanBindingWord(0, 2, 2), kTexDimCube}, {"_TexB", VulkanBindingWord(0, 3, 2), kTexDimCube}}},
        {"CubeFilter_vert_plain", "CubeBlur_frag_plain", kChannels,
            {kVertexBlock, {"FragmentGlobals", 16, kFragmentBlock, {{"_Level", 0, 1}, {"_Texel", 4, 1}, {"_Scale", 8, 1}, {"_Radius", 12, 1}}}},
            {{"_MainTex", VulkanBindingWord(0, 2, 2), kTexDimCube}}},
        {"CubeFilter_vert_plain", "CubeCopy_frag_plain", kChannels, {kVertexBlock, {"FragmentGlobals", 16, kFragmentBlock, {{"_Level", 0, 1}}}},
            {{"_MainTex", VulkanBindingWord(0, 2, 2), kTexDimCube}}},
    };

    // Gives the position of a name in kCubeFilterShaderNames, or -1 for a null or unknown one.
    // Callers must test for -1 before they index an array with the result. Null is ruled out
    // before strcmp, which may not be given it.
    int ShaderIndex(const char* name)
    {
        for (int i = 0; i < 3; ++i)
            if (name != nullptr && std::strcmp(name, kCubeFilterShaderNames[i]) == 0)
                return i;
        return -1;
    }
}

std::string MakeCubeFilterProgram(const char* shaderName, bool es)
{
    // Same order as kCubeFilterShaderNames, because the name's index picks the text.
    const char* const fragments[3] = {kBlendFragment, kBlurFragment, kCopyFragment};
    const int index = ShaderIndex(shaderName);
    if (index < 0)
        return std::string();
    return MakeGLSLProgramText(GLSLPassText{kVertexStage, fragments[index]}, es);
}

// An unknown name is not refused: it gets the "_MainTex" and "_Level" properties and the pass, as
// the copy shader does.
SerializedShader MakeCubeFilterParsedShader(const char* shaderName)
{
    SerializedShader shader;
    shader.m_Name = shaderName;
    const int index = ShaderIndex(shaderName);
    // Blend reads two cubes and a weight; blur and copy read a single cube. The property names
    // must equal the uniform names in the fragment texts.
    if (index == 0)
    {
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_TexA", kSerializedPropertyTexture, kTexDimCube));
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_TexB", kSerializedPropertyTexture, kTexDimCube));
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_value", kSerializedPropertyFloat));
    }
    else
    {
        shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_MainTex", kSerializedPropertyTexture, kTexDimCube));
    }
    shader.m_PropInfo.m_Props.push_back(MakeShaderProperty("_Level", kSerializedPropertyFloat));
    // Only the blur reads these. A "_Radius" of 2 means 5 x 5 = 25 taps with a spread of 4, so a
    // corner tap weighs exp(-8 / 4), about 0.14, against 1 at the centre. With 0 there is one tap,
    // and the spread is held at 1 to avoid dividing by zero.
    if (index == 1)
        for (const char* name : {"_Texel", "_Scale", "_Radius"})
            shader.m_PropInfo.m_Props.push_back(MakeShaderProperty(name, kSerializedPropertyFloat));

    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Filter");
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

// Joins the parsed form with the GLSL stages and the Vulkan program of the same index.
ShaderFileData MakeCubeFilterShaderData(const char* shaderName)
{
    const char* const fragments[3] = {kBlendFragment, kBlurFragment, kCopyFragment};
    const int index = ShaderIndex(shaderName);
    // An unknown name yields an empty list of pass texts, which also keeps -1 from being used as
    // an index. The Vulkan program is passed by address, so kVulkanPrograms has to stay at
    // namespace scope, where it outlives the call.
    ShaderFileData data = MakeGLSLShaderData(shaderName, MakeCubeFilterParsedShader(shaderName),
        index < 0 ? std::vector<GLSLPassText>() : std::vector<GLSLPassText>{GLSLPassText{kVertexStage, fragments[index], 300, &kVulkanPrograms[index]}});
    return data;
}
