// The Crunch container: its big-endian header and queries, the checksum, the decoder's memory hooks
// and assertion line, the bit reader and the prefix-code models the level streams are coded with.
#pragma once

#include <cstddef>
#include <cstdint>

// Describes the Crunch container and declares the pieces that read it. crnd_header_view picks
// big-endian fields out of the header through the CrnHeaderOffset values, and the queries at the
// end report on a whole file held in memory. For level streams, a crnd_bit_reader is started on a
// byte range, crnd_receive_model reads a code from it into a crnd_prefix_model, and
// crnd_decode_symbol then takes symbols from the same reader. The memory hooks are shared by the
// whole process.
inline constexpr uint32_t kCrnHeaderMinimumSize = 74;
inline constexpr uint32_t kCrnSignature = 0x4878;
inline constexpr uint32_t kCrnMaximumLevels = 16;
// Valid format ids run from 0 to 12, so this count is also the first invalid id.
inline constexpr uint32_t kCrnFormatCount = 13;
inline constexpr uint32_t kCrnMaximumCodeLength = 16;
inline constexpr uint32_t kCrnMaximumLookupBits = 11;
inline constexpr uint32_t kCrnMaximumSymbols = 1u << 14;

enum crn_format : uint32_t
{
    cCRNFmtDXT1 = 0,
    cCRNFmtDXT3 = 1,
    cCRNFmtDXT5 = 2,
    cCRNFmtDXT5_CCxY = 3,
    cCRNFmtDXT5_xGxR = 4,
    cCRNFmtDXT5_xGBR = 5,
    cCRNFmtDXT5_AGBR = 6,
    cCRNFmtDXN_XY = 7,
    cCRNFmtDXN_YX = 8,
    cCRNFmtDXT5A = 9,
    cCRNFmtETC1 = 10,
    cCRNFmtETC2 = 11,
    cCRNFmtETC2A = 12,
};

// Header field offsets; every multi-byte field is big-endian.
enum CrnHeaderOffset : uint32_t
{
    kCrnOffsetSignature = 0,
    // Counts the whole header including the level offset table, so it grows with the number of
    // levels.
    kCrnOffsetHeaderSize = 2,
    kCrnOffsetHeaderCrc = 4,
    kCrnOffsetDataSize = 6,
    kCrnOffsetDataCrc = 10,
    kCrnOffsetWidth = 12,
    kCrnOffsetHeight = 14,
    kCrnOffsetLevels = 16,
    kCrnOffsetFaces = 17,
    kCrnOffsetFormat = 18,
    // Two bytes, 19 and 20. Big-endian order puts the lowest flag bit in byte 20.
    kCrnOffsetFlags = 19,
    kCrnOffsetReserved = 21,
    kCrnOffsetUserData0 = 25,
    kCrnOffsetUserData1 = 29,
    // Starts four palette records of 8 bytes each: a 3-byte offset, a 3-byte size and a 2-byte
    // entry count. They begin at 33, 41, 49 and 57 and end at 65, where the tables size follows.
    kCrnOffsetColorEndpoints = 33,
    kCrnOffsetColorSelectors = 41,
    kCrnOffsetAlphaEndpoints = 49,
    kCrnOffsetAlphaSelectors = 57,
    kCrnOffsetTablesSize = 65,
    kCrnOffsetTablesOffset = 67,
    // One 4-byte offset per level. With a single level the header ends at 70 + 4 = 74, the value
    // of kCrnHeaderMinimumSize.
    kCrnOffsetLevelOffsets = 70,
};

// A big-endian view of the header bytes; callers have checked that the header is present.
struct crnd_header_view
{
    // Borrowed: the view neither copies nor frees the bytes, so they must outlive it.
    const uint8_t* bytes;

    // Shifts in one byte at a time, highest first, so it works at odd offsets and on either host
    // byte order. Bytes 0x01 0x02 with width 2 give 0x0102 = 258. A width above 4 would push the
    // leading bytes out of the result.
    uint32_t Field(uint32_t offset, uint32_t width) const
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < width; ++i)
            value = (value << 8) | bytes[offset + i];
        return value;
    }
    uint32_t HeaderSize() const { return Field(kCrnOffsetHeaderSize, 2); }
    uint32_t DataSize() const { return Field(kCrnOffsetDataSize, 4); }
    uint32_t Width() const { return Field(kCrnOffsetWidth, 2); }
    uint32_t Height() const { return Field(kCrnOffsetHeight, 2); }
    uint32_t Levels() const { return bytes[kCrnOffsetLevels]; }
    uint32_t Faces() const { return bytes[kCrnOffsetFaces]; }
    uint32_t Format() const { return bytes[kCrnOffsetFormat]; }
    uint32_t Flags() const { return Field(kCrnOffsetFlags, 2); }
    uint32_t UserData0() const { return Field(kCrnOffsetUserData0, 4); }
    uint32_t UserData1() const { return Field(kCrnOffsetUserData1, 4); }
    // palette 0 colour endpoints, 1 colour selectors, 2 alpha endpoints, 3 alpha selectors
    uint32_t PaletteOffset(uint32_t palette) const { return Field(kCrnOffsetColorEndpoints + 8 * palette, 3); }
    // The size sits 3 bytes into the 8-byte record: for palette 2 that is 33 + 16 + 3 = 52. The
    // index must stay below 4, or the read lands in the fields after the records.
    uint32_t PaletteSize(uint32_t palette) const { return Field(kCrnOffsetColorEndpoints + 8 * palette + 3, 3); }
    uint32_t PaletteCount(uint32_t palette) const { return Field(kCrnOffsetColorEndpoints + 8 * palette + 6, 2); }
    uint32_t TablesSize() const { return Field(kCrnOffsetTablesSize, 2); }
    uint32_t TablesOffset() const { return Field(kCrnOffsetTablesOffset, 3); }
    // Level 2 is read from bytes 78 to 81, beyond the 74-byte minimum, so the level must be below
    // Levels() and the full header must be present.
    uint32_t LevelOffset(uint32_t level) const { return Field(kCrnOffsetLevelOffsets + 4 * level, 4); }
};

struct crnd_texture_summary
{
    // Set by the caller before the query; a size that doesn't match the record makes the query
    // fail.
    uint32_t m_struct_size;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_levels;
    uint32_t m_faces;
    uint32_t m_bytes_per_block;
    uint32_t m_userdata0;
    uint32_t m_userdata1;
    // Eight 32-bit fields come first, so this one starts at 32 without padding and the record is
    // 40 bytes on 32-bit and 64-bit targets alike.
    uint64_t m_format;
};
static_assert(sizeof(crnd_texture_summary) == 40, "the record size callers announce");

struct crnd_level_summary
{
    uint32_t m_struct_size;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_faces;
    uint32_t m_blocks_x;
    uint32_t m_blocks_y;
    uint32_t m_bytes_per_block;
    // The seven fields before it end at 28. Where 64-bit integers align to 8, four padding bytes
    // bring the record to 40; where they align to 4, it is 36.
    uint64_t m_format;
};
static_assert(sizeof(crnd_level_summary) == 36 || sizeof(crnd_level_summary) == 40, "packed on i386");

struct crnd_file_summary
{
    uint32_t m_struct_size;
    uint32_t m_data_size;
    uint32_t m_header_size;
    uint32_t m_total_palette_size;
    uint32_t m_tables_size;
    uint32_t m_levels;
    // Fixed at the maximum so the record size never depends on the file: 24 + 64 + 16 = 104 bytes.
    uint32_t m_level_compressed_size[kCrnMaximumLevels];
    uint32_t m_color_endpoint_palette_entries;
    uint32_t m_color_selector_palette_entries;
    uint32_t m_alpha_endpoint_palette_entries;
    uint32_t m_alpha_selector_palette_entries;
};
static_assert(sizeof(crnd_file_summary) == 104, "the record size callers announce");

// Memory hooks: one process-wide reallocation hook and size hook with their user data.
typedef void* (*crnd_realloc_func)(void* p, size_t size, size_t* pActual_size, bool movable, void* pUser_data);
typedef size_t (*crnd_msize_func)(void* p, void* pUser_data);

// Has the hook signature, so a custom hook can do its own work and forward to it.
void* crnd_heap_realloc(void* p, size_t size, size_t* pActual_size, bool movable, void* pUser_data);
// Replaces both hooks and the user data together. Blocks still alive are later handed to the new
// hook, so it must be able to free them.
void crnd_install_memory_hooks(crnd_realloc_func pRealloc, crnd_msize_func pMSize, void* pUser_data);
void* crnd_malloc(size_t size, size_t* pActual_size = nullptr);
void* crnd_realloc(void* p, size_t size, size_t* pActual_size = nullptr, bool movable = true);
// Goes through the reallocation hook, as there is no separate hook for freeing.
void crnd_free(void* p);
size_t crnd_msize(void* p);
// One line on standard output; the caller carries on with its failure result.
void crnd_report_assertion(const char* message, const char* file, unsigned line);

// Bits are taken most significant first; reading past the end gives zero bits.
struct crnd_bit_reader
{
    const uint8_t* m_pStart = nullptr;
    const uint8_t* m_pCur = nullptr;
    const uint8_t* m_pEnd = nullptr;
    uint32_t m_size = 0;
    uint32_t m_bit_buf = 0;
    int32_t m_bit_count = 0;

    bool start(const uint8_t* data, uint32_t size);
    uint32_t get_bits(uint32_t count);
    // Counts bytes fetched, including those whose bits still wait in m_bit_buf. It can't exceed
    // the input size, because next_byte stops moving m_pCur at the end.
    uint32_t get_bytes_consumed() const { return static_cast<uint32_t>(m_pCur - m_pStart); }
    uint8_t next_byte() { return m_pCur < m_pEnd ? *m_pCur++ : 0; }
};

struct crnd_decode_tables
{
    uint32_t m_num_syms = 0;
    uint32_t m_total_used_syms = 0;
    uint32_t m_table_bits = 0;
    uint32_t m_table_shift = 0;
    uint32_t m_table_max_code = 0;
    uint32_t m_decode_start_code_size = 0;
    uint8_t m_min_code_size = 0;
    uint8_t m_max_code_size = 0;
    // Indexed directly by code length, hence one element more than the longest length of 16.
    uint32_t m_max_codes[kCrnMaximumCodeLength + 1] = {};
    int32_t m_val_ptrs[kCrnMaximumCodeLength + 1] = {};
    uint32_t* m_lookup = nullptr;
    uint32_t m_cur_lookup_size = 0;
    // Symbols ordered by code length, then by symbol number: lengths 2,1,3,3 give 1, 0, 2, 3.
    uint16_t* m_sorted_symbol_order = nullptr;
    uint32_t m_cur_sorted_symbol_order_size = 0;

    crnd_decode_tables() = default;
    // A memberwise copy would leave two objects whose destructors clear the same raw arrays.
    crnd_decode_tables(const crnd_decode_tables&) = delete;
    crnd_decode_tables& operator=(const crnd_decode_tables&) = delete;
    ~crnd_decode_tables() { clear(); }
    void clear();
};

// Refuses an over-subscribed set of lengths (more codes of a length than its code space holds),
// which would place lookup entries outside the table.
bool crnd_build_decode_tables(crnd_decode_tables& tables, uint32_t symbolCount, const uint8_t* codeSizes, uint32_t tableBits);
bool crnd_build_decode_tables_strict(crnd_decode_tables& tables, uint32_t symbolCount, const uint8_t* codeSizes, uint32_t tableBits);

struct crnd_prefix_model
{
    uint32_t m_num_syms = 0;
    uint8_t* m_code_sizes = nullptr;
    // Stays null after an empty model is received, so a successful receive doesn't guarantee
    // tables.
    crnd_decode_tables* m_pDecode_tables = nullptr;

    crnd_prefix_model() = default;
    crnd_prefix_model(const crnd_prefix_model& other);
    crnd_prefix_model& operator=(const crnd_prefix_model& other);
    ~crnd_prefix_model() { clear(); }

    void clear();
    bool init(uint32_t symbolCount);
    bool set(uint32_t symbolCount, const uint8_t* codeSizes, uint32_t maximumCodeSize);
    bool build_tables();
};

uint32_t crnd_model_table_bits(uint32_t symbolCount);
bool crnd_receive_model(crnd_bit_reader& reader, crnd_prefix_model& model);
uint32_t crnd_decode_symbol(crnd_bit_reader& reader, const crnd_prefix_model& model);

// Library queries over the file bytes.
const void* crnd_find_header(const void* data, uint32_t size);
bool crnd_read_texture_summary(const void* data, uint32_t size, crnd_texture_summary& summary);
bool crnd_read_level_summary(const void* data, uint32_t size, uint32_t level, crnd_level_summary& summary);
const void* crnd_find_level_data(const void* data, uint32_t size, uint32_t level, uint32_t* pSize);
// The summary may be null when only the verdict matters. Unlike the summary queries, this also
// rejects a file whose data checksum is wrong.
bool crnd_check_file(const void* data, uint32_t size, crnd_file_summary* pSummary);
// Gives the smallest output buffer that crnd_make_segmented_copy accepts for the same file.
uint32_t crnd_segmented_header_size(const void* data, uint32_t size);
bool crnd_make_segmented_copy(const void* data, uint32_t size, void* out, uint32_t outSize);
uint32_t crnd_mip_level_count(uint32_t width, uint32_t height);
uint16_t crnd_crc16(const void* data, uint32_t size, uint16_t seed = 0);
uint32_t crnd_format_fourcc(uint32_t format);
uint32_t crnd_base_dxt_format(uint32_t format);
uint32_t crnd_format_bits_per_texel(uint32_t format);
uint32_t crnd_format_block_bytes(uint32_t format);

// Block utilities of the library.
uint16_t crnd_pack_color_565(uint32_t r, uint32_t g, uint32_t b, bool scaled, uint32_t bias = 127);
void crnd_unpack_color_565(uint16_t packed, uint8_t rgb[3], bool scaled);
// Four RGBA colours; the three-colour palette when colour 0 is not above colour 1.
void crnd_dxt1_palette(uint16_t color0, uint16_t color1, uint8_t out[16]);
uint8_t crnd_dxt3_alpha(uint32_t nibble);
uint32_t crnd_dxt3_nibble(uint32_t alpha, bool scaled);
void crnd_dxt5_alpha_palette(uint32_t alpha0, uint32_t alpha1, uint8_t out[8]);
