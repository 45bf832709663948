/*
 * Lays a controller memory out as a blob in a temporary byte array, then copies the finished bytes
 * into the caller's allocator as one block.
 */
#include "Modules/Animation/runtime/ControllerMemoryTransfer.h"

#include "Runtime/Serialization/BlobWrite.h"

ControllerMemory* PackControllerMemory(ControllerMemory& memory, AnimationAllocator& allocator, uint32_t* size)
{
    ConstantBlobWriter::Output bytes(kMemDynamicArray);
    ConstantBlobWriter writer(bytes, 0, kBlobTargetRunningPlayer);
    // The header rounded to its own alignment only: its targets follow at theirs.
    const uint32_t header = BlobSizeTransfer::Measure(memory, writer.HasWidePointers());
    // A 28-byte header stays 28, so the first target starts there, not at 32.
    writer.Push((header + 3) & ~3u, &memory, 4);
    SerializeTraits<ControllerMemory>::Transfer(memory, writer);
    writer.Pop();
    if (writer.HasFailed())
        return nullptr;
    if (size != nullptr)
        *size = uint32_t(bytes.size());
    return static_cast<ControllerMemory*>(ConstantBlobDetail::CopyOut(bytes, allocator));
}
