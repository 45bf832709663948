// Camera stacks: grouping of the registry's cameras, the target type of a stack, the stereo eye
// cameras and the built-in temporary render textures a stack owns.
#include "Runtime/Graphics/Lighting/CameraStack.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace
{
// Groups neighbouring cameras with the same target into stacks, chooses where each stack renders
// and hands out its textures. BuildCameraStacks makes the stacks, BeginCameraStack loads one into
// a rendering state and picks the target type, and GetOrAllocateStackTarget makes the eye textures
// that the later lookups read. Camera facts and device answers come through one shared provider of
// function pointers. Starting a stack does not clear the texture slots, so ReleaseStackTextures
// has to run before a state serves another stack, or the old textures are handed out again.
Object* GetPooledTemporary(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t options,
    int32_t volumeDepth, int32_t readWriteMode, int32_t reserved, int32_t antiAliasing, int32_t memoryless)
{
    return GetTempBufferManager().GetTempBuffer(width, height, depthFormat, colorFormat, options, volumeDepth, readWriteMode,
        reserved, antiAliasing, memoryless);
}

void ReleasePooledTemporary(Object* texture)
{
    GetTempBufferManager().ReleaseTempBuffer(texture);
}

// Until the cameras and the XR code install theirs: the device layer's pool of temporaries.
CameraStackProvider MakeDefaultProvider()
{
    // Zeroing leaves the other function pointers null. The code below tests for that and falls
    // back to a fixed answer.
    CameraStackProvider provider = {};
    provider.getTemporary = GetPooledTemporary;
    provider.releaseTemporary = ReleasePooledTemporary;
    return provider;
}
const CameraStackProvider kNoProvider = MakeDefaultProvider();
}

CameraStackProvider GetDefaultCameraStackProvider()
{
    return MakeDefaultProvider();
}

namespace
{
// Never null, since SetCameraStackProvider puts the default back when given null; that is why it
// is dereferenced without a test. Only the address is kept, so an installed provider has to
// outlive its use here.
const CameraStackProvider* s_Provider = &kNoProvider;

// Option flags of temporary render textures.
const uint32_t kTempArrayOption = 0x20;
const uint32_t kTempDynamicallyScalableOption = 0x40;

// Calls an optional provider function, or returns the second argument when it is null. The call's
// own arguments follow that fallback: Ask(f, false, mode) gives f(mode) or false.
template<class R, class... A>
R Ask(R (*function)(A...), R absent, A... arguments)
{
    return function != nullptr ? function(arguments...) : absent;
}

bool DescribeCamera(Camera* camera, CameraStackCameraFacts& facts)
{
    // Cleared before the early return, so the facts are defined even when the answer is false.
    // SetupSingleCameraState relies on this and merges them either way.
    memset(&facts, 0, sizeof(facts));
    if (camera == nullptr || s_Provider->describeCamera == nullptr)
        return false;
    s_Provider->describeCamera(camera, facts);
    return true;
}

Camera* ResolveCamera(int32_t instanceID)
{
    return instanceID != 0 && s_Provider->resolveCamera != nullptr ? s_Provider->resolveCamera(instanceID) : nullptr;
}

// Decides whether two neighbouring cameras share a stack. The off-screen colour count is left out
// because it is derived from the colour buffers compared here.
bool SameTarget(const CameraTargetInfo& a, const CameraTargetInfo& b)
{
    if (a.targetDisplay != b.targetDisplay || a.stereo != b.stereo || a.targetTexture != b.targetTexture || a.depthBuffer != b.depthBuffer)
        return false;
    // Exact float equality: the viewports must be the same rectangle.
    if (!(a.viewportRect == b.viewportRect))
        return false;
    for (int i = 0; i < kCameraTargetColorBufferCount; ++i)
    {
        if (a.colorBuffers[i] != b.colorBuffers[i])
            return false;
    }
    return true;
}

bool IsHDRRenderTextureFormat(int32_t format)
{
    return format == 2 || (format >= 11 && format <= 15) || format == 22 || format == 9;
}

// Allows an error of 1e-6 per component, unlike the exact comparison in SameTarget. A width of
// 0.999 is not full.
bool IsFullViewport(const Rectf& r)
{
    return std::fabs(r.x) <= 1e-6f && std::fabs(r.y) <= 1e-6f && std::fabs(r.width - 1.0f) <= 1e-6f && std::fabs(r.height - 1.0f) <= 1e-6f;
}

// The VR device's eye texture 0 (all zero when there is none).
bool VREyeTextureDesc(RenderTextureDesc& desc)
{
    // BuildStereoIntermediateDesc and GetOrCreateBuiltinTempRT ignore the result and read the
    // fields, so these need defined values without a device.
    memset(&desc, 0, sizeof(desc));
    return s_Provider->vrEyeTextureDesc != nullptr && s_Provider->vrEyeTextureDesc(desc);
}

// Rendering straight into the eye texture is the narrow case: a full viewport, an existing eye
// texture, the first stack, and no camera that needs HDR, deferred shading, command buffers or an
// intermediate. Failing one of these gives the stereo intermediate before multisampling is looked
// at.
int32_t ChooseStereoTargetType(const CameraStackRenderingState& state)
{
    RenderTextureDesc eye;
    const bool hasEyeTexture = VREyeTextureDesc(eye);
    if (!IsFullViewport(state.target.viewportRect))
        return kStackTargetStereoIntermediate;
    if (!hasEyeTexture || state.needsIntermediate || state.hdr || state.deferred || state.hasCommandBuffers || !state.firstStack)
        return kStackTargetStereoIntermediate;
    if (!state.msaa)
        return kStackTargetStereoDirect;
    const int32_t mode = Ask(s_Provider->vrStereoTextureMode, 0);
    // Only modes 2 and 5 are asked about multisampling support. With mode 2 and no support the
    // result is the multisampled type; with mode 0, which is also the answer when the provider has
    // no such function, it is direct.
    if (mode == 2 || mode == 5)
        return Ask(s_Provider->vrSupportsMSAAInMode, false, mode) ? kStackTargetStereoDirect : kStackTargetStereoMultisampled;
    return kStackTargetStereoDirect;
}
}

void SetCameraStackProvider(const CameraStackProvider* provider)
{
    s_Provider = provider != nullptr ? provider : &kNoProvider;
}

const CameraStackProvider* GetCameraStackProvider()
{
    return s_Provider;
}

// The registry holds the one published state, so the camera's lookups and the render loops' see the same.
void SetCurrentCameraStackState(CameraStackRenderingState* state)
{
    GetCameraRegistry().SetCurrentStackState(state);
}

CameraStackRenderingState* GetCurrentCameraStackState()
{
    return GetCameraRegistry().GetCurrentStackState();
}

namespace
{
// The camera's facts with its off-screen colour buffers counted: those set and not the back buffer.
bool FillCameraFacts(Camera* camera, CameraStackCameraFacts& facts)
{
    if (!DescribeCamera(camera, facts))
        return false;
    // Without a provider function this is null, and each colour buffer that is set then counts as
    // off-screen.
    const void* backBuffer = Ask(s_Provider->backBufferColorSurface, static_cast<const void*>(nullptr));
    int32_t offscreen = 0;
    for (const void* buffer : facts.target.colorBuffers)
        offscreen += buffer != nullptr && buffer != backBuffer ? 1 : 0;
    facts.target.offscreenColorCount = offscreen;
    return true;
}

void AddCameraFlags(CameraStack& stack, const CameraStackCameraFacts& facts)
{
    // The target is overwritten while the flags below accumulate. Cameras of one stack have
    // already passed SameTarget, so the last write changes nothing that was compared, whereas one
    // HDR camera makes the whole stack HDR.
    stack.target = facts.target;
    stack.needsIntermediate |= facts.needsIntermediate;
    stack.hdr |= facts.hdr;
    stack.deferred |= facts.deferred;
    stack.msaa |= facts.allowMSAA;
    stack.dynamicScale |= facts.allowDynamicResolution && Ask(s_Provider->deviceSupportsDynamicScale, false);
    stack.hasCommandBuffers |= facts.hasCommandBuffers;
}

// Multisampling needs a forward stack, the device's support and more than one sample in the
// quality level; HDR needs the active tier's "useHDR".
void SettleStackFlags(CameraStack& stack)
{
    // An anti-aliasing level of 0 or 1 turns multisampling off, and so does a missing provider
    // function, since the fallbacks are false and 0.
    if (stack.deferred || !Ask(s_Provider->deviceSupportsMSAA, false) || Ask(s_Provider->qualityAntiAliasing, 0) <= 1)
        stack.msaa = false;
    stack.hdr = stack.hdr && Ask(s_Provider->tierUseHDR, false);
}

// Copies only what describes the stack. The cameras, the eye index and the textures already in the
// state are left as they were.
void CopyStackIntoState(CameraStackRenderingState& state, const CameraStack& stack)
{
    state.target = stack.target;
    state.needsIntermediate = stack.needsIntermediate;
    state.hdr = stack.hdr;
    state.deferred = stack.deferred;
    state.msaa = stack.msaa;
    state.dynamicScale = stack.dynamicScale;
    state.hasCommandBuffers = stack.hasCommandBuffers;
}
}

// Turns an ordered camera list into stacks without reordering it. Only neighbours are compared, so
// targets A, A, B, A give three stacks with indices 0, 0, 1, 2, and the last camera does not
// rejoin the first stack.
void BuildCameraStacks(const dynamic_array<int32_t>& cameraIds, dynamic_array<CameraStack>& stacks)
{
    struct Kept
    {
        int32_t id;
        CameraStackCameraFacts facts;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    for (int32_t id : cameraIds)
    {
        Kept entry;
        entry.id = id;
        // An id that resolves to no camera yields no facts and is dropped, as is a disabled
        // camera. Neither splits a stack, because the comparison below runs over the kept cameras.
        if (FillCameraFacts(ResolveCamera(id), entry.facts) && entry.facts.activeAndEnabled)
            kept.push_back(entry);
    }

    size_t stackCount = 0;
    dynamic_array<size_t> stackOf(kMemTempAlloc);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i == 0 || !SameTarget(kept[i].facts.target, kept[i - 1].facts.target))
            ++stackCount;
        stackOf.push_back(stackCount - 1);
    }
    stacks.resize_initialized(stackCount);
    // The caller's array may still hold stacks from an earlier call. Without this the loop below
    // would append to their ids and merge into their flags.
    for (CameraStack& stack : stacks)
        stack = CameraStack();

    for (size_t i = 0; i < kept.size(); ++i)
    {
        CameraStack& stack = stacks[stackOf[i]];
        stack.cameraIds.push_back(kept[i].id);
        AddCameraFlags(stack, kept[i].facts);
    }
    // Runs once all cameras are merged, because a deferred camera anywhere in the stack turns off
    // multisampling that an earlier one asked for.
    for (CameraStack& stack : stacks)
        SettleStackFlags(stack);
}

void ResetCameraStackRenderingState(CameraStackRenderingState& state)
{
    // Overwrites the texture pointers without releasing them, so textures still held have to go
    // through ReleaseStackTextures first. The eye texture pair is reset after the clear, so its
    // own reset values are the ones that stay.
    memset(static_cast<void*>(&state), 0, sizeof(state));
    state.stereoTextures.Reset();
}

// The order of the tests sets the priority: stereo, then a target texture, then deferred, then
// off-screen buffers, and the back buffer only when nothing else applies. A deferred stack with
// off-screen buffers therefore still gets an intermediate.
int32_t ChooseStackTargetType(const CameraStackRenderingState& state, const CameraStackCameraFacts* targetCamera)
{
    if (state.target.stereo)
        return ChooseStereoTargetType(state);
    if (state.target.targetTexture != nullptr)
    {
        const int32_t format = targetCamera != nullptr ? targetCamera->targetColorFormat : 0;
        const int32_t samples = targetCamera != nullptr ? targetCamera->targetSamples : 1;
        // The camera's texture is used directly when its format suits the stack, except for
        // deferred rendering into a multisampled texture. An HDR stack with format 11 and 1 sample
        // gives the camera target; with deferred and 4 samples it gives an intermediate.
        if (IsHDRRenderTextureFormat(format) || !state.hdr || IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(format)))
            return state.deferred && samples > 1 ? kStackTargetIntermediate : kStackTargetCamera;
        return kStackTargetIntermediate;
    }
    if (state.deferred)
        return kStackTargetIntermediate;
    if (state.target.offscreenColorCount > 0)
        return kStackTargetCamera;
    if (state.needsIntermediate || state.hdr || state.dynamicScale)
        return kStackTargetIntermediate;
    return state.msaa ? kStackTargetIntermediate : kStackTargetBackBuffer;
}

// Loads a stack into the state and settles its target type. The current camera and the eye index
// are not touched, so SetStackCurrentCamera and SetStackEyeIndex have to supply them before the
// target lookups. A stack without cameras leaves first and last null.
void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool firstStack)
{
    CopyStackIntoState(state, stack);
    state.firstStack = firstStack;
    const size_t count = stack.cameraIds.size();
    state.firstCamera = count > 0 ? ResolveCamera(stack.cameraIds[0]) : nullptr;
    state.lastCamera = count > 0 ? ResolveCamera(stack.cameraIds[count - 1]) : nullptr;

    // The stereo eye cameras: the last camera by its target eye, the one before it for the other eye.
    state.leftEyeCamera = nullptr;
    state.rightEyeCamera = nullptr;
    CameraStackCameraFacts last;
    const bool hasLast = DescribeCamera(state.lastCamera, last);
    if (hasLast && last.targetEye == 2)
        state.rightEyeCamera = state.lastCamera;
    if (hasLast && last.targetEye == 1)
        state.leftEyeCamera = state.lastCamera;
    if (count >= 2)
    {
        Camera* secondToLast = ResolveCamera(stack.cameraIds[count - 2]);
        CameraStackCameraFacts facts;
        if (DescribeCamera(secondToLast, facts) && facts.target.stereo)
        {
            // The camera before the last takes whichever eye the last one left open. With ids 7
            // and 9, where 9 has target eye 1, the left eye camera is 9 and the right one is 7. If
            // the last camera's eye is neither 1 nor 2, both stay null.
            if (state.lastCamera == state.leftEyeCamera && state.leftEyeCamera != nullptr)
                state.rightEyeCamera = secondToLast;
            else if (state.lastCamera == state.rightEyeCamera && state.rightEyeCamera != nullptr)
                state.leftEyeCamera = secondToLast;
        }
    }
    // Has to follow the flag copy and the firstStack store, since the choice reads both.
    state.targetType = ChooseStackTargetType(state, hasLast ? &last : nullptr);
    ReportViewportScaleSupport(state);
}

void ReportViewportScaleSupport(const CameraStackRenderingState& state)
{
    if (Ask(s_Provider->hasVRDevice, false) && s_Provider->vrSetRenderViewportScaleSupported != nullptr)
        s_Provider->vrSetRenderViewportScaleSupported(!state.deferred);
}

// Treats one camera as a complete stack: its flags are merged and settled as in BuildCameraStacks,
// and the target is allocated at once. A null camera has all-zero facts, which lead to the back
// buffer type and a null texture. The eye cameras and eye index are not set here, so the caller
// resets the state beforehand, as CameraStackScope does.
Object* SetupSingleCameraState(CameraStackRenderingState& state, Camera* camera)
{
    CameraStackCameraFacts facts;
    const bool described = FillCameraFacts(camera, facts);
    CameraStack single;
    AddCameraFlags(single, facts);
    SettleStackFlags(single);
    CopyStackIntoState(state, single);
    state.firstStack = true;
    state.currentCamera = camera;
    state.firstCamera = camera;
    state.lastCamera = camera;
    state.targetType = ChooseStackTargetType(state, described ? &facts : nullptr);
    Object* texture = GetOrAllocateStackTarget(state);
    if (camera != nullptr && s_Provider->setCameraCurrentTarget != nullptr)
        s_Provider->setCameraCurrentTarget(camera, texture);
    return texture;
}

// Does nothing without a VR device or for a mono target. It hands over the eye texture pair, so it
// belongs before ReleaseStackTextures.
void FinishCameraStackVR(CameraStackRenderingState& state)
{
    if (!Ask(s_Provider->hasVRDevice, false) || !IsStereoStackTargetType(state.targetType))
        return;
    if (s_Provider->vrFinishStereoTargets != nullptr)
        s_Provider->vrFinishStereoTargets(state.stereoTextures, state.targetType == kStackTargetStereoMultisampled);
    if (s_Provider->vrCheckCameraMSAA != nullptr)
        s_Provider->vrCheckCameraMSAA(state.currentCamera);
    if (s_Provider->vrEndCameraStack != nullptr)
        s_Provider->vrEndCameraStack();
}

void SetStackCurrentCamera(CameraStackRenderingState& state, Camera* camera)
{
    state.currentCamera = camera;
}

void SetStackEyeIndex(CameraStackRenderingState& state, int32_t eye)
{
    state.eyeIndex = eye;
}

void SetStackTargetTexture(CameraStackRenderingState& state, Object* texture)
{
    state.target.targetTexture = texture;
}

Camera* GetStackCurrentCamera(const CameraStackRenderingState& state)
{
    return state.currentCamera;
}

bool IsStereoStackTargetType(int32_t type)
{
    // A range test that depends on the stereo types having consecutive values; a type inserted
    // between them would count as stereo.
    return type >= kStackTargetStereoIntermediate && type <= kStackTargetStereoMultisampled;
}

bool IsLastCameraOfStack(const CameraStackRenderingState& state)
{
    return state.currentCamera == state.lastCamera;
}

bool FirstCameraNeedsTargetContents(const CameraStackRenderingState& state)
{
    // Camera and back buffer stacks draw into the final target itself, so there is nothing to
    // bring over. Later cameras answer false as well, because only the first one starts on a fresh
    // target.
    if (state.targetType == kStackTargetCamera || state.targetType == kStackTargetBackBuffer || state.currentCamera != state.firstCamera)
        return false;
    CameraStackCameraFacts facts;
    return DescribeCamera(state.currentCamera, facts) && (facts.clearFlags == 3 || facts.clearFlags == 4);
}

bool IsStackTargetDynamicallyScalable(const CameraStackRenderingState& state)
{
    if (state.target.targetTexture != nullptr)
    {
        CameraStackCameraFacts facts;
        // A target texture decides alone here: the stack's dynamicScale flag is not consulted, and
        // the texture's own setting counts only with device support.
        return DescribeCamera(state.lastCamera, facts) && facts.targetDynamicallyScalable && Ask(s_Provider->deviceSupportsDynamicScale, false);
    }
    // Target buffers set on the camera decide by their surface: the first colour buffer, else the
    // depth buffer.
    const void* buffer = state.target.colorBuffers[0] != nullptr ? state.target.colorBuffers[0] : state.target.depthBuffer;
    // The untyped buffer pointer is read as a RenderSurfaceBase, so whoever fills the camera facts
    // has to supply pointers to exactly that.
    if (buffer != nullptr)
        return (static_cast<const RenderSurfaceBase*>(buffer)->flags & kSurfaceDynamicallyScalable) != 0;
    return state.dynamicScale;
}

namespace
{
Object* VREyeTexture(int32_t eye)
{
    return s_Provider->vrEyeTextureObject != nullptr ? s_Provider->vrEyeTextureObject(eye) : nullptr;
}

int32_t ScaledEyeSize(int32_t eyeSize, float viewportSize)
{
    // Rounds halves up: an eye size of 1001 with a viewport of 0.5 gives 500.5 and thus 501.
    return static_cast<int32_t>(std::floor(eyeSize * viewportSize + 0.5f));
}

// The current level's anti-aliasing (1..8) for a multisampled stack on a device that can, else 1.
int32_t IntermediateAntiAliasing(const CameraStackRenderingState& state)
{
    if (!state.msaa || !Ask(s_Provider->deviceSupportsMSAA, false))
        return 1;
    const int32_t samples = Ask(s_Provider->qualityAntiAliasing, 1);
    return samples < 1 ? 1 : (samples > 8 ? 8 : samples);
}

int32_t IntermediateColorFormat(const CameraStackRenderingState& state)
{
    if (s_Provider->defaultCameraTextureFormat != nullptr)
        return s_Provider->defaultCameraTextureFormat(state.hdr, state.deferred, true);
    return state.hdr ? kRTFormatDefaultHDR : kRTFormatDefault;
}

uint32_t WithDynamicScale(const CameraStackRenderingState& state, uint32_t flags)
{
    // Sets or clears the bit, so a value already present in the incoming flags never decides.
    return IsStackTargetDynamicallyScalable(state) ? flags | kRTFlagDynamicallyScalable : flags & ~uint32_t(kRTFlagDynamicallyScalable);
}

// The camera target of type 1: the current camera's target texture, or, for a camera before the
// last one without a texture, the render texture behind its target buffers.
Object* CameraTargetOfCurrent(const CameraStackRenderingState& state)
{
    CameraStackCameraFacts facts;
    if (!DescribeCamera(state.currentCamera, facts))
        return nullptr;
    if (facts.target.targetTexture != nullptr)
        return facts.target.targetTexture;
    if (state.currentCamera != state.lastCamera && s_Provider->targetBuffersTexture != nullptr)
        return s_Provider->targetBuffersTexture(state.currentCamera);
    return nullptr;
}

Object* OwnTargetTexture(Camera* camera)
{
    CameraStackCameraFacts facts;
    return DescribeCamera(camera, facts) ? facts.target.targetTexture : nullptr;
}
}

RenderTextureDesc BuildMonoIntermediateDesc(const CameraStackRenderingState& state)
{
    RenderTextureDesc desc = {};
    // -1 x -1: the pool takes the current camera's pixel size.
    desc.width = -1;
    desc.height = -1;
    desc.antiAliasing = IntermediateAntiAliasing(state);
    desc.volumeDepth = 1;
    desc.mipCount = 0;
    desc.colorFormat = IntermediateColorFormat(state);
    desc.depthBufferBits = 2;
    desc.dimension = kTexDim2D;
    desc.mode = 2;
    desc.perEye = 0;
    desc.flags = WithDynamicScale(state, 0x86);
    desc.memoryless = 0;
    return desc;
}

RenderTextureDesc BuildStereoIntermediateDesc(const CameraStackRenderingState& state)
{
    RenderTextureDesc eye;
    VREyeTextureDesc(eye);
    RenderTextureDesc desc = {};
    // The size is the eye texture's scaled by the viewport, so a width of 2000 with a viewport
    // width of 0.5 gives 1000. Slices, dimension and per-eye layout are taken over unchanged to
    // match the eye texture.
    desc.width = ScaledEyeSize(eye.width, state.target.viewportRect.width);
    desc.height = ScaledEyeSize(eye.height, state.target.viewportRect.height);
    desc.antiAliasing = IntermediateAntiAliasing(state);
    desc.volumeDepth = eye.volumeDepth;
    desc.mipCount = 0;
    desc.colorFormat = IntermediateColorFormat(state);
    desc.depthBufferBits = 2;
    desc.dimension = eye.dimension;
    desc.mode = 2;
    desc.perEye = eye.perEye;
    uint32_t flags = kRTFlagPoolDefaults;
    if (state.targetType == kStackTargetStereoMultisampled)
    {
        const bool keepsFlip = Ask(s_Provider->deviceKeepsStereoPairFlip, false) || (eye.flags & kRTFlagAllowVerticalFlip) != 0;
        // The two values differ only in bit 0x80, which stays set when the device keeps the flip
        // or the eye texture allows it.
        flags = keepsFlip ? 0x182u : 0x102u;
    }
    flags |= kRTFlagSRGB;
    if (Ask(s_Provider->vrEyeTextureOptionBit, false))
        flags |= kRTFlagBindDepthAsTexture;
    desc.flags = WithDynamicScale(state, flags);
    desc.memoryless = 0;
    return desc;
}

// Fills the eye texture pair on the first call for an intermediate type and returns the same
// textures afterwards; the const lookups below only read the pair, so this has to run before them.
// Changing the flags or viewport after that first call does not rebuild the textures.
Object* GetOrAllocateStackTarget(CameraStackRenderingState& state)
{
    switch (state.targetType)
    {
    case kStackTargetBackBuffer:
        return nullptr;
    case kStackTargetStereoDirect:
        return VREyeTexture(state.eyeIndex);
    case kStackTargetCamera:
        return state.target.targetTexture;
    default:
        break;
    }
    if (state.stereoTextures.IsEmpty())
    {
        // A pair whose textures could not be made is given back first, so a later camera of the
        // stack tries again instead of being refused as already allocated.
        state.stereoTextures.ReleaseIfAllocated();
        state.stereoTextures.Allocate(
            IsStereoStackTargetType(state.targetType) ? BuildStereoIntermediateDesc(state) : BuildMonoIntermediateDesc(state));
    }
    return state.stereoTextures.GetEyeTexture(state.eyeIndex);
}

Object* GetStackTargetForEye(const CameraStackRenderingState& state)
{
    switch (state.targetType)
    {
    case kStackTargetBackBuffer:
        return nullptr;
    case kStackTargetCamera:
        return CameraTargetOfCurrent(state);
    case kStackTargetStereoDirect:
        return VREyeTexture(state.eyeIndex);
    // The last camera gets the intermediate here too, unlike in GetCurrentStackTarget, which may
    // send it to its final target.
    default:
        return state.stereoTextures.GetEyeTexture(state.eyeIndex);
    }
}

Object* GetCurrentStackTarget(const CameraStackRenderingState& state, bool forceIntermediate)
{
    switch (state.targetType)
    {
    case kStackTargetBackBuffer:
        return nullptr;
    case kStackTargetCamera:
        return CameraTargetOfCurrent(state);
    case kStackTargetIntermediate:
        // The last camera leaves the intermediate and renders to its own target. In a stack of A
        // and B, A gets the shared texture and B its target texture, or null when it has none;
        // with forceIntermediate both get the shared one.
        if (!forceIntermediate && state.currentCamera != nullptr && state.currentCamera == state.lastCamera)
            return OwnTargetTexture(state.currentCamera);
        return state.stereoTextures.GetEyeTexture(state.eyeIndex);
    default:
        return GetStereoStackTarget(state, forceIntermediate);
    }
}

Object* GetStereoStackTarget(const CameraStackRenderingState& state, bool forceIntermediate)
{
    switch (state.targetType)
    {
    case kStackTargetStereoDirect:
        return VREyeTexture(state.eyeIndex);
    case kStackTargetStereoMultisampled:
        return state.stereoTextures.GetEyeTexture(state.eyeIndex);
    case kStackTargetStereoIntermediate:
    {
        // The last camera and the single-eye cameras render into the eye texture itself.
        const Camera* current = state.currentCamera;
        // The null test matters because unset eye cameras are null too, and a missing current
        // camera would otherwise match them.
        const bool direct = current != nullptr && (current == state.lastCamera || current == state.leftEyeCamera || current == state.rightEyeCamera);
        return direct && !forceIntermediate ? VREyeTexture(state.eyeIndex) : state.stereoTextures.GetEyeTexture(state.eyeIndex);
    }
    default:
        // Reached when a caller passes a state with a mono target type; it is reported and
        // answered with null.
        ErrorString(Format(kUnknownStereoTargetTypeMessage, state.targetType).c_str());
        return nullptr;
    }
}

Object* GetStackFinalTexture(const CameraStackRenderingState& state)
{
    if (state.targetType == kStackTargetBackBuffer)
        return nullptr;
    // All three stereo types end in the eye texture, whatever the cameras rendered into before.
    if (IsStereoStackTargetType(state.targetType))
        return VREyeTexture(state.eyeIndex);
    return OwnTargetTexture(state.currentCamera);
}

Object* GetOrCreateBuiltinTempRT(CameraStackRenderingState& state, int32_t kind, int32_t width, int32_t height,
    int32_t depthFormat, int32_t colorFormat, uint32_t options, int32_t readWriteMode, int32_t reserved, int32_t antiAliasing)
{
    // Kind 1 stands for whatever render texture is active. It is returned without being stored, so
    // its slot stays empty and the stack never releases a texture it does not own.
    if (kind == 1)
        return Ask(s_Provider->activeRenderTexture, static_cast<Object*>(nullptr));
    // Twenty slots: any other kind has none and answers null rather than reaching past them.
    if (kind < 0 || kind >= kBuiltinTempRTCount)
        return nullptr;
    // The first request fixes the texture: a later call with another size or format gets the same
    // one until it is released.
    if (state.builtinTempRTs[kind] != nullptr)
        return state.builtinTempRTs[kind];
    options = IsStackTargetDynamicallyScalable(state) ? options | kTempDynamicallyScalableOption : options & ~kTempDynamicallyScalableOption;
    int32_t volumeDepth = 1;
    int32_t requestWidth = width;
    int32_t requestHeight = height;
    // Only this stereo type turns -1 into the scaled eye size. With an eye width of 1200 and a
    // full viewport, -1 becomes 1200, while a positive width is kept. For other types -1 goes on
    // to the pool as it is.
    if (state.targetType == kStackTargetStereoIntermediate)
    {
        RenderTextureDesc eye;
        VREyeTextureDesc(eye);
        if (requestWidth == -1)
            requestWidth = ScaledEyeSize(eye.width, state.target.viewportRect.width);
        if (requestHeight == -1)
            requestHeight = ScaledEyeSize(eye.height, state.target.viewportRect.height);
        if (eye.dimension == kTexDim2DArray)
        {
            // A texture array eye target needs one slice per eye.
            volumeDepth = 2;
            options |= kTempArrayOption;
        }
    }
    Object* texture = s_Provider->getTemporary != nullptr
        ? s_Provider->getTemporary(requestWidth, requestHeight, depthFormat, colorFormat, options, volumeDepth, readWriteMode,
              reserved, antiAliasing, 0)
        : nullptr;
    // The warning shows the size the caller asked for, which may be -1. The null stored below
    // leaves the slot empty, so the next call tries again.
    if (texture == nullptr)
        WarningString(Format(kFailedBuiltinTempRTMessage, kind, width, height, colorFormat, depthFormat).c_str());
    state.builtinTempRTs[kind] = texture;
    return texture;
}

Object* GetBuiltinTempRT(const CameraStackRenderingState& state, int32_t kind)
{
    if (kind < 0 || kind >= kBuiltinTempRTCount)
        return nullptr;
    // Never creates a texture, and kind 1 reads its slot here instead of asking for the active
    // render texture.
    return state.builtinTempRTs[kind];
}

void ReleaseStackTextures(CameraStackRenderingState& state)
{
    // Iterates by reference so that each slot is cleared in the state itself; a second call then
    // finds nothing left to release.
    for (Object*& texture : state.builtinTempRTs)
    {
        if (texture != nullptr && s_Provider->releaseTemporary != nullptr)
            s_Provider->releaseTemporary(texture);
        texture = nullptr;
    }
    state.stereoTextures.ReleaseIfAllocated();
}

void ReleaseBuiltinTempRT(CameraStackRenderingState& state, int32_t kind)
{
    if (kind < 0 || kind >= kBuiltinTempRTCount || kind == 1 || state.builtinTempRTs[kind] == nullptr)
        return;
    if (s_Provider->releaseTemporary != nullptr)
        s_Provider->releaseTemporary(state.builtinTempRTs[kind]);
    state.builtinTempRTs[kind] = nullptr;
}

// Makes the camera and its state current for the lifetime of the object. The order matters: the
// previous values are read before they are replaced, and the camera is published before the setup,
// because an intermediate of -1 x -1 takes its size from the current camera.
CameraStackScope::CameraStackScope(Camera* camera)
{
    ResetCameraStackRenderingState(m_State);
    CameraRegistry& registry = GetCameraRegistry();
    m_PreviousCamera = registry.GetCurrentCamera();
    m_PreviousState = GetCurrentCameraStackState();
    registry.SetCurrentCamera(camera);
    // The registry keeps this member's address, so the scope must stay in place until its
    // destructor runs.
    SetCurrentCameraStackState(&m_State);
    m_Target = SetupSingleCameraState(m_State, camera);
}

CameraStackScope::~CameraStackScope()
{
    // The textures go back while this state is still the published one. Nested scopes have to end
    // in reverse order, since each restores what it found on entry.
    ReleaseStackTextures(m_State);
    GetCameraRegistry().SetCurrentCamera(m_PreviousCamera);
    SetCurrentCameraStackState(m_PreviousState);
}
