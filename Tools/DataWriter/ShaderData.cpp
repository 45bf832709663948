// Shader objects for data files: program blobs, LZ4 platform entries and a small parsed form.
#include "Tools/DataWriter/ShaderData.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"

#include <lz4.h>

namespace
{
    // The sub-program blob layout the split GLSL entries are written in.
    constexpr uint32_t kSplitGLSLBlobVersion = 201708220u;

    void AppendWord(std::vector<uint8_t>& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> blob;
    AppendWord(blob, uint32_t(entries.size()));
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        AppendWord(blob, offset);
        AppendWord(blob, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        blob.insert(blob.end(), entry.begin(), entry.end());
    return blob;
}

std::string MakeSplitGLSLProgram(const char* vertexBody, const char* fragmentBody)
{
    std::string text = "#ifdef VERTEX\n#version 330\n";
    text += vertexBody;
    text += "\n#endif\n#ifdef FRAGMENT\n#version 330\n";
    text += fragmentBody;
    text += "\n#endif\n";
    return text;
}

std::string MakeSplitGLSLProgram(const char* vertexStage, const char* fragmentStage, bool es)
{
    const char* version = es ? "#version 300 es\nprecision highp float;\n" : "#version 330\n";
    std::string text = "#ifdef VERTEX\n";
    text += version;
    text += vertexStage;
    text += "#endif\n#ifdef FRAGMENT\n";
    text += version;
    text += fragmentStage;
    text += "#endif\n";
    return text;
}

void ShaderFileData::AddPlatform(uint32_t platform, const std::vector<uint8_t>& programBlob)
{
    std::vector<char> packed(size_t(LZ4_compressBound(int(programBlob.size()))));
    const int packedSize = LZ4_compress_default(reinterpret_cast<const char*>(programBlob.data()), packed.data(), int(programBlob.size()), int(packed.size()));
    platforms.push_back(platform);
    offsets.push_back(uint32_t(compressedBlob.size()));
    compressedLengths.push_back(uint32_t(packedSize));
    decompressedLengths.push_back(uint32_t(programBlob.size()));
    for (int i = 0; i < packedSize; ++i)
        compressedBlob.push_back(uint8_t(packed[size_t(i)]));
}

SerializedShader MakeSimpleParsedShader(const char* name)
{
    SerializedShader shader;
    shader.m_Name = name;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Type = kSerializedPropertyColor;
    for (float& value : color.m_DefValue)
        value = 1.0f;
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader subShader;
    SerializedPass pass;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int slot = 1; slot <= 2; ++slot)
    {
        SerializedSubProgram program;
        program.m_BlobIndex = uint32_t(slot - 1);
        program.m_GpuProgramType = kShaderGpuProgramGLCore32;
        pass.m_Programs[slot].m_SubPrograms.push_back(program);
    }
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

void AddSplitGLSLProgramSlots(SerializedPass& pass)
{
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int slot = 1; slot <= 2; ++slot)
    {
        SerializedSubProgram variant;
        variant.m_BlobIndex = uint32_t(slot - 1);
        variant.m_GpuProgramType = 0;
        pass.m_Programs[slot].m_SubPrograms.push_back(variant);
    }
}

void AddSplitGLSLPlatforms(ShaderFileData& data, const std::string& coreProgram, const std::string& esProgram)
{
    for (bool es : {false, true})
    {
        const int32_t type = es ? int32_t(kShaderGpuProgramGLES3) : int32_t(kShaderGpuProgramGLCore32);
        const int32_t renderer = es ? int32_t(kGfxRendererOpenGLES3x) : int32_t(kGfxRendererOpenGLCore);
        SubProgramBlobWriter vertex;
        vertex.Header(kSplitGLSLBlobVersion, uint32_t(type), {}).Code(es ? esProgram : coreProgram).Channels(0, {}).Word(0).Word(0);
        SubProgramBlobWriter fragment;
        fragment.Header(kSplitGLSLBlobVersion, uint32_t(type), {}).Code("").Channels(0, {}).Word(0).Word(0);
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(renderer)), BuildShaderProgramBlob({vertex.bytes, fragment.bytes}));
    }
}

void SetFixedPassState(SerializedShaderState& state, float zTest, float zWrite, float culling)
{
    state.zTest.val = zTest;
    state.zWrite.val = zWrite;
    state.culling.val = culling;
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = 8.0f;
}
