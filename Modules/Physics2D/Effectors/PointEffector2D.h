// PointEffector2D: attracts (negative magnitude) or repels every dynamic body in contact with its
// colliders along the line from a source to a target point, constant or falling off with distance.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"

struct PointEffector2DStoredValues
{
    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    int32_t m_ForceSource = 0;
    int32_t m_ForceTarget = 0;
    int32_t m_ForceMode = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

class PointEffector2D : public Effector2D, public PointEffector2DStoredValues
{
public:
    explicit PointEffector2D(MemLabel label) : Effector2D(label) {}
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

    // The force on one target point from one source point with magnitude M.
    b2Vec2 ForceBetween(const b2Vec2& source, const b2Vec2& target, float magnitude) const;

    XorShift128 m_Random;
};
