// The extension property operations of sources and listeners.
#include "Modules/Audio/Public/AudioExtensionProperties.h"

// Keeps extension properties as a flat, unsorted list and answers queries by scanning it from the
// front or by range-checked index. Clearing an extension fills gaps from the end, so order is not
// kept and an index read before it may name another entry after it.
int32_t AudioExtensionProperties::CountForExtension(int32_t extensionName) const
{
    int32_t count = 0;
    for (const AudioExtensionProperty& entry : m_Entries)
        count += entry.extensionName == extensionName ? 1 : 0;
    return count;
}

int32_t AudioExtensionProperties::ReadExtensionName(int32_t index) const
{
    return InRange(index) ? m_Entries[size_t(index)].extensionName : 0;
}

int32_t AudioExtensionProperties::ReadPropertyName(int32_t index) const
{
    return InRange(index) ? m_Entries[size_t(index)].propertyName : 0;
}

float AudioExtensionProperties::ReadPropertyValue(int32_t index) const
{
    return InRange(index) ? m_Entries[size_t(index)].value : 0.0f;
}

bool AudioExtensionProperties::ReadProperty(int32_t extensionName, int32_t propertyName, float& value) const
{
    // The first match wins over later duplicates; without one, value is left untouched.
    for (const AudioExtensionProperty& entry : m_Entries)
        if (entry.extensionName == extensionName && entry.propertyName == propertyName)
        {
            value = entry.value;
            return true;
        }
    return false;
}

void AudioExtensionProperties::Clear(int32_t extensionName)
{
    // Walking backwards means the entry moved into a gap has already been checked. Clearing A from
    // [A, B, A] drops the last A, keeps B, then moves B to the front, leaving [B].
    for (size_t i = m_Entries.size(); i-- > 0;)
    {
        if (m_Entries[i].extensionName != extensionName)
            continue;
        m_Entries[i] = m_Entries[m_Entries.size() - 1];
        m_Entries.resize_uninitialized(m_Entries.size() - 1);
    }
}

void AudioExtensionProperties::Free()
{
    m_Entries.clear_dealloc();
}
