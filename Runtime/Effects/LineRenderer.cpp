// The line renderer: points, their stored form, bounds, per-camera geometry jobs and render nodes.
#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineWidthBinding.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/LineUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/CallbackLists.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Turns lines into triangle strips for rendering in two steps. The culling callback
// PrepareGeometryJobs gathers lines from the provider list, describes each in a geometry source,
// schedules the jobs and stamps each line's RibbonPreparedGeometry with the frame. Node extraction
// then reaches AddAsRenderNode, which gives a node only if that stamp is current, so preparation
// has to come first. Points and parameters sit in reference-counted blocks that jobs may still
// hold, so the point setters call MakeExclusive before writing. The Ribbon functions are not tied
// to lines, and RibbonRendererParametersOf serves trails too.
void RibbonPreparedGeometry::MarkPrepared(uint32_t byteOffset, uint32_t vertices, bool litVertices)
{
    offset = byteOffset;
    vertexCount = vertices;
    lit = litVertices;
    // One more than the frame number, so that frame 0 gives mark 1 and a mark of 0 can mean never
    // prepared.
    frameMark = GetDynamicGeometryFrame(false) + 1u;
}

void RibbonPreparedGeometry::MarkSkipped()
{
    // The frame is stamped here as well, but the zero vertex count is what makes
    // IsPreparedThisFrame return false.
    vertexCount = 0;
    frameMark = GetDynamicGeometryFrame(false) + 1u;
}

bool RibbonPreparedGeometry::IsPreparedThisFrame() const
{
    // A mark from an earlier frame fails here, so vertices left over from that frame are not drawn
    // again.
    return frameMark != 0 && frameMark == GetDynamicGeometryFrame(false) + 1u && vertexCount != 0;
}

bool FillRibbonRenderNode(RenderNode& node, const RibbonPreparedGeometry& prepared, uint32_t currentVertexCount, uint32_t kindWord,
    PagedBumpAllocator& allocator)
{
    // The prepared count is weighed against the current one, as the line may have been edited
    // between preparation and extraction.
    const uint32_t count = prepared.DrawableCount(currentVertexCount);
    if (!prepared.IsPreparedThisFrame() || count == 0)
        return false;
    // The node data comes from the caller's paged allocator. If that gives no memory, the function
    // returns before it has written to the node.
    void* memory = allocator.Allocate(sizeof(DynamicGeometryNodeData));
    if (memory == nullptr)
        return false;
    DynamicGeometryNodeData* data = new (memory) DynamicGeometryNodeData();
    data->chunk = prepared.chunk;
    data->firstVertex = int32_t(prepared.offset);
    data->hasLightingData = prepared.lit ? 1 : 0;
    data->vertexCount = int32_t(count);
    // The vertices are world-space positions.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;
    node.userData = data;
    node.callbacks.draw = DynamicGeometryNodeDrawCallback;
    node.callbacks.drawBatched = DynamicGeometryNodeBatchCallback;
    // No cleanup per node: the data is part of the allocator's pages and is not freed one piece at
    // a time.
    node.callbacks.cleanup = nullptr;
    node.customFlags = kindWord;
    // Lit and unlit ribbons have different strides, so nodes are drawn one by one.
    node.flags = 0;
    return true;
}

namespace
{
Object* ProduceLineRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LineRenderer), 16);
    return new (memory) LineRenderer(label);
}

// A static initializer used for its side effect: the factory and the class hooks are registered
// while the program's static objects are being set up.
const bool s_LineRendererFunctions =
    SetEngineClassFunctions(kTypeRecordLineRenderer, ProduceLineRenderer, sizeof(LineRenderer), LineRenderer::InitializeClass, nullptr, LineRenderer::CleanupClass);

// The flag makes no difference for lines; both instantiations exist because the registration takes
// one function for each case.
template<bool kNoLoad>
void ExtractLineRenderNodes(RenderNodeExtractionJob* job)
{
    ExtractRibbonRenderNodes(job, kRendererTypeLine);
}

Matrix4x4f LocalToWorldOf(const Renderer& renderer)
{
    // Stays the identity when the renderer has no transform, so local points then count as world
    // points.
    Matrix4x4f world = Matrix4x4f::identity;
    if (Transform* transform = renderer.GetEffectiveTransform())
        transform->GetLocalToWorldMatrix(world);
    return world;
}
} // namespace

void ExtractRibbonRenderNodes(RenderNodeExtractionJob* job, uint8_t type)
{
    RenderNodeQueue& queue = job->GetQueue();
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        // Stops at the first entry of another type and leaves the position on it. Only the run of
        // entries of this type is consumed.
        if (entry.provider == nullptr || entry.provider->GetRendererType() != type)
            break;
        // The request reads the entry at the position (its LOD fade): made before moving on.
        const RenderNodeRequest request = job->MakeRequest(entry.provider);
        // Moved on before the checks below, so that each continue goes to the next entry instead
        // of looping on the same one.
        ++job->position;
        if ((entry.lodGroupWord & kSceneRendererRemovalPending) != 0)
            continue;
        // The cast to unsigned also catches a negative index, which turns into a very large
        // number.
        if (uint32_t(job->outputIndex) >= queue.GetSize())
        {
            ErrorString("Render node extraction ran past the node array; the renderer is skipped");
            continue;
        }
        // Through the provider's own operation: other providers may use the type number too.
        const int32_t written = entry.provider->AddAsRenderNode(queue, request);
        // -1 means that the renderer has nothing to draw. outputIndex stays, so the next renderer
        // can use the same slot.
        if (written == -1)
            continue;
        // Any other value is checked before it can move outputIndex, since a bad one would send
        // later nodes outside the array.
        if (written < 0 || uint32_t(written) >= queue.GetSize())
        {
            ErrorString("A renderer reported a render node outside the node array; its node is dropped");
            continue;
        }
        // Continues after the slot actually written, as reported by the provider, rather than just
        // counting up.
        job->outputIndex = written + 1;
    }
}

// Returns the address of the renderer's pointer, not the record, so that a writer can let
// MakePrivate swap in a private copy. Objects that are neither lines nor trails give null.
LineParameters** RibbonRendererParametersOf(Object& object)
{
    if (object.IsDerivedFrom(&kTypeRecordLineRenderer))
        return &static_cast<LineRenderer&>(object).GetParametersSlot();
    if (object.IsDerivedFrom(&kTypeRecordTrailRenderer))
        return &static_cast<TrailRenderer&>(object).GetParametersSlot();
    return nullptr;
}

void ScheduleRibbonGeometryJobs(GfxDevice* device, JobForEachFunction job, JobFunction release, DynamicGeometryJobRequest* requests, int32_t count,
    DynamicGeometryChunk& chunk)
{
    if (device != nullptr)
    {
        // The device gets both the job and the release function and fills in chunk, which the
        // caller then stores with each renderer.
        device->ScheduleDynamicGeometryJobs(job, release, nullptr, requests, count, kPrimitiveTriangleStrip, chunk);
        return;
    }
    // Without a device the jobs still run, so that their references are dropped.
    for (int32_t i = 0; i < count; ++i)
        job(requests, unsigned(i));
    // Called after the loop, once the last job is done with the requests.
    release(requests);
}

int32_t AddRibbonRenderNode(Renderer& renderer, const RibbonPreparedGeometry& prepared, uint32_t currentVertexCount, uint32_t kindWord,
    RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    // The cheap reasons for drawing nothing are tested first, before the node is touched.
    // ExtractRibbonRenderNodes reads the -1 as no node.
    if (request.allocator == nullptr || currentVertexCount == 0 || !prepared.IsPreparedThisFrame())
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    // Fills the common renderer fields first, as FillRibbonRenderNode then overrides some, such as
    // the world matrix. If that second step fails, the half-filled node is harmless: -1 leaves the
    // slot to be written again.
    FillNodeFromRenderer(node, renderer, request);
    if (!FillRibbonRenderNode(node, prepared, currentVertexCount, kindWord, *request.allocator))
        return -1;
    return request.nodeIndex;
}

bool CollectRibbonRendererList(void* providers, void* count, void* cullingParameters, const TypeRecord& type, dynamic_array<Renderer*>& out,
    Matrix4x4f& cameraMatrix)
{
    // The callback signature has only pointers, so the count travels as an integer inside the
    // pointer value and is never dereferenced.
    const int32_t n = int32_t(reinterpret_cast<uintptr_t>(count));
    // Set before the early return, so the caller gets a defined matrix in each case; it remains
    // the identity without culling parameters.
    cameraMatrix = Matrix4x4f::identity;
    if (providers == nullptr || n <= 0)
        return false;
    if (cullingParameters != nullptr)
        cameraMatrix = static_cast<const CullingParameters*>(cullingParameters)->worldToCamera;
    RenderNodeProvider* const* list = static_cast<RenderNodeProvider* const*>(providers);
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
    {
        // Empty slots, providers without a renderer component and renderers of other types are
        // left out, so out can end up shorter than n.
        Renderer* renderer = list[i] != nullptr ? list[i]->GetRendererComponent() : nullptr;
        if (renderer != nullptr && renderer->IsDerivedFrom(&type))
            out.push_back(renderer);
    }
    // False tells the caller that there is nothing to prepare, also when the list had entries but
    // none of the wanted type.
    return !out.empty();
}

void RegisterRibbonGeometryCallback(int type, void (*callback)(void*, void*, void*, void*))
{
    FixedCallbackList<void*, void*, void*, void*>& list = GetEngineEventCallbacks().rendererCulling[type];
    // Registering twice would run the callback twice per culling event and prepare the same
    // geometry again, so a repeated call does nothing.
    if (list.IsRegistered(callback))
        return;
    // The list has a fixed capacity, so registration can fail; that is reported, and the renderers
    // of this type then get no geometry from the callback.
    if (!list.Register(callback))
        KAVRI_REPORT(kCallbackRegistrationFailedMessage, kLogModeError);
}

LineRenderer::LineRenderer(MemLabel label)
    : Renderer(label, kRendererTypeLine)
    , m_UseWorldSpace(true)
    , m_Loop(false)
    , m_Parameters(LineParameters::Create(label))
    , m_Positions(LinePositions::Create(label))
{
    // A new line is one unit long along z, the same two points that Reset restores.
    m_Positions->m_Points.push_back(Vector3f(0, 0, 0));
    m_Positions->m_Points.push_back(Vector3f(0, 0, 1));
}

LineRenderer::~LineRenderer()
{
    // Only this renderer's references are dropped. A job that still holds a block keeps it alive
    // until its own release.
    m_Parameters->Release();
    m_Positions->Release();
}

const TypeRecord* LineRenderer::GetTypeRecord() { return &kTypeRecordLineRenderer; }

void LineRenderer::InitializeClass()
{
    // Data stored under the older field name m_WorldSpace is read into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterRenderNodeExtraction(kRendererTypeLine, ExtractLineRenderNodes<false>, ExtractLineRenderNodes<true>, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeLine, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
    // Ties geometry preparation to the culling event of the line type; without it no line would be
    // marked prepared and AddAsRenderNode would return -1 for each.
    RegisterRibbonGeometryCallback(kRendererTypeLine, PrepareGeometryJobs);
    // The same lookup handles lines and trails, so one provider is enough for both.
    SetLineRendererParametersProvider(RibbonRendererParametersOf);
    RegisterLineWidthMultiplierBinding();
}

void LineRenderer::CleanupClass()
{
    GetEngineEventCallbacks().rendererCulling[kRendererTypeLine].Unregister(PrepareGeometryJobs);
    UnregisterLineWidthMultiplierBinding();
}

void LineRenderer::Reset()
{
    m_UseWorldSpace = true;
    m_Loop = false;
    // A geometry job may still be reading the current block, so the points are replaced in a block
    // of this renderer's own.
    LinePositions* positions = LinePositions::MakeExclusive(m_Positions);
    positions->m_Points.clear();
    positions->m_Points.push_back(Vector3f(0, 0, 0));
    positions->m_Points.push_back(Vector3f(0, 0, 1));
    GetWritableParameters().RestoreDefaults();
    PointsChanged();
}

void LineRenderer::CheckConsistency()
{
    GetWritableParameters().CheckConsistency();
}

// The bounds are computed from the points and the space flag, so the functions that change either
// end here.
void LineRenderer::PointsChanged()
{
    QueueBoundsUpdate();
}

void LineRenderer::SetPositionCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject(kLineNegativeCountMessage, GetInstanceID());
        // A negative count is reported and then treated as 0, so the line is emptied rather than
        // left as it was.
        count = 0;
    }
    LinePositions* positions = LinePositions::MakeExclusive(m_Positions);
    const size_t old = positions->m_Points.size();
    positions->m_Points.resize_uninitialized(size_t(count));
    // The resize leaves new slots uninitialised, so they are zeroed here. Going from 2 to 5 points
    // clears slots 2 to 4; when shrinking, the loop does not run.
    for (size_t i = old; i < size_t(count); ++i)
        positions->m_Points[i] = Vector3f(0, 0, 0);
    PointsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    // Checked before MakeExclusive, so a bad index neither copies the block nor queues a bounds
    // update.
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorStringObject(kLineSetPositionRangeMessage, GetInstanceID());
        return;
    }
    LinePositions::MakeExclusive(m_Positions)->m_Points[size_t(index)] = position;
    PointsChanged();
}

Vector3f LineRenderer::GetPosition(int index) const
{
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorStringObject(kLineGetPositionRangeMessage, GetInstanceID());
        return Vector3f(0, 0, 0);
    }
    return m_Positions->m_Points[size_t(index)];
}

void LineRenderer::SetPositions(const Vector3f* positions, int count)
{
    // Never grows the line: 10 positions given to a line of 4 points write the first 4, and 3
    // given to it leave the fourth alone. Call SetPositionCount first to make room.
    const int n = count < GetPositionCount() ? count : GetPositionCount();
    if (positions == nullptr || n <= 0)
        return;
    LinePositions* block = LinePositions::MakeExclusive(m_Positions);
    std::memcpy(block->m_Points.data(), positions, sizeof(Vector3f) * size_t(n));
    PointsChanged();
}

int LineRenderer::GetPositions(Vector3f* out, int capacity) const
{
    int n = GetPositionCount();
    // A buffer that is too small is reported but still filled: with 5 points and a capacity of 3,
    // the first 3 are copied and 3 is returned. A negative capacity counts as 0.
    if (capacity < n)
    {
        ErrorStringObject(kLineGetPositionsTooSmallMessage, GetInstanceID());
        n = capacity < 0 ? 0 : capacity;
    }
    if (out != nullptr && n > 0)
        std::memcpy(out, m_Positions->m_Points.data(), sizeof(Vector3f) * size_t(n));
    // The number of points copied, hence 0 when there is no buffer to copy into.
    return out != nullptr ? n : 0;
}

void LineRenderer::Simplify(float tolerance)
{
    LinePositions* block = LinePositions::MakeExclusive(m_Positions);
    dynamic_array<int32_t> keep(kMemDynamicArray);
    // The helper takes four tolerances; the same value is used for each.
    const float tolerances[4] = {tolerance, tolerance, tolerance, tolerance};
    LineUtility::GeneratePointsToKeep3D(block->m_Points.data(), int32_t(block->m_Points.size()), tolerances, keep);
    size_t kept = 0;
    // Kept points are moved to the front of the same array. This relies on ascending indices,
    // where the write slot never passes the read slot: keeping 0, 3 and 4 writes slots 0, 1 and 2.
    for (int32_t index : keep)
        if (index >= 0 && size_t(index) < block->m_Points.size())
            block->m_Points[kept++] = block->m_Points[size_t(index)];
    // Cuts off the leftover tail; the size only shrinks here, so no uninitialised points appear.
    block->m_Points.resize_uninitialized(kept);
    PointsChanged();
}

void LineRenderer::SetUseWorldSpace(bool useWorldSpace)
{
    // The stored coordinates are not converted, only read in the other space from now on, so the
    // line can move on screen.
    m_UseWorldSpace = useWorldSpace;
    PointsChanged();
}

void LineRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    const Matrix4x4f world = LocalToWorldOf(*this);
    const dynamic_array<Vector3f>& points = m_Positions->m_Points;
    AABB box;
    if (points.empty())
        box = AABB(world.GetPosition(), Vector3f(0, 0, 0));
    else
    {
        // An inverted box to start from, so the first point replaces both corners. fmin and fmax
        // also pass over a NaN coordinate in favour of the other operand.
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f lo(inf, inf, inf);
        Vector3f hi(-inf, -inf, -inf);
        for (const Vector3f& p : points)
        {
            lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
        }
        // Half the width that a curve value of 1 gives, on each side: a multiplier of 2 widens the
        // box by 1 in each direction.
        const float pad = 0.5f * m_Parameters->widthMultiplier;
        box = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(pad, pad, pad));
    }
    AABB localBounds;
    AABB worldBounds;
    // The box over the points is already in the space they are stored in, so one of the two bounds
    // is taken directly and the other is derived through the transform.
    if (m_UseWorldSpace)
    {
        worldBounds = box;
        TransformAABB(box, RobustInverseAffine(world), localBounds);
    }
    else
    {
        localBounds = box;
        TransformAABB(box, world, worldBounds);
    }
    StoreTransformInfo(updateFrame, world, localBounds, worldBounds, tableBounds);
}

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    // Counted afresh from the present points, parameters and loop flag, since these may have
    // changed after the jobs were prepared.
    const uint32_t current = GetLineRendererVertexCount(uint32_t(GetPositionCount()), *m_Parameters, m_Loop);
    // The kind word keeps lit and unlit ribbons apart, as their vertex layouts differ.
    return AddRibbonRenderNode(*this, m_Geometry, current, m_Geometry.lit ? 15u : 14u, queue, request);
}

void LineRenderer::PrepareGeometryJobs(void* providers, void* count, void* cullingParameters, void*)
{
    Matrix4x4f cameraMatrix;
    dynamic_array<LineRenderer*> lines(kMemTempAlloc);
    // Nothing is scheduled when the list holds no line.
    if (CollectRibbonRenderers(providers, count, cullingParameters, kTypeRecordLineRenderer, lines, cameraMatrix))
        PrepareGeometryJobsFor(lines.data(), int32_t(lines.size()), cameraMatrix);
}

void LineRenderer::PrepareGeometryJobsFor(LineRenderer* const* renderers, int32_t count, const Matrix4x4f& cameraMatrix)
{
    if (count <= 0)
        return;
    dynamic_array<LineGeometrySource> sources(kMemTempAlloc);
    dynamic_array<LinePreparedGeometry> prepared(kMemTempAlloc);
    // The entries start uninitialised, so a source field that the loop below fails to set would
    // hold garbage.
    sources.resize_uninitialized(size_t(count));
    prepared.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        LineRenderer& line = *renderers[i];
        LineGeometrySource& source = sources[size_t(i)];
        source.parameters = line.m_Parameters;
        source.positions = line.m_Positions;
        source.useWorldSpace = line.m_UseWorldSpace;
        source.loop = line.m_Loop;
        // Taken now, on the calling side, so that the geometry work needs no access to the
        // transform.
        source.localToWorld = LocalToWorldOf(line);
        source.worldExtent = 0.0f;
        // Lines that face the camera skip the bounds query and keep an extent of 0; the others
        // pass the largest half-size of their world box, so half-sizes 1, 4 and 2 give 4.
        if (line.m_Parameters->alignment != kLineAlignmentFaceCamera)
        {
            AABB bounds;
            line.GetWorldAABB(bounds);
            const Vector3f& e = bounds.GetExtent();
            source.worldExtent = std::fmax(e.x, std::fmax(e.y, e.z));
        }
    }
    const LineGeometryBatch batch = PrepareLineGeometryJobs(sources.data(), uint32_t(count), cameraMatrix, prepared.data());
    GfxDevice* device = GetGfxDevice();
    // An empty chunk, which stays so when the batch has no requests.
    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    if (batch.count > 0)
    {
        ScheduleRibbonGeometryJobs(device, LineGeometryJob, ReleaseLineGeometryJobs, batch.requests, batch.count, chunk);
    }
    // Runs after scheduling because that is what fills chunk. The lines share this one chunk and
    // differ in their offset and vertex count.
    for (int32_t i = 0; i < count; ++i)
    {
        RibbonPreparedGeometry& geometry = renderers[i]->m_Geometry;
        const LinePreparedGeometry& p = prepared[size_t(i)];
        geometry.chunk = chunk;
        // Without a device the jobs ran but no chunk was filled, so the line is marked skipped
        // even if its own preparation succeeded.
        if (p.prepared && device != nullptr)
            geometry.MarkPrepared(p.offset, p.vertexCount, p.lit);
        else
            geometry.MarkSkipped();
    }
}

template<typename TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // The points and parameters hold no object references, so a remapping pass has nothing to do
    // here beyond the base class.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if constexpr (TransferFunction::IsReading())
        {
            // A read overwrites both blocks in place, so they are first made this renderer's own;
            // a job that still holds the old ones keeps its values.
            LinePositions::MakeExclusive(m_Positions);
            LineParameters::Unshare(m_Parameters);
        }
        transfer.Transfer(m_Positions->m_Points, "m_Positions");
        // These align calls are part of the stored layout, and changing them or the field order
        // would break existing data.
        transfer.Align();
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Align();
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
        transfer.Transfer(m_Loop, "m_Loop");
        // The read replaced the keys directly, so values cached from the earlier curve no longer
        // fit.
        if constexpr (TransferFunction::IsReading())
            m_Parameters->widthCurve.InvalidateCache();
    }
}

// The template's body is in this file alone, so each transfer type used elsewhere has to be
// instantiated here.
template void LineRenderer::Transfer(StreamWriteTransfer& transfer);
template void LineRenderer::Transfer(StreamReadTransfer& transfer);
template void LineRenderer::Transfer(PPtrRemapTransfer& transfer);
template void LineRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void LineRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

LineRenderer* FindLineRenderer(const GameObject& gameObject)
{
    // The downcast relies on the lookup being limited to the line renderer type.
    return static_cast<LineRenderer*>(gameObject.GetComponentOfType(&kTypeRecordLineRenderer));
}
