// The fixed JSON forms of the engine's value types: vectors, quaternions, colours, rectangles,
// integer vectors, bounds, matrices, bit fields, rect offsets, property names, curves, gradients
// GUI style states and GUI styles, each written by JsonWriter and read back by JsonReader.
#pragma once

#include <cstdint>

class JsonReader;
class JsonWriter;
struct AABB;
struct BitField;
struct BoundsInt;
struct ColorRGBA32;
struct ColorRGBAf;
struct GUIStyle;
struct GUIStyleState;
struct Quaternionf;
struct RectInt;
struct RectOffset;
struct Rectf;
struct Vector2f;
struct Vector3f;
struct Vector4f;
struct int2_storage;
struct int3_storage;
class Gradient;
class Matrix4x4f;
template<typename T>
class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;

// Writing: one whole field visit producing the value's object under name. These overloads are
// also what JsonWriter::Transfer uses for fields of these types.
void JsonTransferField(JsonWriter& writer, const Vector2f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Vector3f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Vector4f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Quaternionf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const ColorRGBAf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const ColorRGBA32& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Rectf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const RectInt& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const int2_storage& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const int3_storage& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const AABB& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const BoundsInt& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Matrix4x4f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const BitField& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const RectOffset& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const GUIStyleState& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const AnimationCurve& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonWriter& writer, const Gradient& value, const char* name, uint32_t metaFlags);
// Name, the eight states, the four insets, the font as an instance id, then the layout settings.
void JsonTransferField(JsonWriter& writer, const GUIStyle& value, const char* name, uint32_t metaFlags);
// A property name's form: {"id": identifier}.
void JsonTransferPropertyName(JsonWriter& writer, const int32_t& identifier, const char* name, uint32_t metaFlags);

// The members alone, into the writer's current node, which the caller has made a fresh object
// and adds to its parent afterwards.
void JsonWriteRectOffsetMembers(const RectOffset& value, JsonWriter& writer);
void JsonWriteAnimationCurveMembers(const AnimationCurve& value, JsonWriter& writer);
void JsonWriteGradientMembers(const Gradient& value, JsonWriter& writer);

// Reading: called with the reader's current node already on the value's member (the caller has
// found it and set the type name); reads that node's members by name. A node that is not an
// object changes nothing, except for the steps that always run after reading: curve caches
// invalidated, gradient keys validated, the bit-field version rule.
void JsonReadValue(Vector2f& value, JsonReader& reader);
void JsonReadValue(Vector3f& value, JsonReader& reader);
void JsonReadValue(Vector4f& value, JsonReader& reader);
void JsonReadValue(Quaternionf& value, JsonReader& reader);
void JsonReadValue(ColorRGBAf& value, JsonReader& reader);
void JsonReadValue(ColorRGBA32& value, JsonReader& reader);
void JsonReadValue(Rectf& value, JsonReader& reader);
void JsonReadValue(RectInt& value, JsonReader& reader);
void JsonReadValue(int2_storage& value, JsonReader& reader);
void JsonReadValue(int3_storage& value, JsonReader& reader);
void JsonReadValue(AABB& value, JsonReader& reader);
void JsonReadValue(BoundsInt& value, JsonReader& reader);
void JsonReadValue(Matrix4x4f& value, JsonReader& reader);
void JsonReadValue(BitField& value, JsonReader& reader);
void JsonReadValue(RectOffset& value, JsonReader& reader);
void JsonReadValue(GUIStyleState& value, JsonReader& reader);
void JsonReadValue(AnimationCurve& value, JsonReader& reader);
void JsonReadValue(Gradient& value, JsonReader& reader);
void JsonReadValue(GUIStyle& value, JsonReader& reader);
void JsonReadPropertyName(int32_t& identifier, JsonReader& reader);

// Reading as one whole field visit: finds the member, sets the value's type name, reads it.
// A missing member leaves the value as it was. Also what JsonReader::Transfer uses.
void JsonTransferField(JsonReader& reader, Vector2f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Vector3f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Vector4f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Quaternionf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, ColorRGBAf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, ColorRGBA32& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Rectf& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, RectInt& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, int2_storage& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, int3_storage& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, AABB& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, BoundsInt& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Matrix4x4f& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, BitField& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, RectOffset& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, GUIStyleState& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, AnimationCurve& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, Gradient& value, const char* name, uint32_t metaFlags);
void JsonTransferField(JsonReader& reader, GUIStyle& value, const char* name, uint32_t metaFlags);
void JsonTransferPropertyName(JsonReader& reader, int32_t& identifier, const char* name, uint32_t metaFlags);
