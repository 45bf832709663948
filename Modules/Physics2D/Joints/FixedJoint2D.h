// FixedJoint2D: the two bodies held in their relative position and orientation at the anchors,
// rigidly or through a spring (the library's weld joint).
#pragma once

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

struct FixedJoint2DStoredValues
{
    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
};

class FixedJoint2D : public AnchoredJoint2D, public FixedJoint2DStoredValues
{
public:
    explicit FixedJoint2D(MemLabel label) : AnchoredJoint2D(label), m_KeepReferenceAngle(false), m_KeptReferenceAngle(0.0f) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;
    void DestroyJoint(bool connectedBodyChanged) override;

    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);
    float GetReferenceAngle() const;

private:
    void ApplySpring();

    bool m_KeepReferenceAngle;
    float m_KeptReferenceAngle;
};
