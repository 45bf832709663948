// The particle scenes and fuzz seeds: engine objects made, configured and written through their
// own transfers, with a store that names each object by its place in the file.
#include "Tools/DataWriter/ParticleSystemScenes.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <map>

namespace
{
// References within the one file being written.
class SceneWriterStore : public PersistentStore
{
public:
    // An object that was never placed resolves to {0, 0}. That pair can't be mistaken for a real
    // target, because the scene writer hands out local ids from 1. File 0 in both results keeps
    // every reference inside the file being written.
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override
    {
        const auto found = m_LocalIDs.find(instanceID);
        return found != m_LocalIDs.end() ? FileAndPathID{0, found->second} : FileAndPathID{0, 0};
    }
    // Keyed by instance id, so placing the same object again replaces its earlier local id. An
    // object has to be placed before anything that refers to it is written, or the reference comes
    // out as {0, 0}.
    void Place(const Object* object, int64_t localID) { m_LocalIDs[object->GetInstanceID()] = localID; }

private:
    std::map<int32_t, int64_t> m_LocalIDs;
};

// Installs a store as the process-wide persistent store for the length of a block and puts the
// earlier one back on every way out, early returns included. The initializer list saves the old
// pointer before the constructor body replaces it; the other order would save the new store. The
// store is borrowed, so it must outlive the scope.
class StoreScope
{
public:
    explicit StoreScope(PersistentStore* store) : m_Previous(&GetPersistentStore()) { SetPersistentStore(store); }
    ~StoreScope() { SetPersistentStore(m_Previous); }

private:
    PersistentStore* m_Previous;
};

// Runs the object's own virtual transfer into a temporary buffer and returns a copy of the bytes.
// The cached writer must be initialised before the transfer and completed before the copy, since
// bytes still held in its cache would otherwise be absent from the buffer. References are written
// through whichever persistent store is installed at the time.
std::vector<uint8_t> ObjectBytes(Object& object, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(flags);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns the index in model.types for the object's class, adding an entry the first time the
// class is met. In a scene the first system adds game object, transform and particle system as 0,
// 1 and 2, and later systems find those through the map. The map must belong to the same model, as
// its values are positions in that model's list.
int32_t TypeIndexOf(SerializedFileModel& model, std::map<int32_t, int32_t>& known, Object& object)
{
    const int32_t persistentID = object.GetType()->persistentTypeID;
    const auto found = known.find(persistentID);
    if (found != known.end())
        return found->second;
    SerializedFileTypeEntry type;
    type.persistentTypeID = persistentID;
    TypeTree tree(kMemTypeTree);
    // The flags match those the scene writer passes to ObjectBytes, so the tree describes the
    // layout of the bytes stored beside it. The first object of a class supplies the tree for all
    // later ones.
    GenerateTypeTree(object, tree, kReadWriteFromSerializedFile);
    type.typeTree.emplace(std::move(tree));
    model.types.push_back(std::move(type));
    known[persistentID] = int32_t(model.types.size() - 1);
    return known[persistentID];
}

// The objects of one system, unlinked and deleted when the writer is done.
struct MadeSystem
{
    GameObject* gameObject;
    Transform* transform;
    ParticleSystem* system;
};

// Makes an engine object of class T with default creation settings. The same type record is passed
// for both type arguments, which is what makes the static_cast to T valid. The caller owns the
// result and must release it with DeleteObject.
template<class T>
T* Produce()
{
    Object* object = ProduceObject(T::GetTypeRecord(), T::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<T*>(object);
}

// Clears the components' pointers to their game object first, so neither component refers to it
// while the three are deleted one by one. The list is emptied at the end because its pointers no
// longer lead to live objects.
void DeleteMade(std::vector<MadeSystem>& made)
{
    for (MadeSystem& entry : made)
    {
        entry.transform->SetGameObjectInternal(nullptr);
        entry.system->SetGameObjectInternal(nullptr);
        DeleteObject(entry.system);
        DeleteObject(entry.transform);
        DeleteObject(entry.gameObject);
    }
    made.clear();
}
} // namespace

// Overwrites only the settings the description carries and leaves every other module as it was.
// The name, position and death sub-emitter are not applied here; the scene writer handles them,
// since they need the game object, the transform or the other systems.
void ApplyParticleSceneSystem(const ParticleSceneSystem& description, ParticleSystem& system)
{
    ParticleSystemMainState& main = system.GetMainState();
    main.lengthInSec = description.duration;
    main.looping = description.looping;
    main.playOnAwake = description.playOnAwake;
    main.randomSeed = description.randomSeed;
    main.autoRandomSeed = false;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, description.startLifetime);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, description.startSpeed);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, description.startSize);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, description.gravityModifier);
    modules.initial.maxNumParticles = description.maxParticles;
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, description.rateOverTime);
    // A count of 0 or less leaves the burst list untouched instead of clearing it, so bursts
    // already on the system stay. With a count of 12 and the default time, the system gets one
    // burst at time 0 with a constant curve of 12.
    if (description.burstCount > 0.0f)
    {
        modules.emission.m_BurstCount = 1;
        modules.emission.m_Bursts[0].time = description.burstTime;
        modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, description.burstCount);
    }
}

// Works in three passes: make and place all objects, link the sub-emitters, then write. A system
// may name a later one as its sub-emitter, and game objects and components refer to each other, so
// every object needs its local id before the first byte is written. An empty list gives a model
// with no types and no objects.
SerializedFileModel MakeParticleSystemScene(const std::vector<ParticleSceneSystem>& systems)
{
    SceneWriterStore store;
    // Declared after the store, so it is destroyed first and the global pointer is restored before
    // the store goes away.
    StoreScope scope(&store);
    std::vector<MadeSystem> made;
    for (size_t i = 0; i < systems.size(); ++i)
    {
        MadeSystem entry{Produce<GameObject>(), Produce<Transform>(), Produce<ParticleSystem>()};
        entry.gameObject->Reset();
        entry.gameObject->SetName(systems[i].name.c_str());
        entry.gameObject->SetActive(true);
        entry.gameObject->AppendComponentWithoutNotification(entry.transform);
        entry.gameObject->AppendComponentWithoutNotification(entry.system);
        entry.transform->SetStoredLocalValues(Vector3f(systems[i].position[0], systems[i].position[1], systems[i].position[2]), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
            Vector3f(1.0f, 1.0f, 1.0f));
        ApplyParticleSceneSystem(systems[i], *entry.system);
        // Three ids per system, starting at 1 because 0 is the answer for an unplaced object.
        // System 0 takes 1, 2 and 3; system 1 takes 4, 5 and 6. The writing loop below computes
        // the same numbers again, so both formulas must change together.
        const int64_t first = int64_t(i) * 3 + 1;
        store.Place(entry.gameObject, first);
        store.Place(entry.transform, first + 1);
        store.Place(entry.system, first + 2);
        made.push_back(entry);
    }
    for (size_t i = 0; i < systems.size(); ++i)
    {
        const int32_t sub = systems[i].deathSubEmitter;
        // Negative indices and indices past the end are skipped without an error. The sign test
        // comes first because a negative value cast to size_t would become huge. With two systems,
        // index 1 is linked and index 2 is ignored.
        if (sub >= 0 && size_t(sub) < made.size())
        {
            SubModule& module = made[i].system->GetModules().sub;
            module.SetEnabled(true);
            module.AddSubEmitter(made[size_t(sub)].system, kSubEmitterDeath, 0);
        }
    }
    SerializedFileModel model;
    std::map<int32_t, int32_t> types;
    for (size_t i = 0; i < made.size(); ++i)
    {
        // This order must match the order of the ids placed above, as k is added to the system's
        // first id. For the second system's particle system, i = 1 and k = 2 give 1 * 3 + 1 + 2 =
        // 6.
        Object* objects[] = {made[i].gameObject, made[i].transform, made[i].system};
        for (int k = 0; k < 3; ++k)
        {
            SerializedFileObjectEntry entry;
            entry.localIdentifier = int64_t(i) * 3 + 1 + k;
            entry.typeIndex = TypeIndexOf(model, types, *objects[k]);
            entry.data = ObjectBytes(*objects[k], kReadWriteFromSerializedFile);
            model.objects.push_back(std::move(entry));
        }
    }
    // Deleted only after the last write, because an object may refer to one belonging to another
    // system. The model keeps its own copies of the bytes and type trees, so it doesn't depend on
    // these objects.
    DeleteMade(made);
    return model;
}

// Builds one system per variant and derives four seeds from it: plain stream, type tree plus data,
// and a shortened copy of each. The seven variants give 28 seeds, and the version seeds follow.
// Each system stands alone, with no game object or transform.
std::vector<ParticleSystemSeed> MakeParticleSystemFuzzSeeds()
{
    struct Variant
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*configure)(ParticleSystem&);
    };
    const Variant variants[] = {
        {"defaults", [](ParticleSystem&) {}},
        {"fountain", [](ParticleSystem& system) {
             ParticleSceneSystem description;
             description.burstCount = 12.0f;
             description.gravityModifier = 1.0f;
             ApplyParticleSceneSystem(description, system);
         }},
        {"curves-and-modules", [](ParticleSystem& system) {
             ParticleSystemModules& modules = system.GetModules();
             modules.initial.startSize.Reset(kMinMaxCurveCurve, 2.0f);
             modules.initial.startSpeed.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
             modules.initial.startColor.Reset(kMinMaxGradientRandomBetweenColors);
             // Only the count is raised; the three burst entries keep the values the module was
             // created with.
             modules.emission.m_BurstCount = 3;
             modules.velocity.SetEnabled(true);
             modules.velocity.x.Reset(kMinMaxCurveCurve, 1.5f);
             modules.rotation.SetEnabled(true);
             modules.collision.SetEnabled(true);
             modules.trail.SetEnabled(true);
             modules.sub.SetEnabled(true);
             // Null emitters let the list hold two entries without a second particle system having
             // to exist.
             modules.sub.AddSubEmitter(nullptr, kSubEmitterDeath, kSubEmitterInheritSize);
             modules.sub.AddSubEmitter(nullptr, kSubEmitterBirth, 0);
             system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
             system.GetMainState().startDelay.Reset(kMinMaxCurveRandomBetweenScalars, 0.5f);
         }},
        {"shapes-and-bursts", [](ParticleSystem& system) {
             ParticleSystemModules& modules = system.GetModules();
             modules.initial.size3D = true;
             modules.initial.rotation3D = true;
             modules.initial.randomizeRotationDirection = 0.5f;
             modules.initial.gravityModifier.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
             modules.emission.rateOverDistance.Reset(kMinMaxCurveScalar, 3.0f);
             modules.emission.m_BurstCount = EmissionModule::kMaxBursts;
             // Fills the module's burst array to its limit, with different values in each entry.
             // Entry 2, for example, gets time 0.5, a count curve scaled by 4 and a cycle count of
             // 2, while entry 0 stores a cycle count of 0.
             for (int i = 0; i < EmissionModule::kMaxBursts; ++i)
             {
                 modules.emission.m_Bursts[i].time = 0.25f * float(i);
                 modules.emission.m_Bursts[i].countCurve.Reset(kMinMaxCurveRandomBetweenScalars, float(i + 2));
                 modules.emission.m_Bursts[i].cycleCount = i;
             }
             modules.shape.type = kParticleShapeBoxShell;
             modules.shape.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
             modules.shape.m_Position = Vector3f(1.0f, 2.0f, 3.0f);
             modules.shape.m_Rotation = Vector3f(10.0f, 20.0f, 30.0f);
             modules.shape.m_Scale = Vector3f(2.0f, 1.0f, 0.5f);
             modules.shape.randomDirectionAmount = 0.25f;
             modules.shape.sphericalDirectionAmount = 0.5f;
             modules.shape.randomPositionAmount = 0.1f;
             modules.shape.alignToDirection = true;
             modules.shape.placementMode = 2;
         }},
        {"colour-force-rotation", [](ParticleSystem& system) {
             ParticleSystemModules& modules = system.GetModules();
             modules.color.SetEnabled(true);
             modules.color.gradient.Reset(kMinMaxGradientRandomBetweenGradients);
             modules.color.gradient.minColor = ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f);
             modules.colorBySpeed.SetEnabled(true);
             modules.colorBySpeed.gradient.Reset(kMinMaxGradientRandomBetweenColors);
             // The first bound is above the second here, unlike the rotation-by-speed range
             // further down, which runs from 0.5 up to 8.
             modules.colorBySpeed.range = Vector2f(4.0f, 1.5f);
             modules.force.SetEnabled(true);
             modules.force.x.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
             modules.force.y.Reset(kMinMaxCurveRandomBetweenScalars, -3.0f);
             modules.force.z.Reset(kMinMaxCurveCurve, 0.5f);
             modules.force.inWorldSpace = true;
             modules.force.randomizePerFrame = true;
             modules.rotation.SetEnabled(true);
             modules.rotation.separateAxes = true;
             modules.rotation.x.Reset(kMinMaxCurveCurve, 1.0f);
             modules.rotation.curve.Reset(kMinMaxCurveRandomBetweenScalars, 4.0f);
             modules.rotationBySpeed.SetEnabled(true);
             modules.rotationBySpeed.curve.Reset(kMinMaxCurveRandomBetweenCurves, -2.0f);
             modules.rotationBySpeed.range = Vector2f(0.5f, 8.0f);
         }},
        {"lights-and-custom-data", [](ParticleSystem& system) {
             ParticleSystemModules& modules = system.GetModules();
             modules.lights.SetEnabled(true);
             modules.lights.ratio = 0.25f;
             modules.lights.randomDistribution = false;
             modules.lights.alphaAffectsIntensity = false;
             modules.lights.rangeCurve.Reset(kMinMaxCurveCurve, 2.0f);
             modules.lights.intensityCurve.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
             modules.lights.maxLights = 7;
             modules.customData.SetEnabled(true);
             // The two custom data slots take different modes: slot 0 holds a vector of three
             // components, of which only component 1 gets a new curve, and slot 1 holds a colour
             // gradient.
             modules.customData.mode[0] = kCustomDataVector;
             modules.customData.vectorComponentCount[0] = 3;
             modules.customData.vector[0][1].Reset(kMinMaxCurveRandomBetweenCurves, 1.5f);
             modules.customData.mode[1] = kCustomDataColor;
             modules.customData.color[1].Reset(kMinMaxGradientRandomBetweenGradients);
         }},
        // Stored out of range on purpose: the reader clamps octaves, quality and the mode.
        {"noise-inherit-wind", [](ParticleSystem& system) {
             ParticleSystemModules& modules = system.GetModules();
             modules.noise.SetEnabled(true);
             modules.noise.separateAxes = true;
             modules.noise.strengthY.Reset(kMinMaxCurveRandomBetweenScalars, 2e6f);
             modules.noise.frequency = 1e9f;
             modules.noise.damping = false;
             modules.noise.octaves = 9;
             modules.noise.quality = 3;
             modules.noise.scrollSpeed.Reset(kMinMaxCurveCurve, 0.5f);
             modules.noise.remapEnabled = true;
             modules.noise.sizeAmount.Reset(kMinMaxCurveRandomBetweenCurves, 0.25f);
             modules.inheritVelocity.SetEnabled(true);
             modules.inheritVelocity.m_Mode = 5;
             modules.inheritVelocity.m_Curve.Reset(kMinMaxCurveCurve, 0.75f);
             modules.externalForces.SetEnabled(true);
             modules.externalForces.multiplier = 2.5f;
         }},
    };
    std::vector<ParticleSystemSeed> seeds;
    for (const Variant& variant : variants)
    {
        ParticleSystem* system = Produce<ParticleSystem>();
        variant.configure(*system);
        // The data and the tree are both taken from the same live system with the same flags, so
        // they agree. Both must be finished before the system is deleted.
        const std::vector<uint8_t> data = ObjectBytes(*system, 0);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*system, tree, 0);
        DeleteObject(system);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        tree.WriteBlob(blob, false);
        // The leading byte tells the fuzzer how to read the rest: 0 for a plain stream, and the
        // type-tree flag for the variant below, where the tree's blob comes before the data.
        ParticleSystemSeed stream{std::string(variant.name) + "-stream", {0}};
        stream.bytes.insert(stream.bytes.end(), data.begin(), data.end());
        ParticleSystemSeed typeTree{std::string(variant.name) + "-tree", {kParticleSystemSeedTypeTree}};
        typeTree.bytes.insert(typeTree.bytes.end(), blob.begin(), blob.end());
        typeTree.bytes.insert(typeTree.bytes.end(), data.begin(), data.end());
        ParticleSystemSeed truncated{std::string(variant.name) + "-stream-truncated", stream.bytes};
        // Drops the last 9 bytes, so the input ends before the component's data does. The size is
        // unsigned, so the seed must hold at least 9 bytes for the subtraction to be valid.
        truncated.bytes.resize(truncated.bytes.size() - 9);
        ParticleSystemSeed treeTruncated{std::string(variant.name) + "-tree-truncated", typeTree.bytes};
        treeTruncated.bytes.resize(treeTruncated.bytes.size() - 9);
        // The moves come last because the shortened seeds were copied from the full ones, which
        // are left without their contents here.
        seeds.push_back(std::move(stream));
        seeds.push_back(std::move(typeTree));
        seeds.push_back(std::move(truncated));
        seeds.push_back(std::move(treeTruncated));
    }
    AppendParticleSystemVersionSeeds(seeds);
    return seeds;
}
