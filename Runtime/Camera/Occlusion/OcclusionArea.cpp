// Occlusion areas: defaults, stored form and the world-space box.
#include "Runtime/Camera/Occlusion/OcclusionArea.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>

namespace
{
    // The creation mode is ignored, and the label goes both to the allocation and to the
    // constructor.
    Object* ProduceOcclusionArea(MemLabel label, ObjectCreationMode) { return KAVRI_NEW(OcclusionArea, label)(label); }

    // The bool exists so that the registration runs during static initialisation, before any code
    // asks for the class.
    const bool s_OcclusionAreaFunctions = SetEngineClassFunctions(kTypeRecordOcclusionArea, ProduceOcclusionArea, sizeof(OcclusionArea));

    // Gives null for a component without a game object; both callers then use the local values as
    // world values.
    const Transform* TransformOf(const Component& component)
    {
        const GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
}

const TypeRecord* OcclusionArea::GetTypeRecord() { return &kTypeRecordOcclusionArea; }

void OcclusionArea::Reset()
{
    Component::Reset();
    m_IsViewVolume = true;
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

Vector3f OcclusionArea::GetGlobalExtents() const
{
    const Transform* transform = TransformOf(*this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    // The absolute value keeps extents non-negative under a mirroring scale: scale -2 and size 2
    // give |-2 * 2 * 0.5| = 2.
    return Vector3f(std::fabs(scale.x * m_Size.x * 0.5f), std::fabs(scale.y * m_Size.y * 0.5f), std::fabs(scale.z * m_Size.z * 0.5f));
}

Vector3f OcclusionArea::GetGlobalCenter() const
{
    const Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// The order of these calls is the stored order, size before centre, so moving one changes the
// stored form. Align follows the single bool so that whatever comes next starts on an aligned
// offset.
template<typename TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

// The template's body is visible in this file alone, so a further transfer type needs its own line
// here to link.
template void OcclusionArea::Transfer(StreamWriteTransfer& transfer);
template void OcclusionArea::Transfer(StreamReadTransfer& transfer);
template void OcclusionArea::Transfer(PPtrRemapTransfer& transfer);
template void OcclusionArea::Transfer(TypeTreeBuildTransfer& transfer);
template void OcclusionArea::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)
