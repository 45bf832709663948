// BuoyancyEffector2D: a fluid below a horizontal surface line. For each contact with a dynamic
// body's fixture it applies, at the centroid of the submerged part, buoyancy against gravity, a
// flow, and drag against the motion relative to the effector's body, plus an angular drag.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"

struct BuoyancyEffector2DStoredValues
{
    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
};

// The part of a fixture below the line y = surface: its area and world centroid (area 0 for a
// dry fixture or a kind that cannot float: edges and chains).
struct SubmergedPart2D
{
    float area = 0.0f;
    b2Vec2 centroid = b2Vec2(0.0f, 0.0f);
};
SubmergedPart2D ComputeSubmergedPart2D(const b2Fixture& fixture, float surface);

class BuoyancyEffector2D : public Effector2D, public BuoyancyEffector2DStoredValues
{
public:
    explicit BuoyancyEffector2D(MemLabel label) : Effector2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnContactBegin(const EffectorContact&) override {}
    void OnContactPreSolve(const EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    void SetDensity(float value);
    float GetSurfaceHeight() const;

    XorShift128 m_Random;
};
