// Fuzz entry for the type-tree read of the animation constants: byte 0 picks the constant (low
// bits), bit 7 big-endian data and bit 6 a byte-reversed tree; then a stored type tree in the blob
// form, then the data it describes, read through an offset pointer into a block allocator, laid
// out as a blob, written back and walked.
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t flags = (data[0] & 0x80) != 0 ? kSwapEndianOption : kNoTransferOptions;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    if (!tree.ReadBlob(cursor, end, (data[0] & 0x40) != 0))
        return 0;
    // An empty object leaves the cursor's block null; the reader is what this entry exercises.
    if (cursor == end)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    AnimationConstantFuzz::CopyBytes(cursor, size_t(end - cursor), bytes);
    BlobAllocator allocator(kMemAnimation);
    AnimationConstantFuzz::WithConstant(data[0] & 0x3F, allocator, [&](auto& root) { AnimationConstantFuzz::ReadTypeTreeRoot(root, tree, bytes, flags, allocator); });
    return 0;
}
