// A reflection probe's capture: the shared capture camera dressed with the probe's settings renders
// a cube probe into its cube render texture (the faces chosen), a card probe into its 2D render
// texture, or, with no probe, the sky alone; the captured cube is then filtered into its convolved
// mip chain by the cube filter. The render-target pair these work on (ReflectionProbeRenderData)
// is declared with the capture settings, where the probe manager keeps its pool of them.
#pragma once

#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

// A background component clamped to 0..1 and stored as the 8-bit value it becomes.
float QuantizeProbeBackgroundComponent(float value);
ColorRGBAf QuantizeProbeBackgroundColor(const ColorRGBAf& color);
