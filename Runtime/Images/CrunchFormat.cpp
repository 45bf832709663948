// The Crunch container: header checks and queries, checksum, memory hooks, bit reader and models.
#include "Runtime/Images/CrunchFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Reads and checks a Crunch file image, whose header fields are big-endian, and supplies the
// allocation and prefix-code decoding the unpacker builds on. Queries pass the same cheap header
// test before any field is read; checksums and value ranges are tested only by the full file
// check. Model data goes from the bit reader through crnd_receive_model, which turns transmitted
// code lengths into decode tables, and crnd_decode_symbol then uses those tables on the same kind
// of reader. Memory passes through one process-wide set of hooks, so hooks must be installed
// before anything is allocated. The closing functions are stateless format and colour arithmetic.
const char kCrnSourcePath[] = "External/TextureCompressors/Crunch/inc/crn_decomp";
const uint32_t kMaximumAllocation = 0x7FFF0000u;

// The default heap cannot tell a block's size, so this reports and yields 0; crnd_msize gives a
// real answer only while custom hooks are installed.
size_t DefaultMSize(void*, void*)
{
    crnd_report_assertion("crnd_msize: not supported", kCrnSourcePath, 1989);
    return 0;
}

// The three values belong together and change together. A block is released through whichever hook
// is current at that time, so swapping hooks while blocks are alive hands them to the wrong heap.
crnd_realloc_func g_Realloc = crnd_heap_realloc;
crnd_msize_func g_MSize = DefaultMSize;
void* g_UserData = nullptr;

// This only prints; control comes back, so each caller must still return null or give up by
// itself.
void AllocationFailure(const char* message)
{
    crnd_report_assertion(message, kCrnSourcePath, 2011);
}

bool Aligned8(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 7) == 0;
}

// Arrays carry an 8-byte prefix {~count, count} in front of their first element.
template<typename T>
T* NewArray(uint32_t count)
{
    // The size is computed in size_t, so on a 64-bit build a huge count reaches the limit test
    // below instead of wrapping to a small number.
    const size_t bytes = 8 + sizeof(T) * static_cast<size_t>(count);
    if (bytes > kMaximumAllocation)
    {
        AllocationFailure("crnd_malloc: size too big");
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(crnd_malloc(bytes));
    if (block == nullptr)
        return nullptr;
    uint32_t prefix[2] = {~count, count};
    std::memcpy(block, prefix, 8);
    // Zeroed elements matter to crnd_prefix_model::init, where a code length of 0 means that the
    // symbol is unused.
    std::memset(block + 8, 0, sizeof(T) * count);
    return reinterpret_cast<T*>(block + 8);
}

// Takes only pointers from NewArray, because it steps back over the prefix to reach the address
// the hook returned. No destructors run, so T must not need one.
template<typename T>
void DeleteArray(T* array)
{
    if (array != nullptr)
        crnd_free(reinterpret_cast<uint8_t*>(array) - 8);
}

// The size test comes first so that the view never reads a field beyond a short buffer. The buffer
// may be longer than the announced data size, but not shorter.
bool HeaderChecks(const void* data, uint32_t size)
{
    if (data == nullptr || size < kCrnHeaderMinimumSize)
        return false;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    return header.Field(kCrnOffsetSignature, 2) == kCrnSignature && header.HeaderSize() >= kCrnHeaderMinimumSize
        && size >= header.DataSize();
}

// The level offset table must lie inside the header for a level to be found.
bool LevelOffsetPresent(uint32_t level, uint32_t size)
{
    // Entries are four bytes, so entry number level ends 4 * (level + 1) bytes after the table's
    // start. The bound is whatever size is passed; crnd_find_level_data passes that of the whole
    // buffer.
    return kCrnOffsetLevelOffsets + 4 * (level + 1) <= size;
}
}

// One function covers three operations, chosen by its arguments: a null p allocates, a zero size
// frees, and anything else resizes. Replacement hooks must follow the same convention, since
// crnd_malloc and crnd_free rely on it.
void* crnd_heap_realloc(void* p, size_t size, size_t* pActual_size, bool movable, void*)
{
    void* result = nullptr;
    if (p == nullptr)
    {
        result = std::malloc(size);
        if (pActual_size != nullptr)
            *pActual_size = result != nullptr ? size : 0;
        return result;
    }
    if (size == 0)
    {
        std::free(p);
        if (pActual_size != nullptr)
            *pActual_size = 0;
        return nullptr;
    }
    // An immovable block is not resized at all. A null result here, whether from that or from a
    // failed realloc, leaves the old block allocated and still owned by the caller.
    if (movable)
        result = std::realloc(p, size);
    if (pActual_size != nullptr)
        *pActual_size = size;
    return result;
}

void crnd_install_memory_hooks(crnd_realloc_func pRealloc, crnd_msize_func pMSize, void* pUser_data)
{
    // Hooks are taken only as a pair. If either is null, all three values go back to the defaults,
    // so passing nulls is how to uninstall custom hooks.
    if (pRealloc != nullptr && pMSize != nullptr)
    {
        g_Realloc = pRealloc;
        g_MSize = pMSize;
        g_UserData = pUser_data;
        return;
    }
    g_Realloc = crnd_heap_realloc;
    g_MSize = DefaultMSize;
    g_UserData = nullptr;
}

void* crnd_malloc(size_t size, size_t* pActual_size)
{
    // Sizes round up to a multiple of 4, so 5 becomes 8. A request for 0 becomes 4, because a hook
    // given null and 0 would have no clear meaning.
    size = (size + 3) & ~static_cast<size_t>(3);
    if (size == 0)
        size = 4;
    if (size > kMaximumAllocation)
    {
        AllocationFailure("crnd_malloc: size too big");
        return nullptr;
    }
    // Preset to the requested size, so a hook that leaves it unwritten counts as having delivered
    // everything.
    size_t actual = size;
    void* p = g_Realloc(nullptr, size, &actual, true, g_UserData);
    if (pActual_size != nullptr)
        *pActual_size = actual;
    // A hook that reports fewer bytes than requested is treated as a failure even when it returned
    // a pointer.
    if (p == nullptr || actual < size)
    {
        AllocationFailure("crnd_malloc: out of memory");
        return nullptr;
    }
    return p;
}

void* crnd_realloc(void* p, size_t size, size_t* pActual_size, bool movable)
{
    // Null passes the alignment test, so a null p makes this an allocation. Unlike in crnd_malloc,
    // the size is passed on without rounding, and 0 reaches the hook as a request to free.
    if (!Aligned8(p))
    {
        AllocationFailure("crnd_realloc: bad ptr");
        return nullptr;
    }
    if (size > kMaximumAllocation)
    {
        AllocationFailure("crnd_malloc: size too big");
        return nullptr;
    }
    size_t actual = size;
    void* result = g_Realloc(p, size, &actual, movable, g_UserData);
    if (pActual_size != nullptr)
        *pActual_size = actual;
    return result;
}

void crnd_free(void* p)
{
    if (p == nullptr)
        return;
    if (!Aligned8(p))
    {
        AllocationFailure("crnd_free: bad ptr");
        return;
    }
    // Freeing is a resize to 0 with a null size pointer, so a custom hook has to accept null
    // there.
    g_Realloc(p, 0, nullptr, true, g_UserData);
}

size_t crnd_msize(void* p)
{
    if (p == nullptr)
        return 0;
    if (!Aligned8(p))
    {
        AllocationFailure("crnd_msize: bad ptr");
        return 0;
    }
    return g_MSize(p, g_UserData);
}

// Reports to standard output and returns; execution is not stopped. A text longer than the buffer
// is cut by snprintf, which still terminates it.
void crnd_report_assertion(const char* message, const char* file, unsigned line)
{
    char buffer[512];
    snprintf(buffer, sizeof(buffer), "%s(%u): Assertion failure: \"%s\"\n", file, line, message);
    puts(buffer);
}

bool crnd_bit_reader::start(const uint8_t* data, uint32_t size)
{
    // An empty stream is refused before any field changes, so the reader keeps its earlier
    // position. The bytes are referenced, not copied, and must outlive the reading.
    if (size == 0)
        return false;
    m_pStart = data;
    m_pCur = data;
    m_pEnd = data + size;
    m_size = size;
    m_bit_buf = 0;
    m_bit_count = 0;
    return true;
}

// Unread bits sit at the top of the 32-bit buffer, the next one in the highest bit, so a value is
// taken with a right shift and dropped with a left shift.
uint32_t crnd_bit_reader::get_bits(uint32_t count)
{
    if (count > 16)
    {
        // Wide reads are split with the high part first, so 20 bits are read as 4 and then 16. The
        // separate statement fixes the order, which operands of | would not guarantee.
        const uint32_t high = get_bits(count - 16);
        return (high << 16) | get_bits(16);
    }
    // Without this exit the shift below would be by 32, which is undefined for a 32-bit value.
    if (count == 0)
        return 0;
    while (m_bit_count < static_cast<int32_t>(count))
    {
        m_bit_count += 8;
        // Each byte lands just under the bits already held. With 3 bits held and 10 wanted, the
        // count becomes 11 and the byte is shifted by 21, filling bits 28 to 21.
        m_bit_buf |= static_cast<uint32_t>(next_byte()) << (32 - m_bit_count);
    }
    const uint32_t result = m_bit_buf >> (32 - count);
    m_bit_buf <<= count;
    m_bit_count -= count;
    return result;
}

// Capacities are reset along with the pointers, because the builder compares only the capacity to
// decide whether it must allocate.
void crnd_decode_tables::clear()
{
    crnd_free(m_lookup);
    m_lookup = nullptr;
    m_cur_lookup_size = 0;
    crnd_free(m_sorted_symbol_order);
    m_sorted_symbol_order = nullptr;
    m_cur_sorted_symbol_order_size = 0;
}

// Builds a canonical prefix code from lengths alone: shorter codes come first and equal lengths
// follow symbol order. Lengths {2, 1, 3, 3} give symbol 1 code 0, symbol 0 code 10, symbol 2 code
// 110 and symbol 3 code 111. Existing arrays are reused when large enough. A failure past the
// first checks can leave the tables half rewritten, so they must not be used then.
bool crnd_build_decode_tables(crnd_decode_tables& t, uint32_t symbolCount, const uint8_t* codeSizes, uint32_t tableBits)
{
    if (symbolCount > kCrnMaximumSymbols || tableBits > kCrnMaximumLookupBits)
        return false;
    uint32_t counts[kCrnMaximumCodeLength + 1] = {};
    for (uint32_t i = 0; i < symbolCount; ++i)
        if (codeSizes[i] <= kCrnMaximumCodeLength)
            ++counts[codeSizes[i]];
        else
            return false;

    uint32_t minCode[kCrnMaximumCodeLength + 1] = {};
    uint32_t offsets[kCrnMaximumCodeLength + 1] = {};
    t.m_num_syms = symbolCount;
    t.m_total_used_syms = 0;
    t.m_min_code_size = 255;
    t.m_max_code_size = 0;
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= kCrnMaximumCodeLength; ++length)
    {
        const uint32_t n = counts[length];
        // A limit of 0 means no codes of this length: the decoder compares a value of at least 1
        // with it, so the length never matches.
        t.m_max_codes[length - 1] = 0;
        t.m_val_ptrs[length - 1] = 0;
        if (n != 0)
        {
            // More codes than the length has room for cannot be told apart, for example three
            // codes of length 1. Codes that leave space unused are accepted.
            if (code + n > (1u << length))
                return false;
            t.m_min_code_size = static_cast<uint8_t>(t.m_min_code_size < length ? t.m_min_code_size : length);
            t.m_max_code_size = static_cast<uint8_t>(length);
            minCode[length] = code;
            const uint32_t shift = 16 - length;
            // The limit is one past the last 16-bit window that starts with a code of this length.
            // For lengths {2, 1, 3, 3} the limits are 0x8000, 0xC000 and 0x10000, so the decoder
            // compares its window plus one.
            t.m_max_codes[length - 1] = (((code + n - 1) << shift) | ((1u << shift) - 1)) + 1;
            t.m_val_ptrs[length - 1] = static_cast<int32_t>(index);
            offsets[length] = index;
            index += n;
        }
        // The first code of the next length follows the last one here with a zero appended: after
        // the single code 0 of length 1 comes 10.
        code = (code + n) << 1;
    }
    t.m_total_used_syms = index;
    if (index == 0)
        return false;

    if (index > t.m_cur_sorted_symbol_order_size)
    {
        uint32_t capacity = 1;
        // Capacity grows to a power of two but not past the symbol count, which is always enough:
        // 5 used symbols out of 6 give 8, then 6.
        while (capacity < index)
            capacity <<= 1;
        if (capacity > symbolCount)
            capacity = symbolCount;
        // The old contents are rewritten in full below, so nothing is copied. A failed allocation
        // records capacity 0, keeping pointer and capacity in step.
        crnd_free(t.m_sorted_symbol_order);
        t.m_sorted_symbol_order = static_cast<uint16_t*>(crnd_malloc(capacity * sizeof(uint16_t)));
        t.m_cur_sorted_symbol_order_size = t.m_sorted_symbol_order != nullptr ? capacity : 0;
        if (t.m_sorted_symbol_order == nullptr)
            return false;
    }
    // Orders symbols by length and then by number, giving 1, 0, 2, 3 for lengths {2, 1, 3, 3}. The
    // offsets are used up as write cursors; the starting positions are already kept in m_val_ptrs.
    for (uint32_t length = 1; length <= kCrnMaximumCodeLength; ++length)
        for (uint32_t symbol = 0; symbol < symbolCount; ++symbol)
            if (codeSizes[symbol] == length)
                t.m_sorted_symbol_order[offsets[length]++] = static_cast<uint16_t>(symbol);

    // A lookup table is built only if it is wider than the shortest code. Otherwise the width is 0
    // and every symbol goes through the search by length.
    t.m_table_bits = tableBits > t.m_min_code_size ? tableBits : 0;
    if (t.m_table_bits != 0)
    {
        const uint32_t entries = 1u << t.m_table_bits;
        if (entries > t.m_cur_lookup_size)
        {
            crnd_free(t.m_lookup);
            t.m_lookup = static_cast<uint32_t*>(crnd_malloc(entries * sizeof(uint32_t)));
            t.m_cur_lookup_size = t.m_lookup != nullptr ? entries : 0;
            if (t.m_lookup == nullptr)
                return false;
        }
        // The fill gives unassigned entries a length of 0xFFFF, which crnd_decode_symbol rejects
        // as an invalid code.
        std::memset(t.m_lookup, 0xFF, entries * sizeof(uint32_t));
        uint32_t nextCode[kCrnMaximumCodeLength + 1];
        for (uint32_t length = 1; length <= kCrnMaximumCodeLength; ++length)
            nextCode[length] = minCode[length];
        for (uint32_t symbol = 0; symbol < symbolCount; ++symbol)
        {
            const uint32_t length = codeSizes[symbol];
            if (length == 0)
                continue;
            const uint32_t symbolCode = nextCode[length]++;
            if (length > t.m_table_bits)
                continue;
            // A short code owns every table index that begins with it. With 3 table bits, code 0
            // of length 1 fills entries 0 to 3 and code 10 fills 4 and 5. The entry holds the
            // symbol in its low half and the length in its high half.
            const uint32_t fill = 1u << (t.m_table_bits - length);
            const uint32_t first = symbolCode << (t.m_table_bits - length);
            for (uint32_t j = 0; j < fill; ++j)
                t.m_lookup[first + j] = symbol | (length << 16);
        }
    }
    // After this, adding a code to the value for its length gives its place in the sorted order.
    // In the {2, 1, 3, 3} example length 3 starts at place 2 with code 6, so it stores -4 and code
    // 7 finds place 3. Values may therefore be negative.
    for (uint32_t length = 1; length <= kCrnMaximumCodeLength; ++length)
        t.m_val_ptrs[length - 1] -= static_cast<int32_t>(minCode[length]);

    // A maximum of 0 with no table sends every window to the search, starting at the shortest
    // length.
    t.m_table_max_code = 0;
    t.m_decode_start_code_size = t.m_min_code_size;
    if (t.m_table_bits != 0)
    {
        // The longest used length that fits the table sets the limit for lookups; windows above it
        // belong to longer codes.
        for (uint32_t length = t.m_table_bits; length >= 1; --length)
            if (counts[length] != 0)
            {
                t.m_table_max_code = t.m_max_codes[length - 1];
                break;
            }
        // If no code is longer than the table, the start lies past the last length, so a window
        // above the limit fails at once instead of searching.
        t.m_decode_start_code_size = kCrnMaximumCodeLength + 1;
        for (uint32_t length = t.m_table_bits + 1; length <= kCrnMaximumCodeLength; ++length)
            if (counts[length] != 0)
            {
                t.m_decode_start_code_size = length;
                break;
            }
    }
    // Without a table this shift is 32, but it is never applied, because the limit of 0 keeps the
    // decoder off the lookup path.
    t.m_table_shift = 32 - t.m_table_bits;
    return true;
}

bool crnd_build_decode_tables_strict(crnd_decode_tables& tables, uint32_t symbolCount, const uint8_t* codeSizes, uint32_t tableBits)
{
    // These cases are refused before the builder starts, so the tables passed in stay as they
    // were.
    if (symbolCount == 0 || tableBits > kCrnMaximumLookupBits)
        return false;
    return crnd_build_decode_tables(tables, symbolCount, codeSizes, tableBits);
}

// Assignment clears its target first, so the members must already hold their default values when
// it runs.
crnd_prefix_model::crnd_prefix_model(const crnd_prefix_model& other)
{
    *this = other;
}

// Copies the code lengths and rebuilds the tables, so the two models never share memory. Nothing
// is reported on failure: if the lengths cannot be allocated, this model is left empty.
crnd_prefix_model& crnd_prefix_model::operator=(const crnd_prefix_model& other)
{
    if (this == &other)
        return *this;
    clear();
    if (other.m_num_syms == 0 || !init(other.m_num_syms))
        return *this;
    std::memcpy(m_code_sizes, other.m_code_sizes, m_num_syms);
    if (other.m_pDecode_tables != nullptr)
        build_tables();
    return *this;
}

void crnd_prefix_model::clear()
{
    DeleteArray(m_code_sizes);
    m_code_sizes = nullptr;
    if (m_pDecode_tables != nullptr)
    {
        // The tables were constructed in place in hook memory, so they are destroyed by hand and
        // the block goes back through crnd_free; delete would use another allocator.
        m_pDecode_tables->~crnd_decode_tables();
        crnd_free(m_pDecode_tables);
        m_pDecode_tables = nullptr;
    }
    m_num_syms = 0;
}

// Leaves every code length at zero. Decode tables from earlier use are kept and still describe the
// old lengths until build_tables runs.
bool crnd_prefix_model::init(uint32_t symbolCount)
{
    if (symbolCount == 0 || symbolCount > kCrnMaximumSymbols)
        return false;
    if (m_num_syms != symbolCount || m_code_sizes == nullptr)
    {
        DeleteArray(m_code_sizes);
        // The count drops to 0 before the allocation, so a failure leaves a model that
        // build_tables refuses.
        m_num_syms = 0;
        m_code_sizes = NewArray<uint8_t>(symbolCount);
        if (m_code_sizes == nullptr)
            return false;
        m_num_syms = symbolCount;
    }
    else
        std::memset(m_code_sizes, 0, symbolCount);
    return true;
}

bool crnd_prefix_model::set(uint32_t symbolCount, const uint8_t* codeSizes, uint32_t maximumCodeSize)
{
    uint32_t shortest = 255, longest = 0;
    for (uint32_t i = 0; i < symbolCount; ++i)
        if (codeSizes[i] != 0)
        {
            shortest = codeSizes[i] < shortest ? codeSizes[i] : shortest;
            longest = codeSizes[i] > longest ? codeSizes[i] : longest;
        }
    const uint32_t limit = maximumCodeSize < kCrnMaximumCodeLength ? maximumCodeSize : kCrnMaximumCodeLength;
    // Checked before init, so a refused set leaves the model unchanged. An empty list or one of
    // only zeros has a longest length of 0 and is refused here.
    if (longest < 1 || shortest > limit || longest > limit || !init(symbolCount))
        return false;
    std::memcpy(m_code_sizes, codeSizes, symbolCount);
    return build_tables();
}

bool crnd_prefix_model::build_tables()
{
    if (m_num_syms == 0)
        return false;
    if (m_pDecode_tables == nullptr)
    {
        void* memory = crnd_malloc(sizeof(crnd_decode_tables));
        if (memory == nullptr)
            return false;
        m_pDecode_tables = new (memory) crnd_decode_tables();
    }
    return crnd_build_decode_tables(*m_pDecode_tables, m_num_syms, m_code_sizes, crnd_model_table_bits(m_num_syms));
}

// Small alphabets get no lookup table. Larger ones get one bit more than is needed to number the
// symbols, up to the maximum: 17 symbols need 5 bits and get 6.
uint32_t crnd_model_table_bits(uint32_t symbolCount)
{
    if (symbolCount <= 16)
        return 0;
    uint32_t bits = 0;
    while ((1u << bits) < symbolCount)
        ++bits;
    bits += 1;
    return bits < kCrnMaximumLookupBits ? bits : kCrnMaximumLookupBits;
}

// The code lengths are themselves prefix coded. The stream holds a 14-bit symbol count, a 5-bit
// number of 3-bit lengths for a helper code of 21 symbols, and then the model's lengths in that
// code. A false return can leave the model partly filled, so it must not be decoded with.
bool crnd_receive_model(crnd_bit_reader& reader, crnd_prefix_model& model)
{
    static const uint8_t kOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
    const uint32_t symbolCount = reader.get_bits(14);
    // A count of zero is valid and yields an empty model, for which crnd_decode_symbol returns 0
    // without consuming bits.
    if (symbolCount == 0)
    {
        model.clear();
        return true;
    }
    const uint32_t transmitted = reader.get_bits(5);
    if (transmitted < 1 || transmitted > 21)
        return false;
    crnd_prefix_model lengthCode;
    if (!lengthCode.init(21))
        return false;
    // Only a prefix of the order is sent and the rest keep length 0. Six lengths, for instance,
    // cover symbols 17, 18, 19, 20, 0 and 8.
    for (uint32_t i = 0; i < transmitted; ++i)
        lengthCode.m_code_sizes[kOrder[i]] = static_cast<uint8_t>(reader.get_bits(3));
    if (!lengthCode.build_tables())
        return false;

    if (!model.init(symbolCount))
        return false;
    uint32_t current = 0;
    while (current < symbolCount)
    {
        // An invalid code also comes back as 0 and is stored as an unused symbol. Each pass fills
        // at least one position, so the loop ends even on damaged input.
        const uint32_t symbol = crnd_decode_symbol(reader, lengthCode);
        if (symbol <= 16)
        {
            model.m_code_sizes[current++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t run = 0;
        uint8_t value = 0;
        // Symbols 17 and 18 write runs of 3 to 10 and 11 to 138 zeros; 19 and 20 repeat the
        // previous length 3 to 6 and 7 to 70 times. An 18 with extra value 8 therefore gives 19
        // zeros.
        if (symbol == 17)
            run = reader.get_bits(3) + 3;
        else if (symbol == 18)
            run = reader.get_bits(7) + 11;
        else if (symbol == 19 || symbol == 20)
        {
            run = symbol == 19 ? reader.get_bits(2) + 3 : reader.get_bits(6) + 7;
            // A repeat needs a nonzero length before it; zeros have their own run symbols.
            if (current == 0 || model.m_code_sizes[current - 1] == 0)
                return false;
            value = model.m_code_sizes[current - 1];
        }
        else
            return false;
        // Checked before the fill, since a run crossing the end would write past the array.
        if (current + run > symbolCount)
            return false;
        std::memset(model.m_code_sizes + current, value, run);
        current += run;
    }
    return model.build_tables();
}

// Returns 0 when there are no tables or the bits match no code, and then drops no bits. Callers
// cannot tell this from a real symbol 0.
uint32_t crnd_decode_symbol(crnd_bit_reader& reader, const crnd_prefix_model& model)
{
    const crnd_decode_tables* t = model.m_pDecode_tables;
    if (t == nullptr)
        return 0;
    // Tops the buffer up to between 16 and 31 bits, so the longest code is fully present and no
    // shift reaches 32. The two bytes are read in separate statements to keep stream order.
    if (reader.m_bit_count <= 23)
    {
        if (reader.m_bit_count > 15)
        {
            reader.m_bit_count += 8;
            reader.m_bit_buf |= static_cast<uint32_t>(reader.next_byte()) << (32 - reader.m_bit_count);
        }
        else
        {
            reader.m_bit_count += 16;
            const uint32_t high = reader.next_byte();
            const uint32_t low = reader.next_byte();
            reader.m_bit_buf |= ((high << 8) | low) << (32 - reader.m_bit_count);
        }
    }
    // One is added to match the stored limits, which lie one past the last window of each length.
    const uint32_t k = (reader.m_bit_buf >> 16) + 1;
    uint32_t symbol = 0;
    uint32_t length = 0;
    if (k <= t->m_table_max_code)
    {
        const uint32_t entry = t->m_lookup[reader.m_bit_buf >> t->m_table_shift];
        symbol = entry & 0xFFFF;
        length = entry >> 16;
        if (length == 0 || length > kCrnMaximumCodeLength)
            return 0;
    }
    else
    {
        length = t->m_decode_start_code_size;
        while (length <= kCrnMaximumCodeLength && k > t->m_max_codes[length - 1])
            ++length;
        if (length > kCrnMaximumCodeLength)
            return 0;
        // The code plus the stored offset is a place in the sorted symbols: with lengths {2, 1, 3,
        // 3}, bits 111 give 7 - 4 = 3. The range test keeps a bad sum from reading outside the
        // array.
        const int32_t index = static_cast<int32_t>(reader.m_bit_buf >> (32 - length)) + t->m_val_ptrs[length - 1];
        if (index < 0 || static_cast<uint32_t>(index) >= t->m_num_syms || static_cast<uint32_t>(index) >= t->m_total_used_syms)
            return 0;
        symbol = t->m_sorted_symbol_order[index];
    }
    reader.m_bit_buf <<= length;
    reader.m_bit_count -= static_cast<int32_t>(length);
    return symbol;
}

const void* crnd_find_header(const void* data, uint32_t size)
{
    return HeaderChecks(data, size) ? data : nullptr;
}

bool crnd_read_texture_summary(const void* data, uint32_t size, crnd_texture_summary& summary)
{
    // The caller sets m_struct_size beforehand; a mismatch is refused without writing to the
    // summary.
    if (summary.m_struct_size != sizeof(crnd_texture_summary) || !HeaderChecks(data, size))
        return false;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    summary.m_width = header.Width();
    summary.m_height = header.Height();
    summary.m_levels = header.Levels();
    summary.m_faces = header.Faces();
    summary.m_format = header.Format();
    // An unknown format, whose block size is 0, is reported as 16 here, while
    // crnd_read_level_summary passes the 0 through.
    summary.m_bytes_per_block = crnd_format_block_bytes(header.Format()) == 8 ? 8 : 16;
    summary.m_userdata0 = header.UserData0();
    summary.m_userdata1 = header.UserData1();
    return true;
}

bool crnd_read_level_summary(const void* data, uint32_t size, uint32_t level, crnd_level_summary& summary)
{
    if (summary.m_struct_size != sizeof(crnd_level_summary) || !HeaderChecks(data, size))
        return false;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    if (level >= header.Levels())
        return false;
    // Sizes halve per level and stop at 1, and partial blocks round up. A 5 x 3 image has 2 x 1
    // blocks at level 0, and its level 2 measures 1 x 1 although 3 >> 2 is 0.
    const uint32_t width = header.Width() >> level, height = header.Height() >> level;
    summary.m_width = width > 1 ? width : 1;
    summary.m_height = height > 1 ? height : 1;
    summary.m_faces = header.Faces();
    summary.m_blocks_x = (summary.m_width + 3) / 4;
    summary.m_blocks_y = (summary.m_height + 3) / 4;
    summary.m_bytes_per_block = crnd_format_block_bytes(header.Format());
    summary.m_format = header.Format();
    return true;
}

const void* crnd_find_level_data(const void* data, uint32_t size, uint32_t level, uint32_t* pSize)
{
    if (!HeaderChecks(data, size))
        return nullptr;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    // A level's end is the next level's offset, so every level but the last needs two table
    // entries. The last one runs to the end of the given buffer, counting bytes beyond the
    // announced data size.
    const bool last = level + 1 >= header.Levels();
    if (level >= header.Levels() || !LevelOffsetPresent(last ? level : level + 1, size))
        return nullptr;
    const uint32_t begin = header.LevelOffset(level);
    const uint32_t end = level + 1 < header.Levels() ? header.LevelOffset(level + 1) : size;
    if (begin > size || end > size || end < begin)
        return nullptr;
    if (pSize != nullptr)
        *pSize = end - begin;
    return static_cast<const uint8_t*>(data) + begin;
}

bool crnd_check_file(const void* data, uint32_t size, crnd_file_summary* pSummary)
{
    if (pSummary != nullptr)
    {
        // Saved because the memset wipes it. Clearing first means that a file refused later leaves
        // a summary of zeros apart from its struct size.
        const uint32_t announced = pSummary->m_struct_size;
        std::memset(pSummary, 0, sizeof(*pSummary));
        if (announced != sizeof(crnd_file_summary))
            return false;
        pSummary->m_struct_size = announced;
    }
    if (!HeaderChecks(data, size))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const crnd_header_view header{bytes};
    const uint32_t headerSize = header.HeaderSize();
    const uint32_t dataSize = header.DataSize();
    // Keeps the length of the second checksum from wrapping below zero; HeaderChecks has already
    // put the data size within the buffer.
    if (headerSize > dataSize)
        return false;
    // The header checksum starts at the data size field, just past itself, and covers the stored
    // data checksum too.
    if (crnd_crc16(bytes + kCrnOffsetDataSize, headerSize - kCrnOffsetDataSize) != header.Field(kCrnOffsetHeaderCrc, 2))
        return false;
    if (crnd_crc16(bytes + headerSize, dataSize - headerSize) != header.Field(kCrnOffsetDataCrc, 2))
        return false;
    const uint32_t levels = header.Levels();
    // The number of levels may not exceed a full chain, which is 14 for the largest side of 8192,
    // and the whole offset table must fit inside the header.
    if ((header.Faces() != 1 && header.Faces() != 6) || header.Width() < 1 || header.Width() > 8192 || header.Height() < 1
        || header.Height() > 8192 || levels < 1 || levels > crnd_mip_level_count(header.Width(), header.Height())
        || header.Format() >= kCrnFormatCount || kCrnOffsetLevelOffsets + 4 * levels > headerSize)
        return false;
    if (pSummary != nullptr)
    {
        pSummary->m_data_size = dataSize;
        pSummary->m_header_size = headerSize;
        for (uint32_t palette = 0; palette < 4; ++palette)
            pSummary->m_total_palette_size += header.PaletteSize(palette);
        pSummary->m_tables_size = header.TablesSize();
        pSummary->m_levels = levels;
        for (uint32_t level = 0; level < levels && level < kCrnMaximumLevels; ++level)
        {
            uint32_t levelSize = 0;
            // The result is ignored on purpose of the zero above: a level that cannot be located
            // is listed with size 0.
            crnd_find_level_data(data, size, level, &levelSize);
            pSummary->m_level_compressed_size[level] = levelSize;
        }
        pSummary->m_color_endpoint_palette_entries = header.PaletteCount(0);
        pSummary->m_color_selector_palette_entries = header.PaletteCount(1);
        pSummary->m_alpha_endpoint_palette_entries = header.PaletteCount(2);
        pSummary->m_alpha_selector_palette_entries = header.PaletteCount(3);
    }
    return true;
}

// Finds where the header, palettes and tables end, wherever they are placed, leaving the levels
// out. With tables ending at 89 and the last palette at 107 + 14, the result is 121. An absent
// palette with offset and size 0 has no effect.
uint32_t crnd_segmented_header_size(const void* data, uint32_t size)
{
    if (!HeaderChecks(data, size))
        return 0;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    uint32_t result = header.HeaderSize();
    for (uint32_t palette = 0; palette < 4; ++palette)
    {
        const uint32_t end = header.PaletteOffset(palette) + header.PaletteSize(palette);
        result = end > result ? end : result;
    }
    const uint32_t tablesEnd = header.TablesOffset() + header.TablesSize();
    return tablesEnd > result ? tablesEnd : result;
}

bool crnd_make_segmented_copy(const void* data, uint32_t size, void* out, uint32_t outSize)
{
    const uint32_t length = crnd_segmented_header_size(data, size);
    if (length == 0 || out == nullptr || length > outSize || length > size)
        return false;
    const crnd_header_view header{static_cast<const uint8_t*>(data)};
    // The low flag bit marks a file that is already segmented, and such a file is not split again.
    if ((header.Flags() & 1) != 0)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    // memmove allows the output to be the source buffer itself.
    std::memmove(bytes, data, length);
    bytes[kCrnOffsetFlags + 1] |= 1;
    // The data size shrinks to the copied part, written high byte first: 121 becomes 0, 0, 0,
    // 0x79.
    for (uint32_t i = 0; i < 4; ++i)
        bytes[kCrnOffsetDataSize + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    const uint32_t headerSize = header.HeaderSize();
    // The data checksum must be stored before the header checksum is computed, as the latter
    // covers it along with the new size and flag. In the other order crnd_check_file would refuse
    // the copy.
    const uint16_t dataCrc = crnd_crc16(bytes + headerSize, length - headerSize);
    bytes[kCrnOffsetDataCrc] = static_cast<uint8_t>(dataCrc >> 8);
    bytes[kCrnOffsetDataCrc + 1] = static_cast<uint8_t>(dataCrc);
    const uint16_t headerCrc = crnd_crc16(bytes + kCrnOffsetDataSize, headerSize - kCrnOffsetDataSize);
    bytes[kCrnOffsetHeaderCrc] = static_cast<uint8_t>(headerCrc >> 8);
    bytes[kCrnOffsetHeaderCrc + 1] = static_cast<uint8_t>(headerCrc);
    return true;
}

// Counts halvings of the larger side down to 1: 5 x 3 goes 5, 2, 1 and has 3 levels. Two zero
// sides give 0.
uint32_t crnd_mip_level_count(uint32_t width, uint32_t height)
{
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 0;
    while (largest != 0)
    {
        ++levels;
        largest >>= 1;
    }
    return levels;
}

uint16_t crnd_crc16(const void* data, uint32_t size, uint16_t seed)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The value is inverted on entry and again on return, so passing one call's result as the next
    // seed continues the checksum over split data.
    uint32_t crc = static_cast<uint16_t>(~seed);
    for (uint32_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<uint32_t>(bytes[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) : (crc << 1);
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(~crc);
}

uint32_t crnd_format_fourcc(uint32_t format)
{
    static const char kNames[kCrnFormatCount][5] = {
        "DXT1", "DXT3", "DXT5", "CCxY", "xGxR", "xGBR", "AGBR", "A2XY", "ATI2", "ATI1", "ETC1", "ETC2", "ET2A"};
    if (format >= kCrnFormatCount)
        return 0;
    const char* name = kNames[format];
    // The first character goes in the lowest byte, so "DXT1" becomes 0x31545844.
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16
        | uint32_t(uint8_t(name[3])) << 24;
}

uint32_t crnd_base_dxt_format(uint32_t format)
{
    // The range test depends on the swizzled DXT5 variants having consecutive enum values.
    return format >= cCRNFmtDXT5_CCxY && format <= cCRNFmtDXT5_AGBR ? uint32_t(cCRNFmtDXT5) : format;
}

uint32_t crnd_format_bits_per_texel(uint32_t format)
{
    if (format >= kCrnFormatCount)
        return 0;
    return format == cCRNFmtDXT1 || format == cCRNFmtDXT5A || format == cCRNFmtETC1 || format == cCRNFmtETC2 ? 4 : 8;
}

uint32_t crnd_format_block_bytes(uint32_t format)
{
    // A block has 16 texels, so bits per texel times 16 / 8 is its size: 4 bits give 8 bytes, 8
    // give 16, and an unknown format gives 0.
    return crnd_format_bits_per_texel(format) * 2;
}

uint16_t crnd_pack_color_565(uint32_t r, uint32_t g, uint32_t b, bool scaled, uint32_t bias)
{
    if (scaled)
    {
        // The bias steers rounding: 128 scales to 15 with bias 0 and to 16 with bias 127.
        r = (bias + r * 31) / 255;
        g = (bias + g * 63) / 255;
        b = (bias + b * 31) / 255;
    }
    // Clamping keeps an oversized component from spilling into its neighbour's bits.
    r = r > 31 ? 31 : r;
    g = g > 63 ? 63 : g;
    b = b > 31 ? 31 : b;
    return static_cast<uint16_t>(b | (g << 5) | (r << 11));
}

void crnd_unpack_color_565(uint16_t packed, uint8_t rgb[3], bool scaled)
{
    const uint32_t r = (packed >> 11) & 31, g = (packed >> 5) & 63, b = packed & 31;
    if (scaled)
    {
        // The top bits are repeated at the bottom so the full range is reached: 31 becomes 255,
        // and 16 becomes 132.
        rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    else
    {
        rgb[0] = static_cast<uint8_t>(r);
        rgb[1] = static_cast<uint8_t>(g);
        rgb[2] = static_cast<uint8_t>(b);
    }
}

void crnd_dxt1_palette(uint16_t color0, uint16_t color1, uint8_t out[16])
{
    uint8_t c0[3], c1[3];
    crnd_unpack_color_565(color0, c0, true);
    crnd_unpack_color_565(color1, c1, true);
    for (int channel = 0; channel < 3; ++channel)
    {
        out[channel] = c0[channel];
        out[4 + channel] = c1[channel];
        // The order of the packed colours selects the mode. A larger first colour gives two blends
        // at thirds, so 255 and 0 yield 170 and 85; otherwise, equal colours included, there is
        // one midpoint and a black last entry.
        if (color0 > color1)
        {
            out[8 + channel] = static_cast<uint8_t>((c0[channel] * 2 + c1[channel]) / 3);
            out[12 + channel] = static_cast<uint8_t>((c0[channel] + c1[channel] * 2) / 3);
        }
        else
        {
            out[8 + channel] = static_cast<uint8_t>((c0[channel] + c1[channel]) / 2);
            out[12 + channel] = 0;
        }
    }
    out[3] = out[7] = out[11] = 255;
    // The black entry of the three-colour mode is also the transparent one.
    out[15] = color0 > color1 ? 255 : 0;
}

uint8_t crnd_dxt3_alpha(uint32_t nibble)
{
    // Multiplying by 17 repeats the nibble in both halves, so 10 becomes 170 and 15 becomes 255.
    return static_cast<uint8_t>((nibble & 15) * 17);
}

uint32_t crnd_dxt3_nibble(uint32_t alpha, bool scaled)
{
    // Scaling rounds to the nearest step and undoes crnd_dxt3_alpha: 170 gives 2678 / 255, which
    // is 10.
    return scaled ? (alpha * 15 + 128) / 255 : (alpha & 15);
}

void crnd_dxt5_alpha_palette(uint32_t alpha0, uint32_t alpha1, uint8_t out[8])
{
    out[0] = static_cast<uint8_t>(alpha0);
    out[1] = static_cast<uint8_t>(alpha1);
    // A larger first value gives six blends in sevenths, so 255 and 0 start with 218. Otherwise,
    // equal values included, there are four blends in fifths, with 0 and 255 added as fixed
    // entries; 0 and 255 then start with 51. Divisions round down.
    if (alpha0 > alpha1)
        for (uint32_t i = 1; i < 7; ++i)
            out[i + 1] = static_cast<uint8_t>((alpha0 * (7 - i) + alpha1 * i) / 7);
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            out[i + 1] = static_cast<uint8_t>((alpha0 * (5 - i) + alpha1 * i) / 5);
        out[6] = 0;
        out[7] = 255;
    }
}
