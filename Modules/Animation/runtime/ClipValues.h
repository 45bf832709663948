// A clip's curve values turned into the controller's typed values through the clip's binding:
// positions, rotations (quaternion curves, or Euler curves in one of six orders), scales, floats
// and ints (object-reference curves through the clip's table), with defaults for what the clip
// does not animate and a written mask; and the start, stop and reference values of a clip for the
// same values. The curve buffer's count bounds every read of it.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Math/Quaternion.h"

#include <cstdint>

struct ClipMuscleConstant;
struct ClipValueBinding;
struct ValueArray;
struct ValueArrayMask;

// Euler angles in degrees to a quaternion, by the half-angle polynomial, in a `RotationOrder`
// (the axis rotations applied in the listed order: XYZ is Rz * Ry * Rx); an order outside the six
// is taken as ZXY.
float4 EulerToQuaternion(float x, float y, float z, int32_t order);

// inputMask may be null; positions, rotations, scales and floats whose byte in it is 0 are left
// as they are (value and mask byte), int values are always written. Bools are not touched.
void ValuesFromClipCurves(const ValueArray& defaults, const float* curves, uint32_t curveCount, const ClipValueBinding& binding, int32_t objectReferenceStride,
    ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte, const ValueArrayMask* inputMask);
void FloatValuesFromClipCurves(const ValueArray& defaults, const float* curves, uint32_t curveCount, const ClipValueBinding& binding,
    ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte, const ValueArrayMask* inputMask);
// One transform's position, rotation and scale values; an index of -1 skips that part.
void TransformValuesFromClipCurves(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const float* curves, uint32_t curveCount,
    const ClipValueBinding& binding, ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte);

// For each value set in the mask with bound curves: its value at the clip's start and stop, and
// its reference value (the start where the clip has no reference pose). Ints and bools are not
// handled; other values stay as they are.
void ClipStartStopValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
void ClipStartStopFloatValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
// All three transforms written: a part without mask byte or binding gives position 0, rotation
// identity, scale 1.
void ClipStartStopTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant, const ClipValueBinding& binding,
    const ValueArrayMask& mask, xform& start, xform& stop, xform& reference);
