// SpookyHash version 2: a fast non-cryptographic 128-bit hash, in one call or fed in fragments.
// Fills Hash128 values; results match the published algorithm bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);
// The path for inputs under 192 bytes.
void SpookyHashShort(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

class SpookyHash
{
public:
    static constexpr size_t kStateWords = 12;
    static constexpr size_t kBlockSize = kStateWords * 8;  // 96
    static constexpr size_t kBufferSize = 2 * kBlockSize;  // 192
    static constexpr uint64_t kConstant = 0xdeadbeefdeadbeefULL;

    void Init(uint64_t seed1, uint64_t seed2);
    void Update(const void* data, size_t length);
    // Leaves the state untouched, so more fragments may follow.
    void Final(uint64_t* hash1, uint64_t* hash2) const;

private:
    uint64_t m_data[2 * kStateWords];
    uint64_t m_state[kStateWords];
    size_t m_length;
    uint8_t m_remainder;
};
