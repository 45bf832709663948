// The image effects chain over the temporary render-texture pool.
#include "Runtime/Camera/Blit/ImageEffects.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/VR/VRDeviceInterface.h"

namespace
{
    // The range test comes first because format indexes the caps array; a negative or too large
    // value reads as unsupported.
    bool SupportsFormat(int32_t format)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return format >= 0 && format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
    }

    // Takes over what the pool handed out: the caller gets a named render texture, or null.
    // Callers must expect that null; CreateTarget, ReleaseTemporary and SliceOf accept it.
    RenderTexture* NameTemporary(Object* pooled)
    {
        RenderTexture* texture = AsPooledRenderTexture(pooled);
        if (texture == nullptr)
        {
            // The pool's stand-in is no render texture: give it back rather than lose it.
            if (pooled != nullptr)
                GetTempBufferManager().ReleaseTempBuffer(pooled);
            return nullptr;
        }
        texture->SetTexelHeightSign(true);
        texture->SetName(kImageEffectsTempName);
        return texture;
    }

    // Used where there is no texture to copy a description from, and for the copy that precedes a
    // first filter of stage 2. An array source gets a two-slice array.
    RenderTexture* GetDefaultTemporary(bool hdr, bool array)
    {
        const uint32_t options = array ? kTempBuffer2DArray : 0u;
        const int32_t volumeDepth = array ? 2 : 1;
        return NameTemporary(GetTempBufferManager().GetTempBuffer(-1, -1, 0, GetDefaultCameraTextureFormat(hdr, false, true), options,
            volumeDepth, kTempBufferReadWriteLinear, 0, 1, 0));
    }

    // The sRGB flag is added but not cleared here, so false keeps whatever like had.
    RenderTexture* GetTemporaryLike(const RenderTexture& like, bool clearDynamicScale, bool sRGB, bool hdr)
    {
        RenderTextureDesc desc = like.GetDesc();
        if (clearDynamicScale)
            desc.flags &= ~uint32_t(kRTFlagUseDynamicScale);
        if (sRGB)
            desc.flags |= kRTFlagSRGB;
        return GetImageEffectTempFromDesc(desc, hdr);
    }

    void ReleaseTemporary(RenderTexture* texture)
    {
        if (texture != nullptr)
            GetTempBufferManager().ReleaseTempBuffer(texture);
    }

    // An array yields -1, other textures and the screen (null) yield 0; BlitCopy takes the value
    // as its slice argument.
    int32_t SliceOf(const RenderTexture* texture)
    {
        return texture != nullptr && texture->GetDimension() == kTexDim2DArray ? -1 : 0;
    }

    void CreateTarget(RenderTexture* texture)
    {
        if (texture != nullptr)
            texture->Create();
    }

    const Vector2f kUnitScale(1.0f, 1.0f);
    const Vector2f kNoOffset(0.0f, 0.0f);

    // Compares pointers without following them, since the behaviour may already be destroyed.
    // Stage and transformsToLDR do not count in the match.
    bool IsStillListed(const dynamic_array<ImageFilter>& list, const ImageFilter& filter)
    {
        for (const ImageFilter& listed : list)
            if (listed.behaviour == filter.behaviour && listed.callback == filter.callback)
                return true;
        return false;
    }

    // The list being run and the camera that holds it (0: none named), which a filter may destroy.
    struct RunningList
    {
        const dynamic_array<ImageFilter>& filters;
        int32_t ownerID;

        bool IsAlive() const { return ownerID == 0 || FindObjectByInstanceID(ownerID) != nullptr; }
    };

    // A filter that left the list during the run (its behaviour disabled or destroyed by an
    // earlier filter), or whose camera is gone, is not called; its input is passed on unchanged.
    void RunFilter(ShaderPassState* state, const RunningList& list, const ImageFilter& filter, RenderTexture* input, RenderTexture* output)
    {
        // IsAlive has to be tested first: the list is a reference into the camera, and && keeps
        // IsStillListed from walking it once the camera is gone. Both are asked again before each
        // filter, so a removal by one filter takes effect for the next.
        if (list.IsAlive() && IsStillListed(list.filters, filter))
            filter.callback(filter.behaviour, input, output);
        else
            BlitCopy(state, input, output, SliceOf(output), kUnitScale, kNoOffset, false);
    }
}

// Tries the tier's HDR choice, then format 8 unless noDefault, then the VR eye format, and ends at
// kRTFormatDefault. Without graphics settings the HDR part is skipped even if allowHDR is set.
int32_t GetDefaultCameraTextureFormat(bool allowHDR, bool flag, bool noDefault)
{
    const GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    const GfxDevice* device = GetGfxDevice();
    if (settings != nullptr && allowHDR)
    {
        const TierGraphicsSettings& tier = settings->GetActiveTierSettings();
        const bool gles2 = device != nullptr && device->GetRenderer() == GfxDeviceRenderer(8);
        if (tier.useHDR && !(gles2 && flag))
        {
            // With hdrMode 2 and format 22 unsupported, the last test falls back to 2. With
            // hdrMode 1 and format 2 unsupported, 22 is not tried and the search goes on below.
            if (tier.hdrMode == 1 && SupportsFormat(2))
                return 2;
            if (tier.hdrMode == 2 && SupportsFormat(22))
                return 22;
            if (SupportsFormat(2))
                return 2;
        }
    }
    if (!noDefault && SupportsFormat(8))
        return 8;
    int32_t eyeFormat = 0;
    if (VRDeviceInterface* vr = GetVRDevice(); vr != nullptr && vr->GetEyeTextureFormat(eyeFormat))
        return eyeFormat;
    return kRTFormatDefault;
}

RenderTexture* GetImageEffectTempFromDesc(const RenderTextureDesc& source, bool hdr)
{
    RenderTextureDesc desc = source;
    desc.antiAliasing = 1;
    desc.depthBufferBits = 0;
    desc.colorFormat = GetDefaultCameraTextureFormat(hdr, false, true);
    return NameTemporary(GetTempBufferManager().GetTempBufferFromDesc(desc));
}

// Each filter but the last writes into a new temporary that the next one reads, and the last
// writes towards destination. current is the picture so far; it starts as source, which belongs to
// the caller, so releases are guarded by current != source.
void RenderImageFilters(ShaderPassState* state, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& list,
    const ImageEffectTargets* targets)
{
    // A filter may add or remove filters (or destroy its own behaviour) while it runs: the run
    // keeps to the filters listed at its start.
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.assign(list.begin(), list.end());
    // The ID is taken before the first filter runs, because later targets->camera may point to a
    // destroyed object. Without a camera it is 0, and IsAlive then holds for the whole run.
    const RunningList running = {list, targets != nullptr && targets->camera != nullptr ? targets->camera->GetInstanceID() : 0};
    const size_t count = filters.size();
    if (count == 0)
    {
        if (source == destination)
            return;
        NotifyMultisampledTarget(destination, true);
        DiscardBlitTargetContents(destination);
        GfxDevice* device = GetGfxDevice();
        const RectInt savedViewport = device != nullptr ? device->GetViewportByValue() : RectInt();
        const bool keepToCamera = destination != nullptr && targets != nullptr && targets->rendersIntoOwnFinalTarget && targets->camera != nullptr;
        if (keepToCamera && device != nullptr)
            device->SetViewport(targets->camera->GetPixelRectInt(true));
        BlitCopy(state, source, destination, SliceOf(destination), kUnitScale, kNoOffset, keepToCamera);
        if (device != nullptr)
            device->SetViewport(savedViewport);
        return;
    }

    // HDR temporaries are asked for only if the source is HDR; a null source counts as not HDR.
    // From here on hdr can only turn false.
    bool hdr = source != nullptr && IsHDRRenderTextureFormat(source->GetColorFormat());
    RenderTexture* current = source;
    // A first filter of stage 2 reads a temporary copy instead of source. A lone filter running
    // onto its own source is left out: it reads source directly and gets a temporary output
    // further down.
    if (filters[0].stage == 2 && (count > 1 || source != destination))
    {
        RenderTexture* copy = GetDefaultTemporary(hdr, source != nullptr && source->GetDimension() == kTexDim2DArray);
        DiscardBlitTargetContents(copy);
        BlitCopy(state, source, copy, 0, kUnitScale, kNoOffset, false);
        current = copy;
    }

    const bool linear = GetActiveColorSpace() == 1;
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const ImageFilter& filter = filters[i];
        // Cleared before the output is obtained, so this filter's own output is already chosen
        // without HDR, as are the later ones.
        if (filter.transformsToLDR)
            hdr = false;
        // Dynamic scaling is dropped when the filter that will read this output has stage 2.
        RenderTexture* output = current != nullptr ? GetTemporaryLike(*current, filters[i + 1].stage == 2, linear, hdr) : GetDefaultTemporary(hdr, false);
        DiscardBlitTargetContents(output);
        CreateTarget(output);
        RunFilter(state, running, filter, current, output);
        // The input is released only after the filter has read it, so input and output are held
        // together, which is the most the run holds at once.
        if (current != source)
            ReleaseTemporary(current);
        current = output;
    }

    // The last filter's own transformsToLDR is not consulted: its output takes what the earlier
    // filters left.
    const ImageFilter& last = filters[count - 1];
    RenderTexture* output = destination;
    bool temporaryOutput = false;
    // True for a lone filter whose source and destination are the same: it would read and write
    // one texture, so it writes a temporary that is copied back below. With two filters current is
    // already a temporary, and the last one can write into destination directly.
    if (current == destination)
    {
        temporaryOutput = true;
        output = destination != nullptr ? GetTemporaryLike(*destination, last.stage == 2, false, hdr) : GetDefaultTemporary(hdr, false);
    }
    NotifyMultisampledTarget(output, false);
    DiscardBlitTargetContents(output);
    CreateTarget(output);
    RunFilter(state, running, last, current, output);
    if (current != source)
        ReleaseTemporary(current);

    if (temporaryOutput)
    {
        NotifyMultisampledTarget(output, true);
        // destination was the filter's input, so its old contents can be dropped only now that the
        // filter has run.
        DiscardBlitTargetContents(destination);
        BlitCopy(state, output, destination, SliceOf(destination), kUnitScale, kNoOffset, false);
        ReleaseTemporary(output);
    }
}

// Source and destination are the same texture here, so an empty list does nothing and a single
// filter goes through a temporary and back.
RenderTexture* RenderAfterOpaqueImageFilters(const ImageFilterLists& lists, const ImageEffectTargets& targets)
{
    if (GetGraphicsCaps().imageEffectsSupport > 0)
        RenderImageFilters(&GetDefaultPassContext(), targets.currentTarget, targets.currentTarget, lists.GetAfterOpaqueFilters(), &targets);
    return targets.currentTarget;
}

// The result depends on rendersIntoOwnFinalTarget alone, so it is the same when the device
// supports no image effects and nothing was drawn.
RenderTexture* RenderFinalImageFilters(const ImageFilterLists& lists, const ImageEffectTargets& targets)
{
    if (GetGraphicsCaps().imageEffectsSupport > 0)
        RenderImageFilters(&GetDefaultPassContext(), targets.currentTarget, targets.finalTarget, lists.GetFinalFilters(), &targets);
    return targets.rendersIntoOwnFinalTarget ? targets.finalTarget : targets.currentTarget;
}

ImageEffectTargets GetCameraImageEffectTargets(Camera& camera)
{
    ImageEffectTargets targets;
    targets.camera = &camera;
    targets.currentTarget = PPtr<RenderTexture>(camera.GetCurrentTargetID()).Get();
    const CameraStackRenderingState* state = GetCameraRegistry().GetCurrentStackState();
    // The stack state counts only while it is rendering this very camera.
    if (state == nullptr || state->currentCamera != &camera)
    {
        targets.finalTarget = PPtr<RenderTexture>(camera.GetTargetTextureID()).Get();
        // Two null textures compare equal: a camera drawing to the screen without a target texture
        // renders into its own final target.
        targets.rendersIntoOwnFinalTarget = targets.currentTarget == targets.finalTarget;
        return targets;
    }
    Object* next = GetCurrentStackTarget(*state, false);
    targets.finalTarget = next != nullptr && next->Is<RenderTexture>() ? static_cast<RenderTexture*>(next) : nullptr;
    // Compares next and not finalTarget, because a next that is no render texture leaves
    // finalTarget null.
    targets.rendersIntoOwnFinalTarget = next == GetStackFinalTexture(*state);
    return targets;
}

namespace
{
    // The render loop's image-filter stage: the camera's lists between its current target and its
    // own target texture; what the camera renders into next becomes its current target.
    RenderTexture* RenderCameraImageFilters(RenderLoop& loop, bool afterOpaque)
    {
        Camera& camera = loop.GetCamera();
        const ImageEffectTargets targets = GetCameraImageEffectTargets(camera);
        // Read before the filters run, since camera may refer to a destroyed object afterwards.
        const int32_t cameraID = camera.GetInstanceID();
        RenderTexture* next = afterOpaque ? RenderAfterOpaqueImageFilters(camera.GetImageFilters(), targets)
                                          : RenderFinalImageFilters(camera.GetImageFilters(), targets);
        // A filter may have destroyed the camera.
        if (FindObjectByInstanceID(cameraID) == nullptr)
            return nullptr;
        camera.SetCurrentTargetID(next != nullptr ? next->GetInstanceID() : 0);
        return next;
    }

    // The bool exists so that the registration runs during static initialisation; the render loop
    // then reaches the function through the registered stage.
    const bool s_ImageFiltersStageRegistered = (RegisterImageFiltersStage(RenderCameraImageFilters), true);
}
