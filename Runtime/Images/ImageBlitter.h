// The image blitter: copies one image into another row by row, converting formats through the row
// converters and resizing with the nearest or bilinear row scalers; variants place the source at an
// offset and read it upside down.
#pragma once

#include "Runtime/Images/ImageBuffer.h"

enum BlitMode : int32_t
{
    kBlitModeCopy = 0,
    kBlitModePoint = 1,
    kBlitModeBilinear = 2,
    kBlitModeResample = 3, // handled above the blitter; here it acts as a copy
};

// Copy or convert the common top-left rectangle, or, with kBlitModePoint or kBlitModeBilinear and
// different sizes, resize the whole source onto the whole destination. Resizes of images of 32768
// pixels or more in either direction are refused (16.16 fixed point), writing nothing.
void BlitImageBuffers(const ImageBuffer& source, ImageBuffer& destination, int32_t mode);
// The source's top-left pixel at destination pixel (x, y), clipped to both images; no scaling.
void BlitImageAtOffset(const ImageBuffer& source, ImageBuffer& destination, int32_t x, int32_t y);
void BlitImageFlipped(const ImageBuffer& source, ImageBuffer& destination, int32_t mode);
void BlitImageFlippedAtOffset(const ImageBuffer& source, ImageBuffer& destination, int32_t x, int32_t y);
