// PropertySheet: the packed, reference-counted store of shader property values by property-name
// id, in five sections (floats, vectors, matrices, textures, buffers), with colour-space
// conversion on write, both hashes and the flat copy the device command stream carries.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The sections of a sheet, in their fixed order.
enum PropertyKind : int32_t
{
    kPropertyKindFloat = 0,
    kPropertyKindVector = 1,
    kPropertyKindMatrix = 2,
    kPropertyKindTexture = 3,
    kPropertyKindBuffer = 4,
    kPropertyKindCount = 5,
};

// Texture dimension codes 0 "NONE" and 1 "any"; 2..6 (2D, 3D, cubemap, texarray, cubearray) are
// the device layer's texture dimensions.
inline constexpr int32_t kTexDimNone = 0;
inline constexpr int32_t kTexDimAny = 1;

// The binding part of a texture value; the device's built-in texture parameters and the default
// textures use it as well.
struct TextureSlot
{
    uint32_t textureID = 0;
    int32_t dimension = kTexDimNone;
    int32_t expectedDimension = kTexDimAny;
    int32_t vrUsage = 0;
    int32_t multisampled = 0;
    // A built-in texture parameter id whose texture serves when this slot has none; -1 = none.
    int32_t defaultTextureProperty = -1;
};
static_assert(sizeof(TextureSlot) == 24, "TextureSlot is six 32-bit words");

// The value of a texture entry. The auxiliary vector indices count from the start of the vector
// section, so they survive floats inserted before it; -1 until the vector exists.
struct TexturePropertyValue
{
    TextureSlot slot;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrDecodeIndex = -1;
};
static_assert(sizeof(TexturePropertyValue) == 36, "a texture entry's value is 36 bytes");

// How callers name a texture property; an auxiliary id of -1 is derived from the name and suffix.
struct TexturePropertyNameSet
{
    int32_t name = -1;
    int32_t scaleOffset = -1;
    int32_t texelSize = -1;
    int32_t hdrDecode = -1;
};

// A prepared description of a texture that render code keeps and applies.
struct TexturePropertyInfo
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    bool multisampled = false;
    float texelSize[4] = {1, 1, 1, 1};
    float hdrDecode[4] = {1, 1, 0, 0};
};

// The shader's declaration of a texture property's default: a built-in texture name ("white",
// "bump") and the dimension the shader samples.
struct ShaderDefaultTextureDesc
{
    const char* defaultName = "";
    int32_t dimension = 2;
};

// What the sheet reads of a texture. The textures sit above the sheet: they install the query.
class Texture;
struct TextureBindingFacts
{
    uint32_t ownTextureID = 0;
    uint32_t boundTextureID = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    int32_t multisampled = 0;
    bool colorMemoryless = false;
    float texelWidth = 1.0f;
    float texelHeight = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    // A render texture's second id (its depth texture) and whether that one is bound multisampled.
    uint32_t secondTextureID = 0;
    int32_t secondMultisampled = 0;
};
typedef void (*TextureBindingQuery)(const Texture& texture, TextureBindingFacts& out);
void SetTextureBindingQuery(TextureBindingQuery query);
// The installed query's answer, as the texture setters get it; false (out untouched) without one.
bool QueryTextureBindingFacts(const Texture& texture, TextureBindingFacts& out);

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "" outside 0..6.
const char* GetTextureDimensionName(int32_t dimension);

class PropertySheet
{
public:
    // Setter flags.
    enum
    {
        kFlagColor = 1 << 0,
        kFlagAppend = 1 << 1,
    };
    // Description word fields.
    static constexpr uint32_t kOffsetMask = 0x000FFFFFu;
    static constexpr uint32_t kCountShift = 20;
    static constexpr uint32_t kCountMask = 0x3FFu;
    static constexpr uint32_t kColorBit = 1u << 30;
    static constexpr uint32_t kAuxiliaryBit = 1u << 31;
    static constexpr int32_t kMaxArrayElements = 1023;

    static constexpr size_t kElementSizes[kPropertyKindCount] = {4, 16, 64, 36, 4};

    explicit PropertySheet(MemLabel label);
    PropertySheet(MemLabel label, const PropertySheet& source);
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;
    virtual ~PropertySheet();
    // Not used by the sheet's own operations.
    virtual int GetQuery() const { return 0; }

    MemLabel GetMemoryLabel() const { return m_Label; }

    // Reference counting: the owner that brings the count to 0 destroys a stand-alone sheet
    // (one made with CreateStandalone) with its label.
    static PropertySheet* CreateStandalone(MemLabel label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void CopyFrom(const PropertySheet& source);
    void Clear(bool keepMemory);
    void Reserve(size_t entries);
    void ReserveValueBytes(size_t bytes);

    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0);
    void SetVectorComponent(int32_t name, int component, float value, const float defaultValue[4], uint32_t flags = 0);
    float* SetMatrix(int32_t name, const float value[16], uint32_t flags = 0);
    uint32_t* SetBuffer(int32_t name, uint32_t buffer, uint32_t flags = 0);
    int SetArrayProperty(int32_t name, PropertyKind kind, const void* values, int count);
    int AddArrayEntry(int32_t name, PropertyKind kind, int count);
    int FindOrAddArrayEntry(int32_t name, PropertyKind kind, int count, uint32_t flags);
    void AddArrayPropertyIfMissing(int32_t name, PropertyKind kind, int count);
    void CopyVectorFrom(const PropertySheet& source, int sourceEntry);
    void Lerp(const PropertySheet& from, const PropertySheet& to, float t);

    // True when the kind's entry of that name was made or written by an array setter: a plain
    // value and a one-element array both hold one element, and scripts read only the second as an
    // array. Sheets attached to a flat copy (device-side) answer false.
    bool WasSetAsArray(int32_t name, PropertyKind kind) const;

    bool HasProperty(int32_t name) const;
    // The first entry of that name in the kind's section, or -1. A short section is scanned
    // inline; a longer one asks the name mask first, then compares several names at a time.
    int FindEntry(int32_t name, PropertyKind kind) const
    {
        const int32_t begin = m_Bounds[kind], end = m_Bounds[kind + 1];
        if (end - begin >= kShortSectionLength)
            return FindEntryInLongSection(name, kind);
        const int32_t* names = m_Names.data();
        for (int32_t i = begin; i < end; ++i)
            if (names[i] == name)
                return i;
        return -1;
    }
    // Stored values, converted back to gamma space for colour entries in linear colour space.
    float GetFloatAt(int entry) const;
    void GetVectorAt(int entry, float out[4]) const;

    void UpdateHash();
    size_t GetFlattenedSize() const;
    void FlattenTo(void* buffer) const;
    // The buffer must outlive every use of the sheet; growth copies into owned memory.
    void AttachFlattened(const void* buffer, size_t size);

    // Layout access for the binding code and tests.
    int32_t GetSectionBegin(PropertyKind kind) const { return m_Bounds[kind]; }
    int32_t GetSectionEnd(PropertyKind kind) const { return m_Bounds[kind + 1]; }
    int32_t GetEntryCount() const { return m_Bounds[kPropertyKindCount]; }
    int32_t GetNameAt(int entry) const { return m_Names[entry]; }
    uint32_t GetDescriptionAt(int entry) const { return m_Descriptions[entry]; }
    static int GetElementCount(uint32_t description) { return int((description >> kCountShift) & kCountMask); }
    const uint8_t* GetValueAt(int entry) const { return m_Values.data() + (m_Descriptions[entry] & kOffsetMask); }
    // For writing: a sheet attached to a flat copy takes owned copies first.
    uint8_t* GetValueAt(int entry)
    {
        MakeOwned();
        return m_Values.data() + (m_Descriptions[entry] & kOffsetMask);
    }
    // Every value byte for writing, at the value offsets of the descriptions: one ownership check
    // for several writes.
    uint8_t* GetValueBytesForWriting()
    {
        MakeOwned();
        return m_Values.data();
    }
    size_t GetValueByteCount() const { return m_Values.size(); }
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    // Moves on, to a value no sheet has had, whenever the names, sections, descriptions or array
    // notes change: while it stands, every entry index, value offset, element count and array note
    // a caller found on this sheet still holds. Value writes leave it.
    uint64_t GetLayoutStamp() const { return m_LayoutStamp; }
    const dynamic_array<int32_t>& GetNames() const { return m_Names; }
    const dynamic_array<uint32_t>& GetDescriptions() const { return m_Descriptions; }
    const dynamic_array<uint8_t, 4>& GetValues() const { return m_Values; }
    // Texture properties. Value offsets are byte offsets of the texture entries' values.
    int AddTextureEntry(int32_t name);
    uint32_t AddTextureProperty(const TexturePropertyNameSet& names, const ShaderDefaultTextureDesc* description);
    uint32_t FindOrAddTextureProperty(const TexturePropertyNameSet& names);
    int AddTextureAuxVector(int32_t textureName, int32_t auxName, const char* suffix);
    // Answers the texture entry's value offset.
    uint32_t SetTexture(const TexturePropertyNameSet& names, const Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyNameSet& names, const Texture* texture, const float scale[2], const float offset[2]);
    void SetTextureWithScaleOffsetGL(const TexturePropertyNameSet& names, const Texture* texture, const float scale[2], const float offset[2]);
    void SetTextureByName(int32_t name, const Texture* texture);
    void SetTextureProperty(int32_t name, uint32_t textureID, int32_t dimension, int32_t vrUsage);
    void SetRawTexture2D(const TexturePropertyNameSet& names, uint32_t textureID, int32_t width, int32_t height, float texelWidth, float texelHeight);
    void SetRenderTextureSecondary(const TexturePropertyNameSet& names, const Texture* renderTexture);
    void SetTextureInfo(const TexturePropertyNameSet& names, const TexturePropertyInfo* info);
    void SetTextureInfoAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const TexturePropertyInfo* info);
    void SetTextureValue(int32_t name, const TexturePropertyValue& value);
    void CopyTextureFrom(int32_t name, const PropertySheet& source);
    void SetTextureScaleOffset(const TexturePropertyNameSet& names, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(const TexturePropertyNameSet& names, int component, float value);
    void SetScaleOffsetAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4]);
    void SetScaleOffsetSnappedAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4]);
    void SetTexelSizeAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4]);
    void SetHDRDecodeAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4]);
    void ClearTextureReferences(uint32_t textureID);
    TexturePropertyValue GetTextureValueAt(uint32_t valueOffset) const;

    // Marks an entry's description (the texture code sets the auxiliary bit).
    void OrDescriptionBits(int entry, uint32_t bits)
    {
        MakeOwned();
        if ((m_Descriptions[entry] & bits) == bits)
            return;
        m_Descriptions[entry] |= bits;
        NoteLayoutChange();
    }

private:
    // Merges entries whose value bytes it appended itself.
    friend struct PendingPropertySheet;
    // Writers go through this first: a sheet attached to a flat copy never writes into the buffer.
    // Every setter asks, so the common owned case answers inline.
    void MakeOwned()
    {
        if (!m_Names.owns_data() || !m_Descriptions.owns_data() || !m_Values.owns_data())
            TakeOwnedCopies();
    }
    void TakeOwnedCopies();
    void NoteLayoutChange();
    int InsertEntry(int32_t name, PropertyKind kind, int count);
    int FindOrInsert(int32_t name, PropertyKind kind, uint32_t flags);
    // Texture values are read and written whole; they may sit unaligned in the value bytes.
    void WriteTextureValue(uint32_t valueOffset, const TexturePropertyValue& value);
    // The vector at the auxiliary index, created first (index stored back) when it is -1.
    void StoreAuxVector(uint32_t valueOffset, int which, int32_t textureName, int32_t auxName, const float value[4]);
    void StoreTexture(uint32_t valueOffset, const TexturePropertyNameSet& names, const Texture* texture, bool ownIdAndDataSize);
    // The same for a texture whose binding facts were queried already.
    void StoreQueriedTexture(uint32_t valueOffset, const TexturePropertyNameSet& names, const TextureBindingFacts& facts, bool ownIdAndDataSize);
    void StoreTextureFacts(uint32_t valueOffset, const TexturePropertyNameSet& names, uint32_t id, int32_t dimension, int32_t vrUsage,
        int32_t multisampled, const float texel[4], const float hdr[4]);
    uint32_t FindOrAddTexturePropertyFor(int32_t name);
    uint32_t AddBareTextureProperty(int32_t name);
    void NoteArrayEntry(int32_t name, PropertyKind kind);
    // One bit per (kind, name) hash: a clear bit proves the entry absent, so the setters' search
    // of a new name ends without scanning its section.
    static uint64_t NameMaskBit(int32_t name, PropertyKind kind)
    {
        return uint64_t(1) << (((uint32_t(name) ^ (uint32_t(kind) << 27)) * 0x9E3779B1u) >> 26);
    }
    void RecomputeNameMask();
    static constexpr int32_t kShortSectionLength = 8;
    int FindEntryInLongSection(int32_t name, PropertyKind kind) const;

    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    int32_t m_Bounds[kPropertyKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptions;
    dynamic_array<uint8_t, 4> m_Values;
    // (kind << 32 | name) of the entries the array setters made or wrote, unsorted: few per sheet.
    dynamic_array<uint64_t> m_ArrayEntryKeys;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    // A superset of the entries' NameMaskBit: every bit set while the names are not the sheet's own.
    uint64_t m_NameMask = 0;
    uint64_t m_LayoutStamp;
};
