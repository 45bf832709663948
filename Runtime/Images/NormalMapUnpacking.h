// Normal-map pixels that carry x in alpha and y in green, turned into pixels that carry the normal
// in red, green and blue with z rebuilt from x and y (blue = z * 255 over 0..1, alpha 255).
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageBuffer;

// count consecutive red, green, blue, alpha pixels, in place.
void UnpackNormalMapPixels(uint8_t* pixels, size_t count);
// Every pixel of an RGBA32 image, row by row through its row length so that padded
// and upside-down views stay inside their memory. Other formats are left alone (false).
bool UnpackNormalMapImage(ImageBuffer& image);
