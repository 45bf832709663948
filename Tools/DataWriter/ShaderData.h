// Shader objects for data files: the stored form of a Shader with its per-platform program table
// (each platform's program blob compressed with LZ4), which the engine's own writer never emits,
// and the decompressed blob layout (entry count, offset and length pairs, entry bytes).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <string>
#include <vector>

// The decompressed program blob of one platform holding these entries.
std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries);
// A GLSL program in the one-text form the OpenGL device splits into stages.
std::string MakeSplitGLSLProgram(const char* vertexBody, const char* fragmentBody);
// The same with each stage under the version line of the OpenGL core ("#version 330") or ES
// ("#version 300 es", high float precision) renderer; the stage texts end in their own newline.
std::string MakeSplitGLSLProgram(const char* vertexStage, const char* fragmentStage, bool es);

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

// The vertex and fragment slots of a pass whose one GLSL text holds both stages: the text sits in
// the vertex slot (blob entry 0), the fragment slot's entry 1 has no code. The entries carry their
// program kind, so one record per slot serves the core and the ES table alike.
void AddSplitGLSLProgramSlots(SerializedPass& pass);
// A constant depth test, depth write and cull mode; stencil tests always pass.
void SetFixedPassState(SerializedShaderState& state, float zTest, float zWrite, float culling);
// The OpenGL core and ES program tables of a pass made by AddSplitGLSLProgramSlots: each
// platform's blob holds the text for it (entry 0) and the empty fragment entry (1).
void AddSplitGLSLPlatforms(ShaderFileData& data, const std::string& coreProgram, const std::string& esProgram);
