// The JSON forms of the engine's value types, written and read member by member.
#include "Modules/JSONSerialize/JsonValueTransfers.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleState.h"
#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/BitField.h"

namespace
{
// The meta flags the forms give their objects and members (kCompactValueFlag, kHideInEditorMask
// on colour members, kMaskMetaFlags, kReferenceMemberMetaFlags) change nothing in the JSON text.
// Version 1 masks kept only the low 16 layer bits; bit 5 set there meant "everything above too".
const uint32_t kOldMaskEverythingBit = 0x20;
// Added on reading to a version 1 mask that has bit 5 set; see JsonReadValue for BitField.
const uint32_t kOldMaskHighBits = 0xFFFF0000u;

// Entry i names slot i of m_Keys, and the two arrays below do the same for m_ColorTimes and
// m_AlphaTimes. If kMaxKeys grew without new names, the extra entries would be null pointers.
const char* const kGradientKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kGradientColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kGradientAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
// The order follows the channel index of ColorRGBAf, where value[0] is red and value[3] is alpha.
const char* const kColorChannelNames[4] = {"r", "g", "b", "a"};

// Row by row: member eRC holds the element of row R and column C.
const char* const kMatrixElementNames[16] = {
    "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
    "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33",
};
// The names run row by row while the matrix stores column by column, so the index is transposed.
// Member 6 is e12: row 1, column 2, stored at 1 + 4 * 2 = 9. Writing and reading both go through
// here, which keeps the two directions in step.
int MatrixIndexOfMember(int member)
{
    int row = member / 4;
    int column = member % 4;
    return row + 4 * column;
}

// Enters the member called name and lets the JsonReadValue overload for T fill value in place. T
// alone picks the overload; typeName is only handed on to the reader and has no part in that
// choice.
template<class T>
void ReadField(JsonReader& reader, T& value, const char* name, const char* typeName, uint32_t metaFlags)
{
    reader.TransferObject(name, typeName, metaFlags, [&value](JsonReader& r) { JsonReadValue(value, r); });
}
}

// Writing.

void JsonTransferField(JsonWriter& writer, const Vector2f& value, const char* name, uint32_t metaFlags)
{
    // The compact flag is added to the caller's flags rather than replacing them. The same holds
    // for the other vectors, the quaternion and the colours.
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        w.TransferFloat(value.x, "x");
        w.TransferFloat(value.y, "y");
    });
}

void JsonTransferField(JsonWriter& writer, const Vector3f& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        w.TransferFloat(value.x, "x");
        w.TransferFloat(value.y, "y");
        w.TransferFloat(value.z, "z");
    });
}

void JsonTransferField(JsonWriter& writer, const Vector4f& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        w.TransferFloat(value.x, "x");
        w.TransferFloat(value.y, "y");
        w.TransferFloat(value.z, "z");
        w.TransferFloat(value.w, "w");
    });
}

// The four components are written as stored, with no conversion to angles and no normalizing, and
// the read takes them back the same way.
void JsonTransferField(JsonWriter& writer, const Quaternionf& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        w.TransferFloat(value.x, "x");
        w.TransferFloat(value.y, "y");
        w.TransferFloat(value.z, "z");
        w.TransferFloat(value.w, "w");
    });
}

// Channels are written as the floats they are, without clamping, so a channel above 1 keeps its
// value in the text.
void JsonTransferField(JsonWriter& writer, const ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        for (int c = 0; c < 4; ++c)
            w.TransferFloat(value[c], kColorChannelNames[c], kHideInEditorMask);
    });
}

// Uses the same member names as the float colour but another scale: full red is 255 here and 1
// there. Text written from one type therefore does not give the same colour when read into the
// other.
void JsonTransferField(JsonWriter& writer, const ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags | kCompactValueFlag, [&value](JsonWriter& w) {
        w.TransferUInt8(value.r, "r", kHideInEditorMask);
        w.TransferUInt8(value.g, "g", kHideInEditorMask);
        w.TransferUInt8(value.b, "b", kHideInEditorMask);
        w.TransferUInt8(value.a, "a", kHideInEditorMask);
    });
}

void JsonTransferField(JsonWriter& writer, const Rectf& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        // Marks the form as version 2. The read of Rectf does not consult the version and takes
        // the same four members whatever it is.
        w.SetVersion(2);
        w.TransferFloat(value.x, "x");
        w.TransferFloat(value.y, "y");
        w.TransferFloat(value.width, "width");
        w.TransferFloat(value.height, "height");
    });
}

// Same member names as Rectf, but whole numbers and no version mark.
void JsonTransferField(JsonWriter& writer, const RectInt& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        w.TransferInt(value.x, "x");
        w.TransferInt(value.y, "y");
        w.TransferInt(value.width, "width");
        w.TransferInt(value.height, "height");
    });
}

void JsonTransferField(JsonWriter& writer, const int2_storage& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        w.TransferInt(value.x, "x");
        w.TransferInt(value.y, "y");
    });
}

void JsonTransferField(JsonWriter& writer, const int3_storage& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        w.TransferInt(value.x, "x");
        w.TransferInt(value.y, "y");
        w.TransferInt(value.z, "z");
    });
}

// Written as the stored centre and extent, each a nested object with x, y and z, not as minimum
// and maximum corners.
void JsonTransferField(JsonWriter& writer, const AABB& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        JsonTransferField(w, value.m_Center, "m_Center", 0);
        JsonTransferField(w, value.m_Extent, "m_Extent", 0);
    });
}

// Unlike AABB this holds a position and a size, so the two forms share no member names and cannot
// be read as one another.
void JsonTransferField(JsonWriter& writer, const BoundsInt& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        JsonTransferField(w, value.m_Position, "m_Position", 0);
        JsonTransferField(w, value.m_Size, "m_Size", 0);
    });
}

void JsonTransferField(JsonWriter& writer, const Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        // Walks the members in name order, e00, e01, e02 and so on, so the text lists the matrix
        // by rows although memory holds it by columns.
        for (int member = 0; member < 16; ++member)
            w.TransferFloat(value[MatrixIndexOfMember(member)], kMatrixElementNames[member]);
    });
}

void JsonTransferField(JsonWriter& writer, const BitField& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        // Version 2 says that the mask holds all 32 bits. The read widens only version 1 masks, so
        // a current mask with bit 5 set must not be marked as the older form.
        w.SetVersion(2);
        w.TransferUInt32(value.m_Bits, "m_Bits", kMaskMetaFlags);
    });
}

// Writes into the object the writer is already in and opens none of its own. The JsonTransferField
// overload below wraps it for use as a named member.
void JsonWriteRectOffsetMembers(const RectOffset& value, JsonWriter& writer)
{
    writer.TransferInt(value.m_Left, "m_Left");
    writer.TransferInt(value.m_Right, "m_Right");
    writer.TransferInt(value.m_Top, "m_Top");
    writer.TransferInt(value.m_Bottom, "m_Bottom");
}

void JsonTransferField(JsonWriter& writer, const RectOffset& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) { JsonWriteRectOffsetMembers(value, w); });
}

void JsonTransferField(JsonWriter& writer, const GUIStyleState& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) {
        // The background is written as an instance id, a reference to the texture and not its
        // contents. Such an id names an object only while that object is loaded.
        w.TransferInstanceID(value.m_Background, "m_Background", kReferenceMemberMetaFlags);
        JsonTransferField(w, value.m_TextColor, "m_TextColor", 0);
    });
}

namespace
{
// The states and insets in their stored order, for both directions.
template<class Style, class Visit>
void VisitGUIStyleParts(Style& style, Visit visit)
{
    // The parts are of more than one type, states first and then insets, so visit has to be
    // generic. Sharing this list between both directions means that a part added here is both
    // written and read.
    visit(style.m_Normal, "m_Normal");
    visit(style.m_Hover, "m_Hover");
    visit(style.m_Active, "m_Active");
    visit(style.m_Focused, "m_Focused");
    visit(style.m_OnNormal, "m_OnNormal");
    visit(style.m_OnHover, "m_OnHover");
    visit(style.m_OnActive, "m_OnActive");
    visit(style.m_OnFocused, "m_OnFocused");
    visit(style.m_Border, "m_Border");
    visit(style.m_Margin, "m_Margin");
    visit(style.m_Padding, "m_Padding");
    visit(style.m_Overflow, "m_Overflow");
}

// Members inside a style carry no meta flags; the font is an instance id.
template<class Transfer, class Style>
void TransferGUIStyleMembers(Transfer& transfer, Style& value)
{
    // One body serves both directions. For writing, Style is deduced as a const GUIStyle and for
    // reading as a plain one, so each part arrives with the constness its JsonTransferField
    // overload expects.
    transfer.TransferString(value.m_Name, "m_Name");
    VisitGUIStyleParts(value, [&transfer](auto& part, const char* partName) { JsonTransferField(transfer, part, partName, 0); });
    // The reader's call takes a type name that the writer's does not. Because the test is
    // constexpr and depends on the template, the branch not taken is never instantiated and need
    // not compile for the other class.
    if constexpr (Transfer::IsReading())
        transfer.TransferInstanceID(value.m_Font, "m_Font", "PPtr<Font>");
    else
        transfer.TransferInstanceID(value.m_Font, "m_Font");
    transfer.TransferInt(value.m_FontSize, "m_FontSize");
    transfer.TransferInt(value.m_FontStyle, "m_FontStyle");
    transfer.TransferInt(value.m_Alignment, "m_Alignment");
    transfer.TransferBool(value.m_WordWrap, "m_WordWrap");
    transfer.TransferBool(value.m_RichText, "m_RichText");
    transfer.TransferInt(value.m_TextClipping, "m_TextClipping");
    transfer.TransferInt(value.m_ImagePosition, "m_ImagePosition");
    // The offset is a nested object, so it goes through the overloads of this file; the plain
    // numbers and flags around it are direct calls on the transfer.
    JsonTransferField(transfer, value.m_ContentOffset, "m_ContentOffset", 0);
    transfer.TransferFloat(value.m_FixedWidth, "m_FixedWidth");
    transfer.TransferFloat(value.m_FixedHeight, "m_FixedHeight");
    transfer.TransferBool(value.m_StretchWidth, "m_StretchWidth");
    transfer.TransferBool(value.m_StretchHeight, "m_StretchHeight");
}
} // namespace

void JsonTransferField(JsonWriter& writer, const GUIStyle& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) { TransferGUIStyleMembers(w, value); });
}

// The identifier is a plain int32_t, so its type could not tell it from an ordinary integer in an
// overload set; hence the separate name. It becomes an object with one member: identifier 42 under
// name is written as "id" 42 inside that object.
void JsonTransferPropertyName(JsonWriter& writer, const int32_t& identifier, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&identifier](JsonWriter& w) { w.TransferInt(identifier, "id"); });
}

// Fills the writer's current object, so a caller that has already opened one can use it without
// adding a level. The version mark also goes to that object.
void JsonWriteAnimationCurveMembers(const AnimationCurve& value, JsonWriter& writer)
{
    writer.SetVersion(2);
    writer.TransferKeyframes(value.m_Curve, "m_Curve");
    writer.TransferInt(value.m_PreInfinity, "m_PreInfinity");
    writer.TransferInt(value.m_PostInfinity, "m_PostInfinity");
    writer.TransferInt(value.m_RotationOrder, "m_RotationOrder");
}

void JsonTransferField(JsonWriter& writer, const AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) { JsonWriteAnimationCurveMembers(value, w); });
}

// Like the curve's members, these go into the object already open. All kMaxKeys slots are written
// whatever the two counts say, so the member set is the same for a gradient with two keys as for
// one with eight.
void JsonWriteGradientMembers(const Gradient& value, JsonWriter& writer)
{
    writer.SetVersion(2);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        JsonTransferField(writer, value.m_Keys[i], kGradientKeyNames[i], kHideInEditorMask);
    // Each slot has two separate times, one for its colour and one for its alpha. They are stored
    // and written as 16-bit integers, not as fractions.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        writer.TransferUInt16(value.m_ColorTimes[i], kGradientColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        writer.TransferUInt16(value.m_AlphaTimes[i], kGradientAlphaTimeNames[i]);
    // The counts tell how many of the slots written above are in use for colour and for alpha; the
    // two may differ.
    writer.TransferInt(value.m_Mode, "m_Mode");
    writer.TransferUInt8(value.m_NumColorKeys, "m_NumColorKeys");
    writer.TransferUInt8(value.m_NumAlphaKeys, "m_NumAlphaKeys");
}

void JsonTransferField(JsonWriter& writer, const Gradient& value, const char* name, uint32_t metaFlags)
{
    writer.TransferObject(name, metaFlags, [&value](JsonWriter& w) { JsonWriteGradientMembers(value, w); });
}

// Reading.

void JsonReadValue(Vector2f& value, JsonReader& reader)
{
    reader.TransferFloat(value.x, "x");
    reader.TransferFloat(value.y, "y");
}

void JsonReadValue(Vector3f& value, JsonReader& reader)
{
    reader.TransferFloat(value.x, "x");
    reader.TransferFloat(value.y, "y");
    reader.TransferFloat(value.z, "z");
}

void JsonReadValue(Vector4f& value, JsonReader& reader)
{
    reader.TransferFloat(value.x, "x");
    reader.TransferFloat(value.y, "y");
    reader.TransferFloat(value.z, "z");
    reader.TransferFloat(value.w, "w");
}

// Nothing is normalized after reading. If only some components are in the text, the result mixes
// them with the old ones and may no longer be of unit length.
void JsonReadValue(Quaternionf& value, JsonReader& reader)
{
    reader.TransferFloat(value.x, "x");
    reader.TransferFloat(value.y, "y");
    reader.TransferFloat(value.z, "z");
    reader.TransferFloat(value.w, "w");
}

void JsonReadValue(ColorRGBAf& value, JsonReader& reader)
{
    for (int c = 0; c < 4; ++c)
        reader.TransferFloat(value[c], kColorChannelNames[c], kHideInEditorMask);
}

// Reads bytes, matching the 0..255 scale that this type is written with.
void JsonReadValue(ColorRGBA32& value, JsonReader& reader)
{
    reader.TransferUInt8(value.r, "r", kHideInEditorMask);
    reader.TransferUInt8(value.g, "g", kHideInEditorMask);
    reader.TransferUInt8(value.b, "b", kHideInEditorMask);
    reader.TransferUInt8(value.a, "a", kHideInEditorMask);
}

void JsonReadValue(Rectf& value, JsonReader& reader)
{
    reader.TransferFloat(value.x, "x");
    reader.TransferFloat(value.y, "y");
    reader.TransferFloat(value.width, "width");
    reader.TransferFloat(value.height, "height");
}

void JsonReadValue(RectInt& value, JsonReader& reader)
{
    reader.TransferInt(value.x, "x");
    reader.TransferInt(value.y, "y");
    reader.TransferInt(value.width, "width");
    reader.TransferInt(value.height, "height");
}

void JsonReadValue(int2_storage& value, JsonReader& reader)
{
    reader.TransferInt(value.x, "x");
    reader.TransferInt(value.y, "y");
}

void JsonReadValue(int3_storage& value, JsonReader& reader)
{
    reader.TransferInt(value.x, "x");
    reader.TransferInt(value.y, "y");
    reader.TransferInt(value.z, "z");
}

// The nested type names must stay those of the members, as in the JsonTransferField overloads
// further down.
void JsonReadValue(AABB& value, JsonReader& reader)
{
    ReadField(reader, value.m_Center, "m_Center", "Vector3f", 0);
    ReadField(reader, value.m_Extent, "m_Extent", "Vector3f", 0);
}

void JsonReadValue(BoundsInt& value, JsonReader& reader)
{
    ReadField(reader, value.m_Position, "m_Position", "int3_storage", 0);
    ReadField(reader, value.m_Size, "m_Size", "int3_storage", 0);
}

void JsonReadValue(Matrix4x4f& value, JsonReader& reader)
{
    // Uses the same mapping as the write, so the value of e12 goes back to index 9. An element
    // missing from the text keeps what the matrix had.
    for (int member = 0; member < 16; ++member)
        reader.TransferFloat(value[MatrixIndexOfMember(member)], kMatrixElementNames[member]);
}

void JsonReadValue(BitField& value, JsonReader& reader)
{
    const JsonValue* node = reader.GetCurrentNode();
    // The lookup of m_Bits is made only when the current node is an object; a bare number or a
    // missing node is not searched for members.
    if (node != nullptr && node->IsObject())
        reader.TransferUInt32(value.m_Bits, "m_Bits", kMaskMetaFlags);
    // A version 1 mask of 0x21 has bit 5 set and becomes 0xFFFF0021, while 0x01 stays 0x01. The
    // low 16 bits are never changed, and a version 2 mask is taken exactly as written.
    if (reader.GetDataVersion() == 1 && (value.m_Bits & kOldMaskEverythingBit) != 0)
        value.m_Bits |= kOldMaskHighBits;
}

void JsonReadValue(RectOffset& value, JsonReader& reader)
{
    reader.TransferInt(value.m_Left, "m_Left");
    reader.TransferInt(value.m_Right, "m_Right");
    reader.TransferInt(value.m_Top, "m_Top");
    reader.TransferInt(value.m_Bottom, "m_Bottom");
}

// The background is read back as an instance id with its expected type name; the text colour is a
// nested object and keeps any channel the text leaves out.
void JsonReadValue(GUIStyleState& value, JsonReader& reader)
{
    reader.TransferInstanceID(value.m_Background, "m_Background", "PPtr<Texture2D>", kReferenceMemberMetaFlags);
    ReadField(reader, value.m_TextColor, "m_TextColor", "ColorRGBA", 0);
}

void JsonReadValue(GUIStyle& value, JsonReader& reader)
{
    TransferGUIStyleMembers(reader, value);
}

// Counterpart of the "id" member that JsonTransferPropertyName writes. Without that member the
// identifier stays as it was.
void JsonReadPropertyName(int32_t& identifier, JsonReader& reader)
{
    reader.TransferInt(identifier, "id");
}

void JsonReadValue(AnimationCurve& value, JsonReader& reader)
{
    reader.TransferKeyframes(value.m_Curve, "m_Curve");
    reader.TransferInt(value.m_PreInfinity, "m_PreInfinity");
    reader.TransferInt(value.m_PostInfinity, "m_PostInfinity");
    reader.TransferInt(value.m_RotationOrder, "m_RotationOrder");
    // Has to come after the keys and the infinity settings are in place, since anything cached
    // from the former curve no longer fits. It runs even when the text held none of the members.
    value.InvalidateCache();
}

// Version 1 keys hold four bytes 0..255. A key or byte that is missing keeps what the gradient
// had, so nothing depends on the key read before it.
static void ReadOldGradientKey(ColorRGBAf& key, const char* name, JsonReader& reader)
{
    reader.TransferObject(name, "ColorRGBA", kHideInEditorMask, [&key](JsonReader& r) {
        for (int c = 0; c < 4; ++c)
        {
            // The byte goes through a temporary because the key stores floats. Writing it to the
            // key directly, or converting it unasked, would turn a missing channel into 0.
            uint8_t byte = 0;
            r.TransferUInt8(byte, kColorChannelNames[c]);
            // WasFound speaks of the latest transfer, so it must be asked before the next channel
            // is read. A byte of 255 gives exactly 1, and 128 gives about 0.502.
            if (r.WasFound())
                key[c] = static_cast<float>(byte / 255.0);
        }
    });
}

void JsonReadValue(Gradient& value, JsonReader& reader)
{
    // Taken once, before any key object is entered, so that all eight keys are read in the same
    // form.
    int version = reader.GetDataVersion();
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // Version 1 and later keys share their names and channel names and differ only in scale.
        // Reading an old key as floats would give 255 where 1 is meant.
        if (version <= 1)
            ReadOldGradientKey(value.m_Keys[i], kGradientKeyNames[i], reader);
        else
            ReadField(reader, value.m_Keys[i], kGradientKeyNames[i], "ColorRGBA", kHideInEditorMask);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        reader.TransferUInt16(value.m_ColorTimes[i], kGradientColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        reader.TransferUInt16(value.m_AlphaTimes[i], kGradientAlphaTimeNames[i]);
    // The mode is stored as read. Only the two counts are limited below.
    reader.TransferInt(value.m_Mode, "m_Mode");
    reader.TransferUInt8(value.m_NumColorKeys, "m_NumColorKeys");
    reader.TransferUInt8(value.m_NumAlphaKeys, "m_NumAlphaKeys");
    // The gradient holds eight keys of each kind: a larger count from the text would make every
    // evaluation read past them.
    if (value.m_NumColorKeys > Gradient::kMaxKeys)
        value.m_NumColorKeys = Gradient::kMaxKeys;
    // The alpha count is limited on its own, since the two counts are independent: 200 alpha keys
    // become 8 whatever the colour count is.
    if (value.m_NumAlphaKeys > Gradient::kMaxKeys)
        value.m_NumAlphaKeys = Gradient::kMaxKeys;
    // Both checks come last, once keys, times and limited counts are all in place, because they
    // work on the finished gradient.
    value.ValidateColorKeys();
    value.ValidateAlphaKeys();
}

// These share their name with the writing overloads and differ in taking a JsonReader and a value
// that can be changed. That lets one template such as TransferGUIStyleMembers call
// JsonTransferField in either direction.
void JsonTransferField(JsonReader& reader, Vector2f& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Vector2f", metaFlags); }
void JsonTransferField(JsonReader& reader, Vector3f& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Vector3f", metaFlags); }
void JsonTransferField(JsonReader& reader, Vector4f& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Vector4f", metaFlags); }
void JsonTransferField(JsonReader& reader, Quaternionf& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Quaternionf", metaFlags); }
// Both colour types pass the name "ColorRGBA", so the type name does not tell floats from bytes;
// the C++ type of value does that by selecting the JsonReadValue overload.
void JsonTransferField(JsonReader& reader, ColorRGBAf& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "ColorRGBA", metaFlags); }
void JsonTransferField(JsonReader& reader, ColorRGBA32& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "ColorRGBA", metaFlags); }
void JsonTransferField(JsonReader& reader, Rectf& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Rectf", metaFlags); }
void JsonTransferField(JsonReader& reader, RectInt& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "RectInt", metaFlags); }
void JsonTransferField(JsonReader& reader, int2_storage& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "int2_storage", metaFlags); }
void JsonTransferField(JsonReader& reader, int3_storage& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "int3_storage", metaFlags); }
void JsonTransferField(JsonReader& reader, AABB& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "AABB", metaFlags); }
void JsonTransferField(JsonReader& reader, BoundsInt& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "BoundsInt", metaFlags); }
void JsonTransferField(JsonReader& reader, Matrix4x4f& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Matrix4x4f", metaFlags); }
// The version handling is inside JsonReadValue, so a mask, curve or gradient read as a member gets
// the same treatment as one read straight from the current node.
void JsonTransferField(JsonReader& reader, BitField& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "BitField", metaFlags); }
void JsonTransferField(JsonReader& reader, RectOffset& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "RectOffset", metaFlags); }
void JsonTransferField(JsonReader& reader, GUIStyleState& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "GUIStyleState", metaFlags); }
void JsonTransferField(JsonReader& reader, GUIStyle& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "GUIStyle", metaFlags); }
void JsonTransferField(JsonReader& reader, AnimationCurve& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "AnimationCurve", metaFlags); }
void JsonTransferField(JsonReader& reader, Gradient& value, const char* name, uint32_t metaFlags) { ReadField(reader, value, name, "Gradient", metaFlags); }

// Kept apart from the overloads above for the same reason as when writing: an int32_t identifier
// would look like any integer. The type name passed is "string" although the member holds an
// object with a number in "id".
void JsonTransferPropertyName(JsonReader& reader, int32_t& identifier, const char* name, uint32_t metaFlags)
{
    reader.TransferObject(name, "string", metaFlags, [&identifier](JsonReader& r) { JsonReadPropertyName(identifier, r); });
}
