// The managed runtime the data builder hosts to write script components: the engine's own start
// over the data folder being written (its runtime library, configuration and managed folder, as
// the player sees them), so that script fields are stored by the engine's script serialization.
// One per process: the runtime cannot start twice, so a process writes the scripts of one data
// folder (the KavriDataBuilder program; tests and benchmarks run that program).
#pragma once

#include <string>

// Starts the runtime over dataFolder's "Managed" and "Mono" folders (laid out already); true when
// it runs for that folder. False with error set when it cannot start, or when this process already
// runs one for another folder.
bool StartBuilderScriptRuntime(const std::string& dataFolder, std::string& error);
bool IsBuilderScriptRuntimeRunning();
// The runtime's clean-up; the process cannot start one again.
void ShutDownBuilderScriptRuntime();
