// Crunch palettes and level decoding. Nothing from the file is trusted: every range lies inside
// the bytes given, and every index is checked against its palette before it is used.
#include "Runtime/Images/CrunchContext.h"

#include "Runtime/Utilities/BuildInfo.h"

#include <cstring>
#include <new>

namespace
{
// Opens a Crunch texture file held in memory and turns its levels into DXT or ETC blocks. Opening
// reads the prefix models first and then the colour and alpha palettes, whose entries are running
// sums or XORs of decoded symbols. Decoding a level aims the same bit reader at that level's
// bytes, walks faces, rows and columns in order, and copies the palette entries it picks into the
// output. Column records carry indices from one block row to the next. The reader and the column
// records belong to the context, so one context can decode one level at a time.
const char kCrnSourcePath[] = "External/TextureCompressors/Crunch/inc/crn_decomp";

// A growable array on the decoder's hooks: growth by one goes to the next power of two, any
// other growth to the wanted count; new elements are zero. Elements are plain data, so the
// hook may move the block.
template<typename T>
struct crnd_vector
{
    T* m_p = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    bool m_alloc_failed = false;

    // The vector owns its block, so destroying a context also releases its palettes and column
    // records.
    ~crnd_vector() { crnd_free(m_p); }
    T& operator[](uint32_t i) { return m_p[i]; }
    const T& operator[](uint32_t i) const { return m_p[i]; }

    // Sets the size, growing the block when the capacity is too small. On failure it returns false
    // with size, capacity and pointer as they were. A smaller count lowers the size and keeps the
    // memory.
    bool resize(uint32_t count)
    {
        if (count > m_capacity)
        {
            uint64_t wanted = count;
            // Growth by one rounds up to a power of two: going from 4 elements to 5 asks for 8. A
            // jump from 4 to 7 asks for exactly 7.
            if (count == m_size + 1)
            {
                wanted = 1;
                while (wanted < count)
                    wanted <<= 1;
            }
            // The product is 64-bit, so a huge count is caught here and cannot wrap to a small
            // allocation.
            if (wanted * sizeof(T) > 0x7FFF0000u)
            {
                crnd_report_assertion("crnd_malloc: size too big", kCrnSourcePath, 2011);
                m_alloc_failed = true;
                return false;
            }
            size_t actual = 0;
            T* grown = static_cast<T*>(m_p == nullptr ? crnd_malloc(size_t(wanted) * sizeof(T), &actual)
                                                     : crnd_realloc(m_p, size_t(wanted) * sizeof(T), &actual, true));
            if (grown == nullptr)
            {
                if (m_p != nullptr)
                    crnd_report_assertion("crnd_malloc: out of memory", kCrnSourcePath, 2011);
                m_alloc_failed = true;
                return false;
            }
            m_p = grown;
            // The hook may hand back more bytes than asked for, and the surplus becomes capacity:
            // 32 bytes wanted and 40 received hold ten 4-byte elements. A capacity that would not
            // fit 32 bits falls back to the wanted count.
            const uint64_t fits = actual / sizeof(T);
            m_capacity = uint32_t(fits > wanted ? (fits < 0xFFFFFFFFu ? fits : wanted) : wanted);
        }
        // This runs even without an allocation, so elements exposed again after a shrink are zero
        // too.
        if (count > m_size)
            std::memset(static_cast<void*>(m_p + m_size), 0, sizeof(T) * (count - m_size));
        m_size = count;
        return true;
    }
};

// The 48 selector bits of one alpha block, already in the block's byte order, so the level
// decoders copy them straight in behind the two endpoint bytes.
struct AlphaSelectorEntry
{
    uint8_t bytes[6];
};

// What the block below, and for ETC the block below-right, take from a column.
struct ColumnRecord
{
    // Written on an even row for the odd row beneath it, which reads no reference symbol of its
    // own.
    uint8_t referenceCode;
    // ETC only: how the block on the odd row is split, stored together with its reference code.
    uint8_t mode;
    uint16_t unused;
    uint32_t colorAbove;
    // Two entries because the DXN formats hold two alpha blocks per texel block; the other formats
    // use the first.
    uint32_t alphaAbove[2];
    // ETC only: the index of the block's second endpoint, equal to the first when the block has
    // just one.
    uint32_t finalColor;
    uint32_t finalAlpha;
};

// These values index the palette offsets, sizes and counts in the file header, so their order is
// part of the format.
enum PaletteIndex
{
    kColorEndpoints = 0,
    kColorSelectors = 1,
    kAlphaEndpoints = 2,
    kAlphaSelectors = 3,
};

bool IsETCFormat(uint32_t format)
{
    return format == cCRNFmtETC1 || format == cCRNFmtETC2 || format == cCRNFmtETC2A;
}

// Turns a 2-bit selector in linear order into the code the block format stores. The mask lets
// callers pass a shifted word without cutting off its upper bits.
uint32_t Remap2(uint32_t linear, bool etc)
{
    return etc ? kCrnETCColorSelectorRemap[linear & 3] : kCrnDXTColorSelectorRemap[linear & 3];
}

void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void StoreBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
}

struct crnd_context
{
    uint32_t m_magic = kCrndContextMagic;
    // The caller's bytes, not a copy: they must stay valid while the context is open, since
    // crnd_decode_file_level finds level data in them.
    const uint8_t* m_pData = nullptr;
    uint32_t m_data_size = 0;
    const uint8_t* m_pHeader = nullptr;
    crnd_bit_reader m_codec;
    crnd_prefix_model m_reference_encoding_dm;
    // In this pair and the next, entry 0 serves colour and entry 1 alpha.
    crnd_prefix_model m_endpoint_delta_dm[2];
    crnd_prefix_model m_selector_delta_dm[2];
    crnd_vector<uint32_t> m_color_endpoints;
    // Ready to store: DXT selectors little-endian, ETC index words already in block byte order.
    crnd_vector<uint32_t> m_color_selectors;
    // First endpoint in the low byte, second in the high byte.
    crnd_vector<uint16_t> m_alpha_endpoints;
    crnd_vector<AlphaSelectorEntry> m_alpha_selectors;
    crnd_vector<ColumnRecord> m_columns;

    crnd_header_view Header() const { return crnd_header_view{m_pHeader}; }
    uint32_t Format() const { return Header().Format(); }

    // Aims the bit reader at a palette's bytes; a range outside the file is refused.
    bool AimAtPalette(uint32_t palette)
    {
        const uint32_t offset = Header().PaletteOffset(palette), size = Header().PaletteSize(palette);
        // An empty palette succeeds and leaves the reader where it was; DecodeAlphaEndpoints
        // refuses that case before it gets here.
        if (size == 0)
            return true;
        // The sum is 64-bit, so an offset near the top of the 32-bit range cannot wrap back inside
        // the file.
        if (uint64_t(offset) + size > m_data_size)
            return false;
        return m_codec.start(m_pData + offset, size);
    }

    bool OpenModels();
    bool DecodeColorEndpoints();
    bool DecodeColorSelectors();
    bool DecodeAlphaEndpoints();
    bool DecodeAlphaSelectors();
    bool DecodeDXTLevel(uint8_t* const* faces, uint32_t faceCount, uint32_t blocksX, uint32_t blocksY, uint32_t rowPitch);
    bool DecodeETCLevel(uint8_t* const* faces, uint32_t faceCount, uint32_t blocksX, uint32_t blocksY, uint32_t rowPitch);
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(crnd_context) <= kCrndContextAllocationSize, "a context fits the block it is given");
#endif

// Reads the models that level decoding needs. They follow one another in a single bit stream:
// references, colour endpoints, colour selectors, alpha endpoints, alpha selectors. The order of
// the calls is therefore fixed, and a kind with no endpoints in the header has no models to read.
// A file with neither kind is refused.
bool crnd_context::OpenModels()
{
    const crnd_header_view header = Header();
    const uint32_t tablesSize = header.TablesSize(), tablesOffset = header.TablesOffset();
    if (tablesSize == 0 || uint64_t(tablesOffset) + tablesSize > m_data_size)
        return false;
    if (!m_codec.start(m_pData + tablesOffset, tablesSize) || !crnd_receive_model(m_codec, m_reference_encoding_dm))
        return false;
    const bool color = header.PaletteCount(kColorEndpoints) != 0;
    const bool alpha = header.PaletteCount(kAlphaEndpoints) != 0;
    if (!color && !alpha)
        return false;
    if (color && (!crnd_receive_model(m_codec, m_endpoint_delta_dm[0]) || !crnd_receive_model(m_codec, m_selector_delta_dm[0])))
        return false;
    if (alpha && (!crnd_receive_model(m_codec, m_endpoint_delta_dm[1]) || !crnd_receive_model(m_codec, m_selector_delta_dm[1])))
        return false;
    return true;
}

// Fills the colour endpoint palette. Each entry is stored as a difference from the one before, so
// entries have to be decoded in order from zero. ETC uses one model for four byte-wide components,
// DXT two models for a pair of 5:6:5 colours.
bool crnd_context::DecodeColorEndpoints()
{
    const uint32_t count = Header().PaletteCount(kColorEndpoints);
    if (!AimAtPalette(kColorEndpoints) || !m_color_endpoints.resize(count))
        return false;
    if (IsETCFormat(Format()))
    {
        crnd_prefix_model model;
        if (!crnd_receive_model(m_codec, model))
            return false;
        uint32_t word = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            for (uint32_t k = 0; k < 4; ++k)
                word += crnd_decode_symbol(m_codec, model) << (8 * k);
            // Wraps each component to 5 bits and clears what spilled past them: 30 plus a symbol
            // of 5 gives 35, kept as 3.
            word &= 0x1F1F1F1F;
            m_color_endpoints[i] = word;
        }
        return true;
    }
    crnd_prefix_model models[2];
    if (!crnd_receive_model(m_codec, models[0]) || !crnd_receive_model(m_codec, models[1]))
        return false;
    uint32_t components[6] = {};
    // Components 1 and 4 are the 6-bit green ones and use the second model and the mask 63; the
    // others are 5-bit and wrap at 32.
    static const uint32_t kModel[6] = {0, 1, 0, 0, 1, 0};
    for (uint32_t i = 0; i < count; ++i)
    {
        for (uint32_t c = 0; c < 6; ++c)
            components[c] = (components[c] + crnd_decode_symbol(m_codec, models[kModel[c]])) & (kModel[c] ? 63 : 31);
        // The first component lands in the top bits: components 1, 2, 3 pack to 3 + 64 + 2048 =
        // 2115.
        const uint32_t color0 = components[2] | components[1] << 5 | components[0] << 11;
        const uint32_t color1 = components[5] | components[4] << 5 | components[3] << 11;
        m_color_endpoints[i] = color0 | color1 << 16;
    }
    return true;
}

// Fills the colour selector palette. Each entry is the XOR of the previous one with eight 4-bit
// steps, a step covering two texels. DXT keeps one word per entry; ETC keeps two, one for each
// flip setting, so the palette holds twice the count.
bool crnd_context::DecodeColorSelectors()
{
    const bool etc = IsETCFormat(Format());
    const uint32_t count = Header().PaletteCount(kColorSelectors);
    crnd_prefix_model model;
    if (!AimAtPalette(kColorSelectors) || !crnd_receive_model(m_codec, model) || !m_color_selectors.resize(etc ? 2 * count : count))
        return false;
    uint32_t running = 0;
    for (uint32_t s = 0; s < count; ++s)
    {
        for (uint32_t i = 0; i < 8; ++i)
            running ^= crnd_decode_symbol(m_codec, model) << (4 * i);
        if (!etc)
        {
            // The remapped codes go into a separate word because the next entry's XOR needs the
            // linear values in running.
            uint32_t entry = 0;
            for (uint32_t p = 0; p < 16; ++p)
                entry |= Remap2(running >> (2 * p), false) << (2 * p);
            m_color_selectors[s] = entry;
            continue;
        }
        uint32_t straight = 0, transposed = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                const uint32_t value = Remap2(running >> (2 * (4 * y + x)), true);
                // ETC index words number texels down the columns and split each code, low bit in
                // the lower half and high bit in the upper. Linear texel 1 (x 1, y 0) goes to bits
                // 4 and 20 of straight, and to bits 1 and 17 of transposed.
                const uint32_t atXY = 4 * x + y, atYX = 4 * y + x;
                straight |= (value >> 1) << (16 + atXY) | (value & 1) << atXY;
                transposed |= (value >> 1) << (16 + atYX) | (value & 1) << atYX;
            }
        uint8_t bytes[4];
        StoreBE32(bytes, transposed);
        // The even slot serves flip 0 and the odd slot flip 1; DecodeETCLevel adds its flip bit to
        // twice the selector index.
        std::memcpy(&m_color_selectors[2 * s], bytes, 4);
        StoreBE32(bytes, straight);
        std::memcpy(&m_color_selectors[2 * s + 1], bytes, 4);
    }
    return true;
}

// Fills the alpha endpoint palette. Both endpoints are running sums that share one model and wrap
// at 256: 250 plus a symbol of 10 gives 4.
bool crnd_context::DecodeAlphaEndpoints()
{
    const uint32_t count = Header().PaletteCount(kAlphaEndpoints);
    if (Header().PaletteSize(kAlphaEndpoints) == 0)
        return false;
    crnd_prefix_model model;
    if (!AimAtPalette(kAlphaEndpoints) || !crnd_receive_model(m_codec, model) || !m_alpha_endpoints.resize(count))
        return false;
    uint32_t low = 0, high = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        low = (low + crnd_decode_symbol(m_codec, model)) & 0xFF;
        high = (high + crnd_decode_symbol(m_codec, model)) & 0xFF;
        m_alpha_endpoints[i] = uint16_t(low | high << 8);
    }
    return true;
}

// Fills the alpha selector palette, again by XOR with the previous entry. ETC2A gets two layouts
// per entry, paired by flip as the colour selectors are; the DXT family gets one.
bool crnd_context::DecodeAlphaSelectors()
{
    const bool eac = Format() == cCRNFmtETC2A;
    const uint32_t count = Header().PaletteCount(kAlphaSelectors);
    crnd_prefix_model model;
    if (!AimAtPalette(kAlphaSelectors) || !crnd_receive_model(m_codec, model) || !m_alpha_selectors.resize(eac ? 2 * count : count))
        return false;
    if (eac)
    {
        uint8_t running[8] = {};
        for (uint32_t s = 0; s < count; ++s)
        {
            uint64_t fields[2] = {0, 0};
            for (uint32_t p = 0; p < 16; p += 2)
            {
                // One symbol covers two texels, the low three bits for the even texel and the next
                // three for the odd one.
                running[p / 2] ^= uint8_t(crnd_decode_symbol(m_codec, model));
                for (uint32_t half = 0; half < 2; ++half)
                {
                    const uint32_t linear = p + half;
                    const uint64_t value = kCrnEACAlphaSelectorRemap[(running[p / 2] >> (3 * half)) & 7];
                    const uint32_t x = linear & 3, y = linear >> 2;
                    // Texel codes fill the 48 bits from the top down. Linear texel 1 sits at shift
                    // 42 in the first layout, and at 45 - 12 = 33 in the second, which runs down
                    // the columns.
                    fields[0] |= value << (45 - 3 * linear);
                    fields[1] |= value << (45 - 3 * (4 * x + y));
                }
            }
            for (uint32_t f = 0; f < 2; ++f)
                for (uint32_t b = 0; b < 6; ++b)
                    m_alpha_selectors[2 * s + f].bytes[b] = uint8_t(fields[f] >> (40 - 8 * b));
        }
        return true;
    }
    uint32_t running[2] = {0, 0};
    for (uint32_t s = 0; s < count; ++s)
    {
        uint64_t entry = 0;
        for (uint32_t half = 0; half < 2; ++half)
        {
            // Each half holds eight texels in 24 bits and takes four symbols of two texels each.
            // Texel 9 is texel 1 of the second half and ends up at bit 24 + 3 = 27.
            for (uint32_t i = 0; i < 4; ++i)
                running[half] ^= crnd_decode_symbol(m_codec, model) << (6 * i);
            running[half] &= 0xFFFFFF;
            uint64_t remapped = 0;
            for (uint32_t p = 0; p < 8; ++p)
                remapped |= uint64_t(kCrnDXTAlphaSelectorRemap[(running[half] >> (3 * p)) & 7]) << (3 * p);
            entry |= remapped << (24 * half);
        }
        for (uint32_t b = 0; b < 6; ++b)
            m_alpha_selectors[s].bytes[b] = uint8_t(entry >> (8 * b));
    }
    return true;
}

// Builds a context with its palettes decoded, or returns null. The caller releases it with
// crnd_close_context and keeps the data alive until then.
crnd_context* crnd_open_context(const void* data, uint32_t size)
{
    if (data == nullptr || size <= 61)
        return nullptr;
    // Allocates at least the fixed size, and more on builds where the struct is larger.
    const size_t bytes = sizeof(crnd_context) > kCrndContextAllocationSize ? sizeof(crnd_context) : kCrndContextAllocationSize;
    void* memory = crnd_malloc(bytes);
    if (memory == nullptr)
        return nullptr;
    crnd_context* context = new (memory) crnd_context();
    bool ok = crnd_find_header(data, size) != nullptr;
    if (ok)
    {
        context->m_pData = static_cast<const uint8_t*>(data);
        context->m_data_size = size;
        context->m_pHeader = context->m_pData;
        ok = context->OpenModels();
    }
    // The header pointer is still null if the header check failed, so the accessors below must
    // stay behind the test of ok.
    const crnd_header_view header{context->m_pHeader};
    if (ok && header.PaletteCount(kColorEndpoints) != 0)
        ok = context->DecodeColorEndpoints() && context->DecodeColorSelectors();
    if (ok && header.PaletteCount(kAlphaEndpoints) != 0)
        ok = context->DecodeAlphaEndpoints() && context->DecodeAlphaSelectors();
    if (!ok)
    {
        // Memory came from crnd_malloc with placement new, so the destructor is called by hand and
        // the block goes back through crnd_free.
        context->~crnd_context();
        crnd_free(memory);
        return nullptr;
    }
    return context;
}

// Destroys the context and frees its block. A null pointer or a wrong magic value gives false and
// frees nothing.
bool crnd_close_context(crnd_context* context)
{
    if (context == nullptr || context->m_magic != kCrndContextMagic)
        return false;
    context->m_magic = 0;
    context->~crnd_context();
    crnd_free(context);
    return true;
}

// Returns the pointer and size given to crnd_open_context. Either output may be null when it is
// not wanted.
bool crnd_query_data(const crnd_context* context, const void** pData, uint32_t* pSize)
{
    if (context == nullptr || context->m_magic != kCrndContextMagic)
        return false;
    if (pData != nullptr)
        *pData = context->m_pData;
    if (pSize != nullptr)
        *pSize = context->m_data_size;
    return true;
}

namespace
{
// One endpoint step: new (current plus a difference, wrapped once), left or above. An index that
// stays outside its palette refuses the level.
bool ChooseIndex(uint32_t code, uint32_t& current, uint32_t above, uint32_t aboveLeft, crnd_bit_reader& reader,
    const crnd_prefix_model& model, uint32_t paletteSize, bool etc)
{
    // Code 1 matches no branch below and so keeps current, the index of the block decoded just
    // before.
    uint32_t index = current;
    if (code == 0)
    {
        index = current + crnd_decode_symbol(reader, model);
        // One subtraction is enough for a step smaller than the palette: with 100 entries, 95 plus
        // 10 gives 5. From 60 a step of 150 leaves 110, which the check below refuses.
        if (index >= paletteSize)
            index -= paletteSize;
    }
    else if (code == 2 || (code == 3 && !etc))
        index = above;
    else if (code == 3)
        index = aboveLeft;
    // This also covers indices taken from a neighbour, and an empty palette refuses every code.
    // current changes only on success.
    if (index >= paletteSize)
        return false;
    current = index;
    return true;
}
}

// Decodes one level of a DXT or DXN format. Each block reads its endpoint steps, then its
// selectors, colour ahead of alpha both times, although alpha comes first in the output block.
bool crnd_context::DecodeDXTLevel(uint8_t* const* faces, uint32_t faceCount, uint32_t blocksX, uint32_t blocksY, uint32_t rowPitch)
{
    const uint32_t format = Format();
    // The stream codes blocks in 2 by 2 groups, so odd dimensions are rounded up: 5 blocks across
    // are decoded as 6.
    const uint32_t gridX = (blocksX + 1) & ~1u, gridY = (blocksY + 1) & ~1u;
    const uint32_t colorCount = m_color_endpoints.m_size, alphaCount = m_alpha_endpoints.m_size;
    const uint32_t colorSelectorCount = m_color_selectors.m_size, alphaSelectorCount = m_alpha_selectors.m_size;
    // Relies on the order of the format enumeration: the formats up to this one carry a colour
    // block.
    const bool hasColor = format <= cCRNFmtDXT5_AGBR;
    const uint32_t blockBytes = crnd_format_block_bytes(format);
    const uint32_t alphaBlocks = format == cCRNFmtDXT1 ? 0 : (format == cCRNFmtDXN_XY || format == cCRNFmtDXN_YX ? 2 : 1);
    // Set once per level, so the indices run on from the end of one row or face to the start of
    // the next.
    uint32_t color = 0, alpha[2] = {0, 0}, pending = 0;
    for (uint32_t face = 0; face < faceCount; ++face)
        for (uint32_t j = 0; j < gridY; ++j)
            for (uint32_t k = 0; k < gridX; ++k)
            {
                ColumnRecord& column = m_columns[k];
                uint32_t code;
                if ((j & 1) == 0)
                {
                    if ((k & 1) == 0)
                    {
                        // One symbol carries four 2-bit codes for a group: this block, the one
                        // below, the one to the right, and the one below that. 0xB4 gives 0, 1, 3
                        // and 2. Column k + 1 exists because gridX is even.
                        const uint32_t symbol = crnd_decode_symbol(m_codec, m_reference_encoding_dm);
                        code = symbol & 3;
                        column.referenceCode = uint8_t((symbol >> 2) & 3);
                        m_columns[k + 1].referenceCode = uint8_t((symbol >> 6) & 3);
                        pending = (symbol >> 4) & 3;
                    }
                    else
                        code = pending;
                }
                else
                    code = column.referenceCode;

                if (hasColor && !ChooseIndex(code, color, column.colorAbove, 0, m_codec, m_endpoint_delta_dm[0], colorCount, false))
                    return false;
                for (uint32_t a = 0; a < alphaBlocks; ++a)
                    if (!ChooseIndex(code, alpha[a], column.alphaAbove[a], 0, m_codec, m_endpoint_delta_dm[1], alphaCount, false))
                        return false;
                column.colorAbove = color;
                column.alphaAbove[0] = alpha[0];
                column.alphaAbove[1] = alpha[1];

                uint32_t colorSelector = 0, alphaSelector[2] = {0, 0};
                if (hasColor && (colorSelector = crnd_decode_symbol(m_codec, m_selector_delta_dm[0])) >= colorSelectorCount)
                    return false;
                for (uint32_t a = 0; a < alphaBlocks; ++a)
                    if ((alphaSelector[a] = crnd_decode_symbol(m_codec, m_selector_delta_dm[1])) >= alphaSelectorCount)
                        return false;

                // Padding blocks are skipped only here, after their symbols are read and the
                // column is updated; leaving earlier would put the reader out of step with the
                // stream.
                if (k >= blocksX || j >= blocksY)
                    continue;
                uint8_t* out = faces[face] + size_t(j) * rowPitch + size_t(k) * blockBytes;
                for (uint32_t a = 0; a < alphaBlocks; ++a, out += 8)
                {
                    const uint16_t endpoints = m_alpha_endpoints[alpha[a]];
                    out[0] = uint8_t(endpoints);
                    out[1] = uint8_t(endpoints >> 8);
                    std::memcpy(out + 2, m_alpha_selectors[alphaSelector[a]].bytes, 6);
                }
                if (hasColor)
                {
                    StoreLE32(out, m_color_endpoints[color]);
                    std::memcpy(out + 4, &m_color_selectors[colorSelector], 4);
                }
            }
    return true;
}

// Decodes one level of an ETC format, with an alpha block ahead of the colour block for ETC2A.
// Unlike DXT, the reference symbol covers just a block and the one below it, and adds a 2-bit mode
// for each.
bool crnd_context::DecodeETCLevel(uint8_t* const* faces, uint32_t faceCount, uint32_t blocksX, uint32_t blocksY, uint32_t rowPitch)
{
    const bool withAlpha = Format() == cCRNFmtETC2A;
    const uint32_t gridX = (blocksX + 1) & ~1u, gridY = (blocksY + 1) & ~1u;
    const uint32_t colorCount = m_color_endpoints.m_size, alphaCount = m_alpha_endpoints.m_size;
    // Selector palettes hold two layouts per entry, so the number of valid indices is half their
    // size.
    const uint32_t colorSelectorCount = m_color_selectors.m_size / 2, alphaSelectorCount = m_alpha_selectors.m_size / 2;
    uint32_t color = 0, alpha = 0, candidateColor = 0, candidateAlpha = 0;
    for (uint32_t face = 0; face < faceCount; ++face)
        for (uint32_t j = 0; j < gridY; ++j)
            for (uint32_t k = 0; k < gridX; ++k)
            {
                ColumnRecord& column = m_columns[k];
                uint32_t code, mode;
                if ((j & 1) == 0)
                {
                    const uint32_t symbol = crnd_decode_symbol(m_codec, m_reference_encoding_dm);
                    code = symbol & 3;
                    column.referenceCode = uint8_t((symbol >> 2) & 3);
                    mode = (symbol >> 4) & 3;
                    column.mode = uint8_t((symbol >> 6) & 3);
                }
                else
                {
                    code = column.referenceCode;
                    mode = column.mode;
                }

                if (!ChooseIndex(code, color, column.colorAbove, candidateColor, m_codec, m_endpoint_delta_dm[0], colorCount, true))
                    return false;
                if (withAlpha && !ChooseIndex(code, alpha, column.alphaAbove[0], candidateAlpha, m_codec, m_endpoint_delta_dm[1], alphaCount, true))
                    return false;
                const uint32_t colorSelector = crnd_decode_symbol(m_codec, m_selector_delta_dm[0]);
                if (colorSelector >= colorSelectorCount)
                    return false;
                uint32_t alphaSelector = 0;
                if (withAlpha && (alphaSelector = crnd_decode_symbol(m_codec, m_selector_delta_dm[1])) >= alphaSelectorCount)
                    return false;
                // A nonzero mode reads a second endpoint as a step from the first. The step works
                // on a copy, so color still holds the first endpoint, which the next block sees as
                // its left neighbour.
                uint32_t second = color;
                if (mode != 0 && !ChooseIndex(0, second, 0, 0, m_codec, m_endpoint_delta_dm[0], colorCount, true))
                    return false;

                // Saves the column's values from the row above before they are overwritten; for
                // the next column they are the above-left candidates. Column 0 gets whatever the
                // last column of the previous row left here.
                candidateColor = column.finalColor;
                candidateAlpha = column.finalAlpha;
                column.finalColor = second;
                column.finalAlpha = alpha;
                column.colorAbove = color;
                column.alphaAbove[0] = alpha;

                if (k >= blocksX || j >= blocksY)
                    continue;
                uint8_t* out = faces[face] + size_t(j) * rowPitch + size_t(k) * (withAlpha ? 16 : 8);
                // Modes 0 and 1 set the flip bit, 2 and 3 clear it. The same bit picks the
                // matching selector layout for colour and alpha.
                const uint32_t flip = (mode & 2) != 0 ? 0 : 1;
                if (withAlpha)
                {
                    const uint16_t endpoints = m_alpha_endpoints[alpha];
                    out[0] = uint8_t(endpoints);
                    out[1] = uint8_t(endpoints >> 8);
                    std::memcpy(out + 2, m_alpha_selectors[2 * alphaSelector + flip].bytes, 6);
                    out += 8;
                }
                const uint32_t s = m_color_endpoints[color], u = m_color_endpoints[second];
                bool differential = true;
                for (uint32_t n = 0; n < 3; ++n)
                {
                    const int32_t d = int32_t((u >> (8 * n)) & 0xFF) - int32_t((s >> (8 * n)) & 0xFF);
                    // Differential coding needs each of the three components to differ by -4 to 3;
                    // one outside that range switches the whole block to individual 4-bit colours.
                    differential = differential && d >= -4 && d <= 3;
                }
                for (uint32_t n = 0; n < 3; ++n)
                {
                    const uint32_t sv = (s >> (8 * n)) & 0xFF, uv = (u >> (8 * n)) & 0xFF;
                    // With 10 and 8 the differential byte is 10 << 3 | 6 = 86, where 6 is -2 in
                    // three bits. With 10 and 20 the low bits are dropped, giving 5 << 4 | 10 =
                    // 90.
                    out[n] = differential ? uint8_t(sv << 3 | ((uv - sv) & 7)) : uint8_t((sv >> 1) << 4 | (uv >> 1));
                }
                out[3] = uint8_t((s >> 24) << 5 | (u >> 24) << 2 | (differential ? 2 : 0) | flip);
                std::memcpy(out + 4, &m_color_selectors[2 * colorSelector + flip], 4);
            }
    return true;
}

// Checks the output layout, starts the reader on the level's bytes and hands over to the decoder
// for the format. The context and the face array are used without a null test, so the two entry
// points below check them first.
bool crnd_decode_level(crnd_context* context, const void* levelData, uint32_t levelSize, void** faceDestinations,
    uint32_t destinationSize, uint32_t rowPitch, uint32_t level)
{
    const crnd_header_view header = context->Header();
    const uint32_t format = header.Format();
    // A shift by 32 or more is undefined for the 32-bit sizes below, hence the limit on level.
    if (format == cCRNFmtDXT3 || format >= kCrnFormatCount || level >= 32)
        return false;
    // Sizes halve per level and stop at 1. A width of 300 at level 2 is 75 texels, which makes 19
    // blocks, decoded as 20 columns.
    const uint32_t width = header.Width() >> level > 1 ? header.Width() >> level : 1;
    const uint32_t height = header.Height() >> level > 1 ? header.Height() >> level : 1;
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const uint32_t blockBytes = crnd_format_block_bytes(format);
    const uint32_t minimalPitch = blocksX * blockBytes;
    // Zero asks for tightly packed rows; any other pitch has to hold a full row of blocks and be a
    // multiple of 4.
    if (rowPitch == 0)
        rowPitch = minimalPitch;
    else if (rowPitch < minimalPitch || (rowPitch & 3) != 0)
        return false;
    // destinationSize is the size of each face's buffer, not of all faces together.
    if (uint64_t(destinationSize) < uint64_t(rowPitch) * blocksY || levelSize == 0 || levelData == nullptr)
        return false;
    const uint32_t faceCount = header.Faces();
    for (uint32_t face = 0; face < faceCount; ++face)
        if (faceDestinations[face] == nullptr)
            return false;
    if (!context->m_codec.start(static_cast<const uint8_t*>(levelData), levelSize))
        return false;
    const uint32_t gridX = (blocksX + 1) & ~1u;
    // Grows when a wider level arrives; narrower ones reuse the array. The decoders index it up to
    // gridX - 1.
    if (context->m_columns.m_size < gridX && !context->m_columns.resize(gridX))
        return false;
    uint8_t* const* faces = reinterpret_cast<uint8_t* const*>(faceDestinations);
    if (IsETCFormat(format))
        return context->DecodeETCLevel(faces, faceCount, blocksX, blocksY, rowPitch);
    return context->DecodeDXTLevel(faces, faceCount, blocksX, blocksY, rowPitch);
}

namespace
{
// The null test comes first because the magic number is read through the pointer.
bool ValidDecodeArguments(const crnd_context* context, void** faceDestinations, uint32_t destinationSize, uint32_t level)
{
    return context != nullptr && faceDestinations != nullptr && destinationSize >= 8 && level < kCrnMaximumLevels
        && context->m_magic == kCrndContextMagic;
}
}

// Decodes a level found inside the file that the context was opened on.
bool crnd_decode_file_level(crnd_context* context, void** faceDestinations, uint32_t destinationSize, uint32_t rowPitch,
    uint32_t level)
{
    if (!ValidDecodeArguments(context, faceDestinations, destinationSize, level))
        return false;
    uint32_t levelSize = 0;
    const void* levelData = crnd_find_level_data(context->m_pData, context->m_data_size, level, &levelSize);
    if (levelData == nullptr)
        return false;
    return crnd_decode_level(context, levelData, levelSize, faceDestinations, destinationSize, rowPitch, level);
}

// Same as above for level bytes the caller supplies, for instance when they are kept apart from
// the header and palettes. The context still provides the palettes and dimensions, so the bytes
// must belong to the same texture and level.
bool crnd_decode_level_from(crnd_context* context, const void* levelData, uint32_t levelSize, void** faceDestinations,
    uint32_t destinationSize, uint32_t rowPitch, uint32_t level)
{
    if (!ValidDecodeArguments(context, faceDestinations, destinationSize, level))
        return false;
    return crnd_decode_level(context, levelData, levelSize, faceDestinations, destinationSize, rowPitch, level);
}
