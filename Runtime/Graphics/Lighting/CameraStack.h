// Camera stacks: consecutive cameras that draw into the same place share one render target
// decision (back buffer, camera target, a pooled intermediate texture, the VR eye texture or an
// intermediate stereo pair), and up to twenty built-in temporary render textures that live until
// the stack has been rendered. The cameras' and the VR device's facts are read through
// CameraStackProvider, which the camera and XR code install.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/StereoRenderTexture.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class Camera;
class Object;

enum { kBuiltinTempRTCount = 20, kCameraTargetColorBufferCount = 8 };

enum CameraStackTargetType : int32_t
{
    kStackTargetIntermediate = 0,
    kStackTargetCamera = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereoIntermediate = 3,
    kStackTargetStereoDirect = 4,
    kStackTargetStereoMultisampled = 5,
};

struct CameraTargetInfo
{
    Rectf viewportRect;
    Object* targetTexture;
    // The camera's own target buffers (`RenderSurfaceBase` records), null where it has none.
    const void* colorBuffers[kCameraTargetColorBufferCount];
    const void* depthBuffer;
    int32_t targetDisplay;
    int32_t offscreenColorCount;
    bool stereo;
};

// What a stack needs of one camera.
struct CameraStackCameraFacts
{
    bool activeAndEnabled;
    CameraTargetInfo target;
    int32_t targetEye;
    uint32_t clearFlags;
    // Image effects or "m_ForceIntoRT".
    bool needsIntermediate;
    bool hdr;
    // Effective rendering path 2 or 3.
    bool deferred;
    bool allowMSAA;
    bool allowDynamicResolution;
    bool hasCommandBuffers;
    // Of the target texture, when there is one.
    int32_t targetColorFormat;
    int32_t targetSamples;
    bool targetDynamicallyScalable;
};

// The cameras, the device and the VR device as the stacks read them; a null member answers as
// absent (no camera, no capability, no VR device).
struct CameraStackProvider
{
    Camera* (*resolveCamera)(int32_t instanceID);
    void (*describeCamera)(Camera* camera, CameraStackCameraFacts& out);
    // The device's back-buffer colour surface (a colour buffer equal to it is not off-screen).
    const void* (*backBufferColorSurface)();
    bool (*deviceSupportsMSAA)();
    bool (*deviceSupportsDynamicScale)();
    // The active tier's "useHDR" and the quality level's "antiAliasing".
    bool (*tierUseHDR)();
    int32_t (*qualityAntiAliasing)();
    bool (*hasVRDevice)();
    // Eye texture 0 exists; its description.
    bool (*vrEyeTextureDesc)(RenderTextureDesc& out);
    int32_t (*vrStereoTextureMode)();
    // The device capability for multisampled rendering in stereo texture mode 2 or 5.
    bool (*vrSupportsMSAAInMode)(int32_t mode);
    // The pool of temporary render textures.
    Object* (*getTemporary)(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t options,
        int32_t volumeDepth, int32_t readWriteMode, int32_t reserved, int32_t antiAliasing, int32_t memoryless);
    void (*releaseTemporary)(Object* texture);
    // The currently active render texture (kind 1).
    Object* (*activeRenderTexture)();
    // The VR device's eye texture of an eye (0 or 1).
    Object* (*vrEyeTextureObject)(int32_t eye);
    // The render texture format of a camera's intermediate target for (allow HDR, deferred, flag).
    int32_t (*defaultCameraTextureFormat)(bool allowHDR, bool deferred, bool flag);
    // The device capability that keeps a multisampled stereo pair flippable (creation flag 0x80)
    // when the eye texture is not.
    bool (*deviceKeepsStereoPairFlip)();
    // The VR device's eye-texture option bit (adds creation flag 0x800 to a stereo pair).
    bool (*vrEyeTextureOptionBit)();
    void (*vrSetRenderViewportScaleSupported)(bool supported);
    // The end of a stereo stack, in this order: the pair handed over (resolved into the eye
    // textures when asked), the current camera's multisampling checked, the stack ended.
    void (*vrFinishStereoTargets)(StereoRenderTexture& pair, bool resolve);
    void (*vrCheckCameraMSAA)(Camera* camera);
    void (*vrEndCameraStack)();
    // The render texture behind a camera's target buffers, or null.
    Object* (*targetBuffersTexture)(Camera* camera);
    // Stores the texture a camera renders into as its current target.
    void (*setCameraCurrentTarget)(Camera* camera, Object* texture);
};
// Null puts back the default: the device layer's pool of temporaries and nothing else.
void SetCameraStackProvider(const CameraStackProvider* provider);
// The installed provider, for a caller that installs its own for a while and puts this one back.
const CameraStackProvider* GetCameraStackProvider();
// The default provider, for an installer to fill in the members it answers.
CameraStackProvider GetDefaultCameraStackProvider();

struct CameraStack
{
    CameraStack() : cameraIds(kMemDynamicArray) {}
    dynamic_array<int32_t> cameraIds;
    CameraTargetInfo target = {};
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicScale = false;
    bool hasCommandBuffers = false;
};

struct CameraStackRenderingState
{
    Object* builtinTempRTs[kBuiltinTempRTCount];
    StereoRenderTexture stereoTextures;
    int32_t targetType;
    Camera* currentCamera;
    Camera* firstCamera;
    Camera* lastCamera;
    Camera* leftEyeCamera;
    Camera* rightEyeCamera;
    CameraTargetInfo target;
    int32_t eyeIndex;
    bool needsIntermediate;
    bool hdr;
    bool deferred;
    bool msaa;
    bool dynamicScale;
    bool firstStack;
    bool hasCommandBuffers;
};

void BuildCameraStacks(const dynamic_array<int32_t>& cameraIds, dynamic_array<CameraStack>& stacks);
void ResetCameraStackRenderingState(CameraStackRenderingState& state);
void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool firstStack);
void SetStackCurrentCamera(CameraStackRenderingState& state, Camera* camera);
void SetStackEyeIndex(CameraStackRenderingState& state, int32_t eye);
void SetStackTargetTexture(CameraStackRenderingState& state, Object* texture);
// A camera rendered on its own: the state holds it as first, last and current camera of a stack
// of one; the texture it renders into is stored in the camera as its current target and returned.
Object* SetupSingleCameraState(CameraStackRenderingState& state, Camera* camera);
// Tells the VR device whether the stack's rendering path supports render viewport scaling
// (deferred does not); nothing without a VR device.
void ReportViewportScaleSupport(const CameraStackRenderingState& state);
// The end of a stereo stack for the VR device; nothing for other stacks or without a VR device.
void FinishCameraStackVR(CameraStackRenderingState& state);
int32_t ChooseStackTargetType(const CameraStackRenderingState& state, const CameraStackCameraFacts* targetCamera);
bool IsStereoStackTargetType(int32_t type);
bool IsLastCameraOfStack(const CameraStackRenderingState& state);
bool FirstCameraNeedsTargetContents(const CameraStackRenderingState& state);
bool IsStackTargetDynamicallyScalable(const CameraStackRenderingState& state);
// The texture the current eye of a stereo stack renders into; other types are reported and answer null.
Object* GetStereoStackTarget(const CameraStackRenderingState& state, bool forceIntermediate);
// The pooled intermediate textures of a stack (types 0, 3 and 5): the descriptions of the pair.
RenderTextureDesc BuildMonoIntermediateDesc(const CameraStackRenderingState& state);
RenderTextureDesc BuildStereoIntermediateDesc(const CameraStackRenderingState& state);
// The texture of the current eye, the intermediate pair allocated on first request.
Object* GetOrAllocateStackTarget(CameraStackRenderingState& state);
// As GetOrAllocateStackTarget, but the pair is never allocated here.
Object* GetStackTargetForEye(const CameraStackRenderingState& state);
// What the current camera renders into: the last camera of an intermediate stack renders into its
// own target unless the caller forces the intermediate texture.
Object* GetCurrentStackTarget(const CameraStackRenderingState& state, bool forceIntermediate = false);
Camera* GetStackCurrentCamera(const CameraStackRenderingState& state);
// What the stack ends in: null for the back buffer, the VR eye texture for stereo stacks, else the
// current camera's target texture.
Object* GetStackFinalTexture(const CameraStackRenderingState& state);

// Kind 1 is the active render texture; an existing slot is returned whatever its size; a failed
// request is reported and answers null (the next request tries again). Kinds outside 0..19
// answer null.
Object* GetOrCreateBuiltinTempRT(CameraStackRenderingState& state, int32_t kind, int32_t width, int32_t height,
    int32_t depthFormat, int32_t colorFormat, uint32_t options, int32_t readWriteMode, int32_t reserved, int32_t antiAliasing);
Object* GetBuiltinTempRT(const CameraStackRenderingState& state, int32_t kind);
// Every slot back to the pool, and the stereo pair when it is allocated.
void ReleaseStackTextures(CameraStackRenderingState& state);
// One slot back to the pool (nothing for an empty slot or a kind outside 0..19; kind 1 is not held).
void ReleaseBuiltinTempRT(CameraStackRenderingState& state, int32_t kind);

// A camera rendered outside the stack loop: its own state, published with the camera as the
// registry's current camera for the scope's lifetime; the previous ones come back at its end.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera* camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;
    CameraStackRenderingState& GetState() { return m_State; }
    // The texture the camera renders into.
    Object* GetTarget() const { return m_Target; }

private:
    Camera* m_PreviousCamera;
    CameraStackRenderingState* m_PreviousState;
    CameraStackRenderingState m_State;
    Object* m_Target;
};

// The state the camera rendering loop publishes while a stack renders (null otherwise); the
// camera registry holds it.
void SetCurrentCameraStackState(CameraStackRenderingState* state);
CameraStackRenderingState* GetCurrentCameraStackState();

inline constexpr const char* kUnknownStereoTargetTypeMessage = "Unknown camera stack stereo target type: %d.";
inline constexpr const char* kFailedBuiltinTempRTMessage =
    "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)";
