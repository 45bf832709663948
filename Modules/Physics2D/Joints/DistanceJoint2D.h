// DistanceJoint2D: the two anchors held at a fixed distance, or (maximum distance only) at most
// at it, as a rope: the library's distance joint with a minimum of 0.
#pragma once

#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

struct DistanceJoint2DStoredValues
{
    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

class DistanceJoint2D : public AnchoredJoint2D, public DistanceJoint2DStoredValues
{
public:
    explicit DistanceJoint2D(MemLabel label) : AnchoredJoint2D(label) {}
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
    void SetMaxDistanceOnly(bool value);

private:
    void ApplyDistance();
};

// The distance clamp of the distance and spring joints.
float ClampJointDistance2D(float distance);
