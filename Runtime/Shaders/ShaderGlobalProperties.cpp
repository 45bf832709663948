// Script reads and writes of sheet values: the global sheet, the device's built-in values by tag, arrays.
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalTextures.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Finding an entry needs both name and kind, so a float and a vector under one name are separate
// entries. A name stored only under another kind gives null here, and the readers below turn that
// into their defaults.
const uint8_t* FindValue(const PropertySheet& sheet, int32_t name, PropertyKind kind)
{
    const int entry = sheet.FindEntry(name, kind);
    return entry >= 0 ? sheet.GetValueAt(entry) : nullptr;
}

bool IsTagged(int32_t name, uint32_t tag)
{
    // The uninitialised name is ruled out before its bits are compared, so it is treated as an
    // ordinary name and never picks a built-in slot.
    return name != FastPropertyName::kUninitialized && (uint32_t(name) & kBuiltinTagMask) == tag;
}
// The built-in index of a tagged name, or -1 past the table: names come from scripts, which may
// make up any integer.
int32_t BuiltinIndex(int32_t name, int32_t count)
{
    // The mask strips the tag and leaves an unsigned index, so one comparison covers the whole
    // range. A vector tag with 5 gives 5, and a tag with exactly count gives -1.
    const uint32_t index = uint32_t(name) & kBuiltinIndexMask;
    return index < uint32_t(count) ? int32_t(index) : -1;
}
}

PropertySheet& GetGlobalPropertySheet()
{
    return GetDefaultPassContext().properties;
}

void ClearGlobalTextureReferences(uint32_t textureID)
{
    // Id 0 is what a missing or cleared texture reads as, so there is nothing to drop for it.
    if (textureID == 0)
        return;
    // Global textures live in two places, the sheet and the separate list by name. Both must be
    // cleared, or one of them would go on handing out the destroyed id.
    GetGlobalPropertySheet().ClearTextureReferences(textureID);
    ClearGlobalTextureID(textureID);
}

float GetSheetFloat(const PropertySheet& sheet, int32_t name)
{
    float value = 0.0f;
    if (const uint8_t* stored = FindValue(sheet, name, kPropertyKindFloat))
        std::memcpy(&value, stored, sizeof(value));
    return value;
}

void GetSheetVector(const PropertySheet& sheet, int32_t name, float out[4])
{
    const uint8_t* stored = FindValue(sheet, name, kPropertyKindVector);
    if (stored != nullptr)
        std::memcpy(out, stored, 4 * sizeof(float));
    else
        std::fill(out, out + 4, 0.0f);
}

void GetSheetMatrix(const PropertySheet& sheet, int32_t name, float out[16])
{
    const uint8_t* stored = FindValue(sheet, name, kPropertyKindMatrix);
    // The cast gives both branches the same byte pointer type, so one copy serves the stored
    // matrix and the identity.
    std::memcpy(out, stored != nullptr ? stored : reinterpret_cast<const uint8_t*>(Matrix4x4f::identity.m_Data), 16 * sizeof(float));
}

uint32_t GetSheetTextureID(const PropertySheet& sheet, int32_t name)
{
    const int entry = sheet.FindEntry(name, kPropertyKindTexture);
    if (entry < 0)
        return 0;
    // A texture entry's description holds an offset in its low bits. The mask drops the other bits
    // before the offset is used to reach the texture value.
    return sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask).slot.textureID;
}

const uint8_t* FindSheetArray(const PropertySheet& sheet, int32_t name, PropertyKind kind, int32_t& outCount)
{
    // Set before the lookup, so each null return below leaves a count of 0.
    outCount = 0;
    const int entry = sheet.FindEntry(name, kind);
    if (entry < 0)
        return nullptr;
    const int32_t count = PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry));
    // A plain value holds one element too, but has no array length: it reads as no array.
    if (count == 0 || (count == 1 && !sheet.WasSetAsArray(name, kind)))
        return nullptr;
    outCount = count;
    return sheet.GetValueAt(entry);
}

int32_t BoundArrayCount(int32_t count, uint32_t available)
{
    // This has to come before the unsigned comparison, where -2 would turn into a huge count and
    // be cut to available instead of 0. A count of 10 with 3 available gives 3.
    if (count <= 0)
        return 0;
    return uint32_t(count) > available ? int32_t(std::min<uint32_t>(available, uint32_t(INT32_MAX))) : count;
}

void SetSheetArray(PropertySheet& sheet, int32_t name, PropertyKind kind, const void* values, uint32_t available, int32_t count)
{
    // Scripts hand the count beside the array: never read past the elements they gave.
    count = BoundArrayCount(count, available);
    // A zero count leaves the sheet as it was: an array set earlier under this name is neither
    // emptied nor removed.
    if (values != nullptr && count != 0)
        sheet.SetArrayProperty(name, kind, values, count);
}

void SetGlobalFloatProperty(int32_t name, float value)
{
    // Floats are not split by tag: any name, tagged or not, goes to the sheet.
    GetGlobalPropertySheet().SetFloat(name, value, 0);
}

float GetGlobalFloatProperty(int32_t name)
{
    return GetSheetFloat(GetGlobalPropertySheet(), name);
}

void SetGlobalVectorProperty(int32_t name, const float value[4])
{
    // Only the vector tag leads to the device values. A name with the matrix tag counts as
    // ordinary here and lands in the sheet as a vector.
    if (!IsTagged(name, kBuiltinVectorTag))
    {
        GetGlobalPropertySheet().SetVector(name, value, 0);
        return;
    }
    const int32_t index = BuiltinIndex(name, kShaderVecBuiltinCount);
    // Returning here also leaves the dirty flag alone, as nothing has changed.
    if (index < 0)
        return;
    BuiltinShaderParamValues& builtins = GetCurrentBuiltinShaderParamValues();
    std::memcpy(&builtins.vectors[index], value, 4 * sizeof(float));
    // Any direct write to the built-in values has to raise this flag with it, since the copy above
    // does not mark the change.
    builtins.dirty = 1;
}

void GetGlobalVectorProperty(int32_t name, float out[4])
{
    if (!IsTagged(name, kBuiltinVectorTag))
    {
        GetSheetVector(GetGlobalPropertySheet(), name, out);
        return;
    }
    // Reading leaves the dirty flag as it is. An index past the table gives the same zeros as a
    // missing sheet property.
    const int32_t index = BuiltinIndex(name, kShaderVecBuiltinCount);
    if (index < 0)
        std::fill(out, out + 4, 0.0f);
    else
        std::memcpy(out, &GetCurrentBuiltinShaderParamValues().vectors[index], 4 * sizeof(float));
}

void SetGlobalMatrixProperty(int32_t name, const float value[16])
{
    if (!IsTagged(name, kBuiltinMatrixTag))
    {
        GetGlobalPropertySheet().SetMatrix(name, value, 0);
        return;
    }
    // The same split as for vectors, but with the matrix tag and the matrix table's own count, so
    // an index valid for one table may be past the end of the other.
    const int32_t index = BuiltinIndex(name, kShaderMatBuiltinCount);
    if (index < 0)
        return;
    BuiltinShaderParamValues& builtins = GetCurrentBuiltinShaderParamValues();
    std::memcpy(builtins.matrices[index].m_Data, value, 16 * sizeof(float));
    builtins.dirty = 1;
}

void GetGlobalMatrixProperty(int32_t name, float out[16])
{
    if (!IsTagged(name, kBuiltinMatrixTag))
    {
        GetSheetMatrix(GetGlobalPropertySheet(), name, out);
        return;
    }
    const int32_t index = BuiltinIndex(name, kShaderMatBuiltinCount);
    // The device matrices are looked up only for a valid index; otherwise the identity is copied,
    // as for a missing sheet matrix.
    std::memcpy(out, index < 0 ? Matrix4x4f::identity.m_Data : GetCurrentBuiltinShaderParamValues().matrices[index].m_Data,
        16 * sizeof(float));
}
