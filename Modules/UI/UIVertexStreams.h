// The conversions between a list of UIVertex values and parallel attribute lists (positions,
// colours, four texture coordinate sets, normals, tangents) plus indices, written straight into
// the scripts' list objects. Every list must exist and every index must lie inside every
// attribute list's items: a misuse raises ArgumentException and writes nothing.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

// The argument checks, for the calls and their tests: null when the call may go ahead, else the
// message of the exception it raises.
const char* CheckCreateUIVertexStream(MonoObject* vertices, MonoObject* const attributes[8], MonoObject* indices);
const char* CheckSplitUIVertexStreams(MonoObject* vertices, MonoObject* const attributes[8]);

// attributes: positions, colours, texture coordinates 0 to 3, normals, tangents.
void CreateUIVertexStream(MonoObject* vertices, MonoObject* const attributes[8], MonoObject* indices);
void SplitUIVertexStreams(MonoObject* vertices, MonoObject* const attributes[8]);
void SplitIndicesStreams(MonoObject* vertices, MonoObject* indices);
