// The internal calls of KavriEngine.GeometryUtility: frustum planes of a matrix, planes against a
// box, and the bounds of a point set. Planes cross as {normal, distance}, bounds as {centre,
// extents}.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// Run by the Screen group's registrar (GLBindings.h).
void RegisterGeometryUtilityBindings();

// Writes six planes; an array with room for fewer (or none) raises an argument exception instead.
void GeometryUtility_Internal_ExtractPlanes_Injected(MonoArray* planes, const Matrix4x4f* worldToClip);
// A null or empty array gives true.
bool GeometryUtility_TestPlanesAABB_Injected(MonoArray* planes, const AABB* bounds);
// No points: the math layer's empty bounds (centre 0, infinite extents).
void GeometryUtility_Internal_CalculateBounds_Injected(MonoArray* positions, const Matrix4x4f* transform, AABB* out);
