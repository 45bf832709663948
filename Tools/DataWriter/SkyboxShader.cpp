// The flat-faced sky shader's parsed form and programs.
#include "Tools/DataWriter/SkyboxShader.h"

#include "Runtime/Shaders/ShaderTags.h"

#include <string>

// Builds the stored form of a sky shader that paints six faces, each in a flat colour read from a
// property. This table is the shared index: entry n names the property, the uniform in the
// generated fragment text and the Vulkan block member of pass n. MakeFlatFaceSkyShaderData adds
// properties and passes in table order, then pairs pass n with the GLSL text and Vulkan program of
// the same index, so a reordering here must be carried into kFaceModules too.
const char* const kFlatFaceSkyColorNames[6] = {"_FrontColor", "_BackColor", "_RightColor", "_LeftColor", "_UpColor", "_DownColor"};

namespace
{
const char kSkyVertex[] =
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4kavri_ObjectToWorld[4];\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "void main() {\n"
    "    vec4 world = hlslcc_mtx4x4kavri_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_ObjectToWorld[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * world.x + hlslcc_mtx4x4kavri_MatrixVP[1] * world.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * world.z + hlslcc_mtx4x4kavri_MatrixVP[3] * world.w;\n"
    "}\n";

// Splices the name in as both declaration and read: "_UpColor" gives a uniform _UpColor that is
// copied unchanged to SV_Target0.
std::string FaceFragment(const char* colorName)
{
    return std::string("uniform vec4 ") + colorName + ";\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = " + colorName + "; }\n";
}

constexpr int32_t kCompareLessEqual = 4;

// The position channel alone; each face's colour at the start of the fragment block.
const VulkanProgramBuffer kVertexBlock = {"VertexGlobals", 128, VulkanBindingWord(0, 0, 1),
    {{"kavri_ObjectToWorld", 0, 4, 4}, {"kavri_MatrixVP", 64, 4, 4}}};
// VulkanShaders/SkyFace<Face>.frag, each reading its face's colour.
const char* const kFaceModules[6] = {"SkyFaceFront_frag_plain", "SkyFaceBack_frag_plain", "SkyFaceRight_frag_plain", "SkyFaceLeft_frag_plain",
    "SkyFaceUp_frag_plain", "SkyFaceDown_frag_plain"};
// The mask 0b1u selects channel 0 alone, matching the vertex text's single input. The fragment
// block is 16 bytes, one vec4 at offset 0, and the texture list is empty.
VulkanPassProgram FaceProgram(int face)
{
    return VulkanPassProgram{"SkyFace_vert_plain", kFaceModules[face], 0b1u,
        {kVertexBlock, {"FragmentGlobals", 16, VulkanBindingWord(0, 1, 2), {{kFlatFaceSkyColorNames[face], 0, 4}}}}, {}};
}
}

ShaderFileData MakeFlatFaceSkyShaderData(const char* name)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedSubShader subShader;
    subShader.m_Tags.tags[GetOrCreateShaderTagID(EngineString("Queue", kMemTempAlloc))] =
        GetOrCreateShaderTagID(EngineString("Background", kMemTempAlloc));
    for (const char* colorName : kFlatFaceSkyColorNames)
    {
        SerializedProperty color = MakeShaderProperty(colorName, kSerializedPropertyColor);
        // Skips the leading underscore, so "_UpColor" is described as "UpColor"; a name without
        // one would lose its first letter.
        color.m_Description = colorName + 1;
        color.m_DefValue[3] = 1.0f;
        parsed.m_PropInfo.m_Props.push_back(color);
        SerializedPass pass;
        pass.m_State = MakeOverlayPassState(colorName + 1);
        pass.m_State.zTest = MakeShaderValue(float(kCompareLessEqual));
        subShader.m_Passes.push_back(pass);
    }
    parsed.m_SubShaders.push_back(subShader);
    // Static, so the c_str() pointers and program addresses placed in GLSLPassText stay valid
    // after this function returns.
    static const std::string fragments[6] = {FaceFragment(kFlatFaceSkyColorNames[0]), FaceFragment(kFlatFaceSkyColorNames[1]),
        FaceFragment(kFlatFaceSkyColorNames[2]), FaceFragment(kFlatFaceSkyColorNames[3]), FaceFragment(kFlatFaceSkyColorNames[4]),
        FaceFragment(kFlatFaceSkyColorNames[5])};
    static const VulkanPassProgram programs[6] = {FaceProgram(0), FaceProgram(1), FaceProgram(2), FaceProgram(3), FaceProgram(4), FaceProgram(5)};
    std::vector<GLSLPassText> passes;
    for (int face = 0; face < 6; ++face)
        passes.push_back(GLSLPassText{kSkyVertex, fragments[face].c_str(), 300, &programs[face]});
    return MakeGLSLShaderData(name, std::move(parsed), passes);
}
