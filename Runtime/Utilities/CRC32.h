// The standard reflected CRC-32 (polynomial 0xEDB88320, as in zlib and PNG), split into start,
// update and finish so that data can be fed in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t CRC32Init() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
inline uint32_t CRC32Finish(uint32_t crc) { return ~crc; }

// CRC32Finish(CRC32Update(CRC32Init(), data, length)).
uint32_t ComputeCRC32(const void* data, size_t length);
