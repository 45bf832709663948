// The UVModule's defaults, ranges, stored form, sprite list and animated properties.
#include "Modules/ParticleSystem/UVModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
// The largest frame position a curve may give: 1.0 would wrap to the first frame.
constexpr float kMaxFramePosition = 0.9999f;

// Values already in range pass through unchanged, while -0.3 gives 0 and 1.0 gives 0.9999.
float ClampFrame(float value)
{
    return value < 0.0f ? 0.0f : (value > kMaxFramePosition ? kMaxFramePosition : value);
}

// Both ends are inclusive, so a stored mode of 7 becomes kUVModeSpriteList and an animation type
// of -2 becomes kUVAnimationEntireSheet.
int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

template<class TransferFunction>
void SpriteData::Transfer(TransferFunction& transfer)
{
    // The plain id travels as a PPtr so that each transfer handles it as an object reference. The
    // id is copied back afterwards because a reading transfer changes the temporary, not the
    // field.
    PPtr<Object> reference(sprite);
    transfer.Transfer(reference, "sprite");
    sprite = reference.GetInstanceID();
}

// The plain settings have no initializers of their own, so Reset must run here to give them
// values. It also puts the one empty entry into the still empty sprite list.
UVModule::UVModule(MemLabel label)
    : frameOverTime(label)
    , startFrame(label)
    , sprites(label)
    , m_SpriteFrames(label)
    , m_SpriteTextureApplied(false)
{
    Reset();
}

// The frame records and the applied flag are left alone: the next UpdateSpriteData finds the
// module off and still takes the texture away.
void UVModule::Reset()
{
    enabled = 0;
    mode = kUVModeTileGrid;
    tilesX = 1;
    tilesY = 1;
    animationType = kUVAnimationEntireSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    randomRow = true;
    frameOverTime.Reset(kMinMaxCurveCurve, kMaxFramePosition);
    startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    flipU = 0.0f;
    flipV = 0.0f;
    // Shrinking a filled list leaves its first entry intact. An empty list takes a push instead,
    // because growing it without initialization would leave the id unset.
    if (sprites.empty())
        sprites.push_back(SpriteData());
    else
        sprites.resize_uninitialized(1);
}

// The scalar is clamped before the rebuild because the polynomial forms have it multiplied in. The
// minimum scalar plays no part in the forms, so it can follow.
void UVModule::ClampFrameCurve(MinMaxCurve& curve)
{
    curve.scalar = ClampFrame(curve.scalar);
    curve.RefreshPolynomialForms();
    curve.minScalar = ClampFrame(curve.minScalar);
}

void UVModule::CheckConsistency()
{
    mode = ClampInt(mode, kUVModeTileGrid, kUVModeSpriteList);
    ClampFrameCurve(frameOverTime);
    ClampFrameCurve(startFrame);
    // At least one tile each way keeps the divisions by the tile count away from zero.
    tilesX = tilesX >= 1 ? tilesX : 1;
    tilesY = tilesY >= 1 ? tilesY : 1;
    animationType = ClampInt(animationType, kUVAnimationEntireSheet, kUVAnimationOneRow);
    // Written as a >= test so that NaN fails it too and becomes 1. There is no upper limit: 0.5
    // becomes 1, 12.5 stays.
    cycles = cycles >= 1.0f ? cycles : 1.0f;
    flipU = flipU < 0.0f ? 0.0f : (flipU > 1.0f ? 1.0f : flipU);
    flipV = flipV < 0.0f ? 0.0f : (flipV > 1.0f ? 1.0f : flipV);
}

// Relies on tilesY, so it belongs after that field has its range. With 4 rows, 99 becomes 3 and -2
// becomes 0.
void UVModule::ClampRowIndex()
{
    if (rowIndex < 0)
        rowIndex = 0;
    else if (rowIndex > tilesY - 1)
        rowIndex = tilesY - 1 > 0 ? tilesY - 1 : 0;
}

void UVModule::AddSprite(int32_t spriteInstanceID)
{
    // Only a lone entry with id 0 counts as the placeholder: {0} plus 42 gives {42}, but {0, 0}
    // plus 42 gives {0, 0, 42}.
    if (sprites.size() == 1 && sprites[0].sprite == 0)
        sprites.resize_uninitialized(0);
    SpriteData entry;
    entry.sprite = spriteInstanceID;
    sprites.push_back(entry);
}

// The order of the calls is the stored layout, so fields can't be moved freely. Each clamp follows
// its own field: a read is bounded at once, while a write stores the value as it was and then
// leaves the member clamped.
template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    mode = ClampInt(mode, kUVModeTileGrid, kUVModeSpriteList);
    transfer.Transfer(frameOverTime, "frameOverTime");
    ClampFrameCurve(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ClampFrameCurve(startFrame);
    transfer.Transfer(tilesX, "tilesX");
    tilesX = tilesX >= 1 ? tilesX : 1;
    transfer.Transfer(tilesY, "tilesY");
    tilesY = tilesY >= 1 ? tilesY : 1;
    transfer.Transfer(animationType, "animationType");
    animationType = ClampInt(animationType, kUVAnimationEntireSheet, kUVAnimationOneRow);
    // Not clamped here: a stored 99 survives loading until ClampRowIndex runs, and Update bounds
    // its own copy meanwhile.
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    cycles = cycles >= 1.0f ? cycles : 1.0f;
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    flipU = flipU < 0.0f ? 0.0f : (flipU > 1.0f ? 1.0f : flipU);
    transfer.Transfer(flipV, "flipV");
    flipV = flipV < 0.0f ? 0.0f : (flipV > 1.0f ? 1.0f : flipV);
    transfer.Transfer(randomRow, "randomRow");
    // The bool before this is a single byte, so the position is padded before the list begins.
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
}

// The Transfer templates are defined in this source file, so the versions other sources link
// against have to be instantiated here.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(UVModule)
INSTANTIATE_PARTICLE_MODULE_TRANSFER(SpriteData)

namespace
{
// The position in this table is the property index that the binding switches on: 0 is the enabled
// flag, then odd indices are scalars and even ones minimum scalars. Reordering or adding a path
// means changing both accessors.
const char* const kUVModulePaths[] = {
    "UVModule.enabled",
    "UVModule.frameOverTime.scalar",
    "UVModule.frameOverTime.minScalar",
    "UVModule.startFrame.scalar",
    "UVModule.startFrame.minScalar",
};
constexpr int kUVModulePropertyCount = int(sizeof(kUVModulePaths) / sizeof(kUVModulePaths[0]));

class UVModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kUVModulePaths, kUVModulePropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        UVModule& module = system.GetModules().uv;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index >= 1 && index <= 4)
        {
            // Indices 1 and 2 belong to frameOverTime, 3 and 4 to startFrame, so index 3 reads
            // startFrame.scalar.
            const MinMaxCurve& curve = index <= 2 ? module.frameOverTime : module.startFrame;
            return (index & 1) != 0 ? curve.scalar : curve.minScalar;
        }
        return 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        UVModule& module = system.GetModules().uv;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index < 1 || index > 4)
            return;
        MinMaxCurve& curve = index <= 2 ? module.frameOverTime : module.startFrame;
        ((index & 1) != 0 ? curve.scalar : curve.minScalar) = value;
        // An animated value bypasses CheckConsistency, so the rule is applied on every write: 2.0
        // reads back as 0.9999, and the forms follow the new scalar.
        UVModule::ClampFrameCurve(curve);
    }
};

const UVModuleBinding s_UVModuleBinding;
// Defined after the binding on purpose: objects in one source file are constructed in order, so
// the registrar receives a finished binding.
const ParticleModulePropertyBindingRegistrar s_UVModuleBindingRegistrar(kParticleBindingUVModule, &s_UVModuleBinding);
} // namespace
