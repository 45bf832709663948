// Decompressors by compression type: the block codecs of archives and of compressed shader
// programs, made by CreateDecompressor and released with KAVRI_DELETE under the label given.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
};

class Decompressor
{
public:
    virtual ~Decompressor() {}
    // Decompresses *sourceSize bytes into a buffer of room *destinationSize; on return the two
    // sizes hold the bytes consumed and produced. False when the data is corrupt or does not fit.
    virtual bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) = 0;
};

// Null for type 0 and, with "Decompressing this format (%d) is not supported on this platform.",
// for every type without a codec here.
Decompressor* CreateDecompressor(int32_t compressionType, MemLabel label);
