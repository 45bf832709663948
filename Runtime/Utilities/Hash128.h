// Hash128: a 16-byte content hash (filled by SpookyHash128) and its text form, which writes the
// bytes in memory order, high nibble first (unlike GUID text).
#pragma once

#include <cstddef>
#include <cstdint>

class EngineString;

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() : hashData{} {}

    uint32_t Fold32() const { return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3]; }
    bool IsValid() const { return (hashData.u64[0] | hashData.u64[1]) != 0; }
    bool operator==(const Hash128& other) const { return hashData.u64[0] == other.hashData.u64[0] && hashData.u64[1] == other.hashData.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// Chains data into hash: the current halves are the seeds and receive the result.
void SpookyHash128(const void* data, size_t length, Hash128& hash);

// Ordered as two unsigned 64-bit numbers, bytes 0-7 first, each read little-endian.
bool Hash128Less(const Hash128& a, const Hash128& b);

EngineString Hash128ToString(const Hash128& hash);
EngineString Hash128ToStringByValue(Hash128 hash);
// Up to 32 digits are read; other characters count as 0.
Hash128 StringToHash128(const EngineString& text);
Hash128 StringToHash128(const char* text, size_t length);

// destination receives min(length, 16) bytes of source and zeros up to 16 bytes.
void Fill16BytesZeroPadded(void* destination, const void* source, size_t length);
