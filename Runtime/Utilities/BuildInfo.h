// The engine version this player implements, and which build of the tree this is.
#pragma once

inline constexpr const char* kEngineVersion = "2017.4.2f2";

// 4 on the i386 product, 8 on the host build. Layout facts stated for the product (object and
// record sizes, offsets, header sizes) are asserted only where this is 4; the host build derives
// its own values from the same definitions. Stored data is the same on both.
#define KAVRI_POINTER_SIZE __SIZEOF_POINTER__
#define KAVRI_I386_LAYOUT (KAVRI_POINTER_SIZE == 4)
