// The engine's 32-bit hash of cache keys and names: XXH32 with one fixed seed, shared by the
// shader state caches, the profiler's sampler names and the archive redirect keys.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kEngineHash32Seed = 0x8f37154bu;

uint32_t ComputeHash32(const void* data, size_t length);
// XXH32 with a caller's seed: chained hashes seed each step with the previous result.
uint32_t ComputeHash32(const void* data, size_t length, uint32_t seed);
