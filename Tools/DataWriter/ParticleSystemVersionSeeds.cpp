// Particle system fuzz seeds whose main and emission modules are stored in their older versions, or
// with a burst list longer than the module holds: the component's stored form with those two module
// nodes written from their field-by-field forms and every other node from the engine's own
// transfer.
#include "Tools/DataWriter/ParticleSystemScenes.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/DataWriter/ParticleCollisionStoredForms.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"
#include "Tools/DataWriter/ParticleShapeStoredForms.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <string>
#include <type_traits>

namespace
{
// The component as its own transfer writes it, with the main and emission nodes replaced.
struct ParticleSystemWithStoredModules
{
    ParticleSystem* system = nullptr;
    int systemVersion = 5;
    StoredInitialModule initial;
    StoredEmissionModule emission;
    StoredClampVelocityModule clampVelocity;
    StoredCollisionModule collision;
    StoredUVModule uv;
    StoredSubModule sub;
    StoredTrailModule trail;
    StoredTriggerModule trigger;
    // Written in place of the engine's shape node when its version is set.
    int shapeVersion = 0;
    StoredShapeModule shape;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        system->Component::Transfer(transfer);
        transfer.SetVersion(systemVersion);
        system->GetMainState().Transfer(transfer);
        system->GetModules().ForEachStoredNode([&](auto& module, const char* name) {
            using Module = std::remove_reference_t<decltype(module)>;
            if constexpr (std::is_same_v<Module, InitialModule>)
                transfer.Transfer(initial, name);
            else if constexpr (std::is_same_v<Module, EmissionModule>)
                transfer.Transfer(emission, name);
            else if constexpr (std::is_same_v<Module, ClampVelocityModule>)
                transfer.Transfer(clampVelocity, name);
            else if constexpr (std::is_same_v<Module, CollisionModule>)
                transfer.Transfer(collision, name);
            else if constexpr (std::is_same_v<Module, UVModule>)
                transfer.Transfer(uv, name);
            else if constexpr (std::is_same_v<Module, SubModule>)
                transfer.Transfer(sub, name);
            else if constexpr (std::is_same_v<Module, TrailModule>)
                transfer.Transfer(trail, name);
            else if constexpr (std::is_same_v<Module, TriggerModule>)
                transfer.Transfer(trigger, name);
            else if constexpr (std::is_same_v<Module, ShapeModule>)
            {
                if (shapeVersion != 0)
                    transfer.Transfer(shape, name);
                else
                    transfer.Transfer(module, name);
            }
            else
                transfer.Transfer(module, name);
        });
    }
};

void AddBursts(StoredEmissionModule& emission, int count)
{
    emission.burstCount = count;
    for (int i = 0; i < count; ++i)
    {
        StoredEmissionBurst burst;
        burst.time = 0.5f * float(i);
        burst.countCurve.scalar = burst.countCurve.minScalar = float(i + 1);
        burst.minCount = uint32_t(i + 1);
        burst.maxCount = uint32_t(2 * i + 1);
        burst.cycleCount = i % 3 + 1;
        emission.bursts.push_back(burst);
    }
}

void AppendSeeds(std::vector<ParticleSystemSeed>& seeds, const std::string& name, ParticleSystemWithStoredModules& form, bool withStream)
{
    // Little-endian only: the modules have no byte-swapped writer.
    const std::vector<uint8_t> data = TransferToLittleEndianBytes(form, 0);
    TypeTree tree = BuildTypeTree(form, "ParticleSystem", 0);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob, false);
    ParticleSystemSeed typeTree{name + "-tree", {kParticleSystemSeedTypeTree}};
    typeTree.bytes.insert(typeTree.bytes.end(), blob.begin(), blob.end());
    typeTree.bytes.insert(typeTree.bytes.end(), data.begin(), data.end());
    ParticleSystemSeed treeTruncated{name + "-tree-truncated", typeTree.bytes};
    treeTruncated.bytes.resize(treeTruncated.bytes.size() - 9);
    seeds.push_back(std::move(typeTree));
    seeds.push_back(std::move(treeTruncated));
    // Only the current layout reads without its tree.
    if (withStream)
    {
        ParticleSystemSeed stream{name + "-stream", {0}};
        stream.bytes.insert(stream.bytes.end(), data.begin(), data.end());
        ParticleSystemSeed truncated{name + "-stream-truncated", stream.bytes};
        truncated.bytes.resize(truncated.bytes.size() - 9);
        seeds.push_back(std::move(stream));
        seeds.push_back(std::move(truncated));
    }
}
} // namespace

void AppendParticleSystemVersionSeeds(std::vector<ParticleSystemSeed>& seeds)
{
    struct Variant
    {
        const char* name;
        int systemVersion;
        int mainVersion;
        int emissionVersion;
        int burstVersion;
        int bursts;
        int collisionVersion;
        int subVersion;
        int subEntryVersion;
        bool outOfRange;
        int shapeVersion;
        int32_t shapeType;
    };
    // The main module's versions 1 and 2 (version 1 under the component's version 1, whose read
    // moves the inherited velocity to its own module), the emission module's versions 1 to 3 with
    // the first burst version, and twelve stored bursts in the current layout.
    // The collision module's versions 1 and 2 (world collision in 3D, whose radius the read
    // shrinks) and its current layout beside the limit-velocity module with out-of-range values.
    // The sub-emitter module's version 1 (six single references) and entries of version 1, and
    // the texture-sheet, trail and trigger modules with every setting out of its range.
    // The shape module's versions 2 to 4 (a surface type, plain radius and arc, the old box and
    // mesh scales) and its current layout with out-of-range values.
    const Variant variants[] = {
        {"main-version1", 1, 1, 4, 2, 0, 3, 2, 2, false, 0, 0},
        {"main-version2", 5, 2, 4, 2, 0, 3, 2, 2, false, 0, 0},
        {"emission-version1", 5, 3, 1, 1, 3, 3, 2, 2, false, 0, 0},
        {"emission-version2", 5, 3, 2, 1, 12, 3, 2, 2, false, 0, 0},
        {"emission-version3", 5, 3, 3, 1, 4, 3, 2, 2, false, 0, 0},
        {"emission-12-bursts", 5, 3, 4, 2, 12, 3, 2, 2, false, 0, 0},
        {"collision-version1", 5, 3, 4, 2, 0, 1, 2, 2, false, 0, 0},
        {"collision-version2", 5, 3, 4, 2, 0, 2, 2, 2, false, 0, 0},
        {"collision-and-limits", 5, 3, 4, 2, 0, 3, 2, 2, false, 0, 0},
        {"subemitters-version1", 5, 3, 4, 2, 0, 3, 1, 2, false, 0, 0},
        {"subemitter-entries-version1", 5, 3, 4, 2, 0, 3, 2, 1, false, 0, 0},
        {"sheet-trail-trigger-ranges", 5, 3, 4, 2, 0, 3, 2, 2, true, 0, 0},
        {"shape-version2", 5, 3, 4, 2, 0, 3, 2, 2, false, 2, 3},
        {"shape-version3", 5, 3, 4, 2, 0, 3, 2, 2, false, 3, 11},
        {"shape-version4-box", 5, 3, 4, 2, 0, 3, 2, 2, false, 4, 15},
        {"shape-version4-mesh", 5, 3, 4, 2, 0, 3, 2, 2, false, 4, 14},
        {"shape-clamped", 5, 3, 4, 2, 0, 3, 2, 2, false, 5, 25},
    };
    for (const Variant& variant : variants)
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(
            ProduceObject(ParticleSystem::GetTypeRecord(), ParticleSystem::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        ParticleSystemWithStoredModules form;
        form.system = system;
        form.systemVersion = variant.systemVersion;
        form.initial.version = variant.mainVersion;
        form.initial.inheritVelocity = 0.5f;
        form.initial.gravityModifierFloat = 2.5f;
        form.initial.maxNumParticles = 200;
        form.emission.version = variant.emissionVersion;
        form.emission.burstVersion = variant.burstVersion;
        form.emission.type = 1;
        AddBursts(form.emission, variant.bursts);
        form.collision.version = variant.collisionVersion;
        form.collision.type = 1;
        form.collision.quality = 5;
        form.collision.voxelSize = 0.0f;
        form.collision.dampen = 0.25f;
        form.collision.bounce = 3.0f;
        form.collision.bounceCurve.scalar = 3.0f;
        form.collision.radiusScale = 0.5f;
        form.collision.collisionMessages = true;
        form.clampVelocity.dampen = 3.0f;
        form.clampVelocity.separateAxis = true;
        form.clampVelocity.drag.scalar = 250000.0f;
        form.clampVelocity.x.minMaxState = 1;
        form.sub.version = variant.subVersion;
        form.sub.entryVersion = variant.subEntryVersion;
        form.sub.oldFields[5].fileID = 3;
        for (int i = 0; i < 3; ++i)
        {
            StoredSubEmitterData entry;
            entry.emitter.fileID = i;
            entry.type = i == 2 ? 9 : i;
            entry.properties = 15 | 256;
            form.sub.subEmitters.push_back(entry);
        }
        if (variant.outOfRange)
        {
            form.uv.mode = 7;
            form.uv.tilesX = 0;
            form.uv.tilesY = -4;
            form.uv.animationType = -2;
            form.uv.rowIndex = 99;
            form.uv.cycles = 0.5f;
            form.uv.flipU = 3.0f;
            form.uv.flipV = -1.0f;
            form.uv.frameOverTime.scalar = 1.0f;
            form.uv.sprites.push_back(StoredSpriteData());
            form.trail.mode = 5;
            form.trail.ratio = 1.5f;
            form.trail.textureMode = -1;
            form.trail.ribbonCount = 0;
            form.trail.minVertexDistance = -1.0f;
            form.trail.worldSpace = true;
            form.trigger.inside = 7;
            form.trigger.exit = -2;
            form.trigger.radiusScale = 0.0f;
            form.trigger.collisionShapes[2].fileID = 4;
        }
        form.shapeVersion = variant.shapeVersion;
        form.shape.version = variant.shapeVersion;
        form.shape.type = variant.shapeType;
        form.shape.randomDirection = true;
        form.shape.radius.value = 2.5f;
        form.shape.arc.value = 400.0f;
        form.shape.arc.mode = 7;
        form.shape.writeBox[1] = false;
        form.shape.box = Vector3f(2.0f, 1.0f, -1.0f);
        form.shape.meshScale = 3.0f;
        form.shape.angle = 200.0f;
        form.shape.donutRadius = -1.0f;
        const bool current = variant.mainVersion == 3 && variant.emissionVersion == 4 && variant.collisionVersion == 3 && variant.subVersion == 2 &&
            (variant.shapeVersion == 0 || variant.shapeVersion == 5);
        AppendSeeds(seeds, variant.name, form, current);
        DeleteObject(system);
    }
}
