// Loading the GL entry points by name.
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/Utilities/CommandLine.h"

#include <cstring>

namespace
{
// The rows come from the same list that declares the members of GLEntryPoints, so row order and
// member order agree. The macro turns the member name into the string that is looked up, so a
// member must be spelled exactly like the GL function. LoadGLEntryPoints counts on the first 205
// rows being the unconditional ones, so an entry added to the list has to go on the right side of
// that border.
const GLEntryPointInfo kInfos[] = {
#define KAVRI_GL_ENTRY(name, type) {#name, offsetof(GLEntryPoints, name)},
#include "Runtime/GfxDevice/opengles/GLEntryPointList.h"
#undef KAVRI_GL_ENTRY
};
// This counts the rows and the next check counts the pointers in the struct. A change to the list
// needs both numbers changed, and possibly the unconditional count as well.
static_assert(sizeof(kInfos) / sizeof(kInfos[0]) == 225, "the table has 225 entries");
static_assert(kGLEntryPointCount == 225, "every entry is one function pointer");

// Shared by every lookup. Changing it affects later loads and leaves tables that are already
// filled as they are.
GLProcAddressFunction s_ProcAddress = nullptr;

void* Lookup(const char* name)
{
    // The set function replaces the window layer completely: when it returns null for a name, the
    // platform lookup is not tried.
    if (s_ProcAddress != nullptr)
        return s_ProcAddress(name);
    // Without a function of its own the window layer's lookup serves.
    const GLContextPlatformProvider& platform = GetGLContextPlatformProvider();
    // With no lookup at all the result is null, which the loader handles like a name the driver
    // does not have.
    return platform.getProcAddress != nullptr ? platform.getProcAddress(name) : nullptr;
}

// T is deduced from the table member, so one helper serves every function type. The bits are
// copied with memcpy because a plain cast between object and function pointers is not guaranteed
// by the language.
template <typename T>
void Store(T& entry, void* function)
{
    static_assert(sizeof(T) == sizeof(void*), "function pointers are pointer-sized");
    std::memcpy(&entry, &function, sizeof(void*));
}

// Looks the name up while the entry is still empty and stores only what was found.
template <typename T>
bool TryFill(T& entry, const char* name)
{
    // An entry that is already filled counts as success without a lookup. This is what makes the
    // order of TryFill calls a priority order: the first name found stays, and later variants
    // change nothing.
    if (entry != nullptr)
        return true;
    void* function = Lookup(name);
    // On failure the entry stays null, so the next variant name can still fill it.
    if (function == nullptr)
        return false;
    Store(entry, function);
    return true;
}

// Entries every level needs: the ES 2.0 core.
const char* const kRequiredAll[] = {
    "glActiveTexture", "glAttachShader", "glBindAttribLocation", "glBindBuffer", "glBindFramebuffer",
    "glBindRenderbuffer", "glBindTexture", "glBlendEquationSeparate", "glBlendFuncSeparate", "glBufferData",
    "glBufferSubData", "glCheckFramebufferStatus", "glClear", "glClearColor", "glClearStencil", "glColorMask",
    "glCompileShader", "glCreateProgram", "glCreateShader", "glCullFace", "glDeleteBuffers", "glDeleteFramebuffers",
    "glDeleteProgram", "glDeleteRenderbuffers", "glDeleteShader", "glDeleteTextures", "glDepthFunc", "glDepthMask",
    "glDetachShader", "glDisable", "glDisableVertexAttribArray", "glDrawArrays", "glDrawElements", "glEnable",
    "glEnableVertexAttribArray", "glFinish", "glFlush", "glFramebufferRenderbuffer", "glFramebufferTexture2D",
    "glFrontFace", "glGenBuffers", "glGenerateMipmap", "glGenFramebuffers", "glGenRenderbuffers", "glGenTextures",
    "glGetActiveAttrib", "glGetActiveUniform", "glGetAttribLocation", "glGetError", "glGetIntegerv", "glGetProgramiv",
    "glGetProgramInfoLog", "glGetShaderiv", "glGetShaderInfoLog", "glGetString", "glGetUniformLocation",
    "glLinkProgram", "glPixelStorei", "glPolygonOffset", "glReadPixels", "glRenderbufferStorage", "glScissor",
    "glShaderSource", "glStencilFuncSeparate", "glStencilMask", "glStencilOpSeparate", "glTexImage2D",
    "glTexParameteri", "glTexSubImage2D", "glUniform1i", "glUniform4fv", "glUniformMatrix4fv", "glUseProgram",
    "glVertexAttribPointer", "glViewport",
};
// ES 3.0 and every desktop level.
const char* const kRequiredES3[] = {
    "glBindVertexArray", "glDeleteVertexArrays", "glGenVertexArrays", "glBlitFramebuffer",
    "glRenderbufferStorageMultisample", "glGetStringi", "glMapBufferRange", "glUnmapBuffer",
    "glFlushMappedBufferRange", "glDrawArraysInstanced", "glDrawElementsInstanced", "glCopyBufferSubData",
    "glDrawBuffers", "glReadBuffer", "glFramebufferTextureLayer", "glBindBufferBase", "glUniformBlockBinding",
    "glGetUniformBlockIndex", "glVertexAttribIPointer", "glTexImage3D", "glTexSubImage3D", "glGenSamplers",
    "glDeleteSamplers", "glBindSampler", "glSamplerParameteri", "glFenceSync", "glClientWaitSync", "glDeleteSync",
    "glGenQueries", "glDeleteQueries", "glBeginQuery", "glEndQuery",
};
// Every desktop level (3.2 core).
const char* const kRequiredDesktop[] = {
    "glDrawBuffer", "glPolygonMode", "glClearDepth", "glTexImage2DMultisample", "glDrawElementsBaseVertex",
    "glDrawElementsInstancedBaseVertex", "glFramebufferTexture",
};

// Walks the list in order and returns the first name whose entry is null. The result points at a
// string literal, so the caller may keep it.
template <size_t N>
const char* FirstMissing(const GLEntryPoints& table, const char* const (&names)[N])
{
    for (const char* name : names)
    {
        const GLEntryPointInfo* info = FindGLEntryPointInfo(name);
        // A name that is not in the table counts as missing too, so a misspelt name in a required
        // list makes every level that uses the list fail.
        if (info == nullptr || GetGLEntryPoint(table, *info) == nullptr)
            return name;
    }
    return nullptr;
}
}

// The caller gets no length; kGLEntryPointCount is the number of rows.
const GLEntryPointInfo* GetGLEntryPointInfos() { return kInfos; }

// A linear, case-sensitive search over all rows. The name must not be null, since strcmp reads it
// at once.
const GLEntryPointInfo* FindGLEntryPointInfo(const char* name)
{
    for (const GLEntryPointInfo& info : kInfos)
        if (std::strcmp(info.name, name) == 0)
            return &info;
    return nullptr;
}

void* GetGLEntryPoint(const GLEntryPoints& table, const GLEntryPointInfo& info)
{
    void* function = nullptr;
    // The offset is in bytes, hence the char pointer. The info must be a row of this table's own
    // list, or the read lands outside a member. A null result means the entry was not filled.
    std::memcpy(&function, reinterpret_cast<const char*>(&table) + info.offset, sizeof(void*));
    return function;
}

// Has to be called before LoadGLEntryPoints to have an effect on that load. Passing null goes back
// to the window layer's lookup.
void SetGLProcAddressFunction(GLProcAddressFunction function) { s_ProcAddress = function; }
GLProcAddressFunction GetGLProcAddressFunction() { return s_ProcAddress; }

bool HasGLExtension(const GLEntryPoints& table, int32_t level, const char* name)
{
    // An empty name is refused up front because strstr finds an empty string at the start of any
    // text.
    if (name == nullptr || name[0] == '\0' || HasCommandLineFlag("no-extensions"))
        return false;
    const size_t length = std::strlen(name);
    // ES 2.0 has no indexed extension query, so its single space-separated string is searched
    // instead.
    if (level == kGLContextLevelES20)
    {
        if (table.glGetString == nullptr)
            return false;
        const char* extensions = reinterpret_cast<const char*>(table.glGetString(GL_EXTENSIONS));
        if (extensions == nullptr)
            return false;
        // A whole name only: a name that is the start of a longer one ("GL_EXT_sRGB" in
        // "GL_EXT_sRGB_write_control") or the tail of one does not count.
        for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
        {
            // The start test comes first, so at[-1] is not read when the match is at the beginning
            // of the string. For "GL_EXT_sRGB" in "GL_EXT_sRGB_write_control GL_EXT_sRGB", the
            // first hit is followed by '_' and rejected; the search goes on one character later,
            // and the second hit has a space before it and the terminator after it, so the answer
            // is true.
            const bool startsWord = at == extensions || at[-1] == ' ';
            // strstr matched length characters, so this index is at most the terminator and stays
            // inside the string.
            const char after = at[length];
            if (startsWord && (after == ' ' || after == '\0'))
                return true;
        }
        return false;
    }
    if (table.glGetIntegerv == nullptr || table.glGetStringi == nullptr)
        return false;
    // Starting from zero means a query that writes nothing leads to no loop passes and the answer
    // false.
    GLint count = 0;
    table.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        // Nothing is cached: each question walks the driver's list again until a match, so this
        // belongs in loading code and not in a per-frame path.
        const char* extension = reinterpret_cast<const char*>(table.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Needs a current context, because the extension questions call into GL. Phase 1 writes just the
// first 205 entries; the others keep what the caller's table held, and TryFill takes any non-null
// value as filled, so those entries must be null on entry.
void LoadGLEntryPoints(GLEntryPoints& table, int32_t level)
{
    // Phase 1: each unconditional name into its own entry, found or not.
    for (int i = 0; i < kGLUnconditionalEntryPointCount; ++i)
    {
        void* function = Lookup(kInfos[i].name);
        // Null is stored as well, so loading again clears a pointer that the new context does not
        // offer.
        std::memcpy(reinterpret_cast<char*>(&table) + kInfos[i].offset, &function, sizeof(void*));
    }
    // Usable only after phase 1, since HasGLExtension calls glGetString, glGetIntegerv and
    // glGetStringi through this same table.
    auto ext = [&](const char* name) { return HasGLExtension(table, level, name); };

    if (ext("GL_ARB_draw_buffers_blend"))
    {
        TryFill(table.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        TryFill(table.glBlendEquationi, "glBlendEquationiARB");
        TryFill(table.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    // The EXT multisampled renderbuffer storage wins over the core one where both exist.
    if (void* function = Lookup("glRenderbufferStorageMultisampleEXT"))
        Store(table.glRenderbufferStorageMultisample, function);
    // These variants are tried by name alone, with no extension question. For the renderbuffer
    // storage the order is EXT, which overwrites, then the core name from an earlier step, then
    // IMG, APPLE and NV. For the multisampled texture attachment, EXT comes before IMG.
    TryFill(table.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    TryFill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    TryFill(table.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    TryFill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    TryFill(table.glResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE");
    TryFill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    // The debug functions carry the KHR suffix on ES and no suffix on desktop. A level of none
    // gets neither set from here.
    if (IsGLContextLevelES(level))
    {
        TryFill(table.glDebugMessageControl, "glDebugMessageControlKHR");
        TryFill(table.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        TryFill(table.glDebugMessageInsert, "glDebugMessageInsertKHR");
        TryFill(table.glObjectLabel, "glObjectLabelKHR");
        TryFill(table.glGetObjectLabel, "glGetObjectLabelKHR");
        TryFill(table.glPushDebugGroup, "glPushDebugGroupKHR");
        TryFill(table.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else if (IsGLContextLevelDesktop(level))
    {
        TryFill(table.glDebugMessageControl, "glDebugMessageControl");
        TryFill(table.glDebugMessageCallback, "glDebugMessageCallback");
        TryFill(table.glDebugMessageInsert, "glDebugMessageInsert");
        TryFill(table.glObjectLabel, "glObjectLabel");
        TryFill(table.glGetObjectLabel, "glGetObjectLabel");
        TryFill(table.glPushDebugGroup, "glPushDebugGroup");
        TryFill(table.glPopDebugGroup, "glPopDebugGroup");
    }
    TryFill(table.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    TryFill(table.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    TryFill(table.glLabelObjectEXT, "glLabelObjectEXT");
    TryFill(table.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    // Fills the query functions from the EXT names where the core names were not found.
    TryFill(table.glGenQueries, "glGenQueriesEXT");
    TryFill(table.glDeleteQueries, "glDeleteQueriesEXT");
    TryFill(table.glBeginQuery, "glBeginQueryEXT");
    TryFill(table.glEndQuery, "glEndQueryEXT");
    // TryFill is also true for an entry that was filled before, so the NV name is looked up only
    // when the core and EXT names both failed.
    if (!TryFill(table.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT"))
        TryFill(table.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    const bool es31 = level == kGLContextLevelES31 || level == kGLContextLevelES31AEP;
    if (es31)
        TryFill(table.glTexBuffer, "glTexBufferEXT");
    // Levels 10 to 12, where texture views are part of core. Every other level needs one of the
    // extensions below, and the ARB one uses the unsuffixed name.
    if (level >= kGLContextLevelCore43 && level <= kGLContextLevelCore45)
    {
        TryFill(table.glTexBuffer, "glTexBuffer");
        TryFill(table.glTextureView, "glTextureView");
    }
    else
    {
        if (ext("GL_ARB_texture_view"))
            TryFill(table.glTextureView, "glTextureView");
        else if (ext("GL_OES_texture_view"))
            TryFill(table.glTextureView, "glTextureViewOES");
        else if (ext("GL_EXT_texture_view"))
            TryFill(table.glTextureView, "glTextureViewEXT");
    }
    if (ext("GL_OES_texture_3D"))
    {
        TryFill(table.glTexImage3D, "glTexImage3DOES");
        TryFill(table.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (ext("GL_OES_vertex_array_object"))
    {
        TryFill(table.glBindVertexArray, "glBindVertexArrayOES");
        TryFill(table.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        TryFill(table.glGenVertexArrays, "glGenVertexArraysOES");
    }
    // The choice depends on which extension is reported, not on which name is found: if EXT is
    // reported but its function is not found, NV is not tried. The other else-if pairs below work
    // the same way.
    if (ext("GL_EXT_draw_buffers"))
        TryFill(table.glDrawBuffers, "glDrawBuffersEXT");
    else if (ext("GL_NV_draw_buffers"))
        TryFill(table.glDrawBuffers, "glDrawBuffersNV");
    if (ext("GL_NV_read_buffer"))
        TryFill(table.glReadBuffer, "glReadBufferNV");
    if (ext("GL_NV_framebuffer_blit"))
        TryFill(table.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard function takes the same three parameters as glInvalidateFramebuffer, so it can
    // sit in that entry and callers need no second path.
    if (ext("GL_EXT_discard_framebuffer"))
        TryFill(table.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (ext("GL_EXT_map_buffer_range"))
    {
        TryFill(table.glMapBufferRange, "glMapBufferRangeEXT");
        TryFill(table.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // The unmap function is looked for under its OES name first and under the EXT name when
        // that fails.
        if (!TryFill(table.glUnmapBuffer, "glUnmapBufferOES"))
            TryFill(table.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (ext("GL_OES_get_program_binary"))
    {
        TryFill(table.glGetProgramBinary, "glGetProgramBinaryOES");
        TryFill(table.glProgramBinary, "glProgramBinaryOES");
    }
    if (ext("GL_OES_copy_image"))
        TryFill(table.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (ext("GL_EXT_copy_image"))
        TryFill(table.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (ext("GL_OES_tessellation_shader"))
        TryFill(table.glPatchParameteri, "glPatchParameteriOES");
    else if (ext("GL_EXT_tessellation_shader"))
        TryFill(table.glPatchParameteri, "glPatchParameteriEXT");
    if (ext("GL_OES_draw_elements_base_vertex"))
    {
        TryFill(table.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        TryFill(table.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (ext("GL_EXT_draw_elements_base_vertex"))
    {
        TryFill(table.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        TryFill(table.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (ext("GL_ARB_sparse_texture"))
        TryFill(table.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (ext("GL_EXT_sparse_texture"))
        TryFill(table.glTexPageCommitment, "glTexPageCommitmentEXT");
    if (ext("GL_EXT_texture_storage"))
    {
        TryFill(table.glTexStorage2D, "glTexStorage2DEXT");
        TryFill(table.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (ext("GL_KHR_blend_equation_advanced"))
        TryFill(table.glBlendBarrier, "glBlendBarrierKHR");
    else if (ext("GL_NV_blend_equation_advanced"))
        TryFill(table.glBlendBarrier, "glBlendBarrierNV");
    // Levels 2 to 4 only. The multisampled form is asked for inside this block, so it also
    // requires the plain multiview extension.
    if (level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP && ext("GL_OVR_multiview"))
    {
        TryFill(table.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (ext("GL_OVR_multiview_multisampled_render_to_texture"))
            TryFill(table.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    TryFill(table.glTexStorage2DMultisample, "glTexStorage2DMultisample");
}

// The lists are checked from the widest to the narrowest, so the name returned for a poor driver
// is usually a basic one. The table must have been loaded for the same level, or variants may be
// absent.
const char* FindMissingRequiredGLEntryPoint(const GLEntryPoints& table, int32_t level)
{
    if (const char* missing = FirstMissing(table, kRequiredAll))
        return missing;
    // Desktop levels are numbered above the ES ones, so this comparison takes in 2 to 12 and
    // desktop contexts must pass the ES 3.0 list too.
    if (level >= kGLContextLevelES30)
        if (const char* missing = FirstMissing(table, kRequiredES3))
            return missing;
    if (IsGLContextLevelDesktop(level))
        if (const char* missing = FirstMissing(table, kRequiredDesktop))
            return missing;
    // Depth clearing is checked apart from the shared list because ES takes a float through
    // glClearDepthf, while the desktop list asks for glClearDepth.
    if (level == kGLContextLevelES20 || IsGLContextLevelES(level))
        if (table.glClearDepthf == nullptr)
            return "glClearDepthf";
    return nullptr;
}
