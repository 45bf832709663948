// UTF16String: filling from UTF-8, copies, adoption, managed-string references and the way back.
#include "Runtime/Mono/UTF16String.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstring>

// Holds UTF-16 text as a pointer, a length and an ownership flag, and converts it from and to
// UTF-8. Owned buffers come from this allocator under the string's label and must be freed with
// the same label; referenced managed characters are never freed. Replacing the text goes through
// FreeOwned first, since the fill helpers overwrite the fields without releasing anything.
void* AllocateUTF16Buffer(size_t bytes, MemLabel label)
{
    return KavriMalloc(bytes, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
}

// Worst case one unit per byte; the buffer is not shrunk afterwards.
static uint16_t* ConvertIntoNewBuffer(const char* utf8, size_t byteLength, MemLabel label, int* outLength)
{
    *outLength = 0;
    // For "abc" this is 6 bytes, filled by 3 units with no room for a terminator, so readers must
    // go by the length. A two-byte character such as "é" gets 4 bytes and uses one unit.
    uint16_t* buffer = static_cast<uint16_t*>(AllocateUTF16Buffer(2 * byteLength, label));
    if (buffer == nullptr)
        return nullptr;
    ConvertUTF8ToUTF16(utf8, static_cast<int>(byteLength), buffer, outLength);
    return buffer;
}

UTF16String::UTF16String(const char* utf8, MemLabel label) : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    SetFromUTF8(utf8);
}

UTF16String::UTF16String(const UTF16String& other, MemLabel label) : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    CopyFrom(other);
}

UTF16String::UTF16String(ScriptingStringObject* string, MemLabel label) : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
    if (string == nullptr)
        return;
    EngineString utf8 = ManagedStringToString(string);
    m_Text = ConvertIntoNewBuffer(utf8.c_str(), utf8.size(), m_Label, &m_Length);
    // Owned even for an empty managed string (the buffer may be null then).
    m_Owns = true;
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

// Also drops a reference, which is forgotten without a free. The label is kept for the next
// buffer.
void UTF16String::FreeOwned()
{
    if (m_Owns && m_Text != nullptr)
        KavriFree(m_Text, m_Label);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

// Expects an already cleared string: null or empty input returns without touching the fields.
void UTF16String::SetFromUTF8(const char* utf8)
{
    size_t byteLength = utf8 != nullptr ? strlen(utf8) : 0;
    if (byteLength == 0)
        return;
    m_Text = ConvertIntoNewBuffer(utf8, byteLength, m_Label, &m_Length);
    m_Owns = m_Text != nullptr;
}

// Always makes an owned copy under this string's own label, even when the source only refers to
// managed characters. Like SetFromUTF8, it needs the fields cleared beforehand.
void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length == 0 || other.m_Text == nullptr)
        return;
    uint16_t* buffer = static_cast<uint16_t*>(AllocateUTF16Buffer(2 * static_cast<size_t>(other.m_Length), m_Label));
    if (buffer == nullptr)
        return;
    memcpy(buffer, other.m_Text, 2 * static_cast<size_t>(other.m_Length));
    m_Text = buffer;
    m_Length = other.m_Length;
    m_Owns = true;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this test, FreeOwned would release the very text that is about to be copied.
    if (&other == this)
        return *this;
    FreeOwned();
    CopyFrom(other);
    return *this;
}

UTF16String& UTF16String::operator=(const char* utf8)
{
    FreeOwned();
    SetFromUTF8(utf8);
    return *this;
}

void UTF16String::TakeOwnership(uint16_t* buffer, int bufferLength)
{
    FreeOwned();
    m_Text = buffer;
    m_Length = bufferLength;
    m_Owns = true;
}

void UTF16String::ReferenceScriptingString(ScriptingStringObject* string)
{
    FreeOwned();
    if (string == nullptr)
        return;
    int stringLength = GetManagedStringLength(string);
    if (stringLength == 0)
        return;
    // FreeOwned has left the ownership flag false, and it must stay so because these characters
    // belong to the runtime. The cast only fits the field's type; the class does not write through
    // it.
    m_Text = const_cast<uint16_t*>(GetManagedStringChars(string));
    m_Length = stringLength;
}

ScriptingStringObject* UTF16StringToScriptingString(const UTF16String& string)
{
    if (string.GetLength() == 0 || string.GetText() == nullptr)
        return nullptr;
    // Four bytes per unit is ample: a single unit needs at most 3 in UTF-8, and a surrogate pair
    // needs 4 for its two units. Five units give 20 bytes, plus the terminator.
    size_t bytes = 4 * static_cast<size_t>(string.GetLength());
    // Zero-filled, with one more byte for the terminator.
    char* buffer = static_cast<char*>(KavriCalloc(1, bytes + 1, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    if (buffer == nullptr)
        return nullptr;
    int written = 0;
    ConvertUTF16ToUTF8(string.GetText(), string.GetLength(), buffer, &written);
    buffer[written] = 0;
    ScriptingStringObject* result = NewManagedString(buffer);
    KavriFree(buffer, kMemDefault);
    return result;
}

void SetUTF16StringFromUTF8(const char* utf8, UTF16String* target)
{
    size_t byteLength = utf8 != nullptr ? strlen(utf8) : 0;
    uint16_t* buffer = nullptr;
    int written = 0;
    if (byteLength != 0)
        buffer = ConvertIntoNewBuffer(utf8, byteLength, kMemUTF16String, &written);
    // The old text must be freed while the target still has its old label, so this comes before
    // the label changes below. Empty input leaves null text of length 0 that still counts as
    // owned.
    target->FreeOwned();
    target->m_Text = buffer;
    target->m_Length = written;
    target->m_Owns = true;
    // The new buffer belongs to label UTF16String: the target must free it with that label.
    target->m_Label = kMemUTF16String;
}
