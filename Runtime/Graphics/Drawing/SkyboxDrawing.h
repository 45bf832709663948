// Sky drawing: a sky material drawn around the camera at a practically infinite distance, on the
// built-in unit cube (six-sided skies, one pass per face) or a tessellated unit sphere (every
// other sky), with the lighting state sky shaders see.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Material;

inline constexpr int32_t kSkyboxSphereVertexCount = 5040;
inline constexpr uint32_t kSkyboxSphereStride = 28;
inline constexpr uint32_t kSkyboxCubeStride = 24;

// Draws the sky for the camera (nothing for a null material); the device's world, view and
// projection matrices are put back afterwards.
void DrawSkybox(Material* material, Camera& camera);
// The material's passes as the sky draws them, with the device's current matrices: the six faces
// of a six-pass sky without lit passes, else the sphere.
void DrawSkyboxMaterial(Material* material);
// Every pass of the material's active subshader that is a normal pass with light mode "ALWAYS",
// "VERTEX" or "FORWARDBASE", on the sphere.
void DrawSkyboxSphere(Material* material);
// Pass face of the material on cube face face (+Z, -Z, +X, -X, +Y, -Y).
void DrawSkyboxCubeFace(Material* material, int32_t face);
// The main light sky shaders see (the sun, black while a probe captures), no vertex lights and
// no ambient probe.
void SetupSkyboxLighting(Camera& camera, GfxDevice& device);
// The material of the camera game object's enabled Skybox (null without one or without a
// material), and the scene's sky material.
Material* GetCameraSkyboxComponentMaterial(Camera& camera);
Material* GetSceneSkyboxMaterial();
// Forgets the sphere's vertex format and deletes the meshes' buffers (the next draw builds them
// again); called at engine cleanup while the device exists.
void ReleaseSkyboxBuffers();

// The sphere's positions, three per triangle: an octahedron subdivided three times, then refined
// twice near the horizon.
void BuildSkyboxSphere(dynamic_array<Vector3f>& out);
