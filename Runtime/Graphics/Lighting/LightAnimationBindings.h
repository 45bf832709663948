// The animatable properties of lights: 14 property paths of the Light component, each read and
// written as a float through the light's own operations (so its shared record is copied first when
// others hold it), registered with the animation module under binding kind 25.
#pragma once

inline constexpr int kLightPropertyBindingType = 25;

class FloatPropertyBindingTable;

// Builds and registers the table when the animation module is present; nothing without it.
void InitializeLightAnimationBindings();
// Withdraws and frees the table (nothing to free when none was made).
void CleanupLightAnimationBindings();
// Null while no table exists.
const FloatPropertyBindingTable* GetLightAnimationBindings();
