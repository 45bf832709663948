// JPEG through libjpeg-turbo: the decoder over a caller-supplied byte stream (output in the
// extended colour spaces) and the encoder at the caller's quality. Library errors come back by
// long jump and end as a failure.
#pragma once

#include "Runtime/Images/ImageDecoder.h"

#include <cstddef>

struct jpeg_decompress_struct;
struct JPEGErrorRecord;

class JPEGImageDecoder : public ImageDecoder
{
public:
    JPEGImageDecoder();
    ~JPEGImageDecoder() override;

    // Decodes once: the library objects are released afterwards, whatever the outcome.
    void Decode(void* destination, int32_t rowBytes, bool flip, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    void DestroyObjects();
    void FailAndDestroy();

    jpeg_decompress_struct* m_Decompress;
    JPEGErrorRecord* m_ErrorRecord;
};

// 8-bit RGB24 pixels, rows read from the last to the first; quality 0..100 (the caller clamps).
// False, with the output buffer freed and the process alive, when the library fails.
bool EncodeJPEG(const void* pixels, uint32_t width, uint32_t height, int32_t rowBytes, int quality,
    void* output, ImageWriteFunction write);

// The input buffer the stream source reads in one go, and the output buffer of the encoder.
inline constexpr uint32_t kJPEGSourceBufferSize = 65536;
inline constexpr uint32_t kJPEGDestinationBufferSize = 65535;

// The header facts the codec was built against, for diagnostics and tests.
int GetJPEGLibraryVersion();
size_t GetJPEGDecompressStructSize();
size_t GetJPEGCompressStructSize();
size_t GetJPEGErrorRecordSize();
