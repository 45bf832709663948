// Test-only helpers: an object written and read through the binary stream transfers and read
// through a stored type tree as the loader does, type trees as text, and a recording remapper.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A remapper that records every id it is shown and maps each non-zero id to id + 1000.
class RemapAdd : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

// The byte that holds a bool in memory: only 0 and 1 are bools.
inline uint8_t BoolByte(const bool& value)
{
    uint8_t byte;
    memcpy(&byte, &value, 1);
    return byte;
}

// A value of the stored bytes at a byte offset.
template<class T>
inline T ReadAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The root's children of a type tree in order: meta flags without the two align bits, which
// `aligned` reports for the field itself.
struct StoredTreeField
{
    std::string name;
    std::string type;
    int32_t size;
    uint32_t metaFlags;
    int16_t version;
    bool aligned;
};

inline std::vector<StoredTreeField> RootFields(const TypeTree& tree)
{
    std::vector<StoredTreeField> fields;
    for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node))
    {
        const TypeTreeNode& stored = *TypeTreeNodeAt(node);
        fields.push_back({TypeTreeFieldName(node), TypeTreeTypeName(node), stored.m_ByteSize,
            stored.m_MetaFlag & ~uint32_t(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag), int16_t(stored.m_Version),
            (stored.m_MetaFlag & kAlignBytesFlag) != 0});
    }
    return fields;
}

// The names of the root's last count children (fewer when the tree has fewer): where a derived
// class puts its own fields after its base's.
inline std::vector<std::string> LastRootFieldNames(const TypeTree& tree, size_t count)
{
    const std::vector<StoredTreeField> fields = RootFields(tree);
    std::vector<std::string> names;
    for (size_t i = fields.size() > count ? fields.size() - count : 0; i < fields.size(); ++i)
        names.push_back(fields[i].name);
    return names;
}

inline std::vector<uint8_t> WriteWithStreamTransfer(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer transfer(flags);
        transfer.GetCachedWriter().Init(cache);
        object.VirtualTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns the end position the reader reached.
inline uint32_t ReadWithStreamTransfer(Object& object, const std::vector<uint8_t>& data, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.data(), data.data() + data.size());
    MemoryCacheReader cache(&bytes);
    StreamReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.GetCachedReader().Init(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.VirtualTransfer(transfer);
    return transfer.GetCachedReader().End();
}

// Reads data described by storedTree into the object as the loader does for changed layouts.
inline void ReadWithTypeTree(Object& object, const TypeTree& storedTree, const std::vector<uint8_t>& data, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.data(), data.data() + data.size());
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    CachedStreamReader& reader = transfer.SetupReadTransfer(storedTree.Root(), 0, static_cast<int64_t>(bytes.size()), flags, object.GetMemoryLabel());
    reader.Init(cache, 0, static_cast<uint32_t>(bytes.size()));
    if (transfer.BeginField("Base", TypeTreeTypeName(storedTree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
    {
        object.VirtualTransfer(transfer);
        transfer.EndField();
    }
    reader.End();
}

// A layout's bytes as the given streamed writer writes them (StreamWriteTransferSwapped for the
// other byte order).
template<class Writer, class Layout>
std::vector<uint8_t> WriteLayoutBytes(Layout& layout)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&buffer);
        Writer transfer;
        transfer.GetCachedWriter().Init(cache);
        layout.Transfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// A stored layout of its own (old versions, other writers): its type tree under a root of the
// given type name, and its bytes as the streamed writer writes them.
template<class Layout>
std::vector<uint8_t> WriteStoredLayout(Layout& layout, const char* rootTypeName, TypeTree& tree)
{
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", rootTypeName, nullptr, 0);
        layout.Transfer(build);
        build.EndNode();
    }
    return WriteLayoutBytes<StreamWriteTransfer>(layout);
}

inline std::string DumpTree(TypeTreeIterator node)
{
    EngineString text(kMemTempAlloc);
    DumpTypeTreeText(node, 0, text);
    return text.c_str();
}

inline std::string DumpTree(const TypeTree& tree)
{
    return DumpTree(tree.Root());
}
