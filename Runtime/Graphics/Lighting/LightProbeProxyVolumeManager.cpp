// The light probe proxy volume manager: per-frame refresh, the fill jobs and the render data.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"

#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeSeam.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"

#include <algorithm>
#include <new>

namespace
{
// Table of texture operations, swapped whole by SetProxyVolumeTextureFunctions. Its entries are
// optional, so the code here tests each one before calling it.
ProxyVolumeTextureFunctions s_Textures;
LightProbeProxyVolumeManager* s_Manager = nullptr;

// One job's points: 64 consecutive grid points (the last job the rest), i along x fastest, each
// walked from the cell the previous point ended in. The job places its own points: the grid and
// the volume's box are read only while the main thread waits.
struct FillJob
{
    SceneLightingData lighting;
    // In and out: starts as the volume's start cell and is overwritten after each point, so it
    // carries the search position along the run.
    int32_t cell;
    const LightProbeProxyVolume* volume;
    // Points at a local of FillTextures, so a job must not outlive that call.
    const Matrix4x4f* matrix;
    uint32_t first;
    uint32_t count;
    float* combined;
    // Null when the volume has no realtime texture; the job then writes the combined texels only.
    float* realtime;
    bool rgbaOrder;
};

// Turns a running point number into grid coordinates and writes four texels for it, one in each of
// four slabs lying side by side along the texture's x. With x = 4 and y = 2, number 13 gives i =
// 1, j = 1, k = 1; rows are 16 texels wide, so base is 32 + 16 + 1 = 49 and the texels are 49, 53,
// 57 and 61. Jobs get separate number ranges, so no two write the same texel.
void FillProxyVolumeCellsJob(void* userData, unsigned index)
{
    FillJob& job = static_cast<FillJob*>(userData)[index];
    const uint32_t x = job.volume->m_GridResolution[0], y = job.volume->m_GridResolution[1];
    for (uint32_t p = 0; p < job.count; ++p)
    {
        const uint32_t number = job.first + p;
        const uint32_t i = number % x, j = (number / x) % y, k = number / (x * y);
        const uint32_t base = k * 4 * x * y + j * 4 * x + i;
        const uint32_t texels[4] = {base, base + x, base + 2 * x, base + 3 * x};
        ProbeInterpolation interpolation(job.cell);
        GetObjectProbeInterpolation(job.lighting.lightProbes, job.volume->GetGridPointPosition(i, j, k, *job.matrix), interpolation);
        job.cell = interpolation.tetrahedronIndex;
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        InterpolateProbeShadowMaskOcclusion(job.lighting, interpolation, occlusion);
        SphericalHarmonicsL2 sh;
        InterpolateProbeSH(job.lighting, interpolation, 6, sh);
        WriteProxyVolumeTexels(job.combined, texels, sh.sh, occlusion, job.rgbaOrder);
        // The realtime texels reuse the point's cell and occlusion; only the harmonics are
        // interpolated again, into the same sh, which is free once the combined texels are
        // written.
        if (job.realtime != nullptr)
        {
            InterpolateProbeSH(job.lighting, interpolation, 4, sh);
            WriteProxyVolumeTexels(job.realtime, texels, sh.sh, occlusion, job.rgbaOrder);
        }
    }
}

// False also for id 0, for a missing pixels function and for a texture that gives no pixels, so
// UpdateTextures remakes the pair in those cases as well as on a size change.
bool HasSize(int32_t instanceID, int32_t width, int32_t height, int32_t depth)
{
    if (instanceID == 0 || s_Textures.pixels == nullptr)
        return false;
    int32_t w = 0, h = 0, d = 0;
    return s_Textures.pixels(instanceID, w, h, d) != nullptr && w == width && h == height && d == depth;
}

// Replaces both slots together, so the two always share one size and the slot flip never changes
// the resolution. Without a create function both ids end as 0.
void RemakePair(int32_t pair[2], int32_t width, int32_t height, int32_t depth, const char* name)
{
    for (int s = 0; s < 2; ++s)
    {
        DestroyProxyVolumeTexture(pair[s]);
        pair[s] = s_Textures.create != nullptr ? s_Textures.create(width, height, depth, name) : 0;
    }
}

float* PixelsOf(int32_t instanceID)
{
    int32_t w = 0, h = 0, d = 0;
    return instanceID != 0 && s_Textures.pixels != nullptr ? s_Textures.pixels(instanceID, w, h, d) : nullptr;
}

void InstallManager()
{
    LightProbeProxyVolumeManager::Initialize();
}
void RemoveManager()
{
    LightProbeProxyVolumeManager::Cleanup();
}
void UpdateManager()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

// The bool exists only so that the lambda runs during static initialisation and hands the three
// entry points to the seam.
const bool s_SeamInstalled = [] {
    LightProbeProxyVolumeManagerFunctions functions;
    functions.create = InstallManager;
    functions.destroy = RemoveManager;
    functions.update = UpdateManager;
    SetLightProbeProxyVolumeManagerFunctions(&functions);
    return true;
}();

int32_t VolumeIndexOnGameObject(const GameObject& gameObject)
{
    const LightProbeProxyVolume* volume = FindLightProbeProxyVolume(gameObject);
    if (volume == nullptr)
        return -1;
    // A volume that is not registered answers 0xFFFF: no volume for the node.
    return volume->m_VolumeIndex >= 0 ? volume->m_VolumeIndex : -1;
}
} // namespace

void SetProxyVolumeTextureFunctions(const ProxyVolumeTextureFunctions* functions)
{
    s_Textures = functions != nullptr ? *functions : ProxyVolumeTextureFunctions();
}

// Takes the id by reference and zeroes it even when there is no destroy function, so a second call
// on the same slot does nothing.
void DestroyProxyVolumeTexture(int32_t& instanceID)
{
    if (instanceID != 0 && s_Textures.destroy != nullptr)
        s_Textures.destroy(instanceID);
    instanceID = 0;
}

uint32_t ProxyVolumeTextureDeviceID(int32_t instanceID)
{
    return instanceID != 0 && s_Textures.deviceID != nullptr ? s_Textures.deviceID(instanceID) : 0;
}

// The 27 coefficients are three colour channels of nine, so green's c[6] is coefficients[15].
// Slabs 0 to 2 take one colour channel each and slab 3 takes the four occlusion values.
void WriteProxyVolumeTexels(float* pixels, const uint32_t texelIndices[4], const float coefficients[27], const float occlusion[4], bool rgbaOrder)
{
    float values[4][4];
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = coefficients + channel * 9;
        values[channel][0] = c[3];
        values[channel][1] = c[1];
        values[channel][2] = c[2];
        values[channel][3] = c[0] - c[6];
    }
    for (int i = 0; i < 4; ++i)
        values[3][i] = occlusion[i];
    for (int slab = 0; slab < 4; ++slab)
    {
        // Indices count texels of four floats: texel 49 starts at float 196.
        float* texel = pixels + size_t(texelIndices[slab]) * 4;
        if (rgbaOrder)
            for (int i = 0; i < 4; ++i)
                texel[i] = values[slab][i];
        else
        {
            // In this order the fourth value comes first in memory: a colour slab holds c[0] -
            // c[6], c[3], c[1], c[2]. The occlusion slab is rotated the same way.
            texel[0] = values[slab][3];
            texel[1] = values[slab][0];
            texel[2] = values[slab][1];
            texel[3] = values[slab][2];
        }
    }
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemDynamicArray), m_RenderData(kMemRenderer), m_Enabled(false) {}

void LightProbeProxyVolumeManager::Initialize()
{
    // A second call must not register the callback again or replace a manager that already holds
    // volumes.
    if (s_Manager != nullptr)
        return;
    // Placement new into labelled memory, so Cleanup has to run the destructor by hand and free
    // with the same label.
    s_Manager = new (KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(LightProbeProxyVolumeManager), 16)) LightProbeProxyVolumeManager();
    GetEngineEventCallbacks().lightProbesChanged.Register(OnLightProbesChanged);
    // Static because its address is handed out and must stay valid after this function returns.
    static const ProbeVolumeQueries s_Queries = {VolumeIndexOnGameObject, nullptr};
    SetProbeVolumeQueries(&s_Queries);
}

void LightProbeProxyVolumeManager::Cleanup()
{
    if (s_Manager == nullptr)
        return;
    GetEngineEventCallbacks().lightProbesChanged.Unregister(OnLightProbesChanged);
    SetProbeVolumeQueries(nullptr);
    // The volumes are not owned and outlive the manager here; -1 makes VolumeIndexOnGameObject
    // report no volume for them.
    for (LightProbeProxyVolume* volume : s_Manager->m_Volumes)
        volume->m_VolumeIndex = -1;
    s_Manager->~LightProbeProxyVolumeManager();
    KAVRI_FREE(kMemDefault, s_Manager);
    s_Manager = nullptr;
}

// Only marks the automatic volumes; the refill waits for the next Update. Every-frame volumes
// refill without the flag.
void LightProbeProxyVolumeManager::OnLightProbesChanged()
{
    if (s_Manager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : s_Manager->m_Volumes)
        if (volume->m_RefreshMode == kProxyVolumeRefreshAutomatic)
            volume->m_Dirty = true;
}

void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) != m_Volumes.end())
        return;
    // The clamp keeps the 16-bit index from going negative, since a negative index means not
    // registered.
    volume.m_VolumeIndex = int16_t(std::min<size_t>(m_Volumes.size(), 0x7FFF));
    m_Volumes.push_back(&volume);
}

// Fills the gap with the last volume instead of shifting the rest, so order is not kept. Removing
// the first of three puts the third at position 0, yet its index stays 2 until the next Update
// renumbers, just as m_RenderData keeps its old records until then.
void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    LightProbeProxyVolume** found = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (found == m_Volumes.end())
        return;
    *found = m_Volumes.back();
    m_Volumes.pop_back();
    volume.m_VolumeIndex = -1;
}

void LightProbeProxyVolumeManager::Update()
{
    SceneLightingData lighting;
    FillSceneLightingData(lighting, GetLightmapSettings(), GetRenderSettings());
    FrameLightingState frame = {false};
    UpdateProbeVolumeUsage(frame);
    const bool supported = s_Textures.featureSupported != nullptr && s_Textures.featureSupported();
    // Realtime volume textures need realtime GI, which no module provides in this player.
    Update(lighting, frame.proxyVolumesEnabled && supported, false);
}

void LightProbeProxyVolumeManager::Update(const SceneLightingData& lighting, bool featureEnabled, bool realtimeWanted)
{
    // The last volume gone takes its record with it: a kept one would name its freed textures.
    m_RenderData.clear();
    if (m_Volumes.empty())
        return;
    m_Enabled = featureEnabled && lighting.lightProbes != nullptr && lighting.probeCount > 0;
    SetRenderNodeProxyVolumesEnabled(m_Enabled);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        // Renumbers after any removal, so that the index equals the position of the volume's
        // record in m_RenderData.
        volume.m_VolumeIndex = int16_t(std::min<size_t>(i, 0x7FFF));
        volume.UpdateBounds();
        volume.UpdateResolution();
        if (m_Enabled)
        {
            const bool realtimePresent = volume.m_RealtimeTextures[volume.m_CurrentSlot] != 0;
            // A mismatch either way forces a refill: realtime textures wanted but absent, or
            // present but no longer wanted.
            if (realtimePresent != realtimeWanted || volume.m_RefreshMode == kProxyVolumeRefreshEveryFrame || volume.m_Dirty)
            {
                // The order matters: the textures must have the grid's size before they are
                // filled, and the fill flips m_CurrentSlot, so the uploads below pick the slot
                // just written.
                UpdateTextures(volume, realtimeWanted);
                FillTextures(volume, lighting);
                if (s_Textures.upload != nullptr)
                {
                    if (volume.m_CombinedTextures[volume.m_CurrentSlot] != 0)
                        s_Textures.upload(volume.m_CombinedTextures[volume.m_CurrentSlot]);
                    if (volume.m_RealtimeTextures[volume.m_CurrentSlot] != 0)
                        s_Textures.upload(volume.m_RealtimeTextures[volume.m_CurrentSlot]);
                }
                // Cleared only after a refill; a volume marked dirty while the feature is off
                // keeps the flag and is filled once it is on again.
                volume.m_Dirty = false;
            }
        }
        // Each volume gets a record even when nothing was refilled or the feature is off; skipping
        // one would shift the indices of those after it.
        ProbeVolumeData data;
        volume.GetRenderData(data);
        m_RenderData.push_back(data);
    }
}

// The width is four times the grid's x to hold the four slabs: a 4 x 2 x 2 grid needs a 16 x 2 x 2
// texture. If either slot does not fit, both are remade.
void LightProbeProxyVolumeManager::UpdateTextures(LightProbeProxyVolume& volume, bool realtimeWanted)
{
    const int32_t width = int32_t(4 * volume.m_GridResolution[0]);
    const int32_t height = int32_t(volume.m_GridResolution[1]);
    const int32_t depth = int32_t(volume.m_GridResolution[2]);
    if (!HasSize(volume.m_CombinedTextures[0], width, height, depth) || !HasSize(volume.m_CombinedTextures[1], width, height, depth))
        RemakePair(volume.m_CombinedTextures, width, height, depth, kProxyVolumeCombinedTextureName);
    if (!realtimeWanted)
    {
        DestroyProxyVolumeTexture(volume.m_RealtimeTextures[0]);
        DestroyProxyVolumeTexture(volume.m_RealtimeTextures[1]);
    }
    else if (!HasSize(volume.m_RealtimeTextures[0], width, height, depth) || !HasSize(volume.m_RealtimeTextures[1], width, height, depth))
        RemakePair(volume.m_RealtimeTextures, width, height, depth, kProxyVolumeRealtimeTextureName);
}

void LightProbeProxyVolumeManager::FillTextures(LightProbeProxyVolume& volume, const SceneLightingData& lighting)
{
    // Flips between slots 0 and 1, so the new values go into the texture that was not current and
    // the previous one keeps its contents.
    volume.m_CurrentSlot ^= 1u;
    float* combined = PixelsOf(volume.m_CombinedTextures[volume.m_CurrentSlot]);
    float* realtime = PixelsOf(volume.m_RealtimeTextures[volume.m_CurrentSlot]);
    if (combined == nullptr)
        return;
    const uint32_t x = volume.m_GridResolution[0], y = volume.m_GridResolution[1], z = volume.m_GridResolution[2];
    const uint32_t points = x * y * z;
    // Rounds up so a partial run gets its own job: at 64 points per job, 100 points give 163 / 64
    // = 2 jobs, of 64 and 36 points.
    const uint32_t jobCount = (points + kProxyVolumePointsPerJob - 1) / kProxyVolumePointsPerJob;
    const Matrix4x4f matrix = volume.GetVolumeMatrix();
    // Looked up once, and every job starts its walk from this cell; the jobs share no search
    // state, so their results do not depend on which runs first.
    const int32_t startCell = volume.FindStartCell();
    const bool rgbaOrder = s_Textures.rgbaOrder == nullptr || s_Textures.rgbaOrder();
    dynamic_array<FillJob> jobs(kMemTempAlloc);
    // Left uninitialised because the loop below assigns every element.
    jobs.resize_uninitialized(jobCount);
    for (uint32_t n = 0; n < jobCount; ++n)
    {
        const uint32_t first = n * kProxyVolumePointsPerJob;
        jobs[n] = FillJob{lighting, startCell, &volume, &matrix, first, std::min(kProxyVolumePointsPerJob, points - first), combined, realtime, rgbaOrder};
    }
    // Without a job queue (tools, early start-up) the jobs run here, one after the other.
    if (GetJobQueue() == nullptr)
    {
        for (uint32_t n = 0; n < jobCount; ++n)
            FillProxyVolumeCellsJob(jobs.data(), n);
        return;
    }
    JobFence fence;
    ScheduleJobBatch(fence, FillProxyVolumeCellsJob, jobs.data(), int(jobCount), nullptr);
    // The jobs read this function's array and matrix and the volume's grid, so it must not return
    // before they finish; the caller's upload also needs the finished pixels.
    WaitForJobFence(fence);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager() { return s_Manager; }
