// Building a program's parameter description: add operations, the built-in matrix slots with
// their earlier locations, the pass's property-name set, and the sort, counts and prepared size.
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>

void ShaderPropertyNameSet::Insert(int32_t id)
{
    if (id != -1 && (uint32_t(id) & kBuiltinTagMask) != 0)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    int32_t* position = std::lower_bound(m_Ids.begin(), m_Ids.end(), id);
    if (position == m_Ids.end() || *position != id)
        m_Ids.insert(position, id);
}

bool ShaderPropertyNameSet::Contains(int32_t id)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return std::binary_search(m_Ids.begin(), m_Ids.end(), id);
}

dynamic_array<int32_t> ShaderPropertyNameSet::CopyIds()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Ids;
}

namespace
{
    void EnterName(ShaderPropertyNameSet* names, int32_t id)
    {
        if (names != nullptr)
            names->Insert(id);
    }

    bool ValueLess(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
    {
        if (a.rows != b.rows)
            return a.rows < b.rows;
        if (a.columns != b.columns)
            return a.columns < b.columns;
        return (a.flags & 1) < (b.flags & 1);
    }

    // Sorts and counts one value list; returns its prepared bytes (without the trailing 4).
    int32_t SortAndCount(dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t& scalars, int32_t& vectors, int32_t& matrices)
    {
        std::sort(values.begin(), values.end(), ValueLess);
        size_t i = 0;
        while (i < values.size() && values[i].columns == 1)
            ++i;
        scalars = int32_t(i);
        size_t vectorStart = i;
        while (i < values.size() && (values[i].flags & 1) == 0)
            ++i;
        vectors = int32_t(i - vectorStart);
        matrices = int32_t(values.size() - i);
        int32_t bytes = 0;
        for (size_t v = 0; v < values.size(); ++v)
        {
            int32_t n = values[v].arraySize > 0 ? values[v].arraySize : 1;
            int32_t element = v < size_t(scalars) ? 4 : v < size_t(scalars + vectors) ? 16 : 64;
            bytes += 4 + element * n;
        }
        return bytes;
    }
}

void GpuProgramParameters::AddValue(const ValueParameter& value, int constantBufferIndex)
{
    if (constantBufferIndex >= 0)
        m_ConstantBuffers[size_t(constantBufferIndex)].values.push_back(value);
    else
        m_Values.push_back(value);
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, int type, uint8_t dimension, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    if (structIndex != -1)
        m_ConstantBuffers[size_t(constantBufferIndex)].structs[size_t(structIndex)].members.push_back(StructMember{id, index, type, 1, dimension});
    else
        AddValue(ValueParameter{id, index, arraySize, type, 1, dimension, 0}, constantBufferIndex);
    EnterName(names, id);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names)
{
    AddMatrixParamWithFlags(name, index, arraySize, type, rows, columns, constantBufferIndex, structIndex, 1, names);
}

void GpuProgramParameters::AddMatrixParamWithFlags(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, uint8_t flags, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    if (structIndex != -1)
    {
        m_ConstantBuffers[size_t(constantBufferIndex)].structs[size_t(structIndex)].members.push_back(StructMember{id, index, type, rows, columns});
        EnterName(names, id);
        return;
    }
    int slot = -1;
    if (GetBuiltinMatrixSlot(name, &slot))
    {
        BuiltinMatrixParameter& entry = m_BuiltinMatrices[slot];
        if (entry.index != -1)
        {
            // Earlier locations of the same matrix are kept (four at most; a fifth is dropped).
            for (BuiltinMatrixLocation& location : m_FurtherBuiltinLocations[slot])
                if (location.index == -1)
                {
                    location = BuiltinMatrixLocation{entry.index, entry.constantBufferNameId, entry.constantBufferSize};
                    break;
                }
        }
        entry.index = index;
        entry.rows = rows;
        entry.columns = columns;
        if (constantBufferIndex >= 0)
        {
            entry.constantBufferNameId = m_ConstantBuffers[size_t(constantBufferIndex)].nameId;
            entry.constantBufferSize = m_ConstantBuffers[size_t(constantBufferIndex)].size;
        }
        entry.flag = uint8_t(flags & 2);
        // The object matrices are per draw only: no value, no property name.
        if (slot == kBuiltinMatrixSlotObjectToWorld || slot == kBuiltinMatrixSlotWorldToObject)
            return;
    }
    AddValue(ValueParameter{id, index, arraySize, type, rows, columns, flags}, constantBufferIndex);
    EnterName(names, id);
}

void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, uint8_t multisampled, int dimension, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    m_Textures.push_back(TextureParameter{id, index, samplerIndex, multisampled, dimension});
    EnterName(names, id);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    m_UAVs.push_back(UAVParameter{id, index, originalIndex});
    EnterName(names, id);
}

void GpuProgramParameters::AddBufferParam(const char* name, int index, ShaderPropertyNameSet* names, int word1, int word2)
{
    int32_t id = PropertyNameToID(name);
    m_Buffers.push_back(BufferParameter{id, index, {word1, word2}});
    EnterName(names, id);
}

void GpuProgramParameters::MakeReady()
{
    int32_t size = SortAndCount(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount) + 4;
    for (ConstantBuffer& buffer : m_ConstantBuffers)
    {
        int32_t bytes = SortAndCount(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        size += buffer.kind != 0 ? 4 : bytes + 4;
    }
    size += 16 * int32_t(m_Textures.size()) + 4;
    size += 20 * int32_t(m_Buffers.size()) + 4;
    size += 8 * int32_t(m_Samplers.size()) + 4;
    m_PreparedSize = size;
}
