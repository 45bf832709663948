// NavMeshAgent's per-frame write-back: the crowd's result into the transform hierarchy's arrays
// (up axis from the surface, position raised by the scaled base offset, heading turned towards
// the velocity at a bounded rate). Runs on job workers, one hierarchy per job; allocation-free;
// only real differences are stored and flagged, so agents at rest cause no transform changes.
#include "Modules/AI/Components/NavMeshAgent.h"

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Scene/TransformSpaceConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The shortest rotation taking a onto b; the zero quaternion when they are opposite.
    Quaternionf ShortestRotation(const Vector3f& a, const Vector3f& b)
    {
        const Vector3f axis = Cross(a, b);
        const Quaternionf q(axis.x, axis.y, axis.z, Dot(a, b) + std::sqrt(SqrMagnitude(a) * SqrMagnitude(b)));
        const float length = Magnitude(q);
        return length > 0.0f ? q / length : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // A world rotation stored as the slot's local rotation; true when a component changed.
    bool StoreWorldRotation(TransformHierarchy& h, int32_t slot, const Quaternionf& world)
    {
        Quaternionf local = world;
        if (h.m_ParentIndices[slot] != -1)
            InverseTransformRotationFromRoot(TransformHierarchyRef{&h, h.m_ParentIndices[slot]}, local);
        const float sq = SqrMagnitude(local);
        local = sq > 1e-30f ? local / std::sqrt(sq) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        Quaternionf& stored = h.m_LocalTransforms[slot].rotation;
        if (stored.x == local.x && stored.y == local.y && stored.z == local.z && stored.w == local.w)
            return false;
        stored = local;
        h.SetSubtreeChanged(slot, h.m_PositionInterest | h.m_RotationInterest);
        return true;
    }
}

bool NavMeshAgent::UpdateTransform(float deltaTime, TransformHierarchy& h, int32_t slot) const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    if (agent == nullptr)
        return false;
    bool changed = false;
    const Vector3f n = crowd->GetAgentSurfaceUp(m_AgentHandle);

    if ((m_UpdateFlags & kAgentUpdateUpAxis) != 0)
    {
        const Quaternionf w = CalculateGlobalRotation(h, slot);
        const Vector3f u = RotateVectorByQuat(w, Vector3f(0, 1, 0));
        const Quaternionf w1 = ShortestRotation(u, n) * w;
        const Vector3f f = RotateVectorByQuat(w, Vector3f(0, 0, 1));
        const Vector3f flat = f - n * Dot(f, n);
        Quaternionf w2 = w1;
        if (Magnitude(flat) > 0.001f)
            w2 = ShortestRotation(RotateVectorByQuat(w1, Vector3f(0, 0, 1)), flat) * w1;
        changed |= StoreWorldRotation(h, slot, w2);
    }

    if ((m_UpdateFlags & kAgentUpdatePosition) != 0)
    {
        const float scaleY = CalculateGlobalScaleMatrix(h, slot, CalculateGlobalRotation(h, slot)).Get(1, 1);
        Vector3f p = agent->position + n * (m_BaseOffset * scaleY);
        if (h.m_ParentIndices[slot] != -1)
            InverseTransformPointFromRoot(h, h.m_ParentIndices[slot], p);
        Vector4f& stored = h.m_LocalTransforms[slot].position;
        if (stored.x != p.x || stored.y != p.y || stored.z != p.z)
        {
            stored.x = p.x;
            stored.y = p.y;
            stored.z = p.z;
            h.SetSubtreeChanged(slot, h.m_PositionInterest);
            changed = true;
        }
    }

    if ((m_UpdateFlags & kAgentUpdateRotation) != 0)
    {
        const Vector3f d = InverseTransformDirectionFromRoot(h, slot, agent->velocity);
        const float horizontal = d.x * d.x + d.z * d.z;
        if (horizontal > 0.001f)
        {
            const float yaw = std::atan2(d.x, d.z);
            const float maxRate = m_AngularSpeed / 360.0f * 2.0f * 3.1415927f;
            const float turn = std::min(maxRate, (std::sqrt(horizontal) + 1.0f) * std::fabs(yaw)) * deltaTime;
            float step = std::min(turn, std::fabs(yaw));
            if (yaw < 0.0f)
                step = -step;
            const Quaternionf w = CalculateGlobalRotation(h, slot);
            const Quaternionf about(0.0f, std::sin(step * 0.5f), 0.0f, std::cos(step * 0.5f));
            changed |= StoreWorldRotation(h, slot, w * about);
        }
    }
    return changed;
}
