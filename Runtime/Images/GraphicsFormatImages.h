// Byte sizes of rows, images, volumes and whole textures in a GfxFormat, and the conversion of
// images from one GfxFormat into another (block-compressed sources decompressed on the CPU), as a
// device needs them when it lacks a texture's format.
#pragma once

#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <cstdint>

// Sizes never fail: a width or height that is not positive gives 0.
int32_t ComputeGfxFormatRowSize(int32_t width, GfxFormat format);
int32_t ComputeGfxFormatImageSize(int32_t width, int32_t height, GfxFormat format);
int32_t ComputeGfxFormatVolumeSize(int32_t width, int32_t height, int32_t depth, GfxFormat format);
int32_t ComputeGfxFormatTextureSize(int32_t width, int32_t height, int32_t depth, GfxFormat format, int32_t mipCount,
    int32_t arraySize, bool cube);

// A compressed source converts one image (callers go image by image); an uncompressed one
// converts imageCount images by a plain blit each. A format without a texture format writes nothing.
void ConvertGfxFormatImages(GfxFormat sourceFormat, const uint8_t* source, GfxFormat destinationFormat, uint8_t* destination,
    int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount);
void ConvertGfxFormatImages(GfxFormat sourceFormat, const uint8_t* source, GfxFormat destinationFormat, uint8_t* destination,
    int32_t width, int32_t height, int32_t imageCount);
