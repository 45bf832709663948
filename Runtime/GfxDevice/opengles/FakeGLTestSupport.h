// Test support: a recording fake GL. Every entry point of the table has a stub that logs its name
// and arguments ("glBindTexture(3553, 5)"); queries answer from a script (version, renderer,
// extensions, limits, errors, framebuffer status), and names can be withheld or added to stand
// in for drivers that lack or offer them. Single-threaded, one process-wide instance.
#pragma once

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Stands in for a driver behind the lookup hook: code under test asks GetProcAddress for a name
// and calls what comes back as if it were real GL. Such functions carry no user pointer, so the
// stubs reach the script and the log through the one instance that Get returns. Hand-written stubs
// answer from the scripted fields or hand out names, while generated ones record the call and
// return zero. FakeGLContext resets and installs the fake, and FakeGLDeviceTest builds a whole
// device on top. Scripts that Init should see have to be filled in after Reset and before the
// layer or device is initialised.
class FakeGL
{
public:
    static FakeGL& Get()
    {
        static FakeGL instance;
        return instance;
    }

    // Scripted answers.
    std::string vendor = "Kavri Fake";
    std::string renderer = "Fake Renderer";
    std::string version = "4.5 (Core Profile) Fake";
    // Served three ways that have to agree: joined by spaces for GL_EXTENSIONS, one by one for
    // glGetStringi, and as the count for GL_NUM_EXTENSIONS.
    std::vector<std::string> extensions;
    // Answers of glGetIntegerv. A parameter without an entry reads as 0, and GL_NUM_EXTENSIONS is
    // not looked up here.
    std::map<GLenum, GLint> integers;
    // Each glGetError call takes one from the front. Once empty it answers GL_NO_ERROR, so a loop
    // that drains errors ends.
    std::deque<GLenum> errors;
    // Not used up by a query: every status check gets this answer, whichever framebuffer is bound.
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    // Answers of glGetInternalformativ and glGetTexParameteriv by parameter name.
    std::map<GLenum, GLint> internalFormatAnswers;
    // Keyed by parameter alone, so every texture and target gives the same answer. Missing entries
    // read as 0.
    std::map<GLenum, GLint> texParameterAnswers;
    // Names the fake does not export, and variant names it does (callable only when a stub of
    // the same calling form is given for them with exportAs).
    std::set<std::string> missing;
    // For a name in the entry point list this unlocks its recording stub. Any other name gets a
    // dummy address that may be compared with null but not called.
    std::set<std::string> extraNames;
    // Looked up before the built-in stubs, so an entry here can replace one of them as well. A
    // name in missing still wins.
    std::map<std::string, void*> exportAs;
    // An opaque value, never dereferenced here. It serves as the current context pointer and as
    // the context id in InitLayer.
    uintptr_t currentContext = 0x1000;
    // One counter serves all object kinds, so a texture and a framebuffer never share a number:
    // two textures and then a framebuffer get 1, 2 and 3.
    GLuint nextName = 1;
    // When false, calls are dropped from the log but still answer from the script.
    bool recording = true;
    // Buffer mapping hands out this memory; fences answer from syncAnswers, then defaultSyncAnswer.
    std::vector<unsigned char> mapped;
    // Used up from the front, one per glClientWaitSync.
    std::deque<GLenum> syncAnswers;
    // With this default a wait on a fence ends at once unless a test scripts otherwise.
    GLenum defaultSyncAnswer = GL_ALREADY_SIGNALED;
    // Fence handles are numbers cast to GLsync and are not dereferenced by the stubs.
    uintptr_t nextSync = 0x5000;

    // In call order. glGetError, glGetIntegerv and glGetStringi leave no entry, so polling does
    // not disturb counts or expectations.
    std::vector<std::string> log;

    // Replaces the scripted state and the log, which also ends the life of strings and mapped
    // memory handed out earlier. The installed hooks are held elsewhere and stay.
    void Reset()
    {
        *this = FakeGL();
    }
    // Sets the usual limits of a desktop 4.5 context and the version numbers.
    void ScriptDesktop(int major, int minor, const char* versionText)
    {
        // The text and the two integers are set separately, so callers must pass values that
        // agree. Other limits and extensions set earlier are kept.
        version = versionText;
        integers[GL_MAJOR_VERSION] = major;
        integers[GL_MINOR_VERSION] = minor;
        integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 32;
        integers[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = 16;
        integers[GL_MAX_TEXTURE_SIZE] = 16384;
        integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 16384;
        integers[GL_MAX_ARRAY_TEXTURE_LAYERS] = 2048;
        integers[GL_MAX_SAMPLES] = 8;
        integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
        integers[GL_MAX_RENDERBUFFER_SIZE] = 16384;
        integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 65536;
        integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 84;
        integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 4096;
        integers[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = 4;
        integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 32;
        integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 8;
        integers[GL_MAX_IMAGE_UNITS] = 8;
    }

    // The character after the name must be an opening bracket, so counting "glDrawBuffer" skips a
    // line such as "glDrawBuffers(2, ptr)".
    int Count(const char* name) const
    {
        const size_t length = std::strlen(name);
        int count = 0;
        for (const std::string& line : log)
            if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == '(')
                ++count;
        return count;
    }
    // Compares the whole line, arguments included. GLCallText builds such a line for integer
    // arguments.
    bool Logged(const std::string& line) const
    {
        for (const std::string& entry : log)
            if (entry == line)
                return true;
        return false;
    }
    int GLCallCount() const { return int(log.size()); }

    void Record(const char* name, std::string arguments)
    {
        if (recording)
            log.push_back(std::string(name) + "(" + arguments + ")");
    }

    static void* GetProcAddress(const char* name);
    static void* GetCurrentContext() { return reinterpret_cast<void*>(Get().currentContext); }

    // Installs the fake as the way names are found and as the window layer's current context.
    void Install()
    {
        SetGLProcAddressFunction(&FakeGL::GetProcAddress);
        // Static, because the pointer to it stays registered after this function returns.
        static const GLContextPlatformProvider kProvider = {nullptr, nullptr, &FakeGL::GetProcAddress, &FakeGL::GetCurrentContext, nullptr, nullptr};
        SetGLContextPlatformProvider(&kProvider);
    }
    void Uninstall()
    {
        SetGLProcAddressFunction(nullptr);
        SetGLContextPlatformProvider(nullptr);
    }
};

namespace fakegl
{
// Built from the same list as kStubs, so an index means the same entry point in both arrays.
inline constexpr const char* kNames[] = {
#define KAVRI_GL_ENTRY(name, type) #name,
#include "Runtime/GfxDevice/opengles/GLEntryPointList.h"
#undef KAVRI_GL_ENTRY
};
// Runs at compile time only. kStubs passes names taken from the list that fills kNames, so there
// the -1 result cannot occur.
consteval int IndexOf(std::string_view name)
{
    for (int i = 0; i < int(sizeof(kNames) / sizeof(kNames[0])); ++i)
        if (std::string_view(kNames[i]) == name)
            return i;
    return -1;
}

// Pointers become "ptr" or "null" so that log lines do not depend on addresses. Integers print as
// signed 64-bit values, so an all-ones GLuint64 shows as -1.
template <typename T>
void AppendArgument(std::string& text, T value)
{
    if (!text.empty())
        text += ", ";
    char buffer[64];
    if constexpr (std::is_pointer_v<T>)
        std::snprintf(buffer, sizeof(buffer), "%s", value != nullptr ? "ptr" : "null");
    else if constexpr (std::is_floating_point_v<T>)
        std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    else
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(value));
    text += buffer;
}

// Left undefined, so an entry whose type is not a plain GL function pointer fails to compile.
template <int Index, typename F>
struct Stub;
template <int Index, typename R, typename... A>
struct Stub<Index, R(APIENTRY*)(A...)>
{
    // Has exactly the signature of the entry point. The Index parameter gives entry points of
    // equal type separate functions, each knowing its own name.
    static R APIENTRY Call(A... arguments)
    {
        std::string text;
        (AppendArgument(text, arguments), ...);
        FakeGL::Get().Record(kNames[Index], text);
        // Returns 0, GL_FALSE or null. Output pointers are not written, so a caller's variable
        // keeps the value it had before the call.
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

inline const GLubyte* APIENTRY GetString(GLenum name)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glGetString", std::to_string(name));
    // Static so that the returned pointer outlives the call. The next GL_EXTENSIONS query rewrites
    // it.
    static std::string joined;
    switch (name)
    {
        case GL_VENDOR: return reinterpret_cast<const GLubyte*>(fake.vendor.c_str());
        case GL_RENDERER: return reinterpret_cast<const GLubyte*>(fake.renderer.c_str());
        case GL_VERSION: return reinterpret_cast<const GLubyte*>(fake.version.c_str());
        case GL_EXTENSIONS:
            joined.clear();
            for (const std::string& extension : fake.extensions)
                joined += (joined.empty() ? "" : " ") + extension;
            return reinterpret_cast<const GLubyte*>(joined.c_str());
        default: return nullptr;
    }
}
// An index past the end gives null instead of reading outside the vector.
inline const GLubyte* APIENTRY GetStringi(GLenum name, GLuint index)
{
    FakeGL& fake = FakeGL::Get();
    if (name != GL_EXTENSIONS || index >= fake.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(fake.extensions[index].c_str());
}
inline void APIENTRY GetIntegerv(GLenum name, GLint* value)
{
    FakeGL& fake = FakeGL::Get();
    // Taken from the list itself, so the count cannot drift from what glGetStringi serves.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = GLint(fake.extensions.size());
        return;
    }
    auto found = fake.integers.find(name);
    *value = found != fake.integers.end() ? found->second : 0;
}
inline GLenum APIENTRY GetError()
{
    FakeGL& fake = FakeGL::Get();
    if (fake.errors.empty())
        return GL_NO_ERROR;
    const GLenum error = fake.errors.front();
    fake.errors.pop_front();
    return error;
}
inline GLenum APIENTRY CheckFramebufferStatus(GLenum target)
{
    FakeGL::Get().Record("glCheckFramebufferStatus", std::to_string(target));
    return FakeGL::Get().framebufferStatus;
}
inline void APIENTRY GenNames(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = FakeGL::Get().nextName++;
}
// This stub and the four after it log just the count, as in "glGenFramebuffers(1)", and then write
// fresh names to the caller's array.
inline void APIENTRY GenFramebuffers(GLsizei count, GLuint* names) { FakeGL::Get().Record("glGenFramebuffers", std::to_string(count)); GenNames(count, names); }
inline void APIENTRY GenVertexArrays(GLsizei count, GLuint* names) { FakeGL::Get().Record("glGenVertexArrays", std::to_string(count)); GenNames(count, names); }
inline void APIENTRY GenBuffers(GLsizei count, GLuint* names) { FakeGL::Get().Record("glGenBuffers", std::to_string(count)); GenNames(count, names); }
inline void APIENTRY GenTextures(GLsizei count, GLuint* names) { FakeGL::Get().Record("glGenTextures", std::to_string(count)); GenNames(count, names); }
inline void APIENTRY GenRenderbuffers(GLsizei count, GLuint* names) { FakeGL::Get().Record("glGenRenderbuffers", std::to_string(count)); GenNames(count, names); }

inline void* APIENTRY MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glMapBufferRange", std::to_string(target) + ", " + std::to_string(offset) + ", " + std::to_string(length) + ", " + std::to_string(access));
    // The fill value makes bytes the caller did not write recognisable. Every mapping reuses this
    // one vector, so a pointer from an earlier mapping must not be used after the next.
    fake.mapped.assign(size_t(length), 0xCD);
    return fake.mapped.data();
}
inline GLboolean APIENTRY UnmapBuffer(GLenum target)
{
    // The mapped bytes are kept, so a test can inspect what was written after the unmap.
    FakeGL::Get().Record("glUnmapBuffer", std::to_string(target));
    return GL_TRUE;
}
inline GLsync APIENTRY FenceSync(GLenum condition, GLbitfield flags)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glFenceSync", std::to_string(condition) + ", " + std::to_string(flags));
    // The first handle after a reset is 0x5000, which the log of glClientWaitSync and glDeleteSync
    // shows as 20480.
    return reinterpret_cast<GLsync>(fake.nextSync++);
}
// Flags and timeout are neither honoured nor logged.
inline GLenum APIENTRY ClientWaitSync(GLsync sync, GLbitfield, GLuint64)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glClientWaitSync", std::to_string(reinterpret_cast<uintptr_t>(sync)));
    if (fake.syncAnswers.empty())
        return fake.defaultSyncAnswer;
    const GLenum answer = fake.syncAnswers.front();
    fake.syncAnswers.pop_front();
    return answer;
}
inline void APIENTRY VertexAttrib4fv(GLuint index, const GLfloat* v)
{
    // Logs the four floats in place of "ptr", for example "glVertexAttrib4fv(3, 1, 0, 0, 1)".
    std::string text = std::to_string(index);
    for (int i = 0; i < 4; ++i)
        fakegl::AppendArgument(text, v[i]);
    FakeGL::Get().Record("glVertexAttrib4fv", text);
}
inline void APIENTRY GetInternalformativ(GLenum target, GLenum internalFormat, GLenum name, GLsizei count, GLint* values)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glGetInternalformativ", std::to_string(target) + ", " + std::to_string(internalFormat) + ", " + std::to_string(name));
    auto found = fake.internalFormatAnswers.find(name);
    // Writes a single value however large count is, and nothing when count is zero.
    if (count > 0)
        values[0] = found != fake.internalFormatAnswers.end() ? found->second : 0;
}
inline void APIENTRY GetTexParameteriv(GLenum target, GLenum name, GLint* value)
{
    FakeGL& fake = FakeGL::Get();
    fake.Record("glGetTexParameteriv", std::to_string(target) + ", " + std::to_string(name));
    auto found = fake.texParameterAnswers.find(name);
    *value = found != fake.texParameterAnswers.end() ? found->second : 0;
}
inline void APIENTRY DeleteSync(GLsync sync) { FakeGL::Get().Record("glDeleteSync", std::to_string(reinterpret_cast<uintptr_t>(sync))); }

inline void* const kStubs[] = {
#define KAVRI_GL_ENTRY(name, type) reinterpret_cast<void*>(&Stub<IndexOf(#name), type>::Call),
#include "Runtime/GfxDevice/opengles/GLEntryPointList.h"
#undef KAVRI_GL_ENTRY
};
// A distinct address per extra variant name, never called.
inline char g_VariantAddresses[4096];
}

// The order of the tests is the priority: withheld names first, then exportAs, the hand-written
// stubs, the generated ones and last the dummy addresses.
inline void* FakeGL::GetProcAddress(const char* name)
{
    FakeGL& fake = Get();
    if (fake.missing.count(name) != 0)
        return nullptr;
    auto exported = fake.exportAs.find(name);
    if (exported != fake.exportAs.end())
        return exported->second;
    const std::string_view view(name);
    // Has to come before the search of kNames, whose generated stubs would record these calls
    // without giving the scripted answers.
    if (view == "glGetString") return reinterpret_cast<void*>(&fakegl::GetString);
    if (view == "glGetStringi") return reinterpret_cast<void*>(&fakegl::GetStringi);
    if (view == "glGetIntegerv") return reinterpret_cast<void*>(&fakegl::GetIntegerv);
    if (view == "glGetError") return reinterpret_cast<void*>(&fakegl::GetError);
    if (view == "glCheckFramebufferStatus") return reinterpret_cast<void*>(&fakegl::CheckFramebufferStatus);
    if (view == "glGenFramebuffers") return reinterpret_cast<void*>(&fakegl::GenFramebuffers);
    if (view == "glGenVertexArrays") return reinterpret_cast<void*>(&fakegl::GenVertexArrays);
    if (view == "glGenBuffers") return reinterpret_cast<void*>(&fakegl::GenBuffers);
    if (view == "glGenTextures") return reinterpret_cast<void*>(&fakegl::GenTextures);
    if (view == "glGenRenderbuffers") return reinterpret_cast<void*>(&fakegl::GenRenderbuffers);
    if (view == "glMapBufferRange") return reinterpret_cast<void*>(&fakegl::MapBufferRange);
    if (view == "glUnmapBuffer") return reinterpret_cast<void*>(&fakegl::UnmapBuffer);
    if (view == "glFenceSync") return reinterpret_cast<void*>(&fakegl::FenceSync);
    if (view == "glClientWaitSync") return reinterpret_cast<void*>(&fakegl::ClientWaitSync);
    if (view == "glDeleteSync") return reinterpret_cast<void*>(&fakegl::DeleteSync);
    if (view == "glVertexAttrib4fv") return reinterpret_cast<void*>(&fakegl::VertexAttrib4fv);
    if (view == "glGetInternalformativ") return reinterpret_cast<void*>(&fakegl::GetInternalformativ);
    if (view == "glGetTexParameteriv") return reinterpret_cast<void*>(&fakegl::GetTexParameteriv);
    // The index test relies on the list placing its unconditional entries first. The names spelled
    // out below are exported although they come later in the list.
    for (int i = 0; i < int(sizeof(fakegl::kNames) / sizeof(fakegl::kNames[0])); ++i)
        if (view == fakegl::kNames[i])
        {
            // Entries that only variants fill are not exported under their plain name unless asked.
            if (i >= kGLUnconditionalEntryPointCount && fake.extraNames.count(name) == 0 &&
                view != "glDebugMessageInsert" && view != "glTexBuffer" && view != "glTextureView" &&
                view != "glTexStorage2DMultisample" && view != "glDebugMessageControl" && view != "glDebugMessageCallback" &&
                view != "glObjectLabel" && view != "glGetObjectLabel" && view != "glPushDebugGroup" && view != "glPopDebugGroup")
                return nullptr;
            return fakegl::kStubs[i];
        }
    if (fake.extraNames.count(name) != 0)
    {
        // The position in the sorted set picks the byte, so with two names the second gets the
        // address one past the first. Adding a name can shift the addresses of those sorted after
        // it.
        size_t index = 0;
        for (const std::string& extra : fake.extraNames)
        {
            if (extra == name)
                break;
            ++index;
        }
        return &fakegl::g_VariantAddresses[index % sizeof(fakegl::g_VariantAddresses)];
    }
    return nullptr;
}

// Installs the fake, scripts a context and runs the call layer's Init and Reset on a fresh
// capability record, with the log cleared afterwards.
struct FakeGLContext
{
    // Wipes whatever was scripted before, so tests fill in the script after constructing this
    // object.
    FakeGLContext()
    {
        FakeGL::Get().Reset();
        FakeGL::Get().Install();
    }
    ~FakeGLContext() { FakeGL::Get().Uninstall(); }

    // On failure the log is kept, which shows how far Init got, and the layer is not reset.
    bool InitLayer(int32_t requestedLevel)
    {
        level = requestedLevel;
        if (!layer.Init(level, caps))
            return false;
        layer.Reset(ContextBoundName{0, FakeGL::Get().currentContext}, ContextBoundName{0, FakeGL::Get().currentContext});
        FakeGL::Get().log.clear();
        return true;
    }

    // Declared before the layer that receives it in Init, so it is destroyed after the layer.
    GraphicsCaps caps;
    CallLayerGLES layer;
    int32_t level = 0;
};

// The log line of a call with integer arguments: GLCallText("glViewport", {0, 0, 8, 8}).
inline std::string GLCallText(const char* name, std::initializer_list<long long> arguments)
{
    // Must match the format of Record and AppendArgument, including the comma and space. An empty
    // list gives "glFinish()" for glFinish.
    std::string text = std::string(name) + "(";
    bool first = true;
    for (long long a : arguments)
    {
        text += (first ? "" : ", ") + std::to_string(a);
        first = false;
    }
    return text + ")";
}

// A device on the fake GL: the fake stands in for the window layer too, with a master record it
// can make current.
class FakeGLDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context member has already reset the fake, so nothing leaks in from an earlier test.
        // ScriptContext runs afterwards and can override these limits.
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ScriptContext();
        // Static so that the lambdas below can reach it without a capture, which they need in
        // order to convert to plain function pointers.
        static GLContextRecord record = {nullptr, reinterpret_cast<void*>(FakeGL::Get().currentContext), 0};
        static const GLContextPlatformProvider kProvider = {
            [](void*, void*) { return true; }, [](void*) {}, &FakeGL::GetProcAddress, &FakeGL::GetCurrentContext,
            [](int32_t) { SetMasterContextRecord(&record); return true; }, [](void*) {}};
        // Replaces the provider that Install registered, which has no hooks for making a context
        // current.
        SetGLContextPlatformProvider(&kProvider);
        SetGLProcAddressFunction(&FakeGL::GetProcAddress);
        device = KAVRI_NEW(GfxDeviceGLES, kMemGfxDevice)(kMemGfxDevice);
        ASSERT_TRUE(device->Init(kGLContextLevelCore45));
        FakeGL::Get().log.clear();
    }
    void TearDown() override
    {
        // The device is deleted while the fake is still installed, so its teardown can still find
        // GL functions. This also runs when the assertion in SetUp fails.
        SetMasterContextRecord(nullptr);
        KAVRI_DELETE(device, kMemGfxDevice);
        SetCurrentContextRecord(nullptr);
        FakeGL::Get().Uninstall();
    }
    // Extensions, missing names and the like, before the device is made.
    virtual void ScriptContext() {}
    FakeGLContext context;
    GfxDeviceGLES* device = nullptr;
};
