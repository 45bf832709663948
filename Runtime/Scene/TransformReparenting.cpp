// Transform tree changes: re-parenting with or without keeping the world pose, sibling order,
// detaching a subtree before destruction, the repair of loaded links, and the world pose setter.
#include "Runtime/Scene/Transform.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformSpaceConversions.h"

#include <cstring>

MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts);

namespace
{
    void NotifySubtree(TransformHierarchyRef ref, uint32_t kind)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            dispatch->NotifySubtree(ref.hierarchy, ref.index, kind);
    }

    void NotifyAncestors(TransformHierarchyRef ref, uint32_t kind)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            dispatch->NotifyAncestors(ref.hierarchy, ref.index, kind);
    }

    uint64_t InterestMask(uint32_t kinds)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
        return dispatch != nullptr ? dispatch->GetInterestMask(kinds) : 0;
    }

    void Queue(TransformHierarchyRef ref)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->QueueHierarchy(ref);
    }

    void RemoveChild(Transform& parent, const Transform* child)
    {
        dynamic_array<Transform*>& children = parent.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i] == child)
            {
                children.erase(children.begin() + i);
                return;
            }
        }
    }

    bool IsGameObjectBeingDestroyed(const Transform* transform)
    {
        return transform != nullptr && transform->GetGameObjectPtr() != nullptr && transform->GetGameObjectPtr()->IsBeingDestroyed();
    }

    bool IsGameObjectInActivationPass(const Transform* transform)
    {
        return transform != nullptr && transform->GetGameObjectPtr() != nullptr && transform->GetGameObjectPtr()->IsInActivationPass();
    }

    void SendChildrenChanged(Transform* parent)
    {
        MessageData data = {nullptr, 0, 0};
        if (GameObject* gameObject = parent->GetGameObjectPtr())
            gameObject->SendMessage(kTransformChildrenChanged, &data);
    }
}

bool Transform::SetParent(Transform* transform, Transform* newParent, uint32_t options)
{
    Transform* oldParent = transform->m_Father;
    if (newParent == oldParent)
        return true;
    if (IsGameObjectBeingDestroyed(transform) || IsGameObjectBeingDestroyed(newParent))
        return false;
    if (IsGameObjectInActivationPass(oldParent) || IsGameObjectInActivationPass(newParent))
    {
        ErrorStringObject(kHierarchyChangeDuringActivationMessage, transform->GetInstanceID());
        return false;
    }
    for (const Transform* ancestor = newParent; ancestor != nullptr; ancestor = ancestor->m_Father)
    {
        if (ancestor == transform)
            return false;
    }
    if (TransformChecks::IsChangeDuringDispatch())
        return false;

    MessageData empty = {nullptr, 0, 0};
    transform->SendMessageToSelfAndChildren(kBeforeTransformParentChanged, &empty);

    // A tree that has no storage yet (built by code before its first awake) gets it now when the
    // other side has one, so that the slots move with the links.
    if (newParent != nullptr && (transform->m_TransformData.hierarchy == nullptr) != (newParent->m_TransformData.hierarchy == nullptr))
    {
        transform->EnsureHierarchy();
        newParent->EnsureHierarchy();
    }

    const bool keepWorldPose = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition(0.0f, 0.0f, 0.0f);
    Quaternionf worldRotation(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix3x3f worldScale;
    worldScale.SetIdentity();
    const bool attached = transform->m_TransformData.hierarchy != nullptr;
    if (keepWorldPose && attached)
    {
        const TransformHierarchy& h = *transform->m_TransformData.hierarchy;
        CalculateGlobalPositionAndRotation(h, transform->m_TransformData.index, worldPosition, worldRotation);
        worldScale = CalculateGlobalScaleMatrix(h, transform->m_TransformData.index, worldRotation);
    }
    // Only the exact class keeps its rectangle; classes derived from it keep the pose alone.
    const bool keepWorldRect = keepWorldPose && attached && transform->GetType() == &kTypeRecordRectTransform;
    Vector3f rectWorldPosition(0.0f, 0.0f, 0.0f);
    Vector2f rectSize(0.0f, 0.0f);
    if (keepWorldRect)
        transform->CaptureWorldRect(rectWorldPosition, rectSize);

    if (oldParent != nullptr)
        RemoveChild(*oldParent, transform);

    int32_t insertAfter = -1;
    if (newParent != nullptr && attached && newParent->m_TransformData.hierarchy != nullptr)
    {
        TransformHierarchy* target = newParent->m_TransformData.hierarchy;
        const uint64_t needed = uint64_t(target->m_DeepChildCounts[0]) +
            transform->m_TransformData.hierarchy->m_DeepChildCounts[transform->m_TransformData.index];
        if ((oldParent == nullptr || oldParent->m_TransformData.hierarchy != target) && needed > target->m_Capacity)
            SetHierarchyCapacity(newParent, needed * 2 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(needed * 2));
        insertAfter = GetLastDescendantSlot(newParent);
    }
    if (newParent != nullptr)
        newParent->m_Children.push_back(transform);
    transform->m_Father = newParent;

    uint32_t kind = kHierarchyChangeReparentedAcross;
    if (attached && (newParent == nullptr || newParent->m_TransformData.hierarchy != nullptr))
    {
        TransformHierarchy* source = transform->m_TransformData.hierarchy;
        const int32_t first = transform->m_TransformData.index;
        const int32_t last = GetLastDescendantSlot(transform);
        const int32_t count = static_cast<int32_t>(source->m_DeepChildCounts[first]);
        if (oldParent == nullptr)
        {
            TransformHierarchy* target = newParent->m_TransformData.hierarchy;
            int32_t copiedFirst = -1, copiedLast = -1;
            target->CopySubtreeInto(*source, 0, &copiedFirst, &copiedLast, ~uint64_t(0), 0, ~0u, false);
            target->InsertRangeAfter(insertAfter, copiedFirst, copiedLast);
            target->AddToDeepChildCounts(newParent->m_TransformData.index, count);
            target->BindTransforms(copiedFirst);
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
                dispatch->RemoveFromQueue(source);
            DestroyTransformHierarchy(source);
        }
        else if (newParent == nullptr)
        {
            TransformHierarchy* fresh = CreateTransformHierarchy(static_cast<uint32_t>(count), transform->GetMemoryLabel());
            if (fresh != nullptr)
            {
                fresh->CopySubtreeToNew(*source, first, ~uint64_t(0), 0, ~0u, false);
                source->UnlinkRange(first, last);
                source->FreeRange(first, last);
                source->AddToDeepChildCounts(oldParent->m_TransformData.index, -count);
                fresh->BindTransforms(0);
            }
        }
        else if (newParent->m_TransformData.hierarchy == source)
        {
            source->UnlinkRange(first, last);
            source->AddToDeepChildCounts(oldParent->m_TransformData.index, -count);
            source->InsertRangeAfter(insertAfter, first, last);
            source->AddToDeepChildCounts(newParent->m_TransformData.index, count);
            source->BindTransforms(first);
            kind = kHierarchyChangeReparented;
        }
        else
        {
            TransformHierarchy* target = newParent->m_TransformData.hierarchy;
            int32_t copiedFirst = -1, copiedLast = -1;
            target->CopySubtreeInto(*source, first, &copiedFirst, &copiedLast, ~uint64_t(0), 0, ~0u, false);
            source->UnlinkRange(first, last);
            source->AddToDeepChildCounts(oldParent->m_TransformData.index, -count);
            source->FreeRange(first, last);
            target->InsertRangeAfter(insertAfter, copiedFirst, copiedLast);
            target->AddToDeepChildCounts(newParent->m_TransformData.index, count);
            target->BindTransforms(copiedFirst);
        }

        TransformHierarchyRef ref = transform->m_TransformData;
        ref.hierarchy->SetSubtreeChanged(ref.index, InterestMask(kTransformInterestPosition | kTransformInterestRotation |
            kTransformInterestScale | kTransformInterestParent));
        Queue(ref);
        if (keepWorldPose)
            SetWorldPose(ref, worldPosition, worldRotation, worldScale);
        if (keepWorldRect)
            transform->RestoreWorldRect(rectWorldPosition, rectSize, true);
        Queue(ref);
        NotifySubtree(ref, kind);
        if (oldParent != nullptr && oldParent->m_TransformData.hierarchy != nullptr)
            NotifyAncestors(oldParent->m_TransformData, kHierarchyChangeChildrenChanged);
        if (newParent != nullptr)
            NotifyAncestors(newParent->m_TransformData, kHierarchyChangeChildrenChanged);
    }

    if (GameObject* gameObject = transform->GetGameObjectPtr())
        gameObject->RefreshActivation();
    transform->SendMessageToSelfAndChildren(kTransformParentChanged, &empty);
    if (oldParent != nullptr)
        SendChildrenChanged(oldParent);
    if (newParent != nullptr)
        SendChildrenChanged(newParent);

    if (oldParent == nullptr)
    {
        RemoveRootFromScene(*transform);
        return true;
    }
    if (newParent != nullptr)
        return true;
    Transform* top = oldParent;
    while (top->m_RootNode.previous == nullptr && top->m_Father != nullptr)
        top = top->m_Father;
    Scene* scene = top->m_Scene;
    if (scene == nullptr && GetSceneManager() != nullptr)
        scene = GetSceneManager()->GetActiveScene();
    if (transform->m_Father == nullptr && transform->CanBeSceneRoot() && scene != nullptr)
        scene->AddRoot(*transform);
    return true;
}

void Transform::DetachChildren()
{
    while (!m_Children.empty())
    {
        if (!SetParent(m_Children[0], nullptr, kWorldPositionStays))
            return;
    }
}

void Transform::SetSiblingIndex(Transform* transform, uint32_t index, bool notify)
{
    Transform* parent = transform->m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& children = parent->m_Children;
    if (index < children.size() && children[index] == transform)
        return;
    const size_t count = children.size();
    const size_t target = count == 0 ? 0 : (index < count - 1 ? index : count - 1);
    RemoveChild(*parent, transform);
    children.insert(children.begin() + target, transform);

    TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    const int32_t first = transform->m_TransformData.index;
    const int32_t last = GetLastDescendantSlot(transform);
    const int32_t after = target == 0 ? parent->m_TransformData.index : GetLastDescendantSlot(children[target - 1]);
    hierarchy->UnlinkRange(first, last);
    hierarchy->InsertRangeAfter(after, first, last);
    if (!notify)
        return;
    NotifyAncestors(parent->m_TransformData, kHierarchyChangeChildrenChanged);
    hierarchy->SetSubtreeChanged(first, InterestMask(kTransformInterestSiblingOrder));
    Queue(transform->m_TransformData);
    SendChildrenChanged(parent);
}

void Transform::DetachFromParentForDestroy(Transform* transform, int mode)
{
    const bool attached = transform->m_TransformData.hierarchy != nullptr;
    if (mode == 1 && attached)
        NotifySubtree(transform->m_TransformData, kHierarchyChangeWillDestroy);
    Transform* parent = transform->m_Father;
    if (parent == nullptr)
        return;
    RemoveChild(*parent, transform);
    if (mode != 1)
        return;
    if (attached && parent->m_TransformData.hierarchy == transform->m_TransformData.hierarchy)
    {
        TransformHierarchy* hierarchy = transform->m_TransformData.hierarchy;
        const int32_t first = transform->m_TransformData.index;
        const int32_t last = GetLastDescendantSlot(transform);
        const int32_t count = static_cast<int32_t>(hierarchy->m_DeepChildCounts[first]);
        hierarchy->UnlinkRange(first, last);
        hierarchy->FreeRange(first, last);
        hierarchy->AddToDeepChildCounts(parent->m_TransformData.index, -count);
        NotifyAncestors(parent->m_TransformData, kHierarchyChangeChildrenChanged);
    }
    SendChildrenChanged(parent);
}

namespace
{
    // Infinity and NaN (all exponent bits set) become 0.
    float FiniteOrZero(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
    }
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();
    Quaternionf& q = m_LocalRotation;
    q = Quaternionf(FiniteOrZero(q.x), FiniteOrZero(q.y), FiniteOrZero(q.z), FiniteOrZero(q.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y), FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y), FiniteOrZero(m_LocalScale.z));
    const float length = Magnitude(q);
    if (length < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        q = q / length;

    if (m_Father != nullptr && m_Father->FindChildEntry(this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject(kChildNotLoadedMessage, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject(kChildHasAnotherParentMessage, child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
            {
                ++j;
            }
        }
        if (removed)
            ErrorStringObject(kChildLinkedMultipleTimesMessage, child->GetInstanceID());
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// World pose

void Transform::WorldToParentSpace(TransformHierarchyRef ref, Vector3f& position, Quaternionf& rotation)
{
    InverseTransformPointFromRoot(*ref.hierarchy, ref.index, position);
    InverseTransformRotationFromRoot(ref, rotation);
}

bool Transform::SetWorldPose(TransformHierarchyRef ref, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale)
{
    TransformHierarchy& h = *ref.hierarchy;
    const int32_t s = ref.index;
    const int32_t parent = h.m_ParentIndices[s];
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    if (parent >= 0)
        WorldToParentSpace(TransformHierarchyRef{ref.hierarchy, parent}, position, rotation);
    rotation = NormalizeQuaternionSafe(rotation);

    TransformLocalTRS& local = h.m_LocalTransforms[s];
    const bool positionChanged = local.position.x != position.x || local.position.y != position.y || local.position.z != position.z;
    const bool rotationChanged = local.rotation.x != rotation.x || local.rotation.y != rotation.y ||
        local.rotation.z != rotation.z || local.rotation.w != rotation.w;
    local.position = Vector4f(position.x, position.y, position.z, 0.0f);
    local.rotation = rotation;
    if (positionChanged || rotationChanged)
        h.SetSubtreeChanged(s, h.m_PositionInterest | (rotationChanged ? h.m_RotationInterest : 0));

    Matrix3x3f world;
    QuaternionToMatrix3x3(worldRotation, world);
    world *= worldScale;
    Matrix3x3f localRS = world;
    if (parent >= 0)
    {
        localRS = CalculateInverseGlobalRotationScaleMatrix(h, parent);
        localRS *= world;
    }
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(rotation), inverseRotation);
    inverseRotation *= localRS;
    const Vector3f scale(inverseRotation.Get(0, 0), inverseRotation.Get(1, 1), inverseRotation.Get(2, 2));
    const bool scaleChanged = local.scale.x != scale.x || local.scale.y != scale.y || local.scale.z != scale.z;
    if (scaleChanged)
    {
        local.scale = Vector4f(scale.x, scale.y, scale.z, local.scale.w);
        h.UpdateScaleKind(s);
        h.SetSubtreeChanged(s, h.m_ScaleInterest | h.m_RotationInterest | h.m_PositionInterest);
    }
    return positionChanged || rotationChanged || scaleChanged;
}
