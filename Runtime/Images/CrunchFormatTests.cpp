// The Crunch container: checksum, bit reader, prefix-code models and the header queries.
#include "Runtime/Images/CrunchFormat.h"
#include "Runtime/Images/CrunchTestWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace crunch_test;

// Exercises the container code from its smallest parts upwards: checksum, bit reader, decode
// tables, received models, then queries on whole files and the memory hooks. Model tests write a
// code and symbols with BitWriter and PrefixCode, then read them back through one crnd_bit_reader.
// File tests build a File, turn it into bytes with Write and query the result. The hook test
// changes process-wide state and puts it back at its end.
TEST(CrunchFormat, ChecksumMatchesTheCheckValueAndSeeds)
{
    EXPECT_EQ(0xD64E, crnd_crc16("123456789", 9));
    // Continuing from a checksum equals the checksum of the joined bytes.
    const uint16_t first = crnd_crc16("12345", 5);
    EXPECT_EQ(0xD64E, crnd_crc16("6789", 4, first));
}

TEST(CrunchFormat, BitReaderTakesBitsHighFirstAndZerosPastTheEnd)
{
    const uint8_t bytes[] = {0xA5, 0x3C, 0xFF};
    crnd_bit_reader reader;
    EXPECT_FALSE(reader.start(bytes, 0));
    ASSERT_TRUE(reader.start(bytes, 3));
    // 0xA5 is 1010 0101, so its top three bits are 101 = 5. The next 13 bits are the remaining
    // 00101 followed by 0x3C, which gives 0x053C and ends exactly on a byte boundary.
    EXPECT_EQ(0x5u, reader.get_bits(3));
    EXPECT_EQ(0x053Cu, reader.get_bits(13));
    EXPECT_EQ(2u, reader.get_bytes_consumed());
    // 24 bits of which only 8 exist: the rest read as zero.
    EXPECT_EQ(0xFF0000u, reader.get_bits(24));
    // A full 32-bit request after the end still returns zero and reports no error, so callers
    // can't detect a truncated stream from the value.
    EXPECT_EQ(0u, reader.get_bits(32));
}

TEST(CrunchFormat, DecodeTablesFollowTheCanonicalOrder)
{
    // Lengths 2,1,3,3: canonical codes 10, 0, 110, 111.
    const uint8_t lengths[] = {2, 1, 3, 3};
    crnd_decode_tables tables;
    // A table width of 0 asks for no lookup table.
    ASSERT_TRUE(crnd_build_decode_tables(tables, 4, lengths, 0));
    EXPECT_EQ(0u, tables.m_table_bits);
    EXPECT_EQ(1u, tables.m_min_code_size);
    EXPECT_EQ(3u, tables.m_max_code_size);
    // The shortest code comes first: symbol 1 has length 1, symbol 0 has length 2, then symbols 2
    // and 3 follow.
    EXPECT_EQ(1u, tables.m_sorted_symbol_order[0]);
    EXPECT_EQ(0u, tables.m_sorted_symbol_order[1]);

    // Three codes of length 1 do not fit one bit of code space.
    const uint8_t oversubscribed[] = {1, 1, 1};
    EXPECT_FALSE(crnd_build_decode_tables(tables, 3, oversubscribed, 2));
    // The strict builder refuses an empty alphabet, and below a lookup of 12 bits, one above
    // kCrnMaximumLookupBits.
    EXPECT_FALSE(crnd_build_decode_tables_strict(tables, 0, lengths, 0));
    EXPECT_FALSE(crnd_build_decode_tables_strict(tables, 4, lengths, 12));
}

TEST(CrunchFormat, SymbolsDecodeThroughLookupAndSlowPaths)
{
    // 40 symbols, lengths 1 to 13: the short ones through the 7-bit lookup, the long ones not.
    std::vector<uint32_t> frequencies(40, 0);
    // Frequencies halve from 4096 down to 1, and symbol 39 adds another 1, for a total of 8192.
    // Symbol s therefore gets length s + 1, with 12 and 39 sharing length 13. Symbols 13 to 38
    // stay unused, so the transmission also has to carry a long stretch of zero lengths.
    for (uint32_t s = 0; s <= 12; ++s)
        frequencies[s] = 1u << (12 - s);
    frequencies[39] = 1;
    const PrefixCode code = PrefixCode::FromFrequencies(frequencies);
    BitWriter out;
    code.Transmit(out);
    // Mixes both paths: 0, 1 and 5 have lengths 1, 2 and 6 and fit the 7-bit lookup, while 8, 11,
    // 12 and 39 have 9 to 13 bits and don't.
    std::vector<uint32_t> sent = {0, 12, 39, 5, 8, 1, 0, 11};
    for (uint32_t s : sent)
        code.Write(out, s);

    crnd_bit_reader reader;
    ASSERT_TRUE(reader.start(out.bytes.data(), uint32_t(out.bytes.size())));
    crnd_prefix_model model;
    ASSERT_TRUE(crnd_receive_model(reader, model));
    ASSERT_EQ(40u, model.m_num_syms);
    ASSERT_NE(nullptr, model.m_pDecode_tables);
    EXPECT_EQ(7u, model.m_pDecode_tables->m_table_bits);
    for (uint32_t s = 0; s < 40; ++s)
        EXPECT_EQ(code.lengths[s], model.m_code_sizes[s]) << s;
    // Continues on the reader that received the model. The symbols follow the code without
    // alignment, so a receive that took one bit too many or too few would spoil them all.
    for (uint32_t s : sent)
        EXPECT_EQ(s, crnd_decode_symbol(reader, model));

    // A copy decodes the same stream the same way.
    crnd_prefix_model copy(model);
    ASSERT_NE(nullptr, copy.m_pDecode_tables);
    // Each model clears its own tables on destruction, so a copy must hold separate ones.
    EXPECT_NE(model.m_pDecode_tables, copy.m_pDecode_tables);
    EXPECT_EQ(0, std::memcmp(model.m_code_sizes, copy.m_code_sizes, 40));
}

TEST(CrunchFormat, SmallModelsHaveNoLookupTable)
{
    // The resulting lengths are 2, 4, 4, 1 and 3, so the five symbols sent below use every code
    // length from 1 to 4.
    const PrefixCode code = PrefixCode::FromFrequencies({5, 1, 1, 9, 2});
    BitWriter out;
    code.Transmit(out);
    for (uint32_t s : {3u, 0u, 4u, 1u, 2u})
        code.Write(out, s);
    crnd_bit_reader reader;
    ASSERT_TRUE(reader.start(out.bytes.data(), uint32_t(out.bytes.size())));
    crnd_prefix_model model;
    ASSERT_TRUE(crnd_receive_model(reader, model));
    EXPECT_EQ(0u, model.m_pDecode_tables->m_table_bits);
    // Without a lookup, each symbol has to be found by the search over code lengths.
    EXPECT_EQ(nullptr, model.m_pDecode_tables->m_lookup);
    for (uint32_t s : {3u, 0u, 4u, 1u, 2u})
        EXPECT_EQ(s, crnd_decode_symbol(reader, model));
}

namespace
{
// A model transmission with a code-length code where every alphabet symbol has length 5.
std::vector<uint8_t> Transmission(uint32_t symbolCount, std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> items)
{
    // The stream holds a 14-bit symbol count, a 5-bit number of code-length codes, a 3-bit length
    // for each of those, and then the coded items. An item is a code-length symbol with the value
    // and width of its extra bits; width 0 means it has none.
    BitWriter out;
    out.Put(symbolCount, 14);
    // All 21 lengths are equal, so the order in which the format sends them makes no difference
    // here. 21 codes of length 5 fit the 32 available, so the code is not over-subscribed.
    out.Put(21, 5);
    for (int i = 0; i < 21; ++i)
        out.Put(5, 3);
    const PrefixCode lengthCode = PrefixCode::FromLengths(std::vector<uint8_t>(21, 5));
    for (const auto& item : items)
    {
        lengthCode.Write(out, item.first);
        out.Put(item.second.first, item.second.second);
    }
    return out.bytes;
}

bool Receive(const std::vector<uint8_t>& bytes, crnd_prefix_model& model)
{
    crnd_bit_reader reader;
    return reader.start(bytes.data(), uint32_t(bytes.size())) && crnd_receive_model(reader, model);
}
}

TEST(CrunchFormat, ModelTransmissionsAreCheckedAsTheyAreRead)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // Symbols 17 and 18 are runs of zeros starting at 3 and 11, with 3 and 7 extra bits; 19 and 20
    // repeat the previous length, with 2 and 6 extra bits. A repeat needs a nonzero length before
    // it, and a run may end on the symbol count but not pass it: 1 + 1 + 3 = 5 is refused for 4
    // symbols. In the last case, bytes 00 04 00 00 hold a 14-bit count of 1 followed by a 5-bit
    // zero, so there are symbols but no code-length codes.
    const Case cases[] = {
        {"empty model", Transmission(0, {}), true},
        {"repeat first", Transmission(4, {{19, {0, 2}}, {1, {0, 0}}}), false},
        {"long repeat first", Transmission(8, {{20, {0, 6}}, {1, {0, 0}}}), false},
        {"repeat of a zero length", Transmission(5, {{0, {0, 0}}, {19, {0, 2}}, {1, {0, 0}}}), false},
        // 3 zeros + lengths 1,1 end exactly on 5 symbols.
        {"zero run ending on the count", Transmission(5, {{17, {0, 3}}, {1, {0, 0}}, {1, {0, 0}}}), true},
        {"zero run past the count", Transmission(4, {{1, {0, 0}}, {1, {0, 0}}, {17, {0, 3}}}), false},
        {"eleven zeros then a code", Transmission(13, {{18, {0, 7}}, {1, {0, 0}}, {1, {0, 0}}}), true},
        {"repeat after a length", Transmission(4, {{2, {0, 0}}, {19, {0, 2}}}), true},
        {"k of zero", std::vector<uint8_t>{0x00, 0x04, 0x00, 0x00}, false},
    };
    for (const Case& c : cases)
    {
        // A fresh model for each case keeps one result from hiding the next.
        crnd_prefix_model model;
        EXPECT_EQ(c.accepted, Receive(c.bytes, model)) << c.name;
    }
    crnd_prefix_model empty;
    ASSERT_TRUE(Receive(Transmission(0, {}), empty));
    EXPECT_EQ(0u, empty.m_num_syms);
    EXPECT_EQ(nullptr, empty.m_pDecode_tables);
}

TEST(CrunchFormat, ModelSetChecksTheLengthLimit)
{
    crnd_prefix_model model;
    // These lengths fill the code space exactly: 1/2 + 1/4 + 1/4 = 1. A limit of 1 below refuses
    // them because two of the lengths are 2.
    const uint8_t lengths[] = {1, 2, 2};
    EXPECT_TRUE(model.set(3, lengths, 16));
    EXPECT_FALSE(model.set(3, lengths, 1));
    const uint8_t none[] = {0, 0, 0};
    // With every length zero no symbol has a code, so there is nothing to decode with.
    EXPECT_FALSE(model.set(3, none, 16));
}

TEST(CrunchFormat, LibraryQueries)
{
    EXPECT_EQ(0u, crnd_mip_level_count(0, 0));
    EXPECT_EQ(1u, crnd_mip_level_count(1, 1));
    // The larger side decides: 8, 4, 2, 1 makes four levels, and 8192 = 2^13 makes fourteen.
    EXPECT_EQ(4u, crnd_mip_level_count(5, 8));
    EXPECT_EQ(14u, crnd_mip_level_count(8192, 3));
    // The characters are packed lowest byte first: 0x44, 0x58, 0x54, 0x31 spell DXT1.
    EXPECT_EQ(0x31545844u, crnd_format_fourcc(cCRNFmtDXT1));
    EXPECT_EQ(0x41325445u, crnd_format_fourcc(cCRNFmtETC2A));
    EXPECT_EQ(0u, crnd_format_fourcc(13));
    EXPECT_EQ(2u, crnd_base_dxt_format(cCRNFmtDXT5_AGBR));
    EXPECT_EQ(7u, crnd_base_dxt_format(cCRNFmtDXN_XY));
    // The fourteenth entry is for id 13, which is not a format and must yield 0.
    const uint32_t bits[14] = {4, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 8, 0};
    for (uint32_t format = 0; format < 14; ++format)
    {
        EXPECT_EQ(bits[format], crnd_format_bits_per_texel(format)) << format;
        // A block has 4 x 4 = 16 texels, so its bytes are bits x 16 / 8, twice the bits per texel.
        EXPECT_EQ(bits[format] * 2, crnd_format_block_bytes(format)) << format;
    }
}

TEST(CrunchFormat, HeaderQueriesOnAWrittenFile)
{
    File f;
    f.format = cCRNFmtDXT1;
    f.width = 13;
    f.height = 6;
    f.levels = 3;
    f.userData1 = 77;
    f.colorEndpoints = {0x12345678u};
    f.colorSelectors = {std::array<uint8_t, 16>{}};
    f.FillBlocks([](uint32_t, uint32_t, uint32_t, uint32_t, Block&) {});
    const Output file = Write(f);
    const uint32_t size = uint32_t(file.bytes.size());

    EXPECT_EQ(file.bytes.data(), crnd_find_header(file.bytes.data(), size));
    // One byte below the minimum header size. The next check has a complete header but one byte
    // less than the data size it states.
    EXPECT_EQ(nullptr, crnd_find_header(file.bytes.data(), 73));
    EXPECT_EQ(nullptr, crnd_find_header(file.bytes.data(), size - 1));

    crnd_texture_summary texture = {};
    // One less than the 40-byte record, to show that a wrong announced size is refused.
    texture.m_struct_size = 39;
    EXPECT_FALSE(crnd_read_texture_summary(file.bytes.data(), size, texture));
    texture.m_struct_size = sizeof(texture);
    ASSERT_TRUE(crnd_read_texture_summary(file.bytes.data(), size, texture));
    EXPECT_EQ(13u, texture.m_width);
    EXPECT_EQ(6u, texture.m_height);
    EXPECT_EQ(3u, texture.m_levels);
    EXPECT_EQ(8u, texture.m_bytes_per_block);
    EXPECT_EQ(1u, texture.m_userdata0);
    EXPECT_EQ(77u, texture.m_userdata1);

    crnd_level_summary level = {};
    level.m_struct_size = sizeof(level);
    ASSERT_TRUE(crnd_read_level_summary(file.bytes.data(), size, 2, level));
    // Level 2 halves 13 x 6 twice, rounding down: 13 >> 2 = 3 and 6 >> 2 = 1. Three texels still
    // need one whole block.
    EXPECT_EQ(3u, level.m_width);
    EXPECT_EQ(1u, level.m_height);
    EXPECT_EQ(1u, level.m_blocks_x);
    EXPECT_FALSE(crnd_read_level_summary(file.bytes.data(), size, 3, level));

    uint32_t lastSize = 0;
    const uint8_t* last = static_cast<const uint8_t*>(crnd_find_level_data(file.bytes.data(), size, 2, &lastSize));
    ASSERT_NE(nullptr, last);
    // The last level has no following offset to end it, so its size must come from the end of the
    // data.
    EXPECT_EQ(file.bytes.data() + size, last + lastSize);
    EXPECT_EQ(nullptr, crnd_find_level_data(file.bytes.data(), size, 3, nullptr));

    crnd_file_summary summary = {};
    summary.m_struct_size = sizeof(summary);
    ASSERT_TRUE(crnd_check_file(file.bytes.data(), size, &summary));
    EXPECT_EQ(size, summary.m_data_size);
    EXPECT_EQ(3u, summary.m_levels);
    EXPECT_EQ(lastSize, summary.m_level_compressed_size[2]);
    EXPECT_EQ(1u, summary.m_color_endpoint_palette_entries);

    // A damaged checksum fails only the full check.
    std::vector<uint8_t> damaged = file.bytes;
    damaged[kCrnOffsetDataCrc] ^= 1;
    EXPECT_FALSE(crnd_check_file(damaged.data(), size, nullptr));
    EXPECT_TRUE(crnd_read_texture_summary(damaged.data(), size, texture));
}

TEST(CrunchFormat, SegmentedCopyKeepsTheHeaderAndPalettes)
{
    File f;
    f.colorEndpoints = {0xF800001Fu, 0x07E0F800u};
    f.colorSelectors = {std::array<uint8_t, 16>{}, std::array<uint8_t, 16>{1, 2, 3}};
    // Every block uses the second selector, so both palettes have two entries while the level data
    // refers to entry 1.
    f.FillBlocks([](uint32_t, uint32_t, uint32_t, uint32_t, Block& b) { b.colorSelector = 1; });
    const Output file = Write(f);
    const uint32_t size = uint32_t(file.bytes.size());
    const uint32_t headerPart = crnd_segmented_header_size(file.bytes.data(), size);
    // The copy keeps more than the bare header, yet is shorter than the file because the level
    // data is left out.
    ASSERT_GT(headerPart, 74u);
    ASSERT_LT(headerPart, size);
    std::vector<uint8_t> copy(headerPart);
    EXPECT_FALSE(crnd_make_segmented_copy(file.bytes.data(), size, copy.data(), headerPart - 1));
    ASSERT_TRUE(crnd_make_segmented_copy(file.bytes.data(), size, copy.data(), headerPart));
    // Byte 20 is the low half of the flags field at 19, so this tests the lowest flag bit, which
    // marks a segmented file.
    EXPECT_EQ(1, copy[20] & 1);
    // Passing the full check means the stored data size and checksums were rewritten to match the
    // shorter copy.
    EXPECT_TRUE(crnd_check_file(copy.data(), headerPart, nullptr));
    // Already segmented: refused.
    std::vector<uint8_t> again(headerPart);
    EXPECT_FALSE(crnd_make_segmented_copy(copy.data(), headerPart, again.data(), headerPart));
}

namespace
{
int g_HookCalls = 0;
void* CountingRealloc(void* p, size_t size, size_t* actual, bool movable, void* user)
{
    // The counter arrives through the user data pointer, which also shows that the pointer given
    // at installation reaches the hook.
    ++*static_cast<int*>(user);
    return crnd_heap_realloc(p, size, actual, movable, nullptr);
}
size_t NoSize(void*, void*)
{
    // A value no real block here would have, so seeing it proves the answer came from the hook.
    return 12345;
}
}

TEST(CrunchFormat, MemoryHooksServeEveryAllocation)
{
    crnd_install_memory_hooks(CountingRealloc, NoSize, &g_HookCalls);
    size_t actual = 0;
    void* p = crnd_malloc(0, &actual);
    ASSERT_NE(nullptr, p);
    // A request for zero bytes still returns a usable block, rounded up to 4 bytes.
    EXPECT_EQ(4u, actual);
    EXPECT_EQ(12345u, crnd_msize(p));
    p = crnd_realloc(p, 100, &actual, true);
    ASSERT_NE(nullptr, p);
    crnd_free(p);
    // One call each for the allocation, the reallocation and the free.
    EXPECT_EQ(3, g_HookCalls);
    // Too large a request is refused before it reaches the hook; the count is still 3 afterwards.
    EXPECT_EQ(nullptr, crnd_malloc(0x7FFF0001u));
    // A misaligned pointer is never passed on.
    crnd_free(reinterpret_cast<void*>(uintptr_t(12)));
    EXPECT_EQ(3, g_HookCalls);
    // Null hooks bring back the built-in ones. Without this, later tests in the same process would
    // keep calling the counter.
    crnd_install_memory_hooks(nullptr, nullptr, nullptr);
    p = crnd_malloc(8);
    crnd_free(p);
    EXPECT_EQ(3, g_HookCalls);
}
