// SpookyHash version 2, written from the published description of the algorithm. Words are read
// little-endian from any byte address.
#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
    constexpr size_t kStateWords = SpookyHash::kStateWords;
    constexpr size_t kBlockSize = SpookyHash::kBlockSize;
    constexpr size_t kBufferSize = SpookyHash::kBufferSize;
    constexpr uint64_t kConstant = SpookyHash::kConstant;

    // k must lie between 1 and 63, because k = 0 would shift right by 64, which is undefined. The
    // rotation counts used here run from 5 to 63.
    inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    inline uint64_t Fetch64(const uint8_t* p)
    {
        uint64_t value;
        // Copying the bytes instead of casting the pointer lets p have any alignment.
        memcpy(&value, p, sizeof(value));
        return value;
    }

    // Mixes one 96-byte block into the twelve state words.
    inline void Mix(const uint8_t* block, uint64_t* h)
    {
        static constexpr int kRotations[kStateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
        // Unrolled, every index is a constant and the state stays in fixed slots.
#pragma GCC unroll 12
        for (size_t i = 0; i < kStateWords; ++i)
        {
            // The step order is part of the hash, since later steps read words that earlier ones
            // changed. For i = 0, the input goes into h[0], h[10] is folded into h[2], h[0] into
            // h[11], then h[0] is rotated by 11 and h[1] added to h[11].
            h[i] += Fetch64(block + 8 * i);
            h[(i + 2) % kStateWords] ^= h[(i + 10) % kStateWords];
            h[(i + 11) % kStateWords] ^= h[i];
            h[i] = Rot64(h[i], kRotations[i]);
            h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
        }
    }

    inline void EndPartial(uint64_t* h)
    {
        static constexpr int kRotations[kStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
#pragma GCC unroll 12
        for (size_t i = 0; i < kStateWords; ++i)
        {
            // No input enters here. For i = 0, h[11] gains h[1], h[2] takes in the new h[11], and
            // h[1] is then rotated by 44.
            h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
            h[(i + 2) % kStateWords] ^= h[(i + 11) % kStateWords];
            h[(i + 1) % kStateWords] = Rot64(h[(i + 1) % kStateWords], kRotations[i]);
        }
    }

    // Adds the final (zero-padded, length-tagged) block and runs the three closing rounds.
    inline void End(const uint8_t* block, uint64_t* h)
    {
        // All twelve words are added before any mixing, unlike Mix, which adds one word per step.
        for (size_t i = 0; i < kStateWords; ++i)
            h[i] += Fetch64(block + 8 * i);
        EndPartial(h);
        EndPartial(h);
        EndPartial(h);
    }

    // Each step rotates one word, adds its neighbour and folds the sum into the word two places
    // on. Twelve steps rotate every word three times, starting with h2, where the callers have
    // just added input.
    inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
        h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
        h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
        h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
        h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
        h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
        h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
        h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
        h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
        h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
        h0 = Rot64(h0, 5); h0 += h1; h2 ^= h0;
        h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
    }

    // Eleven steps, each folding a word into the next both before and after rotating it. The last
    // two steps finish h0 and h1, the pair the caller returns.
    inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
        h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
        h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
        h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
        h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
        h0 ^= h3; h3 = Rot64(h3, 9); h0 += h3;
        h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
        h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
        h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
        h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
        h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
    }

    inline void SeedState(uint64_t* h, uint64_t seed1, uint64_t seed2)
    {
        // The triple seed1, seed2, kConstant fills the state four times.
        for (size_t i = 0; i < kStateWords; i += 3)
        {
            h[i] = seed1;
            h[i + 1] = seed2;
            h[i + 2] = kConstant;
        }
    }

    // Copies the last 0..95 bytes into a zeroed block whose last byte holds their count, then ends.
    inline void EndWithPartialBlock(const uint8_t* tail, size_t count, uint64_t* h)
    {
        uint8_t block[kBlockSize];
        memcpy(block, tail, count);
        memset(block + count, 0, kBlockSize - count);
        // Written after the memset, which would otherwise clear it. count is below 96, so this
        // byte never holds input. A 200-byte message leaves 8 bytes: bytes 0 to 7 are data, 8 to
        // 94 are zero and byte 95 is 8.
        block[kBlockSize - 1] = static_cast<uint8_t>(count);
        End(block, h);
    }
}

// hash1 and hash2 carry the seeds in and the result out, so both must be set before the call.
void SpookyHashShort(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConstant;
    uint64_t d = kConstant;

    if (length > 15)
    {
        // Each 32-byte turn mixes between its two halves. With 55 bytes, one turn runs, the
        // 16-byte step below takes 16 of the remaining 23, and 7 are left for the tail.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Fetch64(p);
            d += Fetch64(p + 8);
            ShortMix(a, b, c, d);
            a += Fetch64(p + 16);
            b += Fetch64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Fetch64(p);
            d += Fetch64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes as two little-endian words, zero-padded, with the length in the top byte.
    d += static_cast<uint64_t>(length) << 56;
    // Lengths that are multiples of 16, including 0, end here without reading data again.
    if (remainder == 0)
    {
        c += kConstant;
        d += kConstant;
    }
    else
    {
        // At most 15 bytes are copied, so last[15] stays zero and adds nothing to the byte that
        // carries the length. With 7 bytes left, the second word is zero.
        uint8_t last[16] = {};
        memcpy(last, p, remainder);
        c += Fetch64(last);
        d += Fetch64(last + 8);
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    // Update and Final switch at the same limit; changing it in one place alone would make
    // fragments and one call disagree.
    if (length < kBufferSize)
    {
        SpookyHashShort(data, length, hash1, hash2);
        return;
    }

    uint64_t h[kStateWords];
    SeedState(h, *hash1, *hash2);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h);
    // end is also where the tail starts. 300 bytes give three blocks and a 12-byte tail; an exact
    // multiple of 96 still closes with a block of count 0.
    EndWithPartialBlock(end, length - (length / kBlockSize) * kBlockSize, h);
    *hash1 = h[0];
    *hash2 = h[1];
}

// Must run before the first Update, as there is no constructor to set the counters. The seeds wait
// in the first two state words until 192 bytes have arrived.
void SpookyHash::Init(uint64_t seed1, uint64_t seed2)
{
    m_length = 0;
    m_remainder = 0;
    m_state[0] = seed1;
    m_state[1] = seed2;
}

void SpookyHash::Update(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t newLength = length + m_remainder;
    uint8_t* buffered = reinterpret_cast<uint8_t*>(m_data);

    // Below 192 bytes the fragment is only stored, so m_remainder is at most 191 and fits its
    // single byte.
    if (newLength < kBufferSize)
    {
        memcpy(buffered + m_remainder, p, length);
        m_length += length;
        m_remainder = static_cast<uint8_t>(newLength);
        return;
    }

    uint64_t h[kStateWords];
    // A total below 192 means nothing has been mixed and m_state holds just the seeds. The test
    // has to come before m_length grows.
    if (m_length < kBufferSize)
        SeedState(h, m_state[0], m_state[1]);
    else
        memcpy(h, m_state, sizeof(h));
    m_length += length;

    if (m_remainder != 0)
    {
        // With 100 bytes waiting and 150 arriving, 92 fill the buffer, both of its blocks are
        // mixed and 58 are left to store. The prefix cannot exceed length, because the sum has
        // already reached 192.
        size_t prefix = kBufferSize - m_remainder;
        memcpy(buffered + m_remainder, p, prefix);
        Mix(buffered, h);
        Mix(buffered + kBlockSize, h);
        p += prefix;
        length -= prefix;
    }

    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    size_t remainder = length - (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h);

    // Fewer than 96 bytes remain here; later small fragments can raise that to 191.
    m_remainder = static_cast<uint8_t>(remainder);
    memcpy(buffered, end, remainder);
    memcpy(m_state, h, sizeof(h));
}

void SpookyHash::Final(uint64_t* hash1, uint64_t* hash2) const
{
    const uint8_t* buffered = reinterpret_cast<const uint8_t*>(m_data);
    if (m_length < kBufferSize)
    {
        *hash1 = m_state[0];
        *hash2 = m_state[1];
        // The buffer still holds the entire message, so this equals the one-call result for the
        // same seeds.
        SpookyHashShort(buffered, m_length, hash1, hash2);
        return;
    }

    uint64_t h[kStateWords];
    memcpy(h, m_state, sizeof(h));
    size_t remainder = m_remainder;
    // EndWithPartialBlock takes fewer than 96 bytes. With 100 waiting, one block is mixed and 4 go
    // into the closing block.
    if (remainder >= kBlockSize)
    {
        // Up to two blocks wait in the buffer; a whole first one is mixed normally.
        Mix(buffered, h);
        buffered += kBlockSize;
        remainder -= kBlockSize;
    }
    EndWithPartialBlock(buffered, remainder, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
