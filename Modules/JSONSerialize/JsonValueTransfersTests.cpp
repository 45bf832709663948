// Tests of the JSON forms of the engine value types: the exact text written and what reading
// takes back, including missing and mistyped members and the version rules.
#include "Modules/JSONSerialize/JsonValueTransfers.h"

#include "Modules/IMGUI/GUIStyleState.h"
#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Utilities/BitField.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The text is copied by its size and unindented, so a test compares the whole document as one
// string.
std::string Compact(const JsonWriter& writer)
{
    EngineString text;
    writer.ToString(text, false);
    return std::string(text.c_str(), text.size());
}

// The writer starts with an empty root object and no transfer flags, so a value's form appears
// wrapped as {"v":...}.
template<class T>
std::string Written(const T& value)
{
    JsonWriter writer(0);
    JsonTransferField(writer, value, "v", 0);
    return Compact(writer);
}

// Reads member "v" of the text into value through the whole field visit.
template<class T>
void ReadMember(const char* text, T& value)
{
    // Transfer flags of 0 match the ones Written uses, so text from Written can be fed straight
    // back.
    JsonReader reader(text, 0);
    // A fatal assertion leaves this helper but not the calling test, which then goes on with value
    // untouched; the text is printed to show which case failed to parse.
    ASSERT_EQ(0, reader.GetErrorCode()) << text;
    JsonTransferField(reader, value, "v", 0);
}
}

// Float members keep a decimal point even for whole numbers, while the byte colour's channels come
// out as plain integers. The last check passes negative zero for y and expects 0.0, because
// JsonTextWriter::Double drops the sign of zero.
TEST(JsonValueForms, VectorsQuaternionsAndColoursWriteTheirMembersInOrder)
{
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":-2.5}}", Written(Vector2f(1.0f, -2.5f)));
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}}", Written(Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0}}", Written(Vector4f(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ("{\"v\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}}", Written(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ("{\"v\":{\"r\":1.0,\"g\":0.5,\"b\":0.25,\"a\":0.0}}", Written(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.0f)));
    EXPECT_EQ("{\"v\":{\"r\":0,\"g\":128,\"b\":255,\"a\":7}}", Written(ColorRGBA32(0, 128, 255, 7)));
    // Floats are written as the double holding their exact value.
    EXPECT_EQ("{\"v\":{\"x\":0.10000000149011612,\"y\":0.0}}", Written(Vector2f(0.1f, -0.0f)));
}

// Rectf carries a serializedVersion ahead of its members and RectInt does not, although both use
// the same four member names. The two bounds types nest their vectors as objects, with floats in
// one and integers in the other.
TEST(JsonValueForms, RectanglesIntegerVectorsAndBounds)
{
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0}}", Written(Rectf(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ("{\"v\":{\"x\":-1,\"y\":2,\"width\":3,\"height\":4}}", Written(RectInt{-1, 2, 3, 4}));
    EXPECT_EQ("{\"v\":{\"x\":5,\"y\":-6}}", Written(int2_storage{5, -6}));
    EXPECT_EQ("{\"v\":{\"x\":1,\"y\":2,\"z\":3}}", Written(int3_storage{1, 2, 3}));
    EXPECT_EQ("{\"v\":{\"m_Center\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"m_Extent\":{\"x\":0.5,\"y\":0.5,\"z\":0.5}}}",
        Written(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_EQ("{\"v\":{\"m_Position\":{\"x\":1,\"y\":2,\"z\":3},\"m_Size\":{\"x\":4,\"y\":5,\"z\":6}}}",
        Written(BoundsInt{{1, 2, 3}, {4, 5, 6}}));
}

TEST(JsonValueForms, MatrixMembersRunRowByRowOverColumnMajorStorage)
{
    // Each element holds its own index, so a number in the expected text says which storage slot
    // that member came from: e12 shows 9.0, which is 1 + 4 * 2.
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<float>(i);
    Matrix4x4f matrix(data);
    EXPECT_EQ(5.0f, matrix[5]);
    // Index R + 4C is eRC: index 4 is e01, index 1 is e10.
    EXPECT_EQ("{\"v\":{\"e00\":0.0,\"e01\":4.0,\"e02\":8.0,\"e03\":12.0,\"e10\":1.0,\"e11\":5.0,\"e12\":9.0,\"e13\":13.0,"
              "\"e20\":2.0,\"e21\":6.0,\"e22\":10.0,\"e23\":14.0,\"e30\":3.0,\"e31\":7.0,\"e32\":11.0,\"e33\":15.0}}",
        Written(matrix));

    // Filled with -1, a value absent from the source matrix, so that a member the reader skipped
    // would show up in the final loop.
    Matrix4x4f readBack;
    for (int i = 0; i < 16; ++i)
        readBack[i] = -1.0f;
    std::string text = Written(matrix);
    ReadMember(text.c_str(), readBack);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(i), readBack[i]) << i;
}

// A mask with all 32 bits set must appear as 4294967295 and not as -1, so the bits are written
// unsigned. The style state's background is a nested instance id object, and its colour is a
// nested object too.
TEST(JsonValueForms, MasksOffsetsPropertyNamesAndStyleStates)
{
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":4294967295}}", Written(BitField{0xFFFFFFFFu}));
    EXPECT_EQ("{\"v\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4}}", Written(RectOffset{1, 2, 3, 4}));
    EXPECT_EQ("{\"v\":{\"m_Background\":{\"instanceID\":-42},\"m_TextColor\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}}}",
        Written(GUIStyleState{-42, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)}));

    // A property name is passed as a bare int32_t, which the ordinary overloads could not tell
    // from a number, so it has its own function.
    JsonWriter writer(0);
    int32_t identifier = 77;
    JsonTransferPropertyName(writer, identifier, "v", 0);
    EXPECT_EQ("{\"v\":{\"id\":77}}", Compact(writer));

    // Here the writer's root object is itself the current node, so the four members land in it
    // directly and there is no "v" around them.
    JsonWriter members(0);
    JsonWriteRectOffsetMembers(RectOffset{5, 6, 7, 8}, members);
    EXPECT_EQ("{\"m_Left\":5,\"m_Right\":6,\"m_Top\":7,\"m_Bottom\":8}", Compact(members));
}

// The curve and each of its keys carry a version of their own. The second key is built from a time
// and a value alone, and its two slopes are expected as 0.0.
TEST(JsonValueForms, CurveWritesVersionedKeysAndWrapModes)
{
    AnimationCurve curve;
    curve.m_Curve.push_back(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.m_Curve.push_back(Keyframe(2.0f, 3.0f));
    curve.m_PreInfinity = 2;
    curve.m_PostInfinity = 1;
    curve.m_RotationOrder = 4;
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":["
              "{\"serializedVersion\":\"2\",\"time\":0.0,\"value\":1.0,\"inSlope\":0.5,\"outSlope\":-0.5},"
              "{\"serializedVersion\":\"2\",\"time\":2.0,\"value\":3.0,\"inSlope\":0.0,\"outSlope\":0.0}],"
              "\"m_PreInfinity\":2,\"m_PostInfinity\":1,\"m_RotationOrder\":4}}",
        Written(curve));

    // A curve without keys still writes m_Curve, as an empty array; the reader treats that
    // differently from a missing m_Curve, which keeps the old keys.
    JsonWriter members(0);
    AnimationCurve empty;
    empty.m_PreInfinity = empty.m_PostInfinity = 2;
    empty.m_RotationOrder = 4;
    JsonWriteAnimationCurveMembers(empty, members);
    EXPECT_EQ("{\"serializedVersion\":\"2\",\"m_Curve\":[],\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}", Compact(members));
}

TEST(JsonValueForms, GradientWritesKeysThenTimesThenModeAndCounts)
{
    // A default gradient uses two of its eight slots: keys 0 and 1 are white, with times 0 and
    // 65535, and the remaining slots are zero.
    Gradient gradient;
    std::string text = Written(gradient);
    // The text is built in the order of the form: eight keys, eight colour times, eight alpha
    // times, then the mode and counts. The unused slots are written as well, so the member list
    // has the same length whatever the counts say.
    std::string expected = "{\"v\":{\"serializedVersion\":\"2\"";
    for (int i = 0; i < 8; ++i)
        expected += ",\"key" + std::to_string(i) + "\":" + (i < 2 ? "{\"r\":1.0,\"g\":1.0,\"b\":1.0,\"a\":1.0}" : "{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":0.0}");
    for (int i = 0; i < 8; ++i)
        expected += ",\"ctime" + std::to_string(i) + "\":" + (i == 1 ? "65535" : "0");
    for (int i = 0; i < 8; ++i)
        expected += ",\"atime" + std::to_string(i) + "\":" + (i == 1 ? "65535" : "0");
    expected += ",\"m_Mode\":0,\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}}";
    EXPECT_EQ(expected, text);
}

// Five values share one document, which also shows that a visit finds its member by name among
// others.
TEST(JsonValueForms, WrittenValuesReadBackUnchanged)
{
    // 0.1f has no exact decimal form of short length, yet it must come back equal: the writer
    // widens the float to a double without loss, and narrowing that double gives the same float
    // again.
    Vector3f vector(1.5f, -2.0f, 0.1f);
    Quaternionf rotation(0.1f, 0.2f, 0.3f, 0.9f);
    Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    BoundsInt bounds{{-1, -2, -3}, {4, 5, 6}};
    GUIStyleState state{12, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f)};
    JsonWriter writer(0);
    JsonTransferField(writer, vector, "vector", 0);
    JsonTransferField(writer, rotation, "rotation", 0);
    JsonTransferField(writer, rect, "rect", 0);
    JsonTransferField(writer, bounds, "bounds", 0);
    JsonTransferField(writer, state, "state", 0);
    std::string text = Compact(writer);

    JsonReader reader(text.c_str(), 0);
    // The targets start at zero, unlike the sources, so a visit that read nothing would fail the
    // comparisons below.
    Vector3f vectorBack(0.0f, 0.0f, 0.0f);
    Quaternionf rotationBack(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf rectBack(0.0f, 0.0f, 0.0f, 0.0f);
    BoundsInt boundsBack{};
    GUIStyleState stateBack{};
    JsonTransferField(reader, vectorBack, "vector", 0);
    JsonTransferField(reader, rotationBack, "rotation", 0);
    JsonTransferField(reader, rectBack, "rect", 0);
    JsonTransferField(reader, boundsBack, "bounds", 0);
    JsonTransferField(reader, stateBack, "state", 0);
    EXPECT_TRUE(vector == vectorBack);
    EXPECT_TRUE(rotationBack.x == rotation.x && rotationBack.y == rotation.y && rotationBack.z == rotation.z && rotationBack.w == rotation.w);
    EXPECT_TRUE(rect == rectBack);
    EXPECT_TRUE(bounds.m_Position == boundsBack.m_Position && bounds.m_Size == boundsBack.m_Size);
    EXPECT_EQ(12, stateBack.m_Background);
    EXPECT_TRUE(state.m_TextColor == stateBack.m_TextColor);
}

TEST(JsonValueForms, MissingAndMistypedMembersLeaveTheRestOfTheValue)
{
    struct Case { const char* text; Vector3f expected; };
    // In order: a lone x replaces x and keeps y and z; a number and an array are not objects and
    // change nothing; a missing "v" changes nothing. In the last case the string "2.5" is
    // converted to 2.5, while true is taken as 0 and does not keep the old 3, and the unknown
    // member is ignored.
    const Case cases[] = {
        {"{\"v\":{\"x\":9}}", Vector3f(9.0f, 2.0f, 3.0f)},
        {"{\"v\":7}", Vector3f(1.0f, 2.0f, 3.0f)},
        {"{\"v\":[4,5,6]}", Vector3f(1.0f, 2.0f, 3.0f)},
        {"{\"w\":{\"x\":9}}", Vector3f(1.0f, 2.0f, 3.0f)},
        {"{\"v\":{\"y\":\"2.5\",\"z\":true,\"extra\":1}}", Vector3f(1.0f, 2.5f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // The start value is rebuilt for each case, so 1, 2 or 3 in a result means that the member
        // was kept.
        Vector3f value(1.0f, 2.0f, 3.0f);
        ReadMember(c.text, value);
        EXPECT_TRUE(c.expected == value) << c.text << " gave " << value.x << "," << value.y << "," << value.z;
    }
}

// Out-of-range channels wrap and are not clamped: 300 is 256 + 44 and gives 44, and -1 gives 255.
// The text has no b, so b keeps its 3.
TEST(JsonValueForms, Color32KeepsTheLowBitsOfEachByte)
{
    ColorRGBA32 color(1, 2, 3, 4);
    ReadMember("{\"v\":{\"r\":300,\"g\":-1,\"a\":255}}", color);
    EXPECT_EQ(44, color.r);
    EXPECT_EQ(255, color.g);
    EXPECT_EQ(3, color.b);
    EXPECT_EQ(255, color.a);
}

// The version written for a rectangle has no effect on reading: "2", none and the unknown "7" give
// the same four members.
TEST(JsonValueForms, RectReadsTheSameWithOrWithoutItsVersion)
{
    const char* texts[] = {
        "{\"v\":{\"serializedVersion\":\"2\",\"x\":1,\"y\":2,\"width\":3,\"height\":4}}",
        "{\"v\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4}}",
        "{\"v\":{\"serializedVersion\":\"7\",\"x\":1,\"y\":2,\"width\":3,\"height\":4}}",
    };
    for (const char* text : texts)
    {
        Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
        ReadMember(text, rect);
        EXPECT_TRUE(rect == Rectf(1.0f, 2.0f, 3.0f, 4.0f)) << text;
    }
}

// In version 1, bit 5 (value 32) stands for the whole upper half, so reading sets bits 16 to 31 as
// well: 32 becomes 0xFFFF0020. A mask of 31 has bits 0 to 4 and stays 31. Text without a version
// counts as version 1.
TEST(JsonValueForms, BitFieldVersionOneSpreadsTheEverythingBit)
{
    struct Case { const char* text; uint32_t before; uint32_t expected; };
    // The rule runs on whatever the mask holds after reading, so {} and the non-object 5 both turn
    // an old 32 into 0xFFFF0020. A version given as the number 2 is accepted like the string "2".
    // When "v" itself is missing, no reading takes place and the 32 stays.
    const Case cases[] = {
        {"{\"v\":{\"m_Bits\":32}}", 0, 0xFFFF0020u},
        {"{\"v\":{\"serializedVersion\":\"1\",\"m_Bits\":32}}", 0, 0xFFFF0020u},
        {"{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 0, 32u},
        {"{\"v\":{\"m_Bits\":31}}", 0, 31u},
        {"{\"v\":{}}", 32, 0xFFFF0020u},
        {"{\"v\":5}", 32, 0xFFFF0020u},
        {"{\"v\":{\"serializedVersion\":2,\"m_Bits\":4294967295}}", 0, 0xFFFFFFFFu},
        {"{\"w\":{}}", 32, 32u},
    };
    for (const Case& c : cases)
    {
        BitField mask{c.before};
        ReadMember(c.text, mask);
        EXPECT_EQ(c.expected, mask.m_Bits) << c.text;
    }
}

// Key channels of version 1, or of text without a version, are bytes divided by 255: 51 becomes
// 0.2. Under version 2 the same members are floats, so 255 stays 255.0 and is not scaled.
TEST(JsonValueForms, GradientVersionOneKeysAreBytes)
{
    struct Case { const char* text; ColorRGBAf expected; };
    const Case cases[] = {
        {"{\"v\":{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}}", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)},
        {"{\"v\":{\"serializedVersion\":\"1\",\"key0\":{\"r\":51,\"g\":0,\"b\":0,\"a\":255}}}", ColorRGBAf(0.2f, 0.0f, 0.0f, 1.0f)},
        {"{\"v\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}}", ColorRGBAf(255.0f, 0.0f, 0.0f, 255.0f)},
        // A byte missing from an old key keeps that channel.
        {"{\"v\":{\"key0\":{\"r\":0}}}", ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        // The default gradient begins with a white key 0, which is where the 1.0 channels of the
        // partly given old key come from.
        Gradient gradient;
        ReadMember(c.text, gradient);
        EXPECT_TRUE(c.expected == gradient.m_Keys[0]) << c.text << " gave " << gradient.m_Keys[0].r << "," << gradient.m_Keys[0].g << "," << gradient.m_Keys[0].b << "," << gradient.m_Keys[0].a;
        EXPECT_TRUE(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) == gradient.m_Keys[1]) << "missing key1 keeps its colour: " << c.text;
    }
}

// Validation runs after the members are read, so some of the values given here do not survive:
// ctime0 of 100 and ctime1 of 70000 are both replaced when the single colour key is widened to
// two.
TEST(JsonValueForms, GradientReadsTimesModeAndCountsThenValidates)
{
    Gradient gradient;
    ReadMember("{\"v\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.5,\"g\":0.25,\"b\":0.125,\"a\":1},\"key1\":{\"r\":0,\"g\":0,\"b\":0,\"a\":0.5},"
               "\"ctime0\":100,\"ctime1\":70000,\"atime3\":9,\"m_Mode\":1,\"m_NumColorKeys\":1,\"m_NumAlphaKeys\":3}}",
        gradient);
    // The alpha side already has three keys and keeps its count. The time at index 3 lies beyond
    // those three slots in use, yet it is kept as read.
    EXPECT_EQ(1, gradient.m_Mode);
    EXPECT_EQ(9, gradient.m_AlphaTimes[3]);
    EXPECT_EQ(3, gradient.m_NumAlphaKeys);
    // One colour key becomes two: key 1 takes key 0's colour, keeps its alpha, times 0 and 65535.
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    // Key 1 was read as black with alpha 0.5; its colour now comes from key 0 and its alpha is
    // still the 0.5 from the text.
    EXPECT_TRUE(ColorRGBAf(0.5f, 0.25f, 0.125f, 0.5f) == gradient.m_Keys[1]);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
}

// Counts past the number of slots are cut down to 8, whether far over, like 200, or one over, like
// 9.
TEST(JsonValueForms, GradientKeyCountsAreHeldToEightKeys)
{
    Gradient gradient;
    ReadMember("{\"v\":{\"serializedVersion\":\"2\",\"m_NumColorKeys\":200,\"m_NumAlphaKeys\":9}}", gradient);
    EXPECT_EQ(8, gradient.m_NumColorKeys);
    EXPECT_EQ(8, gradient.m_NumAlphaKeys);
    // The result is not checked; the call just has to run to its end with both counts at eight.
    gradient.Evaluate(0.5f);
}

// A null in place of the object supplies no members, but the validation step still runs and raises
// counts of 0 and 1 to 2.
TEST(JsonValueForms, GradientFromANonObjectIsStillValidated)
{
    Gradient gradient;
    gradient.m_NumColorKeys = 0;
    gradient.m_NumAlphaKeys = 1;
    ReadMember("{\"v\":null}", gradient);
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
}

TEST(JsonValueForms, CurveKeysFromArrayNullAndOtherValues)
{
    // firstTime is 9 where the curve's original key must survive; reports says whether an error
    // entry is expected.
    struct Case { const char* text; int keyCount; float firstTime; bool reports; int preInfinity; };
    // An array replaces the keys, one per element, even where an element is the number 5. Null
    // empties the curve silently. An object or a number for m_Curve is reported and keeps the old
    // key, and reading still goes on to m_PreInfinity. A missing m_Curve keeps the key without a
    // report.
    const Case cases[] = {
        {"{\"v\":{\"m_Curve\":[{\"time\":1.5,\"value\":2},{\"value\":7},5],\"m_PreInfinity\":1}}", 3, 1.5f, false, 1},
        {"{\"v\":{\"m_Curve\":null,\"m_PreInfinity\":0}}", 0, 0.0f, false, 0},
        {"{\"v\":{\"m_Curve\":{\"time\":1},\"m_PreInfinity\":1}}", 1, 9.0f, true, 1},
        {"{\"v\":{\"m_Curve\":3}}", 1, 9.0f, true, 2},
        {"{\"v\":{\"m_PreInfinity\":0}}", 1, 9.0f, false, 0},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.m_Curve.push_back(Keyframe(9.0f, 9.0f, 9.0f, 9.0f));
        curve.m_PreInfinity = 2;
        // A capture made inside the loop starts empty, so the count of entries belongs to this
        // case alone.
        LogTestCapture capture;
        ReadMember(c.text, curve);
        // Fatal on a mismatch, because the lines below index key 0.
        ASSERT_EQ(c.keyCount, curve.GetKeyCount()) << c.text;
        if (c.keyCount > 0)
        {
            EXPECT_EQ(c.firstTime, curve.GetKey(0).time) << c.text;
        }
        EXPECT_EQ(c.preInfinity, curve.m_PreInfinity) << c.text;
        if (c.reports)
        {
            // Fatal as well, since the entry at index 0 is read next.
            ASSERT_EQ(1u, capture.listened.size()) << c.text;
            EXPECT_EQ("Unexpected node type.\n", capture.listened[0].text);
            EXPECT_EQ(0x1u, capture.listened[0].mode);
        }
        else
            EXPECT_TRUE(capture.listened.empty()) << c.text;
    }
}

// An element's missing members come out as zero: the first key gives a value alone, so its time
// and slopes are 0. The second key gives four distinct numbers, which would expose swapped
// members.
TEST(JsonValueForms, CurveKeysReadFromElementsWithNewKeysZero)
{
    AnimationCurve curve;
    ReadMember("{\"v\":{\"m_Curve\":[{\"value\":7},{\"time\":1,\"value\":2,\"inSlope\":3,\"outSlope\":4}]}}", curve);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(7.0f, curve.GetKey(0).value);
    EXPECT_EQ(0.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(4.0f, curve.GetKey(1).outSlope);
    // The caches were invalidated: evaluation sees the new keys.
    EXPECT_EQ(7.0f, curve.Evaluate(0.0f));
}

// 99 marks a reference that was not touched. A present "v" without a usable instanceID, be it {},
// null or 17, resets the reference to 0, and just a missing "v" leaves the 99. An id given as a
// string is converted.
TEST(JsonValueForms, InstanceIDReferences)
{
    struct Case { const char* text; int32_t expected; };
    const Case cases[] = {
        {"{\"v\":{\"instanceID\":1234}}", 1234},
        {"{\"v\":{\"instanceID\":0}}", 0},
        {"{\"v\":{\"instanceID\":\"-5\"}}", -5},
        {"{\"v\":{}}", 0},
        {"{\"v\":null}", 0},
        {"{\"v\":17}", 0},
        {"{\"w\":{\"instanceID\":1}}", 99},
    };
    for (const Case& c : cases)
    {
        JsonReader reader(c.text, 0);
        int32_t reference = 99;
        reader.TransferInstanceID(reference, "v", "PPtr<Object>");
        EXPECT_EQ(c.expected, reference) << c.text;
    }
}

// Null for the background clears the reference to 0 where keeping the old 5 might be expected. The
// text colour follows the usual rule: g is read and the other channels stay 1.
TEST(JsonValueForms, StyleStateBackgroundFromNullIsNoObject)
{
    GUIStyleState state{5, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)};
    ReadMember("{\"v\":{\"m_Background\":null,\"m_TextColor\":{\"g\":0.5}}}", state);
    EXPECT_EQ(0, state.m_Background);
    EXPECT_TRUE(ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f) == state.m_TextColor);
}

// The counterpart of the {"id":77} form written above, here with a negative identifier.
TEST(JsonValueForms, PropertyNameReadsItsIdentifier)
{
    JsonReader reader("{\"v\":{\"id\":-3}}", 0);
    int32_t identifier = 0;
    JsonTransferPropertyName(reader, identifier, "v", 0);
    EXPECT_EQ(-3, identifier);
}

namespace
{
// A store with predictable answers: a lookup by file and path records its arguments and returns
// 555, and instance id n maps to file 3 and path n * 1000000000. For id 7 the path is 7000000000,
// which does not fit in 32 bits, so a path cut short on the way would be noticed.
class RecordingStore : public PersistentStore
{
public:
    int32_t InstanceIDFromFileAndPathID(int32_t fileIndex, int64_t pathID) override
    {
        lastFile = fileIndex;
        lastPath = pathID;
        return 555;
    }
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override { return FileAndPathID{3, int64_t(instanceID) * 1000000000LL}; }
    int32_t lastFile = 0;
    int64_t lastPath = 0;
};
}

// With flags 0 the instance id itself travels in m_FileID and m_PathID is written as 0. On
// reading, m_PathID is ignored: 987654321 has no influence on the resulting 1234.
TEST(JsonValueForms, FileAndPathReferencesHoldInstanceIDsWithoutPersistentFlag)
{
    JsonWriter writer(0);
    int32_t reference = 1234;
    writer.TransferPPtr(reference, "v");
    EXPECT_EQ("{\"v\":{\"m_FileID\":1234,\"m_PathID\":0}}", Compact(writer));

    JsonReader reader("{\"v\":{\"m_FileID\":1234,\"m_PathID\":987654321}}", 0);
    int32_t readBack = 0;
    reader.TransferPPtr(readBack, "v", "PPtr<Object>");
    EXPECT_EQ(1234, readBack);
}

TEST(JsonValueForms, FileAndPathReferencesUseThePersistentIdentityUnderFlagOne)
{
    RecordingStore store;
    // Installed before both the writer and the reader run, since each of them asks the store to
    // translate the reference.
    SetPersistentStore(&store);
    JsonWriter writer(0x1);
    int32_t reference = 7;
    writer.TransferPPtr(reference, "v");
    std::string text = Compact(writer);
    // The reader needs the same flag as the writer; without it the file index 3 would be taken for
    // the instance id.
    JsonReader reader(text.c_str(), 0x1);
    int32_t readBack = 0;
    reader.TransferPPtr(readBack, "v", "PPtr<Object>");
    // The store lives in this test's frame, so it is taken out before the test returns. The checks
    // that follow use the values already recorded.
    SetPersistentStore(nullptr);
    EXPECT_EQ("{\"v\":{\"m_FileID\":3,\"m_PathID\":7000000000}}", text);
    EXPECT_EQ(555, readBack);
    EXPECT_EQ(3, store.lastFile);
    EXPECT_EQ(7000000000LL, store.lastPath);
}

namespace
{
// Offers one old name, at index 0, for one field of one type, and nullptr for the rest. The names
// are compared as strings because comparing the pointers would compare addresses.
const char* RenamedVectorMember(const char* typeName, const char* fieldName, int index)
{
    if (index == 0 && std::string(typeName) == "Vector3f" && std::string(fieldName) == "z")
        return "depth";
    return nullptr;
}
}

// The rename belongs to type Vector3f, so it must apply wherever such a vector is read: as the
// field itself, and inside m_Center of a bounds value whose own type is AABB.
TEST(JsonValueForms, OldMemberNamesAreLookedUpUnderTheValueTypeName)
{
    SetJsonRenamedFieldProvider(RenamedVectorMember);
    Vector3f value(0.0f, 0.0f, 0.0f);
    ReadMember("{\"v\":{\"x\":1,\"depth\":3}}", value);
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    ReadMember("{\"v\":{\"m_Center\":{\"depth\":4}}}", bounds);
    // Removed before the checks so that later tests read without this rename.
    SetJsonRenamedFieldProvider(nullptr);
    EXPECT_TRUE(Vector3f(1.0f, 0.0f, 3.0f) == value);
    EXPECT_EQ(4.0f, bounds.m_Center.z);
}

namespace
{
// One templated Transfer lists the fields for both directions, so the writer and the reader visit
// the same names in the same order. The fields are chosen to cover a number, a value type, an
// array, a string and an object reference.
struct SerializedThing
{
    int32_t m_Count = 0;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<float> m_Weights;
    EngineString m_Name;
    PPtr<Object> m_Target;

    static const char* GetTypeString() { return "SerializedThing"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Called ahead of the fields, which puts serializedVersion first in the written object.
        transfer.SetVersion(2);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Weights, "m_Weights");
        // Leaves no trace in JSON: in the expected text m_Name follows m_Weights directly.
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Target, "m_Target");
    }
};
}

// Transfer has to pick the right form from the field's type alone. The flags are 0, so the
// reference -8 is written as a plain instance id in m_FileID.
TEST(JsonValueForms, GenericFieldVisitsRouteToTheTypedForms)
{
    SerializedThing thing;
    thing.m_Count = 3;
    thing.m_Position = Vector3f(1.0f, 2.0f, 3.0f);
    thing.m_Weights.push_back(0.5f);
    thing.m_Weights.push_back(2.0f);
    thing.m_Name = "box";
    thing.m_Target.SetInstanceID(-8);
    JsonWriter writer(0);
    writer.Transfer(thing, "thing");
    std::string text = Compact(writer);
    EXPECT_EQ("{\"thing\":{\"serializedVersion\":\"2\",\"m_Count\":3,\"m_Position\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},"
              "\"m_Weights\":[0.5,2.0],\"m_Name\":\"box\",\"m_Target\":{\"m_FileID\":-8,\"m_PathID\":0}}}",
        text);

    SerializedThing back;
    JsonReader reader(text.c_str(), 0);
    reader.Transfer(back, "thing");
    EXPECT_EQ(3, back.m_Count);
    EXPECT_TRUE(thing.m_Position == back.m_Position);
    // Fatal on a mismatch, because element 1 is read on the next line.
    ASSERT_EQ(2u, back.m_Weights.size());
    EXPECT_EQ(2.0f, back.m_Weights[1]);
    EXPECT_STREQ("box", back.m_Name.c_str());
    EXPECT_EQ(-8, back.m_Target.GetInstanceID());
}

// The callback asks for m_Speed while the text has m_OldSpeed, so the 12 can arrive only through
// the registered rename. The type name handed to TransferObject has to match the registered one.
TEST(JsonValueForms, RegisteredFieldRenamesReachTheReader)
{
    RegisterFieldRename("JsonRenameProbe", "m_OldSpeed", "m_Speed");
    JsonReader reader("{\"probe\":{\"m_OldSpeed\":12}}", 0);
    int32_t speed = 0;
    reader.TransferObject("probe", "JsonRenameProbe", 0, [&speed](JsonReader& r) { r.TransferInt(speed, "m_Speed"); });
    EXPECT_EQ(12, speed);
}
