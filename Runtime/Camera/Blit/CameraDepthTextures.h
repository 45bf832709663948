// The camera's depth and depth-normals textures: which of them a camera needs this frame, the
// pooled textures they are drawn into with the camera's culling results, and their publication as
// "_CameraDepthTexture" and "_CameraDepthNormalsTexture" (with the "_Last" names) in the pass
// context. The Camera members that run them are defined in CameraDepthTextures.cpp.
#pragma once

#include <cstdint>

class Camera;
struct CullResults;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

enum CameraDepthTextureModeBits : uint32_t
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
    kDepthTextureModeMotionVectors = 4,
};

inline constexpr const char* kCameraDepthTextureName = "Camera DepthTexture";
inline constexpr const char* kCameraDepthNormalsTextureName = "Camera DepthNormalsTexture";

// Everything the choice reads, gathered from the camera, its culling, the settings and the device.
struct CameraDepthTextureInputs
{
    uint32_t depthTextureMode = 0;
    // The camera's actual rendering path: 2 legacy deferred lighting, 3 deferred shading.
    int32_t renderingPath = 1;
    bool orthographic = false;
    bool qualitySoftParticles = false;
    // The device samples the depth surface itself (the deferred paths then publish their depth).
    bool nativeDepthTexture = false;
    bool cascadedShadowMaps = false;
    // No replacement shader, or one whose parsed data allows the shadow depth.
    bool replacementAllowsShadowDepth = true;
    bool screenSpaceShadowShader = false;
    bool mainLightCastsShadows = false;
    bool shadowsEnabled = false;
    bool depthFormatSupported = false;
    bool validToRender = true;
};

struct CameraDepthTextureChoice
{
    // The textures to render: kDepthTextureModeDepth and/or kDepthTextureModeDepthNormals.
    uint32_t render = 0;
    // "SOFTPARTICLES_ON" after the choice (it is turned off first).
    bool softParticles = false;
};

CameraDepthTextureChoice ChooseCameraDepthTextures(const CameraDepthTextureInputs& inputs);
CameraDepthTextureInputs GatherCameraDepthTextureInputs(Camera& camera, const CullResults& cullResults);

// The camera's render setup applied before each texture is drawn; the camera render entry
// installs its own. Without one the device takes the camera's view and projection.
typedef void (*CameraDepthTextureSetupFunction)(Camera& camera, ShaderPassState& state);
void SetCameraDepthTextureSetupFunction(CameraDepthTextureSetupFunction function);

// Gives both textures back to the pool; the camera's clean-up after its render calls it.
void ReleaseCameraDepthTextures(Camera& camera);
