// The sub-emitters module: the particle systems that the particles of this one spawn particles in
// when they are born, collide or die, and which parent values those children inherit.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;

enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

enum SubEmitterProperties : int32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
};

struct SubEmitterData
{
    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The instance id of the system that receives the child particles; 0 for none.
    int32_t emitter = 0;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;
};

class SubModule : public ParticleSystemModule
{
public:
    explicit SubModule(MemLabel label);
    static const char* GetTypeString() { return "SubModule"; }

    // Off, the list emptied.
    void Reset();

    // The entry count, except that a single entry whose emitter does not resolve counts as none.
    int GetUsableSubEmitterCount() const;
    // The usable sub-emitters (resolved systems whose game objects are active by their own flag),
    // birth ones first, then collision, then death, without repeated (emitter, type) pairs; the
    // arrays hold GetUsableSubEmitterCount entries. A disabled module gives none.
    int GetSubEmitters(ParticleSystem** systems, int32_t* properties, int& birthCount, int& collisionCount, int& deathCount) const;
    // GetSubEmitters' systems, in its order, each passed to visit; none when the module is off.
    template<class Visitor>
    void ForEachSubEmitter(Visitor&& visit) const
    {
        const int usable = GetUsableSubEmitterCount();
        if (usable <= 0)
            return;
        dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
        systems.resize_uninitialized(size_t(usable));
        if (systems.size() != size_t(usable))
            return;
        int birth = 0, collision = 0, death = 0;
        const int count = GetSubEmitters(systems.data(), nullptr, birth, collision, death);
        for (int i = 0; i < count; ++i)
            visit(*systems[size_t(i)]);
    }
    // Whether any entry passes the parent's size on.
    bool InheritsSize() const;
    void AddSubEmitter(ParticleSystem* system, int32_t type, int32_t properties);
    // The emitter of the index-th entry of that type that has one; 0 when there is none.
    int32_t GetSubEmitter(int32_t type, int index) const;
    // Overwrites that entry's emitter, or appends {emitter, type, no properties} when it is missing.
    void SetSubEmitter(int32_t type, int index, int32_t emitter);

    // Birth sub-emitters for parent particles [from, to): each parent emits from its start delay
    // on, while the sub system's duration (any time when it loops) lasts.
    static void UpdateBirthEmission(ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t from, size_t to, float deltaTime);

    // Version 2: "subEmitters"; version 1's six single fields are read into the list (one
    // placeholder when none was set).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterData> subEmitters;
};

// The particle system an instance id names, when it names one (stored data names any object).
ParticleSystem* ResolveParticleSystem(int32_t instanceID);
