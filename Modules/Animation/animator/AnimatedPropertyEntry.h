// AnimatedPropertyEntry: one float curve of a clip bound to a float, double or bool field of a
// managed object, with its own copy of the curve, so that the receiver does not depend on the clip
// staying loaded. ResolveManagedFieldPath finds the field a curve's attribute names.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Playables/Playable.h"

#include <cstdint>

typedef struct _MonoClass MonoClass;

// The attribute split at '.' names a chain of fields of the class (or its bases), nested
// value-type fields adding their offsets from the object's start; the last must be a float,
// double or bool field. An empty name anywhere in the chain resolves nothing. False for anything
// else. The binding is the script playables' own (BindScriptFieldOfClass).
bool ResolveManagedFieldPath(MonoClass* klass, const char* attribute, BoundScriptField& out);

struct AnimatedPropertyEntry
{
    BoundScriptField field = {0, 0, 0};
    AnimationCurve curve{kMemAnimation};

    static void Init(AnimatedPropertyEntry& entry, const BoundScriptField& field, const AnimationCurve& curve);
    static void Release(AnimatedPropertyEntry& entry);
    // Nothing for null data; a one-key curve gives that key's value at every time.
    static void Evaluate(AnimatedPropertyEntry& entry, float time, void* data);
    // Through WriteBoundValue: a float field takes the value, a double field the value widened; a
    // bool field true outside (-0.001, 0.001); any other field is left alone. Nothing for null data.
    static void Write(const AnimatedPropertyEntry& entry, void* data, float value);
};
