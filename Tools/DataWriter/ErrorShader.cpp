// The built-in error shader's GLSL, parsed form and Shader object.
#include "Tools/DataWriter/ErrorShader.h"

const float kErrorShaderColor[4] = {1.0f, 0.0f, 1.0f, 1.0f};

namespace
{
    const char kFragmentStage[] =
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n";

    // The Vulkan form (VulkanShaders/Error.*): the vertex stage's block at set 0, binding 0.
    const VulkanPassProgram kVulkanProgram = {"Error_vert_plain", "Error_frag_plain", 1u,
        {{"VertexGlobals", 128, VulkanBindingWord(0, 0, 1), {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}}}, {}};
}

std::string MakeErrorShaderProgram(bool es)
{
    return MakeGLSLProgramText(GLSLPassText{kObjectToClipVertexStage, kFragmentStage}, es);
}

SerializedShader MakeErrorShaderParsedForm()
{
    SerializedShader shader = MakeSimpleParsedShader("Hidden/Kavri/ErrorShader");
    SerializedPass pass;
    // Less-or-equal depth test with depth written; both faces, whatever the mesh's winding.
    pass.m_State = MakeOverlayPassState("");
    pass.m_State.zTest = MakeShaderValue(4.0f);
    pass.m_State.zWrite = MakeShaderValue(1.0f);
    shader.m_SubShaders[0].m_Passes[0] = pass;
    return shader;
}

ShaderFileData MakeErrorShaderData()
{
    return MakeGLSLShaderData("Internal-ErrorShader", MakeErrorShaderParsedForm(), {GLSLPassText{kObjectToClipVertexStage, kFragmentStage, 300, &kVulkanProgram}});
}
