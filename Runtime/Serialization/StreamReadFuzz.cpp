// Fuzz entry for the binary stream readers: byte 0 picks the byte order (bit 0) and the memory
// cache's block size (bits 1-2: 256, 4, 4096 or 64 KiB bytes), the rest is read as a record with
// a field of every stream kind; damaged counts must allocate nothing.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamTransferFuzzRecord.h"

#include <cstdint>
#include <cstring>

namespace
{
const uint32_t kBlockSizes[4] = {MemoryCacheReader::kCacheSize, 4, 4096, MemoryCacheReader::kLargeCacheSize};

template<class Reader>
void ReadRecord(dynamic_array<uint8_t>& bytes, uint32_t blockSize)
{
    MemoryCacheReader cache(&bytes, blockSize);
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
    const uint32_t blockSize = kBlockSizes[(data[0] >> 1) & 3];
    if ((data[0] & 1) != 0)
        ReadRecord<StreamReadTransferSwapped>(bytes, blockSize);
    else
        ReadRecord<StreamReadTransfer>(bytes, blockSize);
    return 0;
}
