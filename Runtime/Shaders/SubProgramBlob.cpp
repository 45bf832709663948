// The sub-program blob reader. Every length is checked against the bytes that remain, computed
// as end - cursor, so that no pointer sum can wrap a 32-bit address space.
#include "Runtime/Shaders/SubProgramBlob.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>

namespace
{
    // Decodes one compiled variant in a single forward pass. ReadSubProgramBlob allocates the
    // record and ReadBlob fills it in stored order: version and type, keywords, code, channels,
    // then constant buffers and bindings through their own helpers. They all advance the same
    // BlobCursor, so reading a field too many or too few shifts everything after it. The version,
    // read first, decides which optional words exist. A failed read returns false up the chain,
    // and the half-filled record is deleted rather than returned.
    class BlobCursor
    {
    public:
        BlobCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

        size_t Remaining() const { return size_t(m_End - m_Cursor); }
        size_t Offset() const { return size_t(m_Cursor - m_Begin); }
        const uint8_t* Position() const { return m_Cursor; }

        bool ReadWord(uint32_t& out)
        {
            if (Remaining() < 4)
                return false;
            // Copied rather than dereferenced, since the caller's buffer may start at any
            // alignment.
            std::memcpy(&out, m_Cursor, 4);
            m_Cursor += 4;
            return true;
        }
        bool ReadSigned(int32_t& out)
        {
            uint32_t word;
            if (!ReadWord(word))
                return false;
            out = int32_t(word);
            return true;
        }
        bool ReadString(EngineString& out) { return ReadBlobString(m_Cursor, m_End, out); }
        // Moves past count bytes, rounded up to whole words, but never past the end: a short
        // tail then fails at the next read.
        void SkipPadded(uint64_t count)
        {
            // Summed in 64 bits: a count of 0xFFFFFFFD plus 3 would wrap to 0 in 32 bits and skip
            // nothing. A count of 5 gives 8.
            const uint64_t padded = (count + 3) & ~uint64_t(3);
            m_Cursor += padded < Remaining() ? size_t(padded) : Remaining();
        }

    private:
        const uint8_t* m_Begin;
        const uint8_t* m_Cursor;
        const uint8_t* m_End;
    };

    // The six words of one parameter after its name.
    bool ReadParameter(BlobCursor& cursor, SerializedSubProgram& program, const char* name)
    {
        uint32_t type, rows, columns, isMatrix, arraySize, index;
        if (!cursor.ReadWord(type) || !cursor.ReadWord(rows) || !cursor.ReadWord(columns) || !cursor.ReadWord(isMatrix)
            || !cursor.ReadWord(arraySize) || !cursor.ReadWord(index))
            return false;
        // A matrix keeps only its row count and a vector only its column count: 3 rows by 4
        // columns passes on 3 as a matrix and 4 as a vector.
        if (isMatrix != 0)
            program.AddMatrixParam(name, int32_t(index), int32_t(arraySize), int32_t(type), int32_t(rows));
        else
            program.AddVectorParam(name, int32_t(index), int32_t(arraySize), int32_t(type), int32_t(columns));
        return true;
    }

    bool ReadConstantBuffers(BlobCursor& cursor, SerializedSubProgram& program, uint32_t version)
    {
        uint32_t count;
        if (!cursor.ReadWord(count))
            return false;
        // Reused for buffer, parameter and struct names in turn, so each must be handed on before
        // the next read. Members need memberName because the struct's name has to outlive their
        // loop.
        EngineString name(kMemTempAlloc);
        EngineString memberName(kMemTempAlloc);
        // The count is not checked up front; a record takes at least 12 bytes, so an oversized
        // count ends in a failed read.
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t size;
            if (!cursor.ReadString(name) || !cursor.ReadWord(size))
                return false;
            // Record 0 holds the loose parameters and makes no buffer.
            if (i > 0)
                program.AddConstantBuffer(name.c_str(), int32_t(size));
            // Parameters go to the buffer added last, or to the program while there is none, so
            // the buffer has to be added before this loop.
            uint32_t parameters;
            if (!cursor.ReadWord(parameters))
                return false;
            for (uint32_t p = 0; p < parameters; ++p)
                if (!cursor.ReadString(name) || !ReadParameter(cursor, program, name.c_str()))
                    return false;
            // Older records end here; reading on would take the next record's name length for a
            // struct count.
            if (version <= kSubProgramBlobStructsAfter)
                continue;
            uint32_t structs;
            if (!cursor.ReadWord(structs))
                return false;
            for (uint32_t s = 0; s < structs; ++s)
            {
                uint32_t index, arraySize, structSize, members;
                if (!cursor.ReadString(name) || !cursor.ReadWord(index) || !cursor.ReadWord(arraySize) || !cursor.ReadWord(structSize))
                    return false;
                program.AddStructParam(name.c_str(), int32_t(index), int32_t(arraySize), int32_t(structSize));
                if (!cursor.ReadWord(members))
                    return false;
                for (uint32_t m = 0; m < members; ++m)
                {
                    if (!cursor.ReadString(memberName))
                        return false;
                    // The dotted name routes the member: "Light.position" lands in struct Light of
                    // the last buffer as "position". In record 0 there is no buffer to hold a
                    // struct, so "S.a" stays a loose parameter under its full name.
                    const EngineString fullName = name + "." + memberName;
                    if (!ReadParameter(cursor, program, fullName.c_str()))
                        return false;
                }
            }
        }
        return true;
    }

    bool ReadBindings(BlobCursor& cursor, SerializedSubProgram& program, uint32_t version)
    {
        uint32_t count;
        if (!cursor.ReadWord(count))
            return false;
        EngineString name(kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t kind, index, extra;
            if (!cursor.ReadString(name) || !cursor.ReadWord(kind) || !cursor.ReadWord(index) || !cursor.ReadWord(extra))
                return false;
            switch (kind)
            {
                case 0:
                {
                    uint32_t multiSampled = 0;
                    if (version > kSubProgramBlobMultisampledAfter && !cursor.ReadWord(multiSampled))
                        return false;
                    // The sampler sits in the upper 24 bits and the dimension in the low 8: 0x502
                    // is sampler 5, dimension 2, while 0xFFFFFF03 is no sampler (-1), dimension 3.
                    const uint32_t sampler = extra >> 8;
                    program.AddTextureParam(name.c_str(), int32_t(index), sampler == 0xFFFFFFu ? -1 : int32_t(sampler),
                        multiSampled != 0, int32_t(extra & 0xFFu));
                    break;
                }
                case 1: program.AddConstantBufferBinding(name.c_str(), int32_t(index)); break;
                case 2: program.AddBufferParam(name.c_str(), int32_t(index)); break;
                case 3: program.AddUAVParam(name.c_str(), int32_t(index), int32_t(extra)); break;
                // Here extra is the sampler itself and index its bind point.
                case 4: program.AddSamplerParam(extra, int32_t(index)); break;
                // An unknown kind is dropped without losing the position, because its three words
                // are already consumed.
                default: break;
            }
        }
        return true;
    }

    bool ReadBlob(BlobCursor& cursor, SerializedSubProgram& program, size_t& codeOffset)
    {
        uint32_t version, type, ignored;
        // The minimum itself is refused: 201609010 fails, 201609011 is read.
        if (!cursor.ReadWord(version) || version <= kSubProgramBlobMinimumVersion || !cursor.ReadWord(type))
            return false;
        program.m_GpuProgramType = int32_t(type);
        for (int i = 0; i < 4; ++i)
            if (!cursor.ReadWord(ignored))
                return false;

        uint32_t keywords;
        if (!cursor.ReadWord(keywords))
            return false;
        program.m_KeywordSet.Clear();
        EngineString keyword(kMemTempAlloc);
        for (uint32_t i = 0; i < keywords; ++i)
        {
            if (!cursor.ReadString(keyword))
                return false;
            program.m_KeywordSet.Enable(GetOrCreateShaderKeyword(keyword.c_str()));
        }

        uint32_t codeSize;
        if (!cursor.ReadWord(codeSize) || cursor.Remaining() < codeSize)
            return false;
        codeOffset = cursor.Offset();
        program.m_ProgramCode.assign(cursor.Position(), cursor.Position() + codeSize);
        if (program.m_ProgramCode.size() != codeSize)
            return false;
        cursor.SkipPadded(codeSize);

        uint32_t sourceMap, channels;
        if (!cursor.ReadWord(sourceMap) || !cursor.ReadWord(channels))
            return false;
        for (uint32_t i = 0; i < channels; ++i)
        {
            int32_t source, target;
            if (!cursor.ReadSigned(source) || !cursor.ReadSigned(target))
                return false;
            program.m_Channels.Bind(source, target);
        }
        // Merged, not assigned, because Bind has already set a bit per source: a stored 0x100 with
        // sources 0 to 3 gives 0x10F.
        program.m_Channels.m_SourceMap |= int32_t(sourceMap);

        // Bytes left after the bindings are ignored.
        return ReadConstantBuffers(cursor, program, version) && ReadBindings(cursor, program, version);
    }
}

bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, EngineString& out)
{
    // Order is tested before the subtraction, whose negative result would become a huge size_t.
    if (cursor > end || size_t(end - cursor) < 4)
        return false;
    uint32_t length;
    std::memcpy(&length, cursor, 4);
    const size_t remaining = size_t(end - cursor) - 4;
    // Length 5 pads to 8, so 12 bytes are needed in all. With only 9 the text fits, but the string
    // is still refused.
    const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
    if (padded > remaining)
        return false;
    out.Assign(reinterpret_cast<const char*>(cursor + 4), length);
    cursor += 4 + size_t(padded);
    return true;
}

// outCodeOffset is written only on success; after a null result it still holds the caller's value.
SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end, size_t& outCodeOffset)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* program = KAVRI_NEW(SerializedSubProgram, kMemShader)();
    if (program == nullptr)
        return nullptr;
    BlobCursor cursor(begin, end);
    size_t codeOffset = 0;
    if (!ReadBlob(cursor, *program, codeOffset))
    {
        DeleteSubProgramFromBlob(program);
        return nullptr;
    }
    outCodeOffset = codeOffset;
    return program;
}

void DeleteSubProgramFromBlob(SerializedSubProgram* program)
{
    KAVRI_DELETE(program, kMemShader);
}

// Looks at the first two words only and allocates nothing, so a nonzero type does not promise that
// the full read succeeds. A stored type of 0 cannot be told from a refusal.
uint32_t PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin || size_t(end - begin) < 8)
        return 0;
    uint32_t version, type;
    std::memcpy(&version, begin, 4);
    std::memcpy(&type, begin + 4, 4);
    return version > kSubProgramBlobMinimumVersion ? type : 0;
}
