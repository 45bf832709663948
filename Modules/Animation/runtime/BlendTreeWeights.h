// The per-node weight functions of blend trees: given a node's data constant and its parameter
// values, one weight per child for the 1D, directional, polar and cartesian gradient-band kinds,
// the limiting-neighbour mode the 2D precomputation runs, and the clearing of direct weights.
// Nothing here allocates or keeps state; outputs and scratch arrays are the caller's, one entry
// per child.
#pragma once

#include "Modules/Animation/controllers/BlendTreeConstants.h"
#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

// The single-precision value of 1 / pi that the polar kind scales its angles with.
inline constexpr float kBlendInversePi = 0.31830987f;

// The node data a gradient-band kind reads is complete: n positions, n x n pair vectors and
// values, n neighbour lists whose indices are all below n (and n magnitudes for the polar kind).
// The weight functions write nothing without the tables or the lists, and pass over neighbour
// indices beyond the children.
bool IsGradientBandDataComplete(const Blend2dDataConstant& data, bool polar);
// The tables and lists the weights mode needs are there: it writes every child's weight.
bool CanComputeGradientBandWeights(const Blend2dDataConstant& data, bool polar);
// The weights mode when the data allows it (true, every weight written); false, nothing written.
bool ComputeGradientBandWeightsIfUsable(const Blend2dDataConstant& data, bool polar, float* weights, Vector2f* scratch, float x, float y);

// Clamps the value to the first and last threshold (a NaN becomes the first); not normalised.
void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float value);
// The weight of one child at the unclamped value.
float ComputeBlend1dWeight(const float* thresholds, uint32_t count, uint32_t child, float value);

void ComputeDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y);

// Weights mode (findLimitingNeighbours false) fills weights; limiting-neighbour mode fills one
// limiting neighbour per child (-1 for none) and writes no weights. scratch holds one Vector2f
// per child.
void ComputeCartesianGradientBandWeights(const Blend2dDataConstant& data, float* weights, int32_t* limitingNeighbours, Vector2f* scratch, float x, float y, bool findLimitingNeighbours);
void ComputePolarGradientBandWeights(const Blend2dDataConstant& data, float* weights, int32_t* limitingNeighbours, Vector2f* scratch, float x, float y, bool findLimitingNeighbours);
// The influence of child j on child i, with polarDifferences the scratch filled for point.
float PolarGradientBandInfluence(const Blend2dDataConstant& data, const Vector2f* polarDifferences, uint32_t i, uint32_t j, const Vector2f& point);

void ClearDirectWeights(const BlendDirectDataConstant& data, float* weights);

// The signed angle from a to b in radians, in [-pi, pi].
float SignedAngle(const Vector2f& a, const Vector2f& b);
// The polar differences of every child to the point: (angle from the child to the point, radius
// of the point minus the child's magnitude).
void ComputePolarDifferences(const Blend2dDataConstant& data, Vector2f* scratch, float x, float y);
