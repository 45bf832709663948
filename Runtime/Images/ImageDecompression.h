// Software decompression of block-compressed images (DXT1/3/5, BC4, BC5, BC6H, BC7) into plain
// pixels, for devices that cannot sample a format and for CPU reads of such textures, and the
// console warning that names the format family being decompressed.
#pragma once

#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Decodes every 4x4 block of a width x height image. Destination pixel (x, y) lies at byte
// (y * destWidth + x) * pixelSize; the destination must hold whole blocks. Output is RGBA32 bytes,
// except BC6H, which writes destinationFormat (RGBAHalf, RGBAFloat, else RGBA32). Answers false,
// touching nothing, for a source format it does not decode; destHeight is not used.
bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, int destWidth, int destHeight, uint8_t* destination);
// The same with the source size, which is not used.
bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    size_t sourceSize, const uint8_t* source, int destWidth, int destHeight, uint8_t* destination);

void DecodeDXT1Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination);
void DecodeDXT3Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination);
void DecodeDXT5Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination);
// BC4 (8-byte blocks, red) or, with twoChannels, BC5 (16-byte blocks, red and green); the other
// channels are 0.
void DecodeBC4BC5Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination, bool twoChannels);
// The four colours of one DXT1 colour block as R, G, B, A quadruples, colour 0 first.
void DecodeDXT1Palette(const uint8_t* block, uint8_t out[16]);

// One console line naming the family of a compressed format the device lacks.
void PrintDecompressionWarning(TextureFormat format);
