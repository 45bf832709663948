// The TriggerModule's defaults, stored form, animated properties and trigger step.
#include "Modules/ParticleSystem/TriggerModule.h"

#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

// Tests particles against the colliders in up to six slots and ignores, kills or lists them
// according to whether they are inside, outside, entering or leaving. Update collects the live
// colliders, packs the particles four to a block as world-space segments with a radius, lets the
// 3D and 2D physics modules mark the results, and then applies the actions. Entering and leaving
// are judged against inside bits kept in the particle container from the step before, so those
// bits are replaced only after both have been decided. The remaining code keeps the settings in
// range when they are checked, transferred or animated.
static_assert(sizeof(ParticleTriggerBlock4) == 144, "the physics tests read 144-byte blocks");
// Eight groups of four 4-byte lanes (index, start x y z, end x y z, radius) take 8 * 16 = 128
// bytes; the four result words bring the block to 144.
static_assert(offsetof(ParticleTriggerBlock4, result) == 128, "the result lane words follow the radii");

namespace
{
// The floor for the radius scale wherever it is checked, transferred or animated, so the scale
// cannot reach zero or go negative there.
constexpr float kMinRadiusScale = 0.0001f;

// Relies on ignore being the lowest action value and callback the highest; a number beyond either
// end becomes that end.
int32_t ClampAction(int32_t value)
{
    return value < kParticleTriggerIgnore ? kParticleTriggerIgnore : (value > kParticleTriggerCallback ? kParticleTriggerCallback : value);
}

// These are the serialized field names, one per slot in slot order. Renaming one would leave
// existing data read by type tree without a match for that slot.
const char* const kColliderSlotNames[TriggerModule::kColliderSlotCount] = {
    "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5",
};
} // namespace

TriggerModule::TriggerModule(MemLabel)
{
    // The slots are cleared here and not in Reset, so a later Reset restores the settings but
    // keeps the collider references.
    for (int32_t& slot : collisionShapes)
        slot = 0;
    Reset();
}

void TriggerModule::Reset()
{
    enabled = 0;
    inside = kParticleTriggerKill;
    outside = kParticleTriggerIgnore;
    enter = kParticleTriggerIgnore;
    exit = kParticleTriggerIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::CheckConsistency()
{
    inside = ClampAction(inside);
    outside = ClampAction(outside);
    enter = ClampAction(enter);
    exit = ClampAction(exit);
    // The comparison is written so that NaN fails it and becomes the minimum too.
    radiusScale = radiusScale >= kMinRadiusScale ? radiusScale : kMinRadiusScale;
}

// The order of the calls is the order of the fields in the stream, so moving one changes the
// stored layout.
template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int i = 0; i < kColliderSlotCount; ++i)
    {
        // A slot holds a bare instance ID. Passing it as a PPtr lets a transfer handle it as an
        // object reference, and the ID is copied back because a read or a remap may have changed
        // it.
        PPtr<Component> reference(collisionShapes[i]);
        transfer.Transfer(reference, kColliderSlotNames[i]);
        collisionShapes[i] = reference.GetInstanceID();
    }
    transfer.Transfer(inside, "inside");
    // Clamping follows the transfer: a value just read is in range at once, while a write emits
    // the value as it was held.
    inside = ClampAction(inside);
    transfer.Transfer(outside, "outside");
    outside = ClampAction(outside);
    transfer.Transfer(enter, "enter");
    enter = ClampAction(enter);
    transfer.Transfer(exit, "exit");
    exit = ClampAction(exit);
    transfer.Transfer(radiusScale, "radiusScale");
    radiusScale = radiusScale >= kMinRadiusScale ? radiusScale : kMinRadiusScale;
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(TriggerModule)

namespace
{
// Past the end of life by the same margin the collision module kills with, so that the core's
// removal of particles past 100 takes it.
void KillParticle(ParticleSystemParticles& particles, size_t index)
{
    particles.agePercent[index] = kParticleKilledAgePercent;
}

// The first 3D or 2D collider among the components of the slot's game object; the slot's own id
// is looked up among live objects only (a trigger never loads anything).
void CollectCollider(int32_t instanceID, Component** colliders3D, int& count3D, Component** colliders2D, int& count2D)
{
    if (instanceID == 0)
        return;
    Object* object = FindObjectByInstanceID(instanceID, true);
    // The type check has to come before the cast below. An ID that finds no live component simply
    // adds no collider.
    if (object == nullptr || !object->Is<Component>())
        return;
    GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The slot only leads to a game object. The collider taken is the first one in component
    // order, which need not be the component the slot refers to.
    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
    {
        Component* component = gameObject->GetComponentAtIndex(c);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(&kTypeRecordCollider))
        {
            // Returning at the first match adds at most one collider per slot, which is why arrays
            // of kColliderSlotCount entries cannot overflow. Two slots on the same object add its
            // collider twice.
            colliders3D[count3D++] = component;
            return;
        }
        if (component->IsDerivedFrom(&kTypeRecordCollider2D))
        {
            colliders2D[count2D++] = component;
            return;
        }
    }
}
} // namespace

// Results for the whole range are gathered before any action runs. Killing only raises a
// particle's age, so the indices stay valid throughout the method.
void TriggerModule::Update(const ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, float deltaTime) const
{
    // The inside and outside lists are emptied on every call, even one that returns early. The
    // enter and exit lists are only appended to here.
    particles.triggerParticles[kParticleTriggerInside].resize_uninitialized(0);
    particles.triggerParticles[kParticleTriggerOutside].resize_uninitialized(0);
    const size_t count = particles.GetParticleCount();
    if (from >= count)
        return;
    if (inside == kParticleTriggerIgnore && outside == kParticleTriggerIgnore && enter == kParticleTriggerIgnore && exit == kParticleTriggerIgnore)
        return;

    // Bits are needed only where the outcome depends on the step before. An enter kill is not
    // among these cases because it is applied below to whatever is inside, newly arrived or not.
    const bool needsBits = enter == kParticleTriggerCallback || exit == kParticleTriggerKill || exit == kParticleTriggerCallback;
    particles.SetTriggerStateEnabled(needsBits);
    // Without the bits there is no earlier state: nobody was inside.
    const bool hasBits = needsBits && particles.usesTriggerInsideBits && !particles.triggerInsideBits.empty();
    // When there are no bits this is false for every particle: each one inside then counts as
    // entering, and none can count as leaving.
    const auto wasInside = [&](size_t p) { return hasBits && particles.GetTriggerInsideBit(p); };

    Component* colliders3D[kColliderSlotCount];
    Component* colliders2D[kColliderSlotCount];
    int count3D = 0, count2D = 0;
    for (int32_t slot : collisionShapes)
        CollectCollider(slot, colliders3D, count3D, colliders2D, count2D);

    // With no collider left nothing can be inside, so every particle whose bit is set has just
    // left.
    if (count3D == 0 && count2D == 0)
    {
        if (hasBits)
        {
            for (size_t p = 0; p < count; ++p)
            {
                if (!particles.GetTriggerInsideBit(p))
                    continue;
                if (exit == kParticleTriggerCallback)
                    particles.triggerParticles[kParticleTriggerExit].push_back(uint32_t(p));
                else if (exit == kParticleTriggerKill)
                    KillParticle(particles, p);
            }
            // Cleared after the loop has read the bits, so the same exits are not reported again
            // on the next step.
            for (uint32_t& word : particles.triggerInsideBits)
                word = 0;
        }
        return;
    }

    const size_t range = count - from;
    // Rounds up to whole blocks: 5 particles give (5 + 3) / 4 = 2 blocks, with three spare lanes
    // in the second.
    const size_t blockCount = (range + 3) / 4;
    dynamic_array<ParticleTriggerBlock4, 16> blocks(kMemTempAlloc);
    blocks.resize_uninitialized(blockCount);
    dynamic_array<uint32_t> words(kMemTempAlloc);
    words.resize_uninitialized(range);
    // If either buffer did not reach its size, the step ends before any particle is listed or
    // killed and before any bit changes.
    if (blocks.size() != blockCount || words.size() != range)
        return;
    // A zero result means outside, so particles count as outside when no physics module is there
    // to answer.
    std::memset(blocks.data(), 0, blockCount * sizeof(ParticleTriggerBlock4));

    // The colliders are tested in world space; only particles already simulated there skip the
    // matrix.
    const bool toWorld = LoadMainSetting(context.mainState->moveWithTransform) != kParticleSimulationSpaceWorld;
    const Matrix4x4f& localToWorld = context.runtimeState->localToWorld;
    const ParticleSystemParticles::FloatArray* sizes = particles.usesSize ? particles.size : particles.startSize;
    for (size_t b = 0; b < blockCount; ++b)
    {
        ParticleBlock4& block = blocks[b].particles;
        for (int lane = 0; lane < 4; ++lane)
        {
            size_t p = from + b * 4 + size_t(lane);
            const bool past = p >= count;
            // Lanes past the range repeat the block's first particle under the index count; their
            // results are never read.
            if (past)
                p = from + b * 4;
            Vector3f current(particles.position[0][p], particles.position[1][p], particles.position[2][p]);
            // The start of the segment is worked out from the velocities and not stored: at x = 5
            // with a total velocity of 10 and a step of 0.1 s, it is 4.
            Vector3f previous(current.x - (particles.velocity[0][p] + particles.animatedVelocity[0][p]) * deltaTime,
                current.y - (particles.velocity[1][p] + particles.animatedVelocity[1][p]) * deltaTime,
                current.z - (particles.velocity[2][p] + particles.animatedVelocity[2][p]) * deltaTime);
            if (toWorld)
            {
                // Both ends use the current matrix, so movement of the system itself during the
                // step does not lengthen the segment.
                current = localToWorld.MultiplyPoint3(current);
                previous = localToWorld.MultiplyPoint3(previous);
            }
            float size = sizes[0][p];
            // The test takes a single radius, so the largest axis stands for all three: sizes 1,
            // 3, 2 give 3.
            if (particles.uses3DSize)
            {
                size = sizes[1][p] > size ? sizes[1][p] : size;
                size = sizes[2][p] > size ? sizes[2][p] : size;
            }
            block.index[lane] = int32_t(past ? count : p);
            block.startX[lane] = previous.x;
            block.startY[lane] = previous.y;
            block.startZ[lane] = previous.z;
            block.endX[lane] = current.x;
            block.endY[lane] = current.y;
            block.endZ[lane] = current.z;
            // Size is a diameter, hence the half: size 2 with a scale of 0.5 gives a radius of
            // 0.5.
            block.radius[lane] = size * 0.5f * radiusScale;
        }
    }

    // The 3D test first, then the 2D test on the same blocks: either may set a lane's result.
    if (count3D > 0)
        if (IRaycast* raycast = GetPhysicsRaycastModule())
            raycast->TestParticlesAgainstColliders(blocks.data(), int(blockCount), reinterpret_cast<Collider* const*>(colliders3D), count3D);
    if (count2D > 0)
    {
        // Without a 2D module the results stay as the 3D test left them.
        if (Physics2DModuleInterface* physics2D = GetPhysics2DModule())
        {
            ParticleTriggerRequest2D request;
            request.blocks = blocks.data();
            request.blockCount = int(blockCount);
            request.colliders = colliders2D;
            request.colliderCount = count2D;
            physics2D->TestParticlesInColliders(&request);
        }
    }

    for (size_t i = 0; i < range; ++i)
    {
        // Particle i of the range sits in block i / 4, lane i % 4, so i = 6 is block 1, lane 2.
        // Only the lowest bit of the result is used.
        const bool in = (blocks[i / 4].result[i % 4] & 1) != 0;
        // Index and result share one word: particle 5 gives 11 when inside and 10 when outside.
        // This leaves 31 bits for the index.
        words[i] = (uint32_t(from + i) << 1) | (in ? 1u : 0u);
    }

    const auto isInside = [](uint32_t word) { return (word & 1u) != 0; };
    const auto indexOf = [](uint32_t word) { return size_t(word >> 1); };
    if (inside == kParticleTriggerCallback)
        for (uint32_t word : words)
            if (isInside(word))
                particles.triggerParticles[kParticleTriggerInside].push_back(uint32_t(indexOf(word)));
    if (outside == kParticleTriggerCallback)
        for (uint32_t word : words)
            if (!isInside(word))
                particles.triggerParticles[kParticleTriggerOutside].push_back(uint32_t(indexOf(word)));
    // Entering means inside now but not at the step before, so this must run while the old bits
    // are still in place.
    if (enter == kParticleTriggerCallback)
        for (uint32_t word : words)
            if (isInside(word) && !wasInside(indexOf(word)))
                particles.triggerParticles[kParticleTriggerEnter].push_back(uint32_t(indexOf(word)));
    if (exit == kParticleTriggerCallback || exit == kParticleTriggerKill)
    {
        for (uint32_t word : words)
        {
            // Only particles that are outside now and were inside before get past this line.
            if (isInside(word) || !wasInside(indexOf(word)))
                continue;
            if (exit == kParticleTriggerCallback)
                particles.triggerParticles[kParticleTriggerExit].push_back(uint32_t(indexOf(word)));
            else
                KillParticle(particles, indexOf(word));
        }
    }
    // Storing the new bits any earlier would make the past equal the present, and neither enter
    // nor exit would ever fire.
    if (hasBits)
        for (uint32_t word : words)
            particles.SetTriggerInsideBit(indexOf(word), isInside(word));
    // Kills come after the lists are built, so a particle can be listed and killed in one step:
    // with inside set to kill and enter to callback, a newcomer is reported and then killed.
    if (inside == kParticleTriggerKill || enter == kParticleTriggerKill)
        for (uint32_t word : words)
            if (isInside(word))
                KillParticle(particles, indexOf(word));
    if (outside == kParticleTriggerKill)
        for (uint32_t word : words)
            if (!isInside(word))
                KillParticle(particles, indexOf(word));
}

namespace
{
// The position in this table is the index that the getter and the setter below switch on, so all
// three must change together.
const char* const kTriggerModulePaths[] = {
    "TriggerModule.enabled",
    "TriggerModule.radiusScale",
};

class TriggerModuleBinding : public ParticleModulePropertyBinding
{
public:
    // The 2 is the length of the path table and has to grow with it.
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kTriggerModulePaths, 2, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        const TriggerModule& module = system.GetModules().trigger;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        // An index outside the table reads as 0.
        return index == 1 ? module.radiusScale : 0.0f;
    }

    // Animated values bypass CheckConsistency, so the floor is applied here: an animated 0 is
    // stored as 0.0001. Writes to an unknown index are dropped.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        TriggerModule& module = system.GetModules().trigger;
        if (index == 0)
            module.SetEnabled(FloatToBool(value));
        else if (index == 1)
            module.radiusScale = value >= kMinRadiusScale ? value : kMinRadiusScale;
    }
};

const TriggerModuleBinding s_TriggerModuleBinding;
// The registrar is given the binding's address, so the binding is a static object, defined first
// and therefore constructed first within this file.
const ParticleModulePropertyBindingRegistrar s_TriggerModuleBindingRegistrar(kParticleBindingTriggerModule, &s_TriggerModuleBinding);
} // namespace
