/*
 * Checks the stored bytes, type trees and reads of curves and gradients against streams built by
 * hand. Small holder types put the value under a root; the value is written, the bytes are
 * compared, patched or reordered, and a fresh holder reads them back, either straight from the
 * stream or by field names through a type tree. Byte order is covered by reversing the multi-byte
 * fields of a little-endian stream, so those helpers depend on the exact field layout. A second
 * set of types writes the older packed gradient, which the current gradient then reads through the
 * older tree.
 */
#include "Runtime/Serialization/CurveSerializeTraits.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Supplies the root object, so the curve is an ordinary named field beneath it and lands at node
// index 1 of a built tree, where the version checks look for it.
struct CurveHolder
{
    AnimationCurve curve;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }
};

struct GradientHolder
{
    Gradient gradient;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "gradient");
    }
};

// Appends the low byte first whatever the host's byte order, so 0x7FFFFFFF becomes FF FF FF 7F.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

// Copies the bits rather than converting the number: 1.0f gives 0x3F800000, not 1.
uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Reverses each 4-byte word of bytes from start to end (every field of a curve is 4 bytes).
std::vector<uint8_t> SwapWords(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i + 4));
    return bytes;
}

// A gradient's stream in the other byte order: 32 floats, 16 times, the mode; the counts are bytes.
std::vector<uint8_t> SwapGradientBytes(std::vector<uint8_t> bytes)
{
    // The offsets follow the write order: eight keys of four floats end at 128, sixteen two-byte
    // times end at 160, and the mode ends at 164. The counts at 164 and 165 and the two padding
    // bytes stay put. The input must hold at least 164 bytes.
    for (size_t i = 0; i < 128; i += 4)
        std::reverse(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i + 4));
    for (size_t i = 128; i < 160; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    std::reverse(bytes.begin() + 160, bytes.begin() + 164);
    return bytes;
}

std::string DumpTree(const TypeTree& tree)
{
    EngineString text;
    DumpTypeTreeText(tree.Root(), 0, text);
    return text.c_str();
}

// A NaN with its quiet bit clear and a non-zero payload. Arithmetic on it may set the quiet bit,
// giving 0x7FE00001, so an exact match shows that the float travelled as plain bits.
constexpr uint32_t kNaNBits = 0x7FA00001;
} // namespace

TEST(CurveSerializeTraits, CurveStreamsItsKeysThenItsModesInBothByteOrders)
{
    CurveHolder source;
    float nan;
    std::memcpy(&nan, &kNaNBits, 4);
    source.curve.AddKey(Keyframe(0.0f, 1.0f, 0.5f, nan));
    source.curve.AddKey(Keyframe(2.0f, -3.0f, 0.0f, 0.25f));
    source.curve.m_PreInfinity = 1;
    source.curve.m_PostInfinity = 8;
    source.curve.m_RotationOrder = 3;
    std::vector<uint8_t> golden;
    // Twelve words: the key count, two keys as time, value, inSlope and outSlope, then the three
    // modes. The modes differ from each other, so exchanging two of them would fail the
    // comparison.
    for (uint32_t word : {2u, Bits(0.0f), Bits(1.0f), Bits(0.5f), kNaNBits, Bits(2.0f), Bits(-3.0f), Bits(0.0f), Bits(0.25f), 1u, 8u, 3u})
        AppendWord(golden, word);
    EXPECT_EQ(golden, WriteThroughTransfer(source));

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        CurveHolder copy;
        // A stale cache must not survive the read.
        copy.curve.AddKey(Keyframe(5.0f, 5.0f));
        copy.curve.Evaluate(5.0f);
        if (swapped)
            ReadThroughTransfer<StreamReadTransferSwapped>(copy, SwapWords(golden));
        else
            ReadThroughTransfer(copy, golden);
        // Stops here on a wrong count, because the comparison below reads two whole keys from both
        // arrays.
        ASSERT_EQ(2, copy.curve.GetKeyCount());
        // Compared as bytes because the first key holds a NaN, which is unequal even to itself.
        EXPECT_EQ(0, std::memcmp(source.curve.GetKeys().data(), copy.curve.GetKeys().data(), 2 * sizeof(Keyframe)));
        EXPECT_EQ(1, copy.curve.m_PreInfinity);
        EXPECT_EQ(8, copy.curve.m_PostInfinity);
        EXPECT_EQ(3, copy.curve.m_RotationOrder);
        // Evaluates past the cache on purpose: a cached evaluation here could refill the cache
        // before the next line checks that the read emptied it. Infinity is the time an emptied
        // cache holds.
        EXPECT_EQ(-3.0f, copy.curve.EvaluateWithoutCache(2.0f));
        EXPECT_EQ(__builtin_inff(), copy.curve.m_Cache.time);
    }

    // A curve without keys is its count and its three modes: 16 bytes.
    CurveHolder empty;
    const std::vector<uint8_t> emptyBytes = WriteThroughTransfer(empty);
    EXPECT_EQ(16u, emptyBytes.size());
    std::vector<uint8_t> expected;
    // The modes are taken from the default curve itself, so this pins the layout and not the
    // default values.
    for (uint32_t word : {0u, uint32_t(empty.curve.m_PreInfinity), uint32_t(empty.curve.m_PostInfinity), uint32_t(empty.curve.m_RotationOrder)})
        AppendWord(expected, word);
    EXPECT_EQ(expected, emptyBytes);
}

// A count of 0x7FFFFFFF at 16 bytes a key asks for nearly 32 GiB while only 12 bytes follow it.
// The read must end with an empty curve instead of trusting the count.
TEST(CurveSerializeTraits, CorruptKeyCountReadsNoKeysAndNeverOverruns)
{
    LogTestCapture quiet;
    std::vector<uint8_t> bytes;
    for (uint32_t word : {0x7FFFFFFFu, 1u, 2u, 3u})
        AppendWord(bytes, word);
    CurveHolder copy;
    ReadThroughTransfer(copy, bytes);
    EXPECT_EQ(0, copy.curve.GetKeyCount());
    // Tries each shorter length from 0 to 15. Below four bytes the count itself is cut off; from
    // four on it is whole but still far larger than what follows.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        CurveHolder truncated;
        ReadThroughTransfer(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(length)));
        EXPECT_EQ(0, truncated.curve.GetKeyCount());
    }
}

TEST(CurveSerializeTraits, CurveTypeTreeAndItsReadKeepWhatIsNotStored)
{
    CurveHolder source;
    source.curve.AddKey(Keyframe(1.0f, 2.0f, 3.0f, 4.0f));
    source.curve.m_PreInfinity = 1;
    TypeTree tree(kMemTempAlloc);
    // Builds the tree from the same Transfer that writes the data, so its nodes describe those
    // bytes in order.
    BuildTypeTreeOf(tree, source, "Base");
    const std::string dump = DumpTree(tree);
    EXPECT_EQ("Base Type:Holder ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
              "\tcurve Type:AnimationCurve ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
              "\t\tm_Curve Type:vector ByteSize:-1 MetaFlag:32768 (node index: 2)\n"
              "\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16384 IsArray (node index: 3)\n"
              "\t\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 4)\n"
              "\t\t\t\tdata Type:Keyframe ByteSize:16 MetaFlag:0 (node index: 5)\n"
              "\t\t\t\t\ttime Type:float ByteSize:4 MetaFlag:0 (node index: 6)\n"
              "\t\t\t\t\tvalue Type:float ByteSize:4 MetaFlag:0 (node index: 7)\n"
              "\t\t\t\t\tinSlope Type:float ByteSize:4 MetaFlag:0 (node index: 8)\n"
              "\t\t\t\t\toutSlope Type:float ByteSize:4 MetaFlag:0 (node index: 9)\n"
              "\t\tm_PreInfinity Type:int ByteSize:4 MetaFlag:0 (node index: 10)\n"
              "\t\tm_PostInfinity Type:int ByteSize:4 MetaFlag:0 (node index: 11)\n"
              "\t\tm_RotationOrder Type:int ByteSize:4 MetaFlag:0 (node index: 12)\n",
        dump);
    // The curve and each key are version 2.
    EXPECT_EQ(2, tree.GetNodes()[1].m_Version);
    EXPECT_EQ(2, tree.GetNodes()[5].m_Version);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(source);

    CurveHolder copy;
    ReadThroughTypeTree(copy, tree, "Base", bytes);
    ASSERT_EQ(1, copy.curve.GetKeyCount());
    EXPECT_EQ(4.0f, copy.curve.GetKey(0).outSlope);
    EXPECT_EQ(1, copy.curve.m_PreInfinity);

    // Without "m_PreInfinity" stored, the previous mode stays.
    for (uint32_t position = 0; position < tree.GetNodes().size(); ++position)
        if (std::string(tree.GetString(tree.GetNodes()[position].m_NameOffset)) == "m_PreInfinity")
            tree.SetNodeName(TypeTreeIterator{&tree, position}, "gone");
    // Renaming a node leaves the layout alone, so the same bytes still fit the tree. The stored
    // value is 1 and the holder starts at 4, so a result of 4 shows that the field was neither
    // read by position nor reset.
    CurveHolder kept;
    kept.curve.m_PreInfinity = 4;
    ReadThroughTypeTree(kept, tree, "Base", bytes);
    EXPECT_EQ(4, kept.curve.m_PreInfinity);
    // The key still arrives, so one field that finds no match does not spoil the rest of the read.
    EXPECT_EQ(1, kept.curve.GetKeyCount());
}

TEST(CurveSerializeTraits, GradientStreamsItsKeysTimesAndCountsIn168Bytes)
{
    // Three colour keys and two alpha keys, so exchanged counts would show.
    GradientHolder source;
    const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    source.gradient.SetKeys(colors, 3, alphas, 2);
    source.gradient.m_Mode = kGradientModeFixed;
    const std::vector<uint8_t> bytes = WriteThroughTransfer(source);
    ASSERT_EQ(168u, bytes.size());
    std::vector<uint8_t> expected;
    // Unused slots are streamed too: eight keys are written whatever the counts say, which keeps
    // the size fixed.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        for (float component : {source.gradient.m_Keys[i].r, source.gradient.m_Keys[i].g, source.gradient.m_Keys[i].b, source.gradient.m_Keys[i].a})
            AppendWord(expected, Bits(component));
    for (const uint16_t* times : {source.gradient.m_ColorTimes, source.gradient.m_AlphaTimes})
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            expected.push_back(uint8_t(times[i]));
            expected.push_back(uint8_t(times[i] >> 8));
        }
    AppendWord(expected, 1);
    // The two one-byte counts end at 166, and aligning adds two zero bytes to reach 168.
    expected.insert(expected.end(), {3, 2, 0, 0});
    EXPECT_EQ(expected, bytes);

    // The swapped reader over the same data in the other byte order.
    GradientHolder copy;
    ReadThroughTransfer<StreamReadTransferSwapped>(copy, SwapGradientBytes(bytes));
    EXPECT_EQ(0, std::memcmp(&source.gradient.m_Keys, &copy.gradient.m_Keys, sizeof(copy.gradient.m_Keys)));
    EXPECT_EQ(0, std::memcmp(source.gradient.m_ColorTimes, copy.gradient.m_ColorTimes, sizeof(copy.gradient.m_ColorTimes)));
    EXPECT_EQ(0, std::memcmp(source.gradient.m_AlphaTimes, copy.gradient.m_AlphaTimes, sizeof(copy.gradient.m_AlphaTimes)));
    EXPECT_EQ(kGradientModeFixed, copy.gradient.m_Mode);
    EXPECT_EQ(3, copy.gradient.m_NumColorKeys);
    EXPECT_EQ(2, copy.gradient.m_NumAlphaKeys);

    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, source, "Base");
    const std::string dump = DumpTree(tree);
    for (const char* name : {"key0 Type:ColorRGBA", "key7 Type:ColorRGBA", "ctime0 Type:UInt16", "atime7 Type:UInt16", "m_Mode Type:int", "m_NumColorKeys Type:UInt8",
             "m_NumAlphaKeys Type:UInt8"})
        EXPECT_NE(std::string::npos, dump.find(name)) << name << "\n" << dump;
    GradientHolder treeCopy;
    ReadThroughTypeTree(treeCopy, tree, "Base", bytes);
    EXPECT_EQ(0, std::memcmp(&source.gradient.m_Keys, &treeCopy.gradient.m_Keys, sizeof(treeCopy.gradient.m_Keys)));
    EXPECT_EQ(3, treeCopy.gradient.m_NumColorKeys);
}

TEST(CurveSerializeTraits, ReadGradientsHoldBetweenTwoAndEightKeys)
{
    GradientHolder source;
    // Four different components, each exact in binary, so the copies checked below can be compared
    // with plain equality and a mixed-up channel is noticed.
    source.gradient.m_Keys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f);
    // The counts are patched in the stream, at offsets 164 and 165, so the values reach the reader
    // exactly as stored.
    std::vector<uint8_t> bytes = WriteThroughTransfer(source);
    // One colour key and one alpha key: each is completed by a second at the end.
    bytes[164] = 1;
    bytes[165] = 1;
    GradientHolder one;
    ReadThroughTransfer<StreamReadTransferSwapped>(one, SwapGradientBytes(bytes));
    EXPECT_EQ(2, one.gradient.m_NumColorKeys);
    EXPECT_EQ(2, one.gradient.m_NumAlphaKeys);
    EXPECT_EQ(0, one.gradient.m_ColorTimes[0]);
    // Times are 16-bit fractions of the gradient's length, so 65535 is its end.
    EXPECT_EQ(65535, one.gradient.m_ColorTimes[1]);
    EXPECT_EQ(65535, one.gradient.m_AlphaTimes[1]);
    // The added key repeats the first one's colour and, from the alpha side, its alpha, so a
    // one-key gradient stays constant along its length.
    EXPECT_EQ(0.25f, one.gradient.m_Keys[1].r);
    EXPECT_EQ(0.5f, one.gradient.m_Keys[1].g);
    EXPECT_EQ(0.75f, one.gradient.m_Keys[1].b);
    EXPECT_EQ(0.125f, one.gradient.m_Keys[1].a);

    // Counts past the eight slots are held to eight.
    bytes[164] = 200;
    // One count far past the limit and one just past it, so both a large excess and the boundary
    // are covered.
    bytes[165] = 9;
    GradientHolder many;
    ReadThroughTransfer(many, bytes);
    EXPECT_EQ(Gradient::kMaxKeys, many.gradient.m_NumColorKeys);
    EXPECT_EQ(Gradient::kMaxKeys, many.gradient.m_NumAlphaKeys);
}

namespace
{
// The older stored gradient: version 1, each key one packed "rgba" word.
struct PackedKey
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// Uses the type name, field names and order of the current gradient, so a read matches them by
// name; only the version and the form of the keys differ.
struct OldGradient
{
    PackedKey keys[8];
    uint16_t ctimes[8] = {};
    uint16_t atimes[8] = {};
    int32_t mode = 0;
    uint8_t numColorKeys = 2;
    uint8_t numAlphaKeys = 2;
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kC[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kA[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        // This version is what makes the current gradient try the packed form of each key when it
        // reads through this tree.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], kKeys[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(ctimes[i], kC[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(atimes[i], kA[i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(numColorKeys, "m_NumColorKeys");
        transfer.Transfer(numAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
    }
};

struct OldGradientHolder
{
    OldGradient gradient;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "gradient");
    }
};
} // namespace

TEST(CurveSerializeTraits, VersionOneGradientsReadPackedKeysInBothByteOrders)
{
    OldGradientHolder old;
    // Bytes in stored order: red, green, blue, alpha.
    old.gradient.keys[0].rgba = 255u | (128u << 8) | (0u << 16) | (255u << 24);
    // Stored as the bytes 00 33 66 00, so green reads as 51/255 and blue as 102/255.
    old.gradient.keys[1].rgba = 0u | (51u << 8) | (102u << 16) | (0u << 24);
    old.gradient.ctimes[1] = 65535;
    // Its two bytes differ, so a missed swap would read 0x3412; 65535 looks the same either way
    // round.
    old.gradient.atimes[1] = 0x1234;
    old.gradient.mode = 1;
    // A stored count past the eight slots, held to eight as the float form is.
    old.gradient.numColorKeys = 250;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, old, "Base");
    EXPECT_EQ(1, tree.GetNodes()[1].m_Version);
    const std::vector<uint8_t> little = WriteThroughTransfer(old);
    // Checked first because the reordering below uses fixed offsets: keys to 32, times to 64, mode
    // to 68, then two counts and two padding bytes.
    ASSERT_EQ(8u * 4 + 32 + 4 + 4, little.size());
    // Big-endian data: the key words keep their byte order, times and mode are reversed.
    std::vector<uint8_t> big = little;
    for (size_t i = 32; i < 64; i += 2)
        std::swap(big[i], big[i + 1]);
    std::reverse(big.begin() + 64, big.begin() + 68);

    const struct
    {
        const std::vector<uint8_t>* bytes;
        uint32_t flags;
    } cases[] = {{&little, 0}, {&big, kSwapEndianOption}};
    for (const auto& c : cases)
    {
        GradientHolder read;
        // Both byte orders share one tree; only the flag tells the reader to swap. The expected
        // values are the same for both, so swapping a packed key would exchange red with alpha and
        // green with blue and fail in the second case.
        ReadThroughTypeTree(read, tree, "Base", *c.bytes, c.flags);
        const Gradient& g = read.gradient;
        EXPECT_EQ(1.0f, g.m_Keys[0].r) << c.flags;
        EXPECT_EQ(128.0f / 255.0f, g.m_Keys[0].g);
        EXPECT_EQ(0.0f, g.m_Keys[0].b);
        EXPECT_EQ(1.0f, g.m_Keys[0].a);
        EXPECT_EQ(51.0f / 255.0f, g.m_Keys[1].g);
        EXPECT_EQ(102.0f / 255.0f, g.m_Keys[1].b);
        EXPECT_EQ(65535, g.m_ColorTimes[1]);
        EXPECT_EQ(0x1234, g.m_AlphaTimes[1]);
        EXPECT_EQ(1, g.m_Mode);
        // The stored 250 is cut to eight after the fields are read, so packed keys pass through
        // the same limit as float keys.
        EXPECT_EQ(Gradient::kMaxKeys, g.m_NumColorKeys);
        EXPECT_EQ(2, g.m_NumAlphaKeys);
    }

    // The current form through its own tree is version 2 and is not read as packed.
    GradientHolder current;
    current.gradient.m_Keys[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    TypeTree currentTree(kMemTempAlloc);
    BuildTypeTreeOf(currentTree, current, "Base");
    EXPECT_EQ(2, currentTree.GetNodes()[1].m_Version);
    GradientHolder copy;
    ReadThroughTypeTree(copy, currentTree, "Base", WriteThroughTransfer(current));
    // 0.3 times 255 is 76.5, which no single byte can hold, so an exact match shows the key was
    // read as floats.
    EXPECT_EQ(0.3f, copy.gradient.m_Keys[0].b);
}
