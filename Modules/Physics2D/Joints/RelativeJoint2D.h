// RelativeJoint2D: drives the own body towards a position and angle relative to the connected
// body with limited force and torque (the library's motor joint; degrees here, radians there).
#pragma once

#include "Modules/Physics2D/Joints/Joint2D.h"

struct RelativeJoint2DStoredValues
{
    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset = Vector2f(0.0f, 0.0f);
    float m_AngularOffset = 0.0f;
};

class RelativeJoint2D : public Joint2D, public RelativeJoint2DStoredValues
{
public:
    explicit RelativeJoint2D(MemLabel label) : Joint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    void SetMaxForce(float value);
    void SetMaxTorque(float value);
    void SetCorrectionScale(float value);
    void SetAutoConfigureOffset(bool value) { m_AutoConfigureOffset = value; }
    void SetLinearOffset(const Vector2f& offset);
    Vector2f GetLinearOffset() const;
    void SetAngularOffset(float degrees);
    float GetAngularOffset() const;
    Vector2f GetTarget() const;

private:
    b2MotorJoint* Motor() const { return static_cast<b2MotorJoint*>(m_Joint); }
};
