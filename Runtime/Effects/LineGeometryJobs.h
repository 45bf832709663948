// The frame geometry of line renderers: the counted point block they share with their jobs, the
// per-camera preparation that lays every visible line out in one dynamic geometry chunk, and the
// job that builds one line's ribbon straight into the device's vertex memory.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class LineParameters;

// A line's points, reference counted like its parameters: a job reads the block it was given
// while the component writes a private copy.
class LinePositions
{
public:
    static LinePositions* Create(MemLabel label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // The holder's block made its own (copied when anyone else holds it); returns it.
    static LinePositions* MakeExclusive(LinePositions*& holder);

    MemLabel m_Label;
    dynamic_array<Vector3f> m_Points;

private:
    explicit LinePositions(MemLabel label);
    ~LinePositions() = default;
    std::atomic<int32_t> m_RefCount;
};

// Vertices of a line of pointCount points as the renderer draws it (0 below two points).
uint32_t GetLineRendererVertexCount(uint32_t pointCount, const LineParameters& parameters, bool loop);

// The inverse of an affine matrix that stays finite for degenerate ones: columns normalised by
// their mean length, inverted directly when well conditioned, else the pseudo-inverse (zero for
// a matrix scaled to nothing).
Matrix4x4f RobustInverseAffine(const Matrix4x4f& matrix);

// The matrices of a ribbon facing its transform's z: output = the transform's axes (scale
// included) with the origin pushed out along z by extent + 1; build = its robust inverse.
void MakeTransformZFacingMatrices(const Matrix4x4f& localToWorld, float extent, Matrix4x4f& build, Matrix4x4f& output);

// What the preparation reads of one visible line.
struct LineGeometrySource
{
    LineParameters* parameters;
    LinePositions* positions;
    Matrix4x4f localToWorld;
    // Largest extent component of the current world bounds.
    float worldExtent;
    bool useWorldSpace;
    bool loop;
};

// Where a prepared line lies in the chunk; prepared false for a line that got no job.
struct LinePreparedGeometry
{
    uint32_t offset;
    uint32_t vertexCount;
    bool lit;
    bool prepared;
};

// One call's requests and job records in one block; requests points into it. Hand requests,
// LineGeometryJob and ReleaseLineGeometryJobs to ScheduleDynamicGeometryJobs; with no line
// prepared the block is already freed and requests is null.
struct LineGeometryBatch
{
    DynamicGeometryJobRequest* requests;
    int32_t count;
};
LineGeometryBatch PrepareLineGeometryJobs(const LineGeometrySource* sources, uint32_t count, const Matrix4x4f& cameraMatrix, LinePreparedGeometry* prepared);
// Builds request index's ribbon into its vertex memory (nothing when the device gave none) and
// drops the job's references.
void LineGeometryJob(void* requests, unsigned index);
// Frees the batch block once every job has run.
void ReleaseLineGeometryJobs(void* requests);
