// CityHash version 1.1, written from the published description of the algorithm. Words are read
// little-endian from any byte address.
#include "Runtime/Utilities/CityHash.h"

#include <cstring>

namespace
{
    // These values are part of the hash: changing one changes the results. Beyond mixing, k2 is
    // the 64-bit hash of empty input and the first seed of CityHash64WithSeed, and k0 and k1 seed
    // CityHash128 for inputs under 16 bytes.
    constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
    constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
    constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
    constexpr uint64_t kFoldMultiplier = 0x9ddfea08eb382d69ULL;
    // The 32-bit variant borrows the Murmur3 mixing constants.
    constexpr uint32_t c1 = 0xcc9e2d51u;
    constexpr uint32_t c2 = 0x1b873593u;

    struct Pair64
    {
        uint64_t first;
        uint64_t second;
    };

    inline uint64_t Fetch64(const uint8_t* p)
    {
        uint64_t value;
        // Copying avoids the alignment and aliasing rules that a pointer cast would break. The
        // word takes the machine's own byte order, so the expected values need a little-endian
        // machine.
        memcpy(&value, p, sizeof(value));
        return value;
    }

    inline uint32_t Fetch32(const uint8_t* p)
    {
        uint32_t value;
        memcpy(&value, p, sizeof(value));
        return value;
    }

    inline uint64_t Rotate(uint64_t value, int shift)
    {
        // Rotates right. Zero is handled apart because the left shift would then be by the full 64
        // bits, which is undefined in C++.
        return shift == 0 ? value : ((value >> shift) | (value << (64 - shift)));
    }

    inline uint32_t Rotate32(uint32_t value, int shift)
    {
        return shift == 0 ? value : ((value >> shift) | (value << (32 - shift)));
    }

    inline uint64_t ShiftMix(uint64_t value) { return value ^ (value >> 47); }

    inline uint32_t FinalMix32(uint32_t h)
    {
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }

    // Scrambles a, then folds it into h; the same as Round32(h, Scramble32(a)). In the nested
    // calls further down the innermost runs first, so the nesting order is part of the hash.
    inline uint32_t Mur(uint32_t a, uint32_t h)
    {
        a *= c1;
        a = Rotate32(a, 17);
        a *= c2;
        h ^= a;
        h = Rotate32(h, 19);
        return h * 5 + 0xe6546b64u;
    }

    // The 128-to-64 fold.
    inline uint64_t HashLen16(uint64_t u, uint64_t v)
    {
        // The arguments are not interchangeable: u enters once, v a second time in the next
        // product, so swapping them gives another result.
        uint64_t a = (u ^ v) * kFoldMultiplier;
        a ^= a >> 47;
        uint64_t b = (v ^ a) * kFoldMultiplier;
        b ^= b >> 47;
        return b * kFoldMultiplier;
    }

    // The same fold with the caller's multiplier. The 64-bit paths for short inputs pass k2 plus
    // twice the length, which brings the length into the result and keeps the multiplier odd, so
    // that multiplying modulo 2^64 loses no information.
    inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t multiplier)
    {
        uint64_t a = (u ^ v) * multiplier;
        a ^= a >> 47;
        uint64_t b = (v ^ a) * multiplier;
        b ^= b >> 47;
        return b * multiplier;
    }

    uint64_t HashLen0to16(const uint8_t* s, size_t length)
    {
        if (length >= 8)
        {
            // The first and last 8 bytes overlap as needed to cover 8 to 16 bytes without reading
            // outside the input. For 11 bytes they are bytes 0 to 7 and 3 to 10; for 8 both reads
            // give the same word.
            uint64_t multiplier = k2 + length * 2;
            uint64_t a = Fetch64(s) + k2;
            uint64_t b = Fetch64(s + length - 8);
            uint64_t c = Rotate(b, 37) * multiplier + a;
            uint64_t d = (Rotate(a, 25) + b) * multiplier;
            return HashLen16(c, d, multiplier);
        }
        if (length >= 4)
        {
            // The same overlap with 4-byte reads: 5 bytes are read as 0 to 3 and 1 to 4. The first
            // word is widened to 64 bits, so the shift by 3 drops nothing.
            uint64_t multiplier = k2 + length * 2;
            uint64_t a = Fetch32(s);
            return HashLen16(length + (a << 3), Fetch32(s + length - 4), multiplier);
        }
        if (length > 0)
        {
            // First, middle and last byte cover all of 1 to 3 bytes: length 1 reads index 0 three
            // times, length 2 reads 0, 1, 1 and length 3 reads 0, 1, 2.
            uint8_t a = s[0];
            uint8_t b = s[length >> 1];
            uint8_t c = s[length - 1];
            uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
            uint32_t z = static_cast<uint32_t>(length) + (static_cast<uint32_t>(c) << 2);
            return ShiftMix(y * k2 ^ z * k0) * k2;
        }
        // Reached only for length 0 and without touching s, so a null pointer is fine for empty
        // input.
        return k2;
    }

    // Reads the first 16 and the last 16 bytes, which overlap below 32; for 17 bytes they are 0 to
    // 15 and 1 to 16. A length under 16 would make the tail reads start before the input.
    uint64_t HashLen17to32(const uint8_t* s, size_t length)
    {
        uint64_t multiplier = k2 + length * 2;
        uint64_t a = Fetch64(s) * k1;
        uint64_t b = Fetch64(s + 8);
        uint64_t c = Fetch64(s + length - 8) * multiplier;
        uint64_t d = Fetch64(s + length - 16) * k2;
        return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, multiplier);
    }

    // Mixes four words into two seeds. c keeps the sum from before x and y are added, so the
    // second result depends on more than the final sum.
    inline Pair64 WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
    {
        a += w;
        b = Rotate(b + a + z, 21);
        uint64_t c = a;
        a += x;
        a += y;
        b += Rotate(a, 44);
        return {a + z, b + c};
    }

    inline Pair64 WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
    {
        return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
    }

    // Takes the first 32 and the last 32 bytes, overlapping below 64. Products and sums carry only
    // towards higher bits; the byte swaps bring the high bytes down so that later steps spread
    // them too.
    uint64_t HashLen33to64(const uint8_t* s, size_t length)
    {
        uint64_t multiplier = k2 + length * 2;
        uint64_t a = Fetch64(s) * k2;
        uint64_t b = Fetch64(s + 8);
        uint64_t c = Fetch64(s + length - 24);
        uint64_t d = Fetch64(s + length - 32);
        uint64_t e = Fetch64(s + 16) * k2;
        uint64_t f = Fetch64(s + 24) * 9;
        uint64_t g = Fetch64(s + length - 8);
        uint64_t h = Fetch64(s + length - 16) * multiplier;
        uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
        uint64_t v = ((a + g) ^ d) + f + 1;
        uint64_t w = __builtin_bswap64((u + v) * multiplier) + h;
        uint64_t x = Rotate(e + f, 42) + c;
        uint64_t y = (__builtin_bswap64((v + w) * multiplier) + g) * multiplier;
        uint64_t z = e + f + c;
        a = __builtin_bswap64((x + z) * multiplier + y) + b;
        b = ShiftMix((z + a) * multiplier + d + h) * multiplier;
        return b + x;
    }

    // One 64-byte step of the long-input loop shared by the 64- and 128-bit hashes.
    inline void ChunkStep(const uint8_t* s, uint64_t& x, uint64_t& y, uint64_t& z, Pair64& v, Pair64& w)
    {
        // The order of these updates is part of the hash. y, z and the new v all use the old v or
        // w, so v is replaced only after x, y and z, and w only after v. The closing swap of x and
        // z makes two successive steps treat them differently.
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        uint64_t swap = z;
        z = x;
        x = swap;
    }

    // The Murmur-style sub-hash for 128-bit results of inputs under 128 bytes.
    CityHashUInt128 CityMurmur(const uint8_t* s, size_t length, CityHashUInt128 seed)
    {
        uint64_t a = seed.low;
        uint64_t b = seed.high;
        uint64_t c = 0;
        uint64_t d = 0;
        // Signed, so that lengths under 16 give a negative count and take the short path instead
        // of wrapping to a huge one.
        int64_t left = static_cast<int64_t>(length) - 16;
        if (left <= 0)
        {
            a = ShiftMix(a * k1) * k1;
            c = b * k1 + HashLen0to16(s, length);
            d = ShiftMix(a + (length >= 8 ? Fetch64(s) : c));
        }
        else
        {
            // The last 16 bytes are read here, before s moves. The loop then takes 16-byte blocks
            // from the front until the rest lies inside that tail: 40 bytes need two passes, bytes
            // 0 to 31, with the tail at 24 to 39.
            c = HashLen16(Fetch64(s + length - 8) + k1, a);
            d = HashLen16(b + length, c + Fetch64(s + length - 16));
            a += d;
            do
            {
                a ^= ShiftMix(Fetch64(s) * k1) * k1;
                a *= k1;
                b ^= a;
                c ^= ShiftMix(Fetch64(s + 8) * k1) * k1;
                c *= k1;
                d ^= c;
                s += 16;
                left -= 16;
            } while (left > 0);
        }
        a = HashLen16(a, c);
        b = HashLen16(d, b);
        return {a ^ b, HashLen16(b, a)};
    }

    inline uint32_t Hash32Len0to4(const uint8_t* s, size_t length)
    {
        uint32_t b = 0;
        uint32_t c = 9;
        for (size_t i = 0; i < length; ++i)
        {
            // Bytes enter as signed values.
            int8_t v = static_cast<int8_t>(s[i]);
            // Sign extension makes byte 0xFF add 0xFFFFFFFF, which is minus 1 modulo 2^32. Reading
            // bytes as unsigned would change the results for values from 0x80 up.
            b = b * c1 + static_cast<uint32_t>(static_cast<int32_t>(v));
            c ^= b;
        }
        return FinalMix32(Mur(b, Mur(static_cast<uint32_t>(length), c)));
    }

    inline uint32_t Hash32Len5to12(const uint8_t* s, size_t length)
    {
        uint32_t a = static_cast<uint32_t>(length);
        uint32_t b = a * 5;
        uint32_t c = 9;
        uint32_t d = b;
        a += Fetch32(s);
        b += Fetch32(s + length - 4);
        // The middle offset is 0 for lengths 5 to 7 and 4 for 8 to 12, so the read stays inside
        // the input. At length 12 the three reads are bytes 0 to 3, 4 to 7 and 8 to 11.
        c += Fetch32(s + ((length >> 1) & 4));
        return FinalMix32(Mur(c, Mur(b, Mur(a, d))));
    }

    inline uint32_t Hash32Len13to24(const uint8_t* s, size_t length)
    {
        // Six overlapping words around the start, the middle and the end cover 13 to 24 bytes. At
        // 24 they meet exactly; at 13 the half is 6, and this first read takes bytes 2 to 5.
        uint32_t a = Fetch32(s - 4 + (length >> 1));
        uint32_t b = Fetch32(s + 4);
        uint32_t c = Fetch32(s + length - 8);
        uint32_t d = Fetch32(s + (length >> 1));
        uint32_t e = Fetch32(s);
        uint32_t f = Fetch32(s + length - 4);
        uint32_t h = static_cast<uint32_t>(length);
        return FinalMix32(Mur(f, Mur(e, Mur(d, Mur(c, Mur(b, Mur(a, h)))))));
    }

    inline uint32_t Round32(uint32_t h, uint32_t value)
    {
        h ^= value;
        h = Rotate32(h, 19);
        return h * 5 + 0xe6546b64u;
    }

    inline uint32_t Scramble32(uint32_t value) { return Rotate32(value * c1, 17) * c2; }
}

// Picks a path by length: up to 16, 17 to 32, 33 to 64, or the block loop for longer input. The
// short helpers depend on these limits for their reads from the end.
uint64_t CityHash64(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (length <= 32)
        return length <= 16 ? HashLen0to16(s, length) : HashLen17to32(s, length);
    if (length <= 64)
        return HashLen33to64(s, length);

    // The tail is hashed first; the loop then keeps 56 bytes of state (v, w, x, y, z).
    uint64_t x = Fetch64(s + length - 40);
    uint64_t y = Fetch64(s + length - 16) + Fetch64(s + length - 56);
    uint64_t z = HashLen16(Fetch64(s + length - 48) + length, Fetch64(s + length - 24));
    Pair64 v = WeakHashLen32WithSeeds(s + length - 64, length, z);
    Pair64 w = WeakHashLen32WithSeeds(s + length - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    // Rounds length minus 1 down to a multiple of 64, so an exact multiple leaves its last block
    // to the tail already read: 65 and 128 bytes give one pass, 129 gives two.
    size_t left = (length - 1) & ~static_cast<size_t>(63);
    do
    {
        ChunkStep(s, x, y, z, v, w);
        s += 64;
        left -= 64;
    } while (left != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed)
{
    return CityHash64WithSeeds(data, length, k2, seed);
}

uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1)
{
    // The seeds are folded in after the unseeded hash is complete, so they do not affect how the
    // data is read. The subtraction wraps modulo 2^64.
    return HashLen16(CityHash64(data, length) - seed0, seed1);
}

CityHashUInt128 CityHash128WithSeed(const void* data, size_t length, CityHashUInt128 seed)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    // Inputs under 128 bytes must leave here, since the setup below reads up to byte 95 and the
    // loop runs at least once over 128 bytes.
    if (length < 128)
        return CityMurmur(s, length, seed);

    Pair64 v;
    Pair64 w;
    uint64_t x = seed.low;
    uint64_t y = seed.high;
    uint64_t z = length * k1;
    v.first = Rotate(y ^ k1, 49) * k1 + Fetch64(s);
    v.second = Rotate(v.first, 42) * k1 + Fetch64(s + 8);
    w.first = Rotate(y + z, 35) * k1 + x;
    w.second = Rotate(x + Fetch64(s + 88), 53) * k1;

    do
    {
        ChunkStep(s, x, y, z, v, w);
        s += 64;
        ChunkStep(s, x, y, z, v, w);
        s += 64;
        length -= 128;
    } while (length >= 128);

    x += Rotate(v.first + z, 49) * k0;
    y = y * k0 + Rotate(w.second, 37);
    z = z * k0 + Rotate(w.first, 27);
    w.first *= 9;
    v.first *= k0;
    // Up to four 32-byte chunks taken from the end cover the remaining 0..127 bytes.
    for (size_t tailDone = 0; tailDone < length;)
    {
        // Advanced first, so that it gives the chunk's distance from the end. With 50 bytes left
        // the chunks start at s + 18 and s - 14; the second reaches back into bytes already
        // hashed, which exist because the loop has consumed at least 128.
        tailDone += 32;
        y = Rotate(x + y, 42) * k0 + v.second;
        w.first += Fetch64(s + length - tailDone + 16);
        x = x * k0 + w.first;
        z += w.second + Fetch64(s + length - tailDone);
        w.second += v.first;
        v = WeakHashLen32WithSeeds(s + length - tailDone, v.first + z, v.second);
        v.first *= k0;
    }
    x = HashLen16(x, v.first);
    y = HashLen16(y + z, w.first);
    return {HashLen16(x + v.second, w.second) + y, HashLen16(x + w.second, y + v.second)};
}

CityHashUInt128 CityHash128(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    // The first 16 bytes become the seed and only the rest is hashed as data, so 16 bytes leave an
    // empty rest, and the block loop is first used at 144 bytes.
    if (length >= 16)
        return CityHash128WithSeed(s + 16, length - 16, {Fetch64(s), Fetch64(s + 8) + k0});
    return CityHash128WithSeed(s, length, {k0, k1});
}

uint32_t CityHash32(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (length <= 24)
    {
        if (length <= 12)
            return length <= 4 ? Hash32Len0to4(s, length) : Hash32Len5to12(s, length);
        return Hash32Len13to24(s, length);
    }

    uint32_t h = static_cast<uint32_t>(length);
    uint32_t g = c1 * h;
    uint32_t f = g;
    // The last 20 bytes are mixed into h, g and f before the loop, which can therefore stop before
    // the end. More than 24 bytes are present here, so these reads stay inside the input.
    uint32_t a0 = Scramble32(Fetch32(s + length - 4));
    uint32_t a1 = Scramble32(Fetch32(s + length - 8));
    uint32_t a2 = Scramble32(Fetch32(s + length - 16));
    uint32_t a3 = Scramble32(Fetch32(s + length - 12));
    uint32_t a4 = Scramble32(Fetch32(s + length - 20));
    h = Round32(h, a0);
    h = Round32(h, a2);
    g = Round32(g, a1);
    g = Round32(g, a3);
    f += a4;
    f = Rotate32(f, 19);
    f = f * 5 + 0xe6546b64u;

    // Counts the 20-byte blocks that lie before the final byte: 25 and 40 bytes give one pass, 41
    // gives two. It is at least 1 here, which the countdown needs because it tests after the pass.
    size_t iterations = (length - 1) / 20;
    do
    {
        uint32_t b0 = Scramble32(Fetch32(s));
        uint32_t b1 = Fetch32(s + 4);
        uint32_t b2 = Scramble32(Fetch32(s + 8));
        uint32_t b3 = Scramble32(Fetch32(s + 12));
        uint32_t b4 = Fetch32(s + 16);
        h ^= b0;
        h = Rotate32(h, 18);
        h = h * 5 + 0xe6546b64u;
        f += b1;
        f = Rotate32(f, 19);
        f = f * c1;
        g += b2;
        g = Rotate32(g, 18);
        g = g * 5 + 0xe6546b64u;
        h = Round32(h, b3 + b1);
        g ^= b4;
        g = __builtin_bswap32(g) * 5;
        h += b4 * 5;
        h = __builtin_bswap32(h);
        f += b0;
        // Rotate the roles of f, h and g.
        uint32_t oldF = f;
        f = g;
        g = h;
        h = oldF;
        s += 20;
    } while (--iterations != 0);

    // g and f are each finished on their own, then folded into h one after the other, so all three
    // state words reach the result.
    g = Rotate32(g, 11) * c1;
    g = Rotate32(g, 17) * c1;
    f = Rotate32(f, 11) * c1;
    f = Rotate32(f, 17) * c1;
    h = Rotate32(h + g, 19);
    h = h * 5 + 0xe6546b64u;
    h = Rotate32(h, 17) * c1;
    h = Rotate32(h + f, 19);
    h = h * 5 + 0xe6546b64u;
    h = Rotate32(h, 17) * c1;
    return h;
}
