// PointEffector2D: the stored form and the mean force of each body's contacts per step.
#include "Modules/Physics2D/Effectors/PointEffector2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Effectors/EffectorForceSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>

namespace
{
    // The constant exists for its initializer: during static initialization it gives the type
    // record the function that produces the object and the object's size.
    const bool s_PointEffector2DFunctions =
        SetEngineClassFunctions(kTypeRecordPointEffector2D, ProduceEffector2DKind<PointEffector2D>, sizeof(PointEffector2D));
}

const TypeRecord* PointEffector2D::GetTypeRecord() { return &kTypeRecordPointEffector2D; }

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    static_cast<PointEffector2DStoredValues&>(*this) = PointEffector2DStoredValues();
}

// Numbers are clamped into their ranges. A selector past its last choice falls back to 0 for
// source and target, but to 2, the inverse-square falloff, for the mode.
void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceMagnitude = ClampEffectorValue(m_ForceMagnitude, -1e6f, 1e6f);
    m_ForceVariation = ClampEffectorValue(m_ForceVariation, -1e6f, 1e6f);
    m_DistanceScale = ClampEffectorValue(m_DistanceScale, 0.0001f, 1e6f);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    if (m_ForceMode > 2)
        m_ForceMode = 2;
    m_Drag = ClampEffectorValue(m_Drag, 0.0f, 1e6f);
    m_AngularDrag = ClampEffectorValue(m_AngularDrag, 0.0f, 1e6f);
}

template<typename TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    // The base values may already be replaced when one of this class's own fields fails to read.
    // The snapshot is therefore taken before the base transfer, so that a failed read can put them
    // back.
    const Physics2DStoredSnapshot<Effector2DStoredValues> before(*this);
    Effector2D::Transfer(transfer);
    // Fields go through a copy of the current values, which is assigned back only after a
    // successful read; writing sends the same copy out.
    PointEffector2DStoredValues values = *this;
    transfer.Transfer(values.m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(values.m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(values.m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(values.m_ForceSource, "m_ForceSource");
    transfer.Transfer(values.m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(values.m_ForceMode, "m_ForceMode");
    transfer.Transfer(values.m_Drag, "m_Drag");
    transfer.Transfer(values.m_AngularDrag, "m_AngularDrag");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<PointEffector2DStoredValues&>(*this) = values;
}

KAVRI_EFFECTOR2D_TRANSFERS(PointEffector2D)

b2Vec2 PointEffector2D::ForceBetween(const b2Vec2& source, const b2Vec2& target, float magnitude) const
{
    // The vector runs from source to target, so a positive magnitude pushes the target away and a
    // negative one pulls it in.
    b2Vec2 d = target - source;
    float distance = d.Length();
    // Coinciding points keep the tiny difference: a negligible force, never a NaN.
    if (distance >= 1.1920929e-7f)
        d *= 1.0f / distance;
    else
        distance = 0.0f;
    // The floor of 1 stops the force from exceeding the full magnitude close to the source and
    // rules out a division by zero. With magnitude -10, distance 4 and scale 0.5, scaled is 2:
    // mode 1 gives -5 and mode 2 gives -2.5 along d.
    const float scaled = std::max(distance * m_DistanceScale, 1.0f);
    switch (m_ForceMode)
    {
        case 0: return magnitude * d;
        case 1: return (magnitude / scaled) * d;
        case 2: return (magnitude / (scaled * scaled)) * d;
        default: return d;
    }
}

void PointEffector2D::UpdateEffector(float timeStep)
{
    // One draw serves the whole step, so all bodies share the same magnitude. It is taken before
    // the empty check, so the random sequence advances even when nothing is in contact.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextUnit();
    // The loop below finds a body's contacts as one unbroken run, which holds only after this
    // sort.
    SortEffectorContactsByBody(m_Contacts);
    if (m_Contacts.empty())
        return;
    b2Vec2 fixedSource(0.0f, 0.0f);
    if (m_ForceSource == 0)
    {
        // A fixed source is worked out once from the first contact's own body. If that body is
        // null or carries no user data, the transform's position is used, and without a transform
        // the origin remains.
        const b2Body* own = m_Contacts[0].ownBody;
        if (own != nullptr && Box2DWorld::GetBodyUserData(own) != nullptr)
            fixedSource = own->GetPosition();
        else if (GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransform())
            {
                const Vector3f position = transform->GetPosition();
                fixedSource.Set(position.x, position.y);
            }
    }
    for (size_t first = 0; first < m_Contacts.size();)
    {
        // The run is [first, end): contacts with bodies A, A, B give 0 to 2 and then 2 to 3.
        size_t end = first + 1;
        while (end < m_Contacts.size() && m_Contacts[end].otherBody == m_Contacts[first].otherBody)
            ++end;
        b2Body* body = m_Contacts[first].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 targetSum(0.0f, 0.0f), forceSum(0.0f, 0.0f);
            for (size_t i = first; i < end; ++i)
            {
                const EffectorContact& record = m_Contacts[i];
                const b2Vec2 source = m_ForceSource == 0 ? fixedSource : EffectorFixtureBounds(record.ownFixture, record.ownChildIndex).GetCenter();
                const b2Vec2 target =
                    m_ForceTarget == 0 ? body->GetWorldCenter() : EffectorFixtureBounds(record.otherFixture, record.otherChildIndex).GetCenter();
                targetSum += target;
                forceSum += ForceBetween(source, target, magnitude);
            }
            // Averaging keeps a body with many touching fixtures from being pushed harder. Two
            // forces (4, 0) and (0, 4) become one force (2, 2) at the mean target point, which
            // also turns the body if that point is off its centre of mass.
            const float inverseCount = 1.0f / float(end - first);
            body->ApplyForce(inverseCount * forceSum, inverseCount * targetSum, true);
            // Drag stays outside the contact loop so that it acts once per body and step, however
            // many contacts there are.
            ApplyEffectorDrag(body, m_Drag, m_AngularDrag, timeStep);
        }
        // This also runs for skipped bodies; without it the loop would never get past a static or
        // kinematic one.
        first = end;
    }
}
