// The OpenGL device's context records and its small GL state operations.
#include "Runtime/GfxDevice/GLContextRecords.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Keeps the master and current context records, the context level and a copy of the platform
// callbacks in file statics, and issues a few GL calls through functions found by those callbacks.
// A provider has to be installed first: the GL operations go through GetEntryPoints, which looks
// the functions up on first use and caches them until the provider changes or ForgetGLEntryPoints
// runs. The record setters only store pointers; making a context current is the separate job of
// ActivateContextRecord, which leaves the stored current record alone.
struct GLVersionRow
{
    int32_t level;
    GLVersion version;
};
// Row order matters to the reverse lookup, which takes the first match: level 4 gives ES 3.1, and
// ES 3.1 gives back level 3.
constexpr GLVersionRow kGLVersions[] = {
    {1, {2, 0, true}}, {2, {3, 0, true}}, {3, {3, 1, true}}, {4, {3, 1, true}},
    {5, {3, 2, false}}, {6, {3, 3, false}}, {7, {4, 0, false}}, {8, {4, 1, false}},
    {9, {4, 2, false}}, {10, {4, 3, false}}, {11, {4, 4, false}}, {12, {4, 5, false}},
};

// DestroyMasterContextRecord frees this record under kMemGfxDevice, so it must have been allocated
// with that label.
GLContextRecord* s_MasterRecord = nullptr;
// May point to the same record as the master.
GLContextRecord* s_CurrentRecord = nullptr;
int32_t s_ContextLevel = 0;
GLContextPlatformProvider s_Platform = {};

// The entry points the window layer needs, looked up once. The window system may unload its GL
// library when its last GL window goes: it forgets them then (ForgetGLEntryPoints).
typedef void (*GLBindFramebufferFunction)(uint32_t target, uint32_t framebuffer);
typedef void (*GLClearColorFunction)(float r, float g, float b, float a);
typedef void (*GLClearDepthFunction)(double depth);
typedef void (*GLClearStencilFunction)(int32_t stencil);
typedef void (*GLClearFunction)(uint32_t bits);
typedef void (*GLBlitFramebufferFunction)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t);
typedef void (*GLGetIntegervFunction)(uint32_t name, int32_t* value);
typedef void (*GLReadPixelsFunction)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format, uint32_t type, void* data);
typedef const unsigned char* (*GLGetStringFunction)(uint32_t name);

struct GLEntryPoints
{
    // Set after one lookup pass whatever it found, so a null pointer below can also mean that the
    // name was not found.
    bool loaded;
    GLBindFramebufferFunction bindFramebuffer;
    GLClearColorFunction clearColor;
    GLClearDepthFunction clearDepth;
    GLClearStencilFunction clearStencil;
    GLClearFunction clear;
    GLBlitFramebufferFunction blitFramebuffer;
    GLGetIntegervFunction getIntegerv;
    GLReadPixelsFunction readPixels;
    GLGetStringFunction getString;
};
GLEntryPoints s_GL = {};

constexpr uint32_t kGLFramebuffer = 0x8D40;
constexpr uint32_t kGLReadFramebuffer = 0x8CA8;
constexpr uint32_t kGLDrawFramebuffer = 0x8CA9;
constexpr uint32_t kGLReadFramebufferBinding = 0x8CAA;
constexpr uint32_t kGLDrawFramebufferBinding = 0x8CA6;
constexpr uint32_t kGLLinear = 0x2601;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLVersionName = 0x1F02;

// Calls getProcAddress unchecked; GetEntryPoints has tested it before coming here.
template <typename T>
T Find(const char* name)
{
    return reinterpret_cast<T>(s_Platform.getProcAddress(name));
}

// Null means only that no lookup callback is installed. A non-null result can still hold null
// functions, so callers test each one they use.
const GLEntryPoints* GetEntryPoints()
{
    if (s_Platform.getProcAddress == nullptr)
        return nullptr;
    if (!s_GL.loaded)
    {
        s_GL.bindFramebuffer = Find<GLBindFramebufferFunction>("glBindFramebuffer");
        s_GL.clearColor = Find<GLClearColorFunction>("glClearColor");
        s_GL.clearDepth = Find<GLClearDepthFunction>("glClearDepth");
        s_GL.clearStencil = Find<GLClearStencilFunction>("glClearStencil");
        s_GL.clear = Find<GLClearFunction>("glClear");
        s_GL.blitFramebuffer = Find<GLBlitFramebufferFunction>("glBlitFramebuffer");
        s_GL.getIntegerv = Find<GLGetIntegervFunction>("glGetIntegerv");
        s_GL.readPixels = Find<GLReadPixelsFunction>("glReadPixels");
        s_GL.getString = Find<GLGetStringFunction>("glGetString");
        s_GL.loaded = true;
    }
    return &s_GL;
}
}

GLVersion GetGLVersionForLevel(int32_t level)
{
    for (const GLVersionRow& row : kGLVersions)
    {
        if (row.level == level)
            return row.version;
    }
    return GLVersion{0, 0, false};
}

// The ES flag is part of the key: core 3.2 gives 5, while ES 3.2 has no row and gives 0.
int32_t GetLevelForGLVersion(int32_t major, int32_t minor, bool es)
{
    // The ES table holds 3.1 twice; the plain level comes first.
    for (const GLVersionRow& row : kGLVersions)
    {
        if (row.version.major == major && row.version.minor == minor && row.version.es == es)
            return row.level;
    }
    return 0;
}

void SetMasterContextRecord(GLContextRecord* record) { s_MasterRecord = record; }
GLContextRecord* GetMasterContextRecordIfAny() { return s_MasterRecord; }
bool HasMasterContextRecord() { return s_MasterRecord != nullptr; }
void SetCurrentContextRecord(GLContextRecord* record) { s_CurrentRecord = record; }
GLContextRecord* GetCurrentContextRecord() { return s_CurrentRecord; }
void SetContextLevel(int32_t level) { s_ContextLevel = level; }
int32_t GetContextLevel() { return s_ContextLevel; }

void SetGLContextPlatformProvider(const GLContextPlatformProvider* provider)
{
    // The struct is copied, so the caller's need not outlive the call; null leaves every callback
    // null.
    s_Platform = provider != nullptr ? *provider : GLContextPlatformProvider{};
    // The cached functions came from the previous provider's lookup and must be found again
    // through the new one.
    s_GL = GLEntryPoints{};
}

const GLContextPlatformProvider& GetGLContextPlatformProvider() { return s_Platform; }

void* GetCurrentGLContextFromPlatform()
{
    return s_Platform.getCurrentContext != nullptr ? s_Platform.getCurrentContext() : nullptr;
}

void ForgetGLEntryPoints()
{
    s_GL = GLEntryPoints{};
}

bool ActivateContextRecord(GLContextRecord* record, bool)
{
    // The order of the tests guards the call: the record is read only once it and the callback are
    // known to be non-null.
    if (record == nullptr || s_Platform.makeCurrent == nullptr || !s_Platform.makeCurrent(record->window, record->context))
    {
        PrintConsole("GLContext: failed to activate %p\n", static_cast<void*>(record));
        return false;
    }
    return true;
}

void GLBindDefaultFramebuffer()
{
    const GLEntryPoints* gl = GetEntryPoints();
    // This target binds framebuffer 0 for both reading and drawing.
    if (gl != nullptr && gl->bindFramebuffer != nullptr)
        gl->bindFramebuffer(kGLFramebuffer, 0);
}

void GLClear(uint32_t clearBits, const float color[4], float depth, int32_t stencil)
{
    const GLEntryPoints* gl = GetEntryPoints();
    // All four functions are checked before the first call, so a missing one leaves the context's
    // clear values unchanged.
    if (gl == nullptr || gl->clear == nullptr || gl->clearColor == nullptr || gl->clearDepth == nullptr || gl->clearStencil == nullptr)
        return;
    // glClear takes its values from context state, so they are set first; they stay set
    // afterwards.
    gl->clearColor(color[0], color[1], color[2], color[3]);
    gl->clearDepth(depth);
    gl->clearStencil(stencil);
    gl->clear(clearBits);
}

void GLBlitFramebuffer(uint32_t sourceFramebuffer, uint32_t destinationFramebuffer, const int32_t source[4], const int32_t destination[4])
{
    const GLEntryPoints* gl = GetEntryPoints();
    if (gl == nullptr || gl->blitFramebuffer == nullptr || gl->bindFramebuffer == nullptr || gl->getIntegerv == nullptr)
        return;
    // Saved separately because the read and draw bindings can differ, and both are replaced for
    // the copy.
    int32_t readBinding = 0;
    int32_t drawBinding = 0;
    gl->getIntegerv(kGLReadFramebufferBinding, &readBinding);
    gl->getIntegerv(kGLDrawFramebufferBinding, &drawBinding);
    gl->bindFramebuffer(kGLReadFramebuffer, sourceFramebuffer);
    gl->bindFramebuffer(kGLDrawFramebuffer, destinationFramebuffer);
    // Each rectangle is two corners, x0, y0, x1, y1, not an origin with a size. Only colour is
    // copied; GL does not allow linear filtering for depth or stencil blits.
    gl->blitFramebuffer(source[0], source[1], source[2], source[3], destination[0], destination[1], destination[2], destination[3], kGLColorBufferBit,
        kGLLinear);
    gl->bindFramebuffer(kGLReadFramebuffer, uint32_t(readBinding));
    gl->bindFramebuffer(kGLDrawFramebuffer, uint32_t(drawBinding));
}

bool GLReadPixel(int32_t x, int32_t y, uint8_t rgba[4])
{
    const GLEntryPoints* gl = GetEntryPoints();
    if (gl == nullptr || gl->readPixels == nullptr)
        return false;
    // One RGBA pixel of unsigned bytes fills exactly the four bytes of the array. GL counts y from
    // the bottom row.
    gl->readPixels(x, y, 1, 1, kGLRGBA, kGLUnsignedByte, rgba);
    return true;
}

const char* GLGetVersionString()
{
    const GLEntryPoints* gl = GetEntryPoints();
    if (gl == nullptr || gl->getString == nullptr)
        return "";
    // glGetString returns null on an error, which becomes the empty string so that callers always
    // get readable text.
    const unsigned char* text = gl->getString(kGLVersionName);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void PresentContextRecord(GLContextRecord* record)
{
    if (record != nullptr && s_Platform.swapWindow != nullptr)
        s_Platform.swapWindow(record->window);
}

void DestroyMasterContextRecord(void (*deleteContext)(void* context))
{
    if (s_MasterRecord == nullptr)
        return;
    // Releases the context from this thread before it is deleted; the window is still passed, with
    // a null context.
    if (s_Platform.makeCurrent != nullptr)
        s_Platform.makeCurrent(s_MasterRecord->window, nullptr);
    // With a null callback the context is not deleted, but the record is still freed below.
    if (deleteContext != nullptr)
        deleteContext(s_MasterRecord->context);
    // Must come before the free, or the current pointer would be left dangling when both name the
    // same record. A different current record is kept.
    if (s_CurrentRecord == s_MasterRecord)
        s_CurrentRecord = nullptr;
    KAVRI_FREE(kMemGfxDevice, s_MasterRecord);
    // Makes a repeated call return at the first test.
    s_MasterRecord = nullptr;
}
