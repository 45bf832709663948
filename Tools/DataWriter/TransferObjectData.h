// Object data and type entries for the serialized file writer made by running a class's own
// templated Transfer through the engine's stream writer and type-tree builder.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <vector>

// The bytes data's Transfer writes in the machine's (little-endian) byte order, for classes whose
// stored form is only ever written that way.
template<class T>
std::vector<uint8_t> TransferToLittleEndianBytes(T& data, uint32_t flags = kReadWriteFromSerializedFile)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(flags);
    transfer.GetCachedWriter().Init(cache);
    data.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The bytes data's Transfer writes, in the file's byte order. Object references are written
// file-relative unless other flags are given.
template<class T>
std::vector<uint8_t> TransferToBytes(T& data, bool bigEndian, uint32_t flags = kReadWriteFromSerializedFile)
{
    if (!bigEndian)
        return TransferToLittleEndianBytes(data, flags);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransferSwapped transfer(flags | kSwapEndianOption);
    transfer.GetCachedWriter().Init(cache);
    data.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The tree of data's Transfer under a root "Base" of the given type name, as GenerateTypeTree
// builds it for objects (which can use GenerateTypeTree itself).
template<class T>
TypeTree BuildTypeTree(T& data, const char* typeName, uint32_t flags = kReadWriteFromSerializedFile)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeBuildTransfer transfer(tree, flags, &data, static_cast<int32_t>(sizeof(T)));
    transfer.AddNode("Base", typeName, &data, 0);
    data.Transfer(transfer);
    transfer.EndNode();
    return tree;
}

// Appends an object whose data is data's Transfer in the model's byte order.
template<class T>
void AddTransferredObject(SerializedFileModel& model, int64_t localIdentifier, int32_t typeIndex, T& data)
{
    SerializedFileObjectEntry object;
    object.localIdentifier = localIdentifier;
    object.typeIndex = typeIndex;
    object.data = TransferToBytes(data, model.bigEndian);
    model.objects.push_back(std::move(object));
}

// Appends a type entry, with data's tree when the file stores type trees; returns its index.
template<class T>
int32_t AddTransferredType(SerializedFileModel& model, int32_t persistentTypeID, T& data, const char* typeName)
{
    SerializedFileTypeEntry type;
    type.persistentTypeID = persistentTypeID;
    if (model.formatVersion < 13 || model.hasTypeTrees)
        type.typeTree.emplace(BuildTypeTree(data, typeName));
    model.types.push_back(std::move(type));
    return static_cast<int32_t>(model.types.size() - 1);
}
