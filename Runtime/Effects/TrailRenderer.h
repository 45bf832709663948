// TrailRenderer: the renderer (renderer type 6) that leaves a ribbon behind a moving object. It
// records the world positions its transform passes through (by distance, stamped with game time)
// in a ring, forgets points older than m_Time, and for each culled camera builds the remaining
// points joined to the current position with the line renderers' builder, in device-scheduled
// jobs (engine event list 48). With m_Autodestruct it destroys its game object once empty.
#pragma once

#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Graphics/Renderer.h"

#include <atomic>
#include <cstdint>

inline constexpr const char kTrailGetPositionRangeMessage[] = "TrailRenderer.GetPosition index out of bounds!";
inline constexpr const char kTrailGetPositionsTooSmallMessage[] = "TrailRenderer.GetPositions array is too small!";

struct TrailPoint
{
    Vector3f position;
    float time;
};
static_assert(sizeof(TrailPoint) == 16, "a trail point is a position and a time");

// The ring storage of a trail's points, reference counted so that a geometry job keeps the
// storage it was prepared with while the component records into a private copy.
class TrailPoints
{
public:
    static TrailPoints* Create(MemLabel label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // The holder's block made its own (a copy, capacity = size, when anyone else holds it).
    static TrailPoints* Unshare(TrailPoints*& holder);

    MemLabel m_Label;
    dynamic_array<TrailPoint> m_Storage;

private:
    explicit TrailPoints(MemLabel label);
    ~TrailPoints() = default;
    std::atomic<int32_t> m_RefCount;
};

// The game time trails stamp and expire points by: the time manager's current time (seconds).
double GetTrailGameTime();

class TrailRenderer : public Renderer
{
public:
    explicit TrailRenderer(MemLabel label);
    ~TrailRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Native operations (main thread).
    void Clear();
    int GetPositionCount() const { return m_PointCount; }
    // Index 0 is the oldest point.
    Vector3f GetPosition(int index) const;
    int GetPositions(Vector3f* out, int capacity) const;
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters() { return *LineParameters::Unshare(m_Parameters); }
    LineParameters*& GetParametersSlot() { return m_Parameters; }
    TrailPoints* GetPointBlock() const { return m_Points; }
    uint32_t GetHeadIndex() const { return m_HeadIndex; }
    uint32_t GetTailIndex() const { return m_TailIndex; }
    const Vector3f& GetPointBoundsMin() const { return m_PointBoundsMin; }
    const Vector3f& GetPointBoundsMax() const { return m_PointBoundsMax; }

    // Recording: a point farther than the minimum distance from the newest goes into the ring
    // (grown by one slot when full); expiry drops points older than m_Time (a NaN lifetime never
    // expires anything) and, when allowed, destroys the game object of an emptied trail.
    void AddPosition(const Vector3f& position);
    void RemoveExpiredPoints(bool allowAutodestruct);
    // What a move of the transform to position does: record, expire, update the point bounds.
    void RecordMove(const Vector3f& position);

    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Engine event list 48, as the line renderer's list 49.
    static void PrepareGeometryJobs(void* providers, void* count, void* cullingParameters, void* unused);
    static void PrepareGeometryJobsFor(TrailRenderer* const* renderers, int32_t count, const Matrix4x4f& cameraMatrix);
    const RibbonPreparedGeometry& GetPreparedGeometry() const { return m_Geometry; }
    // Vertices of the trail as drawn now (its points plus the current position).
    uint32_t GetCurrentVertexCount() const;
    // The trails' transform change system (-1 before the class is initialised).
    static int GetTransformSystem();
    // Records the moves of every watched trail's transform since the last call (what a full
    // renderer update does first).
    static void RecordAllTransformChanges();

private:
    void AddPositionAt(const Vector3f& position, float now);
    void RemoveExpiredPointsAt(bool allowAutodestruct, float now);
    void SetTransformWatched(bool watched);
    void ReleaseSharedData();
    void EmptyPoints();
    void ExtendPointBounds(const Vector3f& p);
    void RecomputePointBounds();
    Vector3f GetCurrentPosition() const;

    bool m_PointBoundsDirty;
    bool m_HadPoints;
    TrailPoints* m_Points;
    uint32_t m_HeadIndex;
    uint32_t m_TailIndex;
    int32_t m_PointCount;
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    LineParameters* m_Parameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
    RibbonPreparedGeometry m_Geometry;
};
