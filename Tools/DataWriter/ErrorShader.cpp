// The built-in error shader's GLSL, parsed form and Shader object.
#include "Tools/DataWriter/ErrorShader.h"

const float kErrorShaderColor[4] = {1.0f, 0.0f, 1.0f, 1.0f};

namespace
{
    const char kVertexStage[] =
        "in vec4 in_POSITION0;\n"
        "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "void main() {\n"
        "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
        "}\n";
    const char kFragmentStage[] =
        "out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n";

    // The Vulkan form (VulkanShaders/Error.*): the vertex stage's block at set 0, binding 0.
    const VulkanPassProgram kVulkanProgram = {"Error_vert_plain", "Error_frag_plain", 1u,
        {{"VertexGlobals", 128, VulkanBindingWord(0, 0, 1), {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}}}, {}};
}

std::string MakeErrorShaderProgram(bool es)
{
    return MakeGLSLProgramText(GLSLPassText{kVertexStage, kFragmentStage}, es);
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
    return MakeGLSLShaderData("Internal-ErrorShader", MakeErrorShaderParsedForm(), {GLSLPassText{kVertexStage, kFragmentStage, 300, &kVulkanProgram}});
}
