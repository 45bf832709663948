// Render surfaces, render-target set-ups and render passes for every device: creation on top of
// the backend's platform operations, validation of set-ups, and the emulation of render passes
// and sub-passes through SetRenderTargets and Clear on devices without native passes.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/ShaderGlobalTextures.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// Scalable surfaces with storage join the dynamic-resolution manager; a depth surface whose
// colour alone scales does not.
// The scalable buffer manager reaches the current device through these.
static void ApplyDynamicResolutionOnDevice(const ScalableBufferManagerSettings& settings)
{
    // The main device stands in on a thread that has set no device of its own; with neither, the
    // settings are dropped.
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->ApplyDynamicResolutionSettings(settings);
}

static void ResizeDynamicSurfaceOnDevice(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->ResizeDynamicRenderSurface(surface, widthScale, heightScale);
}

// The bool exists so that its initialiser makes the installing call during static initialisation;
// the comma expression then yields true.
static const bool s_ScalableBufferDeviceCallsInstalled =
    (SetScalableBufferDeviceCalls({ApplyDynamicResolutionOnDevice, ResizeDynamicSurfaceOnDevice}), true);

static bool IsDynamicallyScaledSurface(const RenderSurfaceBase& surface)
{
    // Creation, destruction and aliasing all decide by this function, so these flags must stay the
    // same over a surface's life. Otherwise a registered surface could be freed without leaving
    // the manager.
    if ((surface.flags & kSurfaceDynamicallyScalable) == 0 || (surface.flags & kSurfaceNoStorage) != 0)
        return false;
    return surface.colorSurface != 0 || (surface.flags & kSurfaceScalableColorOnly) == 0;
}

// Only a failed allocation gives an empty handle. When the platform call fails, the surface is
// still returned, marked kSurfaceNoStorage, so a non-null handle does not prove that there is
// storage behind it.
RenderSurfaceHandle GfxDevice::CreateRenderSurface(bool colorSurface, TextureID textureID, int32_t width, int32_t height,
    int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(colorSurface);
    if (surface == nullptr)
        return RenderSurfaceHandle();
    surface->flags = createFlags;
    // Zero lets DestroyRenderSurface free this surface; it leaves any surface with a non-zero
    // value alone.
    surface->backBuffer = 0;
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    // A count of 0 or less is kept as 1, so surfaces asked for with 0 and with 1 samples match in
    // BeginRenderPass.
    surface->samples = samples > 0 ? samples : 1;
    surface->dimension = dimension;
    // Memoryless contents do not outlast a pass, so there is nothing to load and nothing to store.
    // Without the capability both actions stay as AllocRenderSurface left them.
    if ((createFlags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().supportsMemorylessRenderTargets)
    {
        surface->loadAction = kSurfaceDontCare;
        surface->storeAction = kSurfaceDiscard;
    }
    const bool created = colorSurface ? CreateColorRenderSurfacePlatform(surface, format) : CreateDepthRenderSurfacePlatform(surface, format);
    if (!created)
        surface->flags |= kSurfaceNoStorage;
    // Has to follow the platform call: a failure has just set kSurfaceNoStorage, and that keeps
    // the surface out of the manager.
    if (IsDynamicallyScaledSurface(*surface))
        GetScalableBufferManager().RegisterSurface(surface);
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
    int32_t depth, int32_t dimension, int32_t colorFormat, uint32_t createFlags)
{
    return CreateRenderSurface(true, textureID, width, height, samples, depth, dimension, colorFormat, createFlags);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
    int32_t depth, int32_t dimension, int32_t depthFormat, uint32_t createFlags)
{
    return CreateRenderSurface(false, textureID, width, height, samples, depth, dimension, depthFormat, createFlags);
}

// An empty handle or a back buffer is left untouched. Otherwise the surface leaves the manager and
// the owner map first, then its platform part goes and its memory last, because every earlier step
// still takes the pointer.
void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle.object == nullptr || handle.object->backBuffer != 0)
        return;
    // No job may still write through the surface.
    if (GfxDevice* current = GetGfxDevice())
        current->WaitForPendingJobs();
    if (IsDynamicallyScaledSurface(*handle.object))
        GetScalableBufferManager().UnregisterSurface(handle.object, false);
    // A later surface at the same address must not inherit this one's owner.
    UnregisterRenderSurfaceOwner(handle.object);
    DestroyRenderSurfacePlatform(handle.object);
    DeallocRenderSurface(handle.object);
    // Destroying through the same handle again now returns at the first check. Other copies of the
    // handle keep the old address.
    handle.object = nullptr;
}

// Empty slots pass, for colour and depth alike; only a surface of the wrong kind is refused. Sizes
// and sample counts are not compared here.
bool GfxDevice::ValidateRenderTargetSetup(const RenderTargetSetup& setup)
{
    // Slots beyond kMaxSupportedRenderTargets are not read, whatever colorCount says.
    const int32_t count = setup.colorCount < kMaxSupportedRenderTargets ? setup.colorCount : kMaxSupportedRenderTargets;
    for (int32_t i = 0; i < count; ++i)
    {
        if (setup.color[i] != nullptr && setup.color[i]->colorSurface == 0)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface != 0)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    return true;
}

// Expects a set-up that ValidateRenderTargetSetup has accepted. The placement is copied into the
// built-in shader values and marked dirty, so that they name the same face, mip level and slice as
// the targets bound next.
void GfxDevice::BindValidatedRenderTargets(const RenderTargetSetup& setup)
{
    m_Builtins.cubemapFace = setup.cubemapFace;
    m_Builtins.mipLevel = setup.mipLevel;
    m_Builtins.depthSlice = setup.depthSlice;
    m_Builtins.builtinsDirty = 1;
    SetRenderTargetsNative(setup);
}

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    if (!ValidateRenderTargetSetup(setup))
        return;
    BindValidatedRenderTargets(setup);
}

// Checks the whole set-up before it changes a member. A refused pass therefore leaves the state as
// it was: if no pass was open, m_CurrentSubPass is still -1, and NextSubPass and EndRenderPass
// report that in turn.
void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    int32_t referenceWidth = 0;
    int32_t referenceHeight = 0;
    int32_t referenceSamples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // The first attachment with a real size becomes the reference, and those of size zero are
        // passed over. With 0x0, 64x32, 0x0 and 128x32, the second sets the reference, the third
        // is skipped and the fourth fails as attachment 3.
        if (i == 0 || referenceWidth == 0 || referenceHeight == 0)
        {
            referenceWidth = surface->width;
            referenceHeight = surface->height;
            referenceSamples = surface->samples;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != referenceWidth || surface->height != referenceHeight)
        {
            ErrorString(Format("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                referenceWidth, referenceHeight, surface->width, surface->height, int(i)).c_str());
            return;
        }
        if (surface->samples != referenceSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    // An index outside the attachments, -1 included, means a pass without depth, here and in the
    // Impl methods below. The surface needs no null check because the loop above has refused null
    // ones.
    const int32_t depthIndex = setup.depthAttachmentIndex;
    if (depthIndex >= 0 && size_t(depthIndex) < setup.attachments.size() && setup.attachments[depthIndex].surface->colorSurface != 0)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const SubPassDescription& subPass : setup.subPasses)
    {
        for (int32_t index : subPass.colorAttachments)
        {
            // An index outside the attachments names no surface, which no sub-pass can write.
            if (index < 0 || size_t(index) >= setup.attachments.size())
            {
                ErrorString("BeginRenderPass: Attachment surface == NULL");
                return;
            }
            if (setup.attachments[index].surface->colorSurface == 0)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
        for (int32_t index : subPass.inputAttachments)
        {
            // Inputs may be colour or depth surfaces, so only the range is checked. It has to be,
            // because BeginRenderPassImpl indexes its arrays with these values directly.
            if (index < 0 || size_t(index) >= setup.attachments.size())
            {
                ErrorString("BeginRenderPass: Attachment surface == NULL");
                return;
            }
        }
    }
    // Later sub-passes are read from this copy, so the caller's set-up need not outlive the call.
    // The surfaces it points to must last until the pass ends.
    m_ActiveRenderPass = setup;
    // Set before the Impl call, which ends by binding the sub-pass that this index names.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(m_ActiveRenderPass);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    // The index moves even when no sub-pass is left. With two sub-passes, the first call takes it
    // from 0 to 1 and binds; the second takes it to 2 and only reports the error. EndRenderPass
    // still closes the pass, since only -1 means outside one.
    ++m_CurrentSubPass;
    if (size_t(m_CurrentSubPass) < m_ActiveRenderPass.subPasses.size())
        NextSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPassImpl();
    // Reset last, so that EndRenderPassImpl runs while the pass still counts as open.
    m_CurrentSubPass = -1;
}

// Settles the load and store actions of all sub-passes up front, because each depends on what the
// other sub-passes do with the attachment, and then binds the first one. It relies on
// BeginRenderPass for valid indices.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    const size_t attachmentCount = setup.attachments.size();
    dynamic_array<uint8_t> isInput(attachmentCount, 0, kMemTempAlloc);
    dynamic_array<uint8_t> cleared(attachmentCount, 0, kMemTempAlloc);
    for (const SubPassDescription& subPass : setup.subPasses)
        for (int32_t index : subPass.inputAttachments)
            isInput[size_t(index)] = 1;

    // Growing or shrinking; dropped entries free their arrays.
    m_SubPassActions.resize_initialized(setup.subPasses.size(), SubPassActions());

    // A clear happens once per attachment (later sub-passes load what it cleared), and an
    // attachment any sub-pass reads is always stored.
    auto resolve = [&](int32_t index, int32_t& load, int32_t& store) {
        const RenderPassAttachment& attachment = setup.attachments[size_t(index)];
        load = attachment.loadAction;
        if (load == kRenderPassClear)
        {
            // Works because sub-passes are resolved in order. If attachment 0 asks for a clear and
            // sub-passes 0 and 1 both write it, the first finds the mark at 0 and keeps the clear;
            // the second finds 1 and loads, so the earlier output survives.
            if (cleared[size_t(index)])
                load = kRenderPassLoad;
            cleared[size_t(index)] = 1;
        }
        // The input marks were gathered from all sub-passes beforehand. An attachment written in
        // sub-pass 0 and read in sub-pass 1 is thus already stored in sub-pass 0, even when its
        // own store action differs.
        store = isInput[size_t(index)] ? int32_t(kRenderPassStore) : attachment.storeAction;
    };
    const int32_t depthIndex = setup.depthAttachmentIndex;
    for (size_t s = 0; s < setup.subPasses.size(); ++s)
    {
        const SubPassDescription& subPass = setup.subPasses[s];
        SubPassActions& actions = m_SubPassActions[s];
        // The loop below writes every element, so the arrays need no initial values.
        actions.colorLoadActions.resize_uninitialized(subPass.colorAttachments.size());
        actions.colorStoreActions.resize_uninitialized(subPass.colorAttachments.size());
        for (size_t c = 0; c < subPass.colorAttachments.size(); ++c)
            resolve(subPass.colorAttachments[c], actions.colorLoadActions[c], actions.colorStoreActions[c]);
        actions.depthLoadAction = kRenderPassLoad;
        actions.depthStoreAction = kRenderPassStore;
        // The depth attachment belongs to the pass and not to a sub-pass, so it is resolved each
        // time round; a depth clear lands in sub-pass 0 and the others load.
        if (depthIndex >= 0 && size_t(depthIndex) < attachmentCount)
            resolve(depthIndex, actions.depthLoadAction, actions.depthStoreAction);
    }
    NextSubPassImpl();
}

// Binds the sub-pass that m_CurrentSubPass names: targets first, then the clear, which acts on the
// targets just bound, then the input textures.
void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_ActiveRenderPass;
    if (m_CurrentSubPass < 0 || size_t(m_CurrentSubPass) >= pass.subPasses.size() || size_t(m_CurrentSubPass) >= m_SubPassActions.size())
        return;
    const SubPassDescription& subPass = pass.subPasses[size_t(m_CurrentSubPass)];
    const SubPassActions& actions = m_SubPassActions[size_t(m_CurrentSubPass)];

    RenderTargetSetup setup;
    // Zeroing leaves unused colour slots and the depth surface null, the mip level at 0 and the
    // flags empty. The -1 for face and slice set below lasts only in a sub-pass without colour.
    std::memset(&setup, 0, sizeof(setup));
    setup.colorCount = int32_t(subPass.colorAttachments.size() < size_t(kMaxSupportedRenderTargets) ? subPass.colorAttachments.size()
                                                                                                      : size_t(kMaxSupportedRenderTargets));
    setup.cubemapFace = -1;
    setup.depthSlice = -1;
    bool clearColor = false;
    float color[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        const RenderPassAttachment& attachment = pass.attachments[size_t(subPass.colorAttachments[size_t(i)])];
        setup.color[i] = attachment.surface;
        setup.colorLoadAction[i] = uint8_t(actions.colorLoadActions[size_t(i)]);
        setup.colorStoreAction[i] = uint8_t(actions.colorStoreActions[size_t(i)]);
        if (actions.colorLoadActions[size_t(i)] == kRenderPassClear)
        {
            clearColor = true;
            std::memcpy(color, attachment.clearColor, sizeof(color));
        }
    }
    if (setup.colorCount > 0)
    {
        // A set-up has room for one placement, so the first colour attachment's mip level, face
        // and slice apply to all targets.
        const RenderTargetPlacement placement = pass.attachments[size_t(subPass.colorAttachments[0])].placement;
        setup.mipLevel = placement.MipLevel();
        setup.cubemapFace = placement.CubemapFace();
        setup.depthSlice = placement.DepthSlice();
    }
    bool clearDepth = false;
    float depth = 1.0f;
    int32_t stencil = 0;
    const int32_t depthIndex = pass.depthAttachmentIndex;
    if (depthIndex >= 0 && size_t(depthIndex) < pass.attachments.size())
    {
        const RenderPassAttachment& attachment = pass.attachments[size_t(depthIndex)];
        setup.depth = attachment.surface;
        setup.depthLoadAction = uint8_t(actions.depthLoadAction);
        setup.depthStoreAction = uint8_t(actions.depthStoreAction);
        // A value of 2 picks the sampled-depth flag, and any other non-zero value the read-only
        // one.
        if (subPass.readOnlyDepth != 0)
            setup.flags |= subPass.readOnlyDepth == 2 ? kRenderTargetSampledDepth : kRenderTargetReadOnlyDepth;
        if (actions.depthLoadAction == kRenderPassClear)
        {
            clearDepth = true;
            depth = attachment.clearColor[0];
            // A depth attachment reuses its clear colour: element 0 is the depth and element 1
            // holds the stencil integer's bits. They must be copied, not converted: a stencil of 1
            // stored this way is a tiny float, about 1.4e-45, and a cast would turn it into 0.
            std::memcpy(&stencil, &attachment.clearColor[1], sizeof(stencil));
        }
    }
    // The same two steps as in SetRenderTargets, taken apart here so that a refused set-up also
    // skips the clear and the input textures, which would otherwise act on the targets bound
    // before.
    if (!ValidateRenderTargetSetup(setup))
        return;
    BindValidatedRenderTargets(setup);
    if (clearColor || clearDepth)
        Clear((clearColor ? kGfxClearColor : 0u) | (clearDepth ? uint32_t(kGfxClearDepth | kGfxClearStencil) : 0u), color, depth, stencil);
    const size_t inputs = subPass.inputAttachments.size() < size_t(kMaxFramebufferFetchInputs) ? subPass.inputAttachments.size()
                                                                                               : size_t(kMaxFramebufferFetchInputs);
    for (size_t i = 0; i < inputs; ++i)
    {
        // The name goes by position in the sub-pass's input list, not by attachment index. With
        // inputs {3, 1}, attachment 3 gets name 0 and attachment 1 gets name 1; inputs past
        // kMaxFramebufferFetchInputs are left out.
        const RenderSurfaceBase* surface = pass.attachments[size_t(subPass.inputAttachments[i])].surface;
        SetGlobalTexture(m_FramebufferFetchNames[i], surface->textureID, kGlobalTextureDim2D);
    }
}

// Makes a second surface object that answers to another texture ID, or null if cloning fails. The
// source surface is const and stays as it was.
RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID textureID, const RenderSurfaceBase* surface)
{
    RenderSurfaceBase* clone = CloneRenderSurface(surface);
    if (clone == nullptr)
        return nullptr;
    // Kept because the next line overwrites the clone's ID, and the platform call needs the old
    // one as well as the new.
    const TextureID oldTextureID = clone->textureID;
    clone->textureID = textureID;
    AliasRenderSurfacePlatform(clone, oldTextureID);
    // The manager tracks surfaces by pointer, so a scalable clone needs an entry of its own, which
    // DestroyRenderSurface later removes.
    if (IsDynamicallyScaledSurface(*clone))
        GetScalableBufferManager().RegisterSurface(clone);
    return clone;
}
