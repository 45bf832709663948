// The draw path: once per camera pass every visible particle renderer gets one geometry job (and
// the billboard systems share one index-pattern job), sized up front so the device packs them into
// one dynamic chunk, which the jobs fill in parallel while the main thread goes on.
#include "Modules/ParticleSystem/ParticleDrawPath.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"

#include <cstring>
#include <new>

namespace
{
// The header takes one 16-byte slot before the records.
constexpr size_t kBatchHeaderBytes = (sizeof(GeometryJobBatch) + 15) & ~size_t(15);

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

ParticleGeometryJobData* GeometryData(GeometryJobBatch& batch)
{
    return static_cast<ParticleGeometryJobData*>(batch.jobData);
}

// Safe to call on a job that holds only part of its references: null meshes and a null container
// are skipped, and the count and pointer are cleared so a second call releases nothing.
void ReleaseJobReferences(ParticleGeometryJobData& job)
{
    for (uint32_t i = 0; i < job.meshList.meshCount && i < kParticleMaxMeshes; ++i)
        if (job.meshList.entries[i].mesh != nullptr)
            ReleaseSharedMeshData(job.meshList.entries[i].mesh);
    job.meshList.meshCount = 0;
    // The last holder destroys the container and the module state, exactly once.
    if (job.particles != nullptr)
        job.particles->Release();
    job.particles = nullptr;
}

} // namespace

// One block holds the header, then capacity records, then capacity job data entries. Only the
// header is constructed here; the scheduler constructs each job entry with placement new when it
// fills the slot. Returns null when the allocation fails.
GeometryJobBatch* AllocateGeometryJobBatch(int32_t capacity, bool trails)
{
    // The header and the record array are both rounded up to 16 bytes, so the job data starts on a
    // 16-byte boundary of the block. A type with a stricter alignment would break that.
    static_assert(alignof(TrailGeometryJobData) <= 16 && alignof(ParticleGeometryJobData) <= 16, "job data sits at 16 bytes");
    const size_t dataSize = trails ? sizeof(TrailGeometryJobData) : sizeof(ParticleGeometryJobData);
    const size_t recordsBytes = (sizeof(DynamicGeometryJobRequest) * size_t(capacity) + 15) & ~size_t(15);
    const size_t bytes = kBatchHeaderBytes + recordsBytes + dataSize * size_t(capacity);
    uint8_t* block = static_cast<uint8_t*>(KavriMalloc(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    GeometryJobBatch* batch = new (block) GeometryJobBatch();
    batch->records = reinterpret_cast<DynamicGeometryJobRequest*>(block + kBatchHeaderBytes);
    batch->jobData = block + kBatchHeaderBytes + recordsBytes;
    batch->jobCount = 0;
    batch->trails = trails;
    return batch;
}

// The device passes jobs and the free function only the records pointer, so the header is found by
// stepping back over its fixed slot. This works only for the records of a batch laid out by
// AllocateGeometryJobBatch.
GeometryJobBatch* GeometryJobBatchOf(void* records)
{
    return reinterpret_cast<GeometryJobBatch*>(static_cast<uint8_t*>(records) - kBatchHeaderBytes);
}

// The first record that asks for vertices answers for the whole batch: if its pointer is null,
// every index gets false, whatever its own pointer holds. Only a batch without any vertices falls
// through to the same test on indices, and a batch that asks for neither gets false.
bool GeometryJobHasMemory(const GeometryJobBatch& batch, unsigned index)
{
    const DynamicGeometryJobRequest& record = batch.records[index];
    for (int32_t i = 0; i < batch.jobCount; ++i)
    {
        const DynamicGeometryJobRequest& first = batch.records[i];
        if (first.vertexCount != 0)
            return first.vertexWrite != nullptr && (record.vertexCount == 0 || record.vertexWrite != nullptr);
    }
    for (int32_t i = 0; i < batch.jobCount; ++i)
    {
        const DynamicGeometryJobRequest& first = batch.records[i];
        if (first.indexCount != 0)
            return first.indexWrite != nullptr && (record.indexCount == 0 || record.indexWrite != nullptr);
    }
    return false;
}

// Frees the block without running destructors, so the references a job holds must have been
// released by the job itself before this is called. Null is accepted.
void FreeGeometryJobBatch(void* records)
{
    if (records != nullptr)
        KavriFree(GeometryJobBatchOf(records), kMemTempJobAlloc);
}

// Each quad is two triangles over four consecutive vertices: quad 1 writes 4, 5, 6 and 4, 6, 7.
// The first vertex is cut to 16 bits, so indices stay distinct for up to 16384 quads; quad 16384
// would start at 65536, which wraps to 0.
void WriteQuadIndexPattern(uint16_t* indices, uint32_t indexCount)
{
    const uint32_t quads = indexCount / 6;
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t v = uint16_t(q * 4);
        uint16_t* out = indices + q * 6;
        out[0] = v;
        out[1] = uint16_t(v + 1);
        out[2] = uint16_t(v + 2);
        out[3] = v;
        out[4] = uint16_t(v + 2);
        out[5] = uint16_t(v + 3);
    }
    // A count that is not a whole number of quads leaves no slot unwritten.
    for (uint32_t i = quads * 6; i < indexCount; ++i)
        indices[i] = 0;
}

// Runs once per record, with index choosing both the record and its job data. It reads other
// records through GeometryJobHasMemory, so the batch has to stay alive until every job in it has
// finished.
void ParticleGeometryJob(void* records, unsigned index)
{
    GeometryJobBatch& batch = *GeometryJobBatchOf(records);
    DynamicGeometryJobRequest& record = batch.records[index];
    ParticleGeometryJobData& job = GeometryData(batch)[index];
    const bool memory = GeometryJobHasMemory(batch, index);
    // A null container marks the shared index-pattern job, which holds no references and has
    // nothing to release.
    if (job.particles == nullptr)
    {
        if (memory && record.indexWrite != nullptr)
            WriteQuadIndexPattern(static_cast<uint16_t*>(record.indexWrite), record.indexCount);
        return;
    }
    // Without vertex memory (the device had none) nothing is built; the references still go.
    if (memory && record.vertexWrite != nullptr && job.modules != nullptr)
    {
        const ParticleSystemParticles& particles = *job.particles;
        ParticleGeometryScratch scratch;
        const bool sort = job.settings.m_SortMode != kParticleSortNone;
        // When the scratch memory cannot be had, the vertices are left unwritten, but control
        // still reaches the release below, as it does on every path of a particle job.
        if (scratch.Allocate(particles.GetParticleCount(), ParticleNeedsFrameValues(*job.modules), sort))
        {
            ParticleSystemRenderer::CompleteRenderData(*job.modules, scratch, particles, job.renderData, job.settings);
            if (job.meshList.meshCount == 0)
                SelectAndBuildBillboards(static_cast<uint8_t*>(record.vertexWrite), job.renderData, job.settings, *job.modules, particles, scratch);
            else if (record.indexWrite != nullptr)
                BuildMeshParticleGeometry(static_cast<uint8_t*>(record.vertexWrite), record.indexWrite, job.renderData, job.settings, *job.modules,
                    particles, scratch, job.meshList);
            scratch.Release();
        }
    }
    // Must stay outside the conditions above and come last: the container and modules are read
    // until here, and a skipped release would keep the container and its meshes alive.
    ReleaseJobReferences(job);
}

// Works in two phases. The loop fills one record and one job per drawable renderer, then the
// offsets are measured and stored in each draw state before the batches go to the device. Geometry
// and trails use separate batches, each with its own chunk and fence.
void ScheduleParticleGeometryJobs(ParticleSystemRenderer* const* renderers, int32_t count, const ParticleCullingCamera& camera,
    const Matrix4x4f& cameraMatrix)
{
    GfxDevice* device = GetGfxDevice();
    if (count <= 0 || device == nullptr)
        return;
    // One slot more than there are renderers, for the index-pattern job that is appended after the
    // loop.
    GeometryJobBatch* geometry = AllocateGeometryJobBatch(count + 1, false);
    GeometryJobBatch* trails = AllocateGeometryJobBatch(count, true);
    if (geometry == nullptr || trails == nullptr)
    {
        FreeGeometryJobBatch(geometry != nullptr ? geometry->records : nullptr);
        FreeGeometryJobBatch(trails != nullptr ? trails->records : nullptr);
        return;
    }
    // The renderers of the jobs, in job order (the index job has none).
    dynamic_array<ParticleSystemRenderer*> owners(kMemTempAlloc);
    owners.reserve(size_t(count) + 1);
    dynamic_array<ParticleSystemRenderer*> trailOwners(kMemTempAlloc);
    trailOwners.reserve(size_t(count));
    uint32_t largest = 0;
    for (int32_t n = 0; n < count; ++n)
    {
        ParticleSystemRenderer* renderer = renderers[n];
        if (renderer == nullptr)
            continue;
        ParticleDrawState& state = renderer->GetDrawState();
        ParticleSystem* system = renderer->GetParticleSystem();
        size_t particleCount = 0;
        if (system != nullptr)
        {
            // The particle count sizes the buffers below, so a pending update has to finish before
            // it is read.
            ParticleSystem::WaitForPendingUpdate(*system, false);
            particleCount = system->GetParticles().GetParticleCount();
        }
        state.particleCount = uint32_t(particleCount);
        ParticleRenderSettings& settings = renderer->GetWritableSettings();
        // An empty system skips the recomputation unless its format was never hashed; the stride
        // copied into the draw state below comes from these settings.
        if (particleCount > 0 || settings.streamListHash == 0)
            renderer->ComputeVertexFormat();
        // Clears the last pass's meshes: the mesh count decides further down whether a renderer
        // draws from its own indices or from the shared pattern.
        std::memset(&state.meshList, 0, sizeof(state.meshList));
        state.vertexStride = settings.vertexStride;
        state.trailVertexCount = 0;
        const TrailModule* trail = system != nullptr && system->GetModules().trail.GetEnabled() ? &system->GetModules().trail : nullptr;
        settings.trailLightingWord = trail != nullptr && trail->generateLightingData ? 0xFFFFFFFFu : 0u;
        const bool meshMode = settings.m_RenderMode == kParticleRenderModeMesh;
        // Mesh mode without a mesh in slot 0 draws nothing, and leaving here skips the system's
        // trails as well.
        if (meshMode && renderer->GetCachedMesh(0) == 0)
        {
            state.particleCount = 0;
            continue;
        }
        if (particleCount == 0 || system == nullptr)
            continue;

        // The slot is claimed only when jobCount is raised at the end of the loop body. A renderer
        // that leaves earlier, such as one that draws trails alone, has its slot constructed anew
        // by the next renderer.
        const int32_t jobIndex = geometry->jobCount;
        ParticleGeometryJobData& job = GeometryData(*geometry)[jobIndex];
        new (&job) ParticleGeometryJobData();
        ParticleSystemParticles& particles = system->GetParticles();
        job.systemLabel = particles.label;
        // Stays null until the record is complete, so the early exits below have no container
        // reference to give back.
        job.particles = nullptr;
        job.modules = &system->GetModules();
        std::memset(&job.meshList, 0, sizeof(job.meshList));
        // Has to come before the trail block, which copies its matrices out of this render data
        // even when no particle geometry follows.
        renderer->PrepareRenderData(*system, camera, cameraMatrix, particles, job.renderData, job.settings);
        // The sprite frames and their texture are set up here, on the main thread, for the job.
        system->GetModules().uv.UpdateSpriteData(*renderer);

        if (trail != nullptr)
        {
            const uint32_t trailVertices = GetTrailJobVertexCount(system->GetModules(), particles);
            if (trailVertices != 0)
            {
                const int32_t trailIndex = trails->jobCount;
                TrailGeometryJobData& trailJob = static_cast<TrailGeometryJobData*>(trails->jobData)[trailIndex];
                new (&trailJob) TrailGeometryJobData();
                const bool worldSpace = system->GetMainState().moveWithTransform == kParticleSimulationSpaceWorld;
                trailJob.systemLabel = particles.label;
                trailJob.modules = &system->GetModules();
                // True only for mode 0 trails kept in world space while the system simulates in
                // another space. Such points need the camera matrix alone; all others go through
                // the simulation-to-camera matrix.
                trailJob.worldSpaceHistory = trail->worldSpace && trail->mode == 0 && !worldSpace;
                trailJob.facingMatrix = trailJob.worldSpaceHistory ? job.renderData.cameraMatrix : job.renderData.simulationToCamera;
                trailJob.inverseCameraMatrix = job.renderData.cameraToWorld;
                trailJob.localToWorld = system->GetState().localToWorld;
                trailJob.systemScale = system->GetState().emitterScale;
                trailJob.meshes = meshMode;
                const uint32_t stride = trail->generateLightingData ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
                // Trails ask for vertices only; they are drawn as a strip without indices.
                trails->records[trailIndex] = DynamicGeometryJobRequest{nullptr, nullptr, trailVertices, 0, stride, 2};
                state.trailVertexCount = trailVertices;
                state.trailLighting = trail->generateLightingData ? 1 : 0;
                // The trail job takes a reference of its own, because the two batches run
                // independently and either may finish last.
                particles.AddReference();
                trailJob.particles = &particles;
                trailOwners.push_back(renderer);
                ++trails->jobCount;
            }
        }
        // Render mode 5 draws the trails alone.
        if (settings.m_RenderMode == kParticleRenderModeNone)
            continue;

        DynamicGeometryJobRequest& record = geometry->records[jobIndex];
        record = DynamicGeometryJobRequest{nullptr, nullptr, 0, 0, settings.vertexStride, 2};
        if (meshMode)
        {
            if (!renderer->BuildParticleMeshList(job.meshList, particles))
            {
                ErrorStringObject("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.",
                    renderer->GetInstanceID());
                // The container is still null here, so this gives back only the meshes already
                // listed. A trail job added above stays scheduled with its own reference.
                ReleaseJobReferences(job);
                state.particleCount = 0;
                continue;
            }
            record.vertexCount = job.meshList.totalVertexCount;
            record.indexCount = job.meshList.totalIndexCount;
            record.indexStride = job.meshList.outputIndexFormat == 1 ? 4u : 2u;
            state.meshList = job.meshList;
        }
        else
        {
            // Billboards are sized in whole groups of four particles with four vertices each: 5
            // particles make 2 groups, hence 32 vertices, and raise largest to at least 8 quads.
            const uint32_t groups = uint32_t((particleCount + 3) / 4);
            largest = groups * 4 > largest ? groups * 4 : largest;
            record.vertexCount = 16u * groups;
        }
        // The reference is taken on the main thread before the job is scheduled, and
        // ParticleGeometryJob releases it.
        particles.AddReference();
        job.particles = &particles;
        owners.push_back(renderer);
        ++geometry->jobCount;
    }

    const int32_t particleJobs = geometry->jobCount;
    // Only billboards raise largest, so a pass with meshes alone gets no pattern job. One pattern
    // long enough for the largest system serves the smaller ones too, and its length is capped at
    // kParticleQuadsPerDraw.
    if (largest > 0)
    {
        ParticleGeometryJobData& job = GeometryData(*geometry)[particleJobs];
        new (&job) ParticleGeometryJobData();
        std::memset(&job.meshList, 0, sizeof(job.meshList));
        job.particles = nullptr;
        job.modules = nullptr;
        const uint32_t quads = largest < kParticleQuadsPerDraw ? largest : kParticleQuadsPerDraw;
        geometry->records[particleJobs] = DynamicGeometryJobRequest{nullptr, nullptr, 0, quads * 6u, 1, 2};
        // Keeps owners parallel to the jobs; the loops below stop at particleJobs and never touch
        // this null entry.
        owners.push_back(nullptr);
        ++geometry->jobCount;
    }
    dynamic_array<uint64_t> starts(kMemTempAlloc);
    if (geometry->jobCount == 0)
        FreeGeometryJobBatch(geometry->records);
    else
    {
        // The offsets the device will give each job: renderers draw from them without hearing back.
        starts.resize_uninitialized(size_t(geometry->jobCount) * 2);
        MeasureDynamicGeometryRequests(geometry->records, geometry->jobCount, starts.data());
        const uint32_t patternStart = largest > 0 ? uint32_t(starts[size_t(particleJobs) * 2 + 1]) : 0u;
        for (int32_t i = 0; i < particleJobs; ++i)
        {
            ParticleDrawState& state = owners[size_t(i)]->GetDrawState();
            state.firstVertexByte = uint32_t(starts[size_t(i) * 2]);
            // Mesh renderers have indices of their own, while every billboard renderer points at
            // the start of the one shared pattern.
            state.firstIndexByte = state.meshList.meshCount != 0 ? uint32_t(starts[size_t(i) * 2 + 1]) : patternStart;
        }

        DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
        const int32_t jobCount = geometry->jobCount;
        // The batch is handed over together with its free function, so nothing below reads it
        // again; the loop uses the local particleJobs and owners instead.
        device->ScheduleDynamicGeometryJobs(ParticleGeometryJob, FreeGeometryJobBatch, SetPendingGeometryFenceA, geometry->records, jobCount,
            kPrimitiveTriangles, chunk);
        for (int32_t i = 0; i < particleJobs; ++i)
            owners[size_t(i)]->GetDrawState().chunk = chunk;
        SetPendingGeometryJobA(device->InsertCPUFence());
    }

    if (trails->jobCount == 0)
    {
        FreeGeometryJobBatch(trails->records);
        return;
    }
    // Copied to a local because the loop after scheduling still needs it once the batch has been
    // handed over.
    const int32_t trailJobs = trails->jobCount;
    starts.resize_uninitialized(size_t(trailJobs) * 2);
    MeasureDynamicGeometryRequests(trails->records, trailJobs, starts.data());
    for (int32_t i = 0; i < trailJobs; ++i)
        trailOwners[size_t(i)]->GetDrawState().trailFirstVertexByte = uint32_t(starts[size_t(i) * 2]);
    DynamicGeometryChunk trailChunk = {nullptr, nullptr, -1, 0};
    device->ScheduleDynamicGeometryJobs(TrailGeometryJob, FreeGeometryJobBatch, SetPendingGeometryFenceB, trails->records, trailJobs,
        kPrimitiveTriangleStrip, trailChunk);
    for (int32_t i = 0; i < trailJobs; ++i)
        trailOwners[size_t(i)]->GetDrawState().trailChunk = trailChunk;
    // Trails are tracked under a second fence, apart from the geometry fence, since they were
    // scheduled as a batch of their own.
    SetPendingGeometryJobB(device->InsertCPUFence());
}

// The parameters are untyped: nodes is an array of provider pointers, and count carries the number
// itself in the pointer's bits, not an address to read from.
void RenderParticleSystems(void* nodes, void* count, void* cameraParameters, void*)
{
    // Comes before the early return, so changed emitter transforms are brought up to date even
    // when there is nothing to draw.
    ParticleSystem::UpdateChangedEmitterTransforms();
    const CullingParameters* culling = static_cast<const CullingParameters*>(cameraParameters);
    const int32_t n = int32_t(reinterpret_cast<uintptr_t>(count));
    if (culling == nullptr || nodes == nullptr || n <= 0)
        return;
    RenderNodeProvider* const* providers = static_cast<RenderNodeProvider* const*>(nodes);
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
    {
        Renderer* renderer = providers[i] != nullptr ? providers[i]->GetRendererComponent() : nullptr;
        // Null providers and renderers of other types are dropped, so the list may be shorter than
        // n; the scheduler returns at once if it ends up empty.
        if (renderer != nullptr && renderer->IsDerivedFrom(ParticleSystemRenderer::GetTypeRecord()))
            renderers.push_back(static_cast<ParticleSystemRenderer*>(renderer));
    }
    ParticleCullingCamera camera;
    camera.orthographic = culling->lodParameters.isOrthographic != 0;
    camera.farClip = culling->farClip;
    camera.farClipViewWidth = culling->farPlaneWorldWidth;
    camera.worldToCamera = culling->worldToCamera;
    camera.velocity = culling->cameraVelocity;
    ScheduleParticleGeometryJobs(renderers.data(), int32_t(renderers.size()), camera, culling->worldToCamera);
}
