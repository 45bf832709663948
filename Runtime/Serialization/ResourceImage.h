// A companion resource file loaded whole into memory, so that transfers can point into it.
#pragma once

#include <cstdint>

class EngineString;
struct ResourceImageGroup;

struct ResourceImage
{
    // A file that cannot be read whole is reported as "Resource image couldn't be loaded
    // completely": a short read leaves zeros past what was read; 4 GiB or more, or no memory for
    // it, leaves GetData null.
    explicit ResourceImage(const EngineString& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    void* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

    void* m_Data;
    uint32_t m_Size;
};

// Loads the "resG" and "res" companions of a serialized file into slots 0 and 1 of the group
// where they exist; a "resS" companion is streamed instead, so its slot stays null. A slot stays
// null also when its image cannot be allocated (reported by the allocator).
void LoadResourceImageGroup(const EngineString& serializedFilePath, ResourceImageGroup& group);
// Destroys the images a group holds and clears it.
void ReleaseResourceImageGroup(ResourceImageGroup& group);
