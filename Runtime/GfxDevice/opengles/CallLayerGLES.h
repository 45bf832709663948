// CallLayerGLES (also GLApi): the one object through which the OpenGL device calls GL. It holds
// the entry-point table, a cache of the GL state it has set itself, and the translation tables;
// state calls reach the driver only when they change something, unless caching is off (until the
// first Reset completes and during every Reset).
#pragma once

#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GLEnumTranslation.h"
#include "Runtime/Threads/ThreadId.h"

#include <cstdint>

struct GraphicsCaps;

// The context handle's value for "no context".
inline constexpr uintptr_t kNoGLContext = 0xDEADDEAD;
// The GL name of an object that was never made, or was deleted.
inline constexpr GLuint kDeletedGLName = 0xFFFFFFFFu;

// A GL object that contexts do not share (framebuffers, vertex arrays, queries).
struct ContextBoundName
{
    GLuint name;
    uintptr_t contextId;

    bool operator==(const ContextBoundName& other) const { return name == other.name && contextId == other.contextId; }
    bool operator!=(const ContextBoundName& other) const { return !(*this == other); }
};
inline constexpr ContextBoundName kUnboundContextName = {kDeletedGLName, kNoGLContext};

enum EnableCapGLES : int32_t
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapDepthClamp,
    kGLCapCount
};

enum BufferTargetGLES : int32_t
{
    kGLBufferElementArray = 0,
    kGLBufferArray,
    kGLBufferCopyWrite,
    kGLBufferCopyRead,
    kGLBufferDispatchIndirect,
    kGLBufferDrawIndirect,
    kGLBufferUniform,
    kGLBufferTransformFeedback,
    kGLBufferShaderStorage,
    kGLBufferAtomicCounter,
    kGLBufferTargetCount
};
GLenum GetGLBufferTarget(int32_t target);
GLenum GetGLEnableCap(int32_t cap);

// The engine's stencil description as the layer reads it.
struct GLStencilDescription
{
    bool enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t frontCompare, frontPass, frontFail, frontDepthFail;
    uint8_t backCompare, backPass, backFail, backDepthFail;

    bool operator==(const GLStencilDescription& other) const;
};

// What the layer last sent for one attribute location.
struct GLVertexAttributeRecord
{
    GLuint buffer;
    uint16_t format;
    uint16_t components;
    uint32_t stride;
    uint32_t offset;

    bool operator==(const GLVertexAttributeRecord& o) const
    {
        return buffer == o.buffer && format == o.format && components == o.components && stride == o.stride && offset == o.offset;
    }
};

// Engine topologies: 0 triangles, 1 triangle strip, 2 quads (no GL primitive), 3 lines, 4 line
// strip, 5 points.
GLenum GetGLPrimitive(int32_t topology);

inline constexpr int kGLMaxTextureUnits = 32;
inline constexpr int kGLMaxVertexAttributes = 15;

// The GL context current on the calling thread as the window layer reports it, kNoGLContext when
// none is.
uintptr_t GetCurrentGLContextHandle();

class CallLayerGLES
{
public:
    CallLayerGLES();
    ~CallLayerGLES();
    CallLayerGLES(const CallLayerGLES&) = delete;
    CallLayerGLES& operator=(const CallLayerGLES&) = delete;

    // Loads the entry points for the level, checks the ones the level needs (false, with a log
    // line, when one is missing), detects the capabilities (which may lower the level) and fills
    // the translation tables and the format support of the capability record.
    bool Init(int32_t& level, GraphicsCaps& caps);
    bool Init(int32_t& level);
    // Sends the whole default GL state and makes the cache match it.
    void Reset(const ContextBoundName& defaultFramebuffer, const ContextBoundName& defaultVertexArray);

    GLint GetInteger(GLenum name) const;
    const char* GetString(int index) const; // 0 vendor, 1 renderer, 2 version
    bool HasExtension(const char* name) const;
    uintptr_t GetContextId() const { return m_ContextId; }
    bool IsCurrentContext() const;
    void SetContextId(uintptr_t id);
    void Submit(int mode);
    int32_t GetContextLevel() const { return m_Level; }
    bool IsCacheEnabled() const { return m_CacheEnabled; }
    // Turns the redundancy test off and on (benchmarks and diagnostics; Reset turns it on).
    void SetCacheEnabled(bool enabled) { m_CacheEnabled = enabled; }
    const GLEnumTranslation& GetTranslation() const { return *m_Translation; }
    const GraphicsCaps& GetCaps() const { return *m_Caps; }
    bool IsInitialized() const { return m_Caps != nullptr; }

    void Clear(GLbitfield bits, const float color[4], bool alphaOnly, float depth, int32_t stencil);
    void SetObjectLabel(int32_t kind, GLuint name, const char* text);
    void GetObjectLabel(int32_t kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text);

    void Enable(int32_t cap);
    void Disable(int32_t cap);
    bool IsEnabled(int32_t cap) const { return (m_EnabledCaps & (1u << cap)) != 0; }
    void SetCullMode(int32_t mode);
    int32_t GetCullMode() const { return m_CullMode; }
    void SetPolygonModeLine(bool line);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int32_t count);
    void SetStencilState(const GLStencilDescription* description, int32_t reference);
    // The stencil state was changed outside SetStencilState (a clear's write mask).
    void ForgetStencilState() { m_HasStencilState = false; }
    void UseProgram(GLuint program, bool usesPatches);
    GLuint GetProgram() const { return m_Program; }
    void SetActiveUnit(int32_t unit);
    void BindTexture(int32_t unit, GLuint name, GLenum target);
    void BindTextureOnActiveUnit(GLuint name, GLenum target);
    void BindSampler(int32_t unit, GLuint sampler);
    void BindBuffer(int32_t target, GLuint buffer);
    void BindArrayBuffer(GLuint buffer) { BindBuffer(kGLBufferArray, buffer); }
    void BindElementArrayBuffer(GLuint buffer) { BindBuffer(kGLBufferElementArray, buffer); }
    void BindBufferBase(int32_t target, int32_t binding, GLuint buffer);

    // Buffer objects. Creation, uploads, mapping and clearing bind to the upload target: the
    // requested one on drivers that want buffers bound by their own target, else the caps' default.
    int32_t GetUploadTarget(int32_t target) const;
    GLuint CreateBuffer(int32_t target, GLsizeiptr size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, int32_t target, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    bool UnmapBuffer(GLuint buffer, int32_t target);
    void FlushMappedBufferRange(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length);
    // Zeroes the range (mapped where the driver can map, else through a zero upload).
    void ClearBuffer(GLuint buffer, int32_t target, GLintptr offset, GLsizeiptr length);
    void CopyBuffer(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size);
    void BindBufferForTarget(int32_t target, GLuint buffer);
    void UnbindBufferForTarget(int32_t target);
    // Unbinds the buffer from every binding point that holds it, deletes it and sets it to -1;
    // 0 and -1 are left alone.
    void DeleteBuffer(GLuint& buffer);
    // Vertex input. Stride 0 disables the location and gives it a constant value chosen by format
    // and offset; pointers are sent again only when one of the record's fields changes.
    void SetVertexAttrib(int32_t location, GLuint buffer, int32_t format, int32_t components, uint32_t stride, uint32_t offset);
    void EnableVertexAttrib(int32_t location);
    void DisableVertexAttrib(int32_t location);
    uint32_t GetEnabledAttribMask() const { return m_EnabledAttribMask; }
    const GLVertexAttributeRecord& GetVertexAttrib(int32_t location) const { return m_Attributes[location]; }
    ContextBoundName CreateVertexArray();
    void DeleteVertexArray(ContextBoundName& vertexArray);
    bool IsVertexArray(const ContextBoundName& vertexArray) const;
    ContextBoundName CreateQuery();
    void DeleteQuery(ContextBoundName& query);

    // Draws. Several instances only where the caps report instancing; a base vertex only where
    // base-vertex draws exist; a program with tessellation draws patches.
    void DrawArrays(int32_t topology, GLint first, GLsizei count, int32_t instances);
    void DrawElements(int32_t topology, uintptr_t indexOffset, GLsizei count, int32_t instances, GLint baseVertex, int32_t indexSize);
    void DrawArraysIndirect(int32_t topology, GLuint arguments, uintptr_t offset);
    void DrawElementsIndirect(int32_t topology, GLuint arguments, uintptr_t offset);
    void DrawWithTransformFeedback(int32_t topology, GLsizei count);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint arguments, uintptr_t offset);

    // Whether the element-array binding changed since the last call (vertex input is set up again).
    bool ConsumeElementArrayChanged()
    {
        const bool changed = m_ElementArrayChanged;
        m_ElementArrayChanged = false;
        return changed;
    }
    void BindFramebuffer(int kind, const ContextBoundName& framebuffer);
    // A framebuffer of the layer's own for probing what a texture name can be attached as, made on
    // first use.
    ContextBoundName GetProbeFramebuffer();
    ContextBoundName GetBoundFramebuffer(int kind) const { return kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer; }
    void BindVertexArray(const ContextBoundName& vertexArray);
    ContextBoundName GetBoundVertexArray() const { return m_VertexArray; }
    GLuint GetBoundBuffer(int32_t target) const { return m_Buffers[target]; }
    GLuint GetBoundTexture(int32_t unit) const { return m_TextureNames[unit]; }
    GLenum GetBoundTextureTarget(int32_t unit) const { return m_TextureTargets[unit]; }
    int32_t GetActiveUnit() const { return m_ActiveUnit; }

    // Every GL call goes through these entries.
    GLEntryPoints gl;

private:
    GLuint PassName(const ContextBoundName& handle) const;

    GLEnumTranslation* m_Translation;
    const GraphicsCaps* m_Caps;
    int32_t m_Level;
    GLuint m_Program;
    bool m_ProgramUsesPatches;
    ContextBoundName m_DrawFramebuffer;
    ContextBoundName m_ReadFramebuffer;
    ContextBoundName m_ProbeFramebuffer;
    GLuint m_Buffers[6];
    GLuint m_UniformBindings[64];
    GLuint m_TransformFeedbackBindings[4];
    GLuint m_StorageBindings[24];
    GLuint m_AtomicCounterBindings[8];
    ContextBoundName m_VertexArray;
    GLVertexAttributeRecord m_Attributes[kGLMaxVertexAttributes];
    ContextBoundName m_DefaultVertexArray;
    uint32_t m_EnabledAttribMask;
    bool m_ElementArrayChanged;
    int32_t m_CullMode;
    int32_t m_PatchVertices;
    // A copy, so that a description freed and another made at the same address is still told apart.
    GLStencilDescription m_StencilState;
    bool m_HasStencilState;
    int32_t m_StencilRef;
    uint32_t m_EnabledCaps;
    bool m_Wireframe;
    uint32_t m_ClipDistanceMask;
    int32_t m_ActiveUnit;
    GLuint m_TextureNames[kGLMaxTextureUnits];
    GLenum m_TextureTargets[kGLMaxTextureUnits];
    GLuint m_Samplers[kGLMaxTextureUnits];
    uintptr_t m_ContextId;
    ThreadId m_OwnerThread;
    bool m_CacheEnabled;
};
using GLApi = CallLayerGLES;

// The layer in use, set by Init (for code without a device at hand).
CallLayerGLES* GetCurrentCallLayer();
