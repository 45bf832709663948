// The SMOL-V codec: round trips over the project's own SPIR-V fixtures, the stored forms the
// format fixes, stripping debug information, and damaged streams.
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"

#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A header the size query refuses gives size 0, so the decoder is not called, ok becomes false and
// the result is empty. A stream that fails later returns its partial words, so callers that care
// about success must pass ok.
std::vector<uint32_t> Decode(const dynamic_array<uint8_t>& stream, bool* ok = nullptr)
{
    const size_t size = SmolvGetDecodedSize(stream.data(), stream.size());
    // The spare word keeps data() usable when size is 0. The fill pattern makes a word the decoder
    // skipped differ from the expected module, where a zero could pass unnoticed.
    std::vector<uint32_t> words(size / 4 + 1, 0xDEADBEEF);
    const bool decoded = size != 0 && SmolvDecode(stream.data(), stream.size(), words.data(), size);
    if (ok != nullptr)
        *ok = decoded;
    // Drops the spare word, so that the result compares equal to a module of exactly the declared
    // size.
    words.resize(size / 4);
    return words;
}

// Puts the five SPIR-V header words (magic, version 1.0, generator, id bound, schema) before
// hand-written instructions. The bound must exceed each id they use; the default of 20 does for
// the ids in these tests.
std::vector<uint32_t> Module(std::vector<uint32_t> instructions, uint32_t bound = 20)
{
    std::vector<uint32_t> words = {0x07230203, 0x00010000, 0x00080001, bound, 0};
    words.insert(words.end(), instructions.begin(), instructions.end());
    return words;
}

// The expectation is not fatal: if the encoder refuses the module, the test is marked failed but
// goes on with the bytes appended so far.
dynamic_array<uint8_t> Encode(const std::vector<uint32_t>& words, uint32_t flags = 0)
{
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    EXPECT_TRUE(SmolvEncode(words.data(), words.size() * 4, stream, flags));
    return stream;
}

// Builds an instruction's first word: the word count, which includes this word, sits above the
// 16-bit opcode. Op(61, 4) is 0x0004003D.
uint32_t Op(uint32_t opcode, uint32_t wordCount)
{
    return opcode | wordCount << 16;
}
}

TEST(SmolvCodec, FixturesRoundTripToTheIdenticalWordsAndShrink)
{
    for (const VKTestShader& shader : kVKTestShaders)
    {
        const std::vector<uint32_t> original(shader.words, shader.words + shader.wordCount);
        const dynamic_array<uint8_t> stream = Encode(original);
        // Code shrinks to well under three quarters; debug strings stay raw words, so a small
        // stage with its source text still shrinks, but less.
        const bool debug = std::string(shader.name).find("_debug") != std::string::npos;
        // The limit multiplies before it divides, to keep integer rounding small: 1000 words are
        // 4000 bytes, so the stream must stay below 3000, or below 3500 for a debug fixture.
        EXPECT_LT(stream.size(), original.size() * 4 * (debug ? 7 : 3) / (debug ? 8 : 4)) << shader.name;
        EXPECT_EQ(original.size() * 4, SmolvGetDecodedSize(stream.data(), stream.size())) << shader.name;
        bool ok = false;
        // The comparison covers the header too, so version, generator and id bound must survive as
        // well as the instructions.
        EXPECT_EQ(original, Decode(stream, &ok)) << shader.name;
        EXPECT_TRUE(ok) << shader.name;
    }
}

TEST(SmolvCodec, StrippedModulesLoseTheirDebugInstructionsAndStayValid)
{
    TemporaryFolder folder("kavri-smolv-");
    // The validator is optional. The shell returns 0 only when the tool exists and runs; otherwise
    // just the external check is skipped and the opcode checks below still apply.
    const bool haveValidator = std::system("spirv-val --version > /dev/null 2>&1") == 0;
    for (const VKTestShader& shader : kVKTestShaders)
    {
        const std::vector<uint32_t> original(shader.words, shader.words + shader.wordCount);
        const dynamic_array<uint8_t> stripped = Encode(original, kSmolvEncodeStripDebugInfo);
        bool ok = false;
        const std::vector<uint32_t> decoded = Decode(stripped, &ok);
        ASSERT_TRUE(ok) << shader.name;
        // Equality is allowed because a fixture may hold nothing to strip; only the _debug
        // fixtures must become strictly shorter.
        EXPECT_LE(decoded.size(), original.size());
        // Walks the instructions from word 5, just behind the header, stepping by the word count
        // in each first word.
        for (size_t at = 5; at < decoded.size(); at += decoded[at] >> 16)
        {
            const uint32_t op = decoded[at] & 0xFFFF;
            // These are OpName (5), OpSource (3), OpMemberName (6) and OpLine (8).
            EXPECT_TRUE(op != 5 && op != 3 && op != 6 && op != 8) << shader.name << " keeps debug opcode " << op;
            // This has to be an ASSERT: a word count of 0 would never advance the loop, so the
            // test must leave here.
            ASSERT_NE(0u, decoded[at] >> 16);
        }
        if (std::string(shader.name).find("_debug") != std::string::npos)
        {
            EXPECT_LT(decoded.size(), original.size()) << shader.name;
        }
        if (haveValidator)
        {
            const std::string path = folder.Full(std::string(shader.name) + ".spv");
            folder.Write(std::string(shader.name) + ".spv",
                std::string(reinterpret_cast<const char*>(decoded.data()), decoded.size() * 4));
            EXPECT_EQ(0, std::system(("spirv-val --target-env vulkan1.0 " + path).c_str())) << shader.name;
        }
    }
}

TEST(SmolvCodec, StoredFormsTheFormatFixes)
{
    // The bare header: 24 bytes, decoded size 20.
    const dynamic_array<uint8_t> bare = Encode(Module({}));
    // The stream header is one word longer than the 20-byte SPIR-V header; bytes 20 to 23 hold the
    // decoded size.
    EXPECT_EQ(24u, bare.size());
    EXPECT_EQ(20u, SmolvGetDecodedSize(bare.data(), bare.size()));
    EXPECT_EQ(Module({}), Decode(bare));

    // OpLoad %5 %4 %3: length 0 (1 + 3 implied), renumbered to 1; result 10 then 8 give +10 and -2.
    const std::vector<uint32_t> loads = Module({Op(61, 4), 5, 10, 3, Op(61, 4), 5, 8, 3});
    const dynamic_array<uint8_t> stream = Encode(loads);
    // Fatal, because the lines below index the stream up to byte 30.
    ASSERT_GE(stream.size(), 24u + 8u);
    EXPECT_EQ(0x01, stream[24]);
    EXPECT_EQ(5, stream[25]);
    // The result type is stored as it is, not as a difference.
    EXPECT_EQ(20, stream[26]);
    // Result ids are differences from the previous result with the sign folded into the lowest
    // bit: +10 is stored as 2 * 10 = 20, and -2 further down as 2 * 2 - 1 = 3.
    EXPECT_EQ(7, stream[27]);
    // The pointer operand is stored as its distance back from the instruction's own result: 10 - 3
    // = 7.
    EXPECT_EQ(0x01, stream[28]);
    EXPECT_EQ(3, stream[30]);
    EXPECT_EQ(loads, Decode(stream));

    // A shuffle with components 3, 0, 1, 2 becomes the compact form with the byte 0xC6.
    const std::vector<uint32_t> shuffle = Module({Op(79, 9), 2, 9, 7, 8, 3, 0, 1, 2});
    const dynamic_array<uint8_t> compact = Encode(shuffle);
    // Each component takes two bits, the first one highest: 3 << 6 | 0 << 4 | 1 << 2 | 2 = 0xC6.
    // The byte ends the instruction and therefore the stream.
    EXPECT_EQ(0xC6, compact.back());
    // The low four bits of the first byte hold the low bits of the stored opcode; 13 is the
    // compact shuffle.
    EXPECT_EQ(13u, compact[24] & 0xF);
    EXPECT_EQ(shuffle, Decode(compact));
    // A component of 4, or more than four components, keeps the full form.
    for (const std::vector<uint32_t>& full : {Module({Op(79, 9), 2, 9, 7, 8, 4, 0, 1, 2}),
             Module({Op(79, 10), 2, 9, 7, 8, 0, 1, 2, 3, 0})})
    {
        const dynamic_array<uint8_t> encoded = Encode(full);
        // A 4 does not fit in two bits and five components do not fit in one byte. Opcode 79
        // itself would leave 15 in the low bits, so 4 also shows that the full form is renumbered.
        EXPECT_EQ(4u, encoded[24] & 0xF);
        EXPECT_EQ(full, Decode(encoded));
    }

    // Decoration targets 7 then 5: 7, then 0xFFFFFFFE in five varint bytes.
    const std::vector<uint32_t> decorations = Module({Op(71, 3), 7, 2, Op(71, 3), 5, 2});
    const dynamic_array<uint8_t> decorated = Encode(decorations);
    // Targets are plain differences modulo 2^32 without the sign folding used for results, so 5 -
    // 7 becomes 0xFFFFFFFE. A varint byte carries seven bits, lowest first, and its top bit says
    // that more follow: four bytes give 28 bits and 0x0F the last four.
    const uint8_t expected[] = {0x00, 7, 2, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 2};
    // The length must match before memcmp reads that many bytes.
    ASSERT_EQ(24u + sizeof(expected), decorated.size());
    EXPECT_EQ(0, std::memcmp(decorated.data() + 24, expected, sizeof(expected)));
    EXPECT_EQ(decorations, Decode(decorated));

    // An opcode beyond the table keeps its words raw.
    const std::vector<uint32_t> unknown = Module({Op(4000, 3), 0x12345678, 0x9ABCDEF0});
    EXPECT_EQ(unknown, Decode(Encode(unknown)));
}

TEST(SmolvCodec, DamagedStreamsFailWithinTheirBounds)
{
    const VKTestShader& shader = kVKTestShaders[0];
    const std::vector<uint32_t> original(shader.words, shader.words + shader.wordCount);
    dynamic_array<uint8_t> stream = Encode(original);
    const size_t size = SmolvGetDecodedSize(stream.data(), stream.size());
    std::vector<uint32_t> output(size / 4);

    // Refused headers.
    dynamic_array<uint8_t> revised = stream;
    // Byte 7 is the top byte of the little-endian version word. The size query and the decoder
    // must both refuse it, since a caller could use either one first.
    revised[7] = 1;
    EXPECT_EQ(0u, SmolvGetDecodedSize(revised.data(), revised.size()));
    EXPECT_FALSE(SmolvDecode(revised.data(), revised.size(), output.data(), size));
    // One byte short of the 24-byte header.
    EXPECT_EQ(0u, SmolvGetDecodedSize(stream.data(), 23));
    EXPECT_EQ(0u, SmolvGetDecodedSize(nullptr, 100));
    // The stream is intact here; only the output buffer is one word too small.
    EXPECT_FALSE(SmolvDecode(stream.data(), stream.size(), output.data(), size - 4));
    EXPECT_FALSE(SmolvDecode(stream.data(), stream.size(), nullptr, size));

    // Every truncation fails; none writes past the declared size (the guard word stays). The
    // second stream ends in a two-byte varint (decoration literal 1000): cut by one byte it
    // must not read as a shorter value and pass.
    const std::vector<uint32_t> lastVarint = Module({Op(71, 4), 5, 30, 1000});
    for (const dynamic_array<uint8_t>& damaged : {stream, Encode(lastVarint)})
    {
        const size_t damagedSize = SmolvGetDecodedSize(damaged.data(), damaged.size());
        // Cuts start behind the header, so the header still parses and the failure has to come
        // from decoding the instructions.
        for (size_t cut = 24; cut < damaged.size(); ++cut)
        {
            // A fresh buffer for each cut, so that a guard word overwritten in one round cannot
            // affect the next.
            std::vector<uint32_t> guarded(damagedSize / 4 + 1, 0xA5A5A5A5);
            EXPECT_FALSE(SmolvDecode(damaged.data(), cut, guarded.data(), damagedSize)) << cut;
            EXPECT_EQ(0xA5A5A5A5u, guarded.back()) << cut;
        }
    }
    // The uncut stream decodes, which ties the failures above to the cut. 1000 is stored as 0xE8
    // 0x07, and 0xE8 alone still announces another byte.
    EXPECT_EQ(lastVarint, Decode(Encode(lastVarint)));
    // A declared size smaller than the instructions: the writes stop at it.
    dynamic_array<uint8_t> shrunk = stream;
    // The size field is little-endian: 40 bytes are ten words, the header and five more.
    shrunk[20] = 40;
    shrunk[21] = shrunk[22] = shrunk[23] = 0;
    // Ten declared words and one guard word.
    std::vector<uint32_t> small(11, 0xA5A5A5A5);
    EXPECT_FALSE(SmolvDecode(shrunk.data(), shrunk.size(), small.data(), 40));
    EXPECT_EQ(0xA5A5A5A5u, small[10]);
    // A declared size larger than the instructions fill fails too.
    dynamic_array<uint8_t> grown = stream;
    // Two words more than the instructions produce. The buffer below really has that size, so the
    // failure cannot come from lack of room.
    const uint32_t larger = uint32_t(size + 8);
    std::memcpy(grown.data() + 20, &larger, 4);
    std::vector<uint32_t> large(larger / 4);
    EXPECT_FALSE(SmolvDecode(grown.data(), grown.size(), large.data(), larger));

    // SPIR-V the encoder refuses.
    dynamic_array<uint8_t> out(kMemTempAlloc);
    // An instruction of zero words would never advance a walk over the module.
    std::vector<uint32_t> zeroCount = Module({0});
    EXPECT_FALSE(SmolvEncode(zeroCount.data(), zeroCount.size() * 4, out, 0));
    // The first word claims nine words, but only two are present.
    std::vector<uint32_t> pastEnd = Module({Op(61, 9), 1});
    EXPECT_FALSE(SmolvEncode(pastEnd.data(), pastEnd.size() * 4, out, 0));
    std::vector<uint32_t> badVersion = Module({});
    // Version 1.3, above the 1.0 and 1.1 the codec accepts.
    badVersion[1] = 0x00010300;
    EXPECT_FALSE(SmolvEncode(badVersion.data(), badVersion.size() * 4, out, 0));
}

TEST(SmolvStatistics, CountsAgreeWithTheModulesAndTheirStreams)
{
    SmolvStats* stats = SmolvStatsCreate();
    // Points into the live record, so later reads through c see what the counting calls have
    // added.
    const uint32_t* c = stats->counters;
    uint32_t words = 0, streamBytes = 0;
    uint32_t decorations = 0, shuffles = 0;
    for (const VKTestShader& shader : kVKTestShaders)
    {
        ASSERT_TRUE(SmolvStatsCountSpirv(stats, shader.words, shader.wordCount * 4)) << shader.name;
        const dynamic_array<uint8_t> stream = Encode(std::vector<uint32_t>(shader.words, shader.words + shader.wordCount));
        // Both calls run for each fixture, yet the module count is expected to equal the number of
        // fixtures, so only one call of the pair may raise it.
        ASSERT_TRUE(SmolvStatsCountSmolv(stats, stream.data(), stream.size())) << shader.name;
        words += uint32_t(shader.wordCount);
        streamBytes += uint32_t(stream.size());
        for (size_t at = 5; at < shader.wordCount; at += shader.words[at] >> 16)
        {
            const uint32_t op = shader.words[at] & 0xFFFF;
            decorations += op == 71;
            shuffles += op == 79;
            // Every opcode the compiler uses has its SPIR-V name.
            EXPECT_NE('#', SmolvGetOpcodeName(op)[0]) << op;
        }
    }
    const uint32_t modules = sizeof(kVKTestShaders) / sizeof(kVKTestShaders[0]);
    EXPECT_EQ(modules, c[SmolvStats::kModules]);
    EXPECT_EQ(words, c[SmolvStats::kTotalWords]);
    EXPECT_EQ(streamBytes, c[SmolvStats::kTotalSmolvBytes]);
    EXPECT_EQ(decorations, c[SmolvStats::kInstructions + 71]);
    EXPECT_EQ(shuffles, c[SmolvStats::kInstructions + 79]);
    uint32_t instructions = 0, opWords = 0, opBytes = 0, opVarints = 0;
    for (uint32_t op = 0; op < SmolvStats::kOpcodeCount; ++op)
    {
        instructions += c[SmolvStats::kInstructions + op];
        opWords += c[SmolvStats::kSpirvWords + op];
        opBytes += c[SmolvStats::kSmolvBytes + op];
    }
    // Slots 0 to 5 belong to this column; the next index, 999, already starts the result type
    // column.
    for (uint32_t length = 0; length <= 5; ++length)
        opVarints += c[SmolvStats::kOpVarintLengths + length];
    EXPECT_EQ(instructions, c[SmolvStats::kTotalInstructions]);
    // The five header words of a module count in the total but belong to no opcode.
    EXPECT_EQ(words - 5 * modules, opWords);
    // Every stream byte after the headers belongs to one instruction; one opcode varint each.
    EXPECT_EQ(streamBytes - 24 * modules, opBytes);
    EXPECT_EQ(instructions, opVarints);
    // Compact shuffles count as shuffles; the type column never sees a five-byte varint here.
    EXPECT_EQ(0u, c[SmolvStats::kSmolvBytes + 13]);
    EXPECT_GT(c[SmolvStats::kSmolvBytes + 79], 0u);
    EXPECT_GT(c[SmolvStats::kResultVarintLengths + 1], 0u);

    // Data that fails the header checks leaves every counter as it was.
    std::vector<uint32_t> before(c, c + SmolvStats::kCounterCount);
    std::vector<uint32_t> notSpirv = Module({});
    notSpirv[0] = 0x12345678;
    EXPECT_FALSE(SmolvStatsCountSpirv(stats, notSpirv.data(), notSpirv.size() * 4));
    // 16 bytes are less than the 20-byte SPIR-V header, even though the words themselves are good.
    EXPECT_FALSE(SmolvStatsCountSpirv(stats, kVKTestShaders[0].words, 16));
    const dynamic_array<uint8_t> bare = Encode(Module({}));
    EXPECT_FALSE(SmolvStatsCountSmolv(stats, bare.data(), 23));
    EXPECT_FALSE(SmolvStatsCountSmolv(stats, nullptr, 100));
    EXPECT_EQ(before, std::vector<uint32_t>(c, c + SmolvStats::kCounterCount));
    SmolvStatsDestroy(stats);
}

TEST(SmolvStatistics, ReportListsTheLargestOpsAndVarintLengths)
{
    SmolvStats* stats = SmolvStatsCreate();
    for (const char* name : {"Transform_vert_plain", "Textured_frag_plain"})
        for (const VKTestShader& shader : kVKTestShaders)
            if (std::strcmp(shader.name, name) == 0)
            {
                SmolvStatsCountSpirv(stats, shader.words, shader.wordCount * 4);
                const dynamic_array<uint8_t> stream = Encode(std::vector<uint32_t>(shader.words, shader.words + shader.wordCount));
                SmolvStatsCountSmolv(stats, stream.data(), stream.size());
            }
    FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    SmolvStatsPrint(stats, file);
    // The stream was just written; it must be repositioned before it can be read from the start.
    std::rewind(file);
    std::vector<std::string> lines;
    // A report line longer than this buffer would be split in two and upset the line count below.
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr)
        lines.push_back(line);
    std::fclose(file);
    // Title, three ranked lists of 30 with their headings, the varint table of heading, column
    // names and five lengths.
    ASSERT_EQ(1u + 31 + 31 + 7 + 31, lines.size());
    char title[128];
    std::snprintf(title, sizeof(title), "Stats for 2 SPIR-V inputs, total size %i words (%.1fKB):\n",
        int(stats->counters[SmolvStats::kTotalWords]), stats->counters[SmolvStats::kTotalWords] * 4 / 1024.0);
    EXPECT_EQ(title, lines[0]);
    EXPECT_EQ("Most occuring ops:\n", lines[1]);
    EXPECT_EQ("Largest total size of ops:\n", lines[32]);
    EXPECT_EQ("SMOL varint encoding counts per byte length:\n", lines[63]);
    EXPECT_EQ("  B:     Op   Type Result  Other\n", lines[64]);
    // A find result of 0 means that the line starts with this text; the table begins at length 1,
    // not 0.
    EXPECT_EQ(0u, lines[65].find("  1: "));
    EXPECT_EQ("Largest total size of ops in SMOL:\n", lines[70]);
    // The most frequent op first: its count and share of all instructions.
    uint32_t top = 0;
    // The strict comparison keeps the lowest opcode on a tie, so the report is expected to rank
    // ties that way. Instruction counts start at index 0, which is why op indexes the counters
    // directly.
    for (uint32_t op = 1; op < SmolvStats::kOpcodeCount; ++op)
        if (stats->counters[op] > stats->counters[top])
            top = op;
    char first[128];
    std::snprintf(first, sizeof(first), " #%2i: %4i %-20s %4i (%4.1f%%)\n", 0, int(top), SmolvGetOpcodeName(top),
        int(stats->counters[top]), stats->counters[top] * 100.0 / stats->counters[SmolvStats::kTotalInstructions]);
    EXPECT_EQ(first, lines[2]);
    EXPECT_NE(std::string::npos, lines[33].find(" avg len "));
    SmolvStatsDestroy(stats);
}

TEST(SmolvStatistics, OpcodeNames)
{
    // Covers both ends of the table (0 and 330), two numbers without a name (9 and 18) and 13,
    // which stands for the codec's own compact shuffle.
    const std::pair<uint32_t, const char*> names[] = {{0, "Nop"}, {1, "Undef"}, {9, "#9"}, {13, "VectorShuffleCompact"},
        {18, "#18"}, {43, "Constant"}, {79, "VectorShuffle"}, {248, "Label"}, {252, "Kill"}, {317, "NoLine"},
        {330, "ModuleProcessed"}};
    for (const auto& entry : names)
        EXPECT_STREQ(entry.second, SmolvGetOpcodeName(entry.first));
    EXPECT_EQ(nullptr, SmolvGetOpcodeName(331));
}
