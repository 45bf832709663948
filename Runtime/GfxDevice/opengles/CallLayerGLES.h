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

struct GLVertexAttributeRecord
{
    GLuint buffer;
    GLint size;
    GLenum type;
    GLboolean normalized;
    GLsizei stride;
    const void* pointer;
};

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
    void BindFramebuffer(int kind, const ContextBoundName& framebuffer);
    ContextBoundName GetBoundFramebuffer(int kind) const { return kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer; }
    void BindVertexArray(const ContextBoundName& vertexArray);
    ContextBoundName GetBoundVertexArray() const { return m_VertexArray; }
    GLuint GetBoundBuffer(int32_t target) const { return m_Buffers[target]; }
    GLuint GetBoundTexture(int32_t unit) const { return m_TextureNames[unit]; }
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
