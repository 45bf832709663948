// PhysicMaterial: friction, bounciness and their combine modes, mirrored in one kit material that
// colliders hand to their shapes; the manager's default material is copied into the kit's first.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

class Collider;

inline constexpr const char kTooManyMaterialsMessage[] = "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.";
inline constexpr const char kNegativeDynamicFrictionMessage[] = "Physics material %s cannot have dynamicFriction = %f";
inline constexpr const char kNegativeStaticFrictionMessage[] = "Physics material %s cannot have staticFriction = %f";
inline constexpr const char kBouncinessRangeMessage[] = "Physics material %s cannot have bounciness = %f";

// The scripting numbering of combine modes differs from the stored (kit) one.
int CombineModeFromScripting(int scriptingValue);
int CombineModeToScripting(int storedValue);

class PhysicMaterial : public NamedObject
{
public:
    typedef NamedObject Super;
    explicit PhysicMaterial(MemLabel label);
    ~PhysicMaterial() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();

    void OnLoaded() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);
    // Scripting values (0 average, 1 multiply, 2 minimum, 3 maximum).
    int GetFrictionCombine() const { return CombineModeToScripting(m_FrictionCombine); }
    void SetFrictionCombine(int scriptingValue);
    int GetBounceCombine() const { return CombineModeToScripting(m_BounceCombine); }
    void SetBounceCombine(int scriptingValue);
    int GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int GetStoredBounceCombine() const { return m_BounceCombine; }

    // Copies the values into target, or into the own kit material when target is null.
    void ApplyTo(PxMaterial* target);
    void CopyToDefaultIfDefault();
    bool IsDefaultMaterial() const;
    void ReleasePxMaterial();
    PxMaterial* GetPxMaterial() const { return m_PxMaterial; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    // A collider's own copy of source (or of the defaults); source itself when it is that copy.
    static PhysicMaterial* CreateInstance(PhysicMaterial* source, Collider* owner);

private:
    // The five property words in memory order, as CreateInstance copies them.
    int32_t m_FrictionCombine;
    int32_t m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    PxMaterial* m_PxMaterial;
    int32_t m_OwnerInstanceID;
};

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const auto kept = KeepStoredValues(transfer, m_DynamicFriction, m_StaticFriction, m_Bounciness, m_FrictionCombine, m_BounceCombine);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    kept.RestoreIfTruncated(transfer, m_DynamicFriction, m_StaticFriction, m_Bounciness, m_FrictionCombine, m_BounceCombine);
}
