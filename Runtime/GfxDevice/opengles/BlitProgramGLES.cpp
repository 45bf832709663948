// The built-in blit program of the OpenGL device.
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Generates the GLSL of a one-triangle texture copy, compiles it on first use and draws it with
// fixed render states. The holder looks up the backend device, lets Initialize build the program
// if there is none, and goes on to Blit or BlitRect, which both end in Draw. The options are baked
// into the fragment text, so changing one releases the program and the next blit builds another.
// Shaders, buffers and uniforms go through the call layer, the four render states through the
// device. The generated texts live in static strings shared by all callers.
const char* const kColorExpressions[4] = {"vec4(c.rgb, 1.0)", "c", "vec4(LinearToSRGB(c.rgb), 1.0)", "vec4(LinearToSRGB(c.rgb), c.a)"};
// Works per channel: step() picks the linear segment below 0.00313 and the power curve from there
// on. An input of 0.001 gives 0.01292, and 1.0 gives 1.055 - 0.055 = 1.0.
const char* const kLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
// DECLARE_FRAG_COLOR is left undefined here, so the #ifdef in the fragment text drops the output
// declaration and the built-in gl_FragColor is written instead.
const char* const kDefinesES2 =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefines =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
// The arguments are the version line and the defines, in that order, because GLSL accepts only
// comments and white space before #version. The uniform holds the offset in xy and the scale in
// zw.
const char* const kVertexFormat =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// The arguments are the version line, the defines, an optional helper function and the colour
// expression. The helper has to come before main, which calls it through the expression.
const char* const kFragmentFormat =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";

// x, y, u, v of one triangle over clip space [-1, 1]^2.
const float kTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kIndices[3] = {0, 1, 2};

// The range test relies on the ES 3.0 to ES 3.1 AEP levels being numbered without a desktop level
// among them; a level outside it, other than ES 2.0, gets the desktop line.
const char* VersionLine(int32_t level)
{
    if (level == kGLContextLevelES20)
        return "";
    return level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP ? "#version 300 es" : "#version 150";
}

// These own the characters the two getters return. Each getter overwrites only its own string, so
// Initialize could hold a vertex and a fragment text together.
EngineString s_VertexText;
EngineString s_FragmentText;

// Returns the shader name even after a failed compile; the caller learns of the failure from the
// text appended to log, and still has to delete the shader. The status starts as GL_TRUE, so a
// query that writes nothing counts as success. The info log is cut to 1023 characters and its
// terminator.
GLuint Compile(CallLayerGLES& layer, GLenum stage, const char* text, EngineString& log)
{
    const GLuint shader = layer.gl.glCreateShader(stage);
    layer.gl.glShaderSource(shader, 1, &text, nullptr);
    layer.gl.glCompileShader(shader);
    GLint status = GL_TRUE;
    layer.gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
    {
        char buffer[1024] = {};
        layer.gl.glGetShaderInfoLog(shader, GLsizei(sizeof(buffer)), nullptr, buffer);
        log += buffer;
    }
    return shader;
}
}

const char* GetBlitVertexShaderText(int32_t level)
{
    s_VertexText = Format(kVertexFormat, VersionLine(level), level == kGLContextLevelES20 ? kDefinesES2 : kDefines);
    return s_VertexText.c_str();
}

const char* GetBlitFragmentShaderText(int32_t level, int32_t alphaMode, int32_t convertToSRGB)
{
    // The two options are read differently: any nonzero alpha mode keeps alpha, but only a flag of
    // exactly 1 turns the conversion on.
    const int32_t alpha = alphaMode != 0 ? 1 : 0;
    const bool sRGB = convertToSRGB == 1;
    // The expression index is the alpha bit plus 2 for the conversion: alpha mode 1 with
    // conversion gives 3, the converted colour with its alpha kept. The helper function is
    // inserted in just the two cases whose expression calls it.
    s_FragmentText = Format(kFragmentFormat, VersionLine(level), level == kGLContextLevelES20 ? kDefinesES2 : kDefines,
        sRGB ? kLinearToSRGB : "", kColorExpressions[alpha + (sRGB ? 2 : 0)]);
    return s_FragmentText.c_str();
}

bool BlitProgramGLES::Initialize(GfxDevice& device, CallLayerGLES& layer, int32_t alphaMode, int32_t convertToSRGB)
{
    // An existing program is kept whatever options are passed in, which is why the holder releases
    // it when an option changes.
    if (program != 0)
        return true;
    const int32_t level = layer.GetContextLevel();
    EngineString log;
    const GLuint vertex = Compile(layer, GL_VERTEX_SHADER, GetBlitVertexShaderText(level), log);
    const GLuint fragment = Compile(layer, GL_FRAGMENT_SHADER, GetBlitFragmentShaderText(level, alphaMode, convertToSRGB), log);
    program = layer.gl.glCreateProgram();
    if (program != 0)
    {
        layer.gl.glAttachShader(program, vertex);
        layer.gl.glAttachShader(program, fragment);
        // Attribute locations take effect at link time, so this has to come before glLinkProgram.
        // Draw feeds its vertices to the same slot 0.
        layer.gl.glBindAttribLocation(program, 0, "vertex");
        layer.gl.glLinkProgram(program);
        GLint linked = GL_TRUE;
        layer.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            char buffer[1024] = {};
            layer.gl.glGetProgramInfoLog(program, GLsizei(sizeof(buffer)), nullptr, buffer);
            log += buffer;
        }
        // A shader that is still attached is only flagged by glDeleteShader and lives on with the
        // program, so both are detached before they are deleted.
        layer.gl.glDetachShader(program, vertex);
        layer.gl.glDetachShader(program, fragment);
    }
    layer.gl.glDeleteShader(vertex);
    layer.gl.glDeleteShader(fragment);
    // A blit that draws nothing would leave targets silently black: say so, once.
    if (!log.empty() && !failureReported)
    {
        failureReported = true;
        ErrorString(Format("OpenGL: the blit program failed to compile or link:\n%s", log.c_str()).c_str());
    }
    if (program != 0)
    {
        textureLocation = layer.gl.glGetUniformLocation(program, "tex");
        uvOffsetAndScaleLocation = layer.gl.glGetUniformLocation(program, "uvOffsetAndScale");
        vertexBuffer = layer.CreateBuffer(kGLBufferArray, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
        indexBuffer = layer.CreateBuffer(kGLBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }
    GfxDepthState depth = {};
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    GfxStencilState stencil = {};
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencil.stencilFuncFront = 8;
    stencil.stencilFuncBack = 8;
    GfxBlendState blend = {};
    for (RenderTargetBlendState& target : blend.renderTarget)
        target = RenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
    GfxRasterState raster = {0, 0.0f, 0.0f, 1};
    depthState = device.CreateDepthState(depth);
    stencilState = device.CreateStencilState(stencil);
    blendState = device.CreateBlendState(blend);
    rasterState = device.CreateRasterState(raster);
    return program != 0;
}

void BlitProgramGLES::Release(CallLayerGLES& layer)
{
    if (program != 0)
    {
        // Deleting the program in use would only flag it and leave the layer's record naming it,
        // so it is unbound first.
        if (layer.GetProgram() == program)
            layer.UseProgram(0, false);
        layer.gl.glDeleteProgram(program);
    }
    if (vertexBuffer != 0)
        layer.DeleteBuffer(vertexBuffer);
    if (indexBuffer != 0)
        layer.DeleteBuffer(indexBuffer);
    // Zeroing the record restores the condition Initialize tests for. The flag is carried across
    // so that a rebuild after an option change does not log the failure again. The memset also
    // means that this struct must stay plain data, without virtual methods or members that own
    // memory.
    const bool reported = failureReported;
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    failureReported = reported;
}

void BlitProgramGLES::Draw(GfxDevice& device, CallLayerGLES& layer, TextureID textureID, const float uvOffsetAndScale[4])
{
    const TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    if (program == 0 || record == nullptr)
        return;
    // Has to come before the glUniform calls below, which act on the program in use.
    layer.UseProgram(program, false);
    // The vertex text writes no gl_ClipDistance, so clip distances enabled by an earlier draw must
    // not stay on.
    layer.SetClipDistances(0);
    // A vertex is four floats, 16 bytes: position in xy, texture coordinate in zw. Across the
    // triangle u = (x + 1) / 2, so the visible span of -1 to 1 maps to 0 to 1 although the corners
    // reach 3 and 2.
    layer.SetVertexAttrib(0, vertexBuffer, 0, 4, 16, 0);
    layer.BindElementArrayBuffer(indexBuffer);
    layer.BindTexture(0, record->name, record->target);
    layer.gl.glUniform1i(textureLocation, 0);
    layer.gl.glUniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    // Setting all four states makes the blit independent of what earlier draws left. They are not
    // put back afterwards, so the next draw has to set its own.
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    layer.DrawElements(0, 0, 3, 1, 0, 2);
    layer.BindElementArrayBuffer(0);
}

void BlitProgramGLES::Blit(GfxDevice& device, CallLayerGLES& layer, TextureID textureID)
{
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, layer, textureID, whole);
}

void BlitProgramGLES::BlitRect(GfxDevice& device, CallLayerGLES& layer, int32_t sourceWidth, int32_t sourceHeight, TextureID textureID,
    int32_t sourceX, int32_t sourceY, int32_t sourceW, int32_t sourceH, int32_t destX, int32_t destY, int32_t destW, int32_t destH)
{
    // Both source sizes are divisors and must not be zero.
    const float invW = 1.0f / float(sourceWidth);
    const float invH = 1.0f / float(sourceHeight);
    // For a 200x100 source and the rectangle at 50, 25 of size 100x50 this gives {0.25, 0.25, 0.5,
    // 0.5}, so u runs from 0.25 to 0.75 across the viewport.
    const float uv[4] = {float(sourceX) * invW, float(sourceY) * invH, float(sourceW) * invW, float(sourceH) * invH};
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    // The triangle covers the whole viewport, so the viewport alone places the destination.
    // Scissoring is turned off because it could cut into that rectangle.
    device.SetViewport(RectInt{destX, destY, destW, destH});
    device.DisableScissor();
    Draw(device, layer, textureID, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void BlitProgramHolderGLES::SetAlphaMode(CallLayerGLES& layer, int32_t mode)
{
    // Raw values are compared, so going from 1 to 2 also rebuilds the program although both modes
    // produce the same text.
    if (mode == alphaMode)
        return;
    program.Release(layer);
    alphaMode = mode;
}

void BlitProgramHolderGLES::SetConvertToSRGB(CallLayerGLES& layer, int32_t convert)
{
    if (convert == convertToSRGB)
        return;
    program.Release(layer);
    convertToSRGB = convert;
}

void BlitProgramHolderGLES::Blit(CallLayerGLES& layer, TextureID textureID)
{
    GfxDevice* device = GetBackendGfxDevice();
    // Initialize runs on each blit: with a program in place it costs one comparison, and after a
    // release it rebuilds with the holder's present options.
    if (device != nullptr && program.Initialize(*device, layer, alphaMode, convertToSRGB))
        program.Blit(*device, layer, textureID);
}

void BlitProgramHolderGLES::BlitRect(CallLayerGLES& layer, int32_t sourceWidth, int32_t sourceHeight, TextureID textureID, int32_t sourceX,
    int32_t sourceY, int32_t sourceW, int32_t sourceH, int32_t destX, int32_t destY, int32_t destW, int32_t destH)
{
    GfxDevice* device = GetBackendGfxDevice();
    if (device != nullptr && program.Initialize(*device, layer, alphaMode, convertToSRGB))
        program.BlitRect(*device, layer, sourceWidth, sourceHeight, textureID, sourceX, sourceY, sourceW, sourceH, destX, destY, destW, destH);
}
