// The scripting half of a data folder: the managed folder and the two runtime folders, copied
// from what this build made and what the system's runtime packages installed.
//
//   Managed/                         the 4.5 class library (mscorlib.dll), KavriEngine.dll,
//                                    KavriEngine.CoreModule.dll, the modules' assemblies
//                                    (KavriEngine.<Module>Module.dll) and the game's assemblies
//   Mono/x86/libmono.so              the runtime adapter (the legacy runtime's name)
//   MonoBleedingEdge/x86/libmonobdwgc-2.0.so   the same adapter (the latest runtime's name)
//   <runtime>/etc/mono/...           the runtime's configuration, copied from the system's
//   <runtime>/libmono-native.so      the runtime's native helper, which the config maps to
//   <runtime>/x86/libmonoboehm-2.0.so.1        (i386) the collector library the adapter needs
#pragma once

#include "Tools/DataBuilder/GameDescription.h"

#include <string>
#include <vector>

struct ManagedRuntimeFiles
{
    std::string classLibrary;          // mscorlib.dll of the runtime's 4.5 profile
    std::string engineAssemblyFolder;  // where KavriEngine.dll and KavriEngine.CoreModule.dll are
    std::string adapterLibrary;        // the runtime adapter shared library
    std::string collectorLibrary;      // copied beside the adapter when set (the i386 build's own)
    std::string nativeHelper;          // the runtime's libmono-native.so for this architecture
    std::string configFolder;          // the system's runtime configuration ("/etc/mono")
};

// The files of this build (paths from the configure step).
ManagedRuntimeFiles GetBuiltManagedRuntimeFiles();

// The engine's assemblies, in load order: index 0 is the engine assembly.
extern const char* const kEngineAssemblyNames[2];

// The module assemblies this build compiled (KavriEngine.<Module>Module.dll, sorted by module
// name): they follow the two engine assemblies at the module indices, from 2 on.
std::vector<std::string> GetEngineModuleAssemblyNames();

// Writes the managed folder and both runtime folders below dataFolder; false with error set when
// a source is missing or a file cannot be written. Files are copied, never linked, so that the
// folder can be moved.
bool LayOutManagedRuntime(const ScriptingDescription& scripting, const ManagedRuntimeFiles& files, const std::string& dataFolder,
    std::string& error, std::vector<std::string>* written = nullptr);
