// Transfer functions of StreamedResource.
#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Serialization/TransferKinds.h"

#include <cstring>

namespace
{
// Moves one record, a string and two 64-bit numbers, through four kinds of transfer. The write and
// stream read overloads must agree byte for byte: a 32-bit character count, the characters,
// padding, then offset and size. The tree build overload describes that layout as nodes, and the
// tree read overload looks fields up by name, so it also copes with a number stored under another
// type. Both readers copy raw bytes first and swap them afterwards when the transfer asks for it.
uint64_t Swap64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// The size of a string's stored form is its character count; anything larger than the stream
// cannot be real and is refused before any allocation.
constexpr uint32_t kMaxSourceLength = 0x7FFFFFFF;
}

void StreamedResource::Transfer(StreamWriteTransfer& transfer) const
{
    uint32_t count = uint32_t(m_Source.size());
    transfer.WriteBytes(&count, 4);
    transfer.WriteBytes(m_Source.c_str(), count);
    transfer.Align();
    transfer.WriteBytes(&m_Offset, 8);
    transfer.WriteBytes(&m_Size, 8);
}

bool StreamedResource::Transfer(StreamReadTransfer& transfer)
{
    uint32_t count = 0;
    if (!transfer.ReadBytes(&count, 4))
        return false;
    // The swap has to precede the length test and the resize: a count of 5 in the other byte order
    // arrives as 0x05000000, which would pass the test.
    if (transfer.IsSwapEndian())
        count = __builtin_bswap32(count);
    if (count > kMaxSourceLength)
        return false;
    m_Source.resize(count);
    // An empty string has no characters to fetch. On a short read the string is emptied, so no
    // half-filled text remains.
    if (count != 0 && !transfer.ReadBytes(m_Source.GetMutableData(), count))
    {
        m_Source.clear();
        return false;
    }
    transfer.Align();
    bool ok = transfer.ReadBytes(&m_Offset, 8) && transfer.ReadBytes(&m_Size, 8);
    if (transfer.IsSwapEndian())
    {
        m_Offset = Swap64(m_Offset);
        m_Size = Swap64(m_Size);
    }
    return ok;
}

void StreamedResource::Transfer(TypeTreeBuildTransfer& transfer) const
{
    transfer.AddNode("m_Source", "string", &m_Source, 1);
    transfer.BeginArray(&m_Source, 1);
    transfer.AddNode("data", "char", nullptr, 0);
    transfer.SetByteSizeOfLastNode(1);
    transfer.EndNode();
    transfer.EndArray();
    // Called after the array is closed, so the alignment lands on the Array node and matches the
    // padding written after the characters.
    transfer.Align();
    transfer.EndNode();
    transfer.AddNode("m_Offset", "UInt64", &m_Offset, 1);
    transfer.SetByteSizeOfLastNode(8);
    transfer.EndNode();
    transfer.AddNode("m_Size", "UInt64", &m_Size, 1);
    transfer.SetByteSizeOfLastNode(8);
    transfer.EndNode();
}

void StreamedResource::Transfer(TypeTreeReadTransfer& transfer)
{
    TransferConverter converter = nullptr;
    if (transfer.BeginField("m_Source", "string", &converter) > 0)
    {
        // A stored string: its character count, then the characters.
        const StoredField* field = transfer.GetCurrentField();
        if (field->size >= 4)
        {
            uint32_t count = 0;
            memcpy(&count, field->data, 4);
            if (transfer.IsSwapEndian())
                count = __builtin_bswap32(count);
            // The size test above keeps the subtraction from going below zero: a 7-byte field has
            // room for 3 characters. A larger count leaves m_Source as it was.
            if (count <= field->size - 4)
                m_Source.Assign(static_cast<const char*>(field->data) + 4, count);
        }
    }
    transfer.EndField();

    uint64_t* const targets[] = {&m_Offset, &m_Size};
    const char* const names[] = {"m_Offset", "m_Size"};
    for (int i = 0; i < 2; ++i)
    {
        converter = nullptr;
        // Positive leads to a plain copy, negative to the converter if one was given; otherwise
        // the member keeps its value.
        int found = transfer.BeginField(names[i], "UInt64", &converter);
        const StoredField* field = transfer.GetCurrentField();
        if (found > 0 && field->size == 8)
        {
            memcpy(targets[i], field->data, 8);
            if (transfer.IsSwapEndian())
                *targets[i] = Swap64(*targets[i]);
        }
        else if (found < 0 && converter != nullptr)
        {
            converter(*field, targets[i], 8, transfer.IsSwapEndian());
        }
        transfer.EndField();
    }
}
