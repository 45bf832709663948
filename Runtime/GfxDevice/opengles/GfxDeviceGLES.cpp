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
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
constexpr const char* kDeviceSourceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
// The window's own framebuffer.
constexpr ContextBoundName kWindowFramebuffer = {0, kDeletedGLName};

bool IsNoBlend(const RenderTargetBlendState& target)
{
    // Factors ONE, ZERO for colour and alpha with ADD, ADD: the output replaces the target.
    return target.srcBlend == 1 && target.dstBlend == 0 && target.srcBlendAlpha == 1 && target.dstBlendAlpha == 0 &&
        target.blendOp == 0 && target.blendOpAlpha == 0;
}

GLStencilDescription ToGLStencil(const GfxStencilState& s)
{
    return GLStencilDescription{s.stencilEnable != 0, s.readMask, s.writeMask, s.stencilFuncFront, s.stencilPassOpFront,
        s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack,
        s.stencilZFailOpBack};
}
}

ContextEntryGLES& ContextRegistryGLES::MakeCurrent(uintptr_t contextId)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].contextId == contextId)
        {
            m_Current = int32_t(i);
            return m_Entries[i];
        }
    ContextEntryGLES entry = {contextId, ContextBoundName{0, contextId}};
    // Vertex array objects belong to one context: each context gets its own default one.
    if (m_Layer.GetCaps().glCaps.hasVertexArrayObject && m_Layer.gl.glGenVertexArrays != nullptr)
    {
        GLuint name = 0;
        m_Layer.gl.glGenVertexArrays(1, &name);
        entry.defaultVertexArray = ContextBoundName{name, contextId};
    }
    m_Entries.push_back(entry);
    m_Current = int32_t(m_Entries.size() - 1);
    return m_Entries.back();
}

void ContextRegistryGLES::ReleaseAll()
{
    m_Entries.clear();
    m_Current = -1;
}

void ContextRegistryGLES::DestroyCurrentObjects()
{
    ContextEntryGLES* entry = GetCurrent();
    if (entry == nullptr || m_Layer.gl.glDeleteVertexArrays == nullptr)
        return;
    if (entry->defaultVertexArray.name != 0 && entry->defaultVertexArray.name != kDeletedGLName &&
        entry->defaultVertexArray.contextId == GetCurrentGLContextHandle())
    {
        m_Layer.BindVertexArray(ContextBoundName{0, entry->contextId});
        m_Layer.gl.glDeleteVertexArrays(1, &entry->defaultVertexArray.name);
    }
    entry->defaultVertexArray = ContextBoundName{0, kDeletedGLName};
}

GfxDeviceGLES::GfxDeviceGLES(MemLabel label)
    : NullGfxDevice(label),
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

GfxDeviceGLES::~GfxDeviceGLES()
{
    GraphicsContextHandle master = GetMasterContextRecordIfAny();
    if (master != nullptr)
    {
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
        // The default vertex buffers and the uniform buffers go back to the pool before the pool goes.
        ReleaseDeviceObjects();
        m_ConstantBuffers.RemoveAll();
        DestroyBufferManagerGLES();
    }
    if (master != nullptr && m_Contexts != nullptr)
        m_Contexts->DestroyCurrentObjects();
    KAVRI_DELETE(m_Contexts, kMemGfxDevice);
    m_Contexts = nullptr;
    DestroyMasterGraphicsContext();
    for (DeviceBlendState* state : m_BlendStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceDepthState* state : m_DepthStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceStencilState* state : m_StencilStates)
        KAVRI_DELETE(state, kMemGfxDevice);
    for (DeviceRasterState* state : m_RasterStates)
        KAVRI_DELETE(state, kMemGfxDevice);
}

bool GfxDeviceGLES::Init(int32_t level)
{
    SetDeviceGraphicsContextLevel(level);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, true);
    m_Contexts = KAVRI_NEW(ContextRegistryGLES, kMemGfxDevice)(m_Api);
    if (!m_Api.Init(level))
        return false;
    m_Level = level;
    if (level == kGLContextLevelES20)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (IsGLContextLevelES(level))
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (IsGLContextLevelDesktop(level))
        m_Renderer = kGfxRendererOpenGLCore;
    SetActiveContext(master);
    if (m_Api.gl.glDebugMessageInsert != nullptr && GetGraphicsCaps().glCaps.hasDebugLabel)
        m_Api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
            "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCaps& caps = GetGraphicsCaps();
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
        IsGLContextLevelES(level) ? " ES " : " ", int(caps.glCaps.majorVersion), int(caps.glCaps.minorVersion),
        GetContextLevelName(level), int(uint32_t(m_Api.GetContextId())));
    m_ThreadableDevice = true;
    m_Builtins.globalDepthBias = 0.0f;
    m_Builtins.globalSlopeDepthBias = 0.0f;
    m_Builtins.invertCulling = 0;
    InvalidateState();
    return true;
}

ContextBoundName GfxDeviceGLES::GetDefaultFramebuffer() const { return kWindowFramebuffer; }

ContextBoundName GfxDeviceGLES::GetDefaultVertexArray()
{
    ContextEntryGLES* entry = m_Contexts != nullptr ? m_Contexts->GetCurrent() : nullptr;
    return entry != nullptr ? entry->defaultVertexArray : ContextBoundName{0, kDeletedGLName};
}

void GfxDeviceGLES::ResetDeviceStateCache()
{
    m_Api.Reset(GetDefaultFramebuffer(), GetDefaultVertexArray());
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentStencilRef = -1;
    m_CurrentRaster = nullptr;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Level == 0 || m_Contexts == nullptr)
        return;
    ResetDeviceStateCache();
    ApplyFrontFace();
    if (m_Viewport.width > 0 && m_Viewport.height > 0)
        m_Api.gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
    if (m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_Api.gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
    }
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    GraphicsContextHandle handle = static_cast<GraphicsContextHandle>(context);
    if (handle == nullptr || m_Contexts == nullptr)
        return;
    if (GetCurrentGLContextHandle() != reinterpret_cast<uintptr_t>(handle->context))
        MakeGraphicsContextCurrent(handle);
    SetCurrentGraphicsContext(handle);
    m_Contexts->MakeCurrent(GetCurrentGLContextHandle());
    ResetDeviceStateCache();
    ApplyFrontFace();
}

void GfxDeviceGLES::BeforePluginCall()
{
    ::CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kDeviceSourceFile, 335);
}

void GfxDeviceGLES::AfterPluginCall()
{
    ::CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kDeviceSourceFile, 340);
    // The plug-in may have changed any GL state.
    InvalidateState();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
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
        m_Api.gl.glDepthMask(GL_TRUE);
        m_CurrentDepth = nullptr;
    }
    if (clearFlags & kGfxClearStencil)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        m_Api.gl.glStencilMask(0xFF);
        m_Api.ForgetStencilState();
        m_CurrentStencil = nullptr;
    }
    m_Api.Clear(bits, color, false, depth, stencil);
}

template <typename Record, typename Description>
const Record* GfxDeviceGLES::Intern(dynamic_array<Record*>& records, const Description& description)
{
    // One record per description, kept for the device's lifetime: callers may compare pointers.
    for (Record* record : records)
        if (std::memcmp(&record->sourceState, &description, sizeof(Description)) == 0)
            return record;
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

void GfxDeviceGLES::ApplyBlend(const GfxBlendState& state)
{
    const RenderTargetBlendState& target = state.renderTarget[0];
    // The engine's write mask holds red in bit 3 down to alpha in bit 0.
    m_Api.gl.glColorMask((target.writeMask & 8) != 0, (target.writeMask & 4) != 0, (target.writeMask & 2) != 0,
        (target.writeMask & 1) != 0);
    if (IsNoBlend(target))
    {
        m_Api.Disable(kGLCapBlend);
    }
    else
    {
        m_Api.Enable(kGLCapBlend);
        m_Api.gl.glBlendFuncSeparate(TranslateGLBlendFactor(target.srcBlend), TranslateGLBlendFactor(target.dstBlend),
            TranslateGLBlendFactor(target.srcBlendAlpha), TranslateGLBlendFactor(target.dstBlendAlpha));
        const GLenum colorOp = target.blendOp <= 4 ? TranslateGLBlendOperation(target.blendOp) : GL_FUNC_ADD;
        const GLenum alphaOp = target.blendOpAlpha <= 4 ? TranslateGLBlendOperation(target.blendOpAlpha) : GL_FUNC_ADD;
        m_Api.gl.glBlendEquationSeparate(colorOp, alphaOp);
    }
    if (state.alphaToMask)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr || state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    ApplyBlend(state->sourceState);
}

void GfxDeviceGLES::ApplyDepth(const GfxDepthState& state)
{
    m_Api.Enable(kGLCapDepthTest);
    m_Api.gl.glDepthFunc(TranslateGLCompareFunction(state.depthFunc));
    m_Api.gl.glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr || state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    ApplyDepth(state->sourceState);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (state == nullptr || (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef))
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
    const GLStencilDescription description = ToGLStencil(state->sourceState);
    m_Api.SetStencilState(&description, stencilRef);
}

void GfxDeviceGLES::ApplyRaster(const GfxRasterState& state)
{
    int32_t cull = m_ForcedCullMode >= 0 ? m_ForcedCullMode : state.cullMode;
    if (m_Builtins.invertCulling && (cull == 1 || cull == 2))
        cull = 3 - cull;
    m_Api.SetCullMode(cull);
    const float bias = state.depthBias + m_Builtins.globalDepthBias;
    const float slope = state.slopeScaledDepthBias + m_Builtins.globalSlopeDepthBias;
    if (bias != 0.0f || slope != 0.0f)
    {
        m_Api.Enable(kGLCapPolygonOffsetFill);
        m_Api.gl.glPolygonOffset(slope, bias);
    }
    else
        m_Api.Disable(kGLCapPolygonOffsetFill);
    if (GetGraphicsCaps().glCaps.hasDepthClamp)
    {
        if (state.depthClip)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr || state == m_CurrentRaster)
        return;
    m_CurrentRaster = state;
    ApplyRaster(state->sourceState);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!GetGraphicsCaps().glCaps.hasSRGBWriteControl)
        return;
    if (enable)
        m_Api.Enable(kGLCapFramebufferSRGB);
    else
        m_Api.Disable(kGLCapFramebufferSRGB);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    m_Api.gl.glFrontFace((m_Builtins.invertCulling != 0) != m_NegativeScaleWinding ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    NullGfxDevice::SetInvertCulling(invert);
    ApplyFrontFace();
    m_CurrentRaster = nullptr;
}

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

void GfxDeviceGLES::SetNegativeScaleWinding(bool negative, uint32_t)
{
    if (negative == m_NegativeScaleWinding)
        return;
    m_NegativeScaleWinding = negative;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_Api.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    m_Api.Enable(kGLCapScissorTest);
    m_Api.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    m_ScissorEnabled = false;
    m_Api.Disable(kGLCapScissorTest);
}

void GfxDeviceGLES::BeginFrame()
{
    NullGfxDevice::BeginFrame();
    m_Api.BindFramebuffer(0, GetDefaultFramebuffer());
}

void GfxDeviceGLES::EndFrame()
{
    NullGfxDevice::EndFrame();
}

void GfxDeviceGLES::PresentFrame()
{
    // The device presents on the thread that owns it: no hand-over to guard against.
    PresentContextRecord(GetCurrentGraphicsContext());
    GetBufferManagerGLES().NewFrame();
}

bool GfxDeviceGLES::IsValidState() { return HasMasterGraphicsContext(); }

bool GfxDeviceGLES::HandleInvalidState()
{
    const bool hadMaster = HasMasterGraphicsContext();
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    if (!hadMaster)
    {
        // A new context: what the old one held is gone.
        SetCurrentGraphicsContext(master);
        MakeGraphicsContextCurrent(master);
        RecoverFromContextLoss();
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::RecoverFromContextLoss()
{
    if (m_Contexts == nullptr)
        return;
    // The pool's GL buffers died with the old context; buffers in use get new storage on their
    // next write.
    if (BufferManagerGLES* manager = GetBufferManagerGLESIfAny())
        manager->ForgetAll();
    m_Contexts->ReleaseAll();
    if (m_Skinning != nullptr)
        m_Skinning->ForgetPrograms();
    m_Api.SetContextId(GetCurrentGLContextHandle());
    m_Contexts->MakeCurrent(GetCurrentGLContextHandle());
    ReleaseDeviceObjects();
    InvalidateState();
}

void GfxDeviceGLES::Flush() { m_Api.gl.glFlush(); }
void GfxDeviceGLES::FinishRendering() { m_Api.gl.glFinish(); }

void GfxDeviceGLES::AcquireDeviceOnCurrentThread()
{
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    if (current != nullptr)
        MakeGraphicsContextCurrent(current);
}

void GfxDeviceGLES::ReleaseDeviceFromCurrentThread()
{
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

bool GfxDeviceGLES::ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes)
{
    if (destination == nullptr || rect.width <= 0 || rect.height <= 0 ||
        int64_t(rect.width) * rect.height * 4 > int64_t(destinationBytes) || m_Api.gl.glReadPixels == nullptr)
        return false;
    m_Api.gl.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    return true;
}

bool GfxDeviceGLES::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    m_Api.BindFramebuffer(1, GetDefaultFramebuffer());
    return ReadPixels(RectInt{x, y, width, height}, rgba32, width * height * 4);
}

void GfxDeviceGLES::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    NullGfxDevice::SetRenderTargetsNative(setup);
    // Only the window's framebuffer has GL backing so far.
    m_Api.BindFramebuffer(0, GetDefaultFramebuffer());
}

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferGLES* buffer = KAVRI_NEW(BufferGLES, kMemGfxDevice)(desc, initialData);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->Update(data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    KAVRI_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    if (data != nullptr && data->buffer != 0 && name != nullptr)
        m_Api.SetObjectLabel(0, data->buffer, name);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    return data != nullptr ? reinterpret_cast<void*>(uintptr_t(data->buffer)) : nullptr;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const void* channelLayout)
{
    if (channelLayout == nullptr)
        return nullptr;
    return reinterpret_cast<VertexDeclaration*>(
        m_VertexDeclarations.GetVertexDeclaration(*static_cast<const VertexChannelLayout*>(channelLayout)));
}

GfxDevice* CreateGfxDeviceGLES(int32_t renderer)
{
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
        KAVRI_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

bool CreateGraphicsContextGLES(int32_t level)
{
    SetDeviceGraphicsContextLevel(level != 0 ? level : kGLContextLevelCore45);
    return GetMasterGraphicsContext() != nullptr;
}
