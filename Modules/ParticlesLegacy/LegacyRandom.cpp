#include "Modules/ParticlesLegacy/LegacyRandom.h"

namespace
{
// Seeded by their constructors at program start; the classes' scene-load callbacks reseed them.
LegacyRandom s_AnimatorRandom(kParticleAnimatorRandomSeed);
LegacyRandom s_EllipsoidRandom(kEllipsoidEmitterRandomSeed);
LegacyRandom s_MeshRandom(kMeshEmitterRandomSeed);
LegacyRandom s_EmitterRandom(kParticleEmitterRandomSeed);
} // namespace

LegacyRandom& GetParticleAnimatorRandom() { return s_AnimatorRandom; }
LegacyRandom& GetEllipsoidEmitterRandom() { return s_EllipsoidRandom; }
LegacyRandom& GetMeshEmitterRandom() { return s_MeshRandom; }
LegacyRandom& GetParticleEmitterRandom() { return s_EmitterRandom; }
