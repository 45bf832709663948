// Fuzz entry for the converting reader: byte 0 holds the options (bit 0: big-endian data, bit 1:
// byte-reversed tree), then a stored type tree in the blob form, then the object's data, which is
// safe-read into a fixed test class.
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/SafeReadTestTypes.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        RegisterSafeReadConversions();
        SafeReadTest::RegisterMixedRenames();
        registered = true;
    }
    if (size < 1)
        return 0;
    const uint32_t flags = (data[0] & 1) != 0 ? kSwapEndianOption : kNoTransferOptions;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    if (!tree.ReadBlob(cursor, end, (data[0] & 2) != 0))
        return 0;

    // An empty object leaves the cursor's block null, and the cursor's inline fast path would do
    // arithmetic on that null pointer; the reader itself is what this entry exercises.
    if (cursor == end)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size_t(end - cursor));
    if (!bytes.empty())
        memcpy(bytes.data(), cursor, bytes.size());
    SafeReadTest::Mixed mixed;
    SafeReadTest::SafeRead(mixed, tree.Root(), bytes, flags);
    return 0;
}
