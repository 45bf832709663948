// The OpenGL device: initialisation over the master context, frames, context ownership and loss,
// clears and the fixed-function state objects.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Images/GraphicsFormatImages.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
// Whether this frame's first texture upload waited for the GPU (drivers that need it); EndFrame
// clears it. Touched on the device's owner thread only.
bool s_TextureUploadSynced = false;

// Passed to CheckGLErrors as the place to report, together with a number that tells the calls
// apart.
constexpr const char* kDeviceSourceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
// The window's own framebuffer.
constexpr ContextBoundName kWindowFramebuffer = {0, kDeletedGLName};

// ApplyBlend asks this to choose between switching blending off and sending factors. All six
// values must match: ONE, ZERO for colour with other alpha factors still counts as blending.
bool IsNoBlend(const RenderTargetBlendState& target)
{
    // Factors ONE, ZERO for colour and alpha with ADD, ADD: the output replaces the target.
    return target.srcBlend == 1 && target.dstBlend == 0 && target.srcBlendAlpha == 1 && target.dstBlendAlpha == 0 &&
        target.blendOp == 0 && target.blendOpAlpha == 0;
}

// The initialiser is positional, so the order here must follow the fields of GLStencilDescription:
// for each face the function, then the pass, fail and depth-fail operations. The reference value
// is not part of the state record; SetStencilState hands it over separately.
GLStencilDescription ToGLStencil(const GfxStencilState& s)
{
    // Any non-zero stencilEnable counts as enabled.
    return GLStencilDescription{s.stencilEnable != 0, s.readMask, s.writeMask, s.stencilFuncFront, s.stencilPassOpFront,
        s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack,
        s.stencilZFailOpBack};
}
}

// Finds the entry of a context or makes one on its first visit. The context must already be
// current in GL, because a first visit generates a vertex array in it. The returned reference
// points into m_Entries, so do not hold it across a call that may add an entry or across
// ReleaseAll.
ContextEntryGLES& ContextRegistryGLES::MakeCurrent(uintptr_t contextId)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].contextId == contextId)
        {
            // An index is kept rather than a pointer, so it stays right when the array grows and
            // its elements move.
            m_Current = int32_t(i);
            return m_Entries[i];
        }
    ContextEntryGLES entry = {contextId, ContextBoundName{0, contextId}, nullptr};
    // Framebuffer objects are not shared between GL contexts, so every context gets a manager of
    // its own. The registry owns it and frees it in ReleaseAll.
    entry.framebuffers = KAVRI_NEW(FramebufferManagerGLES, kMemGfxDevice)(m_Layer, m_Device);
    // Vertex array objects belong to one context: each context gets its own default one.
    if (m_Layer.GetCaps().glCaps.hasVertexArrayObject && m_Layer.gl.glGenVertexArrays != nullptr)
    {
        // If no name is generated, the entry keeps name 0, which in GL is the context's built-in
        // vertex array.
        GLuint name = 0;
        m_Layer.gl.glGenVertexArrays(1, &name);
        entry.defaultVertexArray = ContextBoundName{name, contextId};
    }
    m_Entries.push_back(entry);
    m_Current = int32_t(m_Entries.size() - 1);
    return m_Entries.back();
}

ContextRegistryGLES::~ContextRegistryGLES() { ReleaseAll(); }

// Frees the framebuffer managers and forgets the entries, but deletes no vertex array. After a
// context loss those names are gone anyway; at shutdown DestroyCurrentObjects has to run first,
// while the entry still exists.
void ContextRegistryGLES::ReleaseAll()
{
    for (ContextEntryGLES& entry : m_Entries)
        KAVRI_DELETE(entry.framebuffers, kMemGfxDevice);
    m_Entries.clear();
    // -1 stands for no current entry, until MakeCurrent is called again.
    m_Current = -1;
}

// Deletes the default vertex array of the current entry only. It needs that entry's context to be
// current in GL, so the device destructor calls it after making the master context current and
// before it deletes the registry.
void ContextRegistryGLES::DestroyCurrentObjects()
{
    ContextEntryGLES* entry = GetCurrent();
    if (entry == nullptr || m_Layer.gl.glDeleteVertexArrays == nullptr)
        return;
    // The name must be a real one, not yet deleted, and made in the context that is current now.
    // In another context the same number could name a different vertex array, and the delete would
    // hit that one.
    if (entry->defaultVertexArray.name != 0 && entry->defaultVertexArray.name != kDeletedGLName &&
        entry->defaultVertexArray.contextId == GetCurrentGLContextHandle())
    {
        // GL would unbind a deleted array by itself, but going through the layer lets it take part
        // in the change of binding.
        m_Layer.BindVertexArray(ContextBoundName{0, entry->contextId});
        m_Layer.gl.glDeleteVertexArrays(1, &entry->defaultVertexArray.name);
    }
    // Marks the name as deleted, so that a second call passes over it.
    entry->defaultVertexArray = ContextBoundName{0, kDeletedGLName};
}

// Touches no GL: the context and the function pointers come with Init. A level of 0 marks a device
// that is not initialised, and many methods test it before they use GL. The value -1 means that no
// stencil reference has been sent and that no cull mode is forced.
GfxDeviceGLES::GfxDeviceGLES(MemLabel label)
    : NullGfxDevice(label),
      m_QueuedMips(kMemGfxDevice),
      m_Displays(kMemGfxDevice),
      m_Contexts(nullptr),
      m_Level(0),
      m_BlendStates(kMemGfxDevice),
      m_DepthStates(kMemGfxDevice),
      m_StencilStates(kMemGfxDevice),
      m_RasterStates(kMemGfxDevice),
      m_CurrentBlend(nullptr),
      m_CurrentDepth(nullptr),
      m_CurrentStencil(nullptr),
      m_CurrentStencilRef(-1),
      m_CurrentRaster(nullptr),
      m_Viewport{0, 0, 0, 0},
      m_Scissor{0, 0, 0, 0},
      m_ScissorEnabled(false),
      m_NegativeScaleWinding(false),
      m_SRGBWrite(false),
      m_Wireframe(false),
      m_ForcedCullMode(-1)
{
}

// The order matters throughout. GL objects go while the master context is current, the buffer pool
// goes after everything that returns buffers to it, and the context goes after the registry. It
// must also cope with a device whose Init failed half way, hence the tests for null and for an
// initialised layer.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // Init sets the level only once it can no longer fail, so the shutdown event (1) is sent only
    // where the start event (0) was sent.
    if (m_Level != 0)
        NotifyGraphicsDeviceEvent(nullptr, m_Renderer, 1);
    for (DisplayOutputGL& display : m_Displays)
        display.ReleaseContext();
    // GetMasterGraphicsContext may create a context, which would be pointless here, so only an
    // existing one is asked for.
    GraphicsContextHandle master = GetMasterContextRecordIfAny();
    if (master != nullptr)
    {
        // The deletes below act on whichever context is current, and that may have been another
        // one. The registry follows, so that its current entry matches GL.
        SetCurrentGraphicsContext(master);
        MakeGraphicsContextCurrent(master);
        if (m_Contexts != nullptr)
            m_Contexts->MakeCurrent(GetCurrentGLContextHandle());
    }
    ReleaseSkinning();
    if (m_Api.IsInitialized())
    {
        // Without a context the pool's GL names are gone already.
        BufferManagerGLES* manager = GetBufferManagerGLESIfAny();
        if (master == nullptr && manager != nullptr)
            manager->ForgetAll();
        // With a context the fences' GL objects are deleted. Without one there is nothing to
        // delete them from, so only the bookkeeping is dropped.
        if (master != nullptr)
            m_GPUFences.DeleteAll();
        else
        {
            m_GPUFences.ForgetAll();
            ReleaseCodeSamplers(false);
        }
        // The default vertex buffers, the dynamic geometry buffers and the uniform buffers go back
        // to the pool before the pool goes (the base destructors would free the dynamic geometry
        // buffers after it, through the base device, into the freed pool).
        ReleaseComputeObjects();
        ReleaseDeviceObjects();
        DestroyDynamicGeometryBuffer();
        m_ConstantBuffers.RemoveAll();
        DestroyBufferManagerGLES();
    }
    // Needs both the current context and the registry entry, so it sits between the release of the
    // pool and the delete of the registry.
    if (master != nullptr && m_Contexts != nullptr)
        m_Contexts->DestroyCurrentObjects();
    KAVRI_DELETE(m_Contexts, kMemGfxDevice);
    m_Contexts = nullptr;
    // From here on no GL context exists; what follows frees plain memory only.
    DestroyMasterGraphicsContext();
    // The device owns the records that Intern made. Pointers handed out by the Create...State
    // methods end here.
    for (DeviceBlendState* state : m_BlendStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceDepthState* state : m_DepthStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceStencilState* state : m_StencilStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceRasterState* state : m_RasterStates)
        KAVRI_DELETE(state, kMemGfxDevice);
}

// Brings the device up at the given context level. On false the object is only partly set up and
// the caller must delete it, as CreateGfxDeviceGLES does. The level, the current context, the
// layer and the registry entry each depend on the step before.
bool GfxDeviceGLES::Init(int32_t level)
{
    // The level has to be set before the master context is asked for, since that call may create
    // the context.
    SetDeviceGraphicsContextLevel(level);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetCurrentGraphicsContext(master);
    // The layer's Init below needs a current context to work with.
    ActivateGraphicsContext(master, true);
    // The registry starts without entries. The first one is made in SetActiveContext below, after
    // the layer's Init, because MakeCurrent reads the layer's caps and function pointers.
    m_Contexts = KAVRI_NEW(ContextRegistryGLES, kMemGfxDevice)(m_Api, this);
    if (!m_Api.Init(level))
        return false;
    // Setting the level opens the methods that test it: until now GetFramebufferManager returned
    // null and InvalidateState stopped early.
    m_Level = level;
    // The ES 2.0 level is tested by itself first, so it does not fall into the wider ES branch
    // below it.
    if (level == kGLContextLevelES20)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (IsGLContextLevelES(level))
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (IsGLContextLevelDesktop(level))
        m_Renderer = kGfxRendererOpenGLCore;
    // Makes the registry entry of the master context, resets the state caches and sizes the back
    // buffer surfaces.
    SetActiveContext(master);
    // The entry point may be missing even where debug labels are supported, so both are tested. A
    // length of -1 tells GL that the message ends at its null character.
    if (m_Api.gl.glDebugMessageInsert != nullptr && GetGraphicsCaps().glCaps.hasDebugLabel)
        m_Api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
            "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCaps& caps = GetGraphicsCaps();
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
        IsGLContextLevelES(level) ? " ES " : " ", int(caps.glCaps.majorVersion), int(caps.glCaps.minorVersion),
        GetContextLevelName(level), int(uint32_t(m_Api.GetContextId())));
    m_ThreadableDevice = true;
    InstallGLSLProgramProvider();
    // ApplyRaster adds these two biases to those of every raster state, and ApplyFrontFace reads
    // invertCulling, so all three must start from zero.
    m_Builtins.globalDepthBias = 0.0f;
    m_Builtins.globalSlopeDepthBias = 0.0f;
    m_Builtins.invertCulling = 0;
    // One reset entry per display found at start.
    const DisplayWindowPlatform* displays = GetDisplayWindowPlatform();
    // A missing platform or a missing callback counts as no displays, and the number is capped: 10
    // reported displays give 8 entries.
    const int32_t displayCount = displays != nullptr && displays->displayCount != nullptr ? std::min(displays->displayCount(), 8) : 0;
    // The new elements are raw memory, so Reset must run on every one before anything else reads
    // them; the destructor and PresentFrame walk the whole array.
    m_Displays.resize_uninitialized(size_t(std::max(0, displayCount)));
    for (DisplayOutputGL& display : m_Displays)
        display.Reset();
    // Brings GL and the caches to a common start before plug-ins hear of the device and begin to
    // issue calls.
    InvalidateState();
    // Native plugins and the engine's device-event list hear of the device (no native pointer on GL).
    NotifyGraphicsDeviceEvent(nullptr, m_Renderer, 0);
    return true;
}

ContextBoundName GfxDeviceGLES::GetDefaultFramebuffer() const { return kWindowFramebuffer; }

// The array belongs to the current context, so the answer changes with SetActiveContext. Without a
// current entry the result has name 0.
ContextBoundName GfxDeviceGLES::GetDefaultVertexArray()
{
    ContextEntryGLES* entry = m_Contexts != nullptr ? m_Contexts->GetCurrent() : nullptr;
    return entry != nullptr ? entry->defaultVertexArray : ContextBoundName{0, kDeletedGLName};
}

// Forgets what was sent to GL. With the record pointers null, the next Set...State call sends its
// state even if it gets the same record as before. The layer's reset puts the winding back to its
// plain value, so both callers go on to ApplyFrontFace.
void GfxDeviceGLES::ResetDeviceStateCache()
{
    m_Api.Reset(GetDefaultFramebuffer(), GetDefaultVertexArray());
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentStencilRef = -1;
    m_CurrentRaster = nullptr;
}

// Restores a known GL state after something outside the device may have changed it. The blend,
// depth, stencil and raster states are not sent here but with the next Set...State call; the
// winding, viewport and scissor are replayed from the members that remember them.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Before Init has finished there is no GL state to restore.
    if (m_Level == 0 || m_Contexts == nullptr)
        return;
    ResetDeviceStateCache();
    ApplyFrontFace();
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager != nullptr)
        manager->InvalidateState();
    // A viewport without area means that none was set yet. The replay comes after the manager's
    // own InvalidateState, which would otherwise drop it.
    if (m_Viewport.width > 0 && m_Viewport.height > 0 && manager != nullptr)
        manager->SetViewport(m_Viewport);
    // The rectangle is replayed only while scissoring is on; after DisableScissor the old
    // rectangle in m_Scissor is ignored.
    if (m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        if (manager != nullptr)
            manager->SetScissor(m_Scissor);
    }
}

// Switches the device to another context record; the void pointer must be a GraphicsContextHandle.
// A null record, or a call before the registry exists, changes nothing.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    GraphicsContextHandle handle = static_cast<GraphicsContextHandle>(context);
    if (handle == nullptr || m_Contexts == nullptr)
        return;
    // Making a context current is costly, so it is left out when GL already has this one.
    if (GetCurrentGLContextHandle() != reinterpret_cast<uintptr_t>(handle->context))
        MakeGraphicsContextCurrent(handle);
    SetCurrentGraphicsContext(handle);
    // The entry is chosen by the context that is current now, not by the handle asked for, so that
    // objects made for the entry belong to the context they are made in.
    ContextEntryGLES& entry = m_Contexts->MakeCurrent(GetCurrentGLContextHandle());
    // GL state is kept per context, so what the caches say about the previous context means
    // nothing in this one.
    ResetDeviceStateCache();
    ApplyFrontFace();
    if (entry.framebuffers != nullptr)
    {
        // Sized first, so that the activation finds back buffer surfaces with their dimensions.
        // RecoverFromContextLoss keeps the same order.
        SizeBackBufferSurfaces(*entry.framebuffers);
        entry.framebuffers->OnContextActivated(nullptr, nullptr);
    }
}

// A plug-in draws into whatever framebuffer GL has bound, so a bind that is still pending must be
// carried out first. The error check before the call keeps errors that were already waiting apart
// from those found in AfterPluginCall; the number passed shows which check reported.
void GfxDeviceGLES::BeforePluginCall()
{
    BindPendingRenderTarget();
    ::CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kDeviceSourceFile, 335);
}

void GfxDeviceGLES::AfterPluginCall()
{
    ::CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kDeviceSourceFile, 340);
    // The plug-in may have changed any GL state.
    InvalidateState();
}

// The framebuffer manager takes the clear when there is one. Otherwise it goes straight to the
// framebuffer GL has bound.
void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->Clear(clearFlags, color, depth, stencil);
    else
        ApplyClearStates(clearFlags, color, depth, stencil);
}

// Opens the write mask of every buffer that is to be cleared, since GL clears obey the masks, then
// clears them all in one call. Each mask is changed behind the cached state record, so the
// matching m_Current pointer is reset and the next Set...State call sends the mask again.
void GfxDeviceGLES::ApplyClearStates(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        bits |= GL_COLOR_BUFFER_BIT;
        // Clears obey the colour write mask: open it, and let the blend state be sent again.
        m_Api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_CurrentBlend = nullptr;
    }
    if (clearFlags & kGfxClearDepth)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        // A depth state without writes leaves the depth mask closed, and the clear would then have
        // no effect on depth.
        m_Api.gl.glDepthMask(GL_TRUE);
        m_CurrentDepth = nullptr;
    }
    if (clearFlags & kGfxClearStencil)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        // Opens the low eight stencil bits for both faces. The layer remembers stencil state too,
        // so its memory and the device's pointer must both be dropped, or the old write mask would
        // not come back.
        m_Api.gl.glStencilMask(0xFF);
        m_Api.ForgetStencilState();
        m_CurrentStencil = nullptr;
    }
    m_Api.Clear(bits, color, false, depth, stencil);
}

// Shared by the four Create...State methods. As equal descriptions share one record, the
// Set...State methods can detect a repeated state by comparing pointers. The search is linear, so
// a call costs more as the number of different states grows.
template <typename Record, typename Description>
const Record* GfxDeviceGLES::Intern(dynamic_array<Record*>& records, const Description& description)
{
    // One record per description, kept for the device's lifetime: callers may compare pointers.
    for (Record* record : records)
        if (std::memcmp(&record->sourceState, &description, sizeof(Description)) == 0)
            return record;
    // The device owns the new record and frees it in its destructor; callers must not delete it.
    Record* record = KAVRI_NEW(Record, kMemGfxDevice)();
    std::memset(&record->sourceState, 0, sizeof(Description));
    record->sourceState = description;
    records.push_back(record);
    return record;
}

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state) { return Intern(m_BlendStates, state); }
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state) { return Intern(m_DepthStates, state); }
const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state) { return Intern(m_StencilStates, state); }
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state) { return Intern(m_RasterStates, state); }

// Sends a whole blend description without looking at the cache; SetBlendState decides whether that
// is needed.
void GfxDeviceGLES::ApplyBlend(const GfxBlendState& state)
{
    // Only the first target's settings are used, and the GL calls below apply them to all colour
    // attachments. As an example of the mask, 15 opens all four channels, while 14 (binary 1110)
    // opens red, green and blue and keeps alpha closed.
    const RenderTargetBlendState& target = state.renderTarget[0];
    // The engine's write mask holds red in bit 3 down to alpha in bit 0.
    m_Api.gl.glColorMask((target.writeMask & 8) != 0, (target.writeMask & 4) != 0, (target.writeMask & 2) != 0,
        (target.writeMask & 1) != 0);
    // With blending off GL ignores factors and equations, so none are sent.
    if (IsNoBlend(target))
    {
        m_Api.Disable(kGLCapBlend);
    }
    else
    {
        m_Api.Enable(kGLCapBlend);
        m_Api.gl.glBlendFuncSeparate(TranslateGLBlendFactor(target.srcBlend), TranslateGLBlendFactor(target.dstBlend),
            TranslateGLBlendFactor(target.srcBlendAlpha), TranslateGLBlendFactor(target.dstBlendAlpha));
        // Operations 0 to 4 are translated; a larger value, such as 5, falls back to plain
        // addition. Colour and alpha are judged separately.
        const GLenum colorOp = target.blendOp <= 4 ? TranslateGLBlendOperation(target.blendOp) : GL_FUNC_ADD;
        const GLenum alphaOp = target.blendOpAlpha <= 4 ? TranslateGLBlendOperation(target.blendOpAlpha) : GL_FUNC_ADD;
        m_Api.gl.glBlendEquationSeparate(colorOp, alphaOp);
    }
    if (state.alphaToMask)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
}

// Skips the GL calls when the record is already in force. A null state keeps the current one. Code
// that changes blend state directly must set m_CurrentBlend to null, as ApplyClearStates does, or
// this test would hide the change.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr || state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    ApplyBlend(state->sourceState);
}

void GfxDeviceGLES::ApplyDepth(const GfxDepthState& state)
{
    // The test stays on even for a state whose comparison passes everything: GL writes no depth
    // while the test is disabled, so switching it off would also lose the writes.
    m_Api.Enable(kGLCapDepthTest);
    m_Api.gl.glDepthFunc(TranslateGLCompareFunction(state.depthFunc));
    m_Api.gl.glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
}

// Same rule as SetBlendState: null is ignored, and so is the record already in force, unless a
// clear or a reset has dropped m_CurrentDepth.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr || state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    ApplyDepth(state->sourceState);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    // The reference value is not in the record, so the same record with another reference has to
    // be sent again: after reference 1, the same state with 2 goes to GL.
    if (state == nullptr || (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef))
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
    const GLStencilDescription description = ToGLStencil(state->sourceState);
    m_Api.SetStencilState(&description, stencilRef);
}

// Combines the record with device-wide settings: the forced cull mode and the global depth biases.
// These are read at this moment, so changing one of them shows only when a raster state is applied
// again.
void GfxDeviceGLES::ApplyRaster(const GfxRasterState& state)
{
    // Zero is a valid mode, so only a negative value means that nothing is forced and the record's
    // own mode counts.
    m_Api.SetCullMode(m_ForcedCullMode >= 0 ? m_ForcedCullMode : state.cullMode);
    const float bias = state.depthBias + m_Builtins.globalDepthBias;
    const float slope = state.slopeScaledDepthBias + m_Builtins.globalSlopeDepthBias;
    // The sums decide, not the single values: a state bias of 1 with a global bias of -1 gives 0,
    // and with no slope the offset is switched off.
    if (bias != 0.0f || slope != 0.0f)
    {
        m_Api.Enable(kGLCapPolygonOffsetFill);
        // GL takes the slope factor first and the constant units second.
        m_Api.gl.glPolygonOffset(slope, bias);
    }
    else
        m_Api.Disable(kGLCapPolygonOffsetFill);
    // GL has no switch for depth clipping itself. Depth clamp replaces clipping against the near
    // and far planes, so it is the reverse of depthClip: clipping on means clamp off.
    if (GetGraphicsCaps().glCaps.hasDepthClamp)
    {
        if (state.depthClip)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
}

// A null m_CurrentRaster lets the same record through again; the setters for inverted culling and
// the forced cull mode rely on that.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr || state == m_CurrentRaster)
        return;
    m_CurrentRaster = state;
    ApplyRaster(state->sourceState);
}

// The wish is stored apart from what GL gets, so that ApplySRGBWrite can bring the writes back
// when a suppression ends.
void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    ApplySRGBWrite();
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    // Without this control GL has no such switch, and sending it would raise an error.
    const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    if (!gl.hasSRGBWriteControl)
        return;
    // Drivers that write sRGB into linear render textures get the writes off while one is bound.
    const bool suppressed = gl.suppressSRGBWriteOnLinearTargets && m_SRGBWriteSuppression > 0;
    if (m_SRGBWrite && !suppressed)
        m_Api.Enable(kGLCapFramebufferSRGB);
    else
        m_Api.Disable(kGLCapFramebufferSRGB);
}

// The engine's meshes wind their front faces clockwise on screen, as the state reset sends: each
// of inverted culling and a mirroring world matrix turns the winding once. The cull face itself is
// never swapped, or an inversion would cancel out.
void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flags are combined as exclusive or. Neither set gives clockwise, one of them gives
    // counter-clockwise, and both together cancel out to clockwise again.
    m_Api.gl.glFrontFace((m_Builtins.invertCulling != 0) != m_NegativeScaleWinding ? GL_CCW : GL_CW);
}

// The base call comes first, because ApplyFrontFace reads the flag from m_Builtins.
void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    NullGfxDevice::SetInvertCulling(invert);
    ApplyFrontFace();
    m_CurrentRaster = nullptr;
}

// Takes effect with the next SetRasterState, not at once. Dropping m_CurrentRaster makes sure that
// even the same record is sent again with the new mode. A negative mode ends the forcing.
void GfxDeviceGLES::SetForcedCullMode(int32_t mode)
{
    m_ForcedCullMode = mode;
    m_CurrentRaster = nullptr;
}

void GfxDeviceGLES::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    m_Api.SetPolygonModeLine(wireframe);
}

// The early return is possible because the code that resets the layer's state also calls
// ApplyFrontFace, so GL already has the winding that belongs to the stored flag.
void GfxDeviceGLES::SetNegativeScaleWinding(bool negative, uint32_t)
{
    if (negative == m_NegativeScaleWinding)
        return;
    m_NegativeScaleWinding = negative;
    ApplyFrontFace();
}

// The rectangle is remembered for InvalidateState, which replays it after a plug-in call or a
// context change has upset GL. Without a manager it goes directly to GL.
void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->SetViewport(rect);
    else
        m_Api.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

// Also switches the test on; there is no separate enable. The rectangle and the flag are both
// stored, so that InvalidateState can restore them.
void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    m_Api.Enable(kGLCapScissorTest);
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->SetScissor(rect);
    else
        m_Api.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

// The stored rectangle stays as it was. InvalidateState looks at the flag, so the old rectangle is
// not replayed.
void GfxDeviceGLES::DisableScissor()
{
    m_ScissorEnabled = false;
    m_Api.Disable(kGLCapScissorTest);
}

// Adjusts the back buffer surfaces to the present window size before the targets are set, so a
// resized window is picked up at the start of a frame. Without a manager the window's framebuffer
// is bound directly.
void GfxDeviceGLES::BeginFrame()
{
    NullGfxDevice::BeginFrame();
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
    {
        SizeBackBufferSurfaces(*manager);
        manager->SetRenderTargetsToKnownSetup(0, true);
    }
    else
        m_Api.BindFramebuffer(0, GetDefaultFramebuffer());
}

// Depth contents are not carried over to the next frame, so the manager is told to give them up.
// The second argument is true where depth and stencil cannot share one packed format.
void GfxDeviceGLES::EndFrame()
{
    NullGfxDevice::EndFrame();
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->InvalidateDepth(true, !GetGraphicsCaps().glCaps.hasPackedDepthStencil);
    // The next frame's first upload waits again.
    if (GetGraphicsCaps().glCaps.requiresTextureUploadSync)
        s_TextureUploadSynced = false;
}

// Presents, then does the once-a-frame work that depends on it: the buffer pool moves on to its
// next frame and the fences are polled. It must run on the thread that has the context current.
void GfxDeviceGLES::PresentFrame()
{
    // Further displays first; then the current context is made current again and presented.
    bool presentedDisplay = false;
    // The or-assignment does not stop at the first success, so every display gets its Present
    // call.
    for (DisplayOutputGL& display : m_Displays)
        presentedDisplay |= display.Present();
    // Presenting a display may leave that display's context current. If none was presented, the
    // switch back is not needed.
    if (presentedDisplay)
        ActivateCurrentGraphicsContext();
    // The device presents on the thread that owns it: no hand-over to guard against.
    PresentContextRecord(GetCurrentGraphicsContext());
    GetBufferManagerGLES().NewFrame();
    // Once a frame on this thread the fences learn what the GPU passed, for threads that cannot ask GL.
    m_GPUFences.Poll();
}

// The device counts as valid while a master context exists; HandleInvalidState can bring it back.
bool GfxDeviceGLES::IsValidState() { return HasMasterGraphicsContext(); }

// Returns false if no context could be had. If the context was lost, the device is rebuilt on a
// new one; if it was there all along, only the GL state is sent again.
bool GfxDeviceGLES::HandleInvalidState()
{
    // Must be asked before the next line, because GetMasterGraphicsContext may create the context
    // and a loss could then no longer be seen.
    const bool hadMaster = HasMasterGraphicsContext();
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    if (!hadMaster)
    {
        // A new context: what the old one held is gone.
        SetCurrentGraphicsContext(master);
        // The recovery generates GL objects, so the new context has to be current before it
        // starts.
        MakeGraphicsContextCurrent(master);
        RecoverFromContextLoss();
    }
    InvalidateState();
    return true;
}

// Rebuilds the device on a new context in three stages. First every GL name of the old context is
// forgotten without deleting it, then the basic objects are made anew, and last the resources are
// reloaded. The new context must be current. Mixing the stages could delete a new object that
// happens to carry an old number.
void GfxDeviceGLES::RecoverFromContextLoss()
{
    if (m_Contexts == nullptr)
        return;
    // The pool's GL buffers died with the old context; buffers in use get new storage on their
    // next write.
    if (BufferManagerGLES* manager = GetBufferManagerGLESIfAny())
        manager->ForgetAll();
    // Forgotten rather than deleted, for the destructor's reason: the GL objects behind the fences
    // no longer exist.
    m_GPUFences.ForgetAll();
    ReleaseCodeSamplers(false);
    ForgetAllTextureNamesGLES();
    // Drops the entries of every context, not just the master's. MakeCurrent makes a fresh one
    // below, and others follow when their contexts are next activated.
    m_Contexts->ReleaseAll();
    if (m_Skinning != nullptr)
        m_Skinning->ForgetPrograms();
    // Only now: the buffers modules delete here are stale and go without touching GL names,
    // which in the new context may already name other objects.
    ReleaseResourcesBeforeDeviceReset();
    // The dynamic geometry's pooled buffers and the chunks it knew of belong to the old context
    // too: a new buffer starts from nothing.
    LockDynamicBufferMutex();
    // Done under the mutex, so that no other thread is using the dynamic geometry buffer while it
    // is destroyed.
    DestroyDynamicGeometryBuffer();
    UnlockDynamicBufferMutex();
    // Called for its effect: it makes the new buffer, and the return value is not needed.
    GetDynamicGeometryBuffer();
    // Names are stored together with the context they belong to, so the layer must know the new id
    // before new objects are made.
    m_Api.SetContextId(GetCurrentGLContextHandle());
    ContextEntryGLES& entry = m_Contexts->MakeCurrent(GetCurrentGLContextHandle());
    ReleaseDeviceObjects();
    // The queue holds surfaces whose textures went with the old context, so there is nothing left
    // to build mips from.
    m_QueuedMips.clear();
    if (entry.framebuffers != nullptr)
    {
        SizeBackBufferSurfaces(*entry.framebuffers);
        entry.framebuffers->OnContextActivated(nullptr, nullptr);
    }
    // The reload below issues GL calls, so the caches must describe the new context by then.
    InvalidateState();
    // Textures, shaders and render textures come back first; the modules recreate their own
    // resources after that.
    ReloadResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    RecreateResourcesAfterDeviceReset();
}

void GfxDeviceGLES::Flush() { m_Api.gl.glFlush(); }
void GfxDeviceGLES::FinishRendering()
{
    // glFinish returns once the GPU has done all submitted work, so the poll right after it can
    // mark the fences inserted up to here as passed.
    m_Api.gl.glFinish();
    m_GPUFences.Poll();
}

// Without fence support nothing is inserted, and HasGPUFencePassed answers true for every fence,
// so code that waits for one does not hang. The second parameter is ignored.
void GfxDeviceGLES::CreateGPUFence(uint32_t fence, int32_t)
{
    if (m_Level != 0 && m_Api.GetCaps().supportsGPUFence)
        m_GPUFences.Insert(fence);
}

void GfxDeviceGLES::WaitOnGPUFence(uint32_t fence, int32_t)
{
    if (m_Level != 0)
        m_GPUFences.Wait(fence);
}

bool GfxDeviceGLES::HasGPUFencePassed(uint32_t fence)
{
    // No fence could have been inserted in these cases, so reporting it as passed lets callers
    // carry on.
    if (m_Level == 0 || !m_Api.GetCaps().supportsGPUFence)
        return true;
    return m_GPUFences.HasPassed(fence);
}

void GfxDeviceGLES::ReleaseGPUFence(uint32_t fence) { m_GPUFences.Release(fence); }

// Takes the context over for the calling thread. GL lets a context be current on one thread at a
// time, so the previous owner must have called ReleaseDeviceFromCurrentThread. Without a current
// record nothing happens.
void GfxDeviceGLES::AcquireDeviceOnCurrentThread()
{
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    if (current != nullptr)
        MakeGraphicsContextCurrent(current);
}

void GfxDeviceGLES::ReleaseDeviceFromCurrentThread()
{
    // Flushed before the context leaves the thread, so that the commands queued here are on their
    // way to the GPU before another thread takes over. The function pointer is still null if the
    // layer never loaded.
    if (IsValidState() && m_Api.gl.glFlush != nullptr)
        m_Api.gl.glFlush();
    ReleaseGraphicsContextFromCurrentThread();
}

void GfxDeviceGLES::ActivateContextOnCurrentThread()
{
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    if (current != nullptr)
        ActivateGraphicsContext(current, true);
}

// Reads a rectangle of the current render target as tightly packed 8-bit RGBA. Returns false,
// without touching GL, for a missing destination, an empty rectangle or a destination that is too
// small.
bool GfxDeviceGLES::ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes)
{
    // Four bytes a pixel, worked out in 64 bits: 1920 x 1080 needs 8,294,400 bytes. In 32 bits,
    // 32768 x 32768 x 4 would wrap round to 0 and pass the test.
    if (destination == nullptr || rect.width <= 0 || rect.height <= 0 ||
        int64_t(rect.width) * rect.height * 4 > int64_t(destinationBytes) || m_Api.gl.glReadPixels == nullptr)
        return false;
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
    {
        m_Api.gl.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        return true;
    }
    // Reads come from the render target in force, resolved first when it is multisampled.
    manager->ApplyPendingBind();
    // Index 1 is the read binding and 0 the draw binding. The old read binding is kept so that the
    // caller finds it unchanged at the end.
    const ContextBoundName previousRead = m_Api.GetBoundFramebuffer(1);
    m_Api.BindFramebuffer(1, manager->GetBoundFramebuffer());
    RenderSurfaceGLES& source = GetReadSourceSurface(*manager);
    // A surface without a format is taken as 8-bit RGBA. The value is written into the surface's
    // own record, as source is a reference, and both the resolve and the float test below use it.
    if (source.format == 0)
        source.format = int32_t(GfxFormat::kRGBA8_UNorm);
    // Null means that no resolve was needed and the read comes straight from the bound
    // framebuffer.
    RenderSurfaceGLES* temporary = ResolveToTemporary(*manager, source, source);
    if (IsFloatingPointGfxFormat(static_cast<GfxFormat>(uint32_t(source.format))))
    {
        // Float targets read as 32-bit float RGBA (the one float read every context takes), then
        // convert to the 8-bit RGBA asked for.
        dynamic_array<float> floats(size_t(rect.width) * size_t(rect.height) * 4, 0.0f, kMemTempAlloc);
        // Four floats a pixel: a 100 x 50 rectangle takes 20,000 floats, or 80,000 bytes, for the
        // length of this block.
        m_Api.gl.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_FLOAT, floats.data());
        ConvertGfxFormatImages(GfxFormat::kRGBA32_SFloat, reinterpret_cast<const uint8_t*>(floats.data()), GfxFormat::kRGBA8_UNorm,
            destination, rect.width, rect.height, 1);
    }
    else
        m_Api.gl.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    if (temporary != nullptr)
    {
        // The resolve used the draw binding too, so the manager's framebuffer goes back there
        // before the temporary surface is destroyed.
        m_Api.BindFramebuffer(0, manager->GetBoundFramebuffer());
        DestroyTemporaryColorSurface(*manager, temporary);
    }
    m_Api.BindFramebuffer(1, previousRead);
    return true;
}

// Reads from the window's framebuffer, whatever render target is set. No buffer size is passed in,
// so rgba32 must have room for width x height x 4 bytes.
bool GfxDeviceGLES::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    BindPendingRenderTarget();
    m_Api.BindFramebuffer(1, GetDefaultFramebuffer());
    if (m_Api.gl.glReadPixels == nullptr || rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

// Hands a new set of targets to the framebuffer manager, which may put off the GL bind until it is
// needed. Flag 0x10 asks for the bind at once.
void GfxDeviceGLES::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
    {
        NullGfxDevice::SetRenderTargetsNative(setup);
        return;
    }
    // Setting what is set already costs nothing, unless the caller wants the bind now.
    const bool bindNow = (setup.flags & 0x10) != 0;
    // The keys made from the two set-ups are compared, not the set-ups themselves, so differences
    // that do not enter the key do not count as a change.
    const bool changed = !FramebufferKeysEqual(MakeFramebufferKey(setup), MakeFramebufferKey(manager->GetActiveSetup()));
    if (!bindNow && !changed)
        return;
    // An immediate bind of targets that are already set is not a change, so the statistics leave
    // it out.
    if (changed && m_CurrentStats.capturing)
        ++m_CurrentStats.renderTextureChanges;
    manager->SetRenderTargets(setup);
    if (bindNow)
        manager->ApplyPendingBind();
    if (GetGraphicsCaps().glCaps.suppressSRGBWriteOnLinearTargets)
    {
        bool anySRGB = false;
        // Stops at the array's capacity as well as at colorCount, and passes over empty slots.
        for (int32_t i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
            anySRGB |= setup.color[i] != nullptr && (setup.color[i]->flags & kSurfaceSRGB) != 0;
        const bool firstIsBackBuffer = setup.colorCount > 0 && setup.color[0] != nullptr && setup.color[0]->backBuffer != 0;
        // Suppressed unless some colour target is sRGB or the first one is the back buffer. One
        // linear render texture gives 1; the back buffer gives 0; a depth-only set-up has no
        // colour target at all and also gives 1.
        m_SRGBWriteSuppression = !anySRGB && !firstIsBackBuffer ? 1 : 0;
        // The stored wish has not changed, but the suppression may have, so the switch must be
        // worked out again.
        ApplySRGBWrite();
    }
}

// The buffer is entered twice: in the base device's register and, if it has an id, in the map that
// FindBufferByHandle searches. DeleteBuffer undoes both.
GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(desc, initialData);
    RegisterBuffer(buffer);
    if (buffer->GetBufferID() != 0)
        m_BuffersByHandle.Insert(buffer->GetBufferID())->value = buffer;
    return buffer;
}

// Handle 0 stands for no buffer and is not looked up; an unknown handle gives null as well.
GfxBuffer* GfxDeviceGLES::FindBufferByHandle(uint32_t handle) const
{
    const auto* slot = handle != 0 ? m_BuffersByHandle.Find(handle) : nullptr;
    return slot != nullptr ? slot->value : nullptr;
}

// A negative binding means there is no slot to fill. A handle that names no buffer binds 0, so
// that the slot does not keep the buffer of an earlier dispatch.
void GfxDeviceGLES::BindPreparedBuffer(uint32_t handle, int32_t binding)
{
    if (binding < 0)
        return;
    if (GfxBuffer* buffer = FindBufferByHandle(handle))
        BindStorageBuffer(buffer, binding, true, false);
    else
        m_Api.BindBufferBase(kGLBufferShaderStorage, binding, 0);
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->Update(data);
}

// Opens a range for writing and returns where to write, or null for a null buffer. Pair it with
// EndBufferWrite, which is told how many bytes were written.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

// Removes every reference the device holds before it frees the object: the base register, the
// handle map and the compute state. The id is read first, as it is needed to find the map entry.
void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    const uint32_t handle = static_cast<BufferGLES*>(buffer)->GetBufferID();
    const auto* slot = handle != 0 ? m_BuffersByHandle.Find(handle) : nullptr;
    // Only the buffer the handle names leaves the map (a handle may have been reused).
    if (slot != nullptr && slot->value == buffer)
        m_BuffersByHandle.Erase(handle);
    // Must come before the delete, as the compute state could otherwise keep a pointer to freed
    // memory.
    ForgetBufferComputeState(static_cast<BufferGLES*>(buffer));
    KAVRI_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    // The label goes to the GL object, so a buffer without storage yet gets none, and the name is
    // not kept for later.
    if (data != nullptr && data->buffer != 0 && name != nullptr)
        m_Api.SetObjectLabel(0, data->buffer, name);
}

// The result is the GL buffer name carried in a pointer: name 5 comes back as address 5. It must
// not be dereferenced, and it can change when the buffer gets new storage.
void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    return data != nullptr ? reinterpret_cast<void*>(uintptr_t(data->buffer)) : nullptr;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const void* channelLayout)
{
    if (channelLayout == nullptr)
        return nullptr;
    // The cast only hides the concrete type from the engine side; the object stays with
    // m_VertexDeclarations.
    return reinterpret_cast<VertexDeclaration*>(
        m_VertexDeclarations.GetVertexDeclaration(*static_cast<const VertexChannelLayout*>(channelLayout)));
}

// Makes and initialises the device, or returns null if no context of the level can be had. The
// caller owns the result.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer)
{
    // An explicitly requested level wins over the renderer; 0 means that none was requested, and
    // the renderer then picks its default.
    int32_t level = GetGfxDeviceRequests().requestedGLLevel;
    if (level == 0)
    {
        if (renderer == kGfxRendererOpenGLES20)
            level = kGLContextLevelES20;
        else if (renderer == kGfxRendererOpenGLES3x)
            level = kGLContextLevelES31AEP;
        else if (renderer == kGfxRendererOpenGLCore)
            level = kGLContextLevelCore45;
    }
    GfxDeviceGLES* device = KAVRI_NEW(GfxDeviceGLES, kMemGfxDevice)(kMemGfxDevice);
    if (!device->Init(level))
    {
        // The destructor copes with a failed Init, because it tests the level, the layer and the
        // registry before it uses them.
        KAVRI_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Sets up the master context without a device. A device that is initialised later asks for the
// same master context. Level 0 selects desktop core 4.5.
bool CreateGraphicsContextGLES(int32_t level)
{
    SetDeviceGraphicsContextLevel(level != 0 ? level : kGLContextLevelCore45);
    return GetMasterGraphicsContext() != nullptr;
}

// ---- Render surfaces, framebuffers and textures ----

FramebufferManagerGLES* GfxDeviceGLES::GetFramebufferManager()
{
    // Null before Init has set the level and while no context has an entry, so every caller needs
    // a path for that. The manager belongs to the current context: fetch it again after a context
    // switch or loss instead of keeping it.
    ContextEntryGLES* entry = m_Contexts != nullptr && m_Level != 0 ? m_Contexts->GetCurrent() : nullptr;
    return entry != nullptr ? entry->framebuffers : nullptr;
}

// Carries out a bind that SetRenderTargetsNative left pending, for code that is about to use GL
// directly.
void GfxDeviceGLES::BindPendingRenderTarget()
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ApplyPendingBind();
}

void GfxDeviceGLES::SizeBackBufferSurfaces(FramebufferManagerGLES& manager)
{
    // The screen manager reports the window's size through the frame stats; before it does, the
    // context's first viewport is the drawable's size.
    int32_t width = GetFrameStats().screenWidth;
    int32_t height = GetFrameStats().screenHeight;
    // The viewport is asked for only if the frame stats have no size and the back buffer has none
    // either. GL sets it to the window's size when a context is first made current, but later it
    // holds whatever was last set, perhaps a small part of the window.
    if ((width <= 0 || height <= 0) && manager.GetBackBufferColor().width <= 0)
    {
        GLint viewport[4] = {0, 0, 0, 0};
        m_Api.gl.glGetIntegerv(GL_VIEWPORT, viewport);
        width = viewport[2];
        height = viewport[3];
    }
    // With no usable size the surfaces keep the one they have.
    if (width > 0 && height > 0)
        manager.SetBackBufferSize(width, height);
}

// Colour and depth surfaces share one record type here, so the parameter makes no difference. The
// size must be that of RenderSurfaceGLES, because the methods below cast base surfaces to it.
int32_t GfxDeviceGLES::GetRenderSurfaceRecordSize(bool) const { return int32_t(sizeof(RenderSurfaceGLES)); }

// A null surface or an uninitialised device counts as success, since there is nothing to create.
bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat)
{
    if (surface == nullptr || m_Level == 0)
        return true;
    RenderSurfaceGLES& gl = *static_cast<RenderSurfaceGLES*>(surface);
    // The surface's sRGB flag takes part in choosing the format, so it has to be set before this
    // call.
    CreateRenderSurfaceGLObjects(m_Api, gl, GetColorSurfaceGraphicsFormat(colorFormat, (surface->flags & kSurfaceSRGB) != 0));
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (surface == nullptr || m_Level == 0)
        return true;
    RenderSurfaceGLES& gl = *static_cast<RenderSurfaceGLES*>(surface);
    CreateRenderSurfaceGLObjects(m_Api, gl, GetDepthSurfaceGraphicsFormat(depthFormat));
    return true;
}

// Framebuffers that have the surface attached must go before its GL objects do, so the managers
// come first and the release last.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr || m_Level == 0)
        return;
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
    {
        // Framebuffer objects live per context, so the managers of the other contexts may have the
        // surface attached as well. The list, up to 16 long, also includes the current manager.
        FramebufferManagerGLES* others[16];
        int32_t count = 0;
        for (int32_t i = 0; i < m_Contexts->GetEntryCount() && count < 16; ++i)
            others[count++] = m_Contexts->GetEntry(i).framebuffers;
        manager->DestroySurface(gl, others, count);
    }
    ReleaseRenderSurfaceGLObjects(m_Api, *gl);
}

void GfxDeviceGLES::DiscardSurfaceContents(RenderSurfaceHandle surface)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (surface.object != nullptr && manager != nullptr)
        manager->DiscardContents(static_cast<RenderSurfaceGLES*>(surface.object));
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveColorSurface(int32_t index)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return NullGfxDevice::GetActiveColorSurface(index);
    const RenderTargetSetup& setup = manager->GetActiveSetup();
    // The index is checked against the set-up's count and against the array's capacity; anything
    // outside gives an empty handle.
    return index >= 0 && index < setup.colorCount && index < kMaxSupportedRenderTargets ? RenderSurfaceHandle(setup.color[index])
                                                                                         : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveDepthSurface()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? RenderSurfaceHandle(manager->GetActiveSetup().depth) : NullGfxDevice::GetActiveDepthSurface();
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? manager->GetActiveSetup().colorCount : NullGfxDevice::GetActiveRenderTargetCount();
}

RenderSurfaceHandle GfxDeviceGLES::GetBackBufferColorSurface()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    // The handle points into the current context's manager, so it is stale once that manager is
    // freed, for instance after a context loss.
    return manager != nullptr ? RenderSurfaceHandle(&manager->GetBackBufferColor()) : NullGfxDevice::GetBackBufferColorSurface();
}

RenderSurfaceHandle GfxDeviceGLES::GetBackBufferDepthSurface()
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? RenderSurfaceHandle(&manager->GetBackBufferDepth()) : NullGfxDevice::GetBackBufferDepthSurface();
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    // Colour and depth are replaced together: if either is missing, both stay as they are.
    if (manager == nullptr || color == nullptr || depth == nullptr)
        return;
    manager->SetBackBufferSurfaces(*static_cast<const RenderSurfaceGLES*>(color), *static_cast<const RenderSurfaceGLES*>(depth));
}

// Makes a surface share the GL objects of another one. The extra reference counts this user, so
// that the shared objects are not released while it still needs them.
void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTextureID)
{
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    if (gl == nullptr)
        return;
    if (gl->refCount != nullptr)
        gl->refCount->fetch_add(1, std::memory_order_acq_rel);
    // Both ids name the same GL texture: the surface's id gets a copy of the source's record.
    const TextureRecordGLES* source = sourceTextureID != 0 ? FindTextureRecordGLES(sourceTextureID) : nullptr;
    // Nothing is copied if the ids are equal, as the record is already under that id, or if the
    // source has no record. The new record is handed over to the texture table.
    if (source != nullptr && gl->textureID != 0 && gl->textureID != sourceTextureID)
        InsertTextureRecordGLES(gl->textureID, KAVRI_NEW(TextureRecordGLES, kMemGfxDevice)(*source));
}

// Copies one colour surface into another, scaling if the sizes differ. It blits between
// framebuffers where GL can, and otherwise draws the source texture into the destination. Missing
// or non-colour surfaces are reported and leave everything unchanged.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source.object == nullptr || destination.object == nullptr)
    {
        ErrorString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (source.object->colorSurface == 0 || destination.object->colorSurface == 0)
    {
        ErrorString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    manager->ApplyPendingBind();
    // Image stores into the destination must land before the blit overwrites it.
    if (const TextureRecordGLES* written = FindTextureRecordGLES(destination.object->textureID))
        BarrierBeforeUse(written->writeSerial, kBarrierKindFramebuffer);
    RenderSurfaceGLES* from = static_cast<RenderSurfaceGLES*>(source.object);
    RenderSurfaceGLES* to = static_cast<RenderSurfaceGLES*>(destination.object);
    // The back buffer has a framebuffer of its own; any other surface gets one with just that
    // surface as its colour attachment.
    const ContextBoundName sourceFramebuffer = from->backBuffer != 0 ? manager->GetBackBufferFramebuffer() : manager->GetSingleColorFramebuffer(from);
    const ContextBoundName destinationFramebuffer = to->backBuffer != 0 ? manager->GetBackBufferFramebuffer() : manager->GetSingleColorFramebuffer(to);
    const RectInt sourceRect = {0, 0, from->width, from->height};
    const RectInt destinationRect = {0, 0, to->width, to->height};
    if (GetGraphicsCaps().glCaps.hasBlitFramebuffer && m_Api.gl.glBlitFramebuffer != nullptr)
    {
        // A scaled multisample resolve without the scaled-blit extension goes through a
        // single-sampled copy at the source size.
        ContextBoundName intermediate = destinationFramebuffer;
        RenderSurfaceGLES* staging = nullptr;
        // For example, a 4-sample 1920 x 1080 source going to 960 x 540 is first resolved into a
        // 1920 x 1080 copy and then scaled. With equal sizes, or with a single-sampled source, one
        // blit does it and staging stays null.
        if (from->samples > 1 && !GetGraphicsCaps().glCaps.hasScaledBlit && (from->width != to->width || from->height != to->height))
        {
            staging = CreateTemporaryColorSurface(from->width, from->height, from->format);
            intermediate = manager->GetSingleColorFramebuffer(staging);
        }
        // If intermediate and destination are the same framebuffer, no stop in between is needed.
        BlitColorGLES(m_Api, sourceFramebuffer, 3, destinationFramebuffer, intermediate, sourceRect, destinationRect, 0);
        DestroyTemporaryColorSurface(*manager, staging);
    }
    else if (from->textureID != 0 && FindTextureRecordGLES(from->textureID) != nullptr)
    {
        // Without framebuffer blits the texture is drawn into the destination.
        const ContextBoundName previous = m_Api.GetBoundFramebuffer(0);
        // Only the draw binding moves here. It is put back below even if the blit program cannot
        // be initialised, in which case nothing is drawn.
        m_Api.BindFramebuffer(0, destinationFramebuffer);
        BlitProgramGLES& blit = manager->GetBlitProgram();
        if (blit.Initialize(*this, m_Api, 1, 0))
            blit.BlitRect(*this, m_Api, from->width, from->height, from->textureID, 0, 0, from->width, from->height, 0, 0, to->width,
                to->height);
        m_Api.BindFramebuffer(0, previous);
    }
    manager->ApplyStoreActions();
}

// The depth comes from the framebuffer in force, so the first handle is not used; the second one
// is the destination.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(depth.object);
    if (manager == nullptr || surface == nullptr)
        return;
    if (const TextureRecordGLES* written = FindTextureRecordGLES(surface->textureID))
        BarrierBeforeUse(written->writeSerial, kBarrierKindFramebuffer);
    // There is no drawing fallback as in ResolveColorSurface: without framebuffer blits the
    // destination stays as it is.
    if (!GetGraphicsCaps().glCaps.hasBlitFramebuffer)
        return;
    manager->ApplyPendingBind();
    BlitDepthGLES(m_Api, manager->GetBoundFramebuffer(), 3, manager->GetDepthOnlyFramebuffer(surface), surface->width, surface->height, 1);
    // The blit moved the bindings: the current set-up is bound again with its rectangles.
    manager->BindSetup(2);
}

// A surface waits in the queue once, however often it is asked for. The queue holds bare pointers,
// so ForgetQueuedMips must be called before a queued surface is freed.
void GfxDeviceGLES::QueueMipGeneration(RenderSurfaceGLES* surface)
{
    if (surface != nullptr && std::find(m_QueuedMips.begin(), m_QueuedMips.end(), surface) == m_QueuedMips.end())
        m_QueuedMips.push_back(surface);
}

void GfxDeviceGLES::ForgetQueuedMips(RenderSurfaceGLES* surface)
{
    RenderSurfaceGLES** found = std::find(m_QueuedMips.begin(), m_QueuedMips.end(), surface);
    if (found != m_QueuedMips.end())
        m_QueuedMips.erase(found);
}

// Works through the queue in the order of the requests, then empties it. GenerateMips adds nothing
// to the queue, so the array does not change during the loop.
void GfxDeviceGLES::GenerateQueuedMips()
{
    for (RenderSurfaceGLES* surface : m_QueuedMips)
        GenerateMips(surface);
    m_QueuedMips.clear();
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        GenerateMips(surface->textureID);
}

void GfxDeviceGLES::GenerateMips(TextureID textureID)
{
    // An uninitialised device, an unknown id, or a record without a live GL name all end here
    // quietly.
    const TextureRecordGLES* record = m_Level != 0 ? FindTextureRecordGLES(textureID) : nullptr;
    if (record == nullptr || record->name == 0 || record->name == kDeletedGLName)
        return;
    // Multisampled textures have no levels to build.
    if (record->target == GL_TEXTURE_2D_MULTISAMPLE || record->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return;
    // The levels are built now from the first, which image stores may still be writing.
    BarrierBeforeUse(record->writeSerial, kBarrierKindTextureUpdate);
    GenerateMipmapsGLES(m_Api, record->name, record->target);
}

// Waits for the GPU before the first upload of a frame only. Later uploads in the same frame find
// the flag set and go on, until EndFrame clears it. Drivers without this need skip it altogether.
void GfxDeviceGLES::SyncBeforeTextureUpload()
{
    if (!GetGraphicsCaps().glCaps.requiresTextureUploadSync || s_TextureUploadSynced)
        return;
    m_Api.gl.glFinish();
    s_TextureUploadSynced = true;
}

// The common path of the full uploads for all dimensions; the wrappers below only arrange its
// arguments. It makes the record and the GL texture if they are missing, waits for earlier use of
// the texture, then sends the image with its mip levels.
void GfxDeviceGLES::UploadTexture(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t faceStride, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount)
{
    if (m_Level == 0)
        return;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(textureID);
    if (record == nullptr)
        return;
    const GLenum target = GetGLTextureTargetOfDimension(dimension);
    // A GL texture name is tied to the target it was first bound to, so an id that changes its
    // dimension cannot go on with the old texture.
    if (record->name != 0 && record->target != target)
        DeleteTextureGLES(m_Api, record->name, record->target);
    if (record->name == 0 || record->name == kDeletedGLName)
        record->name = GenTextureGLES(m_Api);
    // Stored for later calls: GenerateMips and DeleteTexture take the target from the record.
    record->target = target;
    SyncBeforeTextureUpload();
    // The upload runs now: image stores into the texture must land first.
    BarrierBeforeUse(record->writeSerial, kBarrierKindTextureUpdate);
    // At least one level is sent, so a mip count of 0 is treated as 1.
    UploadTextureImageGLES(m_Api, *record, format, data, faceStride, width, height, depth, std::max(1, mipCount));
}

void GfxDeviceGLES::UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t, int32_t width, int32_t height,
    int32_t format, int32_t mipCount, uint32_t)
{
    // Dimension 0 means not specified and becomes 2, a plain 2D texture. There is a single image,
    // so the face stride is 0.
    UploadTexture(textureID, dimension == 0 ? 2 : dimension, data, 0, width, height, 1, format, mipCount);
}

// Replaces a rectangle of one mip level. It only works on a texture that already has its levels
// from a full upload.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t, int32_t mipLevel, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t format)
{
    if (m_Level == 0 || data == nullptr)
        return;
    // Like every upload, one to an id never seen makes its record and a 2D texture.
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(textureID);
    if (record == nullptr)
        return;
    if (record->name == 0 || record->name == kDeletedGLName)
    {
        record->name = GenTextureGLES(m_Api);
        record->target = GL_TEXTURE_2D;
        // A texture made just now has no level a rectangle could go into: GL would refuse it.
        return;
    }
    SyncBeforeTextureUpload();
    BarrierBeforeUse(record->writeSerial, kBarrierKindTextureUpdate);
    UploadTextureSubImage2DGLES(m_Api, record->name, mipLevel, data, format, x, y, width, height);
}

void GfxDeviceGLES::UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
    int32_t mipCount, uint32_t)
{
    // Dimension 4 is the cube. The faces are square, and faceDataSize is the distance in bytes
    // from one face's data to the next.
    UploadTexture(textureID, 4, data, faceDataSize, size, size, 1, format, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t, int32_t width, int32_t height, int32_t depth,
    int32_t format, int32_t mipCount, uint32_t)
{
    UploadTexture(textureID, 3, data, 0, width, height, depth, format, mipCount);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t)
{
    // Dimension 5 is the 2D array: the slice count goes in as the depth, and the slice size as the
    // stride between them.
    UploadTexture(textureID, 5, data, sliceSize, width, height, sliceCount, format, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    // Dimension 6 is the cube array, whose depth GL counts in faces rather than cubes: 3 cubes
    // make 18 layers.
    UploadTexture(textureID, 6, data, sliceSize, width, height, cubeCount * 6, format, mipCount);
}

// The sparse bookkeeping and the GL names go before the record, because the names are read from
// it; after the erase the record pointer is no longer valid. Without an initialised device only
// the bookkeeping is removed.
void GfxDeviceGLES::DeleteTexture(TextureID textureID)
{
    TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    if (record == nullptr)
        return;
    ForgetSparseTextureGLES(textureID);
    if (m_Level != 0)
    {
        DeleteTextureGLES(m_Api, record->name, record->target);
        // A texture may have a second GL name as a view, which has to be deleted separately.
        if (record->viewName != 0)
            DeleteTextureGLES(m_Api, record->viewName, record->target);
    }
    EraseTextureRecordGLES(textureID);
}

void GfxDeviceGLES::SetTextureName(TextureID textureID, const char* name)
{
    const TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    // Before the first upload there is no GL texture to label, and the name is not kept for later.
    if (record != nullptr && record->name != 0 && name != nullptr)
        m_Api.SetObjectLabel(7, record->name, name);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID textureID)
{
    const TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    // As with buffers, this is the GL name in the form of a pointer, not an address. It changes if
    // the texture is made again.
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

SparseTextureSize GfxDeviceGLES::QueryTextureAllocation(TextureID textureID, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    return QueryTextureAllocationGLES(m_Api, textureID, width, height, format, mipCount);
}

void GfxDeviceGLES::UpdateTextureData(TextureID textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* pixels, int32_t dataSize)
{
    UpdateTextureDataGLES(m_Api, textureID, tileX, tileY, mipLevel, pixels, dataSize);
}

// Starts output on a further display. Returns false for an index out of range, a display that is
// not available, and the primary one, which the main window already serves.
bool GfxDeviceGLES::ActivateDisplay(int32_t displayIndex)
{
    const DisplayWindowPlatform* platform = GetDisplayWindowPlatform();
    // m_Displays got its size in Init, so a display connected later has no entry: with two found
    // at start, only the indices 0 and 1 pass.
    if (platform == nullptr || platform->getDisplay == nullptr || displayIndex < 0 || size_t(displayIndex) >= m_Displays.size())
        return false;
    int32_t width = 0, height = 0;
    bool available = false, primary = false;
    if (!platform->getDisplay(displayIndex, width, height, available, primary) || !available || primary)
        return false;
    return m_Displays[size_t(displayIndex)].Activate(displayIndex);
}
