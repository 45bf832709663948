// Shader objects for data files: the stored form of a Shader with its per-platform program table
// (each platform's program blob compressed with LZ4), which the engine's own writer never emits,
// and the decompressed blob layout (entry count, offset and length pairs, entry bytes).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The decompressed program blob of one platform holding these entries.
std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries);
// A GLSL program in the one-text form the OpenGL device splits into stages.
std::string MakeSplitGLSLProgram(const char* vertexBody, const char* fragmentBody);
// The vertex stage body of a mesh drawn through its world matrix and the camera's view-projection
// ("in_POSITION0", "kavri_ObjectToWorld", "kavri_MatrixVP"), without a version line.
extern const char kObjectToClipVertexStage[];

struct ShaderFileData
{
    EngineString m_Name{kMemString};
    SerializedShader m_ParsedForm;
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    dynamic_array<uint8_t> compressedBlob{kMemTempAlloc};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemTempAlloc};
    bool m_ShaderIsBaked = false;

    // Appends one table entry: the blob compressed with LZ4 at the end of "compressedBlob".
    void AddPlatform(uint32_t platform, const std::vector<uint8_t>& programBlob);

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Transfer(compressedBlob, "compressedBlob");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
    }
};

// A parsed form with one subshader and one normal pass whose vertex and fragment programs each
// have one variant in entry 0 and 1 of the program blob.
SerializedShader MakeSimpleParsedShader(const char* name);

// Parsed-form pieces of the project's own built-in shaders.
SerializedShaderFloatValue MakeShaderValue(float value);
// A texture property defaults to "black" of the given dimension.
SerializedProperty MakeShaderProperty(const char* name, int32_t type, int32_t texDim = 2);
// Blend off, always pass, no depth write, no culling: the state of a full-target quad.
SerializedShaderState MakeOverlayPassState(const char* name);

// The Vulkan form of one pass: its vertex and fragment modules by name in the committed built-in
// modules (Tools/DataWriter/VulkanBuiltinShaders.h, made by generate-vulkan-builtin-shaders.sh
// from VulkanShaders/), the shader channels its vertex stage reads (input location n reads
// channel n) and the parameters as the modules lay them out: each stage's uniform block (std140
// offsets) and the textures.
struct VulkanProgramValue
{
    const char* name;
    int32_t offset;
    int32_t columns;
    // 0 for a vector, the row count of a matrix.
    int32_t rows = 0;
    int32_t arraySize = 0;
};
struct VulkanProgramBuffer
{
    const char* name;
    int32_t size;
    uint32_t bindingWord;
    std::vector<VulkanProgramValue> values;
};
struct VulkanProgramTexture
{
    const char* name;
    uint32_t bindingWord;
    int32_t dimension;
    bool multisampled = false;
};
struct VulkanPassProgram
{
    const char* vertexModule;
    const char* fragmentModule;
    uint32_t channelMask;
    std::vector<VulkanProgramBuffer> buffers;
    std::vector<VulkanProgramTexture> textures;
};
// Stage bits: 1 vertex, 2 fragment.
constexpr uint32_t VulkanBindingWord(uint32_t set, uint32_t binding, uint32_t stages)
{
    return binding | set << 16 | stages << 26;
}
// The SPIR-V words of a built-in module, null for an unknown name.
const uint32_t* FindVulkanBuiltinModule(const char* name, size_t& outWordCount);

// The stage bodies of one pass's GLSL program, without their version line; the ES form needs at
// least this ES version (300, 310 or 320). With a Vulkan form the Shader also gets a Vulkan table.
struct GLSLPassText
{
    const char* vertex;
    const char* fragment;
    int esVersion = 300;
    const VulkanPassProgram* vulkan = nullptr;
    // The shader keywords this variant of its pass is compiled for (none: the plain variant).
    std::vector<std::string> keywords = {};
};
// The one-text program: "#version 330" for OpenGL core, "#version <esVersion> es" with high
// precision defaults for ES.
std::string MakeGLSLProgramText(const GLSLPassText& text, bool es);
// The Shader object of a parsed form whose passes, in sub-shader order, run these programs: pass
// k's vertex slot reads blob entry 2k, which holds both stages, its fragment slot the empty entry
// 2k + 1. The entries carry their program kind, so one record per slot serves the OpenGL core and
// the ES table alike, and the Vulkan table (SMOL-V stages) when every pass has a Vulkan form.
ShaderFileData MakeGLSLShaderData(const char* name, SerializedShader parsed, const std::vector<GLSLPassText>& passes);
// The same with keyword variants: list k holds pass k's variants, each chosen by its keywords as the
// best match of the keywords a draw has on; each variant takes two blob entries in turn.
ShaderFileData MakeGLSLShaderData(const char* name, SerializedShader parsed, const std::vector<std::vector<GLSLPassText>>& passVariants);
