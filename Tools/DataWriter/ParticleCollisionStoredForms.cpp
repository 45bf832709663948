// The limit-velocity and collision modules' stored forms: their transfers, bytes and trees.
#include "Tools/DataWriter/ParticleCollisionStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

namespace
{
// Writes the limit-velocity and collision modules in the layout of a chosen version. One Transfer
// per module serves both the type tree and the bytes, so the two agree on order and on which
// fields are present; MakeParticleStoredForm runs both and returns them as a pair. The order of
// the calls in Transfer is the stored layout, and moving one changes the format. Callers set the
// public fields, including the version or the write switch, before asking for the form.
StoredMinMaxCurve Constant(float value)
{
    return MakeConstantStoredCurve(value);
}
} // namespace

// The curves get their defaults here, the plain fields in the class: limits of 1 and no drag.
StoredClampVelocityModule::StoredClampVelocityModule()
    : x(Constant(1.0f))
    , y(Constant(1.0f))
    , z(Constant(1.0f))
    , magnitude(Constant(1.0f))
    , drag(Constant(0.0f))
{
}

template<class TransferFunction>
void StoredClampVelocityModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    // The four flags are stored side by side, with one alignment after the last of them and not
    // one after each.
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    // When switched off, the field is missing from the tree as well as from the bytes, so the form
    // stays consistent with itself.
    if (writeDampen)
        transfer.Transfer(dampen, "dampen");
    transfer.Transfer(drag, "drag");
}

StoredCollisionModule::StoredCollisionModule() : dampenCurve(Constant(0.0f)), bounceCurve(Constant(1.0f)), energyLossCurve(Constant(0.0f)) {}

template<class TransferFunction>
void StoredCollisionModule::Transfer(TransferFunction& transfer)
{
    // Records the version in the description; the branches below must fit what it promises.
    transfer.SetVersion(version);
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(colliderForce, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    // The planes are six separately named fields, not a list, so no count is stored and unset
    // planes are written too.
    const char* const planeNames[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(planes[i], planeNames[i]);
    // Exactly one of the two sets is written: versions 2 and 3 put the curves here, version 1 puts
    // plain floats at the very end. The curves have "m_" names, so the sets also differ by name.
    if (version >= 2)
    {
        transfer.Transfer(dampenCurve, "m_Dampen");
        transfer.Transfer(bounceCurve, "m_Bounce");
        transfer.Transfer(energyLossCurve, "m_EnergyLossOnCollision");
    }
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    // Must stay the exact opposite of the test above, or a version would get both sets or neither.
    if (version <= 1)
    {
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    }
}

ParticleStoredForm MakeParticleStoredForm(StoredClampVelocityModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

ParticleStoredForm MakeParticleStoredForm(StoredCollisionModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

// The Transfer templates are defined in this source file, so code elsewhere can link to them only
// if they are instantiated here, after their definitions.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredClampVelocityModule)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredCollisionModule)
