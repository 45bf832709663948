// The spatializer extension properties a source or a listener keeps for managed code: entries of
// {extension name id, property name id, value}, the ids being the scripting runtime's property
// names. Nothing in the player appends entries and they are not stored.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct AudioExtensionProperty
{
    int32_t extensionName;
    int32_t propertyName;
    float value;
};

class AudioExtensionProperties
{
public:
    AudioExtensionProperties() : m_Entries(kMemDynamicArray) {}

    int32_t Count() const { return int32_t(m_Entries.size()); }
    int32_t CountForExtension(int32_t extensionName) const;
    // An index outside [0, count) gives 0.
    int32_t ReadExtensionName(int32_t index) const;
    int32_t ReadPropertyName(int32_t index) const;
    float ReadPropertyValue(int32_t index) const;
    // The first entry matching both ids.
    bool ReadProperty(int32_t extensionName, int32_t propertyName, float& value) const;
    // From the last entry to the first, each of the extension is replaced by the last one.
    void Clear(int32_t extensionName);
    void Append(int32_t extensionName, int32_t propertyName, float value) { m_Entries.push_back(AudioExtensionProperty{extensionName, propertyName, value}); }
    // Empties the array and frees its storage.
    void Free();

private:
    bool InRange(int32_t index) const { return index >= 0 && size_t(index) < m_Entries.size(); }
    dynamic_array<AudioExtensionProperty> m_Entries;
};
