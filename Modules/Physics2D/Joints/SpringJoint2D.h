// SpringJoint2D: the two anchors pulled towards a rest distance by a spring of a frequency and
// damping ratio (the library's distance joint with its stiffness kept by the layer).
#pragma once

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

struct SpringJoint2DStoredValues
{
    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

class SpringJoint2D : public AnchoredJoint2D, public SpringJoint2DStoredValues
{
public:
    explicit SpringJoint2D(MemLabel label) : AnchoredJoint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }
    void SetDistance(float distance);
    void SetDampingRatio(float ratio);
    void SetFrequency(float frequency);

private:
    void ApplySpring();
};
