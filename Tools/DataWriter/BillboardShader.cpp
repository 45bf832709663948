// The billboard shader's stored form.
#include "Tools/DataWriter/BillboardShader.h"

#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/BillboardShaderSource.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"

namespace
{
// The card's values sit in the vertex stage's block as the module lays them out (std140).
const VulkanProgramBuffer kBillboardVertexBlock = {"VertexGlobals", 384, VulkanBindingWord(0, 0, 1),
    {{"kavri_MatrixVP", 0, 4, 4}, {"kavri_BillboardTangent", 64, 4}, {"kavri_BillboardCameraParams", 80, 4}, {"kavri_BillboardInfo", 96, 4},
        {"kavri_BillboardSize", 112, 4}, {"kavri_BillboardImageTexCoords", 128, 4, 0, 16}}};
// The name must match the "_MainTex" property declared in MakeBillboardShaderData, which is how
// the texture set there is found.
const VulkanProgramTexture kBillboardMainTex = {"_MainTex", VulkanBindingWord(0, 2, 2), kTexDim2D};
const VulkanPassProgram kVulkanBillboard = {"Billboard_vert_plain", "BlitCopy_frag_plain", kBillboardVertexChannels, {kBillboardVertexBlock},
    {kBillboardMainTex}};

// A float because MakeShaderValue stores render state as numbers.
constexpr float kCompareLessEqual = 4.0f;
}

// Builds one subshader with one pass. The nested text list at the end has the same shape, an outer
// entry for each subshader and an inner one for each pass, so the two must grow together.
ShaderFileData MakeBillboardShaderData()
{
    SerializedShader parsed;
    parsed.m_Name = kBillboardShaderName;
    SerializedProperty mainTex = MakeShaderProperty("_MainTex", kSerializedPropertyTexture);
    mainTex.m_DefTexture.m_DefaultName = "white";
    parsed.m_PropInfo.m_Props.push_back(mainTex);

    SerializedPass pass;
    pass.m_State = MakeOverlayPassState("Billboard");
    // The overlay state is only a starting point; depth test and write are replaced after it is
    // assigned, since assigning it later would undo them.
    pass.m_State.zTest = MakeShaderValue(kCompareLessEqual);
    pass.m_State.zWrite = MakeShaderValue(1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    // parsed is moved from here and must not be read afterwards.
    return MakeGLSLShaderData(kBillboardShaderName, std::move(parsed),
        std::vector<std::vector<GLSLPassText>>{{GLSLPassText{kBillboardVertexBody, kBillboardFragmentBody, 300, &kVulkanBillboard}}});
}
