// A GLSL program text split into its stages by ExtractShaderStageSource compiles and links with a
// real driver (llvmpipe through SDL's offscreen video driver, no engine device), and the active
// uniforms the driver reports are interpreted by the uniform-name functions.
#include "Runtime/Shaders/GLSLUtilities.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
    // No GL header is included, so the few GL types used here are declared by hand. They must keep
    // the widths the driver expects, because arguments and out pointers go straight to its
    // functions.
    typedef unsigned int GLuint;
    typedef int GLint;
    typedef int GLsizei;
    typedef unsigned int GLenum;
    typedef char GLchar;

    // These must equal the values OpenGL assigns to the names, as they reach the driver unchanged.
    const GLenum kVertexShader = 0x8B31, kFragmentShader = 0x8B30, kCompileStatus = 0x8B81, kLinkStatus = 0x8B82,
                 kActiveUniforms = 0x8B86;

    // Entry points filled by SetUp through Load. Each signature has to match the GL function it is
    // loaded for: Load casts the address with reinterpret_cast, so the compiler notices no
    // mismatch.
    struct GLFunctions
    {
        GLuint (*createShader)(GLenum);
        void (*shaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
        void (*compileShader)(GLuint);
        void (*getShaderiv)(GLuint, GLenum, GLint*);
        void (*getShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
        GLuint (*createProgram)();
        void (*attachShader)(GLuint, GLuint);
        void (*linkProgram)(GLuint);
        void (*getProgramiv)(GLuint, GLenum, GLint*);
        void (*getActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
        void (*deleteShader)(GLuint);
        void (*deleteProgram)(GLuint);
    };

    // Deduces the pointer type from the member it fills and reports a null address as false, which
    // lets SetUp chain the loads with &&. A context has to be current before addresses are asked
    // for.
    template<typename T>
    bool Load(T& function, const char* name)
    {
        function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
        return function != nullptr;
    }

    // Gives each test its own hidden window and OpenGL 3.3 core context. A machine that cannot
    // provide them skips the test instead of failing it.
    class OffscreenGL : public testing::Test
    {
    protected:
        // The order matters: driver hint, SDL_Init, context attributes, window, context, function
        // addresses.
        void SetUp() override
        {
            // SDL reads this hint while it starts the video subsystem, so setting it after
            // SDL_Init would have no effect on the driver chosen.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
            // The attributes apply to windows and contexts created afterwards, so they come before
            // SDL_CreateWindow.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            m_Window = SDL_CreateWindow("glsl", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            m_Context = m_Window != nullptr ? SDL_GL_CreateContext(m_Window) : nullptr;
            // Covers both failures, since a null window leaves the context null too. GTEST_SKIP
            // returns from SetUp and the test body does not run.
            if (m_Context == nullptr)
                GTEST_SKIP() << "no OpenGL 3.3 context from the offscreen driver: " << SDL_GetError();
            // The chain stops at the first missing function; the assertion then keeps the test
            // body from calling a null pointer.
            bool loaded = Load(gl.createShader, "glCreateShader") && Load(gl.shaderSource, "glShaderSource") &&
                Load(gl.compileShader, "glCompileShader") && Load(gl.getShaderiv, "glGetShaderiv") &&
                Load(gl.getShaderInfoLog, "glGetShaderInfoLog") && Load(gl.createProgram, "glCreateProgram") &&
                Load(gl.attachShader, "glAttachShader") && Load(gl.linkProgram, "glLinkProgram") &&
                Load(gl.getProgramiv, "glGetProgramiv") && Load(gl.getActiveUniform, "glGetActiveUniform") &&
                Load(gl.deleteShader, "glDeleteShader") && Load(gl.deleteProgram, "glDeleteProgram");
            ASSERT_TRUE(loaded);
        }
        // Runs after a skipped SetUp as well, so either member may still be null. The context goes
        // before the window it was made for.
        void TearDown() override
        {
            if (m_Context != nullptr)
                SDL_GL_DeleteContext(m_Context);
            if (m_Window != nullptr)
                SDL_DestroyWindow(m_Window);
            SDL_Quit();
        }

        // Returns the shader even when compilation failed, with the failure recorded by EXPECT_EQ;
        // an ASSERT cannot be used in a function that returns a value. The caller deletes the
        // shader.
        GLuint Compile(GLenum kind, const std::string& source)
        {
            GLuint shader = gl.createShader(kind);
            const GLchar* text = source.c_str();
            // A null length array tells GL that the string ends at its terminator. GL copies the
            // text during the call, so source need not outlive it.
            gl.shaderSource(shader, 1, &text, nullptr);
            gl.compileShader(shader);
            GLint ok = 0;
            gl.getShaderiv(shader, kCompileStatus, &ok);
            char log[1024] = {};
            gl.getShaderInfoLog(shader, sizeof(log), nullptr, log);
            EXPECT_EQ(1, ok) << log << "\n" << source;
            return shader;
        }

        GLFunctions gl = {};

    private:
        SDL_Window* m_Window = nullptr;
        SDL_GLContext m_Context = nullptr;
    };

    // The uniforms stand outside both sections and so belong to the common code. Each stage reads
    // some of them, as a driver may drop a uniform that nothing uses. The empty SOME_OPTION block
    // puts a nested "#endif" inside the VERTEX section, which would end too early if nesting were
    // not counted.
    const char kProgram[] =
        "#version 330\n"
        "uniform vec4 _Color;\n"
        "struct Light { vec4 position; vec4 color; };\n"
        "uniform Light lights[2];\n"
        "uniform vec4 colors[4];\n"
        "#ifdef VERTEX\n"
        "layout(location = 0) in vec4 in_POSITION0;\n"
        "#ifdef SOME_OPTION\n"
        "#endif\n"
        "void main() { gl_Position = in_POSITION0 + lights[1].position + colors[3]; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out vec4 outColor;\n"
        "void main() { outColor = _Color * lights[0].color + colors[0]; }\n"
        "#endif\n";
}

TEST_F(OffscreenGL, SplitStagesCompileAndTheirUniformNamesParse)
{
    EngineString common;
    // The second call works on the first one's remainder, so rest ends up without either section
    // and can be put before both stages.
    EngineString vertex = ExtractShaderStageSource(EngineString("VERTEX"), EngineString(kProgram), &common);
    EngineString rest;
    EngineString fragment = ExtractShaderStageSource(EngineString("FRAGMENT"), common, &rest);
    ASSERT_FALSE(vertex.empty());
    ASSERT_FALSE(fragment.empty());
    // The common code keeps the version line first; each stage follows it.
    EXPECT_EQ(0u, std::string(rest.c_str()).find("#version 330\n"));
    EXPECT_EQ(std::string::npos, std::string(rest.c_str()).find("main"));
    // "#version" has to come before other code, hence common text first. The section's own
    // "#ifdef" line is gone, so no VERTEX or FRAGMENT macro needs defining.
    GLuint vs = Compile(kVertexShader, std::string(rest.c_str()) + vertex.c_str());
    GLuint fs = Compile(kFragmentShader, std::string(rest.c_str()) + fragment.c_str());
    GLuint program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    GLint linked = 0;
    gl.getProgramiv(program, kLinkStatus, &linked);
    ASSERT_EQ(1, linked);

    GLint count = 0;
    gl.getProgramiv(program, kActiveUniforms, &count);
    std::set<std::string> structMembers, arrays, plain;
    for (GLint i = 0; i < count; ++i)
    {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.getActiveUniform(program, GLuint(i), sizeof(name), &length, &size, &type, name);
        EngineString structName, memberName, error;
        int index = -1;
        // The struct test goes first: "lights[1].position" neither ends with "[0]" nor has a size
        // above 1, so it would otherwise land in plain.
        if (ParseStructUniformName(name, &structName, &memberName, &index, &error))
        {
            EXPECT_TRUE(error.empty()) << name << ": " << error.c_str();
            EXPECT_STREQ("lights", structName.c_str()) << name;
            EXPECT_TRUE(index == 0 || index == 1) << name;
            structMembers.insert(std::string(memberName.c_str()) + "@" + std::to_string(index));
        }
        else if (IsArrayUniformName(name, length, size, nullptr))
            arrays.insert(name);
        else
            plain.insert(name);
    }
    // Looks just for the two members the shaders read, because drivers may differ on whether they
    // report the unread ones, such as "lights[0].position".
    EXPECT_TRUE(structMembers.count("position@1")) << structMembers.size();
    EXPECT_TRUE(structMembers.count("color@0")) << structMembers.size();
    // An array of a basic type is reported once, under its first element's name, so "colors[0]"
    // stands for all four.
    EXPECT_EQ(std::set<std::string>{"colors[0]"}, arrays);
    EXPECT_EQ(std::set<std::string>{"_Color"}, plain);
    gl.deleteProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
}
