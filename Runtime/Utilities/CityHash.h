// CityHash version 1.1: fast non-cryptographic 32-, 64- and 128-bit hashes of byte strings,
// used to key in-memory caches. Values match the published algorithm bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

struct CityHashUInt128
{
    uint64_t low;
    uint64_t high;
};

uint64_t CityHash64(const void* data, size_t length);
uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed);
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1);
CityHashUInt128 CityHash128(const void* data, size_t length);
CityHashUInt128 CityHash128WithSeed(const void* data, size_t length, CityHashUInt128 seed);
uint32_t CityHash32(const void* data, size_t length);
