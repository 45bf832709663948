// UTF16String: UTF-16 text of the GUI and font code, either an owned labelled buffer or a
// reference to a managed string's own characters.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct ScriptingStringObject;

class UTF16String
{
public:
    UTF16String() : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(kMemUTF16String) {}
    UTF16String(const char* utf8, MemLabel label);
    UTF16String(const UTF16String& other, MemLabel label);
    UTF16String(ScriptingStringObject* string, MemLabel label);
    ~UTF16String();

    UTF16String& operator=(const UTF16String& other);
    UTF16String& operator=(const char* utf8);

    // Adopts buffer, which must have been allocated with this string's label.
    void TakeOwnership(uint16_t* buffer, int length);
    // Refers to the managed string's characters without copying; they must outlive that use.
    void ReferenceScriptingString(ScriptingStringObject* string);

    const uint16_t* GetText() const { return m_Text; }
    int GetLength() const { return m_Length; }
    bool IsOwned() const { return m_Owns; }
    MemLabel GetLabel() const { return m_Label; }

private:
    uint16_t* m_Text;
    int m_Length;
    bool m_Owns;
    MemLabel m_Label;

    void FreeOwned();
    void SetFromUTF8(const char* utf8);
    void CopyFrom(const UTF16String& other);

    friend void SetUTF16StringFromUTF8(const char* utf8, UTF16String* target);
};

// A new managed string, or null for an empty string.
ScriptingStringObject* UTF16StringToScriptingString(const UTF16String& string);
// Replaces the target's text with a buffer of label UTF16String, which the target then records
// as its label so that the buffer is freed with it.
void SetUTF16StringFromUTF8(const char* utf8, UTF16String* target);
void* AllocateUTF16Buffer(size_t bytes, MemLabel label);
