// Row scalers of image resizing: nearest-neighbour copies by pixel size and bilinear blends of two
// source rows, packed ones with integer weights as wide as the layout's channels, float and half
// ones in single precision. Each produces one destination row per call (BlitRowArgs).
#pragma once

#include "Runtime/Images/FloatPixelConverters.h"
#include "Runtime/Images/PackedPixelConverters.h"

// Null for pixel sizes other than 1 to 4 bytes.
BlitRowFunc GetNearestRowScaler(int32_t bytesPerPixel);
// Null for the classes without a blend (none, ARGB1555).
BlitRowFunc GetPackedBilinearRowScaler(PackedFormatClass formatClass);
// Null for kinds outside 0 to 7.
BlitRowFunc GetFloatBilinearRowScaler(FloatFormatKind kind);
