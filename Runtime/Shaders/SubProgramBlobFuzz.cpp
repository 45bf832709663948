// Fuzz entry for the sub-program blob reader: the input is one blob. Damaged lengths and counts
// must be refused without reading outside the input.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that the sanitizer sees any read past its end.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + size;
    volatile uint32_t type = PeekSubProgramBlobType(begin, end);
    (void)type;
    size_t codeOffset = 0;
    SerializedSubProgram* program = ReadSubProgramBlob(begin, end, codeOffset);
    if (program != nullptr)
    {
        if (codeOffset + program->m_ProgramCode.size() > size)
            __builtin_trap();
        DeleteSubProgramFromBlob(program);
    }
    return 0;
}
