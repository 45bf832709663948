// The engine's decoder interface over image libraries: a file read from a caller-supplied byte
// stream into a caller-supplied pixel buffer, and the byte-stream functions the codecs share.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

// Delivers up to count bytes into destination; fewer than asked means the input has ended.
typedef uint32_t (*ImageReadFunction)(void* stream, void* destination, uint32_t count);
// Takes count encoded bytes for the output the encoder was given.
typedef void (*ImageWriteFunction)(void* output, const void* bytes, uint32_t count);

struct MemoryReadStream
{
    const uint8_t* position;
    uint32_t remaining;
};

// An ImageReadFunction over a MemoryReadStream.
uint32_t ReadFromMemory(void* stream, void* destination, uint32_t count);
// An ImageWriteFunction over a dynamic_array<uint8_t>: capacity grows to at least one and a half
// times the old one when it is full.
void AppendBytesToArray(void* output, const void* bytes, uint32_t count);

// What a library callback needs to pull more input: the caller's stream and its read function.
struct ImageReadStreamRecord
{
    void* stream;
    ImageReadFunction read;
};

// Constructed, opened once, decoded at most once, destroyed. Any failure sets the error flag and
// zeroes the size; later calls then do nothing.
class ImageDecoder
{
public:
    ImageDecoder();
    virtual ~ImageDecoder() {}

    // Stores the stream and reads the header: afterwards HasError tells whether it was read.
    virtual void Open(void* stream, ImageReadFunction read);
    // Null data fails without touching the libraries.
    void OpenMemory(const void* data, uint32_t size);
    // Height rows of width pixels in the layout of format (RGB24, RGBA32, ARGB32, BGR24, BGRA32).
    // With flip, the file's top row lands in the last row of the destination.
    virtual void Decode(void* destination, int32_t rowBytes, bool flip, TextureFormat format) = 0;

    bool HasError() const { return m_Error != 0; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    virtual void ReadHeader() = 0;
    void Fail();
    // Where file row i goes in the destination.
    uint8_t* RowAddress(void* destination, int32_t rowBytes, bool flip, uint32_t row) const;

    uint8_t m_Error;
    uint32_t m_Width;
    uint32_t m_Height;
    ImageReadStreamRecord m_Stream;
    MemoryReadStream m_MemoryStream;
};
