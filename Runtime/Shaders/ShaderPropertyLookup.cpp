/*
 * Resolves parameter ids to a pointer to their value, tagged with where it was found. Float,
 * vector and matrix lookups share one path: tagged ids go to the current built-in block, others to
 * the local and then the global sheet, and a miss gives a constant. Texture lookups also test
 * whether a slot fits, and buffer lookups skip zero handles. Results point into the sheets, the
 * block or default storage, so they hold only while that storage stays in place. Two atomic
 * pointers carry the installed texture defaults and time source, and both start with fallbacks.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    const float kZeroFloats[16] = {};
    const uint32_t kZeroHandle = 0;

    bool IsTagged(int32_t nameId)
    {
        // -1 has all its bits set and would pass the mask test, so it must be excluded by itself.
        return nameId != -1 && (uint32_t(nameId) & kBuiltinTagMask) != 0;
    }

    int FindInSection(const PropertySheet* sheet, PropertyKind kind, int32_t nameId)
    {
        return FindPropertyInSection(sheet, kind, nameId);
    }

    // Needs an entry that was found, which also guarantees a non-null sheet. One description word
    // supplies both the byte offset and the element count.
    PropertyValueRef FromSheet(const PropertySheet* sheet, int entry, PropertyValueSource source)
    {
        const uint32_t description = sheet->GetDescriptionAt(entry);
        return {sheet->GetValueAt(entry), int32_t(description & PropertySheet::kOffsetMask), PropertySheet::GetElementCount(description), source};
    }

    // Tagged ids of any kind; an index past its table finds nothing (data from a newer engine).
    bool LookupBuiltin(int32_t nameId, PropertyValueRef& out)
    {
        BuiltinShaderParamValues& block = GetCurrentBuiltinShaderParamValues();
        // The id splits into a tag, which picks the table, and an index into it. No kind is
        // compared, so a float lookup with a vector-tagged id gets the vector. On failure out is
        // left untouched.
        const uint32_t tag = uint32_t(nameId) & kBuiltinTagMask;
        const int32_t index = int32_t(uint32_t(nameId) & ~kBuiltinTagMask);
        if (tag == kBuiltinVectorTag && index < kShaderVecBuiltinCount)
            out = {&block.vectors[index], index, GetBuiltinVectorParamArraySize(index), kPropertySourceBuiltin};
        else if (tag == kBuiltinMatrixTag && index < kShaderMatBuiltinCount)
            out = {&block.matrices[index], index, GetBuiltinMatrixParamArraySize(index), kPropertySourceBuiltin};
        else if (tag == kBuiltinTextureTag && index < kShaderTexBuiltinCount)
            out = {&block.textures[index], index, 1, kPropertySourceBuiltin};
        else
            return false;
        return true;
    }

    PropertyValueRef LookupValue(const PropertySheet* local, const PropertySheet* global, int32_t nameId, PropertyKind kind, const void* defaultValue)
    {
        if (nameId == -1)
            return {defaultValue, -1, 1, kPropertySourceUnset};
        // Tagged ids end here: when the block has no such index the default is returned, without
        // searching the sheets.
        if (IsTagged(nameId))
        {
            PropertyValueRef builtin;
            if (LookupBuiltin(nameId, builtin))
                return builtin;
            return {defaultValue, -1, 1, kPropertySourceDefault};
        }
        int entry = FindInSection(local, kind, nameId);
        if (entry >= 0)
            return FromSheet(local, entry, kPropertySourceLocal);
        entry = FindInSection(global, kind, nameId);
        if (entry >= 0)
            return FromSheet(global, entry, kPropertySourceGlobal);
        return {defaultValue, -1, 1, kPropertySourceDefault};
    }

    // An empty slot fails even when any dimension is accepted. A slot of dimension 2 fits a
    // request for 2 or kTexDimAny, not one for 3.
    bool SlotFits(const TextureSlot& slot, int32_t dimension)
    {
        return slot.textureID != 0 && (dimension == kTexDimAny || slot.dimension == dimension);
    }

    // The device's slot of a built-in texture id when it fits.
    bool BuiltinTextureFits(int32_t nameId, int32_t dimension, PropertyValueRef& out)
    {
        // SheetTexture hands over an entry's defaultTextureProperty unchecked, so this test must
        // also turn away -1 and ids of other tags.
        if (!IsTagged(nameId) || (uint32_t(nameId) & kBuiltinTagMask) != kBuiltinTextureTag)
            return false;
        const int32_t index = int32_t(uint32_t(nameId) & ~kBuiltinTagMask);
        if (index >= kShaderTexBuiltinCount)
            return false;
        const TextureSlot& slot = GetCurrentBuiltinShaderParamValues().textures[index];
        if (!SlotFits(slot, dimension))
            return false;
        out = {&slot, index, 1, kPropertySourceBuiltin};
        return true;
    }

    // Gives an entry two chances: its own slot, then the built-in slot named by its default
    // texture. The second reports the built-in source, not the sheet's. False lets the caller go
    // on to the next sheet.
    bool SheetTexture(const PropertySheet* sheet, int32_t nameId, int32_t dimension, PropertyValueSource source, PropertyValueRef& out)
    {
        const int entry = FindInSection(sheet, kPropertyKindTexture, nameId);
        if (entry < 0)
            return false;
        const TextureSlot* slot = reinterpret_cast<const TextureSlot*>(sheet->GetValueAt(entry));
        if (SlotFits(*slot, dimension))
        {
            out = {slot, int32_t(sheet->GetDescriptionAt(entry) & PropertySheet::kOffsetMask), 1, source};
            return true;
        }
        return BuiltinTextureFits(slot->defaultTextureProperty, dimension, out);
    }

    // Without the textures: one empty slot per dimension code.
    const TextureSlot s_EmptyDefaultSlots[8] = {
        {0, 0, kTexDimAny, 0, 0, -1}, {0, 1, kTexDimAny, 0, 0, -1}, {0, 2, kTexDimAny, 0, 0, -1}, {0, 3, kTexDimAny, 0, 0, -1},
        {0, 4, kTexDimAny, 0, 0, -1}, {0, 5, kTexDimAny, 0, 0, -1}, {0, 6, kTexDimAny, 0, 0, -1}, {0, 7, kTexDimAny, 0, 0, -1},
    };
    const TextureSlot* EmptyDefaultTextureSlot(int32_t dimension, bool useDefaultTextureEnvironment)
    {
        // The range test guards the array index: -1 or 8 gets slot 0, as does the default texture
        // environment whatever the dimension.
        if (useDefaultTextureEnvironment || dimension < 0 || dimension >= 8)
            return &s_EmptyDefaultSlots[0];
        return &s_EmptyDefaultSlots[dimension];
    }
    uint32_t NoBuiltinDefaultTexture(int32_t) { return 0; }

    const DefaultTextureProvider kEmptyDefaultTextures = {EmptyDefaultTextureSlot, NoBuiltinDefaultTexture};
    // Not null at any time, since it starts at the fallback and the setter replaces null; the
    // getters can therefore dereference it directly.
    std::atomic<const DefaultTextureProvider*> s_DefaultTextures{&kEmptyDefaultTextures};

    ShaderTimeSource NoTimeSource() { return ShaderTimeSource{0.0, 0.0, 0.0f, 0.0f}; }
    std::atomic<ShaderTimeSourceProvider> s_TimeSource{NoTimeSource};

    // Keeps delta times within 0.005 to 0.2, which also keeps the reciprocals finite: a delta of 0
    // becomes 0.005 with reciprocal 200.
    float ClampDeltaTime(float dt)
    {
        // NaN takes the lower bound as well.
        if (!(dt >= 0.005f))
            return 0.005f;
        return dt > 0.2f ? 0.2f : dt;
    }
}

int FindPropertyInSection(const PropertySheet* sheet, PropertyKind kind, int32_t nameId)
{
    return sheet != nullptr ? sheet->FindEntry(nameId, kind) : -1;
}

PropertyValueRef LookupShaderFloat(const PropertySheet* local, const PropertySheet* global, int32_t nameId)
{
    return LookupValue(local, global, nameId, kPropertyKindFloat, kZeroFloats);
}

PropertyValueRef LookupShaderVector(const PropertySheet* local, const PropertySheet* global, int32_t nameId)
{
    return LookupValue(local, global, nameId, kPropertyKindVector, kZeroFloats);
}

// A miss, or an unset id, yields the identity matrix where floats and vectors yield zeros.
PropertyValueRef LookupShaderMatrix(const PropertySheet* local, const PropertySheet* global, int32_t nameId)
{
    return LookupValue(local, global, nameId, kPropertyKindMatrix, Matrix4x4f::identity.m_Data);
}

// Unlike the other kinds, a tagged texture id that does not fit still goes on to the sheets. If 3
// is requested and the local slot has dimension 2 without a fitting default, a global slot of
// dimension 3 is returned. An id of -1 reports the default source here, not unset.
PropertyValueRef LookupShaderTexture(const PropertySheet* local, const PropertySheet* global, int32_t nameId, int32_t dimension, bool useDefaultTextureEnvironment)
{
    PropertyValueRef out;
    if (nameId != -1)
    {
        if (BuiltinTextureFits(nameId, dimension, out))
            return out;
        if (SheetTexture(local, nameId, dimension, kPropertySourceLocal, out))
            return out;
        if (SheetTexture(global, nameId, dimension, kPropertySourceGlobal, out))
            return out;
    }
    return {GetDefaultTextureSlot(dimension, useDefaultTextureEnvironment), -1, 1, kPropertySourceDefault};
}

PropertyValueRef LookupShaderBuffer(const PropertySheet* local, const PropertySheet* global, int32_t nameId)
{
    if (nameId == -1)
        return {&kZeroHandle, -1, 1, kPropertySourceUnset};
    // The order sets the priority, and index 0 is what marks a result as local below.
    const PropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        const int entry = FindInSection(sheets[s], kPropertyKindBuffer, nameId);
        if (entry < 0)
            continue;
        uint32_t handle;
        // Copied out bytewise, so the read assumes nothing about the alignment or type of the
        // stored value.
        std::memcpy(&handle, sheets[s]->GetValueAt(entry), sizeof(handle));
        if (handle != 0)
            return FromSheet(sheets[s], entry, s == 0 ? kPropertySourceLocal : kPropertySourceGlobal);
    }
    return {&kZeroHandle, -1, 1, kPropertySourceDefault};
}

void ResolveSamplerTexture(const TextureSlot* slot, uint32_t textureUnit, uint32_t samplerIndex, bool samplerIsMultisampled, SamplerTextureBinding& out)
{
    // The padding after the multisampled byte goes into prepared buffers and their hashes.
    std::memset(&out, 0, sizeof(out));
    out.textureUnit = textureUnit;
    out.samplerIndex = samplerIndex;
    // out.multisampled describes the slot's texture, and keeps doing so when a mismatch swaps the
    // texture id.
    const bool textureIsMultisampled = slot->multisampled != 0;
    out.multisampled = textureIsMultisampled ? 1 : 0;
    if (textureIsMultisampled == samplerIsMultisampled)
    {
        // Even when both sides agree, an empty slot is given the default texture id of its
        // dimension.
        out.textureID = slot->textureID != 0 ? int32_t(slot->textureID) : int32_t(GetBuiltinDefaultTextureID(slot->dimension));
        return;
    }
    if (textureIsMultisampled)
        ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader.");
    else
        ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture.");
    out.textureID = int32_t(GetBuiltinDefaultTextureID(slot->dimension));
}

void SetShaderTimeParams(float time)
{
    const ShaderTimeSource source = s_TimeSource.load(std::memory_order_acquire)();
    float t = time;
    // Written as a negation because comparisons with NaN are false; t < 0 would let NaN through.
    // Zero counts as a given time. The source's two doubles are added before narrowing to float,
    // which preserves precision.
    if (!(t >= 0.0f))
        t = float(source.time + source.timeOffset);
    const float dt = ClampDeltaTime(source.deltaTime);
    const float sdt = ClampDeltaTime(source.smoothDeltaTime);
    const float kPi = 3.1415927f;
    BuiltinShaderParamValues& block = GetCurrentBuiltinShaderParamValues();
    // A time of 2 is stored as (0.1, 2, 4, 6).
    block.vectors[kShaderVecTime] = Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t);
    block.vectors[kShaderVecSinTime] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    block.vectors[kShaderVecCosTime] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    // Each multiple is wrapped on its own, after the multiplication. At t = 4 the multiples 4, 8,
    // 12 and 16 leave about 0.858, 1.717, 2.575 and 0.292.
    block.vectors[kShaderVecPiTime] = Vector4f(std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi));
    block.vectors[kShaderVecDeltaTime] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
    // Set on every call, even if the vectors come out the same as before.
    block.dirty = 1;
}

// Only the pointer is stored, so the provider must outlive its use. The release store pairs with
// the acquire loads in the getters: a thread that sees the pointer also sees the fields filled in
// before installation.
void SetDefaultTextureProvider(const DefaultTextureProvider* provider)
{
    s_DefaultTextures.store(provider != nullptr ? provider : &kEmptyDefaultTextures, std::memory_order_release);
}

// The provider is loaded anew on each call, so calls made around an installation may be answered
// by different providers.
const TextureSlot* GetDefaultTextureSlot(int32_t dimension, bool useDefaultTextureEnvironment)
{
    return s_DefaultTextures.load(std::memory_order_acquire)->getDefaultTextureSlot(dimension, useDefaultTextureEnvironment);
}

uint32_t GetBuiltinDefaultTextureID(int32_t dimension)
{
    return s_DefaultTextures.load(std::memory_order_acquire)->getBuiltinDefaultTextureID(dimension);
}

// Null is mapped to NoTimeSource because SetShaderTimeParams calls the loaded pointer without
// testing it.
void SetShaderTimeSourceProvider(ShaderTimeSourceProvider provider)
{
    s_TimeSource.store(provider != nullptr ? provider : NoTimeSource, std::memory_order_release);
}
