// Conversions between curve forms: vector and quaternion curves split into and merged from
// per-component float curves, Euler-angle curves (degrees) to and from quaternion curves.
#pragma once

#include "Runtime/Math/AnimationCurve.h"

// Single-precision neighbours one unit in the last place below 180/pi and above pi/180.
inline constexpr float kCurveDegreesPerRadian = 57.295776f;
inline constexpr float kCurveRadiansPerDegree = 0.017453294f;

void SplitQuaternionCurve(const AnimationCurveQuaternionf& in, AnimationCurve* out[4]);
void SplitVector3Curve(const AnimationCurveVector3f& in, AnimationCurve* out[3]);
void MergeIntoVector3Curve(const AnimationCurve& in, int component, AnimationCurveVector3f& out, const Vector3f& defaults);
void MergeIntoQuaternionCurve(const AnimationCurve& in, int component, AnimationCurveQuaternionf& out, const Quaternionf& defaults);

void QuaternionCurveToEulerCurves(const AnimationCurveQuaternionf& in, AnimationCurve* out[3]);
void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuaternionf& out);
Quaternionf EvaluateEulerCurvesAsQuaternion(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time);

// Four float curves holding the x, y, z and w of one rotation; they must have equal, non-zero
// key counts.
void EnsureQuaternionComponentCurvesContinuity(AnimationCurve* curves[4]);
