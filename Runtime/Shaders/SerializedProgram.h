// The serialized description of one pass stage's compiled variants: SerializedProgram (the list),
// SerializedSubProgram (one variant: code location, vertex channels, keywords, tier, kind and the
// parameter tables) and the parameter records, with one Transfer template for every transfer kind.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

// Enumerations live in 32-bit members but are stored as one signed byte: the low byte goes out,
// the byte comes back sign-extended. A field the stored layout lacks keeps the member's value.
template<class TransferFunction>
void TransferEnumAsSInt8(TransferFunction& transfer, int32_t& value, const char* name, uint32_t metaFlags = 0)
{
    int8_t stored = int8_t(value);
    transfer.Transfer(stored, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
        value = stored;
}

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct BufferBinding
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct UAVParameter
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

struct VectorParameter
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferEnumAsSInt8(transfer, m_Type, "m_Type");
        transfer.Transfer(m_Dim, "m_Dim");
        transfer.Align();
    }
};

// Always four columns; m_RowCount rows.
struct MatrixParameter
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;

    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferEnumAsSInt8(transfer, m_Type, "m_Type");
        transfer.Transfer(m_RowCount, "m_RowCount");
        transfer.Align();
    }
};

struct TextureParameter
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;

    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        transfer.Transfer(m_MultiSampled, "m_MultiSampled");
        TransferEnumAsSInt8(transfer, m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct StructParameter
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    dynamic_array<VectorParameter> m_VectorMembers{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixMembers{kMemShader};

    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        transfer.Transfer(m_StructSize, "m_StructSize");
        transfer.Transfer(m_VectorMembers, "m_VectorMembers");
        transfer.Transfer(m_MatrixMembers, "m_MatrixMembers");
    }
};

// Matrices come before vectors here, unlike in the sub-program.
struct ConstantBuffer
{
    EngineString m_Name{kMemString};
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<StructParameter> m_StructParams{kMemShader};
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_StructParams, "m_StructParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// source: 0 position, 1 normal, 2 colour, 3..6 texture coordinates 0..3, 7 tangent, -1 none;
// target 12..27 selects general vertex attribute 0..15.
struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnumAsSInt8(transfer, source, "source");
        TransferEnumAsSInt8(transfer, target, "target");
    }
};

struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    // Bit n: the program reads source channel n; consumers read 0 as position only.
    int32_t m_SourceMap = 0;

    // Target -1 binds nothing; a target already bound takes the new source. The source's bit
    // (its low five bits) is set either way.
    void Bind(int32_t source, int32_t target);
    // Bind for every binding of other whose source is not -1.
    void Merge(const ParserBindChannels& other);

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Channels, "m_Channels");
        // The vector node itself carries the align flag as well as its array.
        transfer.Align();
        transfer.Transfer(m_SourceMap, "m_SourceMap");
    }
};

inline constexpr uint32_t kSubProgramNotInBlob = 0xFFFFFFFFu;
// Tiers 0..2 name one graphics tier; this and above fit every tier.
inline constexpr int32_t kShaderHardwareTierAny = 3;

struct SerializedSubProgram
{
    SerializedSubProgram()
    {
        m_VectorParams.reserve(8);
        m_MatrixParams.reserve(4);
        m_TextureParams.reserve(4);
    }

    int32_t m_ShaderHardwareTier = kShaderHardwareTierAny;
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    // Filled only by the blob entry reader.
    dynamic_array<uint8_t> m_ProgramCode{kMemDynamicArray};
    uint32_t m_BlobIndex = kSubProgramNotInBlob;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    // Built from the keyword indices once the pass's name table is known.
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
    dynamic_array<SamplerParameter> m_Samplers{kMemShader};

    // Appending one element each (names are copied). Vectors and matrices go to a struct of the
    // last constant buffer when the name is "<struct>.<member>", else to the last constant
    // buffer, else to the loose lists.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t columns);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    // Nothing without a constant buffer.
    void AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize);
    void AddConstantBuffer(const char* name, int32_t size);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dim);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddBufferParam(const char* name, int32_t index);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddSamplerParam(uint32_t sampler, int32_t bindPoint);

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
        TransferEnumAsSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
        TransferEnumAsSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
        transfer.Align();
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_TextureParams, "m_TextureParams");
        transfer.Transfer(m_BufferParams, "m_BufferParams");
        transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
        transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
        transfer.Transfer(m_UAVParams, "m_UAVParams");
        transfer.Transfer(m_Samplers, "m_Samplers");
        transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
    }
};

// The struct of the last constant buffer named by the text before the first "." of name; on a
// match name is moved past that ".". Null without constant buffers, without a "." or a match.
StructParameter* FindStructForMember(const char*& name, dynamic_array<ConstantBuffer>& constantBuffers);

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};

    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SubPrograms, "m_SubPrograms");
    }
};
