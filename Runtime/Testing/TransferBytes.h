// Runs a value's own Transfer through a stream writer into bytes, or from bytes through a stream
// reader, in either byte order (the transfer class chooses), for tests of stored forms.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstdint>
#include <vector>

template<class Writer = StreamWriteTransfer, class T>
std::vector<uint8_t> WriteThroughTransfer(T& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    Writer writer(0);
    writer.GetCachedWriter().Init(cache);
    data.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class Reader = StreamReadTransfer, class T>
void ReadThroughTransfer(T& data, const std::vector<uint8_t>& source)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    Reader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    data.Transfer(reader);
    reader.GetCachedReader().End();
}
