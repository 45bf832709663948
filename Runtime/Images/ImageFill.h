// Whole-image fill with one colour (colour and alpha channels chosen separately) and the in-place
// vertical flip, both over the pixel layouts.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

struct ImageBuffer;

inline constexpr const char* kClearingFloatImagesMessage = "Clearing float images not supported in player";

// Channel flags: bit 0 the colour channels, bit 1 alpha.
void FillImage(ImageBuffer& image, ColorRGBA32 color, int32_t channelFlags);
void FlipImageVertically(ImageBuffer& image);
