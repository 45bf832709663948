// The table of the assets compiled into the engine's own resource file: (name, class) to the
// instance id of the object in that file, and the lookup that loads it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class Object;
struct TypeRecord;

class BuiltinResources
{
public:
    struct Entry
    {
        // Static text.
        const char* name;
        // May be null.
        const TypeRecord* type;
        int64_t localID;
        int32_t instanceID;
    };

    BuiltinResources();

    // Asks the store for the id of {resource file, local id} (registering the file, loading
    // nothing) and appends the entry; the caller sorts when done.
    int32_t AddEntry(int64_t localID, const char* name, const TypeRecord* type);
    void SortEntries();
    // 0 when no entry has the name and class (without a class: the classless entry of the name).
    int32_t FindInstanceID(const TypeRecord* type, const char* name) const;
    // Deletes the loaded built-in objects and empties the list; the table stays ready.
    void UnloadAll();

    void SetResourcePath(const char* path);
    const EngineString& GetResourcePath() const { return m_ResourcePath; }
    void SetReady(bool ready) { m_Ready = ready; }
    bool IsReady() const { return m_Ready; }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<Entry> m_Entries;
    EngineString m_ResourcePath;
    bool m_Ready;
};

// The one table; made by the runtime initialise callback (or on first use) under the label Resource.
BuiltinResources& GetBuiltinResources();
// The runtime initialise and cleanup pair.
void CreateBuiltinResources();
void DestroyBuiltinResources();
// Fills the table from the fixed list; called once the graphics device exists.
void RegisterBuiltinResources();
// The loaded object of that name and class (or derived), else null with an error.
Object* FindBuiltinResource(BuiltinResources& table, const TypeRecord* type, const EngineString& name);
