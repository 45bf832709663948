// Joint2D: the base of every 2D joint component. While enabled on an active game object it owns
// one library joint between its own body and the connected one (or the world's ground body); the
// kinds fill the library definition, this base resolves the bodies, refuses a joint to itself,
// creates, destroys and re-creates the joint as the component changes, keeps the break thresholds
// in the manager's breakable list and answers the reaction force and torque.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/Physics2DBreakableJoint.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"

#include <cmath>
#include <cstdint>

class Rigidbody2D;

inline constexpr const char kJoint2DConnectsToItselfMessage[] = "Cannot create 2D joint on '%s' as it connects to itself.\n";
inline constexpr const char kJoint2DConnectedBodyRefusedMessage[] = "The connected body for the '%s' type cannot be set.";
inline constexpr const char kJoint2DEnableCollisionRefusedMessage[] = "The enable collision flag for the '%s' type cannot be changed.";

inline constexpr float kRadiansPerDegree2D = 0.017453292f;
inline constexpr float kDegreesPerRadian2D = 57.29578f;

struct Joint2DStoredValues
{
    int32_t m_ConnectedRigidBody = 0; // Rigidbody2D instance id
    bool m_EnableCollision = false;
    float m_BreakForce = INFINITY;
    float m_BreakTorque = INFINITY;
};

class Joint2D : public Behaviour, public Joint2DStoredValues, public BreakableJoint2D
{
public:
    explicit Joint2D(MemLabel label);
    ~Joint2D() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivationMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // What the kinds add.
    virtual void CreateJoint() = 0;
    virtual void DestroyJoint(bool connectedBodyChanged);
    virtual bool UsesConnectedBodyAsBodyA() const { return false; }
    virtual bool SupportsConnectedBody() const { return true; }

    Rigidbody2D* GetAttachedRigidbody() const;
    // The connected Rigidbody2D when the reference resolves (null for none or a stale one).
    Rigidbody2D* GetConnectedRigidbody() const;
    int32_t GetConnectedBodyInstanceID() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(int32_t instanceID);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool value);
    void SetBreakForce(float value);
    void SetBreakTorque(float value);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorqueValue(float timeStep) const;
    Vector2f GetFixedStepReactionForce() const;
    float GetFixedStepReactionTorque() const;
    void RecreateJoint(bool connectedBodyChanged);
    void UpdateBreakableRegistration();
    b2Body* GetAttachedBody() const;
    b2Body* GetConnectedBody() const;
    b2Joint* GetJoint() const { return m_Joint; }
    bool IsJointCreated() const { return m_JointCreated; }
    // The world went away with the library joint.
    void ForgetJoint()
    {
        m_Joint = nullptr;
        m_JointCreated = false;
    }

    // The breakable list's view of the joint.
    Component& GetJointComponent() override { return *this; }
    float GetBreakForce() const override { return m_BreakForce; }
    float GetBreakTorque() const override { return m_BreakTorque; }
    float GetReactionForceMagnitude(float timeStep) const override;
    float GetReactionTorque(float timeStep) const override { return GetReactionTorqueValue(timeStep); }

protected:
    // The shared start test of every kind: an active game object, and a connected body that, when
    // set and found, has an active game object.
    bool MayCreateJoint() const;
    void CreateJointFromDefinition(b2JointDef& def);
    // Re-creates the joint when the component is enabled on an active game object.
    void CreateJointIfActive();

    bool m_JointCreated;
    int32_t m_LastConnectedRigidBody;
    b2Joint* m_Joint;
};

// The class name of a joint component (for the refusal messages).
const char* GetJoint2DClassName(const Joint2D& joint);
