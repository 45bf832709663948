// How library names of managed code reach native code: the plugin finder the runtime asks first,
// and the fallback loader that tries the runtime folder when the runtime's own lookup fails.
#pragma once

#include <stdarg.h>

// The plugin loader's answer for the name (the plugin's path, or the name itself).
const char* FindPluginLibrary(const char* name);

// The fallback loader: never an absolute name, never the current folder, only
// <runtime folder>/<name>. The error-message pointer only says whether the runtime wants a report;
// it is never written.
void* FallbackLoadLibrary(const char* name, int flags, char** errorMessage, void* userData);
void* FallbackLoadSymbol(void* handle, const char* name, char** errorMessage, void* userData);
void* FallbackCloseLibrary(void* handle, void* userData);

// The runtime's print function: to the console.
void PrintScriptingConsoleVA(const char* format, va_list arguments);
