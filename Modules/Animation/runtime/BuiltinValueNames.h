// The ids of the 103 well-known value names (CRC-32 of the name), addressed by position, so that
// code asks for "GravityWeight" (43) without hashing a string.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBuiltinValueNameCount = 103;
inline constexpr uint32_t kBuiltinGravityWeight = 43;

struct BuiltinValueName
{
    uint32_t id;
    const char* name;
};

// Built once on first use (thread-safe), read-only afterwards.
const BuiltinValueName* GetBuiltinValueNameTable();
// position below kBuiltinValueNameCount; 0 beyond.
uint32_t GetBuiltinValueID(uint32_t position);
