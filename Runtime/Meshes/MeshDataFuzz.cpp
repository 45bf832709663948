// Fuzz entry for the mesh data readers: byte 0 picks the byte order (bit 0), the rest is read as
// vertex data, blend shapes and a compressed mesh, which are then checked and decoded.
#include "Runtime/Meshes/MeshDataFuzzRecord.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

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
    MeshDataFuzzRecord record;
    record.Transfer(reader);
    reader.GetCachedReader().End();
    record.AfterRead();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
