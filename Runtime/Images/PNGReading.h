// Reading PNG files (libpng) into 32-bit RGBA pixels, rows top to bottom.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

// Largest edge accepted, so that a corrupt header cannot ask for an absurd allocation.
inline constexpr uint32_t kMaxPNGReadEdge = 16384;

// Any PNG colour type becomes 8-bit RGBA (opaque where the file has no alpha). False, with the
// output empty, for a missing, truncated or corrupt file.
bool ReadPNGFileAsRGBA32(const char* path, dynamic_array<uint8_t>& pixels, int& width, int& height);
