// Encoding of images and textures as PNG, JPEG and EXR byte streams, and the PNG file writer of
// the screenshot code.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Images/ImageBuffer.h"

class Texture2D;

enum ImageEncodingKind : int
{
    kImageEncodingPNG = 0,
    kImageEncodingJPG = 1,
    kImageEncodingEXR = 2,
};

// Bits of the EXR flags: 32-bit floats instead of halves, then the compressions (ZIP over RLE
// over PIZ when several are set).
enum EXREncodingFlags : int
{
    kEXRFloat = 1,
    kEXRCompressZIP = 2,
    kEXRCompressRLE = 4,
    kEXRCompressPIZ = 8,
};

// Each appends to output (converting first when the image is in another format) and answers
// whether output is non-empty afterwards.
bool EncodeToPNG(const ImageBuffer& image, dynamic_array<uint8_t>& output);
bool EncodeToJPG(const ImageBuffer& image, dynamic_array<uint8_t>& output, int quality);
bool EncodeToEXR(const ImageBuffer& image, dynamic_array<uint8_t>& output, int flags);
bool SaveAsPNGFile(const ImageBuffer& image, const EngineString& path);

// The texture's top image encoded by kind; option is the JPEG quality or the EXR flags. Refusals
// are reported with the texture.
bool EncodeTextureTo(Texture2D& texture, dynamic_array<uint8_t>& output, int kind, int option);
