// Runs a value's own Transfer through a stream writer into bytes, or from bytes through a stream
// reader, in either byte order (the transfer class chooses), or through a type tree built from a
// value's layout and the safe read over it, for tests of stored forms.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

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

template<class T>
void BuildTypeTreeOf(TypeTree& tree, T& value, const char* name)
{
    TypeTreeBuildTransfer builder(tree, 0, &value, int32_t(sizeof(T)));
    builder.Transfer(value, name);
}

// Reads `source` into `value` through `tree`, the stored layout, with the safe read (and the
// transfer options given, kSwapEndianOption for big-endian data); a field the tree does not store
// leaves `value` as it was.
template<class T>
void ReadThroughTypeTree(T& value, const TypeTree& tree, const char* name, const std::vector<uint8_t>& source, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), flags, kMemTempAlloc);
    reader.Init(cache, 0, uint32_t(bytes.size()));
    if (transfer.BeginField(name, T::GetTypeString(), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
    {
        value.Transfer(transfer);
        transfer.EndField();
    }
    reader.End();
}
