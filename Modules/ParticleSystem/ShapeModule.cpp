// The shape module's defaults, stream and stored form.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cfloat>

namespace
{
// Gives the shape module its defaults, reads and writes its stored form, and lets animation reach
// 32 of its values by index. The same ranges hold on both ways in: Transfer clamps a field as it
// arrives, and an animated float is written first and then held by ClampSettings. Data of version
// 4 and below is converted inside Transfer. The order of the path table fixes the property
// indices, and the lookup functions, the bool mask and the binding all depend on it.
// ResolveRenderer finds the renderer for the two renderer shapes.
inline float ClampSetting(float value, float lo, float hi)
{
    // Written as a negated test so that a NaN, which fails the comparison, becomes lo instead of
    // passing through.
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}
} // namespace

template<class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
    // A read may have replaced the speed curve, so the forms derived from it are refreshed after
    // the transfer.
    speed.RefreshPolynomialForms();
}

ShapeModule::ShapeModule(MemLabel label)
    : radius(label)
    , arc(label)
    , meshTotalArea(0.0f)
    , indicesPerPrimitive(3)
    , cachedMesh(nullptr)
    , cachedBounds(AABB::zero)
    , cachedUseMeshMaterialIndex(false)
    , cachedMeshMaterialIndex(0)
    , cachedUseMeshColors(true)
    , retainedMeshData(nullptr)
    , skinningData(nullptr)
    , areaRecords(label)
    , areaLookup(label)
    , subMeshColors(label)
    , owner(nullptr)
{
    const uint32_t seed = 0;
    random.InitState(&seed);
    Reset();
}

// Sets the values directly, within the ranges of ClampSettings, so no clamp is needed. The mesh
// and renderer references, the generator and the retained data keep what they hold.
void ShapeModule::Reset()
{
    enabled = 1;
    type = kParticleShapeCone;
    radius.value = 1.0f;
    radius.mode = 0;
    radius.spread = 0.0f;
    radius.speed.Reset(kMinMaxCurveScalar, 1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);
    m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = 0;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    arc.value = 360.0f;
    arc.mode = 0;
    arc.spread = 0.0f;
    arc.speed.Reset(kMinMaxCurveScalar, 1.0f);
    alignToDirection = false;
    radiusPhase = previousRadiusPhase = arcPhase = previousArcPhase = 0.0f;
    // The cache forgets its mesh without unlinking: the next preparation resolves again. What is
    // retained stays counted until the release after the update.
    meshTotalArea = 0.0f;
    indicesPerPrimitive = 3;
    cachedMesh = nullptr;
    cachedBounds = AABB::zero;
    cachedUseMeshMaterialIndex = false;
    cachedMeshMaterialIndex = 0;
    cachedUseMeshColors = true;
}

// Restarts the generator and the phases together, so that a given seed begins from the same state
// each time; settings and cached mesh state stay.
void ShapeModule::ResetSeed(uint32_t seed)
{
    random.InitState(&seed);
    radiusPhase = previousRadiusPhase = arcPhase = previousArcPhase = 0.0f;
}

// Gives null for shape types other than the two renderer ones, and for a reference with no target
// or a target of another class, so callers must test the result. Nothing is remembered between
// calls.
Renderer* ShapeModule::ResolveRenderer() const
{
    // Stored data and scripts may name any object: each reference takes only its own renderer
    // class, so a mesh renderer shape never reads a skinned renderer's mesh unskinned and the
    // skinned shape never samples a plain renderer.
    if (type == kParticleShapeMeshRenderer)
    {
        Object* object = FindOrLoadPPtrTarget(m_MeshRenderer.GetInstanceID());
        return object != nullptr && object->Is<MeshRenderer>() ? static_cast<MeshRenderer*>(object) : nullptr;
    }
    if (type == kParticleShapeSkinnedMeshRenderer)
    {
        Object* object = FindOrLoadPPtrTarget(m_SkinnedMeshRenderer.GetInstanceID());
        return object != nullptr && object->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
    }
    return nullptr;
}

namespace
{
// Transfer's version tests count down from this number: a change to the stored layout needs a
// higher one here and a branch there for the older data.
constexpr int kShapeModuleVersion = 5;

inline int32_t ClampSettingInt(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

void ClampVector(Vector3f& v, float lo, float hi)
{
    for (int c = 0; c < 3; ++c)
        v[c] = ClampSetting(v[c], lo, hi);
}

// A parameter's value held to its owner's range, its mode to 0..3 and its spread to 0..1.
void ClampModeParameter(MultiModeParameter& parameter, float lo, float hi)
{
    parameter.value = ClampSetting(parameter.value, lo, hi);
    parameter.mode = ClampSettingInt(parameter.mode, 0, 3);
    parameter.spread = ClampSetting(parameter.spread, 0.0f, 1.0f);
}

// The plain float the parameter was through version 3: the value alone, the rest at its defaults.
void ReadOldModeParameter(TypeTreeReadTransfer& transfer, MultiModeParameter& parameter, const char* name, float fallback)
{
    float value = fallback;
    if (!transfer.ReadPrimitiveField(value, name, "float"))
        value = fallback;
    parameter.value = value;
    parameter.mode = 0;
    parameter.spread = 0.0f;
    parameter.speed.Reset(kMinMaxCurveScalar, 1.0f);
}

// Gives the field's stored value, or the fallback when the read fails, whatever that read left in
// the local; clamping is up to the caller.
float ReadOldFloat(TypeTreeReadTransfer& transfer, const char* name, float fallback)
{
    float value = fallback;
    if (!transfer.ReadPrimitiveField(value, name, "float"))
        value = fallback;
    return value;
}
} // namespace

// Holds the same ranges as Transfer, which repeats them field by field, so a change to one belongs
// in both. Position, rotation, the mesh normal offset and the two speeds have no range.
void ShapeModule::ClampSettings()
{
    type = ClampSettingInt(type, 0, kParticleShapeDonut);
    angle = ClampSetting(angle, 0.0f, 90.0f);
    length = ClampSetting(length, 0.0f, FLT_MAX);
    ClampVector(boxThickness, 0.0f, 1.0f);
    radiusThickness = ClampSetting(radiusThickness, 0.0f, 1.0f);
    donutRadius = ClampSetting(donutRadius, 0.01f, FLT_MAX);
    ClampVector(m_Scale, 0.0f, FLT_MAX);
    placementMode = ClampSettingInt(placementMode, 0, 2);
    m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : m_MeshMaterialIndex;
    randomDirectionAmount = ClampSetting(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = ClampSetting(randomPositionAmount, 0.0f, FLT_MAX);
    ClampModeParameter(radius, 0.01f, FLT_MAX);
    ClampModeParameter(arc, 0.0f, 360.0f);
}

// One body serves the different transfer types, so the clamps after the fields run on writes as
// well as reads. Radius and arc come last in both branches, which keeps the order of fields the
// same.
template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    constexpr bool kTypeTreeRead = __is_same(TransferFunction, TypeTreeReadTransfer);
    transfer.SetVersion(kShapeModuleVersion);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    // Clamped at once because the conversion of old data further down branches on it.
    type = ClampSettingInt(type, 0, kParticleShapeDonut);
    transfer.Transfer(angle, "angle");
    angle = ClampSetting(angle, 0.0f, 90.0f);
    transfer.Transfer(length, "length");
    length = ClampSetting(length, 0.0f, FLT_MAX);
    transfer.Transfer(boxThickness, "boxThickness", kCompactValueFlag);
    ClampVector(boxThickness, 0.0f, 1.0f);
    transfer.Transfer(radiusThickness, "radiusThickness");
    radiusThickness = ClampSetting(radiusThickness, 0.0f, 1.0f);
    transfer.Transfer(donutRadius, "donutRadius");
    donutRadius = ClampSetting(donutRadius, 0.01f, FLT_MAX);
    transfer.Transfer(m_Position, "m_Position", kCompactValueFlag);
    transfer.Transfer(m_Rotation, "m_Rotation", kCompactValueFlag);
    transfer.Transfer(m_Scale, "m_Scale", kCompactValueFlag);
    ClampVector(m_Scale, 0.0f, FLT_MAX);
    transfer.Transfer(placementMode, "placementMode");
    placementMode = ClampSettingInt(placementMode, 0, 2);
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : m_MeshMaterialIndex;
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    randomDirectionAmount = ClampSetting(randomDirectionAmount, 0.0f, 1.0f);
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    sphericalDirectionAmount = ClampSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    randomPositionAmount = ClampSetting(randomPositionAmount, 0.0f, FLT_MAX);
    // The version queries and reads by name below are compiled for the type-tree read alone; other
    // transfer types take the else branch with the current layout.
    if constexpr (kTypeTreeRead)
    {
        // Through version 4 the box and mesh shapes kept their scale in fields of their own (read
        // by the type as stored, before the surface types are remapped) and the surface-only
        // types were types of their own.
        if (transfer.IsStoredVersionAtMost(4))
        {
            if (type == kParticleShapeBox || type == kParticleShapeBoxShell || type == kParticleShapeBoxEdge)
            {
                // A field that cannot be read counts as 1, so boxX = 2 alone gives the scale (2,
                // 1, 1). This replaces the m_Scale transferred above.
                m_Scale = Vector3f(ReadOldFloat(transfer, "boxX", 1.0f), ReadOldFloat(transfer, "boxY", 1.0f), ReadOldFloat(transfer, "boxZ", 1.0f));
                ClampVector(m_Scale, 0.0f, FLT_MAX);
            }
            else if (type == kParticleShapeMesh || type == kParticleShapeMeshRenderer || type == kParticleShapeSkinnedMeshRenderer)
            {
                const float scale = ReadOldFloat(transfer, "m_MeshScale", 1.0f);
                m_Scale = Vector3f(scale, scale, scale);
                ClampVector(m_Scale, 0.0f, FLT_MAX);
            }
            // A surface type becomes its volume type with a thickness of 0: a stored 3 turns into
            // 2, and the radiusThickness read above is overwritten. The -1 marks types that stay
            // as they are, since 0 is itself a valid result.
            const int32_t volumeType = type == 1 ? 0 : type == 3 ? 2 : type == 7 ? 4 : type == 9 ? 8 : type == 11 ? 10 : -1;
            if (volumeType >= 0)
            {
                type = volumeType;
                radiusThickness = 0.0f;
            }
        }
        // The version tests add up: data of version 2 passes all three, taking the scale and type
        // conversion above, the plain radius and arc here and the bool below.
        if (transfer.IsStoredVersionAtMost(3))
        {
            ReadOldModeParameter(transfer, radius, "radius", 1.0f);
            ReadOldModeParameter(transfer, arc, "arc", 360.0f);
        }
        else
        {
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool randomDirection = false;
            if (!transfer.ReadPrimitiveField(randomDirection, "randomDirection", "bool"))
                randomDirection = false;
            // The old switch was all or nothing, so it maps to an amount of 1 or 0, replacing the
            // amount read above.
            randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    // Done after the branches join, so the old plain values are held too: a stored arc of 400
    // becomes 360.
    ClampModeParameter(radius, 0.01f, FLT_MAX);
    ClampModeParameter(arc, 0.0f, 360.0f);
}

// Transfer is a template defined in this source file, so it has to be instantiated here for other
// code to link to it.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(ShapeModule)

namespace
{
// A path's position is its property index. Inserting or moving one shifts those after it, and the
// enum and the three lookup switches below must follow, as must the tests for 3 and 13 in the
// binding.
const char* const kShapePaths[] = {
    "ShapeModule.enabled",
    "ShapeModule.radius.value",
    "ShapeModule.radius.spread",
    "ShapeModule.radius.speed.scalar",
    "ShapeModule.radius.speed.minScalar",
    "ShapeModule.radiusThickness",
    "ShapeModule.angle",
    "ShapeModule.length",
    "ShapeModule.boxThickness.x",
    "ShapeModule.boxThickness.y",
    "ShapeModule.boxThickness.z",
    "ShapeModule.arc.value",
    "ShapeModule.arc.spread",
    "ShapeModule.arc.speed.scalar",
    "ShapeModule.arc.speed.minScalar",
    "ShapeModule.m_MeshMaterialIndex",
    "ShapeModule.m_MeshNormalOffset",
    "ShapeModule.alignToDirection",
    "ShapeModule.randomDirectionAmount",
    "ShapeModule.sphericalDirectionAmount",
    "ShapeModule.randomPositionAmount",
    "ShapeModule.m_UseMeshMaterialIndex",
    "ShapeModule.m_UseMeshColors",
    "ShapeModule.m_Position.x",
    "ShapeModule.m_Position.y",
    "ShapeModule.m_Position.z",
    "ShapeModule.m_Rotation.x",
    "ShapeModule.m_Rotation.y",
    "ShapeModule.m_Rotation.z",
    "ShapeModule.m_Scale.x",
    "ShapeModule.m_Scale.y",
    "ShapeModule.m_Scale.z",
};
constexpr int kShapePropertyCount = int(sizeof(kShapePaths) / sizeof(kShapePaths[0]));
// 32 is also the most the 32-bit bool mask can cover: a flag at index 32 would have no bit.
static_assert(kShapePropertyCount == 32, "the shape module animates 32 values");
enum ShapeProperty
{
    kShapeEnabled = 0,
    kShapeMeshMaterialIndex = 15,
    kShapeAlignToDirection = 17,
    kShapeUseMeshMaterialIndex = 21,
    kShapeUseMeshColors = 22,
};
// Bits 0, 17, 21 and 22, or 0x620001. The material index is absent because it is a whole number
// and not a flag.
constexpr uint32_t kShapeBoolMask =
    (1u << kShapeEnabled) | (1u << kShapeAlignToDirection) | (1u << kShapeUseMeshMaterialIndex) | (1u << kShapeUseMeshColors);

// The float a property index names; null for the bools, the index and the curve scalars.
float* ShapeFloatOfIndex(ShapeModule& m, int index)
{
    switch (index)
    {
        case 1: return &m.radius.value;
        case 2: return &m.radius.spread;
        case 5: return &m.radiusThickness;
        case 6: return &m.angle;
        case 7: return &m.length;
        // Three indices in a row map to x, y and z by subtracting the first: index 9 gives
        // boxThickness[1]. Position, rotation and scale work likewise.
        case 8: case 9: case 10: return &m.boxThickness[index - 8];
        case 11: return &m.arc.value;
        case 12: return &m.arc.spread;
        case 16: return &m.m_MeshNormalOffset;
        case 18: return &m.randomDirectionAmount;
        case 19: return &m.sphericalDirectionAmount;
        case 20: return &m.randomPositionAmount;
        case 23: case 24: case 25: return &m.m_Position[index - 23];
        case 26: case 27: case 28: return &m.m_Rotation[index - 26];
        case 29: case 30: case 31: return &m.m_Scale[index - 29];
        default: return nullptr;
    }
}

// Leaves out kShapeEnabled, which the binding passes through GetEnabled and SetEnabled. Null tells
// the caller to try the next lookup.
bool* ShapeBoolOfIndex(ShapeModule& m, int index)
{
    switch (index)
    {
        case kShapeAlignToDirection: return &m.alignToDirection;
        case kShapeUseMeshMaterialIndex: return &m.m_UseMeshMaterialIndex;
        case kShapeUseMeshColors: return &m.m_UseMeshColors;
        default: return nullptr;
    }
}

// Properties 3, 4 (the radius speed) and 13, 14 (the arc speed): scalar, then minimum scalar.
MinMaxCurve* ShapeSpeedOfIndex(ShapeModule& m, int index)
{
    switch (index)
    {
        case 3: case 4: return &m.radius.speed;
        case 13: case 14: return &m.arc.speed;
        default: return nullptr;
    }
}

// Holds no state: a call fetches the module from the system it is given, so one shared instance is
// enough.
class ShapeModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kShapePaths, kShapePropertyCount, kShapeBoolMask); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ShapeModule& module = system.GetModules().shape;
        // The lookups cover separate indices, so an index ends in just one of these cases and
        // their order does not alter the result; an unknown index gives 0.
        if (index == kShapeEnabled)
            return BoolToFloat(module.GetEnabled());
        if (index == kShapeMeshMaterialIndex)
            return IntToFloat(module.m_MeshMaterialIndex);
        if (const bool* flag = ShapeBoolOfIndex(module, index))
            return BoolToFloat(*flag);
        if (const MinMaxCurve* speed = ShapeSpeedOfIndex(module, index))
            return index == 3 || index == 13 ? speed->scalar : speed->minScalar;
        const float* value = ShapeFloatOfIndex(module, index);
        return value != nullptr ? *value : 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ShapeModule& module = system.GetModules().shape;
        if (index == kShapeEnabled)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index == kShapeMeshMaterialIndex)
        {
            // Saturating: an index far beyond the int range is the largest int, then the clamp.
            const int32_t converted = FloatToInt(value);
            module.m_MeshMaterialIndex = converted < 0 ? 0 : converted;
            return;
        }
        if (bool* flag = ShapeBoolOfIndex(module, index))
        {
            *flag = FloatToBool(value);
            return;
        }
        // Speeds return before ClampSettings, which has no range for them, and go through the
        // write helpers instead of being set directly.
        if (MinMaxCurve* speed = ShapeSpeedOfIndex(module, index))
        {
            if (index == 3 || index == 13)
                WriteCurveScalar(*speed, value);
            else
                WriteCurveMinScalar(*speed, value);
            return;
        }
        if (float* field = ShapeFloatOfIndex(module, index))
        {
            *field = value;
            // Clamps the whole module after a single write, so an angle of 120 is read back as 90
            // and a NaN in the arc value as 0.
            module.ClampSettings();
        }
    }
};

// Declared before the registrar, which takes its address: statics in one source file are set up in
// order of declaration, and both last as long as the program.
const ShapeModuleBinding s_ShapeModuleBinding;
const ParticleModulePropertyBindingRegistrar s_ShapeModuleBindingRegistrar(kParticleBindingShapeModule, &s_ShapeModuleBinding);
} // namespace
