// SharedString: name handles that share their text. Common type and field names point into the
// built-in buffer CommonTypeNames and are never counted; other texts live in counted heap blocks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

// The built-in names, each followed by a NUL, then the empty string. Data files refer to the
// names by byte offset, so the order and the letters are fixed.
extern const char CommonTypeNames[1094];
inline constexpr size_t kCommonTypeNamesSize = 1094;
inline constexpr int kCommonTypeNameCount = 104;
inline constexpr size_t kCommonTypeNameEmptyOffset = 1093;

inline bool IsCommonTypeName(const char* text)
{
    return text >= CommonTypeNames && text < CommonTypeNames + kCommonTypeNamesSize;
}

struct CommonTypeNameEntry
{
    uint32_t hash;
    const char* name;
};

struct CommonTypeNameTable
{
    static constexpr int kBucketCount = 20;
    MemLabel label;
    dynamic_array<CommonTypeNameEntry> buckets[kBucketCount];
};

// The built-in copy of text, or null.
const char* FindCommonTypeName(const CommonTypeNameTable* table, const char* text);
// The same for text whose strlen is known.
const char* FindCommonTypeName(const CommonTypeNameTable* table, const char* text, size_t length);
CommonTypeNameTable* GetCommonTypeNameTable();
void CreateCommonTypeNameTable();
void DestroyCommonTypeNameTable();

class SharedString
{
public:
    SharedString() : m_Text(CommonTypeNames + kCommonTypeNameEmptyOffset) {}
    explicit SharedString(const char* text) : m_Text(nullptr) { AssignText(text); }
    SharedString(const char* text, MemLabel label) : m_Text(nullptr) { AssignWithLabel(text, label); }
    SharedString(const SharedString& other) : m_Text(nullptr) { CopyConstruct(other); }
    SharedString& operator=(const SharedString& other)
    {
        Assign(other);
        return *this;
    }
    ~SharedString() { Release(); }

    void Release();
    void SetEmpty();
    void Assign(const SharedString& other);
    void CopyConstruct(const SharedString& other);
    void AssignWithLabel(const char* text, MemLabel label);
    // The same for text whose strlen is known: it is not measured again.
    void AssignWithLabel(const char* text, size_t length, MemLabel label);
    void AssignText(const char* text);

    // Null only for a released handle.
    const char* c_str() const { return m_Text; }
    bool IsBuiltIn() const { return IsCommonTypeName(m_Text); }
    // The count of a counted text; 0 for built-in texts and null.
    int32_t GetReferenceCountForTests() const;

private:
    const char* m_Text;
};
