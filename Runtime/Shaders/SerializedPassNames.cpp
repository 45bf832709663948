// The pass's name table and its program records: names resolved from stored indices after a read,
// indices rebuilt from names before a stream write, keywords both ways.
#include "Runtime/Shaders/SerializedShader.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
    // Every named record of one sub-program, in the order indices are handed out: parameters,
    // texture and random-write parameters; all constant-buffer names, then each buffer's members;
    // then the constant-buffer bindings and the buffer parameters.
    template<class Visit>
    void ForEachNamedParameter(SerializedSubProgram& program, Visit&& visit)
    {
        // The visiting order is part of the result: BuildNameIndices numbers a name when it is
        // first seen, so reordering these loops changes the stored indices.
        for (VectorParameter& p : program.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : program.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
        for (TextureParameter& p : program.m_TextureParams)
            visit(p.m_Name, p.m_NameIndex);
        for (UAVParameter& p : program.m_UAVParams)
            visit(p.m_Name, p.m_NameIndex);
        for (ConstantBuffer& cb : program.m_ConstantBuffers)
            visit(cb.m_Name, cb.m_NameIndex);
        for (ConstantBuffer& cb : program.m_ConstantBuffers)
        {
            for (VectorParameter& p : cb.m_VectorParams)
                visit(p.m_Name, p.m_NameIndex);
            for (MatrixParameter& p : cb.m_MatrixParams)
                visit(p.m_Name, p.m_NameIndex);
            // Struct names of a buffer come before any members: structs S and T with vector
            // members a and b are visited as S, T, a, b.
            for (StructParameter& st : cb.m_StructParams)
                visit(st.m_Name, st.m_NameIndex);
            for (StructParameter& st : cb.m_StructParams)
            {
                for (VectorParameter& p : st.m_VectorMembers)
                    visit(p.m_Name, p.m_NameIndex);
                for (MatrixParameter& p : st.m_MatrixMembers)
                    visit(p.m_Name, p.m_NameIndex);
            }
        }
        for (BufferBinding& p : program.m_ConstantBufferBindings)
            visit(p.m_Name, p.m_NameIndex);
        for (BufferBinding& p : program.m_BufferParams)
            visit(p.m_Name, p.m_NameIndex);
    }

    template<class Visit>
    void ForEachMaskedSubProgram(SerializedPass& pass, Visit&& visit)
    {
        for (int slot = 0; slot < kShaderProgramSlotCount; ++slot)
        {
            // A slot whose mask bit is clear is skipped both ways: its names are not resolved, and
            // they get no place in the table.
            if ((pass.m_ProgramMask & (1u << slot)) == 0)
                continue;
            for (SerializedSubProgram& program : pass.m_Programs[slot].m_SubPrograms)
                visit(program);
        }
    }
}

// Returns the index already given to the name or hands out the next one, so the names A, B, A give
// 0, 1, 0. The table is sorted by name, so an entry's position says nothing about its index.
int32_t GetOrAddNameIndex(SortedFlatMap<EngineString, int32_t>& table, const EngineString& name)
{
    const auto* found = table.find(name);
    if (found != table.end())
        return found->second;
    // The size serves as the next free index because entries are only added between clears; it has
    // to be read before the insertion.
    const int32_t index = int32_t(table.size());
    // The key is a fresh copy under the string label, since the caller's name may live in
    // temporary memory.
    table.emplace(EngineString(name, kMemString), index);
    return index;
}

void ResolveNameIndices(SerializedPass& pass)
{
    // Index -> name, only for this call; of two names with one index the later in byte order wins.
    HashMap<int32_t, const EngineString*> names(kMemTempAlloc);
    for (const auto& entry : pass.m_NameIndices)
    {
        // The map points at the table's own keys, which holds only because the table is not
        // changed during this call.
        if (auto* slot = names.Insert(entry.second))
            slot->value = &entry.first;
    }

    ForEachMaskedSubProgram(pass, [&](SerializedSubProgram& program) {
        ForEachNamedParameter(program, [&](EngineString& name, int32_t& index) {
            // -1 marks a record that was never given an index; it keeps its name, as does one
            // whose index is not in the table.
            if (index == -1)
                return;
            if (const auto* found = names.Find(index))
                name = *found->value;
        });
        // Cleared first so that the set reflects only the stored indices and nothing enabled
        // earlier survives.
        program.m_KeywordSet.Clear();
        for (uint16_t index : program.m_KeywordIndices)
        {
            // Keywords are stored by name rather than by number, so each is looked up again, or
            // created, in the running keyword table.
            if (const auto* found = names.Find(int32_t(index)))
                program.m_KeywordSet.Enable(GetOrCreateShaderKeyword(found->value->c_str()));
        }
    });
}

void BuildNameIndices(SerializedPass& pass)
{
    // Starting empty makes the indices begin at 0 again and drops names no record uses any more.
    pass.m_NameIndices.clear();
    ForEachMaskedSubProgram(pass, [&](SerializedSubProgram& program) {
        ForEachNamedParameter(program, [&](EngineString& name, int32_t& index) {
            // Whatever index the record held is overwritten, including -1.
            index = GetOrAddNameIndex(pass.m_NameIndices, name);
        });
        program.m_KeywordIndices.clear();
        // Keywords follow the program's parameters in the same table, in ascending keyword number;
        // a keyword spelled like a parameter shares its index.
        for (uint32_t keyword = 0; keyword < uint32_t(kMaxShaderKeywords); ++keyword)
        {
            if (!program.m_KeywordSet.IsEnabled(keyword))
                continue;
            const EngineString name(GetShaderKeywordName(keyword), kMemTempAlloc);
            program.m_KeywordIndices.push_back(uint16_t(GetOrAddNameIndex(pass.m_NameIndices, name)));
        }
    });
}
