// One animated field of a script playable's managed instance: the field a clip's float curve
// names, bound once, and the entry's own copy of that curve. The animated-properties receiver
// keeps one entry per curve that binds and runs them all each time its playable is processed.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Playables/Playable.h"

struct AnimatedPropertyEntry
{
    BoundScriptField field = {0, 0, 0};
    // The keys are the entry's own (in the source curve's memory label), so the clip may be
    // unloaded while the entry still plays.
    AnimationCurve curve;

    // Copies the bound field and the whole curve (keys, wrap modes, rotation order).
    void Init(const BoundScriptField& boundField, const AnimationCurve& source);
    // Frees the key array when the entry owns it; the entry evaluates to nothing afterwards.
    void Release();
    // Evaluates the curve at the time and writes the value into the instance data; a null data
    // pointer does nothing. A curve of exactly one key gives that key's value at every time.
    void Evaluate(float time, void* data);
    // Float fields get the value, double fields the value widened, boolean fields true beyond
    // +-0.001; any other kind is left alone.
    void Write(void* data, float value) const;
};
