// The built-in skinning kernels: GLSL compute text per channel set and bone count, the Vulkan
// kernels' SPIR-V, and the compute shader object that carries both.
#include "Tools/DataWriter/SkinningComputeShader.h"

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

namespace
{
// OpenGL 4.3, the first desktop level with compute programs; later levels take it too.
constexpr int32_t kSkinningKernelGLLevel = 10;
constexpr int32_t kKernelCount = 12;
constexpr int32_t kBoneCounts[3] = {1, 2, 4};

std::string Number(uint32_t value)
{
    return std::to_string(value) + "u";
}

// The blended matrix of vertex v. Influences are read as words: a bone index alone for one bone,
// else the weights (as float bits) followed by the indices.
std::string BlendText(int32_t bones)
{
    if (bones == 1)
        return "    mat4 m = g_Bones[g_Skin[v]];\n";
    const std::string words = Number(uint32_t(2 * bones));
    std::string text = "    uint s = v * " + words + ";\n";
    text += "    mat4 m = uintBitsToFloat(g_Skin[s]) * g_Bones[g_Skin[s + " + Number(uint32_t(bones)) + "]]";
    for (int32_t b = 1; b < bones; ++b)
        text += "\n        + uintBitsToFloat(g_Skin[s + " + Number(uint32_t(b)) + "]) * g_Bones[g_Skin[s + " + Number(uint32_t(bones + b)) + "]]";
    return text + ";\n";
}

// Reads three floats at word offset o of the vertex, and writes them.
std::string Read3(uint32_t o)
{
    return "vec3(g_Source[i + " + Number(o) + "], g_Source[i + " + Number(o + 1) + "], g_Source[i + " + Number(o + 2) + "])";
}
std::string Write3(uint32_t o, const char* value)
{
    std::string text;
    const char* lanes[3] = {".x", ".y", ".z"};
    for (uint32_t c = 0; c < 3; ++c)
        text += "    g_Output[i + " + Number(o + c) + "] = " + value + lanes[c] + ";\n";
    return text;
}

// Kernel k skins with kBoneCounts[k / 4] bones; bit 0 of k adds normals, bit 1 tangents.
int32_t KernelBones(int32_t k)
{
    return kBoneCounts[k / 4];
}
uint32_t KernelChannels(int32_t k)
{
    return kSkinChannelPosition | ((k & 1) != 0 ? kSkinChannelNormal : 0u) | ((k & 2) != 0 ? kSkinChannelTangent : 0u);
}
std::string KernelName(int32_t k)
{
    return "Skin" + std::to_string(KernelBones(k)) + ((k & 1) != 0 ? "N" : "") + ((k & 2) != 0 ? "T" : "");
}

// The Vulkan kernels (VulkanShaders/Skin*.comp over SkinningKernel.glsl) are compiled SPIR-V with
// fixed bindings in set 0, which their resource lists state (a word of set 0 is the binding).
void AddVulkanSkinningVariant(ComputeShader& shader)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererVulkan;
    variant.targetLevel = 0;
    variant.resourcesResolved = true;
    ComputeShaderCB& parameters = variant.constantBuffers.emplace_back();
    parameters.name.InitFromName("SkinParams");
    parameters.byteSize = 16;
    ComputeShaderParam& vertexCount = parameters.params.emplace_back();
    vertexCount.name.InitFromName("g_VertCount");
    vertexCount.type = kShaderValueUInt;
    vertexCount.rowCount = 1;
    vertexCount.colCount = 1;
    const auto resource = [](const char* name, int32_t binding) {
        ComputeShaderResource entry;
        entry.name.InitFromName(name);
        entry.bindPoint = binding;
        return entry;
    };
    for (int32_t k = 0; k < kKernelCount; ++k)
    {
        const std::string name = KernelName(k);
        size_t words = 0;
        const uint32_t* code = FindVulkanBuiltinModule((name + "_comp_plain").c_str(), words);
        if (code == nullptr)
            continue;
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name.InitFromName(name.c_str());
        kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code + words));
        kernel.inBuffers.push_back(resource("g_mBones", 0));
        kernel.inBuffers.push_back(resource("g_SourceVBO", 1));
        kernel.inBuffers.push_back(resource("g_SourceSkin", 2));
        kernel.outBuffers.push_back(resource("g_MeshVertsOut", 3));
        kernel.cbs.push_back(resource("SkinParams", 4));
        kernel.threadGroupSize.values[0] = uint32_t(kSkinningVerticesPerGroup);
        kernel.threadGroupSize.values[1] = 1;
        kernel.threadGroupSize.values[2] = 1;
    }
    shader.GetVariants().push_back(variant);
}
}

std::string MakeSkinningKernelSource(uint32_t channelMask, int32_t bonesPerVertex)
{
    const uint32_t allowed = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
    if ((channelMask & kSkinChannelPosition) == 0 || (channelMask & ~allowed) != 0
        || (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4))
        return std::string();
    const bool normals = (channelMask & kSkinChannelNormal) != 0;
    const bool tangents = (channelMask & kSkinChannelTangent) != 0;
    // The skinned stream holds exactly these floats per vertex: position, normal, tangent.
    const uint32_t normalWord = 3;
    const uint32_t tangentWord = normals ? 6 : 3;
    const uint32_t words = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);

    std::string text =
        "#version 430\n"
        "layout(local_size_x = " + std::to_string(kSkinningVerticesPerGroup) + ") in;\n"
        "layout(std430, binding = 0) readonly buffer g_mBones { mat4 g_Bones[]; };\n"
        "layout(std430, binding = 1) readonly buffer g_SourceVBO { float g_Source[]; };\n"
        "layout(std430, binding = 2) readonly buffer g_SourceSkin { uint g_Skin[]; };\n"
        "layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float g_Output[]; };\n"
        "uniform uint g_VertCount;\n"
        "void main()\n"
        "{\n"
        "    uint v = gl_GlobalInvocationID.x;\n"
        "    if (v >= g_VertCount)\n"
        "        return;\n";
    text += BlendText(bonesPerVertex);
    text += "    uint i = v * " + Number(words) + ";\n";
    text += "    vec3 position = (m * vec4(" + Read3(0) + ", 1.0)).xyz;\n";
    text += Write3(0, "position");
    if (normals)
    {
        text += "    vec3 normal = mat3(m) * " + Read3(normalWord) + ";\n";
        text += Write3(normalWord, "normal");
    }
    if (tangents)
    {
        text += "    vec3 tangent = mat3(m) * " + Read3(tangentWord) + ";\n";
        text += Write3(tangentWord, "tangent");
        // The handedness sign is not a direction.
        text += "    g_Output[i + " + Number(tangentWord + 3) + "] = g_Source[i + " + Number(tangentWord + 3) + "];\n";
    }
    return text + "}\n";
}

void FillSkinningComputeShader(ComputeShader& shader)
{
    shader.SetName(kSkinningComputeShaderObjectName);
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = kSkinningKernelGLLevel;
    // The OpenGL device reads the buffers, their bindings and the vertex count from each program.
    variant.resourcesResolved = false;
    for (int32_t k = 0; k < kKernelCount; ++k)
    {
        const std::string source = MakeSkinningKernelSource(KernelChannels(k), KernelBones(k));
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name.InitFromName(KernelName(k).c_str());
        kernel.code.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        kernel.threadGroupSize.values[0] = uint32_t(kSkinningVerticesPerGroup);
        kernel.threadGroupSize.values[1] = 1;
        kernel.threadGroupSize.values[2] = 1;
    }
    shader.GetVariants().push_back(variant);
    AddVulkanSkinningVariant(shader);
}

void AddSkinningComputeShader(SerializedFileModel& model)
{
    ComputeShader shader(kMemBaseObject, kCreateObjectDefault);
    FillSkinningComputeShader(shader);
    const int32_t typeIndex = AddTransferredType(model, kTypeRecordComputeShader.persistentTypeID, shader, "ComputeShader");
    AddTransferredObject(model, kSkinningComputeShaderLocalID, typeIndex, shader);
}
