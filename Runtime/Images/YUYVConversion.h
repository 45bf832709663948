// YUYV (4:2:2, two pixels in four bytes Y0 U Y1 V) to 32-bit RGBA pixels, as web cameras deliver
// frames and textures take them.
#pragma once

#include <cstddef>
#include <cstdint>

// width is even; out holds width * height * 4 bytes (R, G, B, A = 255 per pixel). BT.601 with
// studio-range luma, in fixed point.
void ConvertYUYVToRGBA32(const uint8_t* yuyv, uint8_t* out, int width, int height);
