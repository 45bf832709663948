// The shader name map: names to indices and back, guarded for use from any thread.
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>
#include <new>

namespace
{
    struct ShaderNameMap
    {
        ShaderNameMap() : indices(kMemShader), names(kMemShader) {}
        Mutex mutex;
        // Keys refer to the texts owned by names, which never move.
        HashMap<EngineString, int32_t> indices;
        dynamic_array<EngineString*> names;
    };

    // Built on first use and kept to the end of the process: names may be looked up from static
    // destructors, after the allocators could have shut down.
    ShaderNameMap& GetShaderNameMap()
    {
        alignas(ShaderNameMap) static unsigned char s_Storage[sizeof(ShaderNameMap)];
        static ShaderNameMap* s_Map = new (s_Storage) ShaderNameMap();
        return *s_Map;
    }
}

void FastPropertyName::InitFromName(const char* name)
{
    if (name == nullptr)
    {
        index = kUninitialized;
        return;
    }
    ShaderNameMap& map = GetShaderNameMap();
    const size_t length = strlen(name);
    EngineString key = EngineString::MakeReference(name, length, kMemShader);
    Mutex::AutoLock lock(map.mutex);
    if (HashMap<EngineString, int32_t>::Slot* found = map.indices.Find(key))
    {
        index = found->value;
        return;
    }
    EngineString* stored = KAVRI_NEW(EngineString, kMemShader)(name, length, kMemShader);
    // Out of memory (already reported): the name stays without an index.
    if (stored == nullptr)
    {
        index = kUninitialized;
        return;
    }
    bool inserted = false;
    HashMap<EngineString, int32_t>::Slot* slot = map.indices.Insert(EngineString::MakeReference(stored->c_str(), length, kMemShader), &inserted);
    if (slot == nullptr)
    {
        KAVRI_DELETE(stored, kMemShader);
        index = kUninitialized;
        return;
    }
    slot->value = static_cast<int32_t>(map.names.size());
    map.names.push_back(stored);
    index = slot->value;
}

const char* FastPropertyName::GetName() const
{
    ShaderNameMap& map = GetShaderNameMap();
    Mutex::AutoLock lock(map.mutex);
    if (index < 0 || static_cast<size_t>(index) >= map.names.size())
        return "";
    return map.names[index]->c_str();
}

int32_t GetShaderNameCount()
{
    ShaderNameMap& map = GetShaderNameMap();
    Mutex::AutoLock lock(map.mutex);
    return static_cast<int32_t>(map.names.size());
}
