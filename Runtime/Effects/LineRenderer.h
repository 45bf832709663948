// LineRenderer: the renderer (renderer type 7) that draws a flat ribbon through its own list of
// points, in world space or in its transform's space. It keeps no mesh: each culled camera's
// visible lines are built by device-scheduled jobs straight into the frame's dynamic vertex memory
// (engine event list 49) and drawn as triangle-strip ranges of that chunk under an identity matrix.
#pragma once

#include "Runtime/Effects/LineGeometryJobs.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <cstdint>

inline constexpr const char kLineNegativeCountMessage[] = "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!";
inline constexpr const char kLineSetPositionRangeMessage[] = "LineRenderer.SetPosition index out of bounds!";
inline constexpr const char kLineGetPositionRangeMessage[] = "LineRenderer.GetPosition index out of bounds!";
inline constexpr const char kLineGetPositionsTooSmallMessage[] = "LineRenderer.GetPositions array is too small!";
inline constexpr const char kCallbackRegistrationFailedMessage[] = "Callback registration failed. Increase kMaxCallback.";

// What a camera's preparation left beside a ribbon renderer's chunk handle: the vertex count it
// built and the dynamic-geometry frame it was built in. Scripts run between culling and drawing
// may change the points; a node then draws no more than was built, and a renderer that got no
// preparation in this frame gives no node.
struct RibbonPreparedGeometry
{
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    uint32_t offset = 0;
    uint32_t vertexCount = 0;
    // Frame of the preparation plus one; 0 = never prepared.
    uint32_t frameMark = 0;
    bool lit = false;

    void MarkPrepared(uint32_t byteOffset, uint32_t vertices, bool litVertices);
    void MarkSkipped();
    // Whether a node may be made now, and how many vertices it draws for currentCount.
    bool IsPreparedThisFrame() const;
    uint32_t DrawableCount(uint32_t currentCount) const { return currentCount < vertexCount ? currentCount : vertexCount; }
};

// The node data of a prepared ribbon, from the queue's pages; null when nothing may be drawn.
struct DynamicGeometryNodeData;
struct PagedBumpAllocator;
// Fills the ribbon part of a node already filled from its renderer: identity world matrix, the
// draw data, the dynamic-geometry callbacks and the geometry kind word. False without a node.
bool FillRibbonRenderNode(RenderNode& node, const RibbonPreparedGeometry& prepared, uint32_t currentVertexCount, uint32_t kindWord,
    PagedBumpAllocator& allocator);

class LineRenderer : public Renderer
{
public:
    explicit LineRenderer(MemLabel label);
    ~LineRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Points. Every write makes the point block private first, so a job reading the old block
    // keeps it; changes of points or of the space queue a bounds update.
    void SetPositionCount(int count);
    int GetPositionCount() const { return int(m_Positions->m_Points.size()); }
    void SetPosition(int index, const Vector3f& position);
    Vector3f GetPosition(int index) const;
    void SetPositions(const Vector3f* positions, int count);
    int GetPositions(Vector3f* out, int capacity) const;
    void Simplify(float tolerance);
    const Vector3f* GetPositionData() const { return m_Positions->m_Points.data(); }

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool useWorldSpace);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }

    // The shared appearance; writers go through GetWritableParameters (copy when shared).
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters() { return *LineParameters::Unshare(m_Parameters); }
    LineParameters*& GetParametersSlot() { return m_Parameters; }
    LinePositions* GetPositionBlock() const { return m_Positions; }

    // Bounds from the points (width as the multiplier only); world-space lines get their local
    // bounds through the robust inverse of the transform.
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Engine event list 49: one call per culled camera with its visible lines (providers, count,
    // the camera's culling parameters); one schedule call and one chunk handle for all of them.
    static void PrepareGeometryJobs(void* providers, void* count, void* cullingParameters, void* unused);
    // The same for a given camera matrix (the camera's world-to-camera matrix).
    static void PrepareGeometryJobsFor(LineRenderer* const* renderers, int32_t count, const Matrix4x4f& cameraMatrix);
    const RibbonPreparedGeometry& GetPreparedGeometry() const { return m_Geometry; }

private:
    void PointsChanged();

    bool m_UseWorldSpace;
    bool m_Loop;
    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    RibbonPreparedGeometry m_Geometry;
};

// One camera's ribbon jobs as a triangle strip chunk on the device (chunk: its handle); without a
// device the jobs run at once on this thread, writing nothing, so their references still go.
class GfxDevice;
void ScheduleRibbonGeometryJobs(GfxDevice* device, JobForEachFunction job, JobFunction release, DynamicGeometryJobRequest* requests, int32_t count,
    DynamicGeometryChunk& chunk);
// A ribbon renderer's node: the default fill from the renderer, then the ribbon part; -1 without
// a preparation for this frame or without vertices now.
int32_t AddRibbonRenderNode(Renderer& renderer, const RibbonPreparedGeometry& prepared, uint32_t currentVertexCount, uint32_t kindWord,
    RenderNodeQueue& queue, const RenderNodeRequest& request);
// What an event list call hands a ribbon type: the renderers of the class among the providers
// and the camera's world-to-camera matrix (identity without culling parameters); false for none.
bool CollectRibbonRendererList(void* providers, void* count, void* cullingParameters, const TypeRecord& type, dynamic_array<Renderer*>& out,
    Matrix4x4f& cameraMatrix);
template<class T>
bool CollectRibbonRenderers(void* providers, void* count, void* cullingParameters, const TypeRecord& type, dynamic_array<T*>& out, Matrix4x4f& cameraMatrix)
{
    dynamic_array<Renderer*> found(kMemTempAlloc);
    if (!CollectRibbonRendererList(providers, count, cullingParameters, type, found, cameraMatrix))
        return false;
    out.reserve(found.size());
    for (Renderer* renderer : found)
        out.push_back(static_cast<T*>(renderer));
    return true;
}

// The parameter slot of a line or trail renderer (null for other objects): the width binding's
// provider, which both classes install.
LineParameters** RibbonRendererParametersOf(Object& object);
// The extraction of a run of ribbon renderers of the type: each visible one not being removed adds
// its node through its own operation; nodes outside the array are refused with an error.
struct RenderNodeExtractionJob;
void ExtractRibbonRenderNodes(RenderNodeExtractionJob* job, uint8_t type);
// Adds a ribbon renderer type's geometry preparation to its engine event list once; a full list
// logs and adds nothing.
void RegisterRibbonGeometryCallback(int type, void (*callback)(void*, void*, void*, void*));

// The line renderer on a game object, or null.
LineRenderer* FindLineRenderer(const class GameObject& gameObject);
