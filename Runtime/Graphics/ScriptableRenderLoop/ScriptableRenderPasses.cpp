// Render passes of the scriptable render context: BeginRenderPass looks ahead for its sub-passes,
// turns the script's attachments into surfaces (transient ones from the temporary pool where an
// attachment names no target) and begins the whole pass on the device in one call. Devices that
// cannot mix the back buffer with textures in one pass draw into back-buffer proxies, copied to the
// screen when the pass ends.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Transient attachments are made with this option word.
constexpr uint32_t kTransientSurfaceOptions = 0x100;
// This flag shares one byte with a sub-pass's input count, so the count has to stay below 0x80.
// Two inputs with read-only depth pack to 0x82, and masking the flag off gives 2 again.
constexpr uint8_t kReadOnlyDepthBit = 0x80;

// Ending a pass needs no data; the command merely carries this one byte, and ExecuteEndRenderPass
// never looks at it.
struct EndRenderPassBlock
{
    uint8_t value;
};

// The type test comes before the static_cast, so an object of another class gives null just as a
// null object does. Callers therefore need only one null check.
RenderTexture* AsRenderTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
}

// An attachment stands for one surface: depth textures answer with their depth surface and all
// others with their colour surface.
RenderSurfaceBase* SurfaceOf(const RenderTexture& texture)
{
    return texture.IsDepthTexture() ? texture.GetDepthSurface() : texture.GetColorSurface();
}

// Takes the pointer by reference and nulls it even when there is no pool, so a second call on the
// same variable does nothing. FinishRenderPassTargets relies on this when it runs with nothing
// left to release.
void ReturnToPool(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (TempBufferManager* pool = GetTempBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

// Returns true when the count is refused, after logging why. Zero and the maximum itself both
// pass. The callers check before they copy into the fixed arrays of their command blocks, which a
// larger count would overrun.
bool RefuseAttachmentCount(const char* what, int32_t count)
{
    if (count >= 0 && count <= kMaxRenderPassColorAttachments)
        return false;
    ErrorString(Format("%s: at most %d attachments are supported, %d given", what, kMaxRenderPassColorAttachments, int(count)).c_str());
    return true;
}

// Matches by pointer, not by content, so a sub-pass must name the very attachment objects the pass
// was begun with. A duplicate resolves to its first index. Null is turned away up front, because a
// null entry in the list would otherwise match it.
int32_t FindAttachment(ScriptRenderPassAttachment* const* attachments, int32_t count, const ScriptRenderPassAttachment* wanted)
{
    if (wanted == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (attachments[i] == wanted)
            return i;
    return -1;
}

bool IsGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}
}

// Only records the command; surfaces are looked up when ExecuteBeginRenderPass runs. The block
// holds pointers to the attachments, so those objects must stay alive and unchanged until then.
// Returns false, recording nothing, if the colour count is refused.
bool ScriptableRenderContext::BeginRenderPass(int32_t width, int32_t height, int32_t sampleCount, ScriptRenderPassAttachment* const* colors,
    int32_t colorCount, ScriptRenderPassAttachment* depth)
{
    if (RefuseAttachmentCount("BeginRenderPass", colorCount))
        return false;
    BeginRenderPassBlock block = {};
    block.width = width;
    block.height = height;
    block.sampleCount = uint8_t(sampleCount);
    // Slot 0 is reserved for depth and counted even when depth is null: two colours give a
    // slotCount of 3 either way. The executing side takes one off when the depth slot is empty.
    block.slotCount = uint8_t(colorCount + 1);
    block.slots[0] = depth;
    for (int32_t i = 0; i < colorCount; ++i)
        block.slots[1 + i] = colors[i];
    AddBlockCommand(kRenderLoopBeginRenderPass, &block, sizeof(block));
    return true;
}

// Records the sub-pass by attachment pointers, which are turned into indices only when the pass
// begins executing. Whether they belong to the pass is not checked here, so a true result means
// only that both counts were in range.
bool ScriptableRenderContext::BeginSubPass(ScriptRenderPassAttachment* const* colors, int32_t colorCount, ScriptRenderPassAttachment* const* inputs,
    int32_t inputCount, bool readOnlyDepth)
{
    if (RefuseAttachmentCount("BeginSubPass", colorCount) || RefuseAttachmentCount("BeginSubPass", inputCount))
        return false;
    BeginSubPassBlock block = {};
    block.colorCount = uint8_t(colorCount);
    block.inputByte = uint8_t(inputCount) | (readOnlyDepth ? kReadOnlyDepthBit : 0);
    for (int32_t i = 0; i < colorCount; ++i)
        block.colors[i] = colors[i];
    for (int32_t i = 0; i < inputCount; ++i)
        block.inputs[i] = inputs[i];
    AddBlockCommand(kRenderLoopBeginSubPass, &block, sizeof(block));
    return true;
}

void ScriptableRenderContext::EndRenderPass()
{
    const EndRenderPassBlock block = {1};
    AddBlockCommand(kRenderLoopEndRenderPass, &block, sizeof(block));
}

// Finds the surface behind an identifier, or null when there is no device, no temporary of that
// name, or an unsupported type. ExecuteBeginRenderPass treats null as a reason to abandon the
// pass. It handles kRenderTargetNone itself, since that type would end up in the default case
// here.
RenderSurfaceBase* ScriptableRenderContext::ResolveRenderTarget(const RenderTargetIdentifier& identifier)
{
    GfxDevice* device = GetGfxDevice();
    switch (identifier.type)
    {
        case kRenderTargetBackBufferColor:
            return device != nullptr ? device->GetBackBufferColorSurface().object : nullptr;
        case kRenderTargetBackBufferDepth:
            return device != nullptr ? device->GetBackBufferDepthSurface().object : nullptr;
        case kRenderTargetSurfacePointer:
            return identifier.buffer;
        // Both kinds of name search the context's own temporaries, and the first pair with a
        // matching ID decides, even if its texture turns out not to be a render texture.
        case kRenderTargetTempRTByName:
        case kRenderTargetPropertyName:
            for (const TempRTPair& pair : m_TempRTs)
                if (pair.nameID == identifier.nameID)
                {
                    RenderTexture* texture = AsRenderTexture(pair.texture);
                    return texture != nullptr ? SurfaceOf(*texture) : nullptr;
                }
            LogOnce(Format("Could not find temp RT for name %d", int(identifier.nameID)), kLogModeError, 0);
            return nullptr;
        default:
            LogOnce(Format("Attempting to render to an unsupported RenderTargetIdentifier type %d", int(identifier.type)), kLogModeError, 0);
            return nullptr;
    }
}

// Builds the complete setup first and calls the device last. Every early return therefore comes
// before the device has begun this pass and before the flags at the end are set. Transient
// textures taken by then stay listed in m_TransientSurfaces for FinishRenderPassTargets to
// release.
void ScriptableRenderContext::ExecuteBeginRenderPass(size_t index)
{
    // Releases whatever an earlier pass left behind, such as the transients of one that was
    // abandoned half way. It has to come before the proxy members are assigned again below, or the
    // old textures would be lost to the pool.
    FinishRenderPassTargets();
    const BeginRenderPassBlock& block = *static_cast<const BeginRenderPassBlock*>(m_Commands[index].block);
    const bool hasDepth = block.slots[0] != nullptr;
    // Leaving out an empty depth slot makes attachment indices start at the first colour. With
    // depth and two colours the indices are 0 for depth and 1 and 2 for the colours; without depth
    // the colours are 0 and 1.
    ScriptRenderPassAttachment* const* attachments = hasDepth ? &block.slots[0] : &block.slots[1];
    const int32_t count = hasDepth ? block.slotCount : block.slotCount - 1;
    const int32_t sampleCount = block.sampleCount;

    RenderPassSetup setup;
    setup.subPasses.reserve(4);
    setup.depthAttachmentIndex = hasDepth ? 0 : -1;
    setup.attachments.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptRenderPassAttachment* attachment = attachments[i];
        RenderPassAttachment& desc = setup.attachments[size_t(i)];
        // The array was resized without initialising its elements, so each one is set to defaults
        // before single fields are filled in.
        desc = RenderPassAttachment{};
        // A missing attachment has no surface to find.
        RenderSurfaceBase* surface = nullptr;
        if (attachment != nullptr)
        {
            const RenderTargetIdentifier& target = attachment->loadStoreTarget;
            desc.loadAction = attachment->loadAction;
            desc.storeAction = attachment->storeAction;
            desc.placement = RenderTargetPlacement::Make(target.depthSlice, target.mipLevel, target.cubeFace);
            if (target.type != kRenderTargetNone)
                surface = ResolveRenderTarget(target);
            else
            {
                TempBufferManager* pool = GetTempBufferManagerPtr();
                RenderTexture* texture = pool != nullptr
                    ? AsRenderTexture(pool->GetTempBuffer(block.width, block.height, attachment->format == 1 ? 2 : 0, attachment->format,
                        kTransientSurfaceOptions, 1, 0, 0, sampleCount, 0))
                    : nullptr;
                // Listed before the null check; a null entry does no harm because ReturnToPool
                // skips it.
                m_TransientSurfaces.push_back(texture);
                if (texture == nullptr)
                {
                    ErrorString("RenderPass: Unable to allocate transient surface");
                    return;
                }
                surface = SurfaceOf(*texture);
                // This mistake is only reported. The pass goes on, and the contents are gone once
                // the texture returns to the pool.
                if (attachment->storeAction == kRenderPassStore || attachment->storeAction == kRenderPassStoreAndResolve)
                    ErrorString("RenderPass: Cannot store an attachment into a transient resource");
            }
        }
        if (surface == nullptr)
        {
            ErrorString("RenderPass: Unable to find attachment surface");
            return;
        }
        desc.surface = surface;
        // clearColor serves both kinds of surface. For a depth surface, element 0 holds the clear
        // depth and element 1 the raw bits of the stencil value, copied with memcpy so that they
        // are not converted to a float.
        if (surface->colorSurface != 0)
            std::memcpy(desc.clearColor, attachment->clearColor, sizeof(desc.clearColor));
        else
        {
            desc.clearColor[0] = attachment->clearDepth;
            std::memcpy(&desc.clearColor[1], &attachment->clearStencil, sizeof(uint32_t));
        }
        // A surface of width 0 skips the comparison. Any other must match the pass exactly: a 32 x
        // 32 texture in a 64 x 64 pass abandons the pass.
        if (surface->width != 0 && (surface->width != block.width || surface->height != block.height || surface->samples != sampleCount))
        {
            ErrorString(Format("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (%d x %d %dAA) vs (%d x %d %dAA).",
                int(surface->width), int(surface->height), int(surface->samples), int(block.width), int(block.height), int(sampleCount)).c_str());
            return;
        }
    }

    int32_t colorProxyIndex = -1;
    int32_t depthProxyIndex = -1;
    bool subPassStarted = false;
    // Scans the commands recorded after this one up to the pass's end, or to the end of the list
    // if the end is not recorded yet. It only gathers the sub-passes; the commands themselves run
    // later in their own turn.
    for (size_t j = index + 1; j < m_Commands.size(); ++j)
    {
        const RenderLoopCommand& command = m_Commands[j];
        if (command.kind == kRenderLoopEndRenderPass)
            break;
        if (command.kind == kRenderLoopBeginSubPass)
        {
            subPassStarted = true;
            const BeginSubPassBlock& sub = *static_cast<const BeginSubPassBlock*>(command.block);
            SubPassDescription& description = setup.subPasses.emplace_back();
            // An entry naming an attachment outside the pass is reported and left out.
            for (int32_t c = 0; c < sub.colorCount; ++c)
            {
                const int32_t found = FindAttachment(attachments, count, sub.colors[c]);
                if (found < 0)
                    ErrorString("Attempting to start a subpass with color attachment not bound to the RenderPass!");
                else
                    description.colorAttachments.push_back(found);
            }
            const int32_t inputCount = sub.inputByte & ~kReadOnlyDepthBit;
            for (int32_t n = 0; n < inputCount; ++n)
            {
                const int32_t found = FindAttachment(attachments, count, sub.inputs[n]);
                if (found < 0)
                {
                    ErrorString("Attempting to start a subpass with input attachment not bound to the RenderPass!");
                    continue;
                }
                description.inputAttachments.push_back(found);
                const RenderPassAttachment& desc = setup.attachments[size_t(found)];
                // A back-buffer attachment read as an input needs a texture in its place, unless
                // its contents are not to be stored. The index is merely noted here, and is used
                // only on devices without render passes of their own.
                if (desc.storeAction != kRenderPassStoreDontCare && desc.surface->backBuffer != 0)
                    (desc.surface->colorSurface != 0 ? colorProxyIndex : depthProxyIndex) = found;
            }
            description.readOnlyDepth = (sub.inputByte & kReadOnlyDepthBit) != 0 ? 1 : 0;
        }
        else if (command.kind == kRenderLoopBeginRenderPass)
            ErrorString("Attempting to start a new RenderPass without disposing the previously active one first!");
        else if (!subPassStarted)
            ErrorString("RenderPass: No subpass started.");
    }

    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !GetGraphicsCaps().hasRenderPasses)
    {
        // Attachment 0 is the depth here, which is why hasDepth is required and the loop starts at
        // 1. Back-buffer depth with back-buffer colour alone needs no proxy. Back-buffer depth
        // with one texture colour gives depthProxyIndex 0. Texture depth with back-buffer colour
        // gives colorProxyIndex 1. With three or more attachments, back-buffer depth and
        // back-buffer colour both take proxies.
        if (hasDepth && IsGLRenderer(device->GetRenderer()))
        {
            const bool depthOnBackBuffer = setup.attachments[0].surface->backBuffer != 0;
            bool backBufferOnly = depthOnBackBuffer && count <= 2;
            if (depthOnBackBuffer && count >= 3)
                depthProxyIndex = 0;
            for (int32_t i = 1; i < count; ++i)
            {
                if (setup.attachments[size_t(i)].surface->backBuffer != 0)
                {
                    if (!backBufferOnly)
                        colorProxyIndex = i;
                }
                else if (backBufferOnly)
                {
                    backBufferOnly = false;
                    depthProxyIndex = 0;
                }
            }
        }
        TempBufferManager* pool = GetTempBufferManagerPtr();
        if (colorProxyIndex >= 0 && pool != nullptr)
        {
            RenderPassAttachment& desc = setup.attachments[size_t(colorProxyIndex)];
            m_ColorProxy = AsRenderTexture(pool->GetTempBufferSingleSlice(block.width, block.height, 0, 0, 0, 0, 0, sampleCount, 0));
            // Only the surface is swapped; load action, store action and clear values stay as the
            // script gave them. If no proxy could be had, the attachment keeps the back buffer's
            // surface.
            if (m_ColorProxy != nullptr && m_ColorProxy->GetColorSurface() != nullptr)
                desc.surface = m_ColorProxy->GetColorSurface();
            // A fresh proxy does not hold what is on the screen, so a load action has nothing
            // meaningful to load.
            if (desc.loadAction == kRenderPassLoad)
                LogOnce(EngineString("Trying to load color backbuffer into a complex renderpasssetup, results undefined."), kLogModeError, 0);
        }
        if (depthProxyIndex >= 0 && pool != nullptr)
        {
            RenderPassAttachment& desc = setup.attachments[size_t(depthProxyIndex)];
            m_DepthProxy = AsRenderTexture(pool->GetTempBufferSingleSlice(block.width, block.height, 2, 1, 0, 0, 0, sampleCount, 0));
            if (m_DepthProxy != nullptr && m_DepthProxy->GetDepthSurface() != nullptr)
                desc.surface = m_DepthProxy->GetDepthSurface();
            if (desc.loadAction == kRenderPassLoad)
                LogOnce(EngineString("Trying to load depth backbuffer into a complex renderpasssetup, results undefined."), kLogModeError, 0);
        }
    }

    if (device != nullptr)
        device->BeginRenderPass(setup);
    m_RenderPassActive = 1;
    // The device's begin call already covers the first sub-pass, so the first sub-pass command
    // must not advance it.
    m_FirstSubPassPending = 1;
}

// A pass with three sub-passes makes two NextSubPass calls, as the first command only clears the
// pending flag. Without an active pass the command is ignored.
void ScriptableRenderContext::ExecuteBeginSubPass()
{
    if (!m_RenderPassActive)
        return;
    if (m_FirstSubPassPending)
    {
        // The device began the pass in its first sub-pass.
        m_FirstSubPassPending = 0;
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->NextSubPass();
}

// The device must end the pass before the targets are finished, because until then the proxies are
// still its attachments and cannot be copied from or handed back.
void ScriptableRenderContext::ExecuteEndRenderPass()
{
    if (!m_RenderPassActive)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->EndRenderPass();
    m_RenderPassActive = 0;
    FinishRenderPassTargets();
}

// Copies the proxies to the screen, then returns them and the transient textures to the pool. It
// runs at the end of a pass and again before the next one begins; with nothing held, it changes
// nothing.
void ScriptableRenderContext::FinishRenderPassTargets()
{
    ShaderPassState& state = GetDefaultPassContext();
    const Vector2f scale(1.0f, 1.0f);
    const Vector2f offset(0.0f, 0.0f);
    Material* material = GetBlitCopyWithDepthMaterial();
    // Depth reaches the screen only here, where both proxies and the material exist. Without the
    // material, the next branch copies the colour alone and drops the depth; a depth proxy on its
    // own is released uncopied.
    if (m_ColorProxy != nullptr && m_DepthProxy != nullptr && material != nullptr)
    {
        // The property names are looked up once, on first use, and kept for later passes.
        static const TexturePropertyNameSet names = [] {
            TexturePropertyNameSet n;
            n.name = FastPropertyName("_dname").index;
            n.scaleOffset = FastPropertyName("_dname_ST").index;
            n.texelSize = FastPropertyName("_dname_TexelSize").index;
            n.hdrDecode = FastPropertyName("_dname_HDR").index;
            return n;
        }();
        // The depth proxy must be bound before the blit, which takes only the colour proxy as its
        // source.
        state.properties.SetTexture(names, m_DepthProxy);
        BlitMaterialPass(&state, m_ColorProxy, nullptr, 0, material, 0, 1, -1, scale, offset);
        ReturnToPool(m_ColorProxy);
        ReturnToPool(m_DepthProxy);
    }
    else if (m_ColorProxy != nullptr)
    {
        BlitCopy(&state, m_ColorProxy, nullptr, 0, scale, offset, false);
        ReturnToPool(m_ColorProxy);
        ReturnToPool(m_DepthProxy);
    }
    else
        ReturnToPool(m_DepthProxy);
    for (RenderTexture*& texture : m_TransientSurfaces)
        ReturnToPool(texture);
    m_TransientSurfaces.clear();
}
