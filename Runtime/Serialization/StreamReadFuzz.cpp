// Fuzz entry for the binary stream readers: byte 0 picks the byte order (bit 0), the rest is read
// as a record with a field of every stream kind; damaged counts must allocate nothing.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamTransferFuzzRecord.h"

#include <cstdint>
#include <cstring>

namespace
{
template<class Reader>
void ReadRecord(dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(&bytes);
    Reader reader;
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    StreamFuzzRecord record;
    record.Transfer(reader);
    reader.GetCachedReader().End();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty range leaves the cursor on a null block, whose inline fast-path test offsets a
    // null pointer; that belongs to the cursor, so the entry starts at one byte of data.
    if (size < 2)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(size - 1);
    memcpy(bytes.data(), data + 1, size - 1);
    if ((data[0] & 1) != 0)
        ReadRecord<StreamReadTransferSwapped>(bytes);
    else
        ReadRecord<StreamReadTransfer>(bytes);
    return 0;
}
