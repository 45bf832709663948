// GL error texts and their report.
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"

#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/Format.h"

// Turns pending GL error codes into log entries. CheckGLErrors takes codes from the context one at
// a time, GetGLErrorText maps each to a fixed text, and ReportGLError joins that to the caller's
// prefix and logs it against the caller's file and line. Nothing is kept between calls, but
// reading an error clears it in GL, so a later check does not see it again.
const char* GetGLErrorText(GLenum error)
{
    switch (error)
    {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

void ReportGLError(const char* prefix, const char* text, const char* file, int line)
{
    const EngineString message = prefix != nullptr ? Format("%s: %s", prefix, text) : EngineString(text);
    ReportLogEntry(message.c_str(), 0, file, line, kLogModeAssert);
}

bool CheckGLErrors(const CallLayerGLES& layer, const char* prefix, const char* file, int line)
{
    // Without the entry point there is nothing to read, which counts as no error pending.
    if (layer.gl.glGetError == nullptr)
        return true;
    int reported = 0;
    for (GLenum error = layer.gl.glGetError(); error != GL_NO_ERROR; error = layer.gl.glGetError())
    {
        ReportGLError(prefix, GetGLErrorText(error), file, line);
        // Ten errors keep the loop going; the eleventh is still reported, then the check gives up.
        if (++reported > kGLErrorReportLimit)
        {
            PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", kGLErrorReportLimit);
            return false;
        }
    }
    return reported == 0;
}
