// Tests of the JSON reader: parsing and its error codes, member lookup, kind conversions,
// the data version and array fields.
#include "Modules/JSONSerialize/JsonReader.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Modules/JSONSerialize/JsonWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Pairs each malformed text with the code for the place where parsing stops. A trailing comma
// shows the difference: in "[1,]" a value is expected, giving 3, while in "{\"a\":1,}" a member
// name is expected, giving 4. Comments are refused as an invalid value, also 3.
TEST(JsonReader, ParseErrorsGiveTheirCodes)
{
    struct Case
    {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"", 1},
        {" \t\r\n", 1},
        {"{} x", 2},
        {"{'a':1}", 4},
        {"[1,]", 3},
        {"{\"a\" 1}", 5},
        {"{\"a\":1 \"b\":2}", 6},
        {"[1 2]", 7},
        {"\"\\u12G4\"", 8},
        {"\"\\uD800x\"", 9},
        {"\"\\q\"", 10},
        {"\"abc", 11},
        {"1e400", 13},
        {"1.", 14},
        {"1e", 15},
        {"{\"a\":1,}", 4},
        {"/* c */ {}", 3},
        {"{\"a\":1}", 0},
        {" [NaN, -Infinity, Inf] ", 0},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        EXPECT_EQ(c.code, reader.GetErrorCode()) << c.text;
        if (c.code != 0)
        {
            // A failed parse must leave a null root and not the part that was read before the
            // error.
            EXPECT_TRUE(reader.GetRoot().IsNull()) << c.text;
        }
    }
}

// 18 and -1 lie on either side of the known codes and must both fall back to the general text
// instead of indexing outside a table.
TEST(JsonReader, ParseErrorTextsFollowTheirCodes)
{
    struct Case
    {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No error."},
        {1, "The document is empty."},
        {2, "The document root must not follow by other values."},
        {8, "Incorrect hex digit after \\u escape in string."},
        {17, "Unspecific syntax error."},
        {18, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, GetJsonParseErrorText(c.code)) << c.code;
}

TEST(JsonReader, DeepNestingDoesNotExhaustTheCallStack)
{
    // Deep enough that recursive parsing or recursive release would overflow the stack.
    const int depth = 500000;
    // Half a million opening brackets followed by as many closing ones make a valid document. The
    // reader is destroyed when the test ends, so releasing the tree is covered along with parsing
    // it.
    std::string text(depth, '[');
    text += std::string(depth, ']');
    JsonReader reader(text.c_str(), 0);
    EXPECT_EQ(0, reader.GetErrorCode());
    EXPECT_TRUE(reader.GetRoot().IsArray());
}

TEST(JsonReader, NonFiniteTokensParseAsNumbers)
{
    JsonReader reader("[NaN,-Infinity,Infinity,-Inf]", 0);
    ASSERT_EQ(0, reader.GetErrorCode());
    const JsonValue& root = reader.GetRoot();
    // NaN compares unequal to everything, itself included, so it needs isnan where the infinities
    // can use plain equality.
    EXPECT_TRUE(std::isnan(root[0].GetDouble()));
    EXPECT_EQ(-INFINITY, root[1].GetDouble());
    EXPECT_EQ(INFINITY, root[2].GetDouble());
    EXPECT_EQ(-INFINITY, root[3].GetDouble());
}

// Most of these numbers have more digits than 64 bits can hold, so a reader that gathers digits in
// an integer must round correctly once it runs out of room. The expected values are the same
// literals converted by the compiler. Each text goes through the copied, in-place and file paths,
// which must agree.
TEST(JsonReader, LongNumbersReadAsTheNearestDouble)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"[18446744073709551615.5]", 18446744073709551615.5},
        {"[1844674407370955161551615]", 1844674407370955161551615.0},
        {"[184467440737095516159e-3]", 184467440737095516159e-3},
        {"[0.184467440737095516155]", 0.184467440737095516155},
        {"[-18446744073709551615.5e-300]", -18446744073709551615.5e-300},
        {"[2.5]", 2.5},
        {"[-0.0]", -0.0},
    };
    for (const Case& c : cases)
    {
        // In-place parsing overwrites the text, so it works on a writable copy and leaves the
        // literal for the other two readers.
        std::string inPlace = c.text;
        FILE* file = tmpfile();
        ASSERT_NE(nullptr, file);
        fputs(c.text, file);
        rewind(file);
        JsonReader copied(c.text, 0);
        JsonReader parsedInPlace(&inPlace[0], 0, true);
        JsonReader fromFile(file, 0);
        // The file can be closed here because the constructor has already parsed it; the checks
        // below use the finished document.
        fclose(file);
        for (const JsonReader* reader : {&copied, &parsedInPlace, &fromFile})
        {
            ASSERT_EQ(0, reader->GetErrorCode()) << c.text;
            // A number without a fraction must also arrive as a double when it is too large for
            // uint64, as 1844674407370955161551615 is.
            ASSERT_TRUE(reader->GetRoot()[0].IsDouble()) << c.text;
            const double value = reader->GetRoot()[0].GetDouble();
            EXPECT_EQ(c.expected, value) << c.text;
            // -0.0 == 0.0 holds, so the equality above would not notice a lost sign.
            EXPECT_EQ(std::signbit(c.expected), std::signbit(value)) << c.text;
        }
    }
}

TEST(JsonReader, ParseInPlaceReadsStringsWithEscapes)
{
    char text[] = "{\"s\":\"a\\nb\\u00e9\\ud83d\\ude00\"}";
    JsonReader reader(text, 0, true);
    ASSERT_EQ(0, reader.GetErrorCode());
    EngineString value;
    reader.TransferString(value, "s");
    EXPECT_STREQ("a\nb\xc3\xa9\xf0\x9f\x98\x80", value.c_str());
}

// Integers keep their low 32 bits, so 4294967295 becomes -1. Doubles are cut toward zero, and
// those out of range do not wrap: 5e9 gives 0, not 705032704, and -5e9 gives INT32_MIN. The
// results are fixed here because C++ leaves such casts undefined. Strings are read up to the first
// character that does not fit, and the other kinds give 0.
TEST(JsonReader, IntFieldConversions)
{
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"{\"v\":7}", 7},
        {"{\"v\":3.9}", 3},
        {"{\"v\":-3.9}", -3},
        {"{\"v\":4294967295}", -1},
        {"{\"v\":2147483648}", INT32_MIN},
        {"{\"v\":5e9}", 0},
        {"{\"v\":-5e9}", INT32_MIN},
        {"{\"v\":NaN}", INT32_MIN},
        {"{\"v\":Infinity}", 0},
        {"{\"v\":-Infinity}", INT32_MIN},
        {"{\"v\":\"12abc\"}", 12},
        {"{\"v\":\"  -4\"}", -4},
        {"{\"v\":\"abc\"}", 0},
        {"{\"v\":true}", 0},
        {"{\"v\":null}", 0},
        {"{\"v\":[1]}", 0},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        // 99 is not among the expected values, so a field that was never written would fail the
        // check.
        int32_t value = 99;
        reader.TransferInt(value, "v");
        EXPECT_EQ(c.expected, value) << c.text;
        // Found means that the member exists; it stays true for a null or an array that has no
        // integer value.
        EXPECT_TRUE(reader.WasFound()) << c.text;
    }
}

// 65537 is 0x10001, so 16 bits keep 1; 258 is 0x102, so 8 bits keep 2. -1 read as uint32 gives all
// bits set.
TEST(JsonReader, SmallUnsignedFieldsKeepTheLowBits)
{
    JsonReader reader("{\"a\":65537,\"b\":258,\"c\":4294967295,\"d\":-1}", 0);
    uint16_t a = 0;
    uint8_t b = 0;
    uint32_t c = 0, d = 0;
    reader.TransferUInt16(a, "a");
    reader.TransferUInt8(b, "b");
    reader.TransferUInt32(c, "c");
    reader.TransferUInt32(d, "d");
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(4294967295u, c);
    EXPECT_EQ(4294967295u, d);
}

// The flag lets true and false read as 1 and 0 but does not clamp numbers, so 2 stays 2. Without
// the flag a JSON true has no integer value and gives 0.
TEST(JsonReader, UInt8BoolMetaFlag)
{
    struct Case
    {
        const char* text;
        uint32_t metaFlags;
        uint8_t expected;
    };
    const Case cases[] = {
        {"{\"v\":true}", kTreatIntegerValueAsBoolean, 1},
        {"{\"v\":false}", kTreatIntegerValueAsBoolean, 0},
        {"{\"v\":2}", kTreatIntegerValueAsBoolean, 2},
        {"{\"v\":true}", 0, 0},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        uint8_t value = 9;
        reader.TransferUInt8(value, "v", c.metaFlags);
        EXPECT_EQ(c.expected, value) << c.text;
    }
}

// An exponent counts in a JSON number but not in a string: 1e5 gives 100000, while "1e5" stops at
// the e and gives 1. 0.10000000149011612 is 0.1f written as a double and must narrow back to
// exactly that float.
TEST(JsonReader, FloatFieldConversions)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"{\"v\":1e5}", 100000.0f},
        {"{\"v\":\"1e5\"}", 1.0f},
        {"{\"v\":\"-2.5x\"}", -2.5f},
        {"{\"v\":3}", 3.0f},
        {"{\"v\":0.10000000149011612}", 0.1f},
        {"{\"v\":true}", 0.0f},
        {"{\"v\":{}}", 0.0f},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        float value = 42.0f;
        reader.TransferFloat(value, "v");
        EXPECT_EQ(c.expected, value) << c.text;
    }
}

// A string is true when it spells true in any case, so "yes" is false. A number is true when it is
// not zero, and 0.5 must not be cut to an integer first.
TEST(JsonReader, BoolFieldConversions)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"{\"v\":true}", true},
        {"{\"v\":false}", false},
        {"{\"v\":\"TRUE\"}", true},
        {"{\"v\":\"yes\"}", false},
        {"{\"v\":0.5}", true},
        {"{\"v\":0}", false},
        {"{\"v\":null}", false},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        // Starts as the opposite of the expected value, so a field left untouched fails in either
        // direction.
        bool value = !c.expected;
        reader.TransferBool(value, "v");
        EXPECT_EQ(c.expected, value) << c.text;
    }
}

TEST(JsonReader, StringFieldConversions)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"v\":\"abc\"}", "abc"},
        {"{\"v\":\"a\\u0000b\"}", "a"},
        {"{\"v\":12}", "12"},
        {"{\"v\":-12}", "-12"},
        {"{\"v\":4294967295}", "4294967295"},
        {"{\"v\":-9000000000}", "-9000000000"},
        {"{\"v\":18446744073709551615}", "18446744073709551615"},
        {"{\"v\":1.5}", "1.500000"},
        {"{\"v\":true}", "true"},
        {"{\"v\":false}", "false"},
        {"{\"v\":null}", ""},
        {"{\"v\":[\"x\"]}", ""},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        EngineString value("old");
        reader.TransferString(value, "v");
        EXPECT_STREQ(c.expected, value.c_str()) << c.text;
    }
}

// A conversion that follows the locale would print 1,500000 where the comma is the decimal sign.
// The parse runs under that locale too, so reading the number is covered as well.
TEST(JsonReader, NumberTextOfStringFieldsIgnoresProcessLocale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous != nullptr ? previous : "C";
    // Any locale with a decimal comma will do; when none is installed the check is still valid.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    JsonReader reader("{\"v\":1.5}", 0);
    EngineString value;
    reader.TransferString(value, "v");
    // Put back before the check, so that tests running afterwards do not inherit the changed
    // locale.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ("1.500000", value.c_str());
}

// The hex form lists bytes from the lowest up, two digits each: "0100000000000000" is 1, and
// "efcdab8967452301" is 0x0123456789abcdef. The plain fields use values that do not fit in 32
// bits.
TEST(JsonReader, Int64Fields)
{
    JsonReader reader("{\"a\":-9000000000,\"b\":18446744073709551615,\"c\":\"0100000000000000\",\"d\":\"efcdab8967452301\"}", 0);
    int64_t a = 0, c = 0;
    uint64_t b = 0, d = 0;
    reader.TransferSInt64(a, "a");
    reader.TransferUInt64(b, "b");
    reader.TransferSInt64(c, "c", kTransferInt64AsHex);
    reader.TransferUInt64(d, "d", kTransferInt64AsHex);
    EXPECT_EQ(-9000000000LL, a);
    EXPECT_EQ(18446744073709551615ULL, b);
    EXPECT_EQ(1, c);
    EXPECT_EQ(0x0123456789abcdefULL, d);
}

TEST(JsonReader, MissingMemberLeavesTheFieldAndClearsFound)
{
    JsonReader reader("{\"a\":1}", 0);
    int32_t value = 5;
    reader.TransferInt(value, "a");
    EXPECT_TRUE(reader.WasFound());
    // The miss must leave the 1 read just before, and the found state must describe this latest
    // call, not the earlier hit.
    reader.TransferInt(value, "b");
    EXPECT_FALSE(reader.WasFound());
    EXPECT_EQ(1, value);
}

// Looking up a name in an array counts as a missing member; it neither fails nor falls back to an
// element.
TEST(JsonReader, NamedLookupOnNonObjectKeepsTheField)
{
    JsonReader reader("[1,2]", 0);
    int32_t value = 5;
    reader.TransferInt(value, "a");
    EXPECT_EQ(5, value);
    EXPECT_FALSE(reader.WasFound());
}

TEST(JsonReader, DuplicateNamesFindTheFirst)
{
    JsonReader reader("{\"x\":1,\"x\":2}", 0);
    int32_t value = 0;
    reader.TransferInt(value, "x");
    EXPECT_EQ(1, value);
}

// "ab" stands first on purpose: a comparison limited to the length of the wanted name would stop
// there and return 1.
TEST(JsonReader, MemberNamesCompareLengthAndBytes)
{
    JsonReader reader("{\"ab\":1,\"a\":2}", 0);
    int32_t value = 0;
    reader.TransferInt(value, "a");
    EXPECT_EQ(2, value);
}

// A visit sets the node, type name and meta flags for its callback and must restore all three
// afterwards. Otherwise the fields read next would be looked up in the wrong object or under the
// wrong type.
TEST(JsonReader, VisitsRestoreNodeAndTypeName)
{
    JsonReader reader("{\"o\":{\"i\":3}}", 0);
    const JsonValue* root = reader.GetCurrentNode();
    int32_t inner = 0;
    reader.TransferObject("o", "Outer", 0x4, [&](JsonReader& r) {
        EXPECT_STREQ("Outer", r.GetCurrentTypeName());
        EXPECT_EQ(0x4u, r.GetMetaFlags());
        r.TransferInt(inner, "i");
    });
    EXPECT_EQ(3, inner);
    EXPECT_TRUE(reader.WasFound());
    EXPECT_EQ(root, reader.GetCurrentNode());
    EXPECT_EQ(nullptr, reader.GetCurrentTypeName());
    EXPECT_EQ(0u, reader.GetMetaFlags());
}

// An absent version member means version 1, while one that is present but not usable as a number
// gives 0. Strings and doubles convert as integer fields do, so "2" gives 2 and 3.7 gives 3.
TEST(JsonReader, DataVersionFromTheVersionMember)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"{\"o\":{\"serializedVersion\":\"2\"}}", 2},
        {"{\"o\":{\"serializedVersion\":2}}", 2},
        {"{\"o\":{\"serializedVersion\":3.7}}", 3},
        {"{\"o\":{}}", 1},
        {"{\"o\":{\"serializedVersion\":null}}", 0},
        {"{\"o\":{\"serializedVersion\":true}}", 0},
        {"{\"o\":{\"serializedVersion\":{}}}", 0},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        // No case expects -5, so the check also fails if the callback never runs.
        int version = -5;
        reader.TransferObject("o", "Thing", 0, [&](JsonReader& r) {
            version = r.GetDataVersion();
            // Asking again must give the same answer, so the first call may not disturb the
            // reader's state.
            EXPECT_EQ(version, r.GetDataVersion());
        });
        EXPECT_EQ(c.expected, version) << c.text;
    }
}

// The inner object has no version of its own, so the search goes on to the root, which was entered
// before it, and finds 4.
TEST(JsonReader, DataVersionSearchesEnteredParents)
{
    JsonReader reader("{\"serializedVersion\":\"4\",\"inner\":{\"a\":1}}", 0);
    reader.EnterNode("inner");
    EXPECT_EQ(4, reader.GetDataVersion());
    reader.LeaveNode();
}

// Inside an array a null name takes the next element, so successive calls read 5 and then 6. The
// third call runs past the end and acts like a missing member: c keeps 9 and found is cleared.
TEST(JsonReader, EnterNodeAndUnnamedVisitsWalkAnArray)
{
    JsonReader reader("{\"list\":[5,6]}", 0);
    reader.EnterNode("list");
    int32_t a = 0, b = 0, c = 9;
    reader.TransferInt(a, nullptr);
    reader.TransferInt(b, nullptr);
    reader.TransferInt(c, nullptr);
    EXPECT_EQ(5, a);
    EXPECT_EQ(6, b);
    EXPECT_EQ(9, c);
    EXPECT_FALSE(reader.WasFound());
    reader.LeaveNode();
    // Compares addresses, so LeaveNode must return to the root node itself and not to an equal
    // value.
    EXPECT_EQ(&reader.GetRoot(), reader.GetCurrentNode());
}

namespace
{
// The array visit calls the lambda once per element, with that element already current. The null
// name makes TransferInt read the element itself instead of looking for a member.
void ReadIntArray(JsonReader& reader, dynamic_array<int32_t>& values)
{
    reader.TransferArray(values, "a", "int", 0, [](JsonReader& r, int32_t& element) { r.TransferInt(element, nullptr); });
}
}

// The old 7 must be gone, because the JSON array replaces the contents instead of adding to them.
// Elements convert like single fields: "2" gives 2 and 3.5 gives 3.
TEST(JsonReader, ArrayFieldFromJsonArray)
{
    JsonReader reader("{\"a\":[1,\"2\",3.5]}", 0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(7);
    ReadIntArray(reader, values);
    ASSERT_EQ(3u, values.size());
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(3, values[2]);
    EXPECT_TRUE(reader.WasFound());
}

TEST(JsonReader, ArrayElementsOfStructsAreReadByName)
{
    struct Key
    {
        float time;
        float value;
    };
    JsonReader reader("{\"k\":[{\"time\":1,\"value\":2},{\"time\":3}]}", 0);
    dynamic_array<Key> keys(kMemTempAlloc);
    reader.TransferArray(keys, "k", "Keyframe", 0, [](JsonReader& r, Key& key) {
        // The null name opens the current element as an object, and the named reads inside then
        // search its members.
        r.TransferObject(nullptr, "Keyframe", 0, [&](JsonReader& inner) {
            inner.TransferFloat(key.time, "time");
            inner.TransferFloat(key.value, "value");
        });
    });
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(1.0f, keys[0].time);
    EXPECT_EQ(2.0f, keys[0].value);
    EXPECT_EQ(3.0f, keys[1].time);
    // Key has no initial values and the second object has no "value", so this holds only if the
    // array visit clears new elements before the callback.
    EXPECT_EQ(0.0f, keys[1].value);
}

// Null clears the array, unlike a member of an unsuitable kind, which leaves it as it was.
TEST(JsonReader, ArrayFieldFromNullBecomesEmpty)
{
    JsonReader reader("{\"a\":null}", 0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(7);
    ReadIntArray(reader, values);
    EXPECT_TRUE(values.empty());
}

// A kind mismatch is reported once and the field keeps its elements. The capture is created before
// the read so that it receives the message.
TEST(JsonReader, ArrayFieldFromObjectReportsAndKeepsElements)
{
    LogTestCapture capture;
    JsonReader reader("{\"a\":{}}", 0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(7);
    ReadIntArray(reader, values);
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(7, values[0]);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unexpected node type.\n", capture.listened[0].text);
}

TEST(JsonReader, ReadsBackWhatTheWriterWrote)
{
    JsonWriter writer(0);
    int32_t i = -7;
    float f = 0.1f;
    double d = 1.0 / 3.0;
    EngineString s("text");
    uint8_t flag = 1;
    writer.TransferInt(i, "i");
    writer.TransferFloat(f, "f");
    writer.TransferDouble(d, "d");
    writer.TransferString(s, "s");
    // The read below passes the same flag; without it, a JSON true would come back as 0.
    writer.TransferUInt8(flag, "b", kTreatIntegerValueAsBoolean);
    EngineString text;
    writer.ToString(text, true);

    JsonReader reader(text.c_str(), 0);
    ASSERT_EQ(0, reader.GetErrorCode());
    int32_t i2 = 0;
    float f2 = 0;
    EngineString s2;
    uint8_t flag2 = 0;
    reader.TransferInt(i2, "i");
    reader.TransferFloat(f2, "f");
    reader.TransferString(s2, "s");
    reader.TransferUInt8(flag2, "b", kTreatIntegerValueAsBoolean);
    EXPECT_EQ(i, i2);
    EXPECT_EQ(f, f2);
    // Taken straight from the parsed document and compared exactly, so the writer must output
    // enough digits to restore 1.0 / 3.0.
    EXPECT_EQ(d, reader.GetRoot()["d"].GetDouble());
    EXPECT_STREQ("text", s2.c_str());
    EXPECT_EQ(1, flag2);
}

TEST(JsonReader, ParsesFromAFileInPieces)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    // Longer than one read piece, so the parse crosses a piece boundary.
    std::string text = "{\"pad\":\"" + std::string(70000, 'x') + "\",\"v\":12}";
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    JsonReader reader(file, 0);
    std::fclose(file);
    ASSERT_EQ(0, reader.GetErrorCode());
    int32_t value = 0;
    // "v" comes after the 70000 characters of padding, so it reads correctly only if the parse
    // carried on properly into the next piece.
    reader.TransferInt(value, "v");
    EXPECT_EQ(12, value);
}

namespace
{
// Lists the former names of a field by index, and null ends the list. The order is the search
// order, so m_Gone is tried before m_Old. The bound of 2 must match the array, and both names must
// be non-null because std::string is built from them.
const char* TestRenames(const char* typeName, const char* fieldName, int index)
{
    static const char* const kOldNames[] = {"m_Gone", "m_Old"};
    if (std::string(typeName) == "Thing" && std::string(fieldName) == "m_New" && index < 2)
        return kOldNames[index];
    return nullptr;
}

// The provider is a global setting, so the destructor removes it even when a failed ASSERT leaves
// the test early. It resets to no provider and does not restore an earlier one, so these scopes
// must not be nested.
struct RenameProviderScope
{
    RenameProviderScope() { SetJsonRenamedFieldProvider(TestRenames); }
    ~RenameProviderScope() { SetJsonRenamedFieldProvider(nullptr); }
};
}

// The current name wins over old ones, and among old names the earlier in the provider's list
// wins. Under the type "Other" there are no old names, so the value stays -1.
TEST(JsonReader, OldFieldNamesAreFoundUnderTheEnclosingType)
{
    RenameProviderScope scope;
    struct Case
    {
        const char* typeName;
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"Thing", "{\"o\":{\"m_Old\":3}}", 3},
        {"Thing", "{\"o\":{\"m_Gone\":1,\"m_Old\":3}}", 1},
        {"Thing", "{\"o\":{\"m_New\":5,\"m_Old\":3}}", 5},
        {"Other", "{\"o\":{\"m_Old\":3}}", -1},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        int32_t value = -1;
        reader.TransferObject("o", c.typeName, 0, [&](JsonReader& r) { r.TransferInt(value, "m_New"); });
        EXPECT_EQ(c.expected, value) << c.text;
    }
}

namespace
{
// userData must point to an int32_t, since the cast cannot check it; the test below passes the
// address of its value.
void ReadIntMember(JsonReader& reader, void* userData)
{
    reader.TransferInt(*static_cast<int32_t*>(userData), "v");
}
}

// A parse failure puts a fixed prefix before the text for its code, while a document that parses
// but is not an object gets its own message. On failure the value stays 0, and on success the
// error stays empty.
TEST(JsonReader, ReadJsonTextIntoObjectResults)
{
    struct Case
    {
        const char* text;
        bool success;
        const char* error;
        int32_t value;
    };
    const Case cases[] = {
        {"{\"v\":4}", true, "", 4},
        {"", false, "JSON parse error: The document is empty.", 0},
        {"{} 1", false, "JSON parse error: The document root must not follow by other values.", 0},
        {"[1]", false, "JSON must represent an object type.", 0},
    };
    for (const Case& c : cases)
    {
        std::string buffer = c.text;
        EngineString error;
        int32_t value = 0;
        EXPECT_EQ(c.success, ReadJsonTextIntoObject(buffer.data(), 0, error, ReadIntMember, &value)) << c.text;
        EXPECT_STREQ(c.error, error.c_str()) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

// Compares the temporary allocator's size before, during and after a reader's life. The
// 5000-character string has to show up there while the reader lives, as the text is copied and not
// parsed in place.
TEST(JsonReader, DocumentMemoryIsTemporaryAndFreedWithTheReader)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    ASSERT_NE(nullptr, temp);
    size_t before = temp->GetAllocatedMemorySize();
    {
        std::string text = "{\"s\":\"" + std::string(5000, 'y') + "\",\"a\":[1,2,3,{\"b\":[4]}]}";
        JsonReader reader(text.c_str(), 0);
        ASSERT_EQ(0, reader.GetErrorCode());
        EXPECT_GT(temp->GetAllocatedMemorySize(), before + 5000);
    }
    // The inner block has destroyed the reader by now. Exact equality means that not even a small
    // block may remain.
    EXPECT_EQ(before, temp->GetAllocatedMemorySize());
}

// Random bit patterns spread over the whole exponent range, very small values included, where
// rounding errors show most easily. The fixed start value gives the same sequence on every run, so
// a failure can be repeated.
TEST(JsonReader, WrittenDoublesReadBackBitForBit)
{
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < 2000; ++i)
    {
        // Relies on unsigned arithmetic wrapping at 64 bits, which C++ guarantees.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        uint64_t bits = state;
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        // Random bits can also form NaN or infinity, which this test leaves out, along with zero.
        if (!std::isfinite(value) || value == 0.0)
            continue;
        JsonWriter writer(0);
        writer.TransferDouble(value, "v");
        EngineString text;
        writer.ToString(text, false);
        JsonReader reader(text.c_str(), 0);
        ASSERT_EQ(0, reader.GetErrorCode()) << text.c_str();
        double back = reader.GetRoot()["v"].GetDouble();
        // Compares the bytes, so a result that is off by the last bit fails.
        ASSERT_EQ(0, std::memcmp(&value, &back, sizeof(value))) << text.c_str();
    }
}

// The error comes after the deep part has been read, so a large, partly built tree must be
// released. deep has 1000000 characters. In the first two cases one more character precedes the
// faulty one, giving offset 1000001. In the third, five characters before it and the comma after
// it give 1000006.
TEST(JsonReader, FailedParseOfDeepTextIsReleasedWithoutRecursion)
{
    const int depth = 500000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    struct Case
    {
        std::string text;
        int code;
        size_t offset;
    };
    const Case cases[] = {
        {deep + " x", 2, deep.size() + 1},
        {"[" + deep + "}", 7, deep.size() + 1},
        {"{\"a\":" + deep + ",}", 4, deep.size() + 6},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text.c_str(), 0);
        EXPECT_EQ(c.code, reader.GetErrorCode());
        EXPECT_EQ(c.offset, reader.GetErrorOffset());
        EXPECT_TRUE(reader.GetRoot().IsNull());
    }
}
