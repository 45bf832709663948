// PlatformEffector2D: turns its colliders into platforms, one-way (solid only for normals within
// the surface arc about its up direction) and with sides that neither grip nor bounce. It judges
// each contact once, when it begins; a contact it lets through stays disabled until it ends.
#pragma once

#include "Modules/Physics2D/Effectors/Effector2D.h"

struct PlatformEffector2DStoredValues
{
    float m_RotationalOffset = 0.0f;
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    float m_SurfaceArc = 180.0f;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SideArc = 1.0f;
};

class PlatformEffector2D : public Effector2D, public PlatformEffector2DStoredValues
{
public:
    explicit PlatformEffector2D(MemLabel label) : Effector2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnContactBegin(const EffectorContact& contact) override;
    void OnContactPreSolve(const EffectorContact&) override {}
    void UpdateEffector(float) override {}
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }
    void RefreshContacts() override;

    void SetUseOneWay(bool value);
    void SetUseOneWayGrouping(bool value);
    void SetUseSideFriction(bool value);
    void SetUseSideBounce(bool value);
    void SetSurfaceArc(float value);
    void SetSideArc(float value);
    void SetRotationalOffset(float value);
};
