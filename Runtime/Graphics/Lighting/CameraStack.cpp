// Camera stacks: grouping of the registry's cameras, the target type of a stack, the stereo eye
// cameras and the built-in temporary render textures a stack owns.
#include "Runtime/Graphics/Lighting/CameraStack.h"

#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace
{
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
    CameraStackProvider provider = {};
    provider.getTemporary = GetPooledTemporary;
    provider.releaseTemporary = ReleasePooledTemporary;
    return provider;
}
const CameraStackProvider kNoProvider = MakeDefaultProvider();
const CameraStackProvider* s_Provider = &kNoProvider;
CameraStackRenderingState* s_CurrentState = nullptr;

// Option flags of temporary render textures.
const uint32_t kTempArrayOption = 0x20;
const uint32_t kTempDynamicallyScalableOption = 0x40;

template<class R, class... A>
R Ask(R (*function)(A...), R absent, A... arguments)
{
    return function != nullptr ? function(arguments...) : absent;
}

bool DescribeCamera(Camera* camera, CameraStackCameraFacts& facts)
{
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

bool IsFullViewport(const Rectf& r)
{
    return std::fabs(r.x) <= 1e-6f && std::fabs(r.y) <= 1e-6f && std::fabs(r.width - 1.0f) <= 1e-6f && std::fabs(r.height - 1.0f) <= 1e-6f;
}

int32_t ChooseStereoTargetType(const CameraStackRenderingState& state)
{
    int32_t eyeWidth = 0, eyeHeight = 0, eyeDimension = 0;
    const bool hasEyeTexture = s_Provider->vrEyeTexture != nullptr && s_Provider->vrEyeTexture(eyeWidth, eyeHeight, eyeDimension);
    if (!IsFullViewport(state.target.viewportRect))
        return kStackTargetStereoIntermediate;
    if (!hasEyeTexture || state.needsIntermediate || state.hdr || state.deferred || state.hasCommandBuffers || !state.firstStack)
        return kStackTargetStereoIntermediate;
    if (!state.msaa)
        return kStackTargetStereoDirect;
    const int32_t mode = Ask(s_Provider->vrStereoTextureMode, 0);
    if (mode == 2 || mode == 5)
        return Ask(s_Provider->vrSupportsMSAAInMode, false, mode) ? kStackTargetStereoDirect : kStackTargetStereoMultisampled;
    return kStackTargetStereoDirect;
}
}

void SetCameraStackProvider(const CameraStackProvider* provider)
{
    s_Provider = provider != nullptr ? provider : &kNoProvider;
}

void SetCurrentCameraStackState(CameraStackRenderingState* state)
{
    s_CurrentState = state;
}

CameraStackRenderingState* GetCurrentCameraStackState()
{
    return s_CurrentState;
}

void BuildCameraStacks(const dynamic_array<int32_t>& cameraIds, dynamic_array<CameraStack>& stacks)
{
    struct Kept
    {
        int32_t id;
        CameraStackCameraFacts facts;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    const void* backBuffer = Ask(s_Provider->backBufferColorSurface, static_cast<const void*>(nullptr));
    for (int32_t id : cameraIds)
    {
        Kept entry;
        entry.id = id;
        if (!DescribeCamera(ResolveCamera(id), entry.facts) || !entry.facts.activeAndEnabled)
            continue;
        // Colour buffers that are set and not the back buffer are off-screen.
        int32_t offscreen = 0;
        for (const void* buffer : entry.facts.target.colorBuffers)
            offscreen += buffer != nullptr && buffer != backBuffer ? 1 : 0;
        entry.facts.target.offscreenColorCount = offscreen;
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
    for (CameraStack& stack : stacks)
        stack = CameraStack();

    const bool deviceMSAA = Ask(s_Provider->deviceSupportsMSAA, false);
    const bool deviceDynamicScale = Ask(s_Provider->deviceSupportsDynamicScale, false);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        CameraStack& stack = stacks[stackOf[i]];
        const CameraStackCameraFacts& facts = kept[i].facts;
        stack.cameraIds.push_back(kept[i].id);
        stack.target = facts.target;
        stack.needsIntermediate |= facts.needsIntermediate;
        stack.hdr |= facts.hdr;
        stack.deferred |= facts.deferred;
        stack.msaa |= facts.allowMSAA;
        stack.dynamicScale |= facts.allowDynamicResolution && deviceDynamicScale;
        stack.hasCommandBuffers |= facts.hasCommandBuffers;
    }
    const bool tierHDR = Ask(s_Provider->tierUseHDR, false);
    const int32_t antiAliasing = Ask(s_Provider->qualityAntiAliasing, 0);
    for (CameraStack& stack : stacks)
    {
        if (stack.deferred || !deviceMSAA || antiAliasing <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

void ResetCameraStackRenderingState(CameraStackRenderingState& state)
{
    memset(static_cast<void*>(&state), 0, sizeof(state));
    state.stereoTextures.Reset();
}

int32_t ChooseStackTargetType(const CameraStackRenderingState& state, const CameraStackCameraFacts* targetCamera)
{
    if (state.target.stereo)
        return ChooseStereoTargetType(state);
    if (state.target.targetTexture != nullptr)
    {
        const int32_t format = targetCamera != nullptr ? targetCamera->targetColorFormat : 0;
        const int32_t samples = targetCamera != nullptr ? targetCamera->targetSamples : 1;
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

void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool firstStack)
{
    state.target = stack.target;
    state.needsIntermediate = stack.needsIntermediate;
    state.hdr = stack.hdr;
    state.deferred = stack.deferred;
    state.msaa = stack.msaa;
    state.dynamicScale = stack.dynamicScale;
    state.hasCommandBuffers = stack.hasCommandBuffers;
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
            if (state.lastCamera == state.leftEyeCamera && state.leftEyeCamera != nullptr)
                state.rightEyeCamera = secondToLast;
            else if (state.lastCamera == state.rightEyeCamera && state.rightEyeCamera != nullptr)
                state.leftEyeCamera = secondToLast;
        }
    }
    state.targetType = ChooseStackTargetType(state, hasLast ? &last : nullptr);
}

void SetStackCurrentCamera(CameraStackRenderingState& state, Camera* camera)
{
    state.currentCamera = camera;
}

void SetStackEyeIndex(CameraStackRenderingState& state, int32_t eye)
{
    state.eyeIndex = eye;
}

bool IsStereoStackTargetType(int32_t type)
{
    return type >= kStackTargetStereoIntermediate && type <= kStackTargetStereoMultisampled;
}

bool IsLastCameraOfStack(const CameraStackRenderingState& state)
{
    return state.currentCamera == state.lastCamera;
}

bool FirstCameraNeedsTargetContents(const CameraStackRenderingState& state)
{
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
        return DescribeCamera(state.lastCamera, facts) && facts.targetDynamicallyScalable && Ask(s_Provider->deviceSupportsDynamicScale, false);
    }
    return state.dynamicScale;
}

namespace
{
Object* VREyeTexture(int32_t eye)
{
    return s_Provider->vrEyeTextureObject != nullptr ? s_Provider->vrEyeTextureObject(eye) : nullptr;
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
        const bool direct = current != nullptr && (current == state.lastCamera || current == state.leftEyeCamera || current == state.rightEyeCamera);
        return direct && !forceIntermediate ? VREyeTexture(state.eyeIndex) : state.stereoTextures.GetEyeTexture(state.eyeIndex);
    }
    default:
        ErrorString(Format(kUnknownStereoTargetTypeMessage, state.targetType).c_str());
        return nullptr;
    }
}

Object* GetStackFinalTexture(const CameraStackRenderingState& state)
{
    if (state.targetType == kStackTargetBackBuffer)
        return nullptr;
    if (IsStereoStackTargetType(state.targetType))
        return VREyeTexture(state.eyeIndex);
    CameraStackCameraFacts facts;
    return DescribeCamera(state.currentCamera, facts) ? facts.target.targetTexture : nullptr;
}

Object* GetOrCreateBuiltinTempRT(CameraStackRenderingState& state, int32_t kind, int32_t width, int32_t height,
    int32_t depthFormat, int32_t colorFormat, uint32_t options, int32_t readWriteMode, int32_t reserved, int32_t antiAliasing)
{
    if (kind == 1)
        return Ask(s_Provider->activeRenderTexture, static_cast<Object*>(nullptr));
    // Twenty slots: any other kind has none and answers null rather than reaching past them.
    if (kind < 0 || kind >= kBuiltinTempRTCount)
        return nullptr;
    if (state.builtinTempRTs[kind] != nullptr)
        return state.builtinTempRTs[kind];
    if (IsStackTargetDynamicallyScalable(state))
        options |= kTempDynamicallyScalableOption;
    else
        options &= ~kTempDynamicallyScalableOption;
    int32_t volumeDepth = 1;
    int32_t requestWidth = width;
    int32_t requestHeight = height;
    if (state.targetType == kStackTargetStereoIntermediate)
    {
        int32_t eyeWidth = 0, eyeHeight = 0, eyeDimension = 0;
        if (s_Provider->vrEyeTexture != nullptr)
            s_Provider->vrEyeTexture(eyeWidth, eyeHeight, eyeDimension);
        if (requestWidth == -1)
            requestWidth = static_cast<int32_t>(std::floor(eyeWidth * state.target.viewportRect.width + 0.5f));
        if (requestHeight == -1)
            requestHeight = static_cast<int32_t>(std::floor(eyeHeight * state.target.viewportRect.height + 0.5f));
        if (eyeDimension == 5)
        {
            volumeDepth = 2;
            options |= kTempArrayOption;
        }
    }
    Object* texture = s_Provider->getTemporary != nullptr
        ? s_Provider->getTemporary(requestWidth, requestHeight, depthFormat, colorFormat, options, volumeDepth, readWriteMode,
              reserved, antiAliasing, 0)
        : nullptr;
    if (texture == nullptr)
        WarningString(Format(kFailedBuiltinTempRTMessage, kind, width, height, colorFormat, depthFormat).c_str());
    state.builtinTempRTs[kind] = texture;
    return texture;
}

Object* GetBuiltinTempRT(const CameraStackRenderingState& state, int32_t kind)
{
    if (kind < 0 || kind >= kBuiltinTempRTCount)
        return nullptr;
    return state.builtinTempRTs[kind];
}

void ReleaseStackTextures(CameraStackRenderingState& state)
{
    for (Object*& texture : state.builtinTempRTs)
    {
        if (texture != nullptr && s_Provider->releaseTemporary != nullptr)
            s_Provider->releaseTemporary(texture);
        texture = nullptr;
    }
    state.stereoTextures.ReleaseIfAllocated();
}
