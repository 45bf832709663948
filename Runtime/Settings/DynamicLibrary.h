// Shared libraries loaded by name at run time: the process-wide record of loaded libraries,
// symbol lookup with one error message, unloading, and the guarded loader for game plugins.
#pragma once

#include "Runtime/Containers/EngineString.h"

// The name with ".so" appended.
EngineString GetDynamicLibraryFileName(const EngineString& name);

// The recorded handle, else a library of that name that the process has loaded already (it is
// recorded then); null when neither. Never loads anything.
void* FindLoadedDynamicLibrary(const EngineString& name);

// For the engine's own libraries (the scripting runtime and the like): the name goes to the
// system loader as it stands, so a plain name is searched on the system library path. The
// recorded handle when the name is recorded; otherwise opened now (symbols bound at once,
// visible to later libraries when global) and recorded under the name. Null without a message
// when the library cannot be opened. Never pass a name that comes from game data: see
// LoadPluginLibrary.
void* LoadDynamicLibrary(const EngineString& name, bool global);

// The symbol's address; a symbol that cannot be resolved reports
// "Could not load symbol %s : %s\n" as an error and gives null.
void* LookupSymbol(void* handle, const EngineString& symbol);

// LoadDynamicLibrary (not global), then LookupSymbol; null when the library does not open.
void* LoadDynamicLibrarySymbol(const EngineString& library, const EngineString& symbol);

// After the library name: pairs of (const char* symbol, void** destination), ended by a null
// symbol. Fills the destinations in order and stops with false at the first one that stays null
// (later destinations are left untouched); true when every pair was filled.
bool LoadDynamicLibrarySymbols(const char* library, ...);

// Closes the library of the first record holding the handle and forgets the record; a handle
// that no record holds is ignored.
void UnloadDynamicLibrary(void* handle);
// Closes the library recorded under the name, if any; the name is forgotten in any case.
void UnloadDynamicLibraryByName(const EngineString& name);

// Whether the record holds the name (for diagnostics and tests).
bool IsDynamicLibraryRecorded(const EngineString& name);

// The loader for plugins named by game data (BuildSettings.preloadedPlugins and the like).
// plainName must be a bare file name: not empty, no '/' or '\\', not starting with '.', at most
// kMaxPluginNameLength characters; anything else is refused with
// "Plugins: refused plugin name '%s': plugins are loaded by plain file name from the plugin folder"
// (warning). The library is looked for in the data folder's "Plugins/x86" (when that folder
// exists) and then "Plugins", as "lib<name>.so" and then "<name>.so"; a candidate whose real path
// (symbolic links resolved) is not directly inside that folder is refused with
// "Plugins: refused plugin '%s': it resolves outside the plugin folder" (warning). The system
// library path is never searched. An existing candidate that does not open reports
// "Plugins: Couldn't open %s, error: %s" (warning). Returns the handle, or null.
void* LoadPluginLibrary(const char* plainName);
// The same below a given plugins folder (the data folder's "Plugins" for LoadPluginLibrary).
void* LoadPluginLibraryFromFolder(const EngineString& pluginsFolder, const char* plainName);
// The name rule alone.
bool IsPlainPluginName(const char* name);

static constexpr int kMaxPluginNameLength = 200;
