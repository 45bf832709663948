/*
 * Answers a runtime's requests for native libraries and symbols, and passes its console output to
 * the log. A plugin name goes to the host's loader, while the fallback functions open a library,
 * look up its symbols and close it through one dlopen handle. Failure is a null result, with a
 * printed line when the caller passed an error pointer.
 */
#include "Runtime/Mono/Manager/NativeLibraryResolution.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <dlfcn.h>

const char* FindPluginLibrary(const char* name)
{
    return GetScriptingHostProvider().loadPlugin(name, nullptr);
}

void* FallbackLoadLibrary(const char* name, int flags, char** errorMessage, void* userData)
{
    if (name == nullptr || IsAbsolutePath(EngineString(name)))
        return nullptr;
    const char* runtimeFolder = GetScriptingRuntimeFolder();
    // Without a runtime folder a join would leave the bare name, which dlopen looks for on the
    // system path and in the current folder: the fallback never goes there.
    if (runtimeFolder == nullptr || runtimeFolder[0] == '\0')
        return nullptr;
    const EngineString path = JoinPath(EngineString(runtimeFolder), EngineString(name));
    // The flags argument is not used: symbols are bound at once, so an unresolved function fails
    // here and not at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr && errorMessage != nullptr)
        PrintConsole("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* FallbackLoadSymbol(void* handle, const char* name, char** errorMessage, void* userData)
{
    void* address = handle != nullptr && name != nullptr ? dlsym(handle, name) : nullptr;
    if (address == nullptr && errorMessage != nullptr)
        PrintConsole("Fallback handler could not load symbol %s\n", name != nullptr ? name : "");
    return address;
}

void* FallbackCloseLibrary(void* handle, void* userData)
{
    // A null handle is accepted, so the result of a failed load can be passed straight in.
    if (handle != nullptr)
        dlclose(handle);
    return nullptr;
}

void PrintScriptingConsoleVA(const char* format, va_list arguments)
{
    PrintLogVA(kLogTypeConsole, format, arguments);
}
