// Whether the device and the quality level allow shadows.
#pragma once

// The device renders into shadow-map textures, samples depth textures and compares shadows.
bool HasScreenSpaceShadowSupport();
// The device support and the quality level's shadows on; with requireDistance also a shadow
// distance above 0.
bool AreShadowsEnabled(bool requireDistance);
