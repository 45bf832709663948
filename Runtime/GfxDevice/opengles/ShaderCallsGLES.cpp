// Shader and program wrappers of the call layer.
#include "Runtime/GfxDevice/opengles/ShaderCallsGLES.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <iterator>

namespace
{
// Wraps the GL calls that turn source text into shaders and linked programs, and looks up what a
// sampler type reads. Compiling and linking only issue the GL call; the matching check then reads
// the status, reports the log on failure, deletes the object and writes this all-ones value into
// the caller's variable. Attaching, detaching and deleting skip both that value and zero, so a
// name that failed or was already deleted can be passed on without a GL call.
constexpr GLuint kNoName = 0xFFFFFFFFu;

struct SamplerDimension
{
    GLenum type;
    int32_t dimension;
};
// Sorted by type.
constexpr SamplerDimension kSamplerDimensions[] = {
    {GL_SAMPLER_2D, 2},
    {GL_SAMPLER_3D, 3},
    {GL_SAMPLER_CUBE, 4},
    {GL_SAMPLER_2D_SHADOW, 2},
    {0x8D66 /* GL_SAMPLER_EXTERNAL_OES */, 2},
    {GL_SAMPLER_2D_ARRAY, 5},
    {GL_SAMPLER_BUFFER, 7},
    {GL_SAMPLER_2D_ARRAY_SHADOW, 5},
    {GL_SAMPLER_CUBE_SHADOW, 4},
    {GL_INT_SAMPLER_2D, 2},
    {GL_INT_SAMPLER_3D, 3},
    {GL_INT_SAMPLER_CUBE, 4},
    {GL_INT_SAMPLER_2D_ARRAY, 5},
    {GL_INT_SAMPLER_BUFFER, 7},
    {GL_UNSIGNED_INT_SAMPLER_2D, 2},
    {GL_UNSIGNED_INT_SAMPLER_3D, 3},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
    {GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, 5},
    {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
    {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW, 6},
    {GL_INT_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
};

// A kind outside the listed stages also ends up as a compute shader, so callers must pass a valid
// kind.
GLenum GetShaderType(int32_t kind)
{
    switch (kind)
    {
        case kGLShaderVertex: return GL_VERTEX_SHADER;
        case kGLShaderTessControl: return GL_TESS_CONTROL_SHADER;
        case kGLShaderTessEvaluation: return GL_TESS_EVALUATION_SHADER;
        case kGLShaderGeometry: return GL_GEOMETRY_SHADER;
        case kGLShaderFragment: return GL_FRAGMENT_SHADER;
        default: return GL_COMPUTE_SHADER;
    }
}

// The object's info log, empty when the driver gives none.
template <typename GetValue, typename GetLog>
dynamic_array<char> ReadInfoLog(GLuint name, GetValue getValue, GetLog getLog)
{
    // Starts at zero, so a query that writes nothing reads as an empty log.
    GLint length = 0;
    getValue(name, GL_INFO_LOG_LENGTH, &length);
    // The extra zeroed character means there is always an element 0 to test, even for a length of
    // zero or below.
    dynamic_array<char> text(size_t(std::max(length, 0)) + 1, char(0), kMemTempAlloc);
    if (length > 0)
    {
        GLsizei written = 0;
        getLog(name, length, &written, text.data());
        // The reported count is clamped before it is used as an index: with a length of 20 the
        // buffer has 21 characters, and a count of 25 still terminates at index 20.
        text[size_t(std::clamp<GLsizei>(written, 0, length))] = 0;
    }
    return text;
}
}

GLuint CompileShader(CallLayerGLES& api, int32_t kind, const char* source)
{
    const GLuint shader = api.gl.glCreateShader(GetShaderType(kind));
    // With no length array GL reads up to the terminating zero, so the source must be a
    // zero-terminated string.
    api.gl.glShaderSource(shader, 1, &source, nullptr);
    api.gl.glCompileShader(shader);
    return shader;
}

bool CheckShaderCompiled(CallLayerGLES& api, GLuint* shader, int32_t instanceID)
{
    GLint status = GL_FALSE;
    api.gl.glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    const dynamic_array<char> text = ReadInfoLog(*shader, api.gl.glGetShaderiv, api.gl.glGetShaderInfoLog);
    if (text[0] != 0)
    {
        PrintConsoleString(text.data());
        PrintConsoleString("\n");
    }
    else
        ErrorStringObject("GLSL compilation failed, no infolog provided", instanceID);
    // The log has to be read before this, since the shader's name is given up here.
    api.gl.glDeleteShader(*shader);
    *shader = kNoName;
    return false;
}

GLuint CreateProgramWithShaders(CallLayerGLES& api, GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment)
{
    const GLuint program = api.gl.glCreateProgram();
    // Absent stages are passed as zero, so a plain vertex and fragment program needs no function
    // of its own.
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0 && shader != kNoName)
            api.gl.glAttachShader(program, shader);
    return program;
}

void LinkProgram(CallLayerGLES& api, GLuint program) { api.gl.glLinkProgram(program); }

bool CheckProgramLinked(CallLayerGLES& api, GLuint* program)
{
    GLint status = GL_FALSE;
    api.gl.glGetProgramiv(*program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    const dynamic_array<char> text = ReadInfoLog(*program, api.gl.glGetProgramiv, api.gl.glGetProgramInfoLog);
    if (text[0] != 0)
        ErrorString(Format("-------- GLSL link error: %s\n\n", text.data()).c_str());
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    // Goes through the wrapper, which also unbinds a current program and overwrites the caller's
    // name.
    DeleteProgram(api, program);
    return false;
}

void DetachShaders(CallLayerGLES& api, GLuint program, const GLuint* shaders, int count)
{
    for (int i = 0; i < count; ++i)
        if (shaders[i] != 0 && shaders[i] != kNoName)
            api.gl.glDetachShader(program, shaders[i]);
}

void DeleteShader(CallLayerGLES& api, GLuint* shader)
{
    if (*shader != 0 && *shader != kNoName)
        api.gl.glDeleteShader(*shader);
    *shader = kNoName;
}

void DeleteProgram(CallLayerGLES& api, GLuint* program)
{
    if (*program == 0 || *program == kNoName)
        return;
    // GL keeps a deleted program alive while it is current. Unbinding it through the layer frees
    // it at once and keeps the tracked program in step with GL.
    if (api.GetProgram() == *program)
        api.UseProgram(0, false);
    api.gl.glDeleteProgram(*program);
    *program = kNoName;
}

int32_t GetSamplerDimension(GLenum type)
{
    // The binary search below is only valid on sorted entries, so an entry added in the wrong
    // place stops the build.
    static_assert(std::is_sorted(std::begin(kSamplerDimensions), std::end(kSamplerDimensions),
                      [](const SamplerDimension& a, const SamplerDimension& b) { return a.type < b.type; }),
        "sampler table is sorted");
    const SamplerDimension* found = std::lower_bound(std::begin(kSamplerDimensions), std::end(kSamplerDimensions), type,
        [](const SamplerDimension& entry, GLenum value) { return entry.type < value; });
    // The search gives the first entry not below the type, which may be the end or a larger type,
    // so both are ruled out before the dimension is read.
    return found != std::end(kSamplerDimensions) && found->type == type ? found->dimension : -1;
}

bool IsMultisampleSampler(GLenum type) { return type == GL_SAMPLER_2D_MULTISAMPLE; }
