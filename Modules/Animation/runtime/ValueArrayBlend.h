// The blending kernels of value arrays: weighted accumulation completed by default values, override
// and additive blends of one source onto an output, reference subtraction and the addition of a
// weighted difference. Each comes whole (every blended group), for the float group alone, and for
// the three entries of one transform (TQS: position, quaternion and scale indices, -1 skipping one).
//
// All arrays belong to one constant; a kernel walks the group counts of the array it names (the
// output's, or the source's for blends, the changed array's for reference subtraction) and never
// indexes past any of the arrays it is given. Bools and triggers are never blended.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <cstdint>

void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight);
void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight);
void ValueArrayAccumulateTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight);

// Fills the weight missing below 1 with the defaults (null: positions, scales and floats stay)
// and normalises every masked quaternion.
void ValueArrayAccumulateDefault(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output);
void ValueArrayAccumulateDefaultFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output);
void ValueArrayAccumulateDefaultTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output);

// Blends the masked source entries onto the output (from the output where written, else from the
// defaults); ints take the source above weight 0.5.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written);
void ValueArrayBlendFloats(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written);
void ValueArrayBlendTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written);

void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void ValueArraySubtractReferenceTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& reference, ValueArray& values);

// output += (a - b) * weight, with rotations composed.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float weight);
void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float weight);
void ValueArrayAddDifferenceTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& a, const xform& b, ValueArray& output, float weight);

void ValueArrayCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source, ValueArray& destination);
void ValueArrayMaskClearTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask);
void ValueArrayMaskSetTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask, uint8_t value);
void ValueArrayMaskCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArrayMask& source, ValueArrayMask& destination);
