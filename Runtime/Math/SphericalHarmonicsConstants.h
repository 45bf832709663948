// The factors by which a directional light is added to a third-order spherical-harmonics probe:
// the real L2 basis constants times the cosine-lobe factors 1, 2/3 and 1/4 of bands 0, 1 and 2.
#pragma once

// In the coefficient order of the spherical-harmonics probe.
alignas(16) inline constexpr float kSphericalHarmonicsL2LightFactors[9] = {
    0.2820948f, -0.3257350f, 0.3257350f, -0.3257350f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f,
};
