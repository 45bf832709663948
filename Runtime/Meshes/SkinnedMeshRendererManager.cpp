// The skinning manager's slot columns, the events that change them, and the skinning pass with
// its deformation jobs.
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"

#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedRendererBinding.h"
#include "Runtime/Meshes/SkinnedRendererBoundsUpdate.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <new>

namespace
{
// Owned by this code: made by InitializeSkinnedMeshRendererManager, destroyed by the cleanup call.
// It is null before and after, and also when the allocation fails, so callers of the getter must
// test it.
SkinnedMeshRendererManager* s_Manager = nullptr;
// Both handles are -1 while not registered; cleanup tests for that before unregistering.
int s_RendererTransformSystem = -1;
int s_BindingKeySystem = -1;

// The device's CPU-skinning service submits its deformation jobs in groups of this many.
constexpr int kDeformJobsPerKick = 64;

// Adapts the deformation to the job queue's untyped signature; the user data is the record itself,
// so it must stay alive until the job has run.
void DeformJob(void* userData) { DeformSkinnedMeshJob(static_cast<SkinMeshInfo*>(userData)); }
}

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
    : m_NeedsBinding(*this, true)
    , m_Visible(*this, false)
    , m_UpdateWhenOffscreen(*this, false)
    , m_NeedsBounds(*this, false)
    , m_BoundsPending(*this, false)
    , m_BindingExcluded(*this, false)
    , m_Renderers(*this, nullptr, nullptr)
    , m_Bindings(*this, nullptr, nullptr)
    , m_BindingChainNext(*this, -1, -1)
{
    // Slot 0 is a valid slot, so an empty bucket is -1, the same end marker m_BindingChainNext
    // uses.
    for (int32_t& bucket : m_BindingBuckets)
        bucket = -1;
}

SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    // At shutdown the renderers and hierarchies may be gone: the bindings are only freed.
    for (int32_t slot = 0; slot < GetHighWater(); ++slot)
    {
        KAVRI_FREE(kMemDefault, m_Bindings[slot]);
        m_Bindings[slot] = nullptr;
    }
}

bool SkinnedMeshRendererManager::IsRegistered(const SkinnedMeshRenderer& renderer) const { return renderer.GetManagerIndex() != -1; }

// A clear needs-binding bit is what counts here; SetLocalAABB tests the binding pointer as well
// before it writes through it.
bool SkinnedMeshRendererManager::HasValidBinding(const SkinnedMeshRenderer& renderer) const
{
    return IsRegistered(renderer) && !m_NeedsBinding.Test(renderer.GetManagerIndex());
}

bool SkinnedMeshRendererManager::IsVisible(const SkinnedMeshRenderer& renderer) const
{
    return IsRegistered(renderer) && m_Visible.Test(renderer.GetManagerIndex());
}

// Must run after each change to one of its three inputs. The root bone counts by its id alone,
// without looking the transform up, so a hidden renderer with a root bone still gets its bounds
// updated.
void SkinnedMeshRendererManager::RecomputeNeedsBounds(int32_t slot)
{
    const SkinnedMeshRenderer* renderer = m_Renderers[slot];
    m_NeedsBounds.Set(slot, m_Visible.Test(slot) || m_UpdateWhenOffscreen.Test(slot) || (renderer != nullptr && renderer->GetRootBoneID() != 0));
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (IsRegistered(renderer))
        return;
    const int32_t slot = AllocateSlot();
    // Without a slot the manager index stays -1, and every later event for this renderer returns
    // early.
    if (slot < 0)
        return;
    renderer.SetManagerIndex(slot);
    // The pointer and the offscreen bit are stored before RecomputeNeedsBounds, which reads both;
    // in the other order a root bone would be missed.
    m_Renderers[slot] = &renderer;
    m_UpdateWhenOffscreen.Set(slot, renderer.GetUpdateWhenOffscreen());
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    // The binding is found through the slot, so it goes before the slot is freed and can be given
    // to another renderer.
    RemoveBinding(slot);
    FreeSlot(slot);
    renderer.SetManagerIndex(-1);
}

// Unlike the offscreen and root bone events, a visibility change leaves the binding in place and
// only updates the bits.
void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    m_Visible.Set(slot, visible);
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    InvalidateBinding(renderer);
    // Takes the argument instead of reading the renderer, so the result does not depend on whether
    // the renderer has stored its own flag yet.
    m_UpdateWhenOffscreen.Set(slot, value);
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::OnRendererLoaded(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    InvalidateBinding(renderer);
    // Reads the flag afresh from the renderer, since the slot may still hold the value from before
    // the load.
    m_UpdateWhenOffscreen.Set(slot, renderer.GetUpdateWhenOffscreen());
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::OnRootBoneChanged(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    InvalidateBinding(renderer);
    // Going from id 0 to a real bone turns bounds updates on for a hidden renderer, and going back
    // to 0 turns them off again unless it is updated off screen.
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::InvalidateBinding(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    // Bit and binding change together: from here on HasValidBinding is false and SetLocalAABB
    // ignores the renderer.
    m_NeedsBinding.Set(slot, true);
    RemoveBinding(slot);
}

void SkinnedMeshRendererManager::ExcludeFromBinding(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot == -1)
        return;
    // Invalidating first drops an existing binding, so an excluded renderer is not left with one
    // made earlier.
    InvalidateBinding(renderer);
    m_BindingExcluded.Set(slot, true);
}

void SkinnedMeshRendererManager::SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& box)
{
    const int32_t slot = renderer.GetManagerIndex();
    // Without a current binding the box is dropped here; only the binding's copy is written, not
    // the renderer's own box.
    if (slot != -1 && !m_NeedsBinding.Test(slot) && m_Bindings[slot] != nullptr)
        m_Bindings[slot]->localAABB = box;
}

// Adds the slots that need bounds to the pending set. Bits already pending stay set, so work left
// from earlier is not lost.
void SkinnedMeshRendererManager::PrepareFrame()
{
    if (m_NeedsBounds.GetCount() == 0)
        return;
    const uint32_t* needs = m_NeedsBounds.GetWords();
    for (int32_t word = 0; word < WordCount(GetHighWater()); ++word)
    {
        uint32_t bits = needs[word];
        while (bits != 0)
        {
            // Each bit is one slot: in word 1 the value 0b101000 gives 32 + 3 = 35, then 32 + 5 =
            // 37. Clearing the lowest bit ends the loop at 0, for which __builtin_ctz is
            // undefined.
            const int32_t slot = word * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            m_BoundsPending.Set(slot, true);
        }
    }
}

void SkinnedMeshRendererManager::SkinRenderers(SkinPass pass, dynamic_array<SkinnedMeshRenderer*>* selected)
{
    // An upper bound for the union of both sets: 3 visible and 2 offscreen renderers with one in
    // common give room for 5 but only 4 candidates. The inner loop can therefore append without a
    // check of its own.
    const int32_t room = m_Visible.GetCount() + m_UpdateWhenOffscreen.GetCount();
    if (room == 0)
        return;
    SkinnedMeshRenderer** list = static_cast<SkinnedMeshRenderer**>(KAVRI_MALLOC(kMemTempAlloc, sizeof(SkinnedMeshRenderer*) * size_t(room)));
    if (list == nullptr)
        return;
    const uint32_t* visible = m_Visible.GetWords();
    const uint32_t* offscreen = m_UpdateWhenOffscreen.GetWords();
    int32_t count = 0;
    for (int32_t word = 0; word < WordCount(GetHighWater()) && count < room; ++word)
    {
        uint32_t bits = visible[word] | offscreen[word];
        while (bits != 0)
        {
            const int32_t slot = word * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            // The pointer is used untested, so a visible or offscreen bit may be set only for a
            // slot that holds a renderer.
            SkinnedMeshRenderer* renderer = m_Renderers[slot];
            const bool drivenByCloth = renderer->GetCloth() != nullptr;
            // The cloth pass takes just the renderers with a cloth, any other pass just those
            // without.
            if (drivenByCloth == (pass == kSkinPassCloth))
                list[count++] = renderer;
        }
    }
    if (count > 0)
    {
        SkinRendererList(list, count, pass);
        // Appended after the skinning without clearing the list first, so a caller can gather
        // several passes in it.
        if (selected != nullptr)
            for (int32_t i = 0; i < count; ++i)
                selected->push_back(list[i]);
    }
    KAVRI_FREE(kMemTempAlloc, list);
}

void SkinnedMeshRendererManager::PrepareClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out)
{
    const uint32_t* visible = m_Visible.GetWords();
    const uint32_t* offscreen = m_UpdateWhenOffscreen.GetWords();
    for (int32_t word = 0; word < WordCount(GetHighWater()); ++word)
    {
        uint32_t bits = visible[word] | offscreen[word];
        while (bits != 0)
        {
            const int32_t slot = word * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            SkinnedMeshRenderer* renderer = m_Renderers[slot];
            // Renderers whose preparation fails stay out of the list. Those in it hold a prepared
            // record that PrepareSkinning later reuses.
            if (renderer->GetCloth() != nullptr && renderer->PrepareClothSkinning())
                out.push_back(renderer);
        }
    }
}

void PrepareClothRendererList(dynamic_array<SkinnedMeshRenderer*>& out)
{
    // With a manager the results are appended to what the list holds; without one the list is
    // emptied and its storage freed.
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->PrepareClothRenderers(out);
    else
        out.clear_dealloc();
}

void SkinClothRenderers(SkinPass pass, const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    if (GetSkinnedMeshRendererManager() != nullptr && !renderers.empty())
        SkinRendererList(renderers.data(), int32_t(renderers.size()), pass);
}

// Works in stages: prepare every record and schedule those with a destination, kick the batch,
// hand the remaining records to the device side, then, for cloth only, wait and pass the vertices
// on.
void SkinRendererList(SkinnedMeshRenderer* const* renderers, int32_t count, SkinPass pass)
{
    const bool cloth = pass == kSkinPassCloth;
    // Drawn output goes to device buffers when the device side is installed.
    const SkinnedMeshOutputProvider* output = cloth ? nullptr : GetSkinnedMeshOutputProvider();
    // Gives 1 | 2 = 3 for cloth, 8 with a device side and 2 without one.
    const uint32_t flags = cloth ? kSkinPrepareNoVertexBuffer | kSkinPrepareCpuOutput : output != nullptr ? kSkinPrepareAllowGpu : kSkinPrepareCpuOutput;
    // Without a job queue (start-up, tools) the records are deformed here, in order.
    const bool useJobs = HasJobQueue();
    // The arrays are parallel pairs: index i of the records belongs to index i of the renderers.
    dynamic_array<SkinMeshInfo*> clothRecords(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> clothRenderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> bufferRecords(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> bufferRenderers(kMemTempAlloc);
    {
        // Shared by the jobs PrepareSkinning adds and the deformations scheduled below.
        JobBatch deformBatch(0, kDeformJobsPerKick);
        for (int32_t i = 0; i < count; ++i)
        {
            SkinnedMeshRenderer& renderer = *renderers[i];
            // Comes before PrepareSkinning so that last frame's vertices are set aside as the
            // motion stream before new output is prepared.
            if (output != nullptr)
                renderer.StorePreviousTransform();
            SkinMeshInfo* info = renderer.PrepareSkinning(flags, &deformBatch);
            if (info == nullptr)
                continue;
            // The job reads the mesh's vertices: keep them alive even if the mesh changes meanwhile.
            info->retainedMeshData = renderer.GetCachedMesh()->RetainSharedData();
            // Set before scheduling: a non-cloth record is dropped by its job and must not be
            // touched afterwards, while a cloth record is still read in the last loop and released
            // there.
            info->releaseAfterJob = !cloth;
            if (cloth)
            {
                clothRecords.push_back(info);
                clothRenderers.push_back(&renderer);
            }
            // No destination yet: the device side maps the renderer's buffer for it.
            if (info->destination == nullptr)
            {
                bufferRecords.push_back(info);
                bufferRenderers.push_back(&renderer);
            }
            else if (useJobs)
                deformBatch.ScheduleJob(renderer.GetSkinningFence(), DeformJob, info, info->fence);
            else
                DeformSkinnedMeshJob(info);
        }
        // Submits what is still collected before the stages below; the cloth loop would otherwise
        // wait on jobs that were never handed over.
        deformBatch.KickJobs();
    }
    if (!bufferRecords.empty())
    {
        dynamic_array<SkinnedCpuSkinningEntry> entries(kMemTempAlloc);
        // Sized for the case that every record becomes a CPU entry and left unfilled; only the
        // first entryCount entries are valid. Of 5 records with 2 on the GPU and 1 dropped, 2
        // entries remain.
        entries.resize_uninitialized(bufferRecords.size());
        int32_t entryCount = 0;
        // The device runs its queued GPU jobs with the last one.
        size_t lastGpu = bufferRecords.size();
        // Keeps the highest GPU index: for GPU, CPU, GPU, CPU it is 2. With no GPU record it stays
        // at the array size, which no index below equals.
        for (size_t i = 0; i < bufferRecords.size(); ++i)
            if (bufferRecords[i]->skinOnGPU)
                lastGpu = i;
        for (size_t i = 0; i < bufferRecords.size(); ++i)
            bufferRenderers[i]->DispatchSkinning(bufferRecords[i], i == lastGpu, entries.data(), entryCount);
        if (entryCount > 0)
            output->skinOnCpu(entries.data(), entryCount);
    }
    if (!cloth)
        return;
    // Cloth reads the vertices right away, in list order; its records die after their jobs.
    for (size_t i = 0; i < clothRecords.size(); ++i)
    {
        SkinnedMeshRenderer& renderer = *clothRenderers[i];
        // The deformation job may still be writing the vertices that the next call reads.
        renderer.WaitForSkinning();
        // False marks a later pose; the first one is handed over by RefreshClothVertices.
        renderer.GiveSkinnedVerticesToCloth(clothRecords[i], false);
        renderer.ReleaseClothSkinning();
        // Drops the reference PrepareSkinning returned, which the job left alone because
        // releaseAfterJob was false.
        ReleaseSkinMeshInfo(clothRecords[i]);
    }
}

void InitializeSkinnedMeshRendererManager()
{
    if (s_Manager != nullptr)
        return;
    // The raw memory is paired with placement new here, and with the explicit destructor call and
    // KAVRI_FREE in the cleanup.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDefault, sizeof(SkinnedMeshRendererManager), 16);
    if (memory == nullptr)
        return;
    s_Manager = new (memory) SkinnedMeshRendererManager();
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        RegisterSkinnedRendererUpdates(*registry);
    // The dispatch is optional; without it both handles stay -1.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        s_RendererTransformSystem = dispatch->RegisterSystem(1, OnSkinnedRendererTransformHierarchyChanged);
        s_BindingKeySystem = dispatch->RegisterSystem(15, OnSkinnedBindingKeyHierarchyChanged);
    }
}

void CleanupSkinnedMeshRendererManager()
{
    // The callbacks are unregistered before the manager is destroyed, so a hierarchy change cannot
    // reach them once it is gone.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        if (s_RendererTransformSystem != -1)
            dispatch->UnregisterSystem(s_RendererTransformSystem);
        if (s_BindingKeySystem != -1)
            dispatch->UnregisterSystem(s_BindingKeySystem);
    }
    s_RendererTransformSystem = s_BindingKeySystem = -1;
    if (s_Manager == nullptr)
        return;
    s_Manager->~SkinnedMeshRendererManager();
    KAVRI_FREE(kMemDefault, s_Manager);
    s_Manager = nullptr;
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManager() { return s_Manager; }
int GetSkinnedRendererTransformSystem() { return s_RendererTransformSystem; }
int GetSkinnedBindingKeySystem() { return s_BindingKeySystem; }
