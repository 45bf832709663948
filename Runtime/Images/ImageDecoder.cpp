// The decoder base and the shared byte-stream functions.
#include "Runtime/Images/ImageDecoder.h"

#include <cstring>

// Feeds decoders from memory and collects encoder output in a growing array. OpenMemory points the
// decoder's own stream record at the caller's bytes and passes it to Open, which stores it and
// calls ReadHeader. Reads then advance that record, and a short count marks the end.
uint32_t ReadFromMemory(void* stream, void* destination, uint32_t count)
{
    MemoryReadStream& memory = *static_cast<MemoryReadStream*>(stream);
    const uint32_t copied = count < memory.remaining ? count : memory.remaining;
    if (copied != 0)
        std::memcpy(destination, memory.position, copied);
    memory.position += copied;
    memory.remaining -= copied;
    return copied;
}

void AppendBytesToArray(void* output, const void* bytes, uint32_t count)
{
    dynamic_array<uint8_t>& array = *static_cast<dynamic_array<uint8_t>*>(output);
    const size_t oldSize = array.size();
    const size_t needed = oldSize + count;
    if (needed > array.capacity())
    {
        // A full array of 100 bytes grows to 150 for one more byte, but to 300 for 200 more.
        size_t grown = array.capacity() + array.capacity() / 2;
        if (grown < needed)
            grown = needed;
        array.reserve(grown);
    }
    array.resize_uninitialized(needed);
    if (count != 0)
        std::memcpy(array.data() + oldSize, bytes, count);
}

ImageDecoder::ImageDecoder()
    : m_Error(0), m_Width(0), m_Height(0), m_Stream{nullptr, nullptr}, m_MemoryStream{nullptr, 0}
{
}

void ImageDecoder::Open(void* stream, ImageReadFunction read)
{
    m_Stream.stream = stream;
    m_Stream.read = read;
    ReadHeader();
}

void ImageDecoder::OpenMemory(const void* data, uint32_t size)
{
    if (data == nullptr)
    {
        Fail();
        return;
    }
    // The bytes are not copied, so they must outlive the decoding.
    m_MemoryStream.position = static_cast<const uint8_t*>(data);
    m_MemoryStream.remaining = size;
    Open(&m_MemoryStream, ReadFromMemory);
}

void ImageDecoder::Fail()
{
    m_Error = 1;
    m_Width = 0;
    m_Height = 0;
}

uint8_t* ImageDecoder::RowAddress(void* destination, int32_t rowBytes, bool flip, uint32_t row) const
{
    // The row must be below m_Height, or the unsigned subtraction wraps; with height 4, row 0
    // flips to 3.
    const uint32_t target = flip ? m_Height - 1 - row : row;
    return static_cast<uint8_t*>(destination) + ptrdiff_t(rowBytes) * ptrdiff_t(target);
}
