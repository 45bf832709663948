// The native stack trace that error reports carry: the platform layer installs the provider that
// walks the calling thread's stack; until then the trace is empty.
#pragma once

class EngineString;

// The calling thread's native stack trace as one text; empty until a provider is installed.
void GetNativeStackTrace(EngineString& trace, int skipFrames);
typedef void (*NativeStackTraceProvider)(EngineString& trace, int skipFrames);
// Null restores the default (empty text).
void SetNativeStackTraceProvider(NativeStackTraceProvider provider);
