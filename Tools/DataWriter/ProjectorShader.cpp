// The projector test shader's stored form: one pass over the receivers' positions.
#include "Tools/DataWriter/ProjectorShader.h"

namespace
{
// The receiver's position through the built-in matrices, and its object-space position through
// the projector's matrices, which already hold the receiver's world matrix.
const char* const kProjectorVertex =
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "uniform vec4 hlslcc_mtx4x4kavri_Projector[4];\nuniform vec4 hlslcc_mtx4x4kavri_ProjectorClip[4];\n"
    "out vec4 vs_TEXCOORD0;\nout float vs_TEXCOORD1;\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    vs_TEXCOORD0 = hlslcc_mtx4x4kavri_Projector[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_Projector[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_Projector[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_Projector[3];\n"
    "    vs_TEXCOORD1 = (hlslcc_mtx4x4kavri_ProjectorClip[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ProjectorClip[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ProjectorClip[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ProjectorClip[3]).x;\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "}\n";
const char* const kProjectorFragment =
    "in vec4 vs_TEXCOORD0;\nin float vs_TEXCOORD1;\nout vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;\n"
    "    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || vs_TEXCOORD1 < 0.0 || vs_TEXCOORD1 > 1.0)\n"
    "        discard;\n"
    "    SV_Target0 = vec4(uv, vs_TEXCOORD1, 1.0);\n"
    "}\n";

// The Vulkan form: the vertex stage's block at binding 0 of set 0; the fragment stage reads none.
const VulkanPassProgram kVulkanProjector = {"Projector_vert_plain", "Projector_frag_plain", 0b1u,
    {{"VertexGlobals", 256, VulkanBindingWord(0, 0, 1),
        {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}, {"kavri_Projector", 128, 4, 4}, {"kavri_ProjectorClip", 192, 4, 4}}}},
    {}};
} // namespace

ShaderFileData MakeProjectorShaderData(const char* name)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedPass pass;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp.val = 8.0f;
    pass.m_State.m_Name = "PROJECTOR";
    pass.m_State.zTest = MakeShaderValue(4.0f);
    pass.m_State.zWrite = MakeShaderValue(0.0f);
    pass.m_State.culling = MakeShaderValue(2.0f);
    pass.m_State.offsetFactor = MakeShaderValue(-1.0f);
    pass.m_State.offsetUnits = MakeShaderValue(-1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return MakeGLSLShaderData(name, parsed, {GLSLPassText{kProjectorVertex, kProjectorFragment, 300, &kVulkanProjector}});
}
