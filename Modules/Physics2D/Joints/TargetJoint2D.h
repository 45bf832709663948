// TargetJoint2D: pulls an anchor of the own body towards a world target through a spring of
// limited force (the library's mouse joint, from the world's ground body). It has no connected
// body and always lets the bodies collide.
#pragma once

#include "Modules/Physics2D/Joints/Joint2D.h"

struct TargetJoint2DStoredValues
{
    Vector2f m_Anchor = Vector2f(0.0f, 0.0f);
    Vector2f m_Target = Vector2f(0.0f, 0.0f);
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};

class TargetJoint2D : public Joint2D, public TargetJoint2DStoredValues
{
public:
    explicit TargetJoint2D(MemLabel label) : Joint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;
    bool UsesConnectedBodyAsBodyA() const override { return true; }
    bool SupportsConnectedBody() const override { return false; }

    void SetAnchor(const Vector2f& anchor);
    void SetTarget(const Vector2f& target);
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    void SetMaxForce(float value);
    void SetDampingRatio(float value);
    void SetFrequency(float value);

private:
    b2MouseJoint* Mouse() const { return static_cast<b2MouseJoint*>(m_Joint); }
    void ApplySpring();
};
