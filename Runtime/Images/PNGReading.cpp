// PNG files read through the engine's PNG decoder over a file stream.
#include "Runtime/Images/PNGReading.h"

#include "Runtime/Images/PNGCodec.h"

#include <cstdio>

namespace
{
    // With an item size of 1, fread returns a byte count, which falls short of the request at the
    // end of the file or on a read error.
    uint32_t ReadFromFile(void* stream, void* destination, uint32_t count)
    {
        return uint32_t(std::fread(destination, 1, count, static_cast<FILE*>(stream)));
    }

    bool ReadPNG(FILE* file, dynamic_array<uint8_t>& pixels, int& width, int& height)
    {
        PNGImageDecoder decoder;
        decoder.Open(file, ReadFromFile);
        if (decoder.HasError())
            return false;
        const uint32_t w = decoder.GetWidth();
        const uint32_t h = decoder.GetHeight();
        // Checked before allocating: at the limit the buffer is 16384 * 16384 * 4 bytes, or 1 GiB,
        // and the row pitch of 65536 fits an int32_t.
        if (w == 0 || h == 0 || w > kMaxPNGReadEdge || h > kMaxPNGReadEdge)
            return false;
        pixels.resize_uninitialized(size_t(w) * h * 4);
        decoder.Decode(pixels.data(), int32_t(w * 4), false, TextureFormat::kRGBA32);
        // A good header proves nothing about the image data, so the error state is read again.
        if (decoder.HasError())
            return false;
        width = int(w);
        height = int(h);
        return true;
    }
}

bool ReadPNGFileAsRGBA32(const char* path, dynamic_array<uint8_t>& pixels, int& width, int& height)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    const bool read = ReadPNG(file, pixels, width, height);
    std::fclose(file);
    // A failed decode may leave the array sized and partly filled.
    if (!read)
        pixels.clear();
    return read;
}
