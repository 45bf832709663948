// Stored forms of the particle system's limit-velocity and collision modules, described field by
// field (independently of the engine's module classes): fixtures for the readers' tests and blocks
// of the particle system fuzzer's seeds. The collision module is version 3; version 1 kept
// "dampen", "bounce" and "energyLossOnCollision" as plain floats after the other fields.
#pragma once

#include "Tools/DataWriter/ParticleStoredForms.h"

#include <cstdint>

struct StoredClampVelocityModule
{
    bool enabled = true;
    StoredMinMaxCurve x, y, z, magnitude, drag;
    bool separateAxis = false;
    bool inWorldSpace = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    // Without it the reader keeps its current dampen.
    bool writeDampen = true;
    float dampen = 0.0f;

    StoredClampVelocityModule();
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A "BitField" layer mask of version 2.
struct StoredLayerMask
{
    uint32_t bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits");
    }
};

struct StoredCollisionModule
{
    int version = 3;
    bool enabled = true;
    int32_t type = 0;
    int32_t collisionMode = 0;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = true;
    StoredTransformReference planes[6];
    StoredMinMaxCurve dampenCurve, bounceCurve, energyLossCurve;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    StoredLayerMask collidesWith;
    int32_t maxCollisionShapes = 256;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    bool collidesWithDynamic = true;
    bool interiorCollisions = false;
    // Version 1's plain values.
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;

    StoredCollisionModule();
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

ParticleStoredForm MakeParticleStoredForm(StoredClampVelocityModule& stored, bool bigEndian);
ParticleStoredForm MakeParticleStoredForm(StoredCollisionModule& stored, bool bigEndian);
