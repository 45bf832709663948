// Texture properties of the sheet: the texture slot with its dimension check and the three
// auxiliary vectors (_ST, _TexelSize, _HDR) kept as ordinary vector entries flagged auxiliary.
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace
{
    // One pointer serves all sheets. While it is null, the setters can't look into a texture: a
    // non-null texture is then stored from a default-constructed TextureBindingFacts.
    TextureBindingQuery s_TextureQuery = nullptr;

    // Indexed by dimension value, so 2 is "2D" and 4 is "cubemap". GetTextureDimensionName's bound
    // of 7 must follow the length of this table.
    const char* const kDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // Suffixes, byte offsets and AuxIndex share one numbering: 0 scale-offset, 1 texel size, 2 HDR
    // decode. Reordering one without the others would write a vector under the wrong name or
    // index.
    const char* const kAuxSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
    const size_t kAuxIndexOffsets[3] = {offsetof(TexturePropertyValue, scaleOffsetIndex), offsetof(TexturePropertyValue, texelSizeIndex),
        offsetof(TexturePropertyValue, hdrDecodeIndex)};

    // Any value of which other than 0 or 1 selects the HDR index, so callers must pass 0 to 2.
    int32_t& AuxIndex(TexturePropertyValue& value, int which)
    {
        return which == 0 ? value.scaleOffsetIndex : which == 1 ? value.texelSizeIndex : value.hdrDecodeIndex;
    }

    const char* PropertyName(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }

    // Kept out of line so the formatting and string work stays away from the check that runs on
    // each slot store. It only logs; the caller stores the texture regardless.
    __attribute__((noinline)) void ReportDimensionMismatch(const TextureSlot& slot, int32_t name, int32_t dimension)
    {
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
            GetTextureDimensionName(slot.expectedDimension), PropertyName(name)).c_str());
    }

    // Passes for a cleared slot (id 0 with dimension 0), for a slot that expects any dimension,
    // and for an exact match. An id of 0 with a non-zero dimension is still compared, so expected
    // 4 with dimension 2 is reported whatever the id.
    inline void CheckDimension(const TextureSlot& slot, int32_t name, uint32_t textureID, int32_t dimension)
    {
        if ((textureID == 0 && dimension == 0) || slot.expectedDimension == kTexDimAny || slot.expectedDimension == dimension)
            return;
        ReportDimensionMismatch(slot, name, dimension);
    }

    // Scale and offset each snap to exactly (1, 1) and (0, 0) as a pair when within 1e-6.
    void Snap(float value[4])
    {
        // The threshold is built from its bit pattern, so the comparison uses exactly that float.
        float epsilon;
        const uint32_t bits = 0x358637BDu;
        std::memcpy(&epsilon, &bits, sizeof(epsilon));
        // Both components must be close for either to change: (1.0000005, 0.9999995) becomes (1,
        // 1), while (1.00001, 1) stays as it is. A NaN fails the comparison and is kept.
        if (std::fabs(value[0] - 1.0f) <= epsilon && std::fabs(value[1] - 1.0f) <= epsilon)
            value[0] = value[1] = 1.0f;
        // Judged apart from the scale, so one pair can snap while the other doesn't. An offset of
        // (1e-7, 0.5) keeps its 1e-7.
        if (std::fabs(value[2]) <= epsilon && std::fabs(value[3]) <= epsilon)
            value[2] = value[3] = 0.0f;
    }

    // The decode vector for a slot without a texture, computed as format 0 with the linear flag
    // off.
    void NoTextureHDR(float hdr[4]) { ComputeHDRDecodeValues(0, false, hdr); }
}

void SetTextureBindingQuery(TextureBindingQuery query)
{
    s_TextureQuery = query;
}

// Returns false and leaves out untouched when no query is installed, so the caller must test the
// result before it reads the facts.
bool QueryTextureBindingFacts(const Texture& texture, TextureBindingFacts& out)
{
    if (s_TextureQuery == nullptr)
        return false;
    s_TextureQuery(texture, out);
    return true;
}

// Values outside the table, such as -1 or 7, give an empty string rather than null, so the result
// can go straight into a format call.
const char* GetTextureDimensionName(int32_t dimension)
{
    return dimension >= 0 && dimension < 7 ? kDimensionNames[dimension] : "";
}

// Copies the record out of the value bytes, as a byte offset promises no alignment for the struct.
// Changes to the returned copy reach the sheet only through WriteTextureValue.
TexturePropertyValue PropertySheet::GetTextureValueAt(uint32_t valueOffset) const
{
    TexturePropertyValue value;
    std::memcpy(&value, m_Values.data() + valueOffset, sizeof(value));
    return value;
}

void PropertySheet::WriteTextureValue(uint32_t valueOffset, const TexturePropertyValue& value)
{
    // Must come before m_Values.data() is taken: a sheet reading an attached flat copy switches to
    // its own storage here, and a pointer fetched earlier would still aim at the old bytes.
    MakeOwned();
    std::memcpy(m_Values.data() + valueOffset, &value, sizeof(value));
}

int PropertySheet::AddTextureEntry(int32_t name)
{
    MakeOwned();
    return InsertEntry(name, kPropertyKindTexture, 1);
}

// Adds the texture entry without auxiliary vectors. The default record has -1 in all three
// indices, which StoreAuxVector reads as "not made yet", so it has to be written before any vector
// is stored.
uint32_t PropertySheet::AddBareTextureProperty(int32_t name)
{
    const int entry = AddTextureEntry(name);
    // A description packs flag bits together with the value's byte offset; the mask leaves the
    // offset.
    const uint32_t offset = m_Descriptions[entry] & kOffsetMask;
    WriteTextureValue(offset, TexturePropertyValue{});
    return offset;
}

// Adds the entry with all three vectors at their neutral values. Without a description the slot
// keeps the default expected dimension, which accepts any texture.
uint32_t PropertySheet::AddTextureProperty(const TexturePropertyNameSet& names, const ShaderDefaultTextureDesc* description)
{
    const uint32_t offset = AddBareTextureProperty(names.name);
    if (description != nullptr)
    {
        TexturePropertyValue value = GetTextureValueAt(offset);
        value.slot.expectedDimension = description->dimension;
        FastPropertyName fallback;
        // A null default name is registered as the empty name, so the slot still gets a property
        // index.
        fallback.InitFromName(description->defaultName != nullptr ? description->defaultName : "");
        value.slot.defaultTextureProperty = fallback.index;
        // Written back before the vectors are stored, because StoreAuxVector reads the record from
        // the sheet again and adds its index to that copy.
        WriteTextureValue(offset, value);
    }
    const float scaleOffset[4] = {1, 1, 0, 0};
    const float texelSize[4] = {1, 1, 1, 1};
    float hdr[4];
    NoTextureHDR(hdr);
    // On a sheet without vectors this order gives the indices 0, 1 and 2.
    StoreAuxVector(offset, 0, names.name, names.scaleOffset, scaleOffset);
    StoreAuxVector(offset, 1, names.name, names.texelSize, texelSize);
    StoreAuxVector(offset, 2, names.name, names.hdrDecode, hdr);
    return offset;
}

// An existing entry is returned as it stands, even a bare one without vectors; those are made by
// the first StoreAuxVector that needs them.
uint32_t PropertySheet::FindOrAddTextureProperty(const TexturePropertyNameSet& names)
{
    const int entry = FindEntry(names.name, kPropertyKindTexture);
    if (entry >= 0)
        return m_Descriptions[entry] & kOffsetMask;
    return AddTextureProperty(names, nullptr);
}

// Only the texture's own name is filled in. The auxiliary names stay at -1, so AddTextureAuxVector
// derives them from the suffixes.
uint32_t PropertySheet::FindOrAddTexturePropertyFor(int32_t name)
{
    TexturePropertyNameSet names;
    names.name = name;
    return FindOrAddTextureProperty(names);
}

// Finds or adds the vector and returns its index relative to the start of the vector section, not
// its entry number. Floats added later move the section start but leave this index valid.
int PropertySheet::AddTextureAuxVector(int32_t textureName, int32_t auxName, const char* suffix)
{
    // No prepared id, so the name is built from the texture's: "_TexA" with "_ST" gives
    // "_TexA_ST".
    if (auxName == -1)
    {
        const std::string derived = std::string(PropertyName(textureName)) + suffix;
        auxName = PropertyNameToID(derived.c_str());
    }
    const int begin = m_Bounds[kPropertyKindVector];
    // A vector already set under this name is adopted with its value and gains the auxiliary flag
    // below, which avoids a second entry of the same name.
    int entry = FindEntry(auxName, kPropertyKindVector);
    if (entry < 0)
    {
        MakeOwned();
        entry = InsertEntry(auxName, kPropertyKindVector, 1);
    }
    OrDescriptionBits(entry, kAuxiliaryBit);
    return entry - begin;
}

// Writes one auxiliary vector of the texture at valueOffset, making and linking it first if its
// index is -1. The texture's offset is used again after the insertion, so this relies on
// InsertEntry leaving existing value offsets unchanged.
void PropertySheet::StoreAuxVector(uint32_t valueOffset, int which, int32_t textureName, int32_t auxName, const float value[4])
{
    // Only the one index is read while the vector exists; the whole value when it is made.
    int32_t index;
    std::memcpy(&index, m_Values.data() + valueOffset + kAuxIndexOffsets[which], sizeof(index));
    if (index == -1)
    {
        // Worked on as a local copy because adding the vector can replace or grow the value
        // storage; a reference into m_Values could dangle.
        TexturePropertyValue texture = GetTextureValueAt(valueOffset);
        index = AuxIndex(texture, which) = AddTextureAuxVector(textureName, auxName, kAuxSuffixes[which]);
        WriteTextureValue(valueOffset, texture);
    }
    // Still needed when the index was already there, as nothing on that path has taken ownership
    // yet.
    MakeOwned();
    // The section start is read after any insertion and turns the relative index back into an
    // entry number.
    const int entry = m_Bounds[kPropertyKindVector] + index;
    std::memcpy(m_Values.data() + (m_Descriptions[entry] & kOffsetMask), value, 4 * sizeof(float));
}

// The common end of the texture setters that also carry vectors: slot first, then texel size, then
// HDR decode. The scale-offset vector and the slot's expected dimension and default texture are
// left alone.
void PropertySheet::StoreTextureFacts(uint32_t valueOffset, const TexturePropertyNameSet& names, uint32_t id, int32_t dimension,
    int32_t vrUsage, int32_t multisampled, const float texel[4], const float hdr[4])
{
    TexturePropertyValue value = GetTextureValueAt(valueOffset);
    value.slot.textureID = id;
    value.slot.dimension = dimension;
    // A mismatch is only logged; the store goes on with the new id and dimension.
    CheckDimension(value.slot, names.name, id, dimension);
    value.slot.vrUsage = vrUsage;
    value.slot.multisampled = multisampled;
    WriteTextureValue(valueOffset, value);
    // WriteTextureValue has already made the storage owned and nothing is inserted on this path,
    // so the indices in the local copy are still right and the writes can go directly to the
    // buffer.
    if (value.texelSizeIndex != -1 && value.hdrDecodeIndex != -1)
    {
        // Both vectors exist (the common case once a texture was set): StoreAuxVector's writes,
        // in its order, without asking for each index again.
        const int32_t begin = m_Bounds[kPropertyKindVector];
        std::memcpy(m_Values.data() + (m_Descriptions[begin + value.texelSizeIndex] & kOffsetMask), texel, 4 * sizeof(float));
        std::memcpy(m_Values.data() + (m_Descriptions[begin + value.hdrDecodeIndex] & kOffsetMask), hdr, 4 * sizeof(float));
        return;
    }
    // At least one index is missing. Each call reads its own index from the sheet and may add a
    // vector, after which the local copy above is out of date.
    StoreAuxVector(valueOffset, 1, names.name, names.texelSize, texel);
    StoreAuxVector(valueOffset, 2, names.name, names.hdrDecode, hdr);
}

// Null clears the slot to id 0 and dimension 0, with a texel size of ones and the neutral decode.
// The memoryless test is not made here; callers that want it do it first.
void PropertySheet::StoreTexture(uint32_t valueOffset, const TexturePropertyNameSet& names, const Texture* texture, bool ownIdAndDataSize)
{
    if (texture == nullptr)
    {
        const float texel[4] = {1, 1, 1, 1};
        float hdr[4];
        NoTextureHDR(hdr);
        StoreTextureFacts(valueOffset, names, 0, 0, 0, 0, texel, hdr);
        return;
    }
    TextureBindingFacts facts;
    if (s_TextureQuery != nullptr)
        s_TextureQuery(*texture, facts);
    StoreQueriedTexture(valueOffset, names, facts, ownIdAndDataSize);
}

void PropertySheet::StoreQueriedTexture(uint32_t valueOffset, const TexturePropertyNameSet& names, const TextureBindingFacts& facts,
    bool ownIdAndDataSize)
{
    // The flag picks id and size together. With own id 7, bound id 107, data size 64x32 and size
    // 60x30, true stores 7 with 64x32 and false stores 107 with 60x30. The texel width and height
    // are the same either way.
    const uint32_t id = ownIdAndDataSize ? facts.ownTextureID : facts.boundTextureID;
    const float texel[4] = {facts.texelWidth, facts.texelHeight, float(ownIdAndDataSize ? facts.dataWidth : facts.width),
        float(ownIdAndDataSize ? facts.dataHeight : facts.height)};
    float hdr[4];
    // The linear flag needs both a linear active color space and a texture with a non-zero color
    // space.
    ComputeHDRDecodeValues(facts.lightmapFormat, GetActiveColorSpace() == kLinearColorSpace && facts.colorSpace != 0, hdr);
    StoreTextureFacts(valueOffset, names, id, facts.dimension, facts.vrUsage, facts.multisampled, texel, hdr);
}

// Stores the texture's own id and data size. A texture with memoryless color is treated as null,
// so the slot is cleared rather than left with its former texture.
uint32_t PropertySheet::SetTexture(const TexturePropertyNameSet& names, const Texture* texture)
{
    if (texture != nullptr && s_TextureQuery != nullptr)
    {
        // The facts asked for the memoryless check are the ones stored: the query only reads.
        TextureBindingFacts facts;
        s_TextureQuery(*texture, facts);
        if (!facts.colorMemoryless)
        {
            const uint32_t offset = FindOrAddTextureProperty(names);
            StoreQueriedTexture(offset, names, facts, true);
            return offset;
        }
        texture = nullptr;
    }
    const uint32_t offset = FindOrAddTextureProperty(names);
    StoreTexture(offset, names, texture, true);
    return offset;
}

void PropertySheet::SetTextureWithScaleOffset(const TexturePropertyNameSet& names, const Texture* texture, const float scale[2], const float offset[2])
{
    SetTexture(names, texture);
    SetTextureScaleOffset(names, scale, offset);
}

// Differs from SetTextureWithScaleOffset in storing the bound id and the texture's width and
// height, by passing false to StoreTexture. The memoryless rule is the same.
void PropertySheet::SetTextureWithScaleOffsetGL(const TexturePropertyNameSet& names, const Texture* texture, const float scale[2], const float offset[2])
{
    if (texture != nullptr && s_TextureQuery != nullptr)
    {
        TextureBindingFacts facts;
        s_TextureQuery(*texture, facts);
        if (facts.colorMemoryless)
            texture = nullptr;
    }
    StoreTexture(FindOrAddTextureProperty(names), names, texture, false);
    SetTextureScaleOffset(names, scale, offset);
}

// A missing entry is added bare, so no _ST vector appears; StoreTexture then makes the texel size
// and decode vectors. Memoryless textures are stored like others.
void PropertySheet::SetTextureByName(int32_t name, const Texture* texture)
{
    const int entry = FindEntry(name, kPropertyKindTexture);
    const uint32_t offset = entry >= 0 ? m_Descriptions[entry] & kOffsetMask : AddBareTextureProperty(name);
    TexturePropertyNameSet names;
    names.name = name;
    StoreTexture(offset, names, texture, true);
}

// Changes the slot alone. No vectors are made, and texel size or decode values from an earlier
// texture stay as they were.
void PropertySheet::SetTextureProperty(int32_t name, uint32_t textureID, int32_t dimension, int32_t vrUsage)
{
    const int entry = FindEntry(name, kPropertyKindTexture);
    const uint32_t offset = entry >= 0 ? m_Descriptions[entry] & kOffsetMask : AddBareTextureProperty(name);
    TexturePropertyValue value = GetTextureValueAt(offset);
    value.slot.textureID = textureID;
    value.slot.dimension = dimension;
    CheckDimension(value.slot, name, textureID, dimension);
    value.slot.vrUsage = vrUsage;
    value.slot.multisampled = 0;
    WriteTextureValue(offset, value);
}

void PropertySheet::SetRawTexture2D(const TexturePropertyNameSet& names, uint32_t textureID, int32_t width, int32_t height, float texelWidth,
    float texelHeight)
{
    const uint32_t offset = FindOrAddTextureProperty(names);
    float hdr[4];
    NoTextureHDR(hdr);
    // With id 0 the size arguments are ignored and the slot is cleared. Otherwise the dimension is
    // fixed at 2, the "2D" entry of the name table.
    if (textureID != 0)
    {
        const float texel[4] = {texelWidth, texelHeight, float(width), float(height)};
        StoreTextureFacts(offset, names, textureID, 2, 0, 0, texel, hdr);
        return;
    }
    const float texel[4] = {1, 1, 1, 1};
    StoreTextureFacts(offset, names, 0, 0, 0, 0, texel, hdr);
}

// Binds the texture's second id with its own multisample flag. Null, or a texture whose second id
// is 0, clears the slot. The size comes from width and height, not from the data size.
void PropertySheet::SetRenderTextureSecondary(const TexturePropertyNameSet& names, const Texture* renderTexture)
{
    const uint32_t offset = FindOrAddTextureProperty(names);
    TextureBindingFacts facts;
    if (renderTexture != nullptr && s_TextureQuery != nullptr)
        s_TextureQuery(*renderTexture, facts);
    if (renderTexture == nullptr || facts.secondTextureID == 0)
    {
        StoreTexture(offset, names, nullptr, true);
        return;
    }
    const float texel[4] = {facts.texelWidth, facts.texelHeight, float(facts.width), float(facts.height)};
    float hdr[4];
    ComputeHDRDecodeValues(facts.lightmapFormat, GetActiveColorSpace() == kLinearColorSpace && facts.colorSpace != 0, hdr);
    StoreTextureFacts(offset, names, facts.secondTextureID, facts.dimension, facts.vrUsage, facts.secondMultisampled, texel, hdr);
}

void PropertySheet::SetTextureInfo(const TexturePropertyNameSet& names, const TexturePropertyInfo* info)
{
    SetTextureInfoAt(FindOrAddTextureProperty(names), names, info);
}

// A null record or one with id 0 clears the slot, and the record's other fields are then ignored.
void PropertySheet::SetTextureInfoAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const TexturePropertyInfo* info)
{
    if (info == nullptr || info->textureID == 0)
    {
        StoreTexture(valueOffset, names, nullptr, true);
        return;
    }
    StoreTextureFacts(valueOffset, names, info->textureID, info->dimension, info->vrUsage, info->multisampled ? 1 : 0, info->texelSize, info->hdrDecode);
}

// Replaces the whole record, indices included, so they must be positions in this sheet's vector
// section or -1. After a -1 the next store finds the vector by name and links it again.
void PropertySheet::SetTextureValue(int32_t name, const TexturePropertyValue& value)
{
    WriteTextureValue(FindOrAddTexturePropertyFor(name), value);
}

// Does nothing when the source lacks the texture; this sheet's own entry then stays unchanged.
void PropertySheet::CopyTextureFrom(int32_t name, const PropertySheet& source)
{
    const int sourceEntry = source.FindEntry(name, kPropertyKindTexture);
    if (sourceEntry < 0)
        return;
    const TexturePropertyValue from = source.GetTextureValueAt(source.m_Descriptions[sourceEntry] & kOffsetMask);
    const uint32_t offset = FindOrAddTexturePropertyFor(name);
    // Only the slot is carried over. The source's indices count within the source's vector section
    // and could point at unrelated vectors here, so the new record keeps -1.
    TexturePropertyValue value;
    value.slot = from.slot;
    WriteTextureValue(offset, value);
    const int32_t indices[3] = {from.scaleOffsetIndex, from.texelSizeIndex, from.hdrDecodeIndex};
    // Indices are resolved against the source's section start, and vectors the source never made
    // are skipped.
    for (int32_t index : indices)
        if (index != -1)
            CopyVectorFrom(source, source.m_Bounds[kPropertyKindVector] + index);
}

void PropertySheet::SetTextureScaleOffset(const TexturePropertyNameSet& names, const float scale[2], const float offset[2])
{
    float value[4] = {scale[0], scale[1], offset[0], offset[1]};
    SetScaleOffsetSnappedAt(FindOrAddTextureProperty(names), names, value);
}

// Changes one of scale x, scale y, offset x and offset y (0 to 3), starting from the stored vector
// or from (1, 1, 0, 0) when there is none.
void PropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyNameSet& names, int component, float componentValue)
{
    const uint32_t offset = FindOrAddTextureProperty(names);
    const TexturePropertyValue texture = GetTextureValueAt(offset);
    float value[4] = {1, 1, 0, 0};
    if (texture.scaleOffsetIndex != -1)
        GetVectorAt(m_Bounds[kPropertyKindVector] + texture.scaleOffsetIndex, value);
    // An out-of-range component changes no value, but the vector is still snapped and stored, and
    // made if it was missing.
    if (component >= 0 && component < 4)
        value[component] = componentValue;
    SetScaleOffsetSnappedAt(offset, names, value);
}

// Stores the vector exactly as given; SetScaleOffsetSnappedAt is the form that rounds
// near-identity pairs.
void PropertySheet::SetScaleOffsetAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4])
{
    StoreAuxVector(valueOffset, 0, names.name, names.scaleOffset, value);
}

void PropertySheet::SetScaleOffsetSnappedAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4])
{
    float snapped[4] = {value[0], value[1], value[2], value[3]};
    Snap(snapped);
    StoreAuxVector(valueOffset, 0, names.name, names.scaleOffset, snapped);
}

void PropertySheet::SetTexelSizeAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4])
{
    StoreAuxVector(valueOffset, 1, names.name, names.texelSize, value);
}

void PropertySheet::SetHDRDecodeAt(uint32_t valueOffset, const TexturePropertyNameSet& names, const float value[4])
{
    StoreAuxVector(valueOffset, 2, names.name, names.hdrDecode, value);
}

// Zeroes the id in each texture entry that holds it. Dimension, flags and vectors stay, and a
// sheet with no match is never written, so it keeps reading its flat copy if it has one.
void PropertySheet::ClearTextureReferences(uint32_t textureID)
{
    for (int entry = m_Bounds[kPropertyKindTexture]; entry < m_Bounds[kPropertyKindTexture + 1]; ++entry)
    {
        const uint32_t offset = m_Descriptions[entry] & kOffsetMask;
        TexturePropertyValue value = GetTextureValueAt(offset);
        if (value.slot.textureID != textureID)
            continue;
        value.slot.textureID = 0;
        WriteTextureValue(offset, value);
    }
}
