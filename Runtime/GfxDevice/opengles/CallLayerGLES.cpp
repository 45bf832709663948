// The OpenGL call layer: initialisation, the reset sequence and the redundancy rules.
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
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
// The layer that GetCurrentCallLayer hands out. Init points it at its own object and the
// destructor clears it again; this variable never owns the layer.
CallLayerGLES* s_CurrentCallLayer = nullptr;

// Indexed by the kGLBuffer constants, so the two orders have to match. The same index selects the
// slot in m_Buffers, which is how the recorded binding and the GL target stay paired.
constexpr GLenum kBufferTargets[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER,
    GL_ATOMIC_COUNTER_BUFFER,
};
// Indexed by the kGLCap constants. The index is also the bit number in the 32-bit m_EnabledCaps,
// so the list cannot grow past 32 entries without a wider mask.
constexpr GLenum kEnableCaps[kGLCapCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP,
};

// A record no request equals: after a reset or a disable the next request is always sent, so a
// disabled location gets its constant value even when every field of the request is 0.
constexpr GLVertexAttributeRecord kUnknownAttribute = {kDeletedGLName, 0xFFFF, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu};

// These two wrappers give both format lookups the same signature, taking a plain integer, so that
// Init can pass them to ComputeFormatSupportTables as callbacks.
GfxFormat TextureToGraphics(int32_t format) { return GetGfxFormatOfTextureFormat(TextureFormat(format), false); }
GfxFormat RenderTextureToGraphics(int32_t format) { return GetGfxFormatOfRenderTextureFormat(RenderTextureFormat(format), false); }
}

GLenum GetGLPrimitive(int32_t topology)
{
    // Topology 2 has no primitive here and keeps a 0 entry so that the later indices stay in
    // place, for example 3 for GL_LINES and 5 for GL_POINTS.
    static const GLenum kPrimitives[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    return topology >= 0 && topology < 6 ? kPrimitives[topology] : 0;
}

GLenum GetGLBufferTarget(int32_t target) { return target >= 0 && target < kGLBufferTargetCount ? kBufferTargets[target] : 0; }
GLenum GetGLEnableCap(int32_t cap) { return cap >= 0 && cap < kGLCapCount ? kEnableCaps[cap] : 0; }

// SetStencilState skips its GL calls when this returns true. A field added to the description must
// be compared here too, or a change in that field alone would never reach the driver.
bool GLStencilDescription::operator==(const GLStencilDescription& o) const
{
    return enabled == o.enabled && readMask == o.readMask && writeMask == o.writeMask && frontCompare == o.frontCompare &&
        frontPass == o.frontPass && frontFail == o.frontFail && frontDepthFail == o.frontDepthFail &&
        backCompare == o.backCompare && backPass == o.backPass && backFail == o.backFail &&
        backDepthFail == o.backDepthFail;
}

// Turns "no current context" into kNoGLContext, so that context ids can be compared as plain
// integers without a separate null test.
uintptr_t GetCurrentGLContextHandle()
{
    void* context = GetCurrentGLContextFromPlatform();
    return context != nullptr ? reinterpret_cast<uintptr_t>(context) : kNoGLContext;
}

CallLayerGLES* GetCurrentCallLayer() { return s_CurrentCallLayer; }

// Makes no GL call, so it can run before a context exists. The records are only placeholders at
// this point: m_CacheEnabled stays false, so every cached setter sends its call until Reset has
// brought driver and records into step.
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
      m_ElementArrayChanged(false),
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
    // Entry points start out null, and many methods test them against nullptr to find out whether
    // a feature can be used.
    std::memset(&gl, 0, sizeof(gl));
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_UniformBindings, 0, sizeof(m_UniformBindings));
    std::memset(m_TransformFeedbackBindings, 0, sizeof(m_TransformFeedbackBindings));
    std::memset(m_StorageBindings, 0, sizeof(m_StorageBindings));
    std::memset(m_AtomicCounterBindings, 0, sizeof(m_AtomicCounterBindings));
    for (GLVertexAttributeRecord& attribute : m_Attributes)
        attribute = kUnknownAttribute;
    std::memset(m_TextureNames, 0, sizeof(m_TextureNames));
    std::memset(m_TextureTargets, 0, sizeof(m_TextureTargets));
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
}

CallLayerGLES::~CallLayerGLES()
{
    KAVRI_DELETE(m_Translation, kMemGfxDevice);
    // Another layer may have become current since this one was initialised, and its pointer must
    // survive this destructor.
    if (s_CurrentCallLayer == this)
        s_CurrentCallLayer = nullptr;
}

bool CallLayerGLES::Init(int32_t& level) { return Init(level, GetGraphicsCaps()); }

// Needs a current context. The steps build on each other: entry points are loaded and checked,
// capabilities are detected through them, and the translation tables and format tables are then
// filled from those capabilities. Reset relies on m_Caps and m_Translation, so it has to come
// after a successful Init.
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
        // At this point m_Caps and the current layer are already set, but m_Level is not. After a
        // failed first Init it is still 0, which makes IsCurrentContext return false.
        ErrorString(Format("OpenGL: the driver lacks %s, which the context level needs", missing).c_str());
        return false;
    }
    // HasExtension and IsCurrentContext read m_Level, so it is set before the layer is handed to
    // the detection code.
    m_Level = level;
    DetectCapabilities(*this, caps, level);
    // Stored once more so that the member agrees with the caller's level if detection adjusted it.
    m_Level = level;
    // Comes after detection because the table is chosen by capabilities. BindFramebuffer,
    // SetVertexAttrib and the label methods all read it.
    FillGLEnumTranslation(*m_Translation, caps);
    for (GLenum& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
    ComputeFormatSupportTables(caps, TextureToGraphics, RenderTextureToGraphics);
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        const GfxFormat format = RenderTextureToGraphics(i);
        // The validity test must stay first: it keeps a render texture format without a graphics
        // equivalent from being used as an index into formatUsage.
        caps.glCaps.supportsRandomWriteOnRenderTextureFormat[i] =
            IsValidGfxFormat(format) && (caps.formatUsage[ToInt(format)] & kFormatUsageSecond) != 0;
    }
    return true;
}

// Creates the framebuffer on first use and keeps it for later calls. Framebuffer objects are not
// shared between contexts, so a name made under another context id is replaced by a new one. The
// caller gets the handle unbound.
ContextBoundName CallLayerGLES::GetProbeFramebuffer()
{
    if (m_ProbeFramebuffer.name == kDeletedGLName || m_ProbeFramebuffer.contextId != m_ContextId)
    {
        GLuint name = 0;
        gl.glGenFramebuffers(1, &name);
        m_ProbeFramebuffer = ContextBoundName{name, m_ContextId};
    }
    return m_ProbeFramebuffer;
}

// Puts the driver and the records into one known state, for a new context or after other code has
// changed GL state behind the layer. The wanted context must already be current, because its
// handle becomes m_ContextId here and decides which object handles count as local.
void CallLayerGLES::Reset(const ContextBoundName& defaultFramebuffer, const ContextBoundName& defaultVertexArray)
{
    const GraphicsCapsGL& glCaps = m_Caps->glCaps;
    m_ContextId = GetCurrentGLContextHandle();
    m_OwnerThread = Thread::GetCurrentThreadID();
    // With the cache off, each setter below sends its call whatever the old records say, and still
    // writes its record. Leaving it on would let a stale record suppress a call that is needed.
    m_CacheEnabled = false;
    m_EnabledCaps = 0;

    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    // Optional capabilities are touched only where they are supported, since an unknown enum would
    // raise GL_INVALID_ENUM.
    if (glCaps.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    // Core OpenGL ES has no GL_MULTISAMPLE switch, hence the test for a desktop level.
    if (IsGLContextLevelDesktop(m_Level) && m_Caps->hasMultiSample)
        Enable(kGLCapMultisample);
    if (glCaps.hasSeamlessCubeMap)
        Enable(kGLCapTextureCubeMapSeamless);
    // Desktop GL ignores the point size written by a vertex shader unless this is enabled.
    if (glCaps.hasProgramPointSize)
        Enable(kGLCapProgramPointSize);
    gl.glDepthMask(GL_FALSE);
    // Overrides the Disable above. The test ends up on, but with GL_ALWAYS and the depth mask off,
    // so each fragment passes and the depth buffer is left alone until a caller sets other depth
    // state.
    Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // One times source plus zero times destination: the source replaces the destination, even if
    // blending is enabled with no other factors set.
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 255);
    gl.glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, 255);
    gl.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glStencilMask(255);
    // The stencil calls above bypass SetStencilState, and that method trusts its record even while
    // the cache is off. Dropping the record makes the next description go to the driver in full.
    m_HasStencilState = false;
    m_CullMode = -1;
    SetCullMode(2);
    // GL starts with counter-clockwise front faces. Here clockwise triangles face front, and with
    // cull mode 2 set above the counter-clockwise ones are dropped.
    gl.glFrontFace(GL_CW);
    if (glCaps.hasPolygonMode && gl.glPolygonMode != nullptr)
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    m_Wireframe = false;
    // The eight GL_CLIP_DISTANCE enums are consecutive, so adding the index to the first one
    // reaches each of them.
    if (glCaps.hasClipDistance)
        for (int i = 0; i < 8; ++i)
            gl.glDisable(GL_CLIP_DISTANCE0 + i);
    m_ClipDistanceMask = 0;
    // No request uses -1, so the first SetPatchVertices after the reset is always sent.
    m_PatchVertices = -1;

    // Units that the loop below does not reach keep this marker. It equals no real sampler name,
    // so their first BindSampler is not skipped.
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

    // Targets that are not bound below stay marked as unknown, so their first BindBuffer goes
    // through even when it asks for buffer 0.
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
    // Needs no capability test, because a reported limit of 0 means that the loop never runs.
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
    // At least one unit is handled even if the reported limit is 0, so m_ActiveUnit is sure to
    // leave its -1 state.
    const int units = std::max(1, std::min(kGLMaxTextureUnits, m_Caps->maxTexUnits));
    // Counting down leaves unit 0 active at the end. With 16 units the loop runs from 15 to 0.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        SetActiveUnit(unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureNames[unit] = 0;
        m_TextureTargets[unit] = GL_TEXTURE_2D;
    }

    // OpenGL ES 2.0 has no GL_UNPACK_ROW_LENGTH without an extension.
    if (m_Level >= kGLContextLevelES30)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are read and written without padding. A row of five 3-byte pixels takes 15 bytes, where
    // GL's default alignment of 4 would expect 16.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_DrawFramebuffer = kUnboundContextName;
    m_ReadFramebuffer = kUnboundContextName;
    BindFramebuffer(0, defaultFramebuffer);
    BindFramebuffer(1, ContextBoundName{0, m_ContextId});

    // Kept so that DeleteVertexArray has something to fall back to when it removes the bound
    // vertex array.
    m_DefaultVertexArray = defaultVertexArray;
    if (glCaps.hasVertexArrayObject)
    {
        m_VertexArray = kUnboundContextName;
        BindVertexArray(defaultVertexArray);
    }
    // Array enables belong to the bound vertex array object, so this loop has to follow the
    // binding of the default one. Otherwise it would switch off the arrays of whichever object was
    // bound before.
    for (int i = 0; i < std::min(kGLMaxVertexAttributes, glCaps.maxVertexAttributes); ++i)
    {
        gl.glDisableVertexAttribArray(GLuint(i));
        m_Attributes[i] = kUnknownAttribute;
    }
    m_EnabledAttribMask = 0;
    // Must stay the last step. From here on the setters skip calls that match their records, which
    // is only right once those records describe the driver.
    m_CacheEnabled = true;
}

// Gives 0 when the entry point is missing, and also when GL rejects the name, because a failed
// query leaves the value untouched.
GLint CallLayerGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(name, &value);
    return value;
}

// Index 0 is the vendor, 1 the renderer and 2 the version. The string belongs to the driver and
// must not be freed.
const char* CallLayerGLES::GetString(int index) const
{
    static const GLenum kNames[3] = {GL_VENDOR, GL_RENDERER, GL_VERSION};
    if (index < 0 || index > 2 || gl.glGetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(gl.glGetString(kNames[index]));
}

bool CallLayerGLES::HasExtension(const char* name) const { return HasGLExtension(gl, m_Level, name); }

// The level stays 0 until Init gets past its entry point check, so a layer that was never
// initialised is not reported as current.
bool CallLayerGLES::IsCurrentContext() const { return GetCurrentGLContextHandle() == m_ContextId && m_Level != 0; }

// Ignoring kNoGLContext keeps the last real id while no context is current. Changing the id also
// changes which handles PassName accepts as belonging to this context.
void CallLayerGLES::SetContextId(uintptr_t id)
{
    if (id != kNoGLContext)
        m_ContextId = id;
}

// Mode 0 only pushes queued commands to the driver, while mode 1 blocks until the GPU has
// completed them. Other values do nothing.
void CallLayerGLES::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

// Sets only the clear values whose bits are requested. glClear also obeys the scissor test and the
// write masks, and of those this method touches just the colour mask. Since Reset turns depth
// writes off, a caller must turn them on before a depth clear can have an effect.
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
        // Core OpenGL ES offers only the float version of this call, while older desktop contexts
        // may have only the double one.
        if (m_Caps != nullptr && m_Caps->glCaps.hasClearDepthf && gl.glClearDepthf != nullptr)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(double(depth));
    }
    if (bits & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
    // The mask is not saved beforehand: after an alpha-only clear all four channels are writable,
    // whatever was set earlier.
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void CallLayerGLES::SetObjectLabel(int32_t kind, GLuint name, const char* text)
{
    if (m_Caps == nullptr || !m_Caps->glCaps.hasDebugLabel || gl.glLabelObjectEXT == nullptr || kind < 0 || kind > 9)
        return;
    // A length of 0 tells the extension that the text is null-terminated.
    gl.glLabelObjectEXT(m_Translation->labelTypes[kind], name, 0, text);
}

void CallLayerGLES::GetObjectLabel(int32_t kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text)
{
    // On this path neither length nor text is written, so the caller should initialise both before
    // the call.
    if (m_Caps == nullptr || !m_Caps->glCaps.hasDebugLabel || gl.glGetObjectLabelEXT == nullptr || kind < 0 || kind > 9)
        return;
    gl.glGetObjectLabelEXT(m_Translation->labelTypes[kind], name, bufferSize, length, text);
}

// The index is not range-checked here, so callers must pass a valid kGLCap constant. GL_DEPTH_TEST
// sits at index 4, for example, and is tracked by bit 16 of m_EnabledCaps; a second Enable finds
// that bit set and returns.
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

// Mode 0 turns culling off, 1 culls front faces and any other value culls back faces. The chosen
// face and the on/off switch are separate GL states, so modes 1 and 2 set both.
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

// Switches the line polygon offset together with the fill mode, because GL_POLYGON_OFFSET_FILL has
// no effect on polygons drawn as lines.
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
    // Only the bits that differ lead to GL calls. Going from mask 3 to mask 5 gives 6, so distance
    // 1 is disabled, distance 2 is enabled and distance 0 is left alone. With the cache off, all
    // eight are sent.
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
    // The entry point is null on contexts without tessellation; the count is then only recorded.
    if (gl.glPatchParameteri != nullptr)
        gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

// A null description leaves the current state as it is. Unlike the other setters, this one relies
// on m_HasStencilState rather than m_CacheEnabled. The reference value is compared as well, since
// GL takes it in the same call as the compare function.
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
    // GL expects the operations in the order stencil fail, depth fail, pass, which is not the
    // order in which the description's comparison lists them.
    gl.glStencilOpSeparate(GL_FRONT, TranslateGLStencilOperation(description->frontFail),
        TranslateGLStencilOperation(description->frontDepthFail), TranslateGLStencilOperation(description->frontPass));
    gl.glStencilFuncSeparate(GL_BACK, TranslateGLCompareFunction(description->backCompare), reference, description->readMask);
    gl.glStencilOpSeparate(GL_BACK, TranslateGLStencilOperation(description->backFail),
        TranslateGLStencilOperation(description->backDepthFail), TranslateGLStencilOperation(description->backPass));
    // Sets the write mask of both faces at once, matching the single writeMask in the description.
    gl.glStencilMask(description->writeMask);
}

// The patch flag is stored only when the program changes, so a given program must always be passed
// with the same flag. The draw methods use it to choose GL_PATCHES over the mesh topology.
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
    // Done before the redundancy check so that the unit is active on return even when the texture
    // was bound already. Code that goes on to edit the texture through the active unit depends on
    // this.
    SetActiveUnit(unit);
    // For a real texture the name alone is enough, because GL ties a name to the target of its
    // first bind.
    if (m_CacheEnabled && m_TextureNames[unit] == name)
        return;
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
    gl.glBindTexture(target, name);
}

void CallLayerGLES::BindTextureOnActiveUnit(GLuint name, GLenum target)
{
    // Before any unit has been chosen m_ActiveUnit can be -1, and unit 0 is used then.
    BindTexture(m_ActiveUnit < 0 ? 0 : m_ActiveUnit, name, target);
}

void CallLayerGLES::BindSampler(int32_t unit, GLuint sampler)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_CacheEnabled && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    // Takes the plain unit index, not GL_TEXTURE0 plus the unit, and does not depend on or change
    // the active unit.
    gl.glBindSampler(GLuint(unit), sampler);
}

void CallLayerGLES::BindBuffer(int32_t target, GLuint buffer)
{
    // Targets beyond kGLBufferDrawIndirect have numbered binding points, which BindBufferBase
    // tracks in tables of their own.
    if (target < 0 || target > kGLBufferDrawIndirect)
        return;
    if (m_CacheEnabled && m_Buffers[target] == buffer)
        return;
    m_Buffers[target] = buffer;
    // The index buffer binding is part of the bound vertex array object in GL, unlike the other
    // targets, so changes to it are flagged separately.
    if (target == kGLBufferElementArray)
        m_ElementArrayChanged = true;
    gl.glBindBuffer(kBufferTargets[target], buffer);
}

// Where useRealBufferTargets is off, buffer work of each kind is routed through one default
// target. Each caller must use the returned index for both the bind and the GL call, otherwise the
// call would act on some other buffer.
int32_t CallLayerGLES::GetUploadTarget(int32_t target) const
{
    if (m_Caps == nullptr || m_Caps->glCaps.useRealBufferTargets)
        return target;
    return m_Caps->glCaps.defaultBufferTargetIndex;
}

// Null data allocates the storage with undefined contents. The new buffer stays bound to its
// upload target afterwards.
GLuint CallLayerGLES::CreateBuffer(int32_t target, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    BufferData(buffer, target, size, data, usage);
    return buffer;
}

void CallLayerGLES::BufferData(GLuint buffer, int32_t target, GLsizeiptr size, const void* data, GLenum usage)
{
    const int32_t upload = GetUploadTarget(target);
    BindBuffer(upload, buffer);
    gl.glBufferData(GetGLBufferTarget(upload), size, data, usage);
}

void CallLayerGLES::BufferSubData(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr size, const void* data)
{
    const int32_t upload = GetUploadTarget(target);
    BindBuffer(upload, buffer);
    gl.glBufferSubData(GetGLBufferTarget(upload), offset, size, data);
}

// Returns null when mapping is unsupported or the driver refuses, so callers need another way to
// upload, as ClearBuffer has. End a successful mapping with UnmapBuffer on the same buffer and
// target.
void* CallLayerGLES::MapBufferRange(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    if (gl.glMapBufferRange == nullptr)
        return nullptr;
    const int32_t upload = GetUploadTarget(target);
    BindBuffer(upload, buffer);
    return gl.glMapBufferRange(GetGLBufferTarget(upload), offset, length, access);
}

bool CallLayerGLES::UnmapBuffer(GLuint buffer, int32_t target)
{
    if (gl.glUnmapBuffer == nullptr)
        return false;
    const int32_t upload = GetUploadTarget(target);
    BindBuffer(upload, buffer);
    // GL answers GL_FALSE when the contents were lost while mapped. The caller then has to write
    // the data again.
    return gl.glUnmapBuffer(GetGLBufferTarget(upload)) != GL_FALSE;
}

// The offset counts from the start of the mapped range, not from the start of the buffer. GL
// accepts this only for a range mapped with GL_MAP_FLUSH_EXPLICIT_BIT.
void CallLayerGLES::FlushMappedBufferRange(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length)
{
    if (gl.glFlushMappedBufferRange == nullptr)
        return;
    const int32_t upload = GetUploadTarget(target);
    BindBuffer(upload, buffer);
    gl.glFlushMappedBufferRange(GetGLBufferTarget(upload), offset, length);
}

void CallLayerGLES::ClearBuffer(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length)
{
    if (length <= 0)
        return;
    // The old contents of the range may be discarded because each byte in it is overwritten, which
    // can spare the driver a wait for the GPU.
    if (void* mapped = MapBufferRange(buffer, target, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT))
    {
        std::memset(mapped, 0, size_t(length));
        UnmapBuffer(buffer, target);
        return;
    }
    // No mapping (ES 2.0 without the extension, or the map failed): upload zeroes instead.
    void* zeroes = KAVRI_MALLOC(kMemTempAlloc, size_t(length));
    // Without memory for the zeroes the buffer keeps its old contents, and the caller is not told.
    if (zeroes == nullptr)
        return;
    std::memset(zeroes, 0, size_t(length));
    BufferSubData(buffer, target, offset, length, zeroes);
    KAVRI_FREE(kMemTempAlloc, zeroes);
}

void CallLayerGLES::CopyBuffer(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size)
{
    if (gl.glCopyBufferSubData == nullptr)
        return;
    // The destination goes through the upload target like other writes, so the copy call below has
    // to name that same target, while the source is always read from GL_COPY_READ_BUFFER.
    BindBuffer(GetUploadTarget(kGLBufferCopyWrite), destination);
    BindBuffer(kGLBufferCopyRead, source);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GetGLBufferTarget(GetUploadTarget(kGLBufferCopyWrite)), readOffset,
        writeOffset, size);
}

void CallLayerGLES::BindBufferForTarget(int32_t target, GLuint buffer) { BindBuffer(GetUploadTarget(target), buffer); }

// Sends the unbind without looking at the record first, so it works even when other code has
// changed the binding.
void CallLayerGLES::UnbindBufferForTarget(int32_t target)
{
    const int32_t upload = GetUploadTarget(target);
    if (upload < 0 || upload > kGLBufferDrawIndirect)
        return;
    m_Buffers[upload] = 0;
    if (upload == kGLBufferElementArray)
        m_ElementArrayChanged = true;
    gl.glBindBuffer(kBufferTargets[upload], 0);
}

// Clears each record of the buffer before deleting it. GL may hand out the same name again, and a
// leftover record would make the bind of the new buffer look redundant. For buffer 7 at uniform
// point 3, that slot becomes 0, point 3 is unbound, and the caller's variable ends as
// kDeletedGLName, so a second delete does nothing.
void CallLayerGLES::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == kDeletedGLName)
        return;
    const GraphicsCapsGL* glCaps = m_Caps != nullptr ? &m_Caps->glCaps : nullptr;
    auto unbind = [&](int32_t target) {
        if (m_Buffers[target] != buffer)
            return;
        m_Buffers[target] = 0;
        if (target == kGLBufferElementArray)
            m_ElementArrayChanged = true;
        gl.glBindBuffer(kBufferTargets[target], 0);
    };
    unbind(kGLBufferArray);
    unbind(kGLBufferElementArray);
    // Without capabilities the optional targets are checked too. That costs nothing unless the
    // record really holds this buffer.
    if (glCaps == nullptr || glCaps->hasCopyBuffer)
    {
        unbind(kGLBufferCopyRead);
        unbind(kGLBufferCopyWrite);
    }
    if (m_Caps == nullptr || m_Caps->HasShaderCaps(kShaderRequireCompute))
        unbind(kGLBufferDispatchIndirect);
    if (glCaps == nullptr || glCaps->hasIndirectDraw)
        unbind(kGLBufferDrawIndirect);
    auto unbindPoints = [&](int32_t target, GLuint* slots, int count) {
        for (int i = 0; i < count; ++i)
            if (slots[i] == buffer)
            {
                slots[i] = 0;
                gl.glBindBufferBase(kBufferTargets[target], GLuint(i), 0);
            }
    };
    // The whole tables are searched rather than the driver's limits. Slots beyond a limit hold no
    // real buffer name and therefore cannot match.
    unbindPoints(kGLBufferUniform, m_UniformBindings, 64);
    unbindPoints(kGLBufferTransformFeedback, m_TransformFeedbackBindings, 4);
    unbindPoints(kGLBufferShaderStorage, m_StorageBindings, 24);
    unbindPoints(kGLBufferAtomicCounter, m_AtomicCounterBindings, 8);
    gl.glDeleteBuffers(1, &buffer);
    buffer = kDeletedGLName;
}

// Each kind of target has its own table, and the counts here must match the table sizes because
// they are the only bound on the write below. Targets without numbered points are ignored.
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
    // Name 0 means the default framebuffer in any context, so two handles with name 0 match even
    // when their context ids differ.
    const bool same = cached == framebuffer || (cached.name == 0 && framebuffer.name == 0);
    if (m_CacheEnabled && same)
        return;
    const GLenum target = kind == 0 ? m_Translation->drawFramebufferTarget : m_Translation->readFramebufferTarget;
    // Binding GL_FRAMEBUFFER replaces both the draw and the read binding, so both records have to
    // change. Updating just one would let a later bind of the other kind be skipped wrongly.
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

void CallLayerGLES::EnableVertexAttrib(int32_t location)
{
    if (location < 0 || location >= kGLMaxVertexAttributes)
        return;
    // One bit per location, which limits kGLMaxVertexAttributes to 32.
    const uint32_t bit = 1u << location;
    if (m_CacheEnabled && (m_EnabledAttribMask & bit) != 0)
        return;
    m_EnabledAttribMask |= bit;
    gl.glEnableVertexAttribArray(GLuint(location));
}

void CallLayerGLES::DisableVertexAttrib(int32_t location)
{
    if (location < 0 || location >= kGLMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << location;
    if (m_CacheEnabled && (m_EnabledAttribMask & bit) == 0)
        return;
    m_EnabledAttribMask &= ~bit;
    m_Attributes[location] = kUnknownAttribute;
    gl.glDisableVertexAttribArray(GLuint(location));
}

// A stride of 0 means that the mesh has no such stream. The first such request disables the array,
// sends a constant and records the request; an identical second one finds the array already
// disabled and returns at the record check.
void CallLayerGLES::SetVertexAttrib(int32_t location, GLuint buffer, int32_t format, int32_t components, uint32_t stride, uint32_t offset)
{
    if (location < 0 || location >= kGLMaxVertexAttributes)
        return;
    if (stride == 0)
        DisableVertexAttrib(location);
    else
        EnableVertexAttrib(location);
    const GLVertexAttributeRecord request = {buffer, uint16_t(format), uint16_t(components), stride, offset};
    if (m_CacheEnabled && m_Attributes[location] == request)
        return;
    m_Attributes[location] = request;
    // glVertexAttribPointer takes the buffer from the current GL_ARRAY_BUFFER binding, so this
    // bind has to come before it.
    BindBuffer(kGLBufferArray, buffer);
    if (stride == 0)
    {
        // A channel the stream lacks reads a constant: what a missing normal, colour or texture
        // coordinate should default to, told apart by the channel's format and offset.
        static const GLfloat kNormal[4] = {0, 0, -1, 0};
        static const GLfloat kTangent[4] = {1, 0, 0, -1};
        static const GLfloat kAt4[4] = {1, 0, 0, 0};
        static const GLfloat kAt8[4] = {1, 1, 1, 1};
        static const GLfloat kAt0[4] = {0, 0, 0, 1};
        static const GLfloat kZero[4] = {0, 0, 0, 0};
        // For format 0, offset 0 picks the normal and any other offset the tangent. Other formats
        // go by offset alone: format 2 at offset 8 gets 1, 1, 1, 1, and an offset such as 12 gets
        // all zeroes.
        const GLfloat* value = format == 0 ? (offset == 0 ? kNormal : kTangent)
            : offset == 4 ? kAt4 : offset == 8 ? kAt8 : offset == 0 ? kAt0 : kZero;
        gl.glVertexAttrib4fv(GLuint(location), value);
        return;
    }
    // A format outside the table's 13 rows is read as plain floats.
    const GLVertexFormatRow row = format >= 0 && format < 13 ? m_Translation->vertexFormats[format] : GLVertexFormatRow{GL_FLOAT, 0};
    // With a buffer bound, GL reads this pointer argument as a byte offset into it.
    const void* pointer = reinterpret_cast<const void*>(uintptr_t(offset));
    // Flag 1 keeps integers as integers in the shader. Without it values become floats, and flag 2
    // also scales them, so that an unsigned byte of 255 arrives as 1.0.
    if ((row.flags & 1) != 0 && gl.glVertexAttribIPointer != nullptr)
        gl.glVertexAttribIPointer(GLuint(location), components, row.type, GLsizei(stride), pointer);
    else
        gl.glVertexAttribPointer(GLuint(location), components, row.type, (row.flags & 2) != 0 ? GL_TRUE : GL_FALSE,
            GLsizei(stride), pointer);
}

// Vertex array objects are not shared between contexts, so the handle carries the id of the one
// that made it. Without driver support the name is 0, which DeleteVertexArray and IsVertexArray
// treat as no object.
ContextBoundName CallLayerGLES::CreateVertexArray()
{
    GLuint name = 0;
    if (gl.glGenVertexArrays != nullptr)
        gl.glGenVertexArrays(1, &name);
    return ContextBoundName{name, m_ContextId};
}

void CallLayerGLES::DeleteVertexArray(ContextBoundName& vertexArray)
{
    if (vertexArray.name != 0 && vertexArray.name != kDeletedGLName && gl.glDeleteVertexArrays != nullptr)
    {
        // Deleting the bound object would make GL fall back to vertex array 0 while the record
        // still named the old one. Binding the default first keeps the two in step.
        if (m_VertexArray == vertexArray)
            BindVertexArray(m_DefaultVertexArray);
        // Another context's name would delete this context's object of that number.
        const GLuint name = vertexArray.contextId == m_ContextId ? vertexArray.name : kDeletedGLName;
        // For a foreign handle the name is kDeletedGLName, and GL silently ignores names that are
        // not in use.
        gl.glDeleteVertexArrays(1, &name);
    }
    vertexArray = ContextBoundName{0, kDeletedGLName};
}

// GL reports a generated name as a vertex array only after its first bind, so a handle fresh from
// CreateVertexArray still gives false.
bool CallLayerGLES::IsVertexArray(const ContextBoundName& vertexArray) const
{
    return vertexArray.name != 0 && vertexArray.contextId == m_ContextId && gl.glIsVertexArray != nullptr &&
        gl.glIsVertexArray(vertexArray.name) != GL_FALSE;
}

ContextBoundName CallLayerGLES::CreateQuery()
{
    GLuint name = 0;
    if (gl.glGenQueries != nullptr)
        gl.glGenQueries(1, &name);
    return ContextBoundName{name, m_ContextId};
}

void CallLayerGLES::DeleteQuery(ContextBoundName& query)
{
    if (query.name != 0 && query.name != kDeletedGLName && gl.glDeleteQueries != nullptr)
    {
        // Query objects belong to one context as well, so a foreign name is swapped out here to
        // protect a local query with the same number.
        const GLuint name = query.contextId == m_ContextId ? query.name : kDeletedGLName;
        gl.glDeleteQueries(1, &name);
    }
    query = kUnboundContextName;
}

void CallLayerGLES::DrawArrays(int32_t topology, GLint first, GLsizei count, int32_t instances)
{
    const GLenum primitive = m_ProgramUsesPatches ? GL_PATCHES : GetGLPrimitive(topology);
    // One instance or fewer goes through the plain draw call, which exists on each level. Larger
    // counts need the instancing capability.
    const bool instanced = instances > 1 && m_Caps != nullptr && m_Caps->HasShaderCaps(kShaderRequireInstancing);
    if (instanced)
        gl.glDrawArraysInstanced(primitive, first, count, instances);
    else
        gl.glDrawArrays(primitive, first, count);
}

// Reads from the index buffer that is already bound; indexOffset is a byte offset into it. An
// indexSize of 4 selects 32-bit indices and any other value 16-bit ones.
void CallLayerGLES::DrawElements(int32_t topology, uintptr_t indexOffset, GLsizei count, int32_t instances, GLint baseVertex, int32_t indexSize)
{
    if (indexSize == 4 && (m_Caps == nullptr || !m_Caps->has32BitIndexBuffer))
    {
        ReportLogEntry("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call", 0, __FILE__, 455, kLogModeWarning);
        return;
    }
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const GLenum primitive = m_ProgramUsesPatches ? GL_PATCHES : GetGLPrimitive(topology);
    const bool instanced = instances > 1 && m_Caps != nullptr && m_Caps->HasShaderCaps(kShaderRequireInstancing);
    const void* indices = reinterpret_cast<const void*>(indexOffset);
    // The base vertex is added by GL to each index, so meshes packed into one vertex buffer can
    // keep indices that start at 0. A base of 0 needs no special entry point and takes the calls
    // below.
    if (baseVertex != 0 && m_Caps != nullptr && m_Caps->glCaps.hasBaseVertexDraw)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(primitive, count, type, indices, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(primitive, count, type, indices, baseVertex);
        return;
    }
    if (instanced)
        gl.glDrawElementsInstanced(primitive, count, type, indices, instances);
    else
        gl.glDrawElements(primitive, count, type, indices);
}

// The vertex and instance counts come from the arguments buffer, at the given byte offset, so the
// CPU never needs to know them.
void CallLayerGLES::DrawArraysIndirect(int32_t topology, GLuint arguments, uintptr_t offset)
{
    if (gl.glDrawArraysIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDrawIndirect, arguments);
    gl.glDrawArraysIndirect(GetGLPrimitive(topology), reinterpret_cast<const void*>(offset));
}

void CallLayerGLES::DrawElementsIndirect(int32_t topology, GLuint arguments, uintptr_t offset)
{
    if (gl.glDrawElementsIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDrawIndirect, arguments);
    // Indices are always read as 16-bit here, so the bound index buffer must hold that type.
    gl.glDrawElementsIndirect(GetGLPrimitive(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void CallLayerGLES::DrawWithTransformFeedback(int32_t topology, GLsizei count)
{
    if (gl.glBeginTransformFeedback == nullptr)
        return;
    // Captures the vertex output of exactly one draw. GL accepts only points, lines or triangles
    // as the capture primitive, so strip topologies do not work here, and the target buffers must
    // be bound through BindBufferBase beforehand.
    gl.glBeginTransformFeedback(GetGLPrimitive(topology));
    gl.glDrawArrays(m_ProgramUsesPatches ? GL_PATCHES : GetGLPrimitive(topology), 0, count);
    gl.glEndTransformFeedback();
}

void CallLayerGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    if (gl.glDispatchCompute != nullptr)
        gl.glDispatchCompute(x, y, z);
}

// The three group counts are read from the arguments buffer at the byte offset, which GL requires
// to be a multiple of 4.
void CallLayerGLES::DispatchComputeIndirect(GLuint arguments, uintptr_t offset)
{
    if (gl.glDispatchComputeIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDispatchIndirect, arguments);
    gl.glDispatchComputeIndirect(GLintptr(offset));
}
