// EngineString: the engine's byte string (UTF-8 by convention) with a 15-character inline buffer,
// a labelled heap buffer, or a reference to text owned by someone else.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class EngineString
{
public:
    static constexpr size_t kInlineCapacity = 15;
    static constexpr size_t npos = static_cast<size_t>(-1);

    // A new string is inline and empty.
    EngineString() : m_Data(nullptr), m_Size(0), m_Label(kMemString) { m_Inline[0] = 0; }
    explicit EngineString(MemLabel label) : m_Data(nullptr), m_Size(0), m_Label(label) { m_Inline[0] = 0; }
    EngineString(const char* text);
    EngineString(const char* text, MemLabel label);
    EngineString(const char* text, size_t length);
    EngineString(const char* text, size_t length, MemLabel label);
    EngineString(const EngineString& other);
    EngineString(const EngineString& other, MemLabel label);
    EngineString(EngineString&& other);
    ~EngineString()
    {
        if (IsOwned())
            Destroy();
    }

    // A string that refers to text it does not own (which must end with a NUL at length and
    // outlive the string). Copies of a reference are references to the same text.
    static EngineString MakeReference(const char* text, size_t length, MemLabel label = kMemString);
    static EngineString MakeReference(const char* text);
    // Turns this string into a reference to text (freeing an owned buffer first).
    void SetReference(const char* text, size_t length);

    EngineString& operator=(const EngineString& other);
    EngineString& operator=(EngineString&& other);
    EngineString& operator=(const char* text);

    // When a heap buffer cannot be had (the allocation call reports it), assignment and construction
    // leave the string empty and appending leaves it unchanged.
    void Assign(const char* text, size_t length);
    void Assign(const char* text);
    void Assign(const EngineString& other) { *this = other; }

    void Append(const char* text, size_t length)
    {
        // Room in place: a reference has none (its stored capacity is 0), so it always takes the slow path.
        size_t room = m_Data == nullptr ? kInlineCapacity : m_Capacity;
        if (length != 0 && m_Size + length <= room)
        {
            char* end = (m_Data != nullptr ? m_Data : m_Inline) + m_Size;
            __builtin_memmove(end, text, length);
            end[length] = 0;
            m_Size += length;
            return;
        }
        AppendGrowing(text, length);
    }
    void Append(const char* text);
    void Append(const EngineString& other) { Append(other.c_str(), other.size()); }
    void Append(size_t count, char c);
    void push_back(char c) { Append(&c, 1); }
    EngineString& operator+=(const EngineString& other) { Append(other.c_str(), other.size()); return *this; }
    EngineString& operator+=(const char* text) { Append(text); return *this; }
    EngineString& operator+=(char c) { Append(&c, 1); return *this; }

    // Sets the capacity to exactly n (n not below size()).
    void Reserve(size_t n);
    void reserve(size_t n) { if (n > capacity()) Reserve(n); }
    // Sets the size; new characters are c (NUL by default).
    void resize(size_t n, char c = 0);
    void clear();

    void Destroy();

    const char* c_str() const { return m_Data != nullptr ? m_Data : m_Inline; }
    const char* data() const { return c_str(); }
    // Writable text; a reference string is first copied into storage of its own.
    char* GetMutableData();
    size_t size() const { return m_Size; }
    size_t length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const;
    MemLabel GetLabel() const { return m_Label; }
    // Only an empty string may change label (the heap buffer must be freed with the label it was made with).
    void SetLabel(MemLabel label);

    bool IsInline() const { return m_Data == nullptr; }
    bool IsReference() const { return m_Data != nullptr && m_Capacity == 0; }
    bool IsOwned() const { return m_Data != nullptr && m_Capacity != 0; }

    char operator[](size_t index) const { return c_str()[index]; }
    char& operator[](size_t index) { return GetMutableData()[index]; }
    char back() const { return c_str()[m_Size - 1]; }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + m_Size; }

    EngineString substr(size_t position, size_t count = npos) const;
    // First position of text / c at or after start, npos when absent.
    size_t find(const char* text, size_t start = 0) const;
    size_t find(char c, size_t start = 0) const;
    size_t rfind(char c, size_t start = npos) const;

    // Byte-wise three-way comparison (negative, 0, positive), as strcmp over the sizes.
    int CompareBytes(const char* text, size_t length) const;
    // Compares at most count characters from position (fewer when the string ends first) with
    // the whole of text as unsigned bytes: the first difference, else minus the byte of text that
    // follows the compared part (0 exactly when text ends there).
    int Compare(size_t position, size_t count, const char* text) const;
    // First index at or after position where text occurs (position itself for an empty text);
    // npos (-1) when absent or when the string is shorter than position plus the text's length.
    size_t Find(const char* text, size_t position = 0) const;

    // Replaces count characters from position (limited to the end) with replacement, which may
    // lie inside this string's own characters. position must not exceed size().
    void Replace(size_t position, size_t count, const char* replacement, size_t replacementLength);

    bool operator==(const EngineString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const EngineString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const EngineString& other) const { return CompareBytes(other.c_str(), other.size()) < 0; }
    bool operator>(const EngineString& other) const { return CompareBytes(other.c_str(), other.size()) > 0; }
    bool operator<=(const EngineString& other) const { return CompareBytes(other.c_str(), other.size()) <= 0; }
    bool operator>=(const EngineString& other) const { return CompareBytes(other.c_str(), other.size()) >= 0; }

    void swap(EngineString& other);

private:
    void AppendGrowing(const char* text, size_t length);
    char* AllocateBuffer(size_t capacity);
    void FreeBuffer();

    char* m_Data;
    union
    {
        size_t m_Capacity;
        char m_Inline[kInlineCapacity + 1];
    };
    size_t m_Size;
    MemLabel m_Label;

    friend struct EngineStringLayout;
};

EngineString operator+(const EngineString& left, const EngineString& right);
EngineString operator+(const EngineString& left, const char* right);
EngineString operator+(const char* left, const EngineString& right);
inline bool operator==(const char* left, const EngineString& right) { return right == left; }
inline bool operator!=(const char* left, const EngineString& right) { return !(right == left); }
