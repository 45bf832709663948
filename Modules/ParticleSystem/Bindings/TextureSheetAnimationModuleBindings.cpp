// The 35 internal calls of "KavriEngine.ParticleSystem/TextureSheetAnimationModule": the grid, the
// frame curves held in 0..0.9999 and the sprite list (list calls as the sub-emitters' do).
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// Exposes the sheet animation settings and the sprite list to scripts. The 14 ordinary rows give
// two calls each and the seven CUSTOM rows one each, which makes the 35. The cycle count is
// written out by hand because its field is a float while scripts pass an int; the sprite calls are
// because they work on a list. Sprites are kept as instance IDs, and a change to the list waits on
// the system before it writes.
#define TEXTURE_SHEET_MODULE_CALLS(ROW) \
    ROW(BOOL, TextureSheetAnimationModule, Enabled, uv.enabled, _, _) \
    ROW(INT, TextureSheetAnimationModule, Mode, uv.mode, 0, 1) \
    ROW(INT, TextureSheetAnimationModule, NumTilesX, uv.tilesX, 1, INT32_MAX) \
    ROW(INT, TextureSheetAnimationModule, NumTilesY, uv.tilesY, 1, INT32_MAX) \
    ROW(INT, TextureSheetAnimationModule, AnimationType, uv.animationType, 0, 1) \
    ROW(BOOL, TextureSheetAnimationModule, UseRandomRow, uv.randomRow, _, _) \
    ROW(CURVE, TextureSheetAnimationModule, FrameOverTime, uv.frameOverTime, 0.0f, 0.9999f) \
    ROW(MULTIPLIER, TextureSheetAnimationModule, FrameOverTimeMultiplier, uv.frameOverTime, 0.0f, 0.9999f) \
    ROW(CURVE, TextureSheetAnimationModule, StartFrame, uv.startFrame, 0.0f, 0.9999f) \
    ROW(MULTIPLIER, TextureSheetAnimationModule, StartFrameMultiplier, uv.startFrame, 0.0f, 0.9999f) \
    ROW(CUSTOM, TextureSheetAnimationModule, SetCycleCount, _, _, _) \
    ROW(CUSTOM, TextureSheetAnimationModule, GetCycleCount, _, _, _) \
    ROW(INT, TextureSheetAnimationModule, RowIndex, uv.rowIndex, INT32_MIN, INT32_MAX) \
    ROW(INT, TextureSheetAnimationModule, UVChannelMask, uv.uvChannelMask, INT32_MIN, INT32_MAX) \
    ROW(FLOAT, TextureSheetAnimationModule, FlipU, uv.flipU, 0.0f, 1.0f) \
    ROW(FLOAT, TextureSheetAnimationModule, FlipV, uv.flipV, 0.0f, 1.0f) \
    ROW(CUSTOM, TextureSheetAnimationModule, GetSpriteCount, _, _, _) \
    ROW(CUSTOM, TextureSheetAnimationModule, AddSprite, _, _, _) \
    ROW(CUSTOM, TextureSheetAnimationModule, RemoveSprite, _, _, _) \
    ROW(CUSTOM, TextureSheetAnimationModule, SetSprite, _, _, _) \
    ROW(CUSTOM, TextureSheetAnimationModule, GetSprite, _, _, _)

namespace
{
TEXTURE_SHEET_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)

UVModule& UV(ParticleSystem& system) { return system.GetModules().uv; }

// A sprite index against the plain number of entries, tested once the system was resolved.
void CheckIndex(ParticleSystem& system, int32_t index)
{
    // The size becomes a signed int first, so for an empty list count - 1 is -1 and does not wrap
    // to a huge unsigned number.
    const int count = int(UV(system).sprites.size());
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException(kModuleListIndexMessage, index, count - 1);
}

// "cycles" is a float the scripts see as a whole number: truncated toward zero, with what no
// int32 holds (not-a-number, beyond its range) read as 0 or the nearer end.
KAVRI_PARTICLE_BINDING void TextureSheetAnimationModule_SetCycleCount(MonoObject* system, int32_t value)
{
    // Values below 1 are stored as 1, so 0 and -3 both read back as 1. A float holds whole numbers
    // exactly only up to 16777216; 16777217 is stored as 16777216.
    SetModuleValue(&system, KAVRI_MODULE_FIELD(uv.cycles), ClampSetting(float(value), 1.0f, kCurveUnlimited.hi));
}
KAVRI_PARTICLE_BINDING int32_t TextureSheetAnimationModule_GetCycleCount(MonoObject* system)
{
    const float cycles = GetModuleValueQuietly<float>(&system, KAVRI_MODULE_FIELD(uv.cycles));
    // Not-a-number is the one value unequal to itself, and it has to be caught first because the
    // two range tests below are both false for it.
    if (!(cycles == cycles))
        return 0;
    // The bound is 2^31 because INT32_MAX has no exact float. The next float below is 2147483520,
    // which converts; converting 2^31 or more to int32_t would be undefined.
    if (cycles >= 2147483648.0f)
        return INT32_MAX;
    if (cycles <= -2147483648.0f)
        return INT32_MIN;
    // In range by now, so the cast only drops the fraction: 2.7 gives 2.
    return int32_t(cycles);
}

KAVRI_PARTICLE_BINDING int32_t TextureSheetAnimationModule_GetSpriteCount(MonoObject* system)
{
    // A missing system counts as having no sprites; nothing is raised.
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    return owner != nullptr ? int32_t(UV(*owner).sprites.size()) : 0;
}

// The null sprite is reported before the system is looked at.
KAVRI_PARTICLE_BINDING void TextureSheetAnimationModule_AddSprite(MonoObject* system, MonoObject* sprite)
{
    if (sprite == nullptr)
        RaiseNullReferenceException("sprite is null");
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    const int32_t instanceID = GetInstanceIDOfManagedObject(sprite);
    WaitBeforeModuleWrite(*owner);
    UV(*owner).AddSprite(instanceID);
}

KAVRI_PARTICLE_BINDING void TextureSheetAnimationModule_RemoveSprite(MonoObject* system, int32_t index)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    CheckIndex(*owner, index);
    WaitBeforeModuleWrite(*owner);
    dynamic_array<SpriteData>& sprites = UV(*owner).sprites;
    // Later sprites move down one place, so removing index 0 of three leaves the old indices 1 and
    // 2 at 0 and 1.
    sprites.erase(sprites.begin() + index);
}

KAVRI_PARTICLE_BINDING void TextureSheetAnimationModule_SetSprite(MonoObject* system, int32_t index, MonoObject* sprite)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    CheckIndex(*owner, index);
    // There is no null test here, unlike in AddSprite; whatever ID the lookup gives replaces the
    // old one.
    const int32_t instanceID = GetInstanceIDOfManagedObject(sprite);
    WaitBeforeModuleWrite(*owner);
    UV(*owner).sprites[size_t(index)].sprite = instanceID;
}

KAVRI_PARTICLE_BINDING MonoObject* TextureSheetAnimationModule_GetSprite(MonoObject* system, int32_t index)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    CheckIndex(*owner, index);
    return ModuleStructCalls::WrapperOfInstanceID(UV(*owner).sprites[size_t(index)].sprite);
}
} // namespace

KAVRI_MODULE_CALL_GROUP(TextureSheetAnimationModule, TEXTURE_SHEET_MODULE_CALLS)
