// ParticleEmitter (88, abstract): owns a legacy particle array and decides how many particles are
// born and when; the shape emitters (ellipsoid, mesh) place them. Emitters of active game objects
// sit in one list that the per-frame update walks oldest first, running each emitter and then its
// game object's animator, collider and renderer before the next emitter.
#pragma once

#include "Modules/ParticlesLegacy/LegacyParticle.h"
#include "Modules/ParticlesLegacy/LegacyRandom.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class ParticleEmitter;

inline constexpr const char kLegacyReadOutOfBoundsMessage[] = "Reading out of bounds particles";
inline constexpr const char kLegacyAssignTooManyFormat[] = "You are assigning more than %d particles";
inline constexpr int kParticleEmitterVersion = 2;

// Membership in the active emitter list: both links null while unlisted.
struct ParticleEmitterListNode
{
    ParticleEmitterListNode* previous = nullptr;
    ParticleEmitterListNode* next = nullptr;
    ParticleEmitter* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

// The emitters' companions on one game object, reached by type so that the emitter does not own
// them; each is set by the class that implements it.
struct LegacyParticleCompanions
{
    void (*updateAnimator)(Component& animator, LegacyParticleArray& particles, LegacyParticleInfo& info, float deltaTime) = nullptr;
    bool (*shouldAutodestruct)(const Component& animator, const LegacyParticleInfo& info) = nullptr;
    void (*updateCollider)(Component& collider, ParticleEmitter& emitter, float deltaTime) = nullptr;
    void (*updateRenderer)(Component& renderer) = nullptr;
};
LegacyParticleCompanions& GetLegacyParticleCompanions();

class ParticleEmitter : public Component
{
public:
    explicit ParticleEmitter(MemLabel label);
    // Unlinks itself when still listed, so that the list never points at freed memory.
    ~ParticleEmitter() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    // Places records [first, count) of the array and grows the bounds by each.
    virtual void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first) = 0;

    void UpdateActiveListMembership(bool active);
    void ResetEmitterPosition();
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    void ClearParticles();
    // Adds count particles at once (nothing beyond the limit).
    void EmitNow(uint32_t count, float inverseDeltaTime);
    // A script's burst: any int, computed in 64 bits; a negative count emits nothing.
    void EmitFromScript(int32_t count);
    void TimedEmit(float deltaTime);
    void UpdateParticleSystem(float deltaTime);
    void InitParticleEnergy(LegacyRandom& random, LegacyParticle& particle, float deltaTime) const;
    // Conversions for the scripts' "particles" property.
    void ReadParticles(ManagedLegacyParticle* destination, int32_t first, int32_t count) const;
    void WriteParticles(const ManagedLegacyParticle* source, int32_t count);
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color, float rotationDegrees, float angularVelocityDegrees);

    bool IsInActiveList() const { return m_ListNode.IsLinked(); }
    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    LegacyParticleInfo& GetInfo() { return m_Info; }
    const LegacyParticleInfo& GetInfo() const { return m_Info; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    // The stored settings, read and written directly by scripts.
    float minSize, maxSize, minEnergy, maxEnergy, minEmission, maxEmission;
    Vector3f worldVelocity, localVelocity, rndVelocity;
    float emitterVelocityScale;
    Vector3f tangentVelocity;
    float angularVelocity, rndAngularVelocity;
    bool rndRotation, useWorldSpace, oneShot;

    static void InitializeClass();
    static void CleanupClass();

protected:
    bool IsGameObjectActive() const;

    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    LegacyParticleArray m_Particles;
    LegacyParticleInfo m_Info;

private:
    friend void UpdateAllParticleEmitters();
    bool m_Enabled;
    bool m_Emit;
    bool m_NeedsPositionReset;
    float m_EmissionAccumulator;
    ParticleEmitterListNode m_ListNode;
};

// The per-frame update of every listed emitter (player-loop slot and the scene-load list).
void UpdateAllParticleEmitters();
// Emitters listed now, for tests and diagnostics.
uint32_t GetActiveParticleEmitterCount();
// The time manager's delta time of the current frame (0 without one).
float GetLegacyFrameDeltaTime();
// 1 / deltaTime above 0.00001, else 1.
float LegacyInverseDeltaTime(float deltaTime);
