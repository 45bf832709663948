// AnchoredJoint2D: a joint with an anchor on its own body and one on the connected body; the
// connected anchor can be placed at each creation so that both anchors meet in the world.
#pragma once

#include "Modules/Physics2D/Joints/Joint2D.h"

struct AnchoredJoint2DStoredValues
{
    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor = Vector2f(0.0f, 0.0f);
    Vector2f m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
};

class AnchoredJoint2D : public Joint2D, public AnchoredJoint2DStoredValues
{
public:
    explicit AnchoredJoint2D(MemLabel label) : Joint2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    void SetAutoConfigureConnectedAnchor(bool value);

    // The library's local anchors of the next creation; an auto-configured connected anchor is
    // stored back unscaled.
    void ComputeJointAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB);
    float GetWorldAnchorDistance(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const;
};
