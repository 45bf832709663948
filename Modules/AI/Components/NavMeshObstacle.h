// NavMeshObstacle: a box or upright capsule relative to its transform that agents avoid. Each
// frame the manager hands it to the crowd while it moves and to the carving while it rests; the
// obstacle decides which through its stationary timer and tells the carving when its footprint
// must be rebuilt by raising its carve version.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

struct CarveShape;
class MessageHandlers;

enum NavMeshObstacleShape : int32_t
{
    kNavMeshObstacleCapsule = 0,
    kNavMeshObstacleBox = 1,
};

// What the obstacle settles each frame: resting obstacles carve, moving ones are crowd obstacles.
enum NavMeshObstacleCarveState : int32_t
{
    kNavMeshObstacleStationary = 0,
    kNavMeshObstacleMoving = 1,
};

inline constexpr uint32_t kObstacleChangedPosition = 1;
inline constexpr uint32_t kObstacleChangedRotation = 2;
inline constexpr uint32_t kObstacleChangedScale = 4;
inline constexpr uint32_t kObstacleForceUpdate = 8;

class NavMeshObstacle : public Behaviour
{
public:
    explicit NavMeshObstacle(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // The transform-change system and the "OnDidVelocityChange" handler.
    static void InitializeClass();
    static void CleanupClass();
    static int GetTransformSystem();
    static void RegisterMessageHandlers(MessageHandlers& table);

    void Reset() override;
    void CheckConsistency() override;
    void ScriptReset() override { FitExtents(); }
    void OnLoaded() override;
    uint32_t GetSupportedMessages() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }

    void OnNavMeshCreated();
    void OnNavMeshCleanup();
    // The per-frame state machine: snapshot, movement tests, stationary timer, carve version.
    void UpdateCarveState();
    bool HasMovedMoreThan(float threshold) const;
    void StoreCarveSnapshot();
    // The change dispatch reported the transform moved, turned or scaled.
    void FlagTransformChanged() { m_ChangeFlags |= kObstacleChangedPosition | kObstacleChangedRotation | kObstacleChangedScale; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }

    // Fits the shape to the renderer's local bounds (the defaults without one).
    void FitExtents();

    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carving);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    // kNavMeshObstacleMoving while a carve-only-stationary obstacle counts as moving.
    int32_t GetCarveState() const { return m_Moving; }
    // Tests put the state machine in a state directly.
    void SetCarveState(int32_t state) { m_Moving = state; }
    NavMeshObstacleShape GetShape() const { return m_Shape; }
    void SetShape(int32_t shape);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return 2.0f * m_Extents.y; }
    void SetHeight(float height);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float value) { m_MoveThreshold = value; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float value) { m_TimeToStationary = value; }
    float GetStationaryTime() const { return m_StationaryTime; }
    // Raised whenever the carve shape has to be made again; the carving compares it each frame.
    int32_t GetCarveVersion() const { return m_CarveVersion; }
    // Kind, world centre, extents, axes and world bounds of the shape, scale included.
    void FillCarveShape(CarveShape& shape) const;
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Box: the extents scaled by the absolute lossy scale per axis; capsule: the radius (x and z)
    // scaled by the larger absolute x or z scale, the half height by the absolute y scale.
    Vector3f GetScaledExtents() const;
    // The world centre and the world directions of the local axes.
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;

private:
    void FitShape(bool reportUnknown);

    int32_t m_ManagerHandle;
    NavMeshObstacleShape m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_SnapshotPosition;
    Quaternionf m_SnapshotRotation;
    Vector3f m_SnapshotScale;
    float m_SnapshotSizeSq;
    uint32_t m_ChangeFlags;
    int32_t m_Moving;
    float m_StationaryTime;
    int32_t m_CarveVersion;
};
