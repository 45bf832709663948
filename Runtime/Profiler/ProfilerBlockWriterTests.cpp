// Tests of the stream framing and of every message layout, checked byte by byte or through the
// test parser.
#include "Runtime/Profiler/ProfilerBlockWriter.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerStreamParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Blocks from a pool; every submitted block is appended to one byte string.
class CollectingBlockWriter : public ProfilerBlockWriter
{
public:
    explicit CollectingBlockWriter(uint64_t threadId = 0x1122334455667788ull)
    {
        // Blocks of 16384 bytes lose 28 to framing, which leaves the 16356 payload bytes the tests
        // below count with.
        m_Pool.Init(kMemProfiler, 16384, 2);
        m_ThreadId = threadId;
    }
    // A block still open when a test ends was never submitted, so it is given back here. The base
    // destructor would be too late, because m_Pool is already gone by then.
    ~CollectingBlockWriter() override
    {
        if (m_Block != nullptr)
            m_Pool.Release(m_Block);
    }
    ProfilerBlock* AcquireBlock(uint32_t size) override
    {
        // The size is noted before the pool is asked, so a request the pool turns down is recorded
        // too.
        acquired.push_back(size);
        return m_Pool.Acquire(size);
    }
    void SubmitBlock(ProfilerBlock* block) override
    {
        // The bytes are copied out before the release, since the pool may hand the same memory to
        // the next block.
        bytes.append(reinterpret_cast<const char*>(block->data), block->used);
        ++submitted;
        m_Pool.Release(block);
    }
    uint32_t RoomLeft() const { return uint32_t(m_WriteLimit - m_WritePosition); }
    // Closes the open block first, otherwise its messages would be absent from bytes. Later writes
    // therefore start a new block.
    ProfilerStreamParser Parse()
    {
        CloseBlockIfHasMessage();
        ProfilerStreamParser parser;
        // The string holds bare blocks from the first byte on, with no file header before them.
        parser.hasFileHeader = false;
        // Kinds 40 and 41 have no layout known to the parser by themselves: it must be told that
        // one ends in a 32-bit value and the other in a metadata count.
        parser.sampleKinds[40] = ProfilerStreamParser::kSampleWithValue;
        parser.sampleKinds[41] = ProfilerStreamParser::kSampleWithMetadata;
        // A fatal ASSERT needs a function returning void, so the checks here are the non-fatal
        // kind.
        EXPECT_TRUE(parser.Parse(bytes));
        for (const std::string& fault : parser.faults)
            ADD_FAILURE() << fault;
        return parser;
    }

    std::string bytes;
    std::vector<uint32_t> acquired;
    int submitted = 0;

private:
    ProfilerBlockPool m_Pool;
};

// Copies the value as it lies in memory, so the low byte comes first on a little-endian machine.
void Append32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }
void Append64(std::string& out, uint64_t value) { out.append(reinterpret_cast<const char*>(&value), 8); }
}

TEST(ProfilerBlockWriter, OneSampleMakesOneFramedBlockByteForByte)
{
    CollectingBlockWriter writer;
    ASSERT_TRUE(writer.WriteSample(36, 0, 0xA1B2C3D4u, 0x0102030405060708ll));
    writer.CloseBlock();

    // The block is 20 bytes of header (4 + 4 + 8 + 4), the payload, then 8 bytes of footer. The
    // last header word is the payload size, here 15 = 2 for the kind, 1 for the flags, 4 for the
    // marker id and 8 for the time.
    std::string expected;
    Append32(expected, 0xB10C7EAD);
    Append32(expected, 0);
    Append64(expected, 0x1122334455667788ull);
    Append32(expected, 15);
    // Kind 36 is 0x24 in 16 bits, followed by the flags byte. The explicit length is needed
    // because the literal would otherwise end at its first zero byte.
    expected += std::string("\x24\x00\x00", 3);
    Append32(expected, 0xA1B2C3D4u);
    Append64(expected, 0x0102030405060708ull);
    Append32(expected, 1);
    Append32(expected, 0xB10CF007);
    EXPECT_EQ(expected, writer.bytes);
    // A block is asked for with room for the message plus the 28 framing bytes.
    EXPECT_EQ(std::vector<uint32_t>({48}), writer.acquired);
}

TEST(ProfilerBlockWriter, BlocksOfOneStreamCarryConsecutiveIndexesFromZero)
{
    CollectingBlockWriter writer;
    // 1090 samples of 15 bytes fit one block: 16356 bytes of room, 20 asked for each.
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(writer.WriteSample(37, 0, uint32_t(i), i));
    ProfilerStreamParser parser = writer.Parse();
    ASSERT_EQ(1u, parser.streams.size());
    const ParsedProfilerStream& stream = parser.streams.begin()->second;
    ASSERT_EQ(3u, stream.blocks.size());
    // Before the 1090th sample 16356 - 1089 x 15 = 21 bytes are left, enough for the 20 asked for.
    // After it only 6 remain, so the next sample opens a block. 3000 samples thus split into 1090
    // + 1090 + 820.
    EXPECT_EQ(1090u * 15, stream.blocks[0].payload.size());
    ASSERT_EQ(3000u, stream.messages.size());
    // Each sample carries its own number as marker id, so a sample lost, repeated or reordered at
    // a block edge shows up here.
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(uint64_t(i), stream.messages[i].numbers[1]);
    EXPECT_EQ(3u, writer.GetBlockCounter());
}

TEST(ProfilerBlockWriter, AFrameBoundaryIsAloneInItsBlock)
{
    CollectingBlockWriter writer;
    writer.WriteSample(36, 0, 1, 10);
    writer.WriteFrameBoundaryMessage(20, 7);
    writer.WriteSample(37, 0, 1, 30);
    ProfilerStreamParser parser = writer.Parse();
    const ParsedProfilerStream& stream = parser.streams.begin()->second;
    ASSERT_EQ(3u, stream.blocks.size());
    ASSERT_EQ(3u, stream.messages.size());
    EXPECT_EQ(34u, stream.messages[1].kind);
    // The frame index is stored ahead of the time, the reverse of the argument order. With the
    // 2-byte kind that makes 2 + 4 + 8 = 14 bytes, the payload size checked below.
    EXPECT_EQ(std::vector<uint64_t>({7, 20}), stream.messages[1].numbers);
    EXPECT_EQ(1u, stream.messages[1].firstBlock);
    EXPECT_EQ(14u, stream.blocks[1].payload.size());
}

TEST(ProfilerBlockWriter, AFrameBoundaryOnAnEmptyStreamOpensNoEmptyBlock)
{
    CollectingBlockWriter writer;
    // There is no open block to close beforehand, and the boundary's own block is closed at once,
    // so exactly one block is submitted and none stays open.
    writer.WriteFrameBoundaryMessage(5, 1);
    EXPECT_EQ(1, writer.submitted);
    EXPECT_EQ(nullptr, writer.GetOpenBlock());
}

TEST(ProfilerBlockWriter, MetadataTextLongerThanTheRoomLeftContinuesInTheNextBlock)
{
    CollectingBlockWriter writer;
    // Checks for an open block first, as RoomLeft has no block to measure before the first sample.
    // The loop ends after 1088 samples with 16356 - 16320 = 36 bytes left, too few for the
    // 100-byte text.
    while (writer.GetOpenBlock() == nullptr || writer.RoomLeft() >= 40)
        writer.WriteSample(36, 0, 1, 2);
    uint32_t roomBefore = writer.RoomLeft();
    writer.WriteSampleWithMetadata(41, 0, 9, 3, 1);
    // Neighbouring letters differ, so a byte dropped or doubled where the text crosses into the
    // next block breaks the comparison.
    std::string text(100, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    ASSERT_TRUE(writer.WriteMetadataBytes(kProfilerMetadataString, text.data(), uint32_t(text.size())));
    // A message after the split text shows that the parser finds its place again behind the
    // continued bytes. It is also why the text is the last message but one.
    writer.WriteSample(37, 0, 9, 4);

    ProfilerStreamParser parser = writer.Parse();
    const ParsedProfilerStream& stream = parser.streams.begin()->second;
    ASSERT_EQ(2u, stream.blocks.size());
    const ParsedProfilerMessage& value = stream.messages[stream.messages.size() - 2];
    EXPECT_EQ(kProfilerMetadataString, value.tag);
    EXPECT_EQ(text, value.texts[0]);
    // Tag and byte count stay in the first block; the first block is filled to its limit.
    EXPECT_EQ(0u, value.firstBlock);
    EXPECT_EQ(1u, value.lastBlock);
    // Tag (1 byte) and byte count (4) take 5 bytes. The strict comparison also demands that at
    // least one byte of the text itself lies in the first block.
    EXPECT_LT(value.begin + 5, stream.blockStarts[1]);
    EXPECT_EQ(16356u, stream.blocks[0].payload.size());
    EXPECT_GT(roomBefore, 16u);
}

TEST(ProfilerBlockWriter, AMessageLargerThanTheLargestBlockIsRefusedAndReported)
{
    CollectingBlockWriter writer;
    LogTestCapture capture;
    // A single word backs the huge count passed below, so the refusal has to come before the array
    // is read.
    uint32_t word = 0;
    writer.WriteSample(36, 0, 1, 1);
    // 8 + 4 x 2097144 bytes of room and 28 framing bytes exceed 8388608 by 4.
    EXPECT_FALSE(writer.WriteWordArray(&word, 2097144));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Profiler message of 8388584 bytes is larger than the largest block and was dropped\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    // The open block is untouched and the stream goes on.
    writer.WriteSample(37, 0, 1, 2);
    ProfilerStreamParser parser = writer.Parse();
    EXPECT_EQ(2u, parser.streams.begin()->second.messages.size());
    EXPECT_EQ(1u, parser.blocks.size());
}

TEST(ProfilerBlockWriter, AMessageThatExactlyFillsTheLargestBlockIsWritten)
{
    CollectingBlockWriter writer;
    // One word fewer than the refused case: 8 + 4 x 2097143 bytes of room plus 28 of framing come
    // to exactly 8388608.
    std::vector<uint32_t> words(2097143);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i * 7);
    ASSERT_TRUE(writer.WriteWordArray(words.data(), uint32_t(words.size())));
    EXPECT_EQ(8388608u, writer.acquired.back());
    writer.CloseBlock();
    // The message is 6 + 4n bytes; its room asked for 2 more.
    const size_t used = 8388606;
    ASSERT_EQ(used, writer.bytes.size());
    uint32_t payloadSize, count, last, footer;
    // Offsets follow the framing: the payload size ends the 20-byte header, the 2-byte kind comes
    // next, and the count starts at 22. The last word sits just before the 8-byte footer, hence
    // used - 12.
    memcpy(&payloadSize, writer.bytes.data() + 16, 4);
    memcpy(&count, writer.bytes.data() + 22, 4);
    memcpy(&last, writer.bytes.data() + used - 12, 4);
    memcpy(&footer, writer.bytes.data() + used - 4, 4);
    EXPECT_EQ(used - 28, payloadSize);
    EXPECT_EQ(2097143u, count);
    EXPECT_EQ(words.back(), last);
    EXPECT_EQ(0xB10CF007u, footer);
}

TEST(ProfilerBlockWriter, RecordsWithHugeElementCountsAreRefusedBeforeAnyRead)
{
    CollectingBlockWriter writer;
    LogTestCapture capture;
    // An element of the first part is 64 bytes, and 64 x 0x04000000 is 2^32, which wraps to 0 in
    // 32 bits and would pass for a tiny record. The null pointers make any read of the data fail
    // loudly.
    EXPECT_FALSE(writer.WriteKind5Record(nullptr, 0x04000000u, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(writer.WriteKind6Record(nullptr, 0x7FFFFFFFu, nullptr, 0));
    // Here the byte count itself fits 32 bits, but adding the rest of the record to 0xFFFFFFF0
    // would wrap.
    EXPECT_FALSE(writer.WriteKind7Record(nullptr, 1, nullptr, 0xFFFFFFF0u, nullptr, 0));
    EXPECT_EQ(3u, capture.listened.size());
    EXPECT_EQ(nullptr, writer.GetOpenBlock());
}

TEST(ProfilerBlockWriter, EveryMessageKindReadsBackWithItsFields)
{
    CollectingBlockWriter writer;
    ProfilerMarker marker;
    // The descriptors form a linked list, so the second is built first for the first to point at.
    // They must be written in list order: label, then count.
    ProfilerMarkerMetadataDescriptor second = {nullptr, 3, EngineString("count")};
    ProfilerMarkerMetadataDescriptor first = {&second, 8, EngineString("label")};
    marker.flags = 2;
    marker.category = 19;
    marker.id = 77;
    marker.name = "Marker";
    marker.metadata = &first;
    marker.nextMarker = nullptr;
    const uint32_t pairs[4] = {1, 2, 3, 4};
    const uint32_t words[3] = {9, 8, 7};
    // The arrays are sized to whole elements: 64, 44 and 28 bytes for kind 5, 52 for kind 6, and
    // 12 and 4 for kind 7.
    uint8_t a5[64] = {1}, b5[44] = {2}, c5[28] = {3};
    uint8_t a6[52 * 2] = {4}, a7[12] = {5}, c7[8] = {6};
    const uint16_t units[3] = {'h', 'i', '!'};

    writer.WriteCaptureState(1, -5, 3);
    writer.WriteMarkerInfo(marker);
    writer.WritePairList(11, pairs, 2);
    writer.WriteWordArray(words, 3);
    writer.WriteKind5Record(a5, 1, b5, 1, c5, 1, "dd", 2);
    writer.WriteKind6Record(a6, 2, "bbb", 3);
    writer.WriteKind7Record(a7, 1, "b", 1, c7, 2);
    writer.WriteThreadInfo(0xABCDEFull, 1, "Group", 5, "Name", 4);
    writer.WriteSampleWithValue(40, 0, 5, 6, 0xDEADBEEF);
    // The count of 9 announces the nine metadata values written next; adding or removing one means
    // changing it.
    writer.WriteSampleWithMetadata(41, 1, 5, 7, 9);
    writer.WriteMetadataInt32(-2);
    writer.WriteMetadataUInt32(3);
    writer.WriteMetadataInt64(-4);
    writer.WriteMetadataUInt64(0x0102030405060708ull);
    writer.WriteMetadataFloat(1.5f);
    writer.WriteMetadataDouble(2.25);
    writer.WriteMetadataBytes(kProfilerMetadataString, "text", 4);
    // The length is in bytes, not in 16-bit units: three units are 6.
    writer.WriteMetadataBytes(kProfilerMetadataString16, units, 6);
    writer.WriteMetadataBytes(kProfilerMetadataBlob, "\x01\x02", 2);
    writer.WriteAllocationSize(4096);
    writer.WriteGPUSampleId(12);
    writer.WriteGPUSampleResult(12, 345, 0x7F);

    ProfilerStreamParser parser = writer.Parse();
    const std::vector<ParsedProfilerMessage>& m = parser.streams.begin()->second.messages;
    ASSERT_EQ(22u, m.size());
    EXPECT_EQ(std::vector<uint64_t>({1, uint64_t(-5), 3}), m[0].numbers);
    EXPECT_EQ(18u, m[0].end - m[0].begin);
    EXPECT_EQ(std::vector<uint64_t>({77, 2, 19, 2, 8, 3}), m[1].numbers);
    EXPECT_EQ(std::vector<std::string>({"Marker", "label", "count"}), m[1].texts);
    // 15 fixed bytes and the six letters of the name, then for each descriptor 6 fixed bytes and
    // five letters.
    EXPECT_EQ(15u + 6 + (6 + 5) + (6 + 5), m[1].end - m[1].begin);
    EXPECT_EQ(std::vector<uint64_t>({11, 2, 1, 2, 3, 4}), m[2].numbers);
    EXPECT_EQ(std::vector<uint64_t>({3, 9, 8, 7}), m[3].numbers);
    // Word counts of kind 5: 16, 11 and 7 words per element; then the byte count.
    EXPECT_EQ(std::vector<uint64_t>({16, 11, 7, 2}), m[4].numbers);
    // 18 is the kind plus four 32-bit counts, 34 is 16 + 11 + 7 words, and the last 2 are the
    // bytes of "dd".
    EXPECT_EQ(18u + 4 * 34 + 2, m[4].end - m[4].begin);
    // Kinds 6 and 7 store sizes in bytes, unlike the word counts of kind 5: two elements of 52
    // make 104.
    EXPECT_EQ(std::vector<uint64_t>({104, 3}), m[5].numbers);
    EXPECT_EQ(std::vector<uint64_t>({12, 1, 8}), m[6].numbers);
    EXPECT_EQ(std::vector<uint64_t>({0xABCDEF, 1}), m[7].numbers);
    EXPECT_EQ(std::vector<std::string>({"Group", "Name"}), m[7].texts);
    EXPECT_EQ(std::vector<uint64_t>({0, 5, 6, 0xDEADBEEF}), m[8].numbers);
    EXPECT_EQ(std::vector<uint64_t>({1, 5, 7, 9}), m[9].numbers);
    EXPECT_EQ(2u, m[10].tag);
    // A 4-byte value reads back zero-extended, so -2 must pass through uint32_t; widened directly
    // it would have its upper 32 bits set.
    EXPECT_EQ(uint64_t(uint32_t(-2)), m[10].numbers[0]);
    EXPECT_EQ(3u, m[11].numbers[0]);
    EXPECT_EQ(uint64_t(-4), m[12].numbers[0]);
    EXPECT_EQ(0x0102030405060708ull, m[13].numbers[0]);
    // Floating-point values read back as raw bits: 1.5f is 0x3FC00000.
    EXPECT_EQ(0x3FC00000u, m[14].numbers[0]);
    EXPECT_EQ(0x4002000000000000ull, m[15].numbers[0]);
    EXPECT_EQ("text", m[16].texts[0]);
    EXPECT_EQ(9u, m[17].tag);
    EXPECT_EQ(6u, m[17].numbers[0]);
    // The length is given because the text holds zero bytes, the high halves of its 16-bit units.
    EXPECT_EQ(std::string("h\0i\0!\0", 6), m[17].texts[0]);
    EXPECT_EQ(11u, m[18].tag);
    EXPECT_EQ(std::vector<uint64_t>({4096}), m[19].numbers);
    EXPECT_EQ(std::vector<uint64_t>({12}), m[20].numbers);
    EXPECT_EQ(std::vector<uint64_t>({12, 345, 0x7F}), m[21].numbers);
    EXPECT_EQ(11u, m[21].end - m[21].begin);
}
