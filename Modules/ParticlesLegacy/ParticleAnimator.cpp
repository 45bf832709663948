/*
 * Ages, recolours and moves a particle array on behalf of an emitter, which reaches it through the
 * companion functions registered here. UpdateAnimator handles the empty array and the autodestruct
 * state, then lets AnimateParticles run over the particles and rebuild the bounds. The
 * autodestruct state is 0 for off, 1 for armed and 2 once particles have been seen. The module's
 * animator generator is carried from one call to the next, so each update continues its sequence.
 */
#include "Modules/ParticlesLegacy/ParticleAnimator.h"

#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cmath>
#include <cstring>

namespace
{
void ReseedParticleAnimatorRandom() { GetParticleAnimatorRandom().Seed(kParticleAnimatorRandomSeed); }

const bool s_AnimatorFunctions = SetEngineClassFunctions(kTypeRecordParticleAnimator, ProduceEngineObject<ParticleAnimator>,
    sizeof(ParticleAnimator), ParticleAnimator::InitializeClass, nullptr, ParticleAnimator::CleanupClass);

void UpdateAnimatorCompanion(Component& animator, LegacyParticleArray& particles, LegacyParticleInfo& info, float deltaTime)
{
    static_cast<ParticleAnimator&>(animator).UpdateAnimator(particles, info, deltaTime);
}

bool ShouldAutodestructCompanion(const Component& animator, const LegacyParticleInfo& info)
{
    return static_cast<const ParticleAnimator&>(animator).ShouldAutodestruct(info);
}

// Filled in during static initialisation. The functions take a plain Component, and their casts
// hold only if the caller passes a ParticleAnimator.
const bool s_Companion = [] {
    GetLegacyParticleCompanions().updateAnimator = UpdateAnimatorCompanion;
    GetLegacyParticleCompanions().shouldAutodestruct = ShouldAutodestructCompanion;
    return true;
}();

// Copying the bytes avoids reading the colour through a pointer of another type. Which channel
// lands in which byte does not matter, as the blend only needs each to stay within its own.
uint32_t Word(ColorRGBA32 c)
{
    uint32_t word;
    std::memcpy(&word, &c, 4);
    return word;
}

ColorRGBA32 FromWord(uint32_t word)
{
    ColorRGBA32 c;
    std::memcpy(&c, &word, 4);
    return c;
}
} // namespace

// Moves a towards b by w / 256, two channels at a time, with a spare byte above each to hold the
// product. The second pair is shifted down before the multiplication, so its product already sits
// in the right place. With w = 0 the result is a; with w = 255 a channel going from 0 to 255
// reaches 254.
uint32_t BlendLegacyColorWords(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t rb = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t ga = ((a & 0xFF00FF00u) + (((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu)) * w) & 0xFF00FF00u;
    return rb | ga;
}

// The default colours fade in and out through alpha alone. A damping of 1 and a growth of 0 both
// give a factor of 1, so speed and size stay as they are.
ParticleAnimator::ParticleAnimator(MemLabel label)
    : Component(label)
    , worldRotationAxis(0, 0, 0)
    , localRotationAxis(0, 0, 0)
    , rndForce(0, 0, 0)
    , force(0, 0, 0)
    , damping(1.0f)
    , sizeGrow(0.0f)
    , colorAnimation{ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 255),
          ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 10)}
    , doesAnimateColor(true)
    , stopSimulation(false)
    , m_AutodestructState(0)
{
}

const TypeRecord* ParticleAnimator::GetTypeRecord() { return &kTypeRecordParticleAnimator; }

void ParticleAnimator::InitializeClass()
{
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().didLoadScene;
    if (!loaded.IsRegistered(ReseedParticleAnimatorRandom))
        loaded.Register(ReseedParticleAnimatorRandom);
}

void ParticleAnimator::CleanupClass()
{
    GetEngineEventCallbacks().didLoadScene.Unregister(ReseedParticleAnimatorRandom);
}

template<typename TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?", kAlignBytesFlag);
    transfer.Align();
    static const char* const kKeyNames[kParticleAnimatorColorKeys] = {
        "colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < kParticleAnimatorColorKeys; ++i)
        transfer.Transfer(colorAnimation[i], kKeyNames[i]);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow");
    transfer.Transfer(rndForce, "rndForce");
    transfer.Transfer(force, "force");
    transfer.Transfer(damping, "damping");
    // Out-of-range damping from data is brought into [0, 1] (scripts may store any value); a
    // not-a-number, which no compare catches, would turn every velocity into one: no damping.
    damping = std::isnan(damping) ? 1.0f : (damping < 0.0f ? 0.0f : (damping > 1.0f ? 1.0f : damping));
    transfer.Transfer(stopSimulation, "stopSimulation", kHideInEditorMask);
    // Stored as a bool, so states 1 and 2 are written alike. Reading true keeps a state of 2 and
    // only arms a state of 0.
    bool autodestruct = m_AutodestructState != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if (TransferFunction::IsReading())
    {
        if (!autodestruct)
            m_AutodestructState = 0;
        else if (m_AutodestructState == 0)
            m_AutodestructState = 1;
    }
}

template void ParticleAnimator::Transfer(StreamWriteTransfer& transfer);
template void ParticleAnimator::Transfer(StreamReadTransfer& transfer);
template void ParticleAnimator::Transfer(PPtrRemapTransfer& transfer);
template void ParticleAnimator::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleAnimator::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

bool ParticleAnimator::ShouldAutodestruct(const LegacyParticleInfo& info) const
{
    // Once particles have been seen, state 2 is enough on its own. In state 1 the emitter must
    // have emitted at some time and have stopped.
    if (m_AutodestructState == 0 || !IsInPlayMode())
        return false;
    if (m_AutodestructState == 2)
        return true;
    return info.hadEverEmitted && !info.isEmitting;
}

void ParticleAnimator::UpdateAnimator(LegacyParticleArray& particles, LegacyParticleInfo& info, float deltaTime)
{
    // An empty array is the only point at which the game object is destroyed, so the last
    // particles live out their time first.
    if (particles.empty())
    {
        if (m_AutodestructState != 0 && IsInPlayMode() && (m_AutodestructState == 2 || (info.hadEverEmitted && !info.isEmitting)))
            if (GameObject* gameObject = GetGameObjectPtr())
                DestroyObjectDelayed(gameObject, -100.0f);
        return;
    }
    // This comes before the stopSimulation test, so a stopped animator still records that
    // particles existed.
    if (m_AutodestructState == 1)
        m_AutodestructState = 2;
    if (stopSimulation)
        return;
    // AnimateParticles only grows the bounds, so they must start empty or they would keep covering
    // places the particles have left.
    info.bounds = EmptyLegacyParticleBounds();
    AnimateParticles(particles, info, deltaTime);
    // An upper limit on size: growth compounds over the longest life, so size 0.5 with a growth of
    // 1 and an energy of 3 gives 0.5 * 2^3 = 4. Shrinking particles are largest at birth.
    info.maxParticleSize = sizeGrow < 0.0f ? info.maxEmitterParticleSize : info.maxEmitterParticleSize * std::pow(1.0f + sizeGrow, info.maxEnergy);
}

void ParticleAnimator::AnimateParticles(LegacyParticleArray& particles, LegacyParticleInfo& info, float dt)
{
    const Vector3f forceStep = force * dt;
    Vector3f axis = worldRotationAxis + localRotationAxis;
    GameObject* gameObject = GetGameObjectPtr();
    // Both axes must be in the space the particles are simulated in, so one of the two is
    // converted. Without a transform they are simply added.
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        axis = info.useWorldSpace ? worldRotationAxis + transform->TransformDirection(localRotationAxis)
                                  : transform->InverseTransformDirection(worldRotationAxis) + localRotationAxis;
    axis *= dt;
    // Raising to the power dt makes the effect independent of the frame rate: a damping of 0.5
    // halves the speed over one second, however many steps that second is split into.
    const float dampFactor = std::pow(damping, dt);
    const float growFactor = std::pow(1.0f + sizeGrow, dt);
    const Vector3f rndStep = rndForce * dt;
    // The keys are reversed because the index below grows with the energy left: colorAnimation[0]
    // is the colour at birth and colorAnimation[4] the one at death.
    const uint32_t keys[kParticleAnimatorColorKeys] = {Word(colorAnimation[4]), Word(colorAnimation[3]), Word(colorAnimation[2]),
        Word(colorAnimation[1]), Word(colorAnimation[0])};
    // The generator, the bounds and the array's extent live in locals for the loop: the colour
    // bytes written per particle may alias anything, which would otherwise make every particle
    // reload and store them through memory.
    LegacyRandom random = GetParticleAnimatorRandom();
    BoundsMinMax bounds = info.bounds;
    const float kLastKey = 4.0f - 0.00001f;

    LegacyParticle* const data = particles.data();
    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        LegacyParticle& p = data[i];
        p.energy -= dt;
        // Written as a negated compare so that a not-a-number energy also removes the particle.
        // The last particle takes the freed slot and i stays put, so the moved one is still
        // updated in this pass. The order of particles is not kept.
        if (!(p.energy > 0.0f))
        {
            p = data[--count];
            continue;
        }
        if (doesAnimateColor)
        {
            float t = 4.0f * p.energy / p.startEnergy;
            // Not-a-number (0 / 0 cannot happen here: energy is positive) and above-range ratios
            // show the birth colour.
            if (!(t < kLastKey))
                t = kLastKey;
            // With 0.625 of the energy left, t is 2.5, so s = 2 and w = 128: halfway from
            // colorAnimation[2] to colorAnimation[1], which turns the default alphas 255 and 180
            // into 217. The clamp just below 4 keeps s + 1 within the five keys.
            const int s = int(t);
            const uint32_t w = uint32_t((t - float(s)) * 255.0f + 0.5f);
            p.color = FromWord(BlendLegacyColorWords(keys[s], keys[s + 1], w));
        }
        p.velocity = p.velocity * dampFactor + forceStep;
        // Each draw maps to a factor from +1 down to -1, so r = 0.25 adds half of the random step.
        // The draws go to z, y and x in that order, which has to stay for a seed to give the same
        // motion.
        const float r1 = random.NextFloat();
        const float r2 = random.NextFloat();
        const float r3 = random.NextFloat();
        p.velocity.z += rndStep.z * (1.0f - r1) - rndStep.z * r1;
        p.velocity.y += rndStep.y * (1.0f - r2) - rndStep.y * r2;
        p.velocity.x += rndStep.x * (1.0f - r3) - rndStep.x * r3;
        const Vector3f v = p.velocity;
        p.velocity = v + Cross(axis, v);
        // The position uses the velocity just updated, not the one from the start of the step.
        p.position += p.velocity * dt;
        p.size *= growFactor;
        GrowLegacyParticleBounds(bounds, p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    // Count can only have shrunk, so this drops the dead tail and leaves no element uninitialised.
    particles.resize_uninitialized(count);
    info.bounds = bounds;
    // Without this write-back the next call would repeat the same random numbers.
    GetParticleAnimatorRandom() = random;
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[kParticleAnimatorColorKeys]) const
{
    for (int i = 0; i < kParticleAnimatorColorKeys; ++i)
        out[i] = LegacyColorToFloats(colorAnimation[i]);
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf in[kParticleAnimatorColorKeys])
{
    // Each colour is reduced to bytes, so reading it back may give slightly different floats.
    for (int i = 0; i < kParticleAnimatorColorKeys; ++i)
        colorAnimation[i] = LegacyColorToBytes(in[i]);
}
