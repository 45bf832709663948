// PhysicsMaterial2D: the friction and bounciness that colliders take, from their own material,
// their body's, the settings' default or the built-in values.
#pragma once

#include "Runtime/Scene/NamedObject.h"

inline constexpr float kDefaultFriction2D = 0.4f;
inline constexpr float kDefaultBounciness2D = 0.0f;

class PhysicsMaterial2D : public NamedObject
{
public:
    explicit PhysicsMaterial2D(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetFriction() const { return friction; }
    void SetFriction(float value);
    float GetBounciness() const { return bounciness; }
    void SetBounciness(float value);

    // A material made by a script, with Reset's values and the given name.
    static PhysicsMaterial2D* CreateForScript(const char* name);

private:
    float friction;
    float bounciness;
};

// The material of an instance id when it resolves (loading it if needed), else null.
PhysicsMaterial2D* ResolvePhysicsMaterial2D(int32_t instanceID);
