// PNG through libpng: the decoder over a caller-supplied byte stream and the encoder at the
// fastest deflate level. Library errors come back by long jump and end as a failure, never logged.
#pragma once

#include "Runtime/Images/ImageDecoder.h"

struct png_struct_def;
struct png_info_def;

class PNGImageDecoder : public ImageDecoder
{
public:
    PNGImageDecoder();
    ~PNGImageDecoder() override;

    void Decode(void* destination, int32_t rowBytes, bool flip, TextureFormat format) override;

    // 0 asks libpng to ignore CRC errors in every chunk; the default keeps its checks.
    uint8_t m_VerifyCRC;

protected:
    void ReadHeader() override;

private:
    void DestroyStructures();

    png_struct_def* m_Png;
    png_info_def* m_Info;
};

// 8-bit RGB24 when format is RGB24, else RGBA32; rows are read from the last to the first so that
// the file starts with the image's top row. False when the library fails.
bool EncodePNG(const void* pixels, uint32_t width, uint32_t height, int32_t rowBytes, TextureFormat format,
    void* output, ImageWriteFunction write);

// The header facts the codec was built against, for diagnostics and tests.
const char* GetPNGLibraryVersionString();
size_t GetPNGJumpBufferSize();
