// Fuzz entry for the stream form of the animation constants: byte 0 picks the constant (low
// bits) and the byte order (bit 7); the rest is the constant's stream, read through an offset
// pointer into a block allocator, then laid out as a blob, written back and walked.
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
    template<class Reader>
    void ReadWith(uint8_t kind, const uint8_t* data, size_t size)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        AnimationConstantFuzz::CopyBytes(data, size, bytes);
        BlobAllocator allocator(kMemAnimation);
        AnimationConstantFuzz::WithConstant(kind, allocator, [&](auto& root) { AnimationConstantFuzz::ReadStreamRoot<Reader>(root, bytes, allocator); });
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty stream leaves the cursor's block null; the readers are what this entry exercises.
    if (size < 2)
        return 0;
    if ((data[0] & 0x80) != 0)
        ReadWith<StreamReadTransferSwapped>(data[0] & 0x7F, data + 1, size - 1);
    else
        ReadWith<StreamReadTransfer>(data[0], data + 1, size - 1);
    return 0;
}
