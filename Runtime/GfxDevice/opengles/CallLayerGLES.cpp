// The OpenGL call layer: initialisation, the reset sequence and the redundancy rules.
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
CallLayerGLES* s_CurrentCallLayer = nullptr;

constexpr GLenum kBufferTargets[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER,
    GL_ATOMIC_COUNTER_BUFFER,
};
constexpr GLenum kEnableCaps[kGLCapCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP,
};

GfxFormat TextureToGraphics(int32_t format) { return GetGfxFormatOfTextureFormat(TextureFormat(format), false); }
GfxFormat RenderTextureToGraphics(int32_t format) { return GetGfxFormatOfRenderTextureFormat(RenderTextureFormat(format), false); }
}

GLenum GetGLBufferTarget(int32_t target) { return target >= 0 && target < kGLBufferTargetCount ? kBufferTargets[target] : 0; }
GLenum GetGLEnableCap(int32_t cap) { return cap >= 0 && cap < kGLCapCount ? kEnableCaps[cap] : 0; }

bool GLStencilDescription::operator==(const GLStencilDescription& o) const
{
    return enabled == o.enabled && readMask == o.readMask && writeMask == o.writeMask && frontCompare == o.frontCompare &&
        frontPass == o.frontPass && frontFail == o.frontFail && frontDepthFail == o.frontDepthFail &&
        backCompare == o.backCompare && backPass == o.backPass && backFail == o.backFail &&
        backDepthFail == o.backDepthFail;
}

uintptr_t GetCurrentGLContextHandle()
{
    void* context = GetCurrentGLContextFromPlatform();
    return context != nullptr ? reinterpret_cast<uintptr_t>(context) : kNoGLContext;
}

CallLayerGLES* GetCurrentCallLayer() { return s_CurrentCallLayer; }

CallLayerGLES::CallLayerGLES()
    : m_Translation(KAVRI_NEW(GLEnumTranslation, kMemGfxDevice)()),
      m_Caps(nullptr),
      m_Level(0),
      m_Program(0),
      m_ProgramUsesPatches(false),
      m_DrawFramebuffer{0, 0},
      m_ReadFramebuffer{0, 0},
      m_ProbeFramebuffer(kUnboundContextName),
      m_VertexArray{0, kDeletedGLName},
      m_DefaultVertexArray{0, kDeletedGLName},
      m_EnabledAttribMask(0),
      m_CullMode(0),
      m_PatchVertices(0),
      m_StencilState{},
      m_HasStencilState(false),
      m_StencilRef(0),
      m_EnabledCaps(0),
      m_Wireframe(false),
      m_ClipDistanceMask(0),
      m_ActiveUnit(0),
      m_ContextId(kNoGLContext),
      m_OwnerThread(Thread::GetCurrentThreadID()),
      m_CacheEnabled(false)
{
    std::memset(&gl, 0, sizeof(gl));
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_UniformBindings, 0, sizeof(m_UniformBindings));
    std::memset(m_TransformFeedbackBindings, 0, sizeof(m_TransformFeedbackBindings));
    std::memset(m_StorageBindings, 0, sizeof(m_StorageBindings));
    std::memset(m_AtomicCounterBindings, 0, sizeof(m_AtomicCounterBindings));
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    std::memset(m_TextureNames, 0, sizeof(m_TextureNames));
    std::memset(m_TextureTargets, 0, sizeof(m_TextureTargets));
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
}

CallLayerGLES::~CallLayerGLES()
{
    KAVRI_DELETE(m_Translation, kMemGfxDevice);
    if (s_CurrentCallLayer == this)
        s_CurrentCallLayer = nullptr;
}

bool CallLayerGLES::Init(int32_t& level) { return Init(level, GetGraphicsCaps()); }

bool CallLayerGLES::Init(int32_t& level, GraphicsCaps& caps)
{
    m_ContextId = GetCurrentGLContextHandle();
    s_CurrentCallLayer = this;
    m_Caps = &caps;
    caps.glCaps.glLevel = level;
    LoadGLEntryPoints(gl, level);
    // A context that claims the level but lacks one of its entry points cannot run the device:
    // refusing here lets device selection fall through to the next renderer.
    if (const char* missing = FindMissingRequiredGLEntryPoint(gl, level))
    {
        ErrorString(Format("OpenGL: the driver lacks %s, which the context level needs", missing).c_str());
        return false;
    }
    m_Level = level;
    DetectCapabilities(*this, caps, level);
    m_Level = level;
    FillGLEnumTranslation(*m_Translation, caps);
    for (GLenum& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
    ComputeFormatSupportTables(caps, TextureToGraphics, RenderTextureToGraphics);
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        const GfxFormat format = RenderTextureToGraphics(i);
        caps.glCaps.supportsRandomWriteOnRenderTextureFormat[i] =
            IsValidGfxFormat(format) && (caps.formatUsage[ToInt(format)] & kFormatUsageSecond) != 0;
    }
    return true;
}

void CallLayerGLES::Reset(const ContextBoundName& defaultFramebuffer, const ContextBoundName& defaultVertexArray)
{
    const GraphicsCapsGL& glCaps = m_Caps->glCaps;
    m_ContextId = GetCurrentGLContextHandle();
    m_OwnerThread = Thread::GetCurrentThreadID();
    m_CacheEnabled = false;
    m_EnabledCaps = 0;

    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (glCaps.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (IsGLContextLevelDesktop(m_Level) && m_Caps->hasMultiSample)
        Enable(kGLCapMultisample);
    if (glCaps.hasSeamlessCubeMap)
        Enable(kGLCapTextureCubeMapSeamless);
    if (glCaps.hasProgramPointSize)
        Enable(kGLCapProgramPointSize);
    gl.glDepthMask(GL_FALSE);
    Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 255);
    gl.glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, 255);
    gl.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilMask(255);
    m_HasStencilState = false;
    m_CullMode = -1;
    SetCullMode(2);
    gl.glFrontFace(GL_CW);
    if (glCaps.hasPolygonMode && gl.glPolygonMode != nullptr)
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    m_Wireframe = false;
    if (glCaps.hasClipDistance)
        for (int i = 0; i < 8; ++i)
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
    m_ClipDistanceMask = 0;
    m_PatchVertices = -1;

    for (GLuint& sampler : m_Samplers)
        sampler = kDeletedGLName;
    if (glCaps.hasSamplerObjects && gl.glBindSampler != nullptr)
    {
        const int units = std::min(kGLMaxTextureUnits, m_Caps->maxTexUnits);
        for (int unit = 0; unit < units; ++unit)
        {
            m_Samplers[unit] = 0;
            gl.glBindSampler(GLuint(unit), 0);
        }
    }

    for (GLuint& buffer : m_Buffers)
        buffer = kDeletedGLName;
    BindBuffer(kGLBufferArray, 0);
    BindBuffer(kGLBufferElementArray, 0);
    if (glCaps.hasIndirectDraw)
        BindBuffer(kGLBufferDrawIndirect, 0);
    if (glCaps.hasCopyBuffer)
    {
        BindBuffer(kGLBufferCopyRead, 0);
        BindBuffer(kGLBufferCopyWrite, 0);
    }
    if (glCaps.hasUniformBuffers)
        for (int i = 0; i < std::min(64, glCaps.maxUniformBufferBindings); ++i)
        {
            m_UniformBindings[i] = kDeletedGLName;
            BindBufferBase(kGLBufferUniform, i, 0);
        }
    for (int i = 0; i < std::min(4, glCaps.maxTransformFeedbackBuffers); ++i)
    {
        m_TransformFeedbackBindings[i] = kDeletedGLName;
        BindBufferBase(kGLBufferTransformFeedback, i, 0);
    }
    if (m_Caps->HasShaderCaps(kShaderRequireCompute))
    {
        for (int i = 0; i < std::min(24, glCaps.maxShaderStorageBindings); ++i)
        {
            m_StorageBindings[i] = kDeletedGLName;
            BindBufferBase(kGLBufferShaderStorage, i, 0);
        }
        for (int i = 0; i < std::min(8, glCaps.maxAtomicCounterBindings); ++i)
        {
            m_AtomicCounterBindings[i] = kDeletedGLName;
            BindBufferBase(kGLBufferAtomicCounter, i, 0);
        }
        BindBuffer(kGLBufferDispatchIndirect, 0);
    }

    m_Program = 0;
    m_ProgramUsesPatches = false;
    gl.glUseProgram(0);

    m_ActiveUnit = -1;
    const int units = std::max(1, std::min(kGLMaxTextureUnits, m_Caps->maxTexUnits));
    for (int unit = units - 1; unit >= 0; --unit)
    {
        SetActiveUnit(unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureNames[unit] = 0;
        m_TextureTargets[unit] = GL_TEXTURE_2D;
    }

    if (m_Level >= kGLContextLevelES30)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_DrawFramebuffer = kUnboundContextName;
    m_ReadFramebuffer = kUnboundContextName;
    BindFramebuffer(0, defaultFramebuffer);
    BindFramebuffer(1, ContextBoundName{0, m_ContextId});

    m_DefaultVertexArray = defaultVertexArray;
    if (glCaps.hasVertexArrayObject)
    {
        m_VertexArray = kUnboundContextName;
        BindVertexArray(defaultVertexArray);
    }
    for (int i = 0; i < std::min(kGLMaxVertexAttributes, glCaps.maxVertexAttributes); ++i)
    {
        gl.glDisableVertexAttribArray(GLuint(i));
        m_Attributes[i] = GLVertexAttributeRecord{};
    }
    m_EnabledAttribMask = 0;
    m_CacheEnabled = true;
}

GLint CallLayerGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(name, &value);
    return value;
}

const char* CallLayerGLES::GetString(int index) const
{
    static const GLenum kNames[3] = {GL_VENDOR, GL_RENDERER, GL_VERSION};
    if (index < 0 || index > 2 || gl.glGetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(gl.glGetString(kNames[index]));
}

bool CallLayerGLES::HasExtension(const char* name) const { return HasGLExtension(gl, m_Level, name); }

bool CallLayerGLES::IsCurrentContext() const { return GetCurrentGLContextHandle() == m_ContextId && m_Level != 0; }

void CallLayerGLES::SetContextId(uintptr_t id)
{
    if (id != kNoGLContext)
        m_ContextId = id;
}

void CallLayerGLES::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

void CallLayerGLES::Clear(GLbitfield bits, const float color[4], bool alphaOnly, float depth, int32_t stencil)
{
    if (bits == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (bits & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (bits & GL_DEPTH_BUFFER_BIT)
    {
        if (m_Caps != nullptr && m_Caps->glCaps.hasClearDepthf && gl.glClearDepthf != nullptr)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(double(depth));
    }
    if (bits & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void CallLayerGLES::SetObjectLabel(int32_t kind, GLuint name, const char* text)
{
    if (m_Caps == nullptr || !m_Caps->glCaps.hasDebugLabel || gl.glLabelObjectEXT == nullptr || kind < 0 || kind > 9)
        return;
    gl.glLabelObjectEXT(m_Translation->labelTypes[kind], name, 0, text);
}

void CallLayerGLES::GetObjectLabel(int32_t kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text)
{
    if (m_Caps == nullptr || !m_Caps->glCaps.hasDebugLabel || gl.glGetObjectLabelEXT == nullptr || kind < 0 || kind > 9)
        return;
    gl.glGetObjectLabelEXT(m_Translation->labelTypes[kind], name, bufferSize, length, text);
}

void CallLayerGLES::Enable(int32_t cap)
{
    const uint32_t bit = 1u << cap;
    if (m_CacheEnabled && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    gl.glEnable(kEnableCaps[cap]);
}

void CallLayerGLES::Disable(int32_t cap)
{
    const uint32_t bit = 1u << cap;
    if (m_CacheEnabled && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    gl.glDisable(kEnableCaps[cap]);
}

void CallLayerGLES::SetCullMode(int32_t mode)
{
    if (m_CacheEnabled && mode == m_CullMode)
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        if (!m_CacheEnabled || IsEnabled(kGLCapCullFace))
            Disable(kGLCapCullFace);
        return;
    }
    gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLCapCullFace);
}

void CallLayerGLES::SetPolygonModeLine(bool line)
{
    if (m_Caps == nullptr || !m_Caps->glCaps.hasPolygonMode)
        return;
    if (m_CacheEnabled && line == m_Wireframe)
        return;
    m_Wireframe = line;
    if (line)
        Enable(kGLCapPolygonOffsetLine);
    else
        Disable(kGLCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, line ? GL_LINE : GL_FILL);
}

void CallLayerGLES::SetClipDistances(uint32_t mask)
{
    if (m_Caps == nullptr || !m_Caps->glCaps.hasClipDistance)
        return;
    const uint32_t changed = m_CacheEnabled ? (mask ^ m_ClipDistanceMask) : 0xFFu;
    for (int i = 0; i < 8; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;
        if (mask & (1u << i))
            gl.glEnable(GL_CLIP_DISTANCE0 + i);
        else
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
    }
    m_ClipDistanceMask = mask;
}

void CallLayerGLES::SetPatchVertices(int32_t count)
{
    if (m_CacheEnabled && count == m_PatchVertices)
        return;
    m_PatchVertices = count;
    if (gl.glPatchParameteri != nullptr)
        gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void CallLayerGLES::SetStencilState(const GLStencilDescription* description, int32_t reference)
{
    if (description == nullptr)
        return;
    // Compared by contents: a pointer alone could name a new description at a freed one's address.
    if (m_HasStencilState && m_StencilState == *description && m_StencilRef == reference)
        return;
    m_StencilState = *description;
    m_HasStencilState = true;
    m_StencilRef = reference;
    if (description->enabled)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    gl.glStencilFuncSeparate(GL_FRONT, TranslateGLCompareFunction(description->frontCompare), reference, description->readMask);
    gl.glStencilOpSeparate(GL_FRONT, TranslateGLStencilOperation(description->frontFail),
        TranslateGLStencilOperation(description->frontDepthFail), TranslateGLStencilOperation(description->frontPass));
    gl.glStencilFuncSeparate(GL_BACK, TranslateGLCompareFunction(description->backCompare), reference, description->readMask);
    gl.glStencilOpSeparate(GL_BACK, TranslateGLStencilOperation(description->backFail),
        TranslateGLStencilOperation(description->backDepthFail), TranslateGLStencilOperation(description->backPass));
    gl.glStencilMask(description->writeMask);
}

void CallLayerGLES::UseProgram(GLuint program, bool usesPatches)
{
    if (m_CacheEnabled && program == m_Program)
        return;
    m_Program = program;
    m_ProgramUsesPatches = usesPatches;
    gl.glUseProgram(program);
}

void CallLayerGLES::SetActiveUnit(int32_t unit)
{
    if (m_CacheEnabled && unit == m_ActiveUnit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
}

void CallLayerGLES::BindTexture(int32_t unit, GLuint name, GLenum target)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    SetActiveUnit(unit);
    if (m_CacheEnabled && m_TextureNames[unit] == name)
        return;
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
    gl.glBindTexture(target, name);
}

void CallLayerGLES::BindTextureOnActiveUnit(GLuint name, GLenum target)
{
    BindTexture(m_ActiveUnit < 0 ? 0 : m_ActiveUnit, name, target);
}

void CallLayerGLES::BindSampler(int32_t unit, GLuint sampler)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_CacheEnabled && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(GLuint(unit), sampler);
}

void CallLayerGLES::BindBuffer(int32_t target, GLuint buffer)
{
    if (target < 0 || target > kGLBufferDrawIndirect)
        return;
    if (m_CacheEnabled && m_Buffers[target] == buffer)
        return;
    m_Buffers[target] = buffer;
    gl.glBindBuffer(kBufferTargets[target], buffer);
}

void CallLayerGLES::BindBufferBase(int32_t target, int32_t binding, GLuint buffer)
{
    GLuint* slots = nullptr;
    int32_t count = 0;
    switch (target)
    {
        case kGLBufferUniform: slots = m_UniformBindings; count = 64; break;
        case kGLBufferTransformFeedback: slots = m_TransformFeedbackBindings; count = 4; break;
        case kGLBufferShaderStorage: slots = m_StorageBindings; count = 24; break;
        case kGLBufferAtomicCounter: slots = m_AtomicCounterBindings; count = 8; break;
        default: return;
    }
    if (binding < 0 || binding >= count)
        return;
    if (m_CacheEnabled && slots[binding] == buffer)
        return;
    slots[binding] = buffer;
    gl.glBindBufferBase(kBufferTargets[target], GLuint(binding), buffer);
}

GLuint CallLayerGLES::PassName(const ContextBoundName& handle) const
{
    if (handle.name == 0)
        return 0;
    // An object of another context is bound as an invalid name so that the driver refuses it
    // instead of binding whatever this context has under that name.
    return handle.contextId == m_ContextId ? handle.name : kDeletedGLName;
}

void CallLayerGLES::BindFramebuffer(int kind, const ContextBoundName& framebuffer)
{
    ContextBoundName& cached = kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    const bool same = cached == framebuffer || (cached.name == 0 && framebuffer.name == 0);
    if (m_CacheEnabled && same)
        return;
    const GLenum target = kind == 0 ? m_Translation->drawFramebufferTarget : m_Translation->readFramebufferTarget;
    if (target == GL_FRAMEBUFFER)
    {
        m_DrawFramebuffer = framebuffer;
        m_ReadFramebuffer = framebuffer;
    }
    else
        cached = framebuffer;
    gl.glBindFramebuffer(target, PassName(framebuffer));
}

void CallLayerGLES::BindVertexArray(const ContextBoundName& vertexArray)
{
    const bool same = m_VertexArray == vertexArray || (m_VertexArray.name == 0 && vertexArray.name == 0);
    if (m_CacheEnabled && same)
        return;
    m_VertexArray = vertexArray;
    if (gl.glBindVertexArray != nullptr)
        gl.glBindVertexArray(PassName(vertexArray));
}
