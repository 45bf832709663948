// The device-capability side of CPU decompression.
#include "Runtime/Textures/TextureDecompression.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

// The range test runs before the flag lookup, so a negative or uncompressed code returns false
// without ever indexing the capability array.
bool IsCompressedFormatUnsupported(TextureFormat format)
{
    const int code = int(format);
    const bool compressed = (code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59) || code == 64 || code == 65;
    if (!compressed)
        return false;
    return !GetGraphicsCaps().supportsTextureFormat[code];
}
