// SharedString: the built-in common-name buffer, its FNV-1a lookup table and the counted blocks.
#include "Runtime/Containers/SharedString.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstring>

// The literal's own terminator is the empty string, the buffer's last byte.
const char CommonTypeNames[1094] =
    "AABB\0" "AnimationClip\0" "AnimationCurve\0" "AnimationState\0" "Array\0" "Base\0" "BitField\0"
    "bitset\0" "bool\0" "char\0" "ColorRGBA\0" "Component\0" "data\0" "deque\0" "double\0"
    "dynamic_array\0" "FastPropertyName\0" "first\0" "float\0" "Font\0" "GameObject\0"
    "Generic Mono\0" "GradientNEW\0" "GUID\0" "GUIStyle\0" "int\0" "list\0" "long long\0" "map\0"
    "Matrix4x4f\0" "MdFour\0" "MonoBehaviour\0" "MonoScript\0" "m_ByteSize\0" "m_Curve\0"
    "m_EditorClassIdentifier\0" "m_EditorHideFlags\0" "m_Enabled\0" "m_ExtensionPtr\0"
    "m_GameObject\0" "m_Index\0" "m_IsArray\0" "m_IsStatic\0" "m_MetaFlag\0" "m_Name\0"
    "m_ObjectHideFlags\0" "m_PrefabInternal\0" "m_PrefabParentObject\0" "m_Script\0"
    "m_StaticEditorFlags\0" "m_Type\0" "m_Version\0" "Object\0" "pair\0" "PPtr<Component>\0"
    "PPtr<GameObject>\0" "PPtr<Material>\0" "PPtr<MonoBehaviour>\0" "PPtr<MonoScript>\0"
    "PPtr<Object>\0" "PPtr<Prefab>\0" "PPtr<Sprite>\0" "PPtr<TextAsset>\0" "PPtr<Texture>\0"
    "PPtr<Texture2D>\0" "PPtr<Transform>\0" "Prefab\0" "Quaternionf\0" "Rectf\0" "RectInt\0"
    "RectOffset\0" "second\0" "set\0" "short\0" "size\0" "SInt16\0" "SInt32\0" "SInt64\0" "SInt8\0"
    "staticvector\0" "string\0" "TextAsset\0" "TextMesh\0" "Texture\0" "Texture2D\0" "Transform\0"
    "TypelessData\0" "UInt16\0" "UInt32\0" "UInt64\0" "UInt8\0" "unsigned int\0"
    "unsigned long long\0" "unsigned short\0" "vector\0" "Vector2f\0" "Vector3f\0" "Vector4f\0"
    "m_ScriptingClassIdentifier\0" "Gradient\0" "Type*\0" "int2_storage\0" "int3_storage\0"
    "BoundsInt\0";
// The written size and the constant must agree, because IsCommonTypeName bounds the buffer with
// the constant.
static_assert(sizeof(CommonTypeNames) == kCommonTypeNamesSize, "common type names buffer");

namespace
{
    // A counted block: the count and the label, then the text and its NUL.
    struct CountedTextHeader
    {
        // Number of handles sharing the block. AssignWithLabel starts it at 1, and the handle that
        // takes it to 0 frees the block.
        std::atomic<int32_t> count;
        MemLabel label;
    };
    // The text starts right behind the header, so this size is also the step HeaderOf takes back
    // and part of the 9 added in AssignWithLabel.
    static_assert(sizeof(CountedTextHeader) == 8, "counted text header");

    // Valid only for text that AssignWithLabel placed in a block. Built-in text has no header in
    // front of it, so callers first rule out null and IsCommonTypeName.
    CountedTextHeader* HeaderOf(const char* text)
    {
        return reinterpret_cast<CountedTextHeader*>(const_cast<char*>(text) - sizeof(CountedTextHeader));
    }

    // Null until the table is created and again after it is destroyed. In those periods a text
    // from outside the buffer gets a counted block even if it spells a common name.
    CommonTypeNameTable* s_CommonTypeNameTable = nullptr;

    RegisterRuntimeInitializeAndCleanup s_CommonTypeNameTableRegistration(
        [](void*) { CreateCommonTypeNameTable(); }, [](void*) { DestroyCommonTypeNameTable(); }, -1);
}

const char* FindCommonTypeName(const CommonTypeNameTable* table, const char* text)
{
    return text != nullptr ? FindCommonTypeName(table, text, strlen(text)) : nullptr;
}

// The length feeds the hash only, while strcmp reads up to the NUL. It must therefore equal
// strlen(text), or a common name would hash differently and be missed.
const char* FindCommonTypeName(const CommonTypeNameTable* table, const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    // Tested before the table, so a pointer into the buffer is answered even when there is no
    // table.
    if (IsCommonTypeName(text))
        return text;
    if (table == nullptr)
        return nullptr;
    uint32_t hash = FNV1aHash(text, length);
    const dynamic_array<CommonTypeNameEntry>& bucket = table->buckets[hash % CommonTypeNameTable::kBucketCount];
    for (size_t i = 0; i < bucket.size(); ++i)
    {
        // Different names can share a bucket, so the full hash is compared first and strcmp runs
        // only when it matches.
        if (bucket[i].hash == hash && strcmp(bucket[i].name, text) == 0)
            return bucket[i].name;
    }
    return nullptr;
}

CommonTypeNameTable* GetCommonTypeNameTable()
{
    return s_CommonTypeNameTable;
}

void CreateCommonTypeNameTable()
{
    CommonTypeNameTable* table = KAVRI_NEW(CommonTypeNameTable, kMemString)();
    if (table == nullptr)
        return;
    table->label = kMemString;
    for (dynamic_array<CommonTypeNameEntry>& bucket : table->buckets)
        bucket.set_memory_label(kMemString);

    // Counted first so that each bucket's array is allocated once at exactly its entry count.
    int counts[CommonTypeNameTable::kBucketCount] = {};
    for (int pass = 0; pass < 2; ++pass)
    {
        const char* name = CommonTypeNames;
        // The bound is inclusive: 104 names plus the empty string at the end make 105 entries.
        for (int i = 0; i <= kCommonTypeNameCount; ++i)
        {
            size_t length = strlen(name);
            uint32_t hash = FNV1aHash(name, length);
            int bucket = static_cast<int>(hash % CommonTypeNameTable::kBucketCount);
            if (pass == 0)
                ++counts[bucket];
            else
                table->buckets[bucket].push_back(CommonTypeNameEntry{hash, name});
            // Steps over the text and its NUL: "AABB" at 0 has length 4, so the next name starts
            // at 5. After the empty string at 1093 the pointer stands at 1094, one past the
            // buffer, and is not read.
            name += length + 1;
        }
        if (pass == 0)
        {
            for (int b = 0; b < CommonTypeNameTable::kBucketCount; ++b)
                table->buckets[b].reserve(static_cast<size_t>(counts[b]));
        }
    }
    // Published last, so a lookup through this pointer meets only a filled table.
    s_CommonTypeNameTable = table;
}

void DestroyCommonTypeNameTable()
{
    CommonTypeNameTable* table = s_CommonTypeNameTable;
    if (table == nullptr)
        return;
    // Cleared before the buckets are freed, so that no later assignment is handed the dying table.
    s_CommonTypeNameTable = nullptr;
    for (int b = CommonTypeNameTable::kBucketCount - 1; b >= 0; --b)
        table->buckets[b].clear_dealloc();
    KAVRI_DELETE(table, kMemString);
}

void SharedString::Release()
{
    if (m_Text != nullptr && !IsCommonTypeName(m_Text))
    {
        CountedTextHeader* header = HeaderOf(m_Text);
        // fetch_sub returns the old count, so 1 means this was the last handle. Acquire-release
        // ordering makes the other threads' use of the block complete before it is freed.
        if (header->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            // The label lives inside the block, so it is copied out before the header is
            // destroyed.
            MemLabel label = header->label;
            header->~CountedTextHeader();
            KavriFree(header, label);
        }
    }
    m_Text = nullptr;
}

void SharedString::SetEmpty()
{
    Release();
    m_Text = CommonTypeNames + kCommonTypeNameEmptyOffset;
}

void SharedString::Assign(const SharedString& other)
{
    if (&other == this)
        return;
    // Shared first: releasing first could free the very block other points to.
    const char* text = other.m_Text;
    // Relaxed order is enough, because other holds its own count during the call and the block
    // cannot reach 0.
    if (text != nullptr && !IsCommonTypeName(text))
        HeaderOf(text)->count.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Text = text;
}

// Assign releases the old text, so m_Text must already be null here, as the copy constructor sets
// it.
void SharedString::CopyConstruct(const SharedString& other)
{
    Assign(other);
}

void SharedString::AssignWithLabel(const char* text, MemLabel label)
{
    if (text == nullptr)
        text = "";
    AssignWithLabel(text, strlen(text), label);
}

void SharedString::AssignWithLabel(const char* text, size_t length, MemLabel label)
{
    if (text == nullptr)
    {
        text = "";
        length = 0;
    }
    const char* builtIn = FindCommonTypeName(s_CommonTypeNameTable, text, length);
    if (builtIn != nullptr)
    {
        // builtIn points into the static buffer, so releasing the old block cannot harm it, even
        // if text pointed into that block.
        Release();
        m_Text = builtIn;
        return;
    }
    // The 9 is the 8-byte header plus the NUL: "abcdefgh" takes 8 + 9 = 17 bytes. The copy below
    // takes length + 1 bytes, so text[length] must be the NUL.
    void* block = KavriMalloc(length + 9, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
    {
        // When allocation fails the handle becomes empty and does not keep its former text.
        SetEmpty();
        return;
    }
    CountedTextHeader* header = new (block) CountedTextHeader;
    // No other handle knows the block yet, so the store needs no ordering.
    header->count.store(1, std::memory_order_relaxed);
    header->label = label;
    char* copy = static_cast<char*>(block) + sizeof(CountedTextHeader);
    // Copied before the old text is dropped: text may point into the block being released.
    memcpy(copy, text, length + 1);
    Release();
    m_Text = copy;
}

void SharedString::AssignText(const char* text)
{
    AssignWithLabel(text, kMemString);
}

int32_t SharedString::GetReferenceCountForTests() const
{
    if (m_Text == nullptr || IsCommonTypeName(m_Text))
        return 0;
    return HeaderOf(m_Text)->count.load(std::memory_order_relaxed);
}
