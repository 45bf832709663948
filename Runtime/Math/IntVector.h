// Plain integer vectors used for integer bounds and grid coordinates (signed 32-bit components).
#pragma once

#include <cstdint>

// An aggregate with no constructor or default values, so a local declared without braces starts
// indeterminate.
struct int2_storage
{
    int32_t x, y;
    constexpr bool operator==(const int2_storage& o) const { return x == o.x && y == o.y; }
};

struct int3_storage
{
    int32_t x, y, z;
    constexpr bool operator==(const int3_storage& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct int4_storage
{
    int32_t x, y, z, w;
    constexpr bool operator==(const int4_storage& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Pins the stride at 12 bytes: padding to 16 would shift every element after the first in an
// array.
static_assert(sizeof(int3_storage) == 12, "int3_storage is three packed SInt32");
static_assert(sizeof(int4_storage) == 16, "int4_storage is four packed SInt32");
