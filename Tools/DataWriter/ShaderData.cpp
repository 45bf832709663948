// Shader objects for data files: program blobs, LZ4 platform entries and a small parsed form.
#include "Tools/DataWriter/ShaderData.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"

#include <lz4.h>

namespace
{
    // The sub-program blob layout the built-in shaders' entries are written in.
    constexpr uint32_t kBuiltinShaderBlobVersion = 201708220u;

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

SerializedShaderFloatValue MakeShaderValue(float value)
{
    SerializedShaderFloatValue result;
    result.val = value;
    return result;
}

SerializedProperty MakeShaderProperty(const char* name, int32_t type, int32_t texDim)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    if (type == kSerializedPropertyTexture)
    {
        property.m_DefTexture.m_DefaultName = "black";
        property.m_DefTexture.m_TexDim = texDim;
    }
    return property;
}

SerializedShaderState MakeOverlayPassState(const char* name)
{
    SerializedShaderState state;
    state.m_Name = name;
    state.zTest = MakeShaderValue(8.0f);
    state.zWrite = MakeShaderValue(0.0f);
    state.culling = MakeShaderValue(0.0f);
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = 8.0f;
    return state;
}

std::string MakeGLSLProgramText(const GLSLPassText& text, bool es)
{
    std::string version = "#version 330\n";
    if (es)
    {
        version = "#version " + std::to_string(text.esVersion) + " es\nprecision highp float;\nprecision highp int;\n";
        version += "precision highp sampler2DArray;\n";
        if (text.esVersion >= 310)
            version += "precision highp sampler2DMS;\n";
        if (text.esVersion >= 320)
            version += "precision highp sampler2DMSArray;\n";
    }
    std::string program = "#ifdef VERTEX\n" + version + text.vertex + "#endif\n#ifdef FRAGMENT\n" + version + text.fragment + "#endif\n";
    return program;
}

ShaderFileData MakeGLSLShaderData(const char* name, SerializedShader parsed, const std::vector<GLSLPassText>& passes)
{
    ShaderFileData data;
    data.m_Name = name;
    uint32_t entry = 0;
    for (SerializedSubShader& subShader : parsed.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
        {
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            for (int slot = 1; slot <= 2; ++slot)
            {
                SerializedSubProgram variant;
                variant.m_BlobIndex = entry + uint32_t(slot - 1);
                variant.m_GpuProgramType = 0;
                pass.m_Programs[slot].m_SubPrograms.clear();
                pass.m_Programs[slot].m_SubPrograms.push_back(variant);
            }
            entry += 2;
        }
    data.m_ParsedForm = std::move(parsed);
    for (bool es : {false, true})
    {
        const int32_t type = es ? int32_t(kShaderGpuProgramGLES3) : int32_t(kShaderGpuProgramGLCore32);
        const int32_t renderer = es ? int32_t(kGfxRendererOpenGLES3x) : int32_t(kGfxRendererOpenGLCore);
        std::vector<std::vector<uint8_t>> entries;
        for (const GLSLPassText& text : passes)
        {
            SubProgramBlobWriter vertex;
            vertex.Header(kBuiltinShaderBlobVersion, uint32_t(type), {}).Code(MakeGLSLProgramText(text, es)).Channels(0, {}).Word(0).Word(0);
            SubProgramBlobWriter fragment;
            fragment.Header(kBuiltinShaderBlobVersion, uint32_t(type), {}).Code("").Channels(0, {}).Word(0).Word(0);
            entries.push_back(vertex.bytes);
            entries.push_back(fragment.bytes);
        }
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(renderer)), BuildShaderProgramBlob(entries));
    }
    return data;
}
