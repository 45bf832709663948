// The cube filter shaders' GLSL, parsed forms and Shader objects.
#include "Tools/DataWriter/CubeFilterShaders.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"

#include <cstring>
#include <vector>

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

    const char kCopyFragment[] =
        "uniform samplerCube _MainTex;\n"
        "uniform float _Level;\n"
        "in vec3 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level); }\n";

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

    int ShaderIndex(const char* name)
    {
        for (int i = 0; i < 3; ++i)
            if (name != nullptr && std::strcmp(name, kCubeFilterShaderNames[i]) == 0)
                return i;
        return -1;
    }

    SerializedProperty MakeProperty(const char* name, int32_t type)
    {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        if (type == kSerializedPropertyTexture)
        {
            property.m_DefTexture.m_DefaultName = "black";
            property.m_DefTexture.m_TexDim = kTexDimCube;
        }
        return property;
    }
}

std::string MakeCubeFilterProgram(const char* shaderName, bool es)
{
    const char* const fragments[3] = {kBlendFragment, kBlurFragment, kCopyFragment};
    const int index = ShaderIndex(shaderName);
    if (index < 0)
        return std::string();
    return MakeSplitGLSLProgram(kVertexStage, fragments[index], es);
}

SerializedShader MakeCubeFilterParsedShader(const char* shaderName)
{
    SerializedShader shader;
    shader.m_Name = shaderName;
    const int index = ShaderIndex(shaderName);
    if (index == 0)
    {
        shader.m_PropInfo.m_Props.push_back(MakeProperty("_TexA", kSerializedPropertyTexture));
        shader.m_PropInfo.m_Props.push_back(MakeProperty("_TexB", kSerializedPropertyTexture));
        shader.m_PropInfo.m_Props.push_back(MakeProperty("_value", kSerializedPropertyFloat));
    }
    else
    {
        shader.m_PropInfo.m_Props.push_back(MakeProperty("_MainTex", kSerializedPropertyTexture));
    }
    shader.m_PropInfo.m_Props.push_back(MakeProperty("_Level", kSerializedPropertyFloat));
    if (index == 1)
        for (const char* name : {"_Texel", "_Scale", "_Radius"})
            shader.m_PropInfo.m_Props.push_back(MakeProperty(name, kSerializedPropertyFloat));

    SerializedPass pass;
    pass.m_State.m_Name = "Filter";
    // Always pass, keep and write nothing into depth; both faces drawn.
    SetFixedPassState(pass.m_State, 8.0f, 0.0f, 0.0f);
    AddSplitGLSLProgramSlots(pass);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

ShaderFileData MakeCubeFilterShaderData(const char* shaderName)
{
    ShaderFileData data;
    data.m_Name = shaderName;
    data.m_ParsedForm = MakeCubeFilterParsedShader(shaderName);
    AddSplitGLSLPlatforms(data, MakeCubeFilterProgram(shaderName, false), MakeCubeFilterProgram(shaderName, true));
    return data;
}
