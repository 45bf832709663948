// Shader property value lookup: a parameter name resolved to the value that reaches the GPU, from
// the caller's local sheet, then the global sheet, then (built-in names) the device's built-in
// block, last a fixed default; the texture actually bound to a sampler; and the time vectors of
// the built-in block.
#pragma once

#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

enum PropertyValueSource : int32_t
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceUnset = 3,
    kPropertySourceDefault = 4,
};

struct PropertyValueRef
{
    const void* value;
    // Byte offset in the sheet's values (local, global), built-in index (built-in), or -1.
    int32_t location;
    int32_t count;
    PropertyValueSource source;
};
#if defined(__i386__)
static_assert(sizeof(PropertyValueRef) == 16, "four 32-bit fields on the 32-bit build");
#endif

// The texture a sampler binds, as the prepared texture section stores it.
struct SamplerTextureBinding
{
    uint32_t textureUnit;
    uint32_t samplerIndex;
    uint8_t multisampled;
    int32_t textureID;
};
static_assert(sizeof(SamplerTextureBinding) == 16, "a texture binding is 16 bytes");

// The entry of the id in one section of the sheet (a linear scan), -1 when the sheet is null or
// lacks it.
int FindPropertyInSection(const PropertySheet* sheet, PropertyKind kind, int32_t nameId);

// Tagged built-in ids read the device's block whatever kind is asked; -1 is unset.
PropertyValueRef LookupShaderFloat(const PropertySheet* local, const PropertySheet* global, int32_t nameId);
PropertyValueRef LookupShaderVector(const PropertySheet* local, const PropertySheet* global, int32_t nameId);
PropertyValueRef LookupShaderMatrix(const PropertySheet* local, const PropertySheet* global, int32_t nameId);
// The value is a TextureSlot. A slot fits when it holds a texture of the requested dimension
// (dimension 1: any); a sheet entry that does not fit may still give its default texture's
// built-in slot. The last argument only chooses the default slot.
PropertyValueRef LookupShaderTexture(const PropertySheet* local, const PropertySheet* global, int32_t nameId, int32_t dimension, bool useDefaultTextureEnvironment);
// The value is a 32-bit buffer handle; an entry holding 0 lets the global sheet through.
PropertyValueRef LookupShaderBuffer(const PropertySheet* local, const PropertySheet* global, int32_t nameId);

// A texture whose multisampling differs from the sampler's is replaced by the default texture of
// its dimension, with an error.
void ResolveSamplerTexture(const TextureSlot* slot, uint32_t textureUnit, uint32_t samplerIndex, bool samplerIsMultisampled, SamplerTextureBinding& out);

// Fills "_Time", "_SinTime", "_CosTime", "_PiTime" and "kavri_DeltaTime" of the calling thread's
// device block; a negative time (or NaN) takes the time manager's time since the scene loaded.
void SetShaderTimeParams(float time);

// What the textures install: the default texture slots by dimension and the built-in default
// texture ids. Until they do, every default slot is empty and every id 0.
struct DefaultTextureProvider
{
    // With useDefaultTextureEnvironment, the one slot of the default texture environment.
    const TextureSlot* (*getDefaultTextureSlot)(int32_t dimension, bool useDefaultTextureEnvironment);
    uint32_t (*getBuiltinDefaultTextureID)(int32_t dimension);
};
// Null restores the defaults.
void SetDefaultTextureProvider(const DefaultTextureProvider* provider);
const TextureSlot* GetDefaultTextureSlot(int32_t dimension, bool useDefaultTextureEnvironment);
uint32_t GetBuiltinDefaultTextureID(int32_t dimension);

// The time manager's clocks as the time vectors need them; installed by the player's time
// manager. Until then the time is 0 and both delta times 0 (clamped when used).
struct ShaderTimeSource
{
    double time;
    double timeOffset;
    float deltaTime;
    float smoothDeltaTime;
};
typedef ShaderTimeSource (*ShaderTimeSourceProvider)();
void SetShaderTimeSourceProvider(ShaderTimeSourceProvider provider);
