// Byte-order conversion of navigation tile blobs in place, for data written for a machine of the
// other byte order. The body needs the header's counts in native order: convert the body first
// when leaving native order, the header first when arriving in it.
#pragma once

#include <cstddef>
#include <cstdint>

// Reverses the eighteen header words when the blob's magic and version read as native or as
// swapped; false without changes otherwise, or when fewer than 72 bytes are given.
bool NavMeshHeaderSwapEndian(uint8_t* data, size_t dataSize);

// Converts every section after a native-order header; true when the sections end exactly at
// dataSize. False without changes for a header that is not native or whose sections would not
// fit in dataSize; trailing bytes are left alone and reported as false after the conversion.
bool NavMeshDataSwapEndian(uint8_t* data, size_t dataSize);
