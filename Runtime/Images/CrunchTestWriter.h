// Test-only writer of Crunch files: from palettes given in block terms and a reference code per
// block it writes the header, the prefix-code models, the palettes and the level streams, and
// works out the GPU blocks the file means, for the decoder's output to be compared with.
#pragma once

#include "Runtime/Images/CrunchFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace crunch_test
{
// Packs values into bytes from the most significant bit down. After Put(5, 3) the only byte is
// 0xA0, and the next value continues at bit 4 of that byte. The unused low bits of the last byte
// stay zero, which is the padding when a stream ends in mid-byte.
class BitWriter
{
public:
    // Writes the low count bits of value, highest first; bits above count are ignored. A count of
    // 0 writes nothing, which Transmit relies on for items without extra bits and Write for
    // symbols of length 0.
    void Put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = count; i-- > 0;)
        {
            // A new byte is opened when its first bit arrives, so bytes never ends in a byte that
            // holds no written bits.
            if (m_Bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (m_Bits % 8));
            ++m_Bits;
        }
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t m_Bits = 0;
};

// A canonical prefix code made from symbol frequencies (Huffman, flat when it would pass 16 bits).
struct PrefixCode
{
    uint32_t symbolCount = 0;
    std::vector<uint8_t> lengths;
    // Parallel to lengths: the code of symbol s is the low lengths[s] bits of codes[s]. A symbol
    // of length 0 keeps code 0 and cannot be told apart in the stream, as Write puts no bits for
    // it.
    std::vector<uint32_t> codes;

    // Assigns codes by length first and symbol number second, so the lengths alone are enough to
    // rebuild them. Lengths {2, 1, 2} give symbol 1 the code 0, symbol 0 the code 10 and symbol 2
    // the code 11. Lengths above 16 would get no code.
    static PrefixCode FromLengths(std::vector<uint8_t> lengths)
    {
        PrefixCode code;
        code.symbolCount = uint32_t(lengths.size());
        code.lengths = std::move(lengths);
        code.codes.assign(code.symbolCount, 0);
        uint32_t next = 0;
        for (uint32_t length = 1; length <= 16; ++length)
        {
            for (uint32_t s = 0; s < code.symbolCount; ++s)
                if (code.lengths[s] == length)
                    code.codes[s] = next++;
            // Going one bit longer appends a 0 to the next free code, which keeps longer codes
            // from starting with a shorter one that is already assigned.
            next <<= 1;
        }
        return code;
    }

    // Returns a code in which symbols of frequency 0 have length 0 and the others at least 1. An
    // empty frequency list gives a code with no symbols, which Transmit sends as a bare count of
    // 0.
    static PrefixCode FromFrequencies(const std::vector<uint32_t>& frequencies)
    {
        const uint32_t n = uint32_t(frequencies.size());
        std::vector<uint8_t> lengths(n, 0);
        std::vector<uint32_t> used;
        for (uint32_t s = 0; s < n; ++s)
            if (frequencies[s] != 0)
                used.push_back(s);
        // A model no symbol uses still needs one code to be received.
        if (used.empty() && n != 0)
            lengths[0] = 1;
        else if (used.size() == 1)
            lengths[used[0]] = 1;
        else if (used.size() > 1)
        {
            // Nodes: leaves first, then merged nodes; depth by walking parents.
            struct Node
            {
                uint64_t weight;
                int parent;
            };
            std::vector<Node> nodes;
            // Keyed by weight, so begin() is the lightest node. Nodes of equal weight come out in
            // the order they were inserted, which makes the lengths repeatable for the same
            // frequencies.
            std::multimap<uint64_t, int> queue;
            for (uint32_t s : used)
            {
                nodes.push_back({frequencies[s], -1});
                queue.insert({frequencies[s], int(nodes.size() - 1)});
            }
            while (queue.size() > 1)
            {
                auto a = queue.begin();
                const int first = a->second;
                queue.erase(a);
                auto b = queue.begin();
                const int second = b->second;
                queue.erase(b);
                nodes.push_back({nodes[first].weight + nodes[second].weight, -1});
                // Parents are indices and not pointers, because nodes grows while the tree is
                // built and may move in memory.
                nodes[first].parent = nodes[second].parent = int(nodes.size() - 1);
                queue.insert({nodes.back().weight, int(nodes.size() - 1)});
            }
            uint32_t longest = 0;
            // The first used.size() nodes are the leaves, in the order of used, so leaf i belongs
            // to symbol used[i]. The depth of a leaf is the length of its code.
            for (size_t i = 0; i < used.size(); ++i)
            {
                uint32_t depth = 0;
                for (int node = int(i); nodes[node].parent >= 0; node = nodes[node].parent)
                    ++depth;
                lengths[used[i]] = uint8_t(depth);
                longest = std::max(longest, depth);
            }
            if (longest > 16)
            {
                // The smallest width that gives every used symbol its own code: 20 used symbols
                // need 5 bits, as 16 < 20 <= 32. Unused symbols keep length 0.
                uint32_t flat = 1;
                while ((1u << flat) < used.size())
                    ++flat;
                for (uint32_t s : used)
                    lengths[s] = uint8_t(flat);
            }
        }
        return FromLengths(std::move(lengths));
    }

    void Write(BitWriter& out, uint32_t symbol) const { out.Put(codes[symbol], lengths[symbol]); }

    // The model's transmission: count, the code-length code and the lengths, zero runs with 17/18
    // and repeats with 19/20 where they fit.
    void Transmit(BitWriter& out) const
    {
        // The count has 14 bits, so a model can have at most 16383 symbols; a larger count would
        // lose its high bits.
        out.Put(symbolCount, 14);
        if (symbolCount == 0)
            return;
        struct Item
        {
            // symbol is a code length 0 to 16 or a run symbol 17 to 20; extra is the run length
            // less the run's minimum, sent in extraBits bits right after the symbol.
            uint32_t symbol, extra, extraBits;
        };
        std::vector<Item> items;
        for (uint32_t i = 0; i < symbolCount;)
        {
            uint32_t run = 1;
            while (i + run < symbolCount && lengths[i + run] == lengths[i])
                ++run;
            if (lengths[i] == 0 && run >= 11)
            {
                // Seven extra bits reach from 11 to 11 + 127 = 138 zeros. Of a run of 140, this
                // takes 138, and the last two go out as single zeros on the next passes, being too
                // few for symbol 17.
                const uint32_t take = std::min(run, 138u);
                items.push_back({18, take - 11, 7});
                i += take;
            }
            else if (lengths[i] == 0 && run >= 3)
            {
                const uint32_t take = std::min(run, 10u);
                items.push_back({17, take - 3, 3});
                i += take;
            }
            else if (lengths[i] != 0 && run >= 4)
            {
                // A repeat refers to the length before it, so the first length of the run is sent
                // as itself and only the rest is repeated. Twelve lengths of 5 become the item 5
                // and then symbol 20 with extra 4, for 11 repeats. Past 70 repeats the outer loop
                // starts again with a fresh literal.
                items.push_back({lengths[i], 0, 0});
                const uint32_t repeat = run - 1;
                if (repeat >= 7)
                {
                    const uint32_t take = std::min(repeat, 70u);
                    items.push_back({20, take - 7, 6});
                    i += 1 + take;
                }
                else
                {
                    const uint32_t take = std::min(repeat, 6u);
                    items.push_back({19, take - 3, 2});
                    i += 1 + take;
                }
            }
            else
            {
                items.push_back({lengths[i], 0, 0});
                ++i;
            }
        }
        std::vector<uint8_t> lengthLengths(21, 0);
        // Every symbol in use gets a 5-bit code. There are at most 21 of them and 5 bits offer 32
        // codes, so they always fit and no frequencies are needed.
        for (const Item& item : items)
            lengthLengths[item.symbol] = 5;
        const PrefixCode lengthCode = FromLengths(lengthLengths);
        static const uint8_t kOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
        // Lengths are sent in the order of kOrder, and the unused tail is cut off. If only the
        // lengths 0 and 4 occur, they sit at positions 4 and 12, so 13 entries are sent. The
        // maximum of 21 fits the 5-bit count.
        uint32_t transmitted = 1;
        for (uint32_t i = 0; i < 21; ++i)
            if (lengthLengths[kOrder[i]] != 0)
                transmitted = i + 1;
        out.Put(transmitted, 5);
        for (uint32_t i = 0; i < transmitted; ++i)
            out.Put(lengthLengths[kOrder[i]], 3);
        for (const Item& item : items)
        {
            lengthCode.Write(out, item.symbol);
            out.Put(item.extra, item.extraBits);
        }
    }
};

// A stream written in two passes: symbols are recorded per model, the codes built from their
// frequencies, then the models and the symbols are written.
class SymbolStream
{
public:
    explicit SymbolStream(uint32_t modelCount) : m_Counts(modelCount) {}
    // Raises the alphabet of a model to at least count, even when the high symbols never occur. It
    // never shrinks one, so calls may come before or after Symbol.
    void SetSymbolCount(uint32_t model, uint32_t count) { m_Counts[model] = std::max(m_Counts[model], count); }
    void Symbol(uint32_t model, uint32_t symbol)
    {
        // Events keep their order across models, as the stream interleaves symbols of different
        // models and the reader must know from context which model comes next.
        m_Events.push_back({model, symbol});
        m_Counts[model] = std::max(m_Counts[model], symbol + 1);
    }
    std::vector<PrefixCode> BuildCodes() const
    {
        std::vector<PrefixCode> codes;
        for (uint32_t m = 0; m < m_Counts.size(); ++m)
        {
            std::vector<uint32_t> frequencies(m_Counts[m], 0);
            for (const Event& e : m_Events)
                if (e.model == m)
                    ++frequencies[e.symbol];
            codes.push_back(PrefixCode::FromFrequencies(frequencies));
        }
        return codes;
    }
    // Adds this stream's counts to totals shared by several streams. The outer vector must already
    // have an entry per model; the inner ones grow to the largest alphabet seen and are never cut.
    void AddFrequencies(std::vector<std::vector<uint32_t>>& frequencies) const
    {
        for (uint32_t m = 0; m < m_Counts.size(); ++m)
            if (frequencies[m].size() < m_Counts[m])
                frequencies[m].resize(m_Counts[m], 0);
        for (const Event& e : m_Events)
            ++frequencies[e.model][e.symbol];
    }
    // The codes must come from frequencies that include this stream's symbols. A symbol that was
    // not counted has length 0 and would vanish from the output without notice.
    void WriteSymbols(BitWriter& out, const std::vector<PrefixCode>& codes) const
    {
        for (const Event& e : m_Events)
            codes[e.model].Write(out, e.symbol);
    }
    // Models first, then the symbols: one palette's stream.
    std::vector<uint8_t> Finish() const
    {
        BitWriter out;
        const std::vector<PrefixCode> codes = BuildCodes();
        for (const PrefixCode& code : codes)
            code.Transmit(out);
        WriteSymbols(out, codes);
        return out.bytes;
    }

private:
    struct Event
    {
        uint32_t model, symbol;
    };
    std::vector<uint32_t> m_Counts;
    std::vector<Event> m_Events;
};

// Inverse remaps: block index to the palette's linear value.
inline uint32_t DXTColorLinear(uint32_t index) { static const uint8_t k[4] = {0, 3, 1, 2}; return k[index & 3]; }
// Linear order runs from the darkest modifier to the brightest: ETC index 3 is the large negative
// one and becomes 0, index 1 the large positive one and becomes 3.
inline uint32_t ETCColorLinear(uint32_t index) { static const uint8_t k[4] = {2, 3, 1, 0}; return k[index & 3]; }
// Index 1 is the second endpoint, at the far end of the ramp, so it becomes 7, and the
// interpolated indices 2 to 7 move down to 1 to 6.
inline uint32_t DXTAlphaLinear(uint32_t index) { static const uint8_t k[8] = {0, 7, 1, 2, 3, 4, 5, 6}; return k[index & 7]; }
// The negative half of an EAC modifier row grows in size from index 0 to 3, so reversing it puts
// all eight in rising order.
inline uint32_t EACAlphaLinear(uint32_t index) { static const uint8_t k[8] = {3, 2, 1, 0, 4, 5, 6, 7}; return k[index & 7]; }

// One coded block. code: 0 new (the indices below are used), 1 left, 2 above, 3 above-left (ETC).
// The writer fills in the indices that left and above resolve to.
struct Block
{
    // code and mode are each packed into two bits of a reference symbol, so both must stay within
    // 0 to 3.
    uint32_t code = 0;
    uint32_t mode = 0; // ETC: non-zero gives a second endpoint; bit 1 set clears the flip bit
    // color2 matters for ETC formats only. With mode 0 the writer overwrites it with color.
    uint32_t color = 0, color2 = 0;
    // The second entry is used by the two DXN formats, whose blocks hold two alpha blocks.
    uint32_t alpha[2] = {0, 0};
    uint32_t colorSelector = 0;
    uint32_t alphaSelector[2] = {0, 0};
};

struct File
{
    uint32_t format = cCRNFmtDXT1;
    uint32_t width = 4, height = 4, faces = 1, levels = 1;
    uint32_t userData0 = 1, userData1 = 0;
    // DXT: colour 0 in the low half, colour 1 in the high half (5:6:5). ETC: bytes red, green, blue
    // (5 bits each) and the intensity table in the top byte.
    std::vector<uint32_t> colorEndpoints;
    // Block indices per pixel. DXT: pixel p = 4y + x; ETC: the index of pixel (x, y) at 4y + x as
    // seen with the flip bit set.
    std::vector<std::array<uint8_t, 16>> colorSelectors;
    std::vector<uint16_t> alphaEndpoints;
    // DXT alpha: block index of pixel p = 4y + x. EAC: the index of pixel (x, y) at 4y + x as seen
    // with the flip bit set.
    std::vector<std::array<uint8_t, 16>> alphaSelectors;
    // blocks[level][face] : grid rows top first, each a row of the even-rounded grid.
    std::vector<std::vector<std::vector<Block>>> blocks;

    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, height >> level); }
    // Blocks needed to cover the level, a partial block counting as whole. A width of 20 gives 5
    // blocks at level 0 and, with 2 pixels left, 1 block at level 3.
    uint32_t BlocksX(uint32_t level) const { return (LevelWidth(level) + 3) / 4; }
    uint32_t BlocksY(uint32_t level) const { return (LevelHeight(level) + 3) / 4; }
    // The coded grid is rounded up to an even size because references are coded for pairs of rows,
    // and for DXT also pairs of columns. Five blocks make a grid of 6; the extra blocks are coded
    // but do not appear in the expected output.
    uint32_t GridX(uint32_t level) const { return (BlocksX(level) + 1) & ~1u; }
    uint32_t GridY(uint32_t level) const { return (BlocksY(level) + 1) & ~1u; }
    // This and HasColor compare ranges, so they depend on the order of the format enumerators.
    bool IsETC() const { return format >= cCRNFmtETC1 && format <= cCRNFmtETC2A; }
    bool HasColor() const { return format <= cCRNFmtDXT5_AGBR || IsETC(); }
    bool HasAlpha() const { return !(format == cCRNFmtDXT1 || format == cCRNFmtETC1 || format == cCRNFmtETC2); }

    static File Of(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
    {
        File f;
        f.format = format;
        f.width = width;
        f.height = height;
        f.levels = levels;
        f.faces = faces;
        return f;
    }
    uint32_t BlockBytes() const { return crnd_format_block_bytes(format); }

    // Fills every level and face with new-coded blocks chosen by pick(level, face, x, y, block).
    template<typename Pick>
    void FillBlocks(Pick pick)
    {
        blocks.assign(levels, {});
        for (uint32_t level = 0; level < levels; ++level)
        {
            blocks[level].assign(faces, std::vector<Block>(GridX(level) * GridY(level)));
            for (uint32_t face = 0; face < faces; ++face)
                for (uint32_t y = 0; y < GridY(level); ++y)
                    for (uint32_t x = 0; x < GridX(level); ++x)
                        pick(level, face, x, y, blocks[level][face][y * GridX(level) + x]);
        }
    }
};

struct Output
{
    std::vector<uint8_t> bytes;
    // expected[level][face]: the level's rows of blocks, minimal pitch.
    std::vector<std::vector<std::vector<uint8_t>>> expected;
};

// Overwrites width bytes in place, highest byte first, so the vector must already reach past
// offset + width. A value of 0x1234 in 3 bytes becomes 00 12 34; bits that do not fit are dropped.
inline void PutBE(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

// The values index the five models of a level stream, and the tables are sent in this same order.
enum LevelModel
{
    kReference,
    kColorDelta,
    kColorSelector,
    kAlphaDelta,
    kAlphaSelector,
};

inline std::vector<uint8_t> ColorEndpointStream(const File& f)
{
    if (f.IsETC())
    {
        SymbolStream s(1);
        uint32_t previous = 0;
        for (uint32_t word : f.colorEndpoints)
        {
            // Each byte is sent as its difference from the previous entry modulo 32, lowest byte
            // first, all four through one model. Going from 30 to 1 gives 3, since 30 + 3 = 33
            // wraps to 1.
            for (uint32_t k = 0; k < 4; ++k)
                s.Symbol(0, (((word >> (8 * k)) & 0x1F) - ((previous >> (8 * k)) & 0x1F)) & 0x1F);
            previous = word & 0x1F1F1F1F;
        }
        return s.Finish();
    }
    SymbolStream s(2);
    uint32_t previous[6] = {};
    for (uint32_t word : f.colorEndpoints)
    {
        // Red, green and blue of colour 0, then the same of colour 1. The 6-bit greens have a
        // model of their own, as their differences run to 63 and the others' to 31.
        const uint32_t c[6] = {(word >> 11) & 31, (word >> 5) & 63, word & 31, (word >> 27) & 31, (word >> 21) & 63, (word >> 16) & 31};
        for (uint32_t i = 0; i < 6; ++i)
        {
            const bool six = i == 1 || i == 4;
            s.Symbol(six ? 1 : 0, (c[i] - previous[i]) & (six ? 63 : 31));
            previous[i] = c[i];
        }
    }
    return s.Finish();
}

inline std::vector<uint8_t> ColorSelectorStream(const File& f)
{
    SymbolStream s(1);
    uint32_t running = 0;
    for (const auto& selector : f.colorSelectors)
    {
        uint32_t linear = 0;
        for (uint32_t p = 0; p < 16; ++p)
            linear |= (f.IsETC() ? ETCColorLinear(selector[p]) : DXTColorLinear(selector[p])) << (2 * p);
        // The 16 linear values form a 32-bit word, sent as its XOR with the previous entry's word
        // in eight 4-bit symbols, low bits first. Each symbol covers two pixels, and a selector
        // equal to its predecessor gives eight zeros.
        for (uint32_t i = 0; i < 8; ++i)
            s.Symbol(0, ((linear ^ running) >> (4 * i)) & 15);
        running = linear;
    }
    return s.Finish();
}

inline std::vector<uint8_t> AlphaEndpointStream(const File& f)
{
    SymbolStream s(1);
    uint32_t low = 0, high = 0;
    for (uint16_t e : f.alphaEndpoints)
    {
        // Low and high byte are predicted separately, each from the same byte of the previous
        // entry, modulo 256: from 250 to 4 is sent as 10. Both share one model.
        s.Symbol(0, ((e & 0xFF) - low) & 0xFF);
        s.Symbol(0, ((e >> 8) - high) & 0xFF);
        low = e & 0xFF;
        high = e >> 8;
    }
    return s.Finish();
}

inline std::vector<uint8_t> AlphaSelectorStream(const File& f)
{
    SymbolStream s(1);
    if (f.format == cCRNFmtETC2A)
    {
        uint8_t running[8] = {};
        for (const auto& selector : f.alphaSelectors)
            for (uint32_t p = 0; p < 16; p += 2)
            {
                // Two neighbouring pixels share a 6-bit symbol, the first in the low bits. Indices
                // 3 and 4 map to 0 and 4 and give 32, which is then XORed with the same pair of
                // the previous selector.
                const uint8_t value = uint8_t(EACAlphaLinear(selector[p]) | EACAlphaLinear(selector[p + 1]) << 3);
                s.Symbol(0, value ^ running[p / 2]);
                running[p / 2] = value;
            }
        return s.Finish();
    }
    uint32_t running[2] = {0, 0};
    for (const auto& selector : f.alphaSelectors)
        for (uint32_t half = 0; half < 2; ++half)
        {
            // Eight pixels of 3 bits fill 24 bits, so each half of the block is kept as its own
            // word with its own running value and split into four 6-bit symbols.
            uint32_t linear = 0;
            for (uint32_t p = 0; p < 8; ++p)
                linear |= DXTAlphaLinear(selector[8 * half + p]) << (3 * p);
            for (uint32_t i = 0; i < 4; ++i)
                s.Symbol(0, ((linear ^ running[half]) >> (6 * i)) & 63);
            running[half] = linear;
        }
    return s.Finish();
}

// The block a file means, from the format rules.
inline void AssembleBlock(const File& f, const Block& b, uint8_t* out)
{
    // Two endpoint bytes, then 48 bits of indices with pixel 0 in the lowest three, stored low
    // byte first. The palette's block indices go in as they are; the linear remap concerns the
    // palette streams alone.
    auto alphaBlock = [&](uint32_t endpoint, uint32_t selector, uint8_t* o) {
        o[0] = uint8_t(f.alphaEndpoints[endpoint]);
        o[1] = uint8_t(f.alphaEndpoints[endpoint] >> 8);
        uint64_t bits = 0;
        for (uint32_t p = 0; p < 16; ++p)
            bits |= uint64_t(f.alphaSelectors[selector][p] & 7) << (3 * p);
        for (uint32_t i = 0; i < 6; ++i)
            o[2 + i] = uint8_t(bits >> (8 * i));
    };
    auto colorBlock = [&](uint32_t endpoint, uint32_t selector, uint8_t* o) {
        const uint32_t e = f.colorEndpoints[endpoint];
        for (uint32_t i = 0; i < 4; ++i)
            o[i] = uint8_t(e >> (8 * i));
        uint32_t bits = 0;
        for (uint32_t p = 0; p < 16; ++p)
            bits |= uint32_t(f.colorSelectors[selector][p] & 3) << (2 * p);
        for (uint32_t i = 0; i < 4; ++i)
            o[4 + i] = uint8_t(bits >> (8 * i));
    };
    switch (f.format)
    {
    case cCRNFmtDXT1: colorBlock(b.color, b.colorSelector, out); return;
    case cCRNFmtDXN_XY:
    case cCRNFmtDXN_YX:
        // Both DXN formats put alpha[0] in the first eight bytes; the order of the two halves does
        // not depend on which of them it is.
        alphaBlock(b.alpha[0], b.alphaSelector[0], out);
        alphaBlock(b.alpha[1], b.alphaSelector[1], out + 8);
        return;
    case cCRNFmtDXT5A: alphaBlock(b.alpha[0], b.alphaSelector[0], out); return;
    default: break;
    }
    if (!f.IsETC())
    {
        alphaBlock(b.alpha[0], b.alphaSelector[0], out);
        colorBlock(b.color, b.colorSelector, out + 8);
        return;
    }
    // The palette holds indices as seen with the flip bit set. When it is clear, x and y are
    // swapped on lookup below, for EAC and colour alike, so the pattern is transposed.
    const bool flip = (b.mode & 2) == 0;
    if (f.format == cCRNFmtETC2A)
    {
        out[0] = uint8_t(f.alphaEndpoints[b.alpha[0]]);
        out[1] = uint8_t(f.alphaEndpoints[b.alpha[0]] >> 8);
        // EAC: pixel (x, y) at position 4x + y, 3 bits from the top of the 48-bit field.
        uint64_t bits = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                const uint32_t px = flip ? x : y, py = flip ? y : x;
                // Pixel (0, 0) lands in bits 45 to 47 and pixel (3, 3) in bits 0 to 2. The bytes
                // are then taken from bit 40 down, so the highest bits come first, unlike in the
                // DXT alpha block.
                bits |= uint64_t(f.alphaSelectors[b.alphaSelector[0]][4 * py + px] & 7) << (45 - 3 * (4 * x + y));
            }
        for (uint32_t i = 0; i < 6; ++i)
            out[2 + i] = uint8_t(bits >> (40 - 8 * i));
        out += 8;
    }
    const uint32_t s = f.colorEndpoints[b.color], u = f.colorEndpoints[b.color2];
    // Differential mode holds the second colour as a signed 3-bit offset, so all three channels
    // must differ by -4 to 3; one channel outside that range moves the whole block to individual
    // mode.
    bool differential = true;
    for (uint32_t n = 0; n < 3; ++n)
    {
        const int d = int((u >> (8 * n)) & 31) - int((s >> (8 * n)) & 31);
        differential = differential && d >= -4 && d <= 3;
    }
    for (uint32_t n = 0; n < 3; ++n)
    {
        const uint32_t sv = (s >> (8 * n)) & 31, uv = (u >> (8 * n)) & 31;
        // With 10 and 12 the differential byte is 10 << 3 | 2 = 82. With 10 and 20 each value
        // drops its lowest bit and the individual byte is 5 << 4 | 10 = 90.
        out[n] = differential ? uint8_t(sv << 3 | ((uv - sv) & 7)) : uint8_t((sv >> 1) << 4 | (uv >> 1));
    }
    out[3] = uint8_t(((s >> 24) & 7) << 5 | ((u >> 24) & 7) << 2 | (differential ? 2 : 0) | (flip ? 1 : 0));
    uint32_t word = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            const uint32_t px = flip ? x : y, py = flip ? y : x;
            const uint32_t v = f.colorSelectors[b.colorSelector][4 * py + px] & 3;
            // The high bit of an index goes to the upper 16 bits and the low bit to the lower 16,
            // at the same column-first position. Index 3 at pixel (1, 2) has position 6 and sets
            // bits 22 and 6.
            word |= (v >> 1) << (16 + 4 * x + y) | (v & 1) << (4 * x + y);
        }
    for (uint32_t i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(word >> (24 - 8 * i));
}

// Takes the file by value because it rewrites codes and fills in resolved indices in the blocks;
// the caller's File stays as it was. Blocks must exist for each level and face in the full
// even-rounded grid, and new-coded indices must lie within their palettes.
inline Output Write(File f)
{
    const bool etc = f.IsETC();
    const bool hasColor = f.HasColor();
    const uint32_t alphaBlocks = !f.HasAlpha() ? 0 : (f.format == cCRNFmtDXN_XY || f.format == cCRNFmtDXN_YX ? 2 : 1);
    const uint32_t colorCount = uint32_t(f.colorEndpoints.size()), alphaCount = uint32_t(f.alphaEndpoints.size());

    // Level symbols, resolving left and above as the decoder will.
    std::vector<SymbolStream> levelStreams;
    Output output;
    output.expected.assign(f.levels, {});
    const uint32_t widestGrid = f.GridX(0);
    struct Column
    {
        // The latest block coded in a grid column: color and alpha serve "above", finalColor and
        // finalAlpha serve "above-left" for the next column.
        uint32_t code = 0, mode = 0, color = 0, alpha[2] = {0, 0}, finalColor = 0, finalAlpha = 0;
    };
    for (uint32_t level = 0; level < f.levels; ++level)
    {
        SymbolStream s(5);
        // A difference can be anything below the palette size, so the delta models get that many
        // symbols whether or not they all occur.
        s.SetSymbolCount(kColorDelta, colorCount);
        s.SetSymbolCount(kAlphaDelta, alphaCount);
        std::vector<Column> columns(widestGrid);
        // These running values restart per level but carry on over rows and faces. At the start of
        // a row, "left" therefore means the last grid block of the row before, padding included.
        uint32_t color = 0, alpha[2] = {0, 0}, candidateColor = 0, candidateAlpha = 0;
        const uint32_t gridX = f.GridX(level), gridY = f.GridY(level);
        output.expected[level].assign(f.faces, std::vector<uint8_t>(f.BlocksX(level) * f.BlocksY(level) * f.BlockBytes()));
        for (uint32_t face = 0; face < f.faces; ++face)
        {
            std::vector<Block>& grid = f.blocks[level][face];
            // The column store outlives a level, so nothing at the start of a level may refer to
            // it: above and above-left in the first row, and above-left at the start of the second.
            if (face == 0)
                for (uint32_t k = 0; k < gridX; ++k)
                {
                    if (grid[k].code >= 2)
                        grid[k].code = 0;
                    if (etc && gridY > 1 && grid[gridX].code == 3)
                        grid[gridX].code = 0;
                }
            for (uint32_t j = 0; j < gridY; ++j)
                for (uint32_t k = 0; k < gridX; ++k)
                {
                    Block& b = grid[j * gridX + k];
                    Column& column = columns[k];
                    auto at = [&](uint32_t x, uint32_t y) -> Block& { return grid[y * gridX + x]; };
                    // One symbol holds the codes of a 2 by 2 group: this block, below, right,
                    // below right. Codes 0, 2, 1, 1 give 0 + 8 + 16 + 64 = 88. It looks ahead to
                    // the next row, so codes must be settled before this loop starts.
                    if (!etc && (j & 1) == 0 && (k & 1) == 0)
                        s.Symbol(kReference, at(k, j).code | at(k, j + 1).code << 2 | at(k + 1, j).code << 4 | at(k + 1, j + 1).code << 6);
                    // ETC groups two blocks, one above the other, because the two modes take the
                    // remaining four bits.
                    if (etc && (j & 1) == 0)
                        s.Symbol(kReference, b.code | at(k, j + 1).code << 2 | b.mode << 4 | at(k, j + 1).mode << 6);
                    // Resolves one index. A new index is sent as the forward distance from the
                    // current one around the palette: size 10, current 7 and target 2 give 5.
                    // References send nothing and store what they resolve to in the block. Outside
                    // ETC, code 3 acts like code 2.
                    auto choose = [&](uint32_t& target, uint32_t& current, uint32_t above, uint32_t aboveLeft, uint32_t model, uint32_t size) {
                        if (b.code == 0)
                            s.Symbol(model, (target + size - current) % size);
                        else if (b.code == 1)
                            target = current;
                        else if (b.code == 2 || !etc)
                            target = above;
                        else
                            target = aboveLeft;
                        // Updated for references as well, so that "left" on the next block means
                        // the resolved index and not the last one sent.
                        current = target;
                    };
                    if (hasColor)
                        choose(b.color, color, column.color, candidateColor, kColorDelta, colorCount);
                    for (uint32_t a = 0; a < alphaBlocks; ++a)
                        choose(b.alpha[a], alpha[a], column.alpha[a], candidateAlpha, kAlphaDelta, alphaCount);
                    if (hasColor)
                        s.Symbol(kColorSelector, b.colorSelector);
                    for (uint32_t a = 0; a < alphaBlocks; ++a)
                        s.Symbol(kAlphaSelector, b.alphaSelector[a]);
                    if (etc)
                    {
                        // The second endpoint is sent relative to the first, through the same
                        // delta model. The running color is left alone, so "left" and "above"
                        // continue from the first endpoint.
                        if (b.mode != 0)
                            s.Symbol(kColorDelta, (b.color2 + colorCount - b.color) % colorCount);
                        else
                            b.color2 = b.color;
                        // The old value of this column belongs to the row above, so it is picked
                        // up for the next column before being overwritten. For colour,
                        // "above-left" thus yields that block's second endpoint.
                        candidateColor = column.finalColor;
                        candidateAlpha = column.finalAlpha;
                        column.finalColor = b.color2;
                        column.finalAlpha = b.alpha[0];
                    }
                    column.color = b.color;
                    column.alpha[0] = b.alpha[0];
                    column.alpha[1] = b.alpha[1];
                    // Must follow the resolution above, as it reads the final indices, color2
                    // included.
                    if (k < f.BlocksX(level) && j < f.BlocksY(level))
                        AssembleBlock(f, b, &output.expected[level][face][(j * f.BlocksX(level) + k) * f.BlockBytes()]);
                }
        }
        levelStreams.push_back(std::move(s));
    }

    // The level models are one set for the whole file: codes from the statistics of all levels.
    std::vector<std::vector<uint8_t>> levelBytes;
    {
        std::vector<std::vector<uint32_t>> frequencies(5);
        for (const SymbolStream& s : levelStreams)
            s.AddFrequencies(frequencies);
        std::vector<PrefixCode> codes;
        for (uint32_t m = 0; m < 5; ++m)
            codes.push_back(PrefixCode::FromFrequencies(frequencies[m]));
        BitWriter tables;
        codes[kReference].Transmit(tables);
        if (colorCount != 0)
        {
            codes[kColorDelta].Transmit(tables);
            codes[kColorSelector].Transmit(tables);
        }
        if (alphaCount != 0)
        {
            codes[kAlphaDelta].Transmit(tables);
            codes[kAlphaSelector].Transmit(tables);
        }
        levelBytes.push_back(tables.bytes);
        for (const SymbolStream& s : levelStreams)
        {
            BitWriter out;
            s.WriteSymbols(out, codes);
            if (out.bytes.empty())
                out.bytes.push_back(0);
            levelBytes.push_back(out.bytes);
        }
    }

    // Each level adds a 4-byte offset at the end of the header. The header is reserved as zeros
    // first and its fields filled in as the parts are appended.
    const uint32_t headerSize = 70 + 4 * f.levels;
    std::vector<uint8_t>& bytes = output.bytes;
    bytes.assign(headerSize, 0);
    PutBE(bytes, kCrnOffsetSignature, kCrnSignature, 2);
    PutBE(bytes, kCrnOffsetHeaderSize, headerSize, 2);
    PutBE(bytes, kCrnOffsetWidth, f.width, 2);
    PutBE(bytes, kCrnOffsetHeight, f.height, 2);
    bytes[kCrnOffsetLevels] = uint8_t(f.levels);
    bytes[kCrnOffsetFaces] = uint8_t(f.faces);
    bytes[kCrnOffsetFormat] = uint8_t(f.format);
    PutBE(bytes, kCrnOffsetUserData0, f.userData0, 4);
    PutBE(bytes, kCrnOffsetUserData1, f.userData1, 4);
    auto append = [&](const std::vector<uint8_t>& part) {
        const uint32_t offset = uint32_t(bytes.size());
        bytes.insert(bytes.end(), part.begin(), part.end());
        return offset;
    };
    PutBE(bytes, kCrnOffsetTablesSize, uint32_t(levelBytes[0].size()), 2);
    // append runs before PutBE stores its result and may reallocate bytes; PutBE takes the vector
    // by reference, so it writes to the new storage.
    PutBE(bytes, kCrnOffsetTablesOffset, append(levelBytes[0]), 3);
    auto palette = [&](uint32_t index, const std::vector<uint8_t>& stream, uint32_t count) {
        // A palette record takes 8 bytes: offset in 3, size in 3, entry count in 2. An empty
        // palette leaves its record zero and adds no data.
        const uint32_t at = kCrnOffsetColorEndpoints + 8 * index;
        if (count == 0)
            return;
        PutBE(bytes, at + 3, uint32_t(stream.size()), 3);
        PutBE(bytes, at + 6, count, 2);
        PutBE(bytes, at, append(stream), 3);
    };
    if (hasColor)
    {
        palette(0, ColorEndpointStream(f), colorCount);
        palette(1, ColorSelectorStream(f), uint32_t(f.colorSelectors.size()));
    }
    if (alphaCount != 0)
    {
        palette(2, AlphaEndpointStream(f), alphaCount);
        palette(3, AlphaSelectorStream(f), uint32_t(f.alphaSelectors.size()));
    }
    // Entry 0 of levelBytes holds the tables, so level n is at 1 + n.
    for (uint32_t level = 0; level < f.levels; ++level)
        PutBE(bytes, kCrnOffsetLevelOffsets + 4 * level, append(levelBytes[1 + level]), 4);
    PutBE(bytes, kCrnOffsetDataSize, uint32_t(bytes.size()), 4);
    PutBE(bytes, kCrnOffsetDataCrc, crnd_crc16(bytes.data() + headerSize, uint32_t(bytes.size()) - headerSize), 2);
    // Comes last because it covers the header from the data size field to its end, including the
    // offsets and the size stored above; a later change to those would make it stale.
    PutBE(bytes, kCrnOffsetHeaderCrc, crnd_crc16(bytes.data() + kCrnOffsetDataSize, headerSize - kCrnOffsetDataSize), 2);
    return output;
}
}
