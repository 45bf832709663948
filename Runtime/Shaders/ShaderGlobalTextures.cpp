/*
 * Keeps texture ids and dimensions by property name in one process-wide list, searched from the
 * front under a mutex. A set overwrites the entry of its name or appends one, so a name has at
 * most one entry and a lookup can stop at the first match. Dropping a texture zeroes its id but
 * keeps the entry, while clearing forgets the names too.
 */
#include "Runtime/Shaders/ShaderGlobalTextures.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

#include <new>

namespace
{
struct GlobalTextureEntry
{
    int32_t name;
    uint32_t textureID;
    int32_t dimension;
};

// Few names are ever set (a handful of built-ins), so a flat array beats a map.
struct GlobalTextures
{
    Mutex mutex;
    dynamic_array<GlobalTextureEntry> entries{kMemShader};
};

// Built on first use and kept to the end of the process, as the shader name map is.
GlobalTextures& Globals()
{
    alignas(GlobalTextures) static unsigned char s_Storage[sizeof(GlobalTextures)];
    // Placement into static storage means no destructor runs at exit, so late callers still find a
    // working mutex.
    static GlobalTextures* s_Globals = new (s_Storage) GlobalTextures();
    return *s_Globals;
}
dynamic_array<GlobalTextureEntry>& Entries()
{
    // Hands out the bare list, so callers must already hold the mutex.
    return Globals().entries;
}
Mutex& GlobalTexturesMutex()
{
    return Globals().mutex;
}
}

void SetGlobalTexture(const FastPropertyName& name, uint32_t textureID, int32_t dimension)
{
    if (!name.IsValid())
        return;
    Mutex::AutoLock lock(GlobalTexturesMutex());
    for (GlobalTextureEntry& entry : Entries())
        if (entry.name == name.index)
        {
            entry.textureID = textureID;
            entry.dimension = dimension;
            return;
        }
    Entries().push_back(GlobalTextureEntry{name.index, textureID, dimension});
}

bool GetGlobalTexture(const FastPropertyName& name, uint32_t& outTextureID, int32_t& outDimension)
{
    Mutex::AutoLock lock(GlobalTexturesMutex());
    for (const GlobalTextureEntry& entry : Entries())
        if (entry.name == name.index)
        {
            outTextureID = entry.textureID;
            outDimension = entry.dimension;
            return true;
        }
    return false;
}

void ClearGlobalTextureID(uint32_t textureID)
{
    if (textureID == 0)
        return;
    Mutex::AutoLock lock(GlobalTexturesMutex());
    // The loop runs to the end because several names may hold the same texture.
    for (GlobalTextureEntry& entry : Entries())
        if (entry.textureID == textureID)
            entry.textureID = 0;
}

void ClearGlobalTextures()
{
    Mutex::AutoLock lock(GlobalTexturesMutex());
    Entries().clear_dealloc();
}
