// Fuzz entry for the stored forms of the controller constants: byte 0 picks the constant (low two
// bits), the type-tree read (bit 6; then a stored type tree in the blob form, byte-reversed with
// bit 5) and big-endian data (bit 7); byte 1 seeds the evaluation. The rest is read through an
// offset pointer into a block allocator, laid out as a blob, written back and evaluated: state
// machine steps on fake mixers, or a blend tree.
#include "Modules/Animation/controllers/ControllerConstantFuzzTargets.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
    template<class Reader>
    void ReadStream(uint8_t kind, uint8_t seed, const uint8_t* data, size_t size)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        AnimationConstantFuzz::CopyBytes(data, size, bytes);
        BlobAllocator allocator(kMemAnimation);
        ControllerConstantFuzz::WithConstant(kind, seed, allocator, [&](auto& root) { AnimationConstantFuzz::ReadStreamRoot<Reader>(root, bytes, allocator); });
    }

    void ReadTypeTree(uint8_t kind, uint8_t seed, bool swapData, bool swapTree, const uint8_t* data, size_t size)
    {
        const uint8_t* cursor = data;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree);
        if (!tree.ReadBlob(cursor, end, swapTree) || cursor == end)
            return;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        AnimationConstantFuzz::CopyBytes(cursor, size_t(end - cursor), bytes);
        BlobAllocator allocator(kMemAnimation);
        const uint32_t flags = swapData ? uint32_t(kSwapEndianOption) : uint32_t(kNoTransferOptions);
        ControllerConstantFuzz::WithConstant(kind, seed, allocator, [&](auto& root) { AnimationConstantFuzz::ReadTypeTreeRoot(root, tree, bytes, flags, allocator); });
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty stream leaves the cursor's block null; the readers are what this entry exercises.
    if (size < 3)
        return 0;
    const uint8_t kind = data[0] & 0x03;
    const bool big = (data[0] & 0x80) != 0;
    if ((data[0] & 0x40) != 0)
        ReadTypeTree(kind, data[1], big, (data[0] & 0x20) != 0, data + 2, size - 2);
    else if (big)
        ReadStream<StreamReadTransferSwapped>(kind, data[1], data + 2, size - 2);
    else
        ReadStream<StreamReadTransfer>(kind, data[1], data + 2, size - 2);
    return 0;
}
