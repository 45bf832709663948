// NavMeshObstacle: registry membership, the mesh notifications and the crowd's view of its shape.
#include "Modules/AI/Components/NavMeshObstacle.h"

#include "Modules/AI/Carving/CarveTypes.h"
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>

NavMeshObstacle::NavMeshObstacle(MemLabel label)
    : Behaviour(label), m_ManagerHandle(-1), m_Carving(false), m_CarveState(kNavMeshObstacleStationary), m_Shape(kNavMeshObstacleBox), m_Size(1, 1, 1),
      m_Center(0, 0, 0), m_Velocity(0, 0, 0), m_CarveVersion(0)
{
}

const TypeRecord* NavMeshObstacle::GetTypeRecord() { return &kTypeRecordNavMeshObstacle; }

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddObstacle(this, m_ManagerHandle);
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveObstacle(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void NavMeshObstacle::OnNavMeshCreated() { NavMeshTraceStep("NavMeshObstacle::OnNavMeshCreated"); }

void NavMeshObstacle::OnNavMeshCleanup() { NavMeshTraceStep("NavMeshObstacle::OnNavMeshCleanup"); }

void NavMeshObstacle::UpdateCarveState() { NavMeshTraceStep("NavMeshObstacle::UpdateCarveState"); }

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    const Vector3f absolute(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
    if (m_Shape == kNavMeshObstacleBox)
        return Vector3f(m_Size.x * absolute.x, m_Size.y * absolute.y, m_Size.z * absolute.z);
    const float radiusScale = std::max(absolute.x, absolute.z);
    return Vector3f(m_Size.x * radiusScale, m_Size.y * absolute.y, m_Size.z * radiusScale);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        center = m_Center;
        axes[0] = Vector3f(1, 0, 0);
        axes[1] = Vector3f(0, 1, 0);
        axes[2] = Vector3f(0, 0, 1);
        return;
    }
    center = transform->TransformPoint(m_Center);
    const Quaternionf rotation = transform->GetRotation();
    axes[0] = RotateVectorByQuat(rotation, Vector3f(1, 0, 0));
    axes[1] = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    axes[2] = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
}

void NavMeshObstacle::FillCarveShape(CarveShape& shape) const
{
    Vector3f axes[3];
    shape.kind = m_Shape == kNavMeshObstacleBox ? kCarveShapeBox : kCarveShapeCapsule;
    shape.extents = GetScaledExtents();
    GetWorldCenterAndAxes(shape.center, axes);
    shape.axis0 = axes[0];
    shape.axis1 = axes[1];
    shape.axis2 = axes[2];
    Vector3f half;
    if (shape.kind == kCarveShapeBox)
        BoxBoundsExtents(half, shape.extents, axes[0], axes[1], axes[2]);
    else
        CapsuleBoundsExtents(half, shape.extents, axes[0], axes[1]);
    shape.boundsMin = shape.center - half;
    shape.boundsMax = shape.center + half;
}
