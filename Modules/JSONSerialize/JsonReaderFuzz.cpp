// Fuzz entry for the JSON reader: the bytes are JSON text, parsed copied and in place (the two
// must agree). A document that parses is written back and read again and must give the same
// value; the fields of a record of every field kind are read from it, written with the JSON
// writer and read back, and must keep their values.
#include "Modules/IMGUI/GUIStyleState.h"
#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonValueTransfers.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/BitField.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Writing a document back and comparing goes through rapidjson's recursive visits; deeper
// documents are only parsed (the reader itself is iterative).
const int kRoundTripDepth = 200;

// Calls abort rather than assert, so a failed check also stops the run in builds that define
// NDEBUG, and the fuzzer keeps the input that caused it.
void Check(bool condition)
{
    if (!condition)
        abort();
}

// NaN never equals itself, so two NaNs need their own test before the plain comparison. That
// comparison takes 0.0 and -0.0 as equal.
bool SameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Counts the root as level 1, so [[1]] gives 3: outer array, inner array, number. The walk keeps
// its own stack because the text may nest far deeper than the call stack allows.
int NestingDepth(const JsonValue& root)
{
    struct Pending
    {
        const JsonValue* value;
        int depth;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back(Pending{&root, 1});
    int deepest = 0;
    while (!stack.empty())
    {
        // Taken by value: the entry is popped at once, and the pushes below may move the stack's
        // storage, so a reference would dangle.
        Pending top = stack.back();
        stack.pop_back();
        if (top.depth > deepest)
            deepest = top.depth;
        // Stops as soon as the limit is passed, so for a deeper document the result is
        // kRoundTripDepth + 1 and not its real depth. That is enough for the caller, which
        // compares it with the limit.
        if (deepest > kRoundTripDepth)
            return deepest;
        if (top.value->IsArray())
        {
            for (const JsonValue& element : top.value->GetArray())
                stack.push_back(Pending{&element, top.depth + 1});
        }
        else if (top.value->IsObject())
        {
            for (JsonValue::ConstMemberIterator member = top.value->MemberBegin(); member != top.value->MemberEnd(); ++member)
                stack.push_back(Pending{&member->value, top.depth + 1});
        }
    }
    return deepest;
}

// Kinds, member names and order, string bytes and numbers (NaN equal to NaN, the integer kinds
// exactly) all the same.
bool SameDocument(const JsonValue& a, const JsonValue& b)
{
    // rapidjson has separate types for true and false but one for all numbers, so this settles
    // booleans while numbers still need the finer test below.
    if (a.GetType() != b.GetType())
        return false;
    if (a.IsNumber())
    {
        // 5 and 5.0 share the number type but not these flags, so an integer that came back as a
        // double counts as a difference.
        if (a.IsInt64() != b.IsInt64() || a.IsUint64() != b.IsUint64() || a.IsDouble() != b.IsDouble())
            return false;
        if (a.IsDouble())
            return SameNumber(a.GetDouble(), b.GetDouble());
        // A value above the int64 range is held as uint64 and a negative one as int64, so the
        // getter has to follow the flag. Going through double would lose low bits above 2^53.
        return a.IsUint64() ? a.GetUint64() == b.GetUint64() : a.GetInt64() == b.GetInt64();
    }
    if (a.IsString())
        return a.GetStringLength() == b.GetStringLength() && memcmp(a.GetString(), b.GetString(), a.GetStringLength()) == 0;
    if (a.IsArray())
    {
        if (a.Size() != b.Size())
            return false;
        for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
        {
            // Recurses one call per nesting level, which is why the entry point measures the depth
            // before it calls this.
            if (!SameDocument(a[i], b[i]))
                return false;
        }
        return true;
    }
    if (a.IsObject())
    {
        if (a.MemberCount() != b.MemberCount())
            return false;
        // y has no end test of its own; the equal member counts checked above keep it in range.
        // Members are paired by position, so {"a":1,"b":2} and {"b":2,"a":1} differ, and repeated
        // names are compared one by one.
        for (JsonValue::ConstMemberIterator x = a.MemberBegin(), y = b.MemberBegin(); x != a.MemberEnd(); ++x, ++y)
        {
            if (!SameDocument(x->name, y->name) || !SameDocument(x->value, y->value))
                return false;
        }
        return true;
    }
    // With equal types and the other kinds handled, null, true and false remain. Null is tested
    // first because GetBool may be called on a boolean only.
    return a.IsNull() || a.GetBool() == b.GetBool();
}

void CheckDocumentRoundTrip(const JsonValue& root)
{
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonDocumentAllocator> Buffer;
    // Declared before the buffer and the writer, which keep a pointer to it, so that it is
    // destroyed after them.
    JsonDocumentAllocator allocator;
    Buffer buffer(&allocator);
    // The reader accepts NaN and infinities, and without kWriteNanAndInfFlag the writer refuses
    // them: Accept would return false and a valid document would fail the check.
    rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonDocumentAllocator, rapidjson::kWriteNanAndInfFlag> writer(buffer, &allocator);
    Check(root.Accept(writer));
    JsonReader again(buffer.GetString(), 0);
    Check(again.GetErrorCode() == 0);
    Check(SameDocument(root, again.GetRoot()));
}

// One field of every scalar kind and a few arrays, read from the document's root by name.
struct ScalarRecord
{
    // The initial values stay in place for members the document lacks, so the record is fully
    // defined whatever was parsed.
    int32_t i = 1;
    uint32_t u = 2;
    int16_t s16 = 3;
    uint16_t u16 = 4;
    int8_t s8 = 5;
    uint8_t u8 = 6;
    bool flag = true;
    float real = 0.5f;
    double precise = 0.25;
    int64_t big = -7;
    uint64_t bigUnsigned = 8;
    EngineString text;
    dynamic_array<int32_t> numbers;
    dynamic_array<EngineString> texts;
    dynamic_array<float> reals;

    // The same list serves both directions: with a JsonReader it fills the fields, with a
    // JsonWriter it outputs them. The names therefore match on both sides, and each must be unique
    // because a lookup finds the first member of that name.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i, "i");
        transfer.Transfer(u, "u");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(real, "real");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(big, "big");
        transfer.Transfer(bigUnsigned, "bigUnsigned");
        transfer.Transfer(text, "text");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(texts, "texts");
        transfer.Transfer(reals, "reals");
    }
};

bool SameRecord(const ScalarRecord& a, const ScalarRecord& b)
{
    // The size test stands before memcmp, so the short circuit keeps the comparison within both
    // strings.
    if (a.i != b.i || a.u != b.u || a.s16 != b.s16 || a.u16 != b.u16 || a.s8 != b.s8 || a.u8 != b.u8 || a.flag != b.flag
        || !SameNumber(a.real, b.real) || !SameNumber(a.precise, b.precise) || a.big != b.big || a.bigUnsigned != b.bigUnsigned
        || a.text.size() != b.text.size() || memcmp(a.text.c_str(), b.text.c_str(), a.text.size()) != 0)
        return false;
    // The loops below index both records by the sizes of a, so differing sizes have to be ruled
    // out here.
    if (a.numbers.size() != b.numbers.size() || a.texts.size() != b.texts.size() || a.reals.size() != b.reals.size())
        return false;
    for (size_t k = 0; k < a.numbers.size(); ++k)
    {
        if (a.numbers[k] != b.numbers[k])
            return false;
    }
    for (size_t k = 0; k < a.texts.size(); ++k)
    {
        if (a.texts[k].size() != b.texts[k].size() || memcmp(a.texts[k].c_str(), b.texts[k].c_str(), a.texts[k].size()) != 0)
            return false;
    }
    for (size_t k = 0; k < a.reals.size(); ++k)
    {
        if (!SameNumber(a.reals[k], b.reals[k]))
            return false;
    }
    return true;
}

// Compares the fields after conversion, not with the source text. A document with "i":3.9 reads as
// 3, is written as 3 and must come back as 3.
void CheckRecordRoundTrip(ScalarRecord& read)
{
    JsonWriter writer(0);
    read.Transfer(writer);
    EngineString text(kMemTempAlloc);
    writer.ToString(text, false);
    JsonReader again(text.c_str(), 0);
    Check(again.GetErrorCode() == 0);
    ScalarRecord back;
    back.Transfer(again);
    Check(SameRecord(read, back));
}

// The engine value types and the other field forms; only that reading them is sound.
void ReadValueTypes(JsonReader& reader)
{
    Vector2f vector2(0.0f, 0.0f);
    Vector3f vector3(0.0f, 0.0f, 0.0f);
    Vector4f vector4(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBA32 color32(0, 0, 0, 0);
    Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
    RectInt rectInt{};
    int2_storage int2{};
    int3_storage int3{};
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    BoundsInt boundsInt{};
    Matrix4x4f matrix;
    BitField mask{};
    RectOffset offset{};
    GUIStyleState state{};
    AnimationCurve curve;
    Gradient gradient;
    int32_t property = 0;
    int32_t instance = 0;
    int32_t reference = 0;
    dynamic_array<Keyframe> keys(kMemTempAlloc);
    int64_t hexSigned = 0;
    uint64_t hexUnsigned = 0;
    uint8_t byteAsBool = 0;

    // The names are also what an input must contain to reach these conversions; a missing member
    // leaves its variable at the value set above. The results are not compared with anything.
    JsonTransferField(reader, vector2, "vector2", 0);
    JsonTransferField(reader, vector3, "vector3", 0);
    JsonTransferField(reader, vector4, "vector4", 0);
    JsonTransferField(reader, rotation, "rotation", 0);
    JsonTransferField(reader, color, "color", 0);
    JsonTransferField(reader, color32, "color32", 0);
    JsonTransferField(reader, rect, "rect", 0);
    JsonTransferField(reader, rectInt, "rectInt", 0);
    JsonTransferField(reader, int2, "int2", 0);
    JsonTransferField(reader, int3, "int3", 0);
    JsonTransferField(reader, bounds, "bounds", 0);
    JsonTransferField(reader, boundsInt, "boundsInt", 0);
    JsonTransferField(reader, matrix, "matrix", 0);
    JsonTransferField(reader, mask, "mask", 0);
    JsonTransferField(reader, offset, "offset", 0);
    JsonTransferField(reader, state, "state", 0);
    JsonTransferField(reader, curve, "curve", 0);
    JsonTransferField(reader, gradient, "gradient", 0);
    JsonTransferPropertyName(reader, property, "property", 0);
    reader.TransferInstanceID(instance, "instance", "PPtr<Object>");
    reader.TransferPPtr(reference, "reference", "PPtr<Object>");
    reader.TransferKeyframes(keys, "keys");
    // With this flag the values come from strings of hex digits, a different path from the plain
    // 64-bit fields of ScalarRecord.
    reader.TransferSInt64(hexSigned, "hexSigned", kTransferInt64AsHex);
    reader.TransferUInt64(hexUnsigned, "hexUnsigned", kTransferInt64AsHex);
    reader.TransferUInt8(byteAsBool, "byteAsBool", kTreatIntegerValueAsBoolean);
    reader.GetDataVersion();
}
}

// libFuzzer calls this once per input and forbids changing its bytes, so both parses work on
// copies. The parses are compared first, and field reading starts once the text is known to be
// valid.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<char> text(kMemTempAlloc);
    // For an empty input the pointer may be null, so it is not used. The text is then just the
    // terminator, which the reader rejects as an empty document.
    if (size != 0)
        text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    // The input has no terminator, and the reader is given no length. A zero byte inside the input
    // therefore ends the JSON text early.
    text.push_back(0);
    JsonReader reader(text.data(), 0);

    dynamic_array<char> inPlace(kMemTempAlloc);
    // Parsing in place overwrites its buffer, so it gets its own copy, terminator included. The
    // buffer is declared before the reader because the parsed strings may point into it.
    inPlace.assign(text.begin(), text.end());
    JsonReader inPlaceReader(inPlace.data(), 0, true);
    Check(reader.GetErrorCode() == inPlaceReader.GetErrorCode());
    if (reader.GetErrorCode() != 0)
        return 0;
    Check(reader.GetErrorOffset() == inPlaceReader.GetErrorOffset());

    // SameDocument and the write-back recurse, so they run for shallow documents only.
    const bool shallow = NestingDepth(reader.GetRoot()) <= kRoundTripDepth;
    if (shallow)
    {
        Check(SameDocument(reader.GetRoot(), inPlaceReader.GetRoot()));
        CheckDocumentRoundTrip(reader.GetRoot());
    }

    // Runs at any document depth: the record holds nothing deeper than an array of scalars, so
    // writing it back does not recurse far.
    ScalarRecord record;
    record.Transfer(reader);
    CheckRecordRoundTrip(record);
    ReadValueTypes(reader);
    return 0;
}
