// Text functions the OpenGL device uses on GLSL programs: splitting a program text into its
// stages ("#ifdef VERTEX" ... "#endif" sections, nested conditionals counted) and interpreting
// the names of active uniforms (arrays, members of arrays of structs).
#pragma once

#include "Runtime/Containers/EngineString.h"

// The contents of every section opened by "#ifdef <stageName>" and closed by its matching
// "#endif", concatenated; remainder (when given) receives the source without those sections.
EngineString ExtractShaderStageSource(const EngineString& stageName, const EngineString& source, EngineString* remainder);

// True when reportedSize > 1 or the name ends with "[0]" (written to endsWithIndexZero).
bool IsArrayUniformName(const char* name, int nameLength, int reportedSize, bool* endsWithIndexZero);

// False when the name has no "]." (not a member of an array element). Otherwise true, with the
// struct name, member name and index set, or with error set (nested arrays, an index that is
// not a number, or a "]." without an opening '[' before it).
bool ParseStructUniformName(const char* name, EngineString* structName, EngineString* memberName, int* arrayIndex, EngineString* error);
