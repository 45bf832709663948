// AreaEffector2D: the stored form (with its old angle name) and the force of each step.
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Effectors/EffectorForceSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include <cmath>

namespace
{
    // Turns one angle and one magnitude into a world-space force and applies it once per touching
    // dynamic body in a step. The setters and CheckConsistency clamp to the same ranges, so
    // UpdateEffector uses the values without further checks. UpdateEffector works on the contact
    // records kept by the base class and reorders them by body.
    const bool s_AreaEffector2DFunctions = SetEngineClassFunctions(
        kTypeRecordAreaEffector2D, ProduceEffector2DKind<AreaEffector2D>, sizeof(AreaEffector2D), AreaEffector2D::InitializeClass, nullptr, nullptr);
}

const TypeRecord* AreaEffector2D::GetTypeRecord() { return &kTypeRecordAreaEffector2D; }

// Maps stored data that still says m_ForceDirection onto m_ForceAngle, the name Transfer asks for.
void AreaEffector2D::InitializeClass() { RegisterFieldRename("AreaEffector2D", "m_ForceDirection", "m_ForceAngle"); }

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    static_cast<AreaEffector2DStoredValues&>(*this) = AreaEffector2DStoredValues();
}

void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    // The angle stays within one full turn either way. A negative magnitude is allowed and
    // reverses the push, while the drags may not go below 0.
    m_ForceAngle = ClampEffectorValue(m_ForceAngle, -359.9999f, 359.9999f);
    m_ForceMagnitude = ClampEffectorValue(m_ForceMagnitude, -1e6f, 1e6f);
    m_ForceVariation = ClampEffectorValue(m_ForceVariation, -1e6f, 1e6f);
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    m_Drag = ClampEffectorValue(m_Drag, 0.0f, 1e6f);
    m_AngularDrag = ClampEffectorValue(m_AngularDrag, 0.0f, 1e6f);
}

template<typename TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    // Effector2D::Transfer commits its values before the fields below are read. If one of those
    // then fails, this copy puts the mask values back, so neither half changes.
    const Physics2DStoredSnapshot<Effector2DStoredValues> before(*this);
    Effector2D::Transfer(transfer);
    transfer.SetVersion(2);
    AreaEffector2DStoredValues values = *this;
    transfer.Transfer(values.m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(values.m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(values.m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(values.m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(values.m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(values.m_Drag, "m_Drag");
    transfer.Transfer(values.m_AngularDrag, "m_AngularDrag");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<AreaEffector2DStoredValues&>(*this) = values;
}

KAVRI_EFFECTOR2D_TRANSFERS(AreaEffector2D)

void AreaEffector2D::SetForceAngle(float value) { m_ForceAngle = ClampEffectorValue(value, -359.9999f, 359.9999f); }
void AreaEffector2D::SetForceMagnitude(float value) { m_ForceMagnitude = ClampEffectorValue(value, -1e6f, 1e6f); }
void AreaEffector2D::SetForceVariation(float value) { m_ForceVariation = ClampEffectorValue(value, -1e6f, 1e6f); }
void AreaEffector2D::SetDrag(float value) { m_Drag = ClampEffectorValue(value, 0.0f, 1e6f); }
void AreaEffector2D::SetAngularDrag(float value) { m_AngularDrag = ClampEffectorValue(value, 0.0f, 1e6f); }

void AreaEffector2D::UpdateEffector(float timeStep)
{
    // Drawn once per step, so all bodies pushed in this step share the same variation.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextUnit();
    float angle = m_ForceAngle * 0.017453292f;
    if (!m_UseGlobalAngle)
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        {
            Quaternionf q = transform->GetRotation();
            // q and -q are the same rotation; keeping w at 0 or above holds the doubled half-angle
            // within -pi to pi. A turn of 90 degrees about z has z = w = 0.7071, so atan2 gives
            // pi/4 and the force turns by pi/2.
            if (q.w < 0.0f)
            {
                q.z = -q.z;
                q.w = -q.w;
            }
            angle += 2.0f * std::atan2(q.z, q.w);
        }
    }
    const b2Vec2 force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    // Puts the contacts of one body side by side for the grouping below; otherwise a body touching
    // through several fixtures could be pushed more than once. Bodies A, A, B form the groups 0 to
    // 1 and 2.
    SortEffectorContactsByBody(m_Contacts);
    for (size_t first = 0; first < m_Contacts.size();)
    {
        size_t end = first + 1;
        while (end < m_Contacts.size() && m_Contacts[end].otherBody == m_Contacts[first].otherBody)
            ++end;
        b2Body* body = m_Contacts[first].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 point = body->GetWorldCenter();
            if (m_ForceTarget != 0)
            {
                // Joins the bounds of all touching fixtures of this body; a push at their center
                // instead of the center of mass can also spin the body.
                b2AABB bounds = EffectorFixtureBounds(m_Contacts[first].otherFixture, m_Contacts[first].otherChildIndex);
                for (size_t i = first + 1; i < end; ++i)
                    bounds.Combine(EffectorFixtureBounds(m_Contacts[i].otherFixture, m_Contacts[i].otherChildIndex));
                point = bounds.GetCenter();
            }
            body->ApplyForce(force, point, true);
            ApplyEffectorDrag(body, m_Drag, m_AngularDrag, timeStep);
        }
        first = end;
    }
}
