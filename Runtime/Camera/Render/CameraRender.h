// The camera's cull and render entry points and what they share: the cull source, the render and
// cull flags, the render-loop hook DoRenderLoop stands behind, the eye renderer of the stereo path,
// the saved graphics state of a standalone render, and the services of other areas that a render
// reaches through installed functions. The entry points themselves are Camera members
// (CameraRender.cpp, CameraRenderSetup.cpp, CameraRenderHooks.cpp).
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

struct CullResults;
struct MessageIdentifier;
struct SharedSceneRenderData;
class Shader;

// The script messages a camera sends its game object.
extern MessageIdentifier kPreCullMessage;
extern MessageIdentifier kPreRenderMessage;
extern MessageIdentifier kPostRenderMessage;

// The managed camera callbacks (Camera.onPreCull and the others), called with the camera's
// managed object when the scripting runtime is present.
enum ManagedCameraCallback : int32_t
{
    kManagedCameraPreCull,
    kManagedCameraPreRender,
    kManagedCameraPostRender,
};
void InvokeManagedCameraCallback(ManagedCameraCallback callback, Camera& camera);

// Whether the camera that had this instance id still exists: scripts may destroy it from any
// callback, so entry points ask before they touch the camera again.
bool IsCameraAlive(int32_t instanceID, const Camera* camera);

enum CameraCullFlags : uint32_t
{
    // A script asked for this cull: OnPreCull disabling the camera does not stop it.
    kCullFlagExplicit = 1u << 0,
    kCullFlagOcclusion = 1u << 1,
    kCullFlagShadowCasters = 1u << 2,
    // Stereo combined culling is CullingParameters.h's kCullFlagStereoCombined (8).
};

enum CameraRenderFlags : uint32_t
{
    // The stages after drawing run even for a disabled camera.
    kRenderFlagExplicit = 1u << 0,
    kRenderFlagApplyViewport = 1u << 2,
    kRenderFlagNoStateSave = 1u << 4,
    kRenderFlagNoScriptMessages = 1u << 6,
};

struct CameraCullingSource
{
    Camera* camera;
    Shader* replacementShader;
    int32_t replacementTag;
    uint32_t cullFlags;
    // Copied into the culling results unchanged.
    uint32_t contextWordA;
    uint32_t contextWordB;
};

class CameraRenderLoopHook
{
public:
    virtual ~CameraRenderLoopHook() {}
    virtual void Render(Camera* camera, int32_t renderingPath, CullResults* results) = 0;
};

// Hands the camera to DoRenderLoop with its render loop and shadow-map cache.
class DefaultRenderLoopHook : public CameraRenderLoopHook
{
public:
    void Render(Camera* camera, int32_t renderingPath, CullResults* results) override;
};
// Made on first use, kept until process exit.
CameraRenderLoopHook* GetDefaultRenderLoopHook();

class CameraEyeRenderer
{
public:
    virtual ~CameraEyeRenderer() {}
    virtual void RenderEye(Camera& camera, CullResults& results, uint32_t eyeRenderFlags) = 0;
};

// The stereo path's eye callback of the frame's camera passes: each eye renders with the eye's
// matrices the stereo render set, through the global pass state. Invoke with no camera or no
// target renders nothing.
class StereoEyeRenderCallback : public CameraEyeRenderer
{
public:
    void RenderEye(Camera& camera, CullResults& results, uint32_t eyeRenderFlags) override { Invoke(&camera, &results, eyeRenderFlags); }
    void Invoke(Camera* camera, CullResults* target, uint32_t flags);
};

// The graphics state a standalone render puts back.
struct SavedCameraRenderState
{
    RectInt viewport;
    RectInt scissor;
    int32_t cameraInstanceID;
    int32_t activeTextureID;
    bool sRGBWrite;
    bool scissorEnabled;
    Matrix4x4f worldMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    // The camera depth-texture globals of the pass context, when it held them.
    bool hasDepthTexture;
    bool hasDepthNormalsTexture;
    TexturePropertyValue depthTexture;
    TexturePropertyValue depthNormalsTexture;
};
void SaveCameraRenderState(SavedCameraRenderState& out, const ShaderPassContext& context);
void RestoreSavedCameraRenderState(const SavedCameraRenderState& saved, ShaderPassContext& context);

// What a camera render asks of areas above or beside it; each member left null is skipped (no
// skybox, no GUI layer, no pipeline).
struct CameraRenderProvider
{
    // The player loop's before-render hooks of a standalone render (the UI's).
    void (*beforeStandaloneRender)() = nullptr;
    // The material of the camera's enabled Skybox component, and the scene's skybox material;
    // drawSkybox draws one for the camera.
    Material* (*skyboxComponentMaterial)(Camera& camera) = nullptr;
    Material* (*sceneSkyboxMaterial)() = nullptr;
    void (*drawSkybox)(Camera& camera, Material* material) = nullptr;
    // The GUI layer of the camera's game object, when it has an enabled one.
    void (*renderGUILayer)(Camera& camera, ShaderPassContext& context) = nullptr;
    // A custom scriptable pipeline: whether one is active, and rendering the camera through it.
    bool (*hasCustomPipeline)() = nullptr;
    void (*renderWithPipeline)(Camera& camera, uintptr_t word1, uintptr_t word2) = nullptr;
};
// Null restores the defaults.
void SetCameraRenderProvider(const CameraRenderProvider* provider);
const CameraRenderProvider& GetCameraRenderProvider();

// Scissors the device to the rectangle rounded to whole pixels, clears it (depth 1, stencil 0)
// and lets the scissor go.
void ClearCameraRect(uint32_t clearFlags, const Rectf& rect, const float color[4]);


// An object called around a camera's render. Its call is its first virtual operation, so a
// table of these is walked without knowing the concrete kinds.
class CameraCallbackObject
{
public:
    virtual void Call(void* argument, uint32_t recordWord, const uint32_t* record) = 0;

protected:
    ~CameraCallbackObject() = default;
};
// Calls each object in order with the argument, the record's first word (0 without a record) and
// the record; null entries are passed over.
void CallCameraCallbacks(void* argument, const uint32_t* record, CameraCallbackObject* const* callbacks, int32_t count);

// The render loops' shadow-settings computation, installed by their owner; none computes nothing.
typedef void (*CameraShadowSettingsComputation)(int32_t value);
void SetCameraShadowSettingsComputation(CameraShadowSettingsComputation computation);
// The computation with its default value (1).
void ComputeShadowSettingsDefault();

// GL.ClearWithSkybox: the camera's skybox drawn with its skybox projection, depth cleared first
// when asked; nothing without a camera or a skybox.
void ClearWithSkybox(bool clearDepth, Camera* camera);

// "Recursive culling with the same camera is not possible."
extern const char kRecursiveCullingMessage[];
extern const char kCameraCurrentlyRenderingMessage[];
extern const char kCameraInvalidAfterPreRenderMessage[];
