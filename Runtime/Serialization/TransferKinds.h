// The transfer kinds as the file system's serialized records use them: stream writing and
// reading over a byte buffer, type-tree building, reading through a stored type tree, and
// pointer remapping. The serialization subsystem grows these into its full readers and writers.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class StreamWriteTransfer
{
public:
    explicit StreamWriteTransfer(MemLabel label = kMemDefault) : m_Bytes(label) {}
    void WriteBytes(const void* data, size_t count);
    // Pads with zeros to a multiple of 4.
    void Align();
    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }

private:
    dynamic_array<uint8_t> m_Bytes;
};

class StreamReadTransfer
{
public:
    static constexpr uint32_t kSwapEndianFlag = 0x200;

    StreamReadTransfer(const void* data, size_t size, uint32_t flags = 0) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size), m_Position(0), m_Flags(flags) {}
    // False (destination zeroed) when the stream ends first.
    bool ReadBytes(void* destination, size_t count);
    void Align();
    bool IsSwapEndian() const { return (m_Flags & kSwapEndianFlag) != 0; }
    size_t GetPosition() const { return m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    uint32_t m_Flags;
};

// The builder's record of one visited field. Kept in its own namespace so that it never
// collides with the stored 24-byte node of TypeTree.h at link time.
namespace TransferRecords
{
struct TypeTreeNode
{
    EngineString name;
    EngineString typeName;
    int32_t byteSize;
    uint32_t metaFlags;
    int32_t depth;
    bool isArray;
    bool alignAfter;
};
}
using TransferRecords::TypeTreeNode;

class TypeTreeBuildTransfer
{
public:
    TypeTreeBuildTransfer() : m_Nodes(kMemTypeTree), m_Depth(0) {}
    void AddNode(const char* name, const char* typeName, const void* field, uint32_t metaFlags);
    void SetByteSizeOfLastNode(int32_t byteSize);
    void EndNode() { --m_Depth; }
    void BeginArray(const void* field, uint32_t metaFlags);
    void EndArray() { EndNode(); }
    void Align();
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }

private:
    dynamic_array<TypeTreeNode> m_Nodes;
    int32_t m_Depth;
};

// The value of one field as stored: its type name and its bytes in stream order.
struct StoredField
{
    const char* name;
    const char* typeName;
    const void* data;
    size_t size;
};

// Reads converted values of fields whose stored type differs from the expected one.
typedef bool (*TransferConverter)(const StoredField& stored, void* destination, size_t size, bool swapEndian);

class TypeTreeReadTransfer
{
public:
    TypeTreeReadTransfer(const StoredField* fields, size_t count, uint32_t flags = 0) : m_Fields(fields), m_Count(count), m_Flags(flags), m_Current(nullptr) {}
    // 0 when absent, 1 when stored with typeName, -1 when stored otherwise and converter is set.
    int BeginField(const char* name, const char* typeName, TransferConverter* converter);
    void EndField() { m_Current = nullptr; }
    const StoredField* GetCurrentField() const { return m_Current; }
    bool IsSwapEndian() const { return (m_Flags & StreamReadTransfer::kSwapEndianFlag) != 0; }

private:
    const StoredField* m_Fields;
    size_t m_Count;
    uint32_t m_Flags;
    const StoredField* m_Current;
};

// Records without object references transfer nothing here.
class PPtrRemapTransfer
{
};
