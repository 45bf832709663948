// The 22 modules of one particle system, held by value in their memory order. The stored form
// visits them in another order (Trigger, Sub and Lights before Trail): ForEachStoredNode.
#pragma once

#include "Modules/ParticleSystem/ClampVelocityModule.h"
#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/CustomDataModule.h"
#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/ExternalForcesModule.h"
#include "Modules/ParticleSystem/ForceModule.h"
#include "Modules/ParticleSystem/InheritVelocityModule.h"
#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/LightsModule.h"
#include "Modules/ParticleSystem/NoiseModule.h"
#include "Modules/ParticleSystem/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/RotationModule.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Modules/ParticleSystem/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/SizeModule.h"
#include "Modules/ParticleSystem/SubModule.h"
#include "Modules/ParticleSystem/TrailModule.h"
#include "Modules/ParticleSystem/TriggerModule.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Modules/ParticleSystem/VelocityModule.h"

// Members are destroyed from the last (CustomData) to the first (Initial).
struct ParticleSystemModules
{
    // Passes the one label to every module. The initializers stand in declaration order, which is
    // the order C++ constructs members in whatever the list says, so a new module belongs at the
    // same place in both.
    explicit ParticleSystemModules(MemLabel label)
        : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label), velocity(label),
          inheritVelocity(label), force(label), externalForces(label), clampVelocity(label), noise(label), sizeBySpeed(label),
          rotationBySpeed(label), colorBySpeed(label), collision(label), trail(label), trigger(label), sub(label), lights(label),
          customData(label)
    {
    }
    // Deleting the copy operations also suppresses the implicit moves, so the modules stay at the
    // address where they were built and can only be handed on by reference or pointer.
    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    // Every module's reset, in the reset order (Trigger, Sub and Lights before Trail).
    void Reset();
    // visit(module, node name) for every module in the stored form's order.
    template<class Visitor>
    void ForEachStoredNode(Visitor&& visit);

    // A module added here also needs its line in the constructor, in ForEachStoredNode and in
    // Reset. Neither walk is derived from this list, and one that misses a module still compiles.
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};

// The visitor is called with a different concrete type each time, so it needs a generic call
// operator or an overload per module. It is used as an lvalue throughout, so state it gathers
// carries from one module to the next. No result is looked at, so it cannot end the walk early.
template<class Visitor>
void ParticleSystemModules::ForEachStoredNode(Visitor&& visit)
{
    // The node names are literals independent of the member names: renaming a member leaves the
    // name given to the visitor as it was.
    visit(initial, "InitialModule");
    visit(shape, "ShapeModule");
    visit(emission, "EmissionModule");
    visit(size, "SizeModule");
    visit(rotation, "RotationModule");
    visit(color, "ColorModule");
    visit(uv, "UVModule");
    visit(velocity, "VelocityModule");
    visit(inheritVelocity, "InheritVelocityModule");
    visit(force, "ForceModule");
    visit(externalForces, "ExternalForcesModule");
    visit(clampVelocity, "ClampVelocityModule");
    visit(noise, "NoiseModule");
    visit(sizeBySpeed, "SizeBySpeedModule");
    visit(rotationBySpeed, "RotationBySpeedModule");
    visit(colorBySpeed, "ColorBySpeedModule");
    visit(collision, "CollisionModule");
    // Following the member order from here would shift four nodes in the sequence the visitor
    // sees.
    visit(trigger, "TriggerModule");
    visit(sub, "SubModule");
    visit(lights, "LightsModule");
    visit(trail, "TrailModule");
    visit(customData, "CustomDataModule");
}

// Written out separately from ForEachStoredNode though the order is the same, so a change of order
// has to be made in both. It is inline because the definition sits in a header.
inline void ParticleSystemModules::Reset()
{
    initial.Reset();
    shape.Reset();
    emission.Reset();
    size.Reset();
    rotation.Reset();
    color.Reset();
    uv.Reset();
    velocity.Reset();
    inheritVelocity.Reset();
    force.Reset();
    externalForces.Reset();
    clampVelocity.Reset();
    noise.Reset();
    sizeBySpeed.Reset();
    rotationBySpeed.Reset();
    colorBySpeed.Reset();
    collision.Reset();
    trigger.Reset();
    sub.Reset();
    lights.Reset();
    trail.Reset();
    customData.Reset();
}
