// The sub-program records' append operations and vertex channel binding.
#include "Runtime/Shaders/SerializedProgram.h"

#include <cstring>

// Builds the records of one sub-program by appending, and keeps the vertex channel bindings. The
// add calls depend on order: once a constant buffer exists, vectors, matrices and structs go to
// the last one added, so loose parameters must come before the first buffer and a struct before
// its members. Textures, random-write parameters, buffers, bindings and samplers go to their own
// lists whatever buffer is current. Channel binding keeps one entry per target and records the
// sources used in a bit map.
void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    if (target != -1)
    {
        bool bound = false;
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                channel.source = source;
                bound = true;
                break;
            }
        }
        if (!bound)
        {
            ShaderBindChannel channel;
            channel.source = source;
            channel.target = target;
            m_Channels.push_back(channel);
        }
    }
    // Outside the target test, so a source is recorded even when nothing was bound. The mask keeps
    // the shift within 0 to 31: source 3 sets bit 3, value 8.
    m_SourceMap |= int32_t(1u << (uint32_t(source) & 31u));
}

// Where both sides bind the same target, the source from other wins. The source map is not copied;
// its bits come from the Bind calls made here.
void ParserBindChannels::Merge(const ParserBindChannels& other)
{
    for (const ShaderBindChannel& channel : other.m_Channels)
        if (channel.source != -1)
            Bind(channel.source, channel.target);
}

StructParameter* FindStructForMember(const char*& name, dynamic_array<ConstantBuffer>& constantBuffers)
{
    if (constantBuffers.empty())
        return nullptr;
    // Only the first dot splits the name: "light.pos.x" looks for a struct "light" and leaves
    // "pos.x" as the member.
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t length = size_t(dot - name);
    for (StructParameter& structParam : constantBuffers.back().m_StructParams)
    {
        // Lengths are compared first so that "Li" cannot match a struct named "Light", and memcmp
        // is used because the prefix is not null-terminated.
        if (structParam.m_Name.size() == length && std::memcmp(structParam.m_Name.c_str(), name, length) == 0)
        {
            // The caller's pointer moves only on a match, so after a failed search the full dotted
            // name is still there to be stored.
            name = dot + 1;
            return &structParam;
        }
    }
    return nullptr;
}

namespace
{
    template<class Parameter>
    Parameter& AppendNamed(dynamic_array<Parameter>& list, const char* name)
    {
        // The reference is for filling in the new element at once; a later append to the list may
        // move the storage. The name index stays -1 until the name table is built.
        Parameter& parameter = list.emplace_back();
        parameter.m_Name = name;
        return parameter;
    }
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t columns)
{
    // A second pointer, because the search may move it: with a struct "Light" in the last buffer,
    // "Light.color" is stored in that struct as "color".
    const char* storedName = name;
    StructParameter* structParam = FindStructForMember(storedName, m_ConstantBuffers);
    dynamic_array<VectorParameter>& list = structParam != nullptr ? structParam->m_VectorMembers
        : m_ConstantBuffers.empty()                                ? m_VectorParams
                                                                   : m_ConstantBuffers.back().m_VectorParams;
    VectorParameter& parameter = AppendNamed(list, storedName);
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_Dim = int8_t(columns);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    const char* storedName = name;
    StructParameter* structParam = FindStructForMember(storedName, m_ConstantBuffers);
    // The same choice of destination as for vectors: matching struct, then last constant buffer,
    // then the loose list.
    dynamic_array<MatrixParameter>& list = structParam != nullptr ? structParam->m_MatrixMembers
        : m_ConstantBuffers.empty()                                ? m_MatrixParams
                                                                   : m_ConstantBuffers.back().m_MatrixParams;
    MatrixParameter& parameter = AppendNamed(list, storedName);
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_RowCount = int8_t(rowCount);
}

void SerializedSubProgram::AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (m_ConstantBuffers.empty())
        return;
    // Members can be matched only after this entry exists; added earlier, they would land in the
    // buffer's own lists under their full dotted name.
    StructParameter& parameter = AppendNamed(m_ConstantBuffers.back().m_StructParams, name);
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_StructSize = structSize;
}

// From this call on the new buffer is the current one, and earlier buffers can no longer receive
// parameters through the add calls.
void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer& buffer = AppendNamed(m_ConstantBuffers, name);
    buffer.m_Size = size;
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dim)
{
    TextureParameter& parameter = AppendNamed(m_TextureParams, name);
    parameter.m_Index = index;
    parameter.m_SamplerIndex = samplerIndex;
    parameter.m_MultiSampled = multiSampled;
    parameter.m_Dim = dim;
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter& parameter = AppendNamed(m_UAVParams, name);
    parameter.m_Index = index;
    parameter.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    AppendNamed(m_BufferParams, name).m_Index = index;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    AppendNamed(m_ConstantBufferBindings, name).m_Index = index;
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int32_t bindPoint)
{
    // Samplers carry no name, so they bypass the naming helper and take no part in the name table.
    SamplerParameter& parameter = m_Samplers.emplace_back();
    parameter.sampler = sampler;
    parameter.bindPoint = bindPoint;
}
