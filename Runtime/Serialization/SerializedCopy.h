// An object's state as bytes and copies between live objects through it: writing to and reading
// from a byte vector, comparing and copying serialized state.
#pragma once

#include <cstddef>
#include <cstdint>

class Object;
template<typename T, size_t Alignment>
class dynamic_array;

void WriteObjectToVector(Object& object, dynamic_array<uint8_t, 0>& bytes, uint32_t flags);
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t, 0>& bytes, uint32_t flags);
// Byte equality of both objects' copy-mode serialized forms.
bool SerializedDataEqual(Object& a, Object& b);
// The destination is left unchanged when the classes (or, for classes whose layout can vary,
// the layouts) differ.
void CopySerializedData(Object& source, Object& destination);
void CopySerializedDataIfChanged(Object& source, Object& destination);
