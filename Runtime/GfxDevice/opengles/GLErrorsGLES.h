// Draining and reporting the GL error queue where foreign code may have touched the GL state.
#pragma once

#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

class CallLayerGLES;

inline constexpr int kGLErrorReportLimit = 10;

// "GL_INVALID_ENUM: enum argument out of range" and the like; "Unknown error" for other codes.
const char* GetGLErrorText(GLenum error);
// Reports "<prefix>: <text>" (the text alone without a prefix) as an assert-type log entry.
void ReportGLError(const char* prefix, const char* text, const char* file, int line);
// True when no error was pending. Stops after the eleventh report of one check so that a context
// whose error queue never empties cannot loop.
bool CheckGLErrors(const CallLayerGLES& layer, const char* prefix, const char* file, int line);
