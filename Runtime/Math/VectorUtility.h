// Vector3f operations that need care with degenerate input: orthonormalisation, perpendiculars,
// stepping towards a target, spherical interpolation and overflow-safe normalisation.
#pragma once

#include "Runtime/Math/Vector3.h"

// Declares vector helpers that differ in how they treat degenerate input. The orthonormalising
// functions overwrite their arguments, taking normal as the fixed direction and adjusting tangent,
// then binormal, to it; the others return a new value.
void OrthoNormalize(Vector3f& normal, Vector3f& tangent);
void OrthoNormalize3(Vector3f& normal, Vector3f& tangent, Vector3f& binormal);
void OrthoNormalize3Unchecked(Vector3f& normal, Vector3f& tangent, Vector3f& binormal);
// Overload that lets callers use one name for two or three vectors.
inline void OrthoNormalize(Vector3f& normal, Vector3f& tangent, Vector3f& binormal) { OrthoNormalize3(normal, tangent, binormal); }

Vector3f OrthoNormalVectorFast(const Vector3f& n);
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
Vector3f NormalizeByLargestComponent(const Vector3f& v, float& inverseLength, float epsilon);
Vector3f NormalizeByLargestComponentDefault(const Vector3f& v);

bool CompareApproximately4(const float a[4], const float b[4], float epsilon);
