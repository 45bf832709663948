// Tests of the binary stream transfers: the shared byte layout (hand-written golden bytes), the
// byte-swapped forms, file-relative references, round trips and corrupt counts.
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamTransferFuzzRecord.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The message a read past the end logs, without the newline that Reported strips from the end. The
// newline inside it stays. One failing read is expected to log it twice.
const char kMemoryCorrupted[] = "The file 'MemoryStream' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]";

// Runs the value's own Transfer with a writer over a growing vector and returns a copy of the
// result. The value is taken by non-const reference because one Transfer serves both directions
// and so cannot be const.
template<class Writer = StreamWriteTransfer, class T>
std::vector<uint8_t> WriteValue(T& value, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(&bytes);
    Writer writer(flags);
    writer.GetCachedWriter().Init(cache);
    value.Transfer(writer);
    // Has to come before bytes is used: afterwards the vector must hold exactly what was written,
    // which the next check compares with the writer's position.
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    EXPECT_EQ(bytes.size(), writer.GetCachedWriter().GetPosition());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads the value from the bytes and returns the position the reader reached.
template<class Reader = StreamReadTransfer, class T>
uint32_t ReadValue(T& value, const std::vector<uint8_t>& source, uint32_t flags = 0)
{
    // The cache points at this vector and the reader works through the cache, so the three are
    // declared in this order and destroyed in the reverse one.
    dynamic_array<uint8_t> bytes;
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    Reader reader(flags);
    // The range covers the whole source, from 0 to its size, so a read past the range is also a
    // read past the data.
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    value.Transfer(reader);
    // A corrupt source still gives a position, so callers that expect corruption judge it by the
    // log and by the zeroed values.
    return reader.GetCachedReader().End();
}

// Gives the listened messages in the order they came, less one final newline, so that they compare
// with kMemoryCorrupted. A text of "x\n" becomes "x". An empty text is tested for first, because
// back() on an empty string is undefined.
std::vector<std::string> Reported(const LogTestCapture& capture)
{
    std::vector<std::string> texts;
    for (const CapturedListenerCall& call : capture.listened)
        texts.push_back(!call.text.empty() && call.text.back() == '\n' ? call.text.substr(0, call.text.size() - 1) : call.text);
    return texts;
}

// The nested struct of the layout sample. It asks for alignment between its own fields, which
// shows that an Align inside a nested Transfer counts from the start of the stream and not from
// the start of the struct.
struct Inner
{
    int16_t a = 0;
    float b = 0;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        // In the sample a lies at bytes 88 and 89, so this moves the position from 90 to 92, where
        // b starts.
        transfer.Align();
        transfer.Transfer(b, "b");
    }
};

// One field of every kind of the layout table, in an order that exercises padding.
struct LayoutSample
{
    bool flagA = true;
    bool flagB = false;
    int16_t shortValue = -2;
    int32_t intValue = 0x01020304;
    float floatValue = 1.0f;
    // One byte at offset 12, which makes the two 8-byte numbers after it start at 13 and 21. A
    // writer that aligned them would differ from the expected bytes at once.
    uint8_t byteValue = 0xAB;
    int64_t longValue = 0x1122334455667788ll;
    double doubleValue = -2.0;
    // With its count at offset 29 the three characters end at 36, already a multiple of 4. Text of
    // another length would bring padding and shift what follows.
    EngineString text{"abc"};
    dynamic_array<int32_t> numbers;
    dynamic_array<uint8_t> unalignedBytes;
    // Written without file-relative references, so the 7 itself is stored in the first four bytes
    // and the eight bytes after it are zero.
    PPtr<Object> reference{7};
    TypelessData typeless;
    StreamingInfo streaming;
    Inner inner;
    // A single byte at offset 96, which makes the sample 97 bytes long: the end of the writing
    // must not round the size up to a multiple of 4.
    char last = 'z';

    LayoutSample()
    {
        numbers.push_back(1);
        numbers.push_back(-1);
        unalignedBytes.push_back(9);
        typeless.bytes.push_back(0xC1);
        typeless.bytes.push_back(0xC2);
        streaming.offset = 16;
        streaming.size = 32;
        streaming.path = "p";
        inner.a = 3;
        inner.b = 0.5f;
    }

    // The call order has to match the two byte tables below, which spell out its result. A field
    // added here needs its bytes in both tables, and a place in Blank and ExpectSameSample.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flagA, "flagA");
        transfer.Transfer(flagB, "flagB");
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(intValue, "intValue");
        transfer.Transfer(floatValue, "floatValue");
        transfer.Transfer(byteValue, "byteValue");
        transfer.Transfer(longValue, "longValue");
        transfer.Transfer(doubleValue, "doubleValue");
        transfer.Transfer(text, "text");
        transfer.Transfer(numbers, "numbers");
        // Its one element ends at offset 53 and no padding follows, so the reference after it is
        // stored at an odd position. The plain Transfer would have moved on to 56.
        transfer.TransferUnaligned(unalignedBytes, "unalignedBytes");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(typeless, "typeless");
        transfer.Transfer(streaming, "streaming");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(last, "last");
    }
};

// Typed by hand and used for writing and for reading, so a mistake that both sides share, which a
// round trip would not notice, still fails a test. Numbers have their lowest byte first.
const std::vector<uint8_t> kLayoutSampleBytes = {
    0x01, 0x00,                                     // two bools
    0xFE, 0xFF,                                     // SInt16 -2
    0x04, 0x03, 0x02, 0x01,                         // int
    0x00, 0x00, 0x80, 0x3F,                         // float 1.0
    0xAB,                                           // UInt8
    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // SInt64, no alignment before it
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // double -2.0
    0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c',          // string "abc", ending aligned: no padding
    0x02, 0x00, 0x00, 0x00,                         // vector count
    0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // elements; already aligned
    0x01, 0x00, 0x00, 0x00, 0x09,                   // unaligned vector: count, one byte, no padding
    0x07, 0x00, 0x00, 0x00,                         // PPtr m_FileID = the instance id
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // m_PathID 0, no padding
    0x02, 0x00, 0x00, 0x00, 0xC1, 0xC2, 0x00,       // TypelessData: count, bytes, alignment to 72
    0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, // StreamingInfo offset, size
    0x01, 0x00, 0x00, 0x00, 'p', 0x00, 0x00, 0x00,  // path as a string
    0x03, 0x00, 0x00, 0x00,                         // Inner.a then the alignment it asks for
    0x00, 0x00, 0x00, 0x3F,                         // Inner.b 0.5
    'z',
};

// Has the offsets of the table above, with the bytes of every number and count turned round one
// value at a time. Characters, single bytes and padding stay where they are: "abc" has its count
// as 0, 0, 0, 3 but its letters in order, and Inner.a is 0, 3 before its two padding bytes.
const std::vector<uint8_t> kLayoutSampleSwappedBytes = {
    0x01, 0x00,
    0xFF, 0xFE,
    0x01, 0x02, 0x03, 0x04,
    0x3F, 0x80, 0x00, 0x00,
    0xAB,
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c',
    0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x01, 0x09,
    0x00, 0x00, 0x00, 0x07,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x02, 0xC1, 0xC2, 0x00,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20,
    0x00, 0x00, 0x00, 0x01, 'p', 0x00, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x00,
    0x3F, 0x00, 0x00, 0x00,
    'z',
};

// Compares floating-point fields exactly, because a transfer copies their bits and rounds nothing.
// The sizes are asserted before elements are indexed. A failed assertion leaves this helper but
// not the test that called it.
void ExpectSameSample(const LayoutSample& expected, const LayoutSample& actual)
{
    EXPECT_EQ(expected.flagA, actual.flagA);
    EXPECT_EQ(expected.flagB, actual.flagB);
    EXPECT_EQ(expected.shortValue, actual.shortValue);
    EXPECT_EQ(expected.intValue, actual.intValue);
    EXPECT_EQ(expected.floatValue, actual.floatValue);
    EXPECT_EQ(expected.byteValue, actual.byteValue);
    EXPECT_EQ(expected.longValue, actual.longValue);
    EXPECT_EQ(expected.doubleValue, actual.doubleValue);
    EXPECT_STREQ(expected.text.c_str(), actual.text.c_str());
    ASSERT_EQ(expected.numbers.size(), actual.numbers.size());
    for (size_t i = 0; i < expected.numbers.size(); ++i)
        EXPECT_EQ(expected.numbers[i], actual.numbers[i]);
    ASSERT_EQ(expected.unalignedBytes.size(), actual.unalignedBytes.size());
    // Looks at element 0 without asking whether there is one, so the expected sample must keep at
    // least one byte here. The typeless check below needs two in the same way.
    EXPECT_EQ(expected.unalignedBytes[0], actual.unalignedBytes[0]);
    EXPECT_EQ(expected.reference.GetInstanceID(), actual.reference.GetInstanceID());
    ASSERT_EQ(expected.typeless.bytes.size(), actual.typeless.bytes.size());
    EXPECT_EQ(expected.typeless.bytes[1], actual.typeless.bytes[1]);
    EXPECT_EQ(expected.streaming.offset, actual.streaming.offset);
    EXPECT_EQ(expected.streaming.size, actual.streaming.size);
    EXPECT_STREQ(expected.streaming.path.c_str(), actual.streaming.path.c_str());
    EXPECT_EQ(expected.inner.a, actual.inner.a);
    EXPECT_EQ(expected.inner.b, actual.inner.b);
    EXPECT_EQ(expected.last, actual.last);
}

// Clears every field so that a read has to fill each one.
void Blank(LayoutSample& sample)
{
    sample.flagA = false;
    sample.shortValue = 0;
    sample.intValue = 0;
    sample.floatValue = 0;
    sample.byteValue = 0;
    sample.longValue = 0;
    sample.doubleValue = 0;
    sample.text = "";
    sample.numbers.clear();
    sample.unalignedBytes.clear();
    sample.reference.SetInstanceID(0);
    sample.typeless.bytes.clear();
    sample.streaming.offset = 0;
    sample.streaming.size = 0;
    sample.streaming.path = "";
    sample.inner.a = 0;
    sample.inner.b = 0;
    sample.last = 0;
}
}

// Tests the writer by itself, without the reader, so that a failure here points at the writing
// side.
TEST(StreamWriteTransfer, WritesTheSharedByteLayout)
{
    LayoutSample sample;
    EXPECT_EQ(kLayoutSampleBytes, WriteValue(sample));
}

// Writes the same values as the test above. A number left in native order fails here, and so does
// a run of characters that was reversed by mistake.
TEST(StreamWriteTransferSwapped, ReversesEveryMultiByteValueCountAndSize)
{
    LayoutSample sample;
    EXPECT_EQ(kLayoutSampleSwappedBytes, WriteValue<StreamWriteTransferSwapped>(sample));
}

TEST(StreamReadTransfer, ReadsTheSharedByteLayout)
{
    LayoutSample read;
    // Needed because a new LayoutSample already holds the expected values: without it, a read that
    // skipped a field would still compare equal.
    Blank(read);
    EXPECT_EQ(kLayoutSampleBytes.size(), ReadValue(read, kLayoutSampleBytes));
    ExpectSameSample(LayoutSample(), read);
}

// The position must be 97 as in the native form, since the byte order changes no size and no
// padding.
TEST(StreamReadTransferSwapped, ReadsTheByteReversedLayout)
{
    LayoutSample read;
    Blank(read);
    EXPECT_EQ(kLayoutSampleSwappedBytes.size(), ReadValue<StreamReadTransferSwapped>(read, kLayoutSampleSwappedBytes));
    ExpectSameSample(LayoutSample(), read);
}

namespace
{
// A layout case: write is a plain function pointer, which the lambdas in the table convert to
// because they capture nothing. Each builds its own value, so no case depends on another.
struct SmallCase
{
    const char* name;
    std::vector<uint8_t> (*write)();
    std::vector<uint8_t> expected;
};

struct BoolBoolInt
{
    bool a = true, b = true;
    int32_t c = 2;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(a, "a");
        t.Transfer(b, "b");
        // The two bools take two bytes, so two zero bytes are added and c begins at offset 4.
        t.Align();
        t.Transfer(c, "c");
    }
};
// Wraps a single value so that WriteValue and ReadValue, which call a Transfer member, can be used
// for types without one. A plain number in it has no initial value and must be read or assigned
// before it is used.
template<class Value>
struct One
{
    Value value;
    template<class T>
    void Transfer(T& t) { t.Transfer(value, "value"); }
};
}

// Shows the padding rule at small sizes. "abc" takes 4 + 3 bytes and gets one zero byte, "abcd"
// takes 4 + 4 and gets none, and a single UInt16 takes 4 + 2 and gets two. Empty strings, vectors
// and typeless data are a zero count and nothing more. The reference -4 is stored as FC FF FF FF,
// and its sign does not carry into the eight bytes after it.
TEST(StreamWriteTransfer, SmallLayoutCases)
{
    const SmallCase cases[] = {
        {"bool, bool, Align, int", [] { BoolBoolInt v; return WriteValue(v); }, {1, 1, 0, 0, 2, 0, 0, 0}},
        {"empty string", [] { One<EngineString> v; return WriteValue(v); }, {0, 0, 0, 0}},
        {"string abc", [] { One<EngineString> v; v.value = "abc"; return WriteValue(v); }, {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"string abcd", [] { One<EngineString> v; v.value = "abcd"; return WriteValue(v); }, {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"empty vector", [] { One<dynamic_array<float>> v; return WriteValue(v); }, {0, 0, 0, 0}},
        {"vector of UInt16", [] { One<dynamic_array<uint16_t>> v; v.value.push_back(0x0102); return WriteValue(v); }, {1, 0, 0, 0, 2, 1, 0, 0}},
        {"PPtr without file ids", [] { One<PPtr<Object>> v; v.value.SetInstanceID(-4); return WriteValue(v); }, {0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty TypelessData", [] { One<TypelessData> v; return WriteValue(v); }, {0, 0, 0, 0}},
    };
    for (const SmallCase& c : cases)
        EXPECT_EQ(c.expected, c.write()) << c.name;
}

// A palindrome such as zero would pass in either order. These bytes give 5 when reversed and
// 0x05000000 when not.
TEST(StreamReadTransferSwapped, ReadsBigEndianIntAsItsValue)
{
    One<int32_t> v;
    EXPECT_EQ(4u, ReadValue<StreamReadTransferSwapped>(v, {0, 0, 0, 5}));
    EXPECT_EQ(5, v.value);
}

namespace
{
// Puts an empty TypelessData after a single byte. Its count lies at bytes 1 to 4, and the position
// must then go from 5 to 8 although there are no data bytes to pad.
struct EmptyTypelessSample
{
    uint8_t head = 1;
    TypelessData empty;
    int32_t after = 0x0A0B0C0D;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(head, "head");
        t.Transfer(empty, "empty");
        t.Transfer(after, "after");
    }
};

// Reads typeless data in two steps and keeps none of it. The count has to be read first, since the
// second call is told by it how many bytes to pass over.
struct SkippedTypelessSample
{
    int32_t next = 0;
    template<class T>
    void Transfer(T& t)
    {
        uint32_t count = 0;
        t.TransferTypelessData(&count, "data");
        // A null destination means the bytes are passed over. The position still moves by count
        // and is then aligned, so next is found where a stored copy of the data would have left
        // it.
        t.TransferTypelessDataBytes(count, nullptr);
        t.Transfer(next, "next");
    }
};
}

// If an empty count skipped the alignment on one side, the int would be looked for at offset 5 and
// not 8. The written bytes are compared first, to tell a writer that drops the padding from a
// reader that does.
TEST(StreamReadTransfer, EmptyTypelessDataAtAnUnalignedPositionKeepsTheNextFieldInPlace)
{
    EmptyTypelessSample written, read;
    const std::vector<uint8_t> bytes = WriteValue(written);
    ASSERT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}), bytes);
    read.head = 0;
    read.after = 0;
    EXPECT_EQ(bytes.size(), ReadValue(read, bytes));
    EXPECT_EQ(0x0A0B0C0D, read.after);
}

// The count of 5 ends at offset 4 and the data at 9. Alignment leads to 12, and the int 0x2A,
// which is 42, ends at 16. An unaligned skip would take the int from the padding.
TEST(StreamReadTransfer, ReadTypelessDataWithoutDestinationSkipsTheBytesAndAligns)
{
    SkippedTypelessSample read;
    EXPECT_EQ(16u, ReadValue(read, {5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0x2A, 0, 0, 0}));
    EXPECT_EQ(42, read.next);
}

namespace
{
// Translates instance ids to and from a fixed pair {3, 0x100000000 + id}.
class FileRelativeStore : public PersistentStore
{
public:
    // Takes back what the method below gives: file index 3 with path id 0x10000000C becomes 12.
    // Another file index gives 0, so a reader that loses the index cannot pass by chance.
    int32_t InstanceIDFromFileAndPathID(int32_t fileIndex, int64_t pathID) override
    {
        return fileIndex == 3 ? int32_t(pathID - 0x100000000ll) : 0;
    }
    // Adding 0x100000000 puts a 1 in the upper half of the path id, so storing or reading just
    // four of its eight bytes would be noticed.
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override { return FileAndPathID{3, 0x100000000ll + instanceID}; }
};
}

// Id 12 becomes file index 3 and path id 0x10000000C, stored as 3, 0, 0, 0 and then 12, 0, 0, 0,
// 1, 0, 0, 0. The read has to translate the pair back to 12.
TEST(StreamWriteTransfer, ReferencesInASerializedFileAreStoredFileRelative)
{
    FileRelativeStore store;
    // The store is set globally and has to be in place for the write and for the read, as both
    // translate through it.
    SetPersistentStore(&store);
    One<PPtr<Object>> written;
    written.value.SetInstanceID(12);
    // The flag selects the translation. Without it the instance id itself would be stored, as in
    // the case "PPtr without file ids".
    const std::vector<uint8_t> bytes = WriteValue(written, kReadWriteFromSerializedFile);
    One<PPtr<Object>> read;
    const uint32_t position = ReadValue(read, bytes, kReadWriteFromSerializedFile);
    // Done before the checks and before store goes out of scope, so that later tests do not find a
    // pointer to a destroyed local.
    SetPersistentStore(nullptr);
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0}), bytes);
    EXPECT_EQ(12u, position);
    EXPECT_EQ(12, read.value.GetInstanceID());
}

// Uses values too large for a single block. The array keeps the two numbers from the constructor
// and gains 100, so its 102 elements take 408 bytes, more than the default block of 256.
TEST(StreamReadTransfer, MixedRoundTripThroughBothFormsGivesTheSameValues)
{
    LayoutSample written;
    written.text = "a longer text that does not fit the inline buffer";
    for (int i = 0; i < 100; ++i)
        written.numbers.push_back(i * 7);
    written.reference.SetInstanceID(-20);

    LayoutSample native;
    Blank(native);
    const std::vector<uint8_t> nativeBytes = WriteValue(written);
    EXPECT_EQ(nativeBytes.size(), ReadValue(native, nativeBytes));
    ExpectSameSample(written, native);

    LayoutSample swapped;
    Blank(swapped);
    const std::vector<uint8_t> swappedBytes = WriteValue<StreamWriteTransferSwapped>(written);
    EXPECT_EQ(swappedBytes.size(), ReadValue<StreamReadTransferSwapped>(swapped, swappedBytes));
    ExpectSameSample(written, swapped);
    // Guards the test itself: if both writers produced the same order, the two round trips above
    // would prove nothing about the swapped form.
    EXPECT_NE(nativeBytes, swappedBytes);
}

namespace
{
// Has one field for each kind that starts with a count, so that a corrupt count can be placed at
// any of them by giving zero counts to those before it. text and after begin with values that a
// failed read must replace.
struct Containers
{
    EngineString text{"keep"};
    dynamic_array<int32_t> numbers;
    dynamic_array<EngineString> texts;
    TypelessData typeless;
    int32_t after = -1;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(text, "text");
        t.Transfer(numbers, "numbers");
        t.Transfer(texts, "texts");
        t.Transfer(typeless, "typeless");
        t.Transfer(after, "after");
    }
};

struct CorruptCountCase
{
    const char* name;
    std::vector<uint8_t> bytes;
};
}

// The zero counts at the start lead the read to the field under test. For the vector of int, text
// is empty, then 4 elements need 16 bytes where 8 are left. For the typeless data, three empty
// counts use 12 bytes, and then 4 bytes are left for the 0xFFFFF0 asked for.
TEST(StreamReadTransfer, ImpossibleCountsAreCorruptionAndAllocateNothing)
{
    // Each count asks for more than the bytes left: 0x7FFFFFFF characters, a negative count,
    // 4 elements of 4 bytes where 8 bytes are left, 3 strings of at least 4 bytes in 8 bytes,
    // and typeless data of 0xFFFFF0 bytes.
    const CorruptCountCase cases[] = {
        {"string", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}},
        {"negative string", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}},
        {"vector of int", {0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"vector of strings", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"typeless data", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}},
    };
    for (const CorruptCountCase& c : cases)
    {
        LogTestCapture capture;
        Containers read;
        // Gives the array an old element that the corrupt count must clear away. It also gives it
        // storage, which is why the capacity checks below leave numbers out.
        read.numbers.push_back(5);
        ReadValue(read, c.bytes);
        const std::vector<std::string> reported = Reported(capture);
        // One failing range check (past the data and past the bound range: two messages); every
        // later read yields zeros silently.
        EXPECT_EQ((std::vector<std::string>{kMemoryCorrupted, kMemoryCorrupted}), reported) << c.name;
        EXPECT_TRUE(read.text.empty()) << c.name;
        EXPECT_EQ(0u, read.numbers.size()) << c.name;
        EXPECT_EQ(0u, read.texts.size()) << c.name;
        // Capacity and not just size: a count has to be checked against the bytes left before
        // memory is reserved for it, or a damaged file could ask for gigabytes.
        EXPECT_EQ(0u, read.texts.capacity()) << c.name;
        EXPECT_EQ(0u, read.typeless.bytes.capacity()) << c.name;
        // Began as -1, so 0 shows that the read after the failure did write its field.
        EXPECT_EQ(0, read.after) << c.name;
    }
}

// The limit itself: 2 elements of 4 bytes ask for exactly the 8 bytes left. A check that refused
// equality would reject every array that ends the data.
TEST(StreamReadTransfer, CountThatFitsTheBytesLeftIsUsed)
{
    One<dynamic_array<int32_t>> read;
    EXPECT_EQ(12u, ReadValue(read, {2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));
    ASSERT_EQ(2u, read.value.size());
    EXPECT_EQ(8, read.value[1]);
}

namespace
{
// Numbers whose buffer comes from a label that a test can make fail.
struct GrowthLimited
{
    dynamic_array<int32_t> numbers{kMemSerialization};
    int32_t after = -1;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(numbers, "numbers");
        t.Transfer(after, "after");
    }
};
}

// Separates a lack of memory from corruption. The count of 3 is valid, so the reader has to pass
// over its 12 bytes and find 9 in the next field, at offset 16.
TEST(StreamReadTransfer, ArrayThatCannotGrowSkipsItsElementsAndReadsOn)
{
    GrowthLimited read;
    MemoryReportCapture reports;
    // From here until the call with -1, allocations under this label fail. ReadValue does not give
    // its own source vector this label, so the source can still be built, and the read object
    // exists already.
    MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
    const uint32_t end = ReadValue(read, {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0});
    MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
    // 4 bytes of count, 12 of skipped elements and 4 of after. Stopping at the failed growth would
    // leave the position at 4.
    EXPECT_EQ(20u, end);
    EXPECT_EQ(0u, read.numbers.size());
    EXPECT_EQ(9, read.after);
    bool reported = false;
    // Looks for at least one out-of-memory report and does not fix how many there are or what else
    // was reported.
    for (const CapturedMemoryReport& report : reports.GetReports())
        reported |= report.mode == kLogModeOutOfMemoryError;
    EXPECT_TRUE(reported);
}

namespace
{
// The length of lead decides where the string begins: it is stored without padding, so the count
// of name starts at 4 + the number of lead bytes, at whatever alignment that gives.
struct LeadAndString
{
    dynamic_array<uint8_t> lead{kMemSerialization};
    EngineString name{kMemSerialization};
    int32_t after = -1;
    template<class T>
    void Transfer(T& t)
    {
        t.TransferUnaligned(lead, "lead");
        t.Transfer(name, "name");
        t.Transfer(after, "after");
    }
};
}

TEST(StreamReadTransfer, StringsAroundABlockEndReadWhole)
{
    // The count or the characters straddling the end of the first block, ending exactly there,
    // or starting in the next one; inline and heap lengths, into a string that already has
    // heap storage and into one that has not.
    const size_t lengths[] = {0, 1, 3, 15, 16, 40};
    for (size_t length : lengths)
    {
        // The two counts take 8 bytes, so the characters first end at 253, three bytes before the
        // block end at 256, and move on by one byte each time. For 40 characters the lead runs
        // from 205: at 208 they end exactly at 256, from 249 to 251 the count itself straddles the
        // end, and from 252 it starts in the next block.
        for (size_t leadBytes = 256 - 8 - length - 3; leadBytes <= 254; ++leadBytes)
        {
            LeadAndString written;
            written.lead.resize_initialized(leadBytes, 7);
            std::string text;
            for (size_t i = 0; i < length; ++i)
                text.push_back(char('a' + i % 26));
            written.name = EngineString(text.c_str(), kMemSerialization);
            written.after = 0x1234;
            const std::vector<uint8_t> bytes = WriteValue(written);
            // The string read into starts either without characters or with a long text, because
            // storing into existing heap storage and making new storage are different paths. None
            // of the longer previous text may remain.
            for (const char* before : {"", "a previous name longer than forty-one characters"})
            {
                LeadAndString read;
                read.name = EngineString(before, kMemSerialization);
                LogTestCapture capture;
                EXPECT_EQ(bytes.size(), ReadValue(read, bytes)) << length << " after " << leadBytes;
                EXPECT_EQ(text, std::string(read.name.c_str(), read.name.size())) << length << " after " << leadBytes;
                EXPECT_EQ(0x1234, read.after) << length << " after " << leadBytes;
                // A value that crosses a block end is ordinary data, so a correct result with a
                // corruption message would still be a failure.
                EXPECT_TRUE(capture.listened.empty()) << length << " after " << leadBytes;
            }
        }
    }
}

namespace
{
// Places an array of T at any offset, with an int behind it to show whether the array's padding
// was right. The four bytes of after are all different, so an order left unreversed is visible.
template<class T>
struct LeadAndValues
{
    dynamic_array<uint8_t> lead;
    dynamic_array<T> values;
    int32_t after = 0x01020304;
    template<class TransferFunction>
    void Transfer(TransferFunction& t)
    {
        t.TransferUnaligned(lead, "lead");
        t.Transfer(values, "values");
        t.Transfer(after, "after");
    }
};

// The swapped writer's bytes are the native writer's with every count and element reversed, for
// runs that start, end or have an element straddling anywhere around the first block end.
template<class T>
void ExpectSwappedArraysReverseEveryElement()
{
    // From one element to a run over several blocks: 200 doubles are 1600 bytes, more than six
    // blocks of 256.
    for (size_t count : {size_t(1), size_t(3), size_t(70), size_t(200)})
    {
        // The count of values starts at 4 + leadBytes, so it runs from 240 to 260, and the
        // elements start from 244 to 264. The starts thus lie before, at and after the block end
        // at 256, at every alignment.
        for (size_t leadBytes = 236; leadBytes <= 256; ++leadBytes)
        {
            LeadAndValues<T> written;
            written.lead.resize_initialized(leadBytes, 9);
            // Neighbouring elements differ, so a run that was reversed as a whole, and not element
            // by element, cannot compare equal.
            for (size_t i = 0; i < count; ++i)
                written.values.push_back(T(i * 3 + 1));
            const std::vector<uint8_t> native = WriteValue(written);
            const std::vector<uint8_t> swapped = WriteValue<StreamWriteTransferSwapped>(written);
            ASSERT_EQ(native.size(), swapped.size());
            // Lead count and bytes, values count, values, padding, the int after.
            std::vector<size_t> widths = {4};
            widths.insert(widths.end(), leadBytes, 1);
            widths.push_back(4);
            widths.insert(widths.end(), count, sizeof(T));
            // The padding after the values. Three UInt16 after 236 lead bytes end at 8 + 236 + 6 =
            // 250, which is 2 past a multiple of 4, so (4 - 2) % 4 gives 2 bytes. The outer
            // remainder turns the 4 of an aligned end into 0.
            widths.insert(widths.end(), (4 - (8 + leadBytes + count * sizeof(T)) % 4) % 4, 1);
            widths.push_back(4);
            size_t at = 0;
            // Goes through both results one stored value at a time and compares the bytes of each
            // in opposite directions. A width of 1 compares a byte with itself, as lead bytes and
            // padding are the same in both orders.
            for (size_t width : widths)
            {
                for (size_t k = 0; k < width; ++k)
                    ASSERT_EQ(native[at + k], swapped[at + width - 1 - k]) << sizeof(T) << " x " << count << " after " << leadBytes << " at " << at;
                at += width;
            }
            // Shows that the widths cover the whole result, so no bytes at the end went unchecked.
            ASSERT_EQ(native.size(), at);
            LeadAndValues<T> read;
            EXPECT_EQ(swapped.size(), ReadValue<StreamReadTransferSwapped>(read, swapped));
            ASSERT_EQ(count, read.values.size());
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(written.values[i], read.values[i]) << i;
            EXPECT_EQ(written.after, read.after);
        }
    }
}
}

// Element sizes of 2, 4 and 8 bytes are reversed in different ways, and with a lead of any length
// each can straddle a block end at any of its bytes.
TEST(StreamWriteTransferSwapped, ArraysOfValuesReverseEveryElementAroundBlockEnds)
{
    ExpectSwappedArraysReverseEveryElement<uint16_t>();
    ExpectSwappedArraysReverseEveryElement<float>();
    ExpectSwappedArraysReverseEveryElement<double>();
}

TEST(StreamReadTransfer, StringThatCannotGrowPassesOverItsCharactersAndReadsOn)
{
    // The characters in the locked block and straddling its end: both leave the string as it
    // could be made and the next field in place.
    for (size_t leadBytes : {0u, 230u})
    {
        LeadAndString written;
        written.lead.resize_initialized(leadBytes, 7);
        written.name = EngineString(std::string(40, 'k').c_str(), kMemSerialization);
        written.after = 9;
        const std::vector<uint8_t> bytes = WriteValue(written);
        LeadAndString read;
        // lead uses the label that is about to fail. Its storage is made beforehand so that the
        // string is the field that cannot grow, and not the array before it.
        read.lead.reserve(leadBytes);
        MemoryReportCapture reports;
        MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
        const uint32_t end = ReadValue(read, bytes);
        MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
        // The skipped characters count as read: the end is the full size, and after is found
        // behind the string's padding, as if it had been stored.
        EXPECT_EQ(bytes.size(), end) << leadBytes;
        EXPECT_EQ(0u, read.name.size()) << leadBytes;
        EXPECT_EQ(9, read.after) << leadBytes;
    }
}

// The count 1, the key 5, then the string as anywhere else: length 2, two characters and two zero
// bytes. That padding belongs to the string, and the map adds none of its own.
TEST(StreamWriteTransfer, MapIsCountThenKeyValuePairsWithoutAlignment)
{
    One<HashMap<int32_t, EngineString>> written;
    written.value[5] = "ab";
    const std::vector<uint8_t> bytes = WriteValue(written);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0}), bytes);

    One<HashMap<int32_t, EngineString>> read;
    // A read replaces the contents of a map and does not merge into them, so this entry must be
    // gone and the size must be 1.
    read.value[9] = "gone";
    EXPECT_EQ(bytes.size(), ReadValue(read, bytes));
    EXPECT_EQ(1, read.value.size());
    ASSERT_NE(nullptr, read.value.Find(5));
    EXPECT_STREQ("ab", read.value.Find(5)->value.c_str());
}

// Both reads go into the same object, so the second also shows that a stored 0 replaces the true
// left by the first.
TEST(StreamReadTransfer, StoredBoolBytesOtherThanOneReadAsTrue)
{
    One<bool> read;
    EXPECT_EQ(1u, ReadValue(read, {0x02}));
    EXPECT_TRUE(read.value);
    EXPECT_EQ(1u, ReadValue(read, {0x00}));
    EXPECT_FALSE(read.value);
}

namespace
{
// A bool by itself and two in an array, since single values and runs of elements can take
// different paths in the reader. With flags of two elements the layout is 1 + 4 + 2 bytes and one
// of padding.
struct StreamBools
{
    bool flag = true;
    dynamic_array<bool> flags;
    template<class T>
    void Transfer(T& t)
    {
        t.Transfer(flag, "flag");
        t.Transfer(flags, "flags");
    }
};
}

TEST(StreamReadTransfer, StoredBoolBytesReadAsOneOrZeroInBothByteOrdersAloneAndInArrays)
{
    StreamBools stored;
    stored.flags.push_back(true);
    stored.flags.push_back(true);
    const struct
    {
        const char* name;
        bool swapped;
        std::vector<uint8_t> layout;
    } orders[] = {
        {"native", false, WriteValue(stored)},
        {"swapped", true, WriteValue<StreamWriteTransferSwapped>(stored)},
    };
    const uint8_t kStoredBytes[] = {0, 1, 2, 0x7F, 0xFF};
    for (const auto& order : orders)
    {
        for (uint8_t storedByte : kStoredBytes)
        {
            SCOPED_TRACE(testing::Message() << order.name << ", stored byte " << int(storedByte));
            // Every 1 in the written bytes is one of the three bools (the count is 2, padding 0).
            std::vector<uint8_t> bytes = order.layout;
            // Counts the replacements so that the assertion after the loop can confirm the three
            // bools were found. It would fail if the layout brought in another byte of 1, such as
            // a count of one element.
            int replaced = 0;
            for (uint8_t& byte : bytes)
            {
                if (byte == 1)
                {
                    byte = storedByte;
                    ++replaced;
                }
            }
            ASSERT_EQ(3, replaced);
            StreamBools read;
            // Starts as the opposite of what the stored byte means, so a read that leaves the
            // field alone fails for 0 and for the other bytes.
            read.flag = storedByte == 0;
            const uint32_t end = order.swapped ? ReadValue<StreamReadTransferSwapped>(read, bytes) : ReadValue(read, bytes);
            EXPECT_EQ(bytes.size(), end);
            const uint8_t expected = storedByte != 0 ? 1 : 0;
            // Compares a byte value and not a truth value: a stored 0x7F has to arrive as 1. A
            // bool that kept another bit pattern in memory would be undefined behaviour to use.
            EXPECT_EQ(expected, BoolByte(read.flag));
            ASSERT_EQ(2u, read.flags.size());
            // Taken by reference, so that BoolByte is given the element in the array and not a
            // copy made through a bool.
            for (const bool& element : read.flags)
                EXPECT_EQ(expected, BoolByte(element));
        }
    }
}

// Writes the seed corpus of the stream-read fuzz entry (run by hand with KAVRI_FUZZ_CORPUS_DIR).
TEST(StreamReadTransfer, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    StreamFuzzRecord record;
    record.flag = true;
    record.big = -3;
    record.real = 0.25;
    record.text = "seed text";
    record.samples.push_back(1.5f);
    record.switches.push_back(true);
    // The first element stays at its defaults, with an empty list of names, and the second gets
    // one name, so the seeds hold both an empty and a filled nested array.
    record.inners.resize_initialized(2);
    record.inners[1].names.push_back(EngineString("inner"));
    record.table[4] = "four";
    record.reference.SetInstanceID(6);
    record.typeless.bytes.push_back(0x5A);
    record.streaming.path = "archive:/seed.resS";
    const struct
    {
        const char* name;
        // Written as the first byte of the seed file, ahead of the record: 0 for the native order
        // and 1 for the swapped one. The byte is not part of what Transfer stores.
        uint8_t order;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"native", 0, WriteValue(record)},
        {"swapped", 1, WriteValue<StreamWriteTransferSwapped>(record)},
    };
    for (const auto& seed : seeds)
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        // Binary mode keeps bytes of 0x0A from being translated on Windows. An existing seed is
        // replaced, and the folder has to exist, since fopen creates none.
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out) << path;
        fwrite(&seed.order, 1, 1, out);
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
        fclose(out);
    }
}

namespace
{
// Arrays of 1, 4, 2 and 8-byte elements and a string, so that a random length of one moves all
// those after it. The order of Transfer is repeated by hand in StoredPlainArrays, and the two have
// to change together.
struct PlainArrays
{
    dynamic_array<uint8_t> lead{kMemSerialization};
    dynamic_array<float> floats{kMemSerialization};
    dynamic_array<int16_t> shorts{kMemSerialization};
    dynamic_array<double> doubles{kMemSerialization};
    EngineString name{kMemSerialization};
    int32_t after = -1;
    template<class T>
    void Transfer(T& t)
    {
        t.TransferUnaligned(lead, "lead");
        t.Transfer(floats, "floats");
        t.Transfer(shorts, "shorts");
        t.Transfer(doubles, "doubles");
        t.Transfer(name, "name");
        t.Transfer(after, "after");
    }
};

// The stored layout of PlainArrays built byte by byte: each count in four bytes, the elements
// one after another, zero padding to a multiple of 4 after each array and the string.
template<class T>
void AppendStored(std::vector<uint8_t>& out, T value, bool swapped)
{
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    // The native form is the order in memory, as memcpy gives it, and the swapped form takes the
    // same bytes from the last to the first: the int 3 goes from 3, 0, 0, 0 to 0, 0, 0, 3.
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(bytes[swapped ? sizeof(T) - 1 - i : i]);
}
// Pads by the size of out, so out must hold the stream from its very start. A size of 5 grows to
// 8, and a size of 8 stays.
void PadStored(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}
// pad is false for lead, which is stored through TransferUnaligned, and true for arrays stored
// through the plain Transfer. The count is written in the same byte order as the elements.
template<class Array>
void AppendStoredArray(std::vector<uint8_t>& out, const Array& array, bool swapped, bool pad)
{
    AppendStored(out, int32_t(array.size()), swapped);
    for (auto element : array)
        AppendStored(out, element, swapped);
    if (pad)
        PadStored(out);
}
// Builds the expected bytes without the writer or its blocks, which makes it an independent answer
// to compare with.
std::vector<uint8_t> StoredPlainArrays(const PlainArrays& value, bool swapped)
{
    std::vector<uint8_t> out;
    AppendStoredArray(out, value.lead, swapped, false);
    AppendStoredArray(out, value.floats, swapped, true);
    AppendStoredArray(out, value.shorts, swapped, true);
    AppendStoredArray(out, value.doubles, swapped, true);
    AppendStored(out, int32_t(value.name.size()), swapped);
    // Characters are copied in order for both forms, and no terminating zero is stored. Zeros
    // after them come from the padding.
    out.insert(out.end(), value.name.c_str(), value.name.c_str() + value.name.size());
    PadStored(out);
    AppendStored(out, value.after, swapped);
    return out;
}

// The longest float and double arrays and text of random PlainArrays (each length random below).
struct PlainArraysLengths
{
    // These are exclusive limits and must not be 0, because they are used as the divisor of a
    // remainder. A limit of 120 gives 0 to 119 elements.
    uint32_t floats;
    uint32_t doubles;
    uint32_t text;
};

// Random lengths and leads put counts and elements before, across and after block ends; text
// receives the name's characters.
template<class Next>
void FillRandomPlainArrays(PlainArrays& written, std::string& text, Next& next, int round, const PlainArraysLengths& lengths)
{
    // Leads of 0 to 299 bytes move the first count from offset 4 to 303, over the end of the first
    // 256-byte block. written and text must be new, because the values below are appended.
    written.lead.resize_initialized(next(300), uint8_t(round));
    // About one round in four has no floats at all, so that an empty array with a filled one
    // behind it comes up often. n is drawn once, in the loop's initialiser, so the length does not
    // change while the elements draw more numbers.
    for (uint32_t i = 0, n = next(4) == 0 ? 0 : next(lengths.floats); i < n; ++i)
        written.floats.push_back(float(next(1000)) * 0.25f);
    for (uint32_t i = 0, n = next(90); i < n; ++i)
        written.shorts.push_back(int16_t(next(65536)));
    for (uint32_t i = 0, n = next(lengths.doubles); i < n; ++i)
        written.doubles.push_back(double(next(100000)) / 7.0);
    for (uint32_t i = 0, n = next(lengths.text); i < n; ++i)
        text.push_back(char('a' + next(26)));
    written.name = EngineString(text.c_str(), kMemSerialization);
    written.after = int32_t(next(1u << 30));
}

// The form of std::equal with four iterators also compares the lengths, so an array that came back
// shorter or longer is not taken for equal.
void ExpectSamePlainArrays(const PlainArrays& written, const std::string& text, const PlainArrays& read, int round)
{
    EXPECT_TRUE(std::equal(written.lead.begin(), written.lead.end(), read.lead.begin(), read.lead.end())) << "round " << round;
    EXPECT_TRUE(std::equal(written.floats.begin(), written.floats.end(), read.floats.begin(), read.floats.end())) << "round " << round;
    EXPECT_TRUE(std::equal(written.shorts.begin(), written.shorts.end(), read.shorts.begin(), read.shorts.end())) << "round " << round;
    EXPECT_TRUE(std::equal(written.doubles.begin(), written.doubles.end(), read.doubles.begin(), read.doubles.end())) << "round " << round;
    EXPECT_EQ(text, std::string(read.name.c_str(), read.name.size())) << "round " << round;
    EXPECT_EQ(written.after, read.after) << "round " << round;
}

// Each round checks the writer against the layout built by hand, then the reader on the same
// bytes, then the reader on a shortened copy. swapped must agree with the two classes given,
// because it decides the expected bytes.
template<class Writer, class Reader>
void CheckPlainArraysAgainstTheByteByByteLayout(bool swapped)
{
    // Random lengths and leads put counts and elements before, across and after block ends.
    uint32_t seed = 0x5eed1234u;
    const auto next = [&seed](uint32_t range) {
        // Unsigned arithmetic wraps at 32 bits by definition. The lowest bits of such a generator
        // repeat after a few steps, so the shift drops eight of them. What remains has 24 bits, so
        // results stay below 16777216 even for a larger range.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 300; ++round)
    {
        PlainArrays written;
        std::string text;
        FillRandomPlainArrays(written, text, next, round, PlainArraysLengths{120, 40, 50});

        const std::vector<uint8_t> bytes = WriteValue<Writer>(written);
        // Stops the run when the writing is wrong, since reading such bytes back would say nothing
        // about the reader.
        ASSERT_EQ(StoredPlainArrays(written, swapped), bytes) << "round " << round;

        PlainArrays read;
        LogTestCapture capture;
        EXPECT_EQ(bytes.size(), ReadValue<Reader>(read, bytes)) << "round " << round;
        EXPECT_TRUE(capture.listened.empty()) << "round " << round;
        ExpectSamePlainArrays(written, text, read, round);

        // Cut anywhere: the reader reports the corruption and ends with zeroed values.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(next(uint32_t(bytes.size()))));
        PlainArrays truncated;
        LogTestCapture cutCapture;
        ReadValue<Reader>(truncated, cut);
        EXPECT_FALSE(cutCapture.listened.empty()) << "round " << round;
        // The cut is always shorter than the whole, so it takes at least the last byte of after,
        // which is stored last. A value of which some bytes are left still has to become 0, not a
        // mix of them.
        EXPECT_EQ(0, truncated.after) << "round " << round;
    }
}
}

TEST(StreamTransfer, PlainArraysAndStringsMatchTheByteByByteLayoutWhereverTheBlocksEnd)
{
    CheckPlainArraysAgainstTheByteByByteLayout<StreamWriteTransfer, StreamReadTransfer>(false);
    CheckPlainArraysAgainstTheByteByByteLayout<StreamWriteTransferSwapped, StreamReadTransferSwapped>(true);
}

namespace
{
// Does the work of WriteValue with a chosen block size, and also checks what the cache leaves
// behind.
template<class Writer, class T>
std::vector<uint8_t> WriteValueInBlocks(T& value, uint32_t blockSize)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter cache(&bytes, blockSize);
    Writer writer;
    writer.GetCachedWriter().Init(cache);
    value.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting()) << blockSize;
    EXPECT_EQ(bytes.size(), writer.GetCachedWriter().GetPosition()) << blockSize;
    // The vector must end with no spare storage, so blocks added during the writing are trimmed to
    // the bytes in use.
    EXPECT_EQ(bytes.size(), bytes.capacity()) << blockSize;
    // A count other than 0 would mean that a block was locked and not released by the time the
    // writing was complete.
    EXPECT_EQ(0, cache.GetLockCount()) << blockSize;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The reading side of the helper above. The lock count is checked after End, which gives back the
// block the reader was in, and this has to hold for corrupt sources too.
template<class Reader, class T>
uint32_t ReadValueInBlocks(T& value, const std::vector<uint8_t>& source, uint32_t blockSize)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes, blockSize);
    Reader reader;
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    value.Transfer(reader);
    const uint32_t end = reader.GetCachedReader().End();
    EXPECT_EQ(0, cache.GetLockCount()) << blockSize;
    return end;
}

template<class Writer, class Reader>
void CheckPlainArraysInMemoryBlocksOfEverySize(bool swapped)
{
    // {asked, used} block sizes: the writer takes at most its scratch block's size, and a size
    // the cursors cannot align in falls back to the default.
    const uint32_t writerSizes[][2] = {{4, 4}, {12, 12}, {100, 100}, {256, 256}, {4096, 4096}, {0, 256}, {6, 256}, {8192, 256}};
    // The reader keeps 65536 as asked, while the writer's list shows 8192 falling back to 256: the
    // upper limit belongs to the writer.
    const uint32_t readerSizes[][2] = {{4, 4}, {12, 12}, {100, 100}, {256, 256}, {4096, 4096}, {65536, 65536}, {0, 256}, {6, 256}};
    for (const auto& size : writerSizes)
    {
        // Stays empty: the cache is made just to ask which block size it settled on, and is gone
        // at the end of the statement.
        dynamic_array<uint8_t> unused;
        EXPECT_EQ(size[1], MemoryCacheWriter(&unused, size[0]).GetCacheSize()) << size[0];
    }
    for (const auto& size : readerSizes)
    {
        dynamic_array<uint8_t> unused;
        EXPECT_EQ(size[1], MemoryCacheReader(&unused, size[0]).GetCacheSize()) << size[0];
    }
    // The generator of the layout test above, from another seed.
    uint32_t seed = 0x0b10c5e5u;
    const auto next = [&seed](uint32_t range) { return (((seed = seed * 1664525u + 1013904223u)) >> 8) % range; };
    for (int round = 0; round < 120; ++round)
    {
        PlainArrays written;
        std::string text;
        // Long enough to cross 4 KiB blocks inside the arrays and the string.
        FillRandomPlainArrays(written, text, next, round, PlainArraysLengths{700, 600, 5000});
        const std::vector<uint8_t> stored = StoredPlainArrays(written, swapped);

        // Draws a row and takes the asked size, so that sizes which fall back are used for real
        // writing too. The second column serves the checks above.
        const uint32_t writerSize = writerSizes[next(sizeof(writerSizes) / sizeof(writerSizes[0]))][0];
        ASSERT_EQ(stored, WriteValueInBlocks<Writer>(written, writerSize)) << "round " << round << " blocks " << writerSize;

        // Drawn separately from the writer's size: stored bytes carry no trace of the blocks they
        // were written in, so data from 12-byte blocks has to read the same in blocks of 4096.
        const uint32_t readerSize = readerSizes[next(sizeof(readerSizes) / sizeof(readerSizes[0]))][0];
        PlainArrays read;
        LogTestCapture capture;
        EXPECT_EQ(stored.size(), ReadValueInBlocks<Reader>(read, stored, readerSize)) << "round " << round << " blocks " << readerSize;
        EXPECT_TRUE(capture.listened.empty()) << "round " << round;
        ExpectSamePlainArrays(written, text, read, round);

        // Cut anywhere: reported, and the last value zeroed, whatever the block size.
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + long(next(uint32_t(stored.size()))));
        PlainArrays truncated;
        LogTestCapture cutCapture;
        ReadValueInBlocks<Reader>(truncated, cut, readerSize);
        EXPECT_FALSE(cutCapture.listened.empty()) << "round " << round << " blocks " << readerSize;
        EXPECT_EQ(0, truncated.after) << "round " << round;
    }
}
}

// The second seed and the longer arrays matter here: with 4-byte blocks a double always spans two
// blocks, and with 4096 a long text can still cross an end.
TEST(StreamTransfer, MemoryCachesOfAnyBlockSizeKeepTheByteByByteLayout)
{
    CheckPlainArraysInMemoryBlocksOfEverySize<StreamWriteTransfer, StreamReadTransfer>(false);
    CheckPlainArraysInMemoryBlocksOfEverySize<StreamWriteTransferSwapped, StreamReadTransferSwapped>(true);
}

namespace
{
template<class Writer>
void CheckWritingIntoAReusedBuffer(bool swapped)
{
    // The buffer keeps what an earlier writing of other random values left in it (trimmed to
    // those bytes), as a caller that writes again into the same vector hands it over: the stored
    // bytes are those of a fresh buffer and the vector ends trimmed, whichever is the longer.
    uint32_t seed = 0x2e05edu;
    const auto next = [&seed](uint32_t range) { return (((seed = seed * 1664525u + 1013904223u)) >> 8) % range; };
    const uint32_t blockSizes[] = {4, 12, 100, 256, 4096};
    for (const uint32_t blockSize : blockSizes)
    {
        // Declared outside the rounds, so the storage of one round is what the next one writes
        // into. For a new block size it starts afresh.
        dynamic_array<uint8_t> reused(kMemSerialization);
        for (int round = 0; round < 60; ++round)
        {
            PlainArrays written;
            std::string text;
            FillRandomPlainArrays(written, text, next, round, PlainArraysLengths{700, 600, 5000});
            const std::vector<uint8_t> stored = StoredPlainArrays(written, swapped);
            // Empties the vector before it is handed over, so the writing starts at size 0 while
            // the storage is reused.
            reused.clear();
            // The cache and the writer are new in each round, and the vector is all that is
            // carried over. WriteValueInBlocks would not do here, as it makes a vector of its own.
            MemoryCacheWriter cache(&reused, blockSize);
            Writer writer;
            writer.GetCachedWriter().Init(cache);
            written.Transfer(writer);
            ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting()) << "round " << round << " blocks " << blockSize;
            ASSERT_EQ(stored, std::vector<uint8_t>(reused.begin(), reused.end())) << "round " << round << " blocks " << blockSize;
            // Matters most when a round stores less than the one before: the capacity has to
            // shrink to the new size, and old bytes must not follow the new ones.
            EXPECT_EQ(reused.size(), reused.capacity()) << "round " << round << " blocks " << blockSize;
            EXPECT_EQ(0, cache.GetLockCount()) << "round " << round << " blocks " << blockSize;
        }
    }
}
}

TEST(StreamTransfer, WritingIntoAReusedBufferStoresTheBytesOfAFreshOne)
{
    CheckWritingIntoAReusedBuffer<StreamWriteTransfer>(false);
    CheckWritingIntoAReusedBuffer<StreamWriteTransferSwapped>(true);
}

namespace
{
// Records of the shape the stream benchmarks read: plain fields, a string, a float vector, a
// nested struct and a bool, with signalling-NaN bit patterns that must arrive unquieted.
struct CutNested
{
    float x = 0;
    float y = 0;
    float z = 0;
    int16_t layer = 0;
    static const char* GetTypeString() { return "CutNested"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(layer, "layer");
        // Three floats and layer take 14 bytes, so two more are added and the nested struct fills
        // 16.
        transfer.Align();
    }
};

// Its first four fields fill 20 bytes, with time at offset 12 of the record, which is a multiple
// of 4 but not of 8. The name and the samples then vary in length from record to record.
struct CutRecord
{
    int32_t id = 0;
    uint32_t mask = 0;
    float weight = 0;
    double time = 0;
    EngineString name{kMemSerialization};
    dynamic_array<float> samples{kMemSerialization};
    CutNested nested;
    bool enabled = false;
    static const char* GetTypeString() { return "CutRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(time, "time");
        transfer.Transfer(name, "name");
        transfer.Transfer(samples, "samples");
        transfer.Transfer(nested, "nested");
        transfer.Transfer(enabled, "enabled");
        // Adds three bytes after enabled, so the next record starts aligned. At the end of the
        // last record they are bytes without a value, and a cut there loses no field but still has
        // to be reported.
        transfer.Align();
    }
};

// FillCutRecords has a table of names and one of sample counts, and both need an entry for each
// record when this grows.
constexpr int kCutRecordCount = 3;

// Calls the Transfer of each record directly, so the records follow one another without a count
// before them. For the values of FillCutRecords they take 48, 60 and 64 bytes, 172 together.
struct CutRecords
{
    CutRecord records[kCutRecordCount];
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (CutRecord& record : records)
            record.Transfer(transfer);
    }
};

// Copies the bits and converts nothing, so a signalling NaN keeps its pattern. A T smaller than 8
// bytes takes the first bytes in memory, which on a little-endian machine are the low ones. T must
// not be larger than 8 bytes.
template<class T>
T FromBits(uint64_t bits)
{
    T value;
    memcpy(&value, &bits, sizeof(T));
    return value;
}

// Lets floating-point values be compared as bits. With == a NaN differs from itself, and zero
// equals negative zero. The bytes a smaller T does not fill stay 0, so equal values give equal
// results.
template<class T>
uint64_t ToBits(const T& value)
{
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof(T));
    return bits;
}

// What a read of bytes cut short must give, field by field: each value wholly inside the bytes
// as stored; from the first that is not, zeros, empty strings and empty vectors; the position
// left where the failing read began, still aligned by the fields after it.
class CutReadModel
{
public:
    CutReadModel(const std::vector<uint8_t>& bytes, bool swapped) : m_Bytes(bytes), m_Swapped(swapped) {}

    // Takes the types that have no overload below, here CutNested, and goes through their fields
    // with this model as the transfer. For the other types the overloads win, as a plain function
    // is preferred to a template that fits equally well.
    template<class T>
    void Transfer(T& data, const char*)
    {
        data.Transfer(*this);
    }
    void Transfer(int32_t& data, const char*) { Value(data); }
    void Transfer(uint32_t& data, const char*) { Value(data); }
    void Transfer(int16_t& data, const char*) { Value(data); }
    void Transfer(float& data, const char*) { Value(data); }
    void Transfer(double& data, const char*) { Value(data); }
    // Read as a byte and then turned into a bool, so a byte other than 0 or 1 is never copied into
    // one. After a failure the byte is 0 and the result false.
    void Transfer(bool& data, const char*)
    {
        uint8_t byte = 0;
        Value(byte);
        data = byte != 0;
    }
    void Transfer(EngineString& data, const char*)
    {
        int32_t length = 0;
        Value(length);
        // Follows the length check with an empty string, not with the characters that are left.
        // For "abcde" cut after three characters, the length 5 is read, the text becomes empty and
        // the position stays at the first character.
        if (!Fits(length, 1))
            length = 0;
        // Forms no pointer for a length of 0, when the position may already lie beyond the data.
        data.Assign(length != 0 ? reinterpret_cast<const char*>(m_Bytes.data() + m_Position) : "", size_t(length));
        m_Position += size_t(length);
        Align();
    }
    void Transfer(dynamic_array<float>& data, const char*)
    {
        int32_t count = 0;
        Value(count);
        // Once this holds, the bytes of all elements are there, so none of the reads in the loop
        // can fail and the array is either complete or empty.
        if (!Fits(count, sizeof(float)))
            count = 0;
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            float element = 0;
            Value(element);
            data.push_back(element);
        }
        Align();
    }
    // Rounds up to a multiple of 4: 14 becomes 16 and 16 stays. It does not look at the size and
    // goes on after a failure, so the position can pass the end of the data, which Reports then
    // notices.
    void Align() { m_Position = (m_Position + 3) & ~size_t(3); }

    // Whether the reader reports the cut: at the failing read or, all values read, at the end.
    bool Reports() const { return m_Failed || m_Position > m_Bytes.size(); }
    size_t GetPosition() const { return m_Position; }

private:
    // Decides whether count elements lie in the bytes left, and records the failure when they do
    // not. A count of 0 fits anywhere, even with the position past the end. A negative count is a
    // failure.
    bool Fits(int32_t count, size_t elementSize)
    {
        if (m_Failed || count == 0)
            return !m_Failed;
        // The position is compared first, as the subtraction would wrap to a huge number if Align
        // had moved past the end. The product is taken in 64 bits so that a large count cannot
        // overflow into a small one. Three floats with 11 bytes left need 12 and fail.
        if (count > 0 && m_Position <= m_Bytes.size() && uint64_t(count) * elementSize <= m_Bytes.size() - m_Position)
            return true;
        m_Failed = true;
        return false;
    }
    template<class T>
    void Value(T& value)
    {
        // A value is taken whole or not at all. For 4 bytes at position 8 of 10, the result is 0
        // and the position stays 8, with no use made of the two bytes there.
        if (m_Failed || m_Position + sizeof(T) > m_Bytes.size())
        {
            m_Failed = true;
            value = T();
            return;
        }
        // The bytes are put in memory order first and copied as a block, so no arithmetic touches
        // a value that may be a signalling NaN.
        uint8_t bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = m_Bytes[m_Position + (m_Swapped ? sizeof(T) - 1 - i : i)];
        memcpy(&value, bytes, sizeof(T));
        m_Position += sizeof(T);
    }

    // A reference and not a copy, so the vector has to live as long as the model.
    const std::vector<uint8_t>& m_Bytes;
    bool m_Swapped;
    size_t m_Position = 0;
    // Never cleared again: the first failure turns all later values into zeros, even when a
    // smaller one would still fit in the bytes left.
    bool m_Failed = false;
};

void FillCutRecords(CutRecords& records)
{
    // Name lengths that leave every padding after the characters; a signalling NaN in the
    // scalars and the nested struct, read through the out-of-line path in 4-byte blocks.
    const char* const names[kCutRecordCount] = {"", "abcde", "xy"};
    const int sampleCounts[kCutRecordCount] = {0, 1, 3};
    for (int i = 0; i < kCutRecordCount; ++i)
    {
        CutRecord& record = records.records[i];
        record.id = 0x01020304 * (i + 1);
        record.mask = 0xF0E0D0C0u - uint32_t(i);
        // A signalling NaN has all exponent bits set, the top fraction bit clear and some other
        // fraction bit set. Quieting would turn 0x7FA00001 into 0x7FE00001, which the comparison
        // of bits shows. Adding i gives each record its own pattern.
        record.weight = FromBits<float>(0x7FA00001u + uint32_t(i));
        record.time = FromBits<double>(0x7FF4000000000001ull + uint64_t(i));
        // Five characters need three bytes of padding and two need two, while the empty name is
        // followed directly by the count of samples.
        record.name = EngineString(names[i], kMemSerialization);
        for (int s = 0; s < sampleCounts[i]; ++s)
            record.samples.push_back(float(s) + 0.5f);
        record.nested.x = FromBits<float>(0xFF800003u);
        record.nested.y = -1.25f * float(i + 1);
        record.nested.z = 1e30f;
        record.nested.layer = int16_t(-3 - i);
        record.enabled = i != 1;
    }
}

// What the reading found before the cut lies in targets that held other values: every field is
// written.
void FillStaleCutRecords(CutRecords& records)
{
    for (CutRecord& record : records.records)
    {
        record.id = -7;
        record.mask = 7;
        record.weight = 7.0f;
        record.time = 7.0;
        record.name = EngineString("stale", kMemSerialization);
        record.samples.clear();
        // Two old samples lie between the counts to be read, which are 0, 1 and 3, so some reads
        // have to shrink the array and one has to grow it.
        record.samples.push_back(7.0f);
        record.samples.push_back(8.0f);
        record.nested = CutNested{7.0f, 7.0f, 7.0f, 7};
        record.enabled = true;
    }
}

// Floating-point fields are compared by ToBits because several hold NaNs. If the sample counts
// differ, the assertion leaves this helper before the nested fields, so a failure there can hide
// others.
void ExpectSameCutRecord(const CutRecord& expected, const CutRecord& read, const std::string& where)
{
    EXPECT_EQ(expected.id, read.id) << where;
    EXPECT_EQ(expected.mask, read.mask) << where;
    EXPECT_EQ(ToBits(expected.weight), ToBits(read.weight)) << where;
    EXPECT_EQ(ToBits(expected.time), ToBits(read.time)) << where;
    EXPECT_EQ(std::string(expected.name.c_str(), expected.name.size()), std::string(read.name.c_str(), read.name.size())) << where;
    ASSERT_EQ(expected.samples.size(), read.samples.size()) << where;
    for (size_t s = 0; s < expected.samples.size(); ++s)
        EXPECT_EQ(ToBits(expected.samples[s]), ToBits(read.samples[s])) << where << " sample " << s;
    EXPECT_EQ(ToBits(expected.nested.x), ToBits(read.nested.x)) << where;
    EXPECT_EQ(ToBits(expected.nested.y), ToBits(read.nested.y)) << where;
    EXPECT_EQ(ToBits(expected.nested.z), ToBits(read.nested.z)) << where;
    EXPECT_EQ(expected.nested.layer, read.nested.layer) << where;
    EXPECT_EQ(expected.enabled, read.enabled) << where;
}

// The model works out once what a prefix of the bytes must give, and then the reader has to agree
// with it for each block size, in values, position and messages.
template<class Writer, class Reader>
void CheckRecordsCutAtEveryByte(bool swapped)
{
    CutRecords written;
    FillCutRecords(written);
    const std::vector<uint8_t> bytes = WriteValue<Writer>(written);
    // Block sizes that put values at, across and away from block ends, and one block for all; the
    // odd sizes put a string's length within its last bytes of a block read through a window.
    const uint32_t blockSizes[] = {4, 12, 13, 14, 15, 20, 21, 22, 23, 100, 65536};
    // Goes from no bytes at all up to and including the full size. The last pass is the intact
    // data, which has to give the written records and no message.
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
    {
        const std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + long(cut));
        CutRecords expected;
        FillStaleCutRecords(expected);
        CutReadModel model(kept, swapped);
        expected.Transfer(model);
        // Any missing byte has to be noticed. With 172 bytes the last enabled lies at 168: a cut
        // at 169 keeps it and loses padding alone, yet Align moves the position to 172, past the
        // 169 bytes there.
        ASSERT_EQ(cut < bytes.size(), model.Reports()) << cut;
        // One failure gives two messages, for the data and for the range, which end at the same
        // byte here. The many reads that follow it must add none.
        const std::vector<std::string> expectedReports =
            model.Reports() ? std::vector<std::string>{kMemoryCorrupted, kMemoryCorrupted} : std::vector<std::string>{};
        for (const uint32_t blockSize : blockSizes)
        {
            const std::string where = "cut " + std::to_string(cut) + " blocks " + std::to_string(blockSize);
            CutRecords read;
            FillStaleCutRecords(read);
            LogTestCapture capture;
            // The position is part of the result: after a failure the fields move it by alignment
            // alone, whatever the block size.
            EXPECT_EQ(model.GetPosition(), ReadValueInBlocks<Reader>(read, kept, blockSize)) << where;
            EXPECT_EQ(expectedReports, Reported(capture)) << where;
            for (int i = 0; i < kCutRecordCount; ++i)
                ExpectSameCutRecord(expected.records[i], read.records[i], where + " record " + std::to_string(i));
        }
    }
}
}

// A string whose length lies in the last bytes of a block, read through a range that ends before
// the bytes do: whatever the block size, the characters past the range are not read, the string
// stops where the general path stops it, and the read reports.
template<class Reader>
void CheckStringLengthNearABlockEndInAShortRange(bool swapped)
{
    // Moves the length over 40 offsets, so for the smaller block sizes it falls at, before and
    // across block ends, aligned and unaligned.
    for (uint32_t lengthAt = 0; lengthAt < 40; ++lengthAt)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        // Filled with the letter x well past the range. A reader that went beyond its range would
        // find more valid characters there, and the longer text would give it away. The furthest
        // string would end at 39 + 4 + 24 = 67, inside the 96 bytes.
        bytes.resize_initialized(96, uint8_t(0x78));
        const int32_t length = 24;
        const int32_t stored = swapped ? SwapBytes(length) : length;
        memcpy(bytes.data() + lengthAt, &stored, sizeof(stored));
        // Leaves 10 bytes after the length for a string that claims 24. The data itself goes on,
        // so it is the range and not the vector that has to stop the read.
        const uint32_t rangeEnd = lengthAt + 4 + 10;
        std::vector<std::string> texts;
        std::vector<uint32_t> ends;
        std::vector<size_t> reportCounts;
        for (const uint32_t blockSize : {4u, 8u, 12u, 13u, 16u, 20u, 256u})
        {
            MemoryCacheReader cache(&bytes, blockSize);
            Reader reader;
            reader.GetCachedReader().Init(cache, 0, rangeEnd);
            // Starts the read right at the length, while the range still begins at 0, so the
            // reader's block is the one that contains this offset.
            reader.GetCachedReader().SetAbsolutePosition(lengthAt);
            EngineString text(kMemSerialization);
            LogTestCapture capture;
            reader.TransferString(text);
            texts.push_back(std::string(text.c_str(), text.size()));
            ends.push_back(reader.GetCachedReader().End());
            reportCounts.push_back(capture.listened.size());
            EXPECT_EQ(0, cache.GetLockCount()) << lengthAt << " blocks " << blockSize;
        }
        // The first case, with blocks of 4 bytes, is the reference. The larger sizes may take a
        // quicker way through a block but must give the same text, end and number of messages.
        for (size_t i = 1; i < texts.size(); ++i)
        {
            EXPECT_EQ(texts[0], texts[i]) << "length at " << lengthAt << ", block size case " << i;
            EXPECT_EQ(ends[0], ends[i]) << "length at " << lengthAt << ", block size case " << i;
            EXPECT_EQ(reportCounts[0], reportCounts[i]) << "length at " << lengthAt << ", block size case " << i;
        }
        // Says just that the full 24 characters were not delivered. How many were is left open
        // here, and the comparison above makes it the same for all block sizes.
        EXPECT_LT(texts[0].size(), size_t(length)) << lengthAt;
        EXPECT_NE(0u, reportCounts[0]) << lengthAt;
    }
}

TEST(StreamReadTransfer, AStringLengthNearABlockEndNeverReadsPastTheRange)
{
    CheckStringLengthNearABlockEndInAShortRange<StreamReadTransfer>(false);
    CheckStringLengthNearABlockEndInAShortRange<StreamReadTransferSwapped>(true);
}

// Runs in both byte orders, since swapped values are put together differently and could fail at
// another place of a cut value.
TEST(StreamReadTransfer, RecordsCutAtEveryByteKeepWhatLiesBeforeTheCutAndZeroTheRest)
{
    CheckRecordsCutAtEveryByte<StreamWriteTransfer, StreamReadTransfer>(false);
    CheckRecordsCutAtEveryByte<StreamWriteTransferSwapped, StreamReadTransferSwapped>(true);
}
