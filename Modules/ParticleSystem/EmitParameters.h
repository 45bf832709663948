// The script's override record of an emission: a particle record and one "given" byte per value
// the initial settings would otherwise fill, then the byte that asks for the shape to move a given
// position.
#pragma once

#include "Modules/ParticleSystem/ManagedParticle.h"

#include <cstddef>
#include <cstdint>

struct EmitParameters
{
    ManagedParticle particle;
    uint8_t hasPosition;
    uint8_t hasVelocity;
    uint8_t hasAxisOfRotation;
    uint8_t hasRotation;
    uint8_t hasAngularVelocity;
    uint8_t hasStartSize;
    uint8_t hasStartColor;
    uint8_t hasRandomSeed;
    uint8_t hasStartLifetime;
    uint8_t applyShapeToPosition;
};

static_assert(offsetof(EmitParameters, hasPosition) == 120 && offsetof(EmitParameters, applyShapeToPosition) == 129, "the record, then the bytes");
