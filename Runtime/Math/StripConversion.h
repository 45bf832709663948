// Triangle-strip index buffers turned back into triangle lists, and their triangle counts, for
// 16-bit and 32-bit indices.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

// Triangles whose three indices are pairwise different.
uint32_t CountTrianglesInStrip(const uint16_t* strip, uint32_t count);
uint32_t CountTrianglesInStrip32(const uint32_t* strip, uint32_t count);

// The output holds 3 x the counted triangles; odd positions swap their first two indices so every
// triangle keeps the winding of the first. Returns the strip positions visited (n - 2), or n
// when fewer than three indices are given.
uint32_t StripToTriangles16(const uint16_t* strip, uint32_t count, uint32_t* outTriangles);
uint32_t StripToTriangles32(const uint32_t* strip, uint32_t count, uint32_t* outTriangles);
uint32_t StripToTriangles16To16(const uint16_t* strip, uint32_t count, uint16_t* outTriangles);

// Grow the vector by the strip's triangles behind its old contents.
uint32_t AppendStripAsTriangles16(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& triangles);
uint32_t AppendStripAsTriangles16To32(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& triangles);
uint32_t AppendStripAsTriangles32(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& triangles);
