// The ambient probe of a skybox material: the sky drawn into six 64 x 64 faces of a temporary
// target, read back and projected onto third-order spherical harmonics.
#pragma once

#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Material;
struct ImageBuffer;

inline constexpr int32_t kSkyboxAmbientProbeFaceSize = 64;
// The pass of a six-sided skybox material that draws each cube face.
inline constexpr int32_t kSixSidedSkyboxFacePass[6] = {2, 3, 4, 5, 0, 1};

// What the probe asks of the sky and camera code above it. Without a sky drawer the faces stay
// at their clear colour; without a sun the light points along (0, 0, -1).
struct SkyboxAmbientProbeServices
{
    // Draws the sky with the device's current matrices: pass >= 0 is one pass of a six-sided
    // skybox, -1 the whole material as the sky is normally drawn.
    void (*drawSkybox)(Material& material, int32_t pass) = nullptr;
    // The sun's transform's (0, 0, -1) in world space, the way back toward the sun; false
    // without a sun.
    bool (*getSunDirection)(Vector3f& direction) = nullptr;
    // The camera render state saved before the faces are drawn and restored after.
    void* (*saveCameraRenderState)() = nullptr;
    void (*restoreCameraRenderState)(void* state) = nullptr;
    // Reads the current target into the image (its size and format set); the default reads
    // 8-bit colour through the device and converts it.
    bool (*readPixels)(ImageBuffer& image) = nullptr;
};
void SetSkyboxAmbientProbeServices(const SkyboxAmbientProbeServices& services);
const SkyboxAmbientProbeServices& GetSkyboxAmbientProbeServices();

// Clears sh; false without a material, else the result of ComputeSkyboxAmbientProbe.
bool ComputeSkyboxAmbientProbeIfAny(Material* skybox, SphericalHarmonicsL2& sh);
// False when the device is in an invalid state or no temporary target can be had (sh then
// stays as it was).
bool ComputeSkyboxAmbientProbe(Material& skybox, SphericalHarmonicsL2& sh);

// Adds the projection of one read-back face (ARGB32 or ARGBFloat, components A, R, G, B; other
// formats add nothing), weighted by its share of the sphere; linearize converts sRGB values.
void AddCubeFaceToSphericalHarmonics(const ImageBuffer& face, int32_t faceIndex, bool linearize, SphericalHarmonicsL2& sh);
