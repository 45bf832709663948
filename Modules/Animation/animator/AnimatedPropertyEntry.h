// AnimatedPropertyEntry: one float curve of a clip bound to a float or bool field of a managed
// object, with its own copy of the curve, so that the receiver does not depend on the clip staying
// loaded. ResolveManagedFieldPath finds the field a curve's attribute names.
#pragma once

#include "Runtime/Math/AnimationCurve.h"

#include <cstdint>

typedef struct _MonoClass MonoClass;

// Where a resolved field lives in the object's data and what kind of value it holds (the managed
// type code: single, double or boolean). The third word keeps the record three words wide.
struct ResolvedManagedField
{
    int32_t typeCode = 0;
    int32_t offset = 0;
    int32_t reserved = 0;
};

// The attribute split at '.' names a chain of fields of the class (or its bases), nested
// value-type fields adding their offsets from the object's start; the last must be a float,
// double or bool field. False for anything else.
bool ResolveManagedFieldPath(MonoClass* klass, const char* attribute, ResolvedManagedField& out);

struct AnimatedPropertyEntry
{
    ResolvedManagedField field;
    AnimationCurve curve{kMemAnimation};

    static void Init(AnimatedPropertyEntry& entry, const ResolvedManagedField& field, const AnimationCurve& curve);
    static void Release(AnimatedPropertyEntry& entry);
    // Nothing for null data; a one-key curve gives that key's value at every time.
    static void Evaluate(AnimatedPropertyEntry& entry, float time, void* data);
    // A float field takes the value, a double field the value widened; a bool field true outside
    // (-0.001, 0.001); any other field is left alone.
    static void Write(const AnimatedPropertyEntry& entry, void* data, float value);
};
