// Tests of the JSON writer: field encodings, the node stack and the compact and pretty text.
#include "Modules/JSONSerialize/JsonWriter.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Drives JsonWriter through its field visits, node stack and root selection, then checks the text
// that ToString or WriteToStream gives. Each test builds its own writer, so no document state
// passes from one to the next. Text is compared whole, which makes member order, spacing and
// number spelling part of what is fixed here. Tests that provoke an error message set up a
// LogTestCapture first and read the message back from it.
std::string Compact(const JsonWriter& writer)
{
    EngineString text;
    writer.ToString(text, false);
    return std::string(text.c_str(), text.size());
}

std::string Pretty(const JsonWriter& writer)
{
    EngineString text;
    writer.ToString(text, true);
    return std::string(text.c_str(), text.size());
}

// A new writer per call keeps the result to the single member "v", so 0.5 gives {"v":0.5}.
std::string DoubleText(double value)
{
    JsonWriter writer(0);
    writer.TransferDouble(value, "v");
    return Compact(writer);
}
}

// The root is an object before any field is visited, and with no members the pretty form adds no
// line break.
TEST(JsonWriter, EmptyRootWritesEmptyBracesInBothForms)
{
    JsonWriter writer(0);
    EXPECT_EQ("{}", Compact(writer));
    EXPECT_EQ("{}", Pretty(writer));
}

TEST(JsonWriter, ScalarFieldsBecomeMembersInVisitingOrder)
{
    // The values sit at or near the edges of their types: 4000000000 does not fit a signed 32-bit
    // integer, and 18446744073709551615 would lose digits if it passed through a double.
    JsonWriter writer(0);
    int32_t i = -5;
    uint32_t u = 4000000000u;
    int16_t s16 = -300;
    uint16_t u16 = 65535;
    int8_t s8 = -128;
    uint8_t u8 = 200;
    bool b = true;
    int64_t s64 = -9000000000LL;
    uint64_t u64 = 18446744073709551615ULL;
    // Quote, backslash, newline and the control byte 1 are escaped, while the slash is written as
    // it is.
    EngineString text("a\"b\\c/d\n\x01");
    writer.TransferInt(i, "i");
    writer.TransferUInt32(u, "u");
    writer.TransferSInt16(s16, "s16");
    writer.TransferUInt16(u16, "u16");
    writer.TransferSInt8(s8, "s8");
    writer.TransferUInt8(u8, "u8");
    writer.TransferBool(b, "b");
    writer.TransferSInt64(s64, "s64");
    writer.TransferUInt64(u64, "u64");
    writer.TransferString(text, "t");
    EXPECT_EQ("{\"i\":-5,\"u\":4000000000,\"s16\":-300,\"u16\":65535,\"s8\":-128,\"u8\":200,\"b\":true,"
              "\"s64\":-9000000000,\"u64\":18446744073709551615,\"t\":\"a\\\"b\\\\c/d\\n\\u0001\"}",
        Compact(writer));
}

TEST(JsonWriter, StringEscapes)
{
    struct Case
    {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"\b\t\n\f\r", "{\"s\":\"\\b\\t\\n\\f\\r\"}"},
        {"\x1f\x7f", "{\"s\":\"\\u001F\x7f\"}"},
        {"\xc3\xa9/", "{\"s\":\"\xc3\xa9/\"}"},
        {"q\"b\\", "{\"s\":\"q\\\"b\\\\\"}"},
    };
    for (const Case& c : cases)
    {
        JsonWriter writer(0);
        writer.TransferString(EngineString(c.text), "s");
        EXPECT_EQ(c.json, Compact(writer)) << c.text;
    }
}

TEST(JsonWriter, DoublesUseShortestRoundTripText)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The rows bracket the switch to exponent form: 0.000001 and 1e20 are written out in full,
    // 1.5e-7 and 1e21 are not. Whole numbers in full form keep ".0", negative zero loses its sign,
    // and the non-finite values become bare tokens that standard JSON does not have.
    const Case cases[] = {
        {1.0, "{\"v\":1.0}"},
        {100.0, "{\"v\":100.0}"},
        {0.5, "{\"v\":0.5}"},
        {0.000001, "{\"v\":0.000001}"},
        {1.5e-7, "{\"v\":1.5e-7}"},
        {1e20, "{\"v\":100000000000000000000.0}"},
        {1e21, "{\"v\":1e21}"},
        {-0.0, "{\"v\":0.0}"},
        {0.0, "{\"v\":0.0}"},
        {0.1, "{\"v\":0.1}"},
        {std::numeric_limits<double>::quiet_NaN(), "{\"v\":NaN}"},
        {std::numeric_limits<double>::infinity(), "{\"v\":Infinity}"},
        {-std::numeric_limits<double>::infinity(), "{\"v\":-Infinity}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, DoubleText(c.value)) << c.text;
}

TEST(JsonWriter, NumberTextIgnoresProcessLocale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied before the switch, because the next setlocale call may overwrite the text the
    // returned pointer refers to.
    std::string saved = previous != nullptr ? previous : "C";
    // Any locale with a decimal comma will do; when none is installed the check is still valid.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ("{\"v\":2.5}", DoubleText(2.5));
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    setlocale(LC_NUMERIC, saved.c_str());
}

// The digits are the shortest for the double that 0.1f widens to, not the shortest for the float,
// which would be 0.1.
TEST(JsonWriter, FloatIsWidenedToDoubleExactly)
{
    JsonWriter writer(0);
    float f = 0.1f;
    writer.TransferFloat(f, "f");
    EXPECT_EQ("{\"f\":0.10000000149011612}", Compact(writer));
}

TEST(JsonWriter, UInt8UnderBoolMetaFlagIsJsonBoolean)
{
    JsonWriter writer(0);
    // 2 shows that a nonzero value other than 1 also becomes true.
    uint8_t two = 2, zero = 0;
    writer.TransferUInt8(two, "a", kTreatIntegerValueAsBoolean);
    writer.TransferUInt8(zero, "b", kTreatIntegerValueAsBoolean);
    EXPECT_EQ("{\"a\":true,\"b\":false}", Compact(writer));
}

// The least significant byte comes first, two digits each: 1 becomes 01 followed by seven 00
// bytes, and 0x0123456789abcdef starts with ef. The result is a quoted string.
TEST(JsonWriter, Int64UnderHexMetaFlagIsMemoryOrderHex)
{
    JsonWriter writer(0);
    int64_t one = 1;
    uint64_t big = 0x0123456789abcdefULL;
    writer.TransferSInt64(one, "a", kTransferInt64AsHex);
    writer.TransferUInt64(big, "b", kTransferInt64AsHex);
    EXPECT_EQ("{\"a\":\"0100000000000000\",\"b\":\"efcdab8967452301\"}", Compact(writer));
}

TEST(JsonWriter, MetaFlagsHoldForNestedFieldsAndArePoppedAfterwards)
{
    JsonWriter writer(0);
    uint8_t one = 1;
    writer.TransferObject("outer", kTreatIntegerValueAsBoolean, [&](JsonWriter& w) {
        EXPECT_EQ(kTreatIntegerValueAsBoolean, w.GetMetaFlags());
        // Passes no flags of its own, so the boolean form can only come from the flags of the
        // enclosing object.
        w.TransferUInt8(one, "inner");
    });
    writer.TransferUInt8(one, "after");
    EXPECT_EQ(0u, writer.GetMetaFlags());
    EXPECT_EQ("{\"outer\":{\"inner\":true},\"after\":1}", Compact(writer));
}

// Members are appended without looking for an existing name; both values stay, in visiting order.
TEST(JsonWriter, DuplicateNamesGiveTwoMembers)
{
    JsonWriter writer(0);
    int32_t a = 1, b = 2;
    writer.TransferInt(a, "x");
    writer.TransferInt(b, "x");
    EXPECT_EQ("{\"x\":1,\"x\":2}", Compact(writer));
}

// The version is a JSON string, so the quotes around 2 matter.
TEST(JsonWriter, SetVersionWritesTheVersionAsText)
{
    JsonWriter writer(0);
    writer.SetVersion(2);
    EXPECT_EQ("{\"serializedVersion\":\"2\"}", Compact(writer));
}

// While the array is the current node, the name "data" is dropped and the values are appended in
// order.
TEST(JsonWriter, ArrayElementsIgnoreTheirName)
{
    JsonWriter writer(0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(1);
    values.push_back(2);
    writer.TransferArray(values, "a", 0, [](JsonWriter& w, const int32_t& element) { w.TransferInt(element, "data"); });
    EXPECT_EQ("{\"a\":[1,2]}", Compact(writer));
    EXPECT_EQ("{\n    \"a\": [\n        1,\n        2\n    ]\n}", Pretty(writer));
}

TEST(JsonWriter, PrettyEmptyContainersKeepTheirBracketsTogether)
{
    JsonWriter writer(0);
    dynamic_array<int32_t> none(kMemTempAlloc);
    writer.TransferArray(none, "a", 0, [](JsonWriter& w, const int32_t& element) { w.TransferInt(element, "data"); });
    writer.TransferObject("o", 0, [](JsonWriter&) {});
    EXPECT_EQ("{\n    \"a\": [],\n    \"o\": {}\n}", Pretty(writer));
}

// A failed add still consumes the value: 7 is null afterwards, while the target keeps its integer.
TEST(JsonWriter, AddMemberToScalarReportsUnexpectedNodeType)
{
    LogTestCapture capture;
    JsonWriter writer(0);
    JsonValue target(5);
    JsonValue value(7);
    JsonValueAddMember(writer, target, "x", value);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unexpected node type.\n", capture.listened[0].text);
    EXPECT_TRUE(target.IsInt());
    EXPECT_TRUE(value.IsNull());
}

TEST(JsonWriter, AddMemberMovesTheValue)
{
    JsonWriter writer(0);
    JsonValue target(rapidjson::kObjectType);
    JsonValue value("text");
    JsonValueAddMember(writer, target, "x", value);
    EXPECT_TRUE(value.IsNull());
    ASSERT_EQ(1u, target.MemberCount());
    EXPECT_STREQ("text", target["x"].GetString());
}

TEST(JsonWriter, NamedNodeStackBuildsNestedValues)
{
    JsonWriter writer(0);
    int32_t one = 1;
    ASSERT_TRUE(writer.BeginObject("outer"));
    writer.TransferInt(one, "a");
    ASSERT_TRUE(writer.BeginObject("list"));
    // Turns the pending "list" object into an array without pushing another node, so two EndNode
    // calls close everything and the third returns false.
    writer.BeginArray(2);
    writer.TransferInt(one, "data");
    writer.TransferInt(one, "data");
    EXPECT_TRUE(writer.EndNode());
    EXPECT_TRUE(writer.EndNode());
    EXPECT_FALSE(writer.EndNode());
    EXPECT_EQ("{\"outer\":{\"a\":1,\"list\":[1,1]}}", Compact(writer));
}

TEST(JsonWriter, SixtyFifthPendingNodeIsRefused)
{
    LogTestCapture capture;
    JsonWriter writer(0);
    for (int i = 0; i < JsonWriter::kMaxPendingNodes; ++i)
        ASSERT_TRUE(writer.BeginObject("n"));
    // The root does not count towards the limit: 64 nodes are pending here, and the next one is
    // refused with a message.
    EXPECT_FALSE(writer.BeginObject("n"));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Too many pending JSON nodes.\n", capture.listened[0].text);
    // All 64 ends succeed and the text shows no extra level, so the refused call left the stack as
    // it was.
    for (int i = 0; i < JsonWriter::kMaxPendingNodes; ++i)
        ASSERT_TRUE(writer.EndNode());
    // The root and the first 63 nodes each open with {"n":, the 64th is the empty object, and 64
    // braces close the rest.
    std::string expected;
    for (int i = 0; i < JsonWriter::kMaxPendingNodes; ++i)
        expected += "{\"n\":";
    expected += "{}";
    for (int i = 0; i < JsonWriter::kMaxPendingNodes; ++i)
        expected += "}";
    EXPECT_EQ(expected, Compact(writer));
}

TEST(JsonWriter, PendingNodesAreFreedWithTheWriter)
{
    EngineString big("a text long enough to need memory of its own, beyond any inline buffer");
    // Read after big exists, so its own memory is in both readings and cancels out.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    {
        // Neither node is ended; leaving the scope must free the pending values together with the
        // writer.
        JsonWriter writer(0);
        ASSERT_TRUE(writer.BeginObject("a"));
        ASSERT_TRUE(writer.BeginObject("b"));
        writer.TransferString(big, "s");
        EXPECT_LT(before, GetMemoryManager().GetTotalAllocatedMemory());
    }
    EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
}

TEST(JsonWriter, SelectRootMemberReplacesTheRoot)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A found name makes that member the root, even when it is an array. Null picks the first
    // member, here "a", and an unknown name leaves the root alone.
    const Case cases[] = {
        {"b", "[1]"},
        {nullptr, "{\"x\":2}"},
        {"missing", "{\"a\":{\"x\":2},\"b\":[1]}"},
    };
    for (const Case& c : cases)
    {
        JsonWriter writer(0);
        int32_t one = 1, two = 2;
        writer.TransferObject("a", 0, [&](JsonWriter& w) { w.TransferInt(two, "x"); });
        dynamic_array<int32_t> values(kMemTempAlloc);
        values.push_back(one);
        writer.TransferArray(values, "b", 0, [](JsonWriter& w, const int32_t& e) { w.TransferInt(e, "data"); });
        writer.SelectRootMember(c.name);
        EXPECT_EQ(c.expected, Compact(writer)) << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST(JsonWriter, SetCurrentStringReplacesTheCurrentNode)
{
    JsonWriter writer(0);
    // The object opened for "o" is the current node during the visit, so the string takes its
    // place and is what gets attached to the parent.
    writer.TransferObject("o", 0, [](JsonWriter& w) { w.SetCurrentString("abc"); });
    EXPECT_EQ("{\"o\":\"abc\"}", Compact(writer));
}

TEST(JsonWriter, WriteToStreamPutsTheSameText)
{
    struct Collect : JsonCharacterOutput
    {
        std::string text;
        void Put(char c) override { text += c; }
    };
    JsonWriter writer(0);
    int32_t one = 1;
    writer.TransferInt(one, "a");
    Collect collect;
    writer.WriteToStream(collect, true);
    EXPECT_EQ(Pretty(writer), collect.text);
    // The literal catches a mistake that both output paths would share.
    EXPECT_EQ("{\n    \"a\": 1\n}", collect.text);
}

// The pretty form has to spell these values as the compact form does.
TEST(JsonWriter, PrettyTextWritesNonFiniteAndZeroTokens)
{
    JsonWriter writer(0);
    double nan = std::numeric_limits<double>::quiet_NaN();
    double negativeZero = -0.0;
    writer.TransferDouble(nan, "n");
    writer.TransferDouble(negativeZero, "z");
    EXPECT_EQ("{\n    \"n\": NaN,\n    \"z\": 0.0\n}", Pretty(writer));
}
