// The events particles raise for scripts: collision events sorted by receiver with the
// "OnParticleCollision" message pair per receiver and the copy of one receiver's events; the
// "OnParticleTrigger" message with the copy of a trigger list's particles.
#pragma once

#include "Modules/ParticleSystem/ParticleCollisionEvent.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scene/ParticleCollisionMessage.h"

#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ManagedParticle;
struct MessageIdentifier;

extern MessageIdentifier kParticleTriggerMessage;

// Ascending by receiver instance id (signed); events of one receiver in no defined order.
void SortCollisionEvents(dynamic_array<ParticleCollisionEvent>& events);
// For each receiver of the sorted list that still resolves to a component on a game object: the
// system's game object and the receiver's exchange "OnParticleCollision", each with the other.
void SendCollisionMessages(const dynamic_array<ParticleCollisionEvent>& events, ParticleSystem& system);
// The first 40 bytes of up to maximum events of the first run whose receiver's game object has
// this instance id (0: a receiver that no longer resolves); the count copied.
int GetCollisionEventsForReceiver(const dynamic_array<ParticleCollisionEvent>& events, int32_t gameObjectInstanceID, void* output, int maximum);
// "OnParticleTrigger" to the system, then every particle's age held to the killed value, so that
// a script that made an age larger still sees the particle die.
void SendTriggerMessage(ParticleSystem& system, ParticleSystemParticles& particles);
// Up to maximum particles of trigger list kind into script records; the count copied.
int CopyTriggerParticles(const ParticleSystemParticles& particles, int kind, ManagedParticle* output, int maximum);
