// World values, matrices and world/local conversions of a transform hierarchy slot, computed on
// demand by walking parent indices, with fixed polynomials and refined estimates so that every
// thread gets the same bits.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cstdint>

class Matrix3x3f;
class Matrix4x4f;

// 1/s refined twice from the hardware estimate; 0 for |s| < 1e-9, the estimate when refining gives NaN.
float SafeReciprocal(float s);
// Divided by its length when the squared length exceeds 1e-30, otherwise the identity.
Quaternionf NormalizeQuaternionSafe(const Quaternionf& q);
// The mirror rule: components negated by the sign bits of a level's scale.
Quaternionf MirrorRotationByScale(const Quaternionf& q, const Vector4f& scale);
Vector3f RotateByQuaternionMatrix(const Quaternionf& q, const Vector3f& v);

// Polynomial sine and cosine of an angle in radians.
void FastSinCos(float radians, float& outSin, float& outCos);
// Polynomial arctangent of n / d with the quadrant of d and the sign of n.
float FastAtanRatio(float n, float d);
float FastAsin(float s);
// Angles in radians about X, Y and Z; (0, 0, 0) for an order outside 0 .. 5.
Vector3f QuaternionToEulerApprox(const Quaternionf& q, int rotationOrder);
// The quaternion the Euler conversion gives for half-angle sines and cosines of the fast sine.
Quaternionf FastEulerToQuaternion(const Vector3f& radians, int rotationOrder);

Vector3f CalculateGlobalPosition(const TransformHierarchy& hierarchy, int32_t slot);
Quaternionf CalculateGlobalRotation(const TransformHierarchy& hierarchy, int32_t slot);
void CalculateGlobalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& outPosition, Quaternionf& outRotation);
Matrix3x3f CalculateGlobalRotationScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot);
Matrix3x3f CalculateGlobalScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot, const Quaternionf& worldRotation);
Matrix3x3f CalculateInverseGlobalRotationScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot);
// Local-to-world: the slot's translation-rotation-scale matrix under each ancestor's.
void CalculateGlobalMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out);
void CalculateGlobalInverseMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out);
Matrix4x4f CalculateGlobalMatrix(TransformHierarchyRef ref);

// From the slot upwards, the slot included.
Vector3f TransformPointToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& point);
Vector3f TransformVectorToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& vector);
Vector3f TransformDirectionToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction);

// From slot 0 down to the slot, the slot included.
void InverseTransformPointFromRoot(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& point);
Vector3f InverseTransformVectorFromRoot(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& vector);
void InverseTransformRotationFromRoot(TransformHierarchyRef ref, Quaternionf& rotation);
Vector3f InverseTransformDirectionFromRoot(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction);

// Rotation changes that flag the subtree (position and rotation interest); true when stored values changed.
bool RotateAroundGlobalAxis(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldAxis, float radians);
// TransformHierarchy::SetLocalEulerAngles is the Euler setter (declared with the hierarchy).
