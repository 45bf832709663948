// The byte-level primitives of the transfer kinds and the built-in integer conversions.
#include "Runtime/Serialization/TransferKinds.h"

#include <cstring>

// These methods move raw bytes and bookkeeping for four transfer kinds. Writing appends to a
// growing buffer. Reading walks a borrowed one with a position that stays within its size, so a
// short read zeroes its destination and leaves the stream exhausted. The builder records visited
// fields in pre-order, with m_Depth raised by AddNode and lowered by EndNode, so the two calls
// must pair up. The stored-tree reader looks a field up by name and may hand back ConvertInteger
// when the type differs.
void StreamWriteTransfer::WriteBytes(const void* data, size_t count)
{
    size_t at = m_Bytes.size();
    m_Bytes.resize_uninitialized(at + count);
    if (m_Bytes.size() == at + count && count != 0)
        memcpy(m_Bytes.data() + at, data, count);
}

void StreamWriteTransfer::Align()
{
    static const uint8_t kZeros[4] = {};
    // A size of 6 gives 2 padding bytes; the outer modulo turns the 4 that a multiple of 4 would
    // give into 0.
    size_t padding = (4 - m_Bytes.size() % 4) % 4;
    WriteBytes(kZeros, padding);
}

bool StreamReadTransfer::ReadBytes(void* destination, size_t count)
{
    // Comparing with the remainder cannot wrap, since m_Position stays at or below m_Size;
    // m_Position + count could.
    if (count > m_Size - m_Position)
    {
        memset(destination, 0, count);
        m_Position = m_Size;
        return false;
    }
    memcpy(destination, m_Data + m_Position, count);
    m_Position += count;
    return true;
}

void StreamReadTransfer::Align()
{
    size_t aligned = (m_Position + 3) & ~size_t(3);
    // Clamping keeps the position inside a stream whose length is not a multiple of 4.
    m_Position = aligned < m_Size ? aligned : m_Size;
}

void TypeTreeBuildTransfer::AddNode(const char* name, const char* typeName, const void* field, uint32_t metaFlags)
{
    TypeTreeNode node{EngineString(name, kMemTypeTree), EngineString(typeName, kMemTypeTree), -1, metaFlags, m_Depth, false, false};
    m_Nodes.push_back(node);
    ++m_Depth;
}

void TypeTreeBuildTransfer::SetByteSizeOfLastNode(int32_t byteSize)
{
    if (!m_Nodes.empty())
        m_Nodes.back().byteSize = byteSize;
}

void TypeTreeBuildTransfer::BeginArray(const void* field, uint32_t metaFlags)
{
    AddNode("Array", "Array", field, metaFlags);
    m_Nodes.back().isArray = true;
}

void TypeTreeBuildTransfer::Align()
{
    // The node just closed is the one that carries the alignment.
    for (size_t i = m_Nodes.size(); i > 0; --i)
    {
        // After EndNode, m_Depth equals the closed node's depth, so its deeper descendants are
        // passed over.
        if (m_Nodes[i - 1].depth == m_Depth)
        {
            m_Nodes[i - 1].alignAfter = true;
            return;
        }
    }
}

namespace
{
// Unsigned and signed integers of 1, 2, 4 or 8 bytes widened into a 64-bit destination.
bool ConvertInteger(const StoredField& stored, void* destination, size_t size, bool swapEndian)
{
    if (size != 8 || (stored.size != 1 && stored.size != 2 && stored.size != 4 && stored.size != 8))
        return false;
    uint8_t bytes[8] = {};
    memcpy(bytes, stored.data, stored.size);
    if (swapEndian)
    {
        for (size_t i = 0; i < stored.size / 2; ++i)
        {
            uint8_t t = bytes[i];
            bytes[i] = bytes[stored.size - 1 - i];
            bytes[stored.size - 1 - i] = t;
        }
    }
    bool isSigned = stored.typeName[0] == 'S' || strcmp(stored.typeName, "int") == 0;
    uint64_t value = 0;
    memcpy(&value, bytes, stored.size);
    // Sign extension: a stored SInt8 of 0xFE becomes 0xFFFFFFFFFFFFFFFE, still -2.
    if (isSigned && stored.size < 8 && (bytes[stored.size - 1] & 0x80) != 0)
        value |= ~uint64_t(0) << (stored.size * 8);
    memcpy(destination, &value, 8);
    return true;
}
}

int TypeTreeReadTransfer::BeginField(const char* name, const char* typeName, TransferConverter* converter)
{
    m_Current = nullptr;
    for (size_t i = 0; i < m_Count; ++i)
    {
        if (strcmp(m_Fields[i].name, name) != 0)
            continue;
        m_Current = &m_Fields[i];
        if (strcmp(m_Fields[i].typeName, typeName) == 0)
            return 1;
        if (converter != nullptr)
        {
            *converter = &ConvertInteger;
            return -1;
        }
        // Without a converter slot a mismatched field counts as absent.
        m_Current = nullptr;
        return 0;
    }
    return 0;
}
