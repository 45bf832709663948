// NavMeshObstacle: the obstacle component as far as the navigation manager uses it: its place in
// the registry, what it is told when the mesh comes and goes, its carving switch and state, and
// the shape, placement and velocity handed to the crowd, and the carve shape with the version the
// carving compares (raised by its setters). The stationary timer, its stored form and scripting
// calls come with the components.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

struct CarveShape;

enum NavMeshObstacleShape : int32_t
{
    kNavMeshObstacleCapsule = 0,
    kNavMeshObstacleBox = 1,
};

// The carving state the obstacle settles each frame: resting obstacles carve, moving ones are
// crowd obstacles.
enum NavMeshObstacleCarveState : int32_t
{
    kNavMeshObstacleStationary = 0,
    kNavMeshObstacleMoving = 1,
};

class NavMeshObstacle : public Behaviour
{
public:
    explicit NavMeshObstacle(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }

    void OnNavMeshCreated();
    void OnNavMeshCleanup();
    void UpdateCarveState();

    bool GetCarving() const { return m_Carving; }
    void SetCarving(bool carving) { m_Carving = carving; }
    int32_t GetCarveState() const { return m_CarveState; }
    void SetCarveState(int32_t state)
    {
        if (state != m_CarveState)
            ++m_CarveVersion;
        m_CarveState = state;
    }
    NavMeshObstacleShape GetShape() const { return m_Shape; }
    void SetShape(NavMeshObstacleShape shape)
    {
        m_Shape = shape;
        ++m_CarveVersion;
    }
    void SetSize(const Vector3f& size)
    {
        m_Size = size;
        ++m_CarveVersion;
    }
    void SetCenter(const Vector3f& center)
    {
        m_Center = center;
        ++m_CarveVersion;
    }
    // Raised whenever the carve shape has to be made again; the carving compares it each frame.
    int32_t GetCarveVersion() const { return m_CarveVersion; }
    void InvalidateCarveShape() { ++m_CarveVersion; }
    // Kind, world centre, extents, axes and world bounds of the shape, scale included.
    void FillCarveShape(CarveShape& shape) const;
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Box: the size scaled by the absolute lossy scale per axis; capsule: the radius (x and z)
    // scaled by the larger absolute x or z scale, the height by the absolute y scale.
    Vector3f GetScaledExtents() const;
    // The world centre and the world directions of the local axes.
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;

private:
    int32_t m_ManagerHandle;
    bool m_Carving;
    int32_t m_CarveState;
    NavMeshObstacleShape m_Shape;
    Vector3f m_Size;
    Vector3f m_Center;
    Vector3f m_Velocity;
    int32_t m_CarveVersion;
};
