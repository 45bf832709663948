// The Animator's built-in root motion, the IK callback pass and the root accessors. A receiver of
// "OnAnimatorMoveBuiltin" (a rigid body, a character controller) may apply the motion itself.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/RootMotionData.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

MessageIdentifier kAnimatorIKMessage("OnAnimatorIK", MessageIdentifier::kSendToScripts, &kTypeRecordInt);

Quaternionf NormalizedRotationOrIdentity(const float4& q)
{
    // This is the squared length, so the limit below stands for a length of about 1e-15. It keeps
    // a zero quaternion from dividing by zero; (0, 0, 0, 2) has 4 here, is scaled by 0.5 and
    // becomes the identity.
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (length <= 1e-30f)
        return Quaternionf(0, 0, 0, 1);
    const float inverse = 1.0f / std::sqrt(length);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

namespace
{

// Adds the lowest flag to those already set and puts the previous set back when the scope ends, so
// scopes can nest and an early exit still restores them.
struct DisallowedCalls
{
    uint32_t previous;
    DisallowedCalls() : previous(SetDisallowedCallFlags(GetDisallowedCallFlags() | 1u)) {}
    ~DisallowedCalls() { SetDisallowedCallFlags(previous); }
};
}

// True only when the transform was really moved; a receiver that handled the motion, a missing
// binding and an unchanged pose all give false.
bool Animator::ApplyBuiltinRootMotion()
{
    if (IsInPlayback() || (m_StateFlags & kAnimatorInRootMotionPass) == 0 || !IsBound())
        return false;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    data.rotation = NormalizedRotationOrIdentity(m_AvatarData.avatarMemory->m_AvatarX.q);
    data.gravityWeight = m_AvatarData.avatarOutput->m_MotionOutput != nullptr ? m_AvatarData.avatarOutput->m_MotionOutput->m_GravityWeight : 0.0f;
    data.handled = false;
    // The message carries the address of a local, so receivers may use it only during the send.
    // They answer by setting its handled field.
    MessageData message{&kTypeRecordRootMotionData, reinterpret_cast<intptr_t>(&data), 0};
    gameObject->SendMessage(kAnimatorMoveBuiltin, &message);
    // Receivers run arbitrary code and may unbind the Animator, so the binding is checked again
    // before the avatar memory is read below.
    if (data.handled || !IsBound())
        return false;
    // Without any velocity the transform is left alone, even where the avatar's root differs from
    // it.
    if (m_Velocity == Vector3f(0, 0, 0) && m_AngularVelocity == Vector3f(0, 0, 0))
        return false;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return false;
    const float3& t = m_AvatarData.avatarMemory->m_AvatarX.t;
    const Vector3f position(t.x, t.y, t.z);
    // Read again rather than taken from the message data, since a receiver may have set a new root
    // rotation meanwhile.
    const Quaternionf rotation = NormalizedRotationOrIdentity(m_AvatarData.avatarMemory->m_AvatarX.q);
    const bool changed = transform->GetPosition() != position || transform->GetRotation() != rotation;
    if (changed)
    {
        transform->SetPositionAndRotation(position, rotation);
    }
    return changed;
}

void Animator::RunIKPass(int32_t layer)
{
    // The flag covers both the script message and the behaviours, and is cleared only after the
    // two have run.
    m_StateFlags |= kAnimatorInIKPass;
    if (GameObject* gameObject = GetGameObjectPtr())
        if (gameObject->WillHandleMessage(kAnimatorIKMessage))
        {
            MessageData message{&kTypeRecordInt, intptr_t(layer), 0};
            DisallowedCalls scope;
            gameObject->SendMessage(kAnimatorIKMessage, &message);
        }
    // The scripts called above may have unbound the Animator, so the binding is tested here and
    // not at the start of the pass.
    if (m_HasStateMachineBehaviours && IsBound())
    {
        DisallowedCalls scope;
        SendStateMachineBehaviourMessages(16);
    }
    m_StateFlags &= ~uint32_t(kAnimatorInIKPass);
}

Vector3f Animator::GetRootPosition() const
{
    if (!m_AvatarData.initialized)
        return Vector3f(0, 0, 0);
    const float3& t = m_AvatarData.avatarMemory->m_AvatarX.t;
    return Vector3f(t.x, t.y, t.z);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (m_AvatarData.initialized)
        m_AvatarData.avatarMemory->m_AvatarX.t = float3{position.x, position.y, position.z, 0.0f};
}

// Normalised on reading, because SetRootRotation stores its argument as given: (0, 0, 0, 2) set
// there reads back as (0, 0, 0, 1).
Quaternionf Animator::GetRootRotation() const
{
    return m_AvatarData.initialized ? NormalizedRotationOrIdentity(m_AvatarData.avatarMemory->m_AvatarX.q) : Quaternionf(0, 0, 0, 1);
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (m_AvatarData.initialized)
        m_AvatarData.avatarMemory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
}

bool Animator::GetStabilizeFeet() const
{
    // The initialized test comes first because the avatar input is dereferenced without a null
    // check of its own.
    return m_AvatarData.initialized && m_AvatarData.avatarInput->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool stabilize)
{
    if (m_AvatarData.initialized)
        m_AvatarData.avatarInput->m_StabilizeFeet = stabilize;
}

void Animator::SetFeetPivotActive(float pivot)
{
    if (m_AvatarData.initialized)
        m_AvatarData.avatarInput->m_FeetPivotActive = pivot;
}

bool Animator::IsBodyAccessible() const
{
    return m_AvatarData.initialized && m_EvaluationConstant.m_IsHuman;
}
