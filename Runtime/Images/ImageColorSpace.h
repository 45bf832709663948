// Colour-space passes over the rows of ARGBFloat images (16-byte pixels: alpha, red, green, blue):
// gamma to linear, linear to gamma, RGBM encoding (range 5, multiplier in alpha, colours in gamma
// space) and the halving of colours.
#pragma once

#include "Runtime/Images/ImageBuffer.h"

// Rows firstRow to endRow - 1 of the image; the row jobs split images over these.
void ConvertRowsGammaToLinear(const ImageBuffer& image, int32_t firstRow, int32_t endRow);
void ConvertRowsLinearToGamma(const ImageBuffer& image, int32_t firstRow, int32_t endRow);
void EncodeRowsRGBM(const ImageBuffer& image, int32_t firstRow, int32_t endRow);

// Alpha becomes 0, each colour min(1, c x 0.5); on the calling thread.
void HalveImageColors(const ImageBuffer& image);
