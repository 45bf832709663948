// What an assembly reload asks of the script component, script serialization and the scripting
// core, which install their answers when they exist; until then each member does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class MonoManager;
class Object;

struct ScriptReloadProvider
{
    // Drops a script component's managed instance and script cache before the images go.
    void (*releaseForDomainReload)(Object& behaviour);
    // Frees the per-class field layouts of script serialization, then builds its tables again.
    void (*clearScriptSerializationCaches)();
    void (*rebuildScriptSerializationTables)();
    // Fills the manager's per-type managed class table from the engine assemblies just loaded.
    void (*buildTypeToManagedClassTable)(MonoManager& manager);
    // Runs a scriptable object's OnDisable.
    void (*callScriptableObjectDisable)(Object& object);
};

// For each non-zero id that names an object: a behaviour added to its manager is removed from
// it, any other object is disabled as a scriptable object; ids that give no object are skipped.
void DisableScriptObjects(const int32_t* instanceIDs, size_t count);

// Null restores the empty defaults. Any member may be null.
void SetScriptReloadProvider(const ScriptReloadProvider* provider);
const ScriptReloadProvider& GetScriptReloadProvider();
