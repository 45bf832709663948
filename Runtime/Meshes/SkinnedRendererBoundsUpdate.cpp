// The skinned renderers' transform and bounds update through the renderer update registry: the job
// data with its job bitsets and deferred list, the per-batch update of moved renderers, the finish
// step with its range jobs for the pending bounds, and the render matrix and bounds computed from
// a binding.
#include "Runtime/Meshes/SkinnedRendererBoundsUpdate.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/SkinnedBoundsSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Meshes/SkinnedRendererBinding.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformSpaceConversions.h"

#include <cstring>
#include <new>

namespace
{
// Brings the world matrix and bounds of skinned renderers up to date in one pass over a single
// block of job data. Creating the data rebuilds the bindings first; the transform jobs then update
// the bound renderers that moved, put the others on a deferred list, and note handled slots in a
// bitset per job. The finish step works through the deferred list, subtracts the bitsets from the
// manager's pending set and updates what remains, partly in jobs of its own. Bindings are read by
// several jobs at once, so they must not change between creation and the end of the finish step.
size_t RoundUp64(size_t bytes) { return (bytes + 63) & ~size_t(63); }

// Works because rendererUpdateData is the first member and CreateUpdateData hands out its address.
// Another member placed before it would break this cast and the free in the finish step.
SkinnedRendererUpdateData& UpdateDataOf(RendererUpdateData* data) { return *reinterpret_cast<SkinnedRendererUpdateData*>(data); }

// Makes one allocation and cuts it into header, bitsets and deferred list, so a single free
// releases all of it. Returns null if the allocation fails.
RendererUpdateData* CreateUpdateData(const SceneRendererTable& table, MemLabel label, int32_t slotCount, bool boundsPending, int32_t deferredCapacity)
{
    const size_t header = RoundUp64(sizeof(SkinnedRendererUpdateData));
    // One extra word per job holds the in-use mark. For 100 slots that is 4 + 1 words, so sixteen
    // bitsets take 5 * 4 * 16 = 320 bytes.
    const size_t bitsetWords = boundsPending ? size_t(SlotTable::WordCount(slotCount)) + 1 : 0;
    const size_t bitsets = RoundUp64(sizeof(uint32_t) * bitsetWords * kSkinnedUpdateJobBitsets);
    const size_t deferred = sizeof(SkinnedMeshRenderer*) * size_t(deferredCapacity > 0 ? deferredCapacity : 0);
    uint8_t* block = static_cast<uint8_t*>(KavriMallocAligned(header + bitsets + deferred, label, 64, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    // Placement new starts the life of the header with its atomic counter; the finish step has to
    // run the destructor by hand to match.
    SkinnedRendererUpdateData* data = new (block) SkinnedRendererUpdateData();
    InitRendererUpdateData(&data->rendererUpdateData, table);
    for (int i = 0; i < kSkinnedUpdateJobBitsets; ++i)
    {
        data->jobBitsets[i] = boundsPending ? reinterpret_cast<uint32_t*>(block + header) + bitsetWords * size_t(i) : nullptr;
        // Only the mark is cleared here. The words behind it stay uninitialised until the job
        // first uses its bitset, so jobs that never run cost no clearing.
        if (data->jobBitsets[i] != nullptr)
            data->jobBitsets[i][0] = 0;
    }
    data->deferred = reinterpret_cast<SkinnedMeshRenderer**>(block + header + bitsets);
    data->deferredCapacity = deferredCapacity;
    data->deferredCount.store(0, std::memory_order_relaxed);
    data->slotCount = slotCount;
    data->boundsPending = boundsPending;
    return &data->rendererUpdateData;
}

// Null means that there is no entry to write: either no bounds array was given, or the renderer
// has no scene handle (a negative one).
AABB* SceneBoundsOf(const SkinnedMeshRenderer& renderer, AABB* sceneBounds)
{
    const int32_t handle = renderer.GetSceneHandle();
    return sceneBounds != nullptr && handle >= 0 ? sceneBounds + handle : nullptr;
}

// The bound branch of an update: the binding's matrix and bounds into the renderer's record and its
// scene bounds entry, then the previous-matrix step.
void UpdateBoundRenderer(const SkinnedMeshRendererManager& manager, SkinnedMeshRenderer& renderer, const SkinnedRendererBinding& binding,
    AABB* sceneBounds, int32_t updateCounter)
{
    RendererTransformInfo& info = renderer.GetTransformInfoForUpdate();
    // A copy, not a reference: the next call overwrites info.worldMatrix, and the previous-matrix
    // step needs the value from before.
    const Matrix4x4f previousWorld = info.worldMatrix;
    manager.UpdateRendererTransformAndBounds(binding, info, SceneBoundsOf(renderer, sceneBounds));
    renderer.FinishTransformInfoUpdate(previousWorld, updateCounter);
}

// Null sends the caller to the renderer's own update. Validity is checked before the lookup, since
// a stored binding may be out of date.
const SkinnedRendererBinding* ValidBindingOf(const SkinnedMeshRendererManager* manager, const SkinnedMeshRenderer& renderer)
{
    if (manager == nullptr || !manager->HasValidBinding(renderer))
        return nullptr;
    return manager->GetBinding(renderer.GetManagerIndex());
}

// One job's share of the renderers. It owns nothing: the pointers lead into the caller's arrays,
// which must live until the job's fence has been waited for.
struct BoundsJobRecord
{
    const SkinnedMeshRendererManager* manager;
    AABB* sceneBounds;
    int32_t updateCounter;
    SkinnedMeshRenderer* const* renderers;
    int32_t count;
};

void PrepareSkinnedRenderers(SceneRendererTable&, int32_t)
{
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->PrepareFrame();
}
}

// Returns usable data even without a manager, with no bitsets and no room in the deferred list.
RendererUpdateData* CreateSkinnedRendererUpdateData(const SceneRendererTable& table, MemLabel label)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager == nullptr)
        return CreateUpdateData(table, label, 0, false, 0);
    // Has to come before the counts are read: what is still in the needs-binding set afterwards
    // could not be bound, and that number is the capacity of the deferred list.
    manager->RebuildDirtyBindings();
    return CreateUpdateData(table, label, manager->GetHighWater(), manager->GetBoundsPending().GetCount() != 0,
        manager->GetNeedsBinding().GetCount());
}

// For one renderer outside the full pass: rebuilds that binding alone, leaves the pending set as
// it is, and keeps room for one deferred renderer in case no binding can be built.
RendererUpdateData* CreateSingleSkinnedRendererUpdateData(const SceneRendererTable& table, const Renderer* renderer, MemLabel label)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    if (manager != nullptr && renderer != nullptr && renderer->GetType()->IsDerivedFrom(&kTypeRecordSkinnedMeshRenderer))
    {
        // The type was checked above, so the cast holds. A slot of -1 means that the renderer is
        // not registered with the manager.
        const int32_t slot = static_cast<const SkinnedMeshRenderer*>(renderer)->GetManagerIndex();
        if (slot != -1 && manager->GetNeedsBinding().Test(slot))
            manager->RebuildBinding(slot);
    }
    return CreateUpdateData(table, label, 0, false, 1);
}

// Several jobs run this at the same time. Each writes to its own bitset and to the renderers in
// its own batch; the deferred counter is shared and therefore atomic.
void UpdateSkinnedRendererTransforms(RendererUpdateData* data, int jobIndex, const TransformHierarchyRef* refs, const uint64_t*, int count)
{
    SkinnedRendererUpdateData& update = UpdateDataOf(data);
    const SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    uint32_t* bitset = nullptr;
    // A job index outside the range gets no bitset. Its renderers are still updated, but their
    // pending bits stay set for the finish step.
    if (update.boundsPending && jobIndex >= 0 && jobIndex < kSkinnedUpdateJobBitsets)
    {
        bitset = update.jobBitsets[jobIndex];
        // The first batch of a job clears the bitset; later batches with the same job index find
        // the mark set and add their bits.
        if (bitset[0] == 0)
        {
            bitset[0] = 1;
            std::memset(bitset + 1, 0, sizeof(uint32_t) * size_t(SlotTable::WordCount(update.slotCount)));
        }
    }
    for (int i = 0; i < count; ++i)
    {
        const TransformHierarchyRef& ref = refs[i];
        Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordSkinnedMeshRenderer) : nullptr;
        // Transforms without an object or without a skinned renderer can be in the batch too and
        // are skipped.
        if (component == nullptr)
            continue;
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        if (const SkinnedRendererBinding* binding = ValidBindingOf(manager, renderer))
            UpdateBoundRenderer(*manager, renderer, *binding, update.rendererUpdateData.boundsArray, update.rendererUpdateData.updateStamp);
        else
        {
            // One past the capacity is left for a later single update: its record stays dirty.
            const int32_t index = update.deferredCount.fetch_add(1, std::memory_order_relaxed);
            // The counter may run past the capacity, which is why the finish step clamps it.
            // fetch_add gives each job a different index, so no two write the same entry.
            if (index < update.deferredCapacity)
                update.deferred[index] = &renderer;
        }
        const int32_t slot = renderer.GetManagerIndex();
        // Slot 37 sets bit 5 of word 2: one word for the mark, one for slots 0 to 31. Deferred
        // renderers are marked as well, so the finish step does not take them a second time from
        // the pending set. A slot at or past slotCount has no bit here.
        if (bitset != nullptr && slot >= 0 && slot < update.slotCount)
            bitset[1 + (slot >> 5)] |= 1u << (slot & 31);
    }
}

// Accepts null, as creation can fail. All transform jobs must have ended, since the deferred list
// and the bitsets are read here without locks.
void FinishSkinnedRendererUpdate(RendererUpdateData* data, MemLabel label)
{
    if (data == nullptr)
        return;
    SkinnedRendererUpdateData& update = UpdateDataOf(data);
    AABB* sceneBounds = update.rendererUpdateData.boundsArray;
    const int32_t counter = update.rendererUpdateData.updateStamp;
    const int32_t deferred = update.deferredCount.load(std::memory_order_relaxed);
    // With a capacity of 4 and a count of 6, only the first four entries were written, so only
    // those are read.
    UpdateUnboundSkinnedRenderers(update.deferred, deferred < update.deferredCapacity ? deferred : update.deferredCapacity, sceneBounds, counter);

    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
    const int32_t words = SlotTable::WordCount(update.slotCount);
    if (update.boundsPending && manager != nullptr && words > 0)
    {
        // The pending bits the transform jobs did not reach; the pending set is consumed here.
        SkinnedScratchArray<uint32_t> remaining{size_t(words)};
        // If there is no scratch memory the pending set is not cleared, so its renderers stay
        // queued for a later pass.
        if (remaining.Get() != nullptr)
        {
            // Copied before the clear, and only the copy is used from here on, so a bit set during
            // the updates below is not lost.
            std::memcpy(remaining.Get(), manager->GetBoundsPending().GetWords(), sizeof(uint32_t) * size_t(words));
            manager->ClearBoundsPending();
            // A bitset with a zero mark was never cleared and holds arbitrary words, so it must be
            // skipped. Otherwise handled bits are removed: pending 1110 with handled 0010 leaves
            // 1100.
            for (uint32_t* bitset : update.jobBitsets)
                if (bitset[0] != 0)
                    for (int32_t w = 0; w < words; ++w)
                        remaining.Get()[w] &= ~bitset[1 + w];
            manager->UpdateRemainingBounds(remaining.Get(), words, sceneBounds, counter);
        }
    }
    // The data pointer is also the start of the block, so freeing it releases the bitsets and the
    // deferred list too; neither may be touched after this.
    update.~SkinnedRendererUpdateData();
    KavriFree(data, label);
}

void UpdateUnboundSkinnedRenderers(SkinnedMeshRenderer* const* renderers, int32_t count, AABB* sceneBounds, int32_t updateCounter)
{
    for (int32_t i = 0; i < count; ++i)
        renderers[i]->UpdateTransformInfo(updateCounter, SceneBoundsOf(*renderers[i], sceneBounds));
}

// Also called directly on the calling thread when no jobs are used; a count of 0 does nothing. The
// ranges do not overlap, so no two jobs write the same renderer.
void UpdateSkinnedRendererBoundsJob(void* jobRecord)
{
    const BoundsJobRecord& record = *static_cast<const BoundsJobRecord*>(jobRecord);
    for (int32_t i = 0; i < record.count; ++i)
    {
        SkinnedMeshRenderer& renderer = *record.renderers[i];
        if (const SkinnedRendererBinding* binding = record.manager->GetBinding(renderer.GetManagerIndex()))
            UpdateBoundRenderer(*record.manager, renderer, *binding, record.sceneBounds, record.updateCounter);
    }
}

// Sorts the remaining renderers into bound and unbound ones, spreads the bound ones over jobs and
// does the unbound ones on this thread. Returns only when everything is done.
void SkinnedMeshRendererManager::UpdateRemainingBounds(const uint32_t* remaining, int32_t words, AABB* sceneBounds, int32_t updateCounter)
{
    // The set may have been sized for another high water, so slots past the present one are not
    // looked up.
    if (words > WordCount(GetHighWater()))
        words = WordCount(GetHighWater());
    int32_t pending = 0;
    for (int32_t w = 0; w < words; ++w)
        pending += __builtin_popcount(remaining[w]);
    if (pending == 0)
        return;
    // Each list has room for every pending renderer, because all of them may fall on the same
    // side.
    SkinnedScratchArray<SkinnedMeshRenderer*> bound{size_t(pending)};
    SkinnedScratchArray<SkinnedMeshRenderer*> unbound{size_t(pending)};
    if (bound.Get() == nullptr || unbound.Get() == nullptr)
        return;
    int32_t boundCount = 0;
    int32_t unboundCount = 0;
    for (int32_t w = 0; w < words; ++w)
    {
        uint32_t bits = remaining[w];
        while (bits != 0)
        {
            // Takes the lowest set bit, and the next line clears it: bits 10100 in word 2 give
            // slot 66, then slot 68.
            const int32_t slot = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            SkinnedMeshRenderer* renderer = m_Renderers[slot];
            if (renderer == nullptr)
                continue;
            // A binding may still be stored while its slot waits for a rebuild, so both conditions
            // are needed before the jobs may use it.
            if (!m_NeedsBinding.Test(slot) && m_Bindings[slot] != nullptr)
                bound.Get()[boundCount++] = renderer;
            else
                unbound.Get()[unboundCount++] = renderer;
        }
    }
    if (boundCount == 0 || !HasJobQueue())
    {
        BoundsJobRecord record{this, sceneBounds, updateCounter, bound.Get(), boundCount};
        UpdateSkinnedRendererBoundsJob(&record);
        UpdateUnboundSkinnedRenderers(unbound.Get(), unboundCount, sceneBounds, updateCounter);
        return;
    }
    BlockRange ranges[kSkinnedUpdateJobBitsets];
    // Never more ranges than kSkinnedUpdateJobBitsets may come back, as that is the size of the
    // three arrays here. 32 renderers, for example, give sixteen ranges of two.
    const int jobCount = SplitIntoJobRanges(ranges, boundCount, 1);
    BoundsJobRecord records[kSkinnedUpdateJobBitsets];
    JobFence fences[kSkinnedUpdateJobBitsets];
    {
        JobBatch batch(0, kJobBatchNeverKick);
        for (int j = 0; j < jobCount; ++j)
        {
            records[j] = BoundsJobRecord{this, sceneBounds, updateCounter, bound.Get() + ranges[j].startIndex, ranges[j].rangeSize};
            batch.ScheduleJob(fences[j], UpdateSkinnedRendererBoundsJob, &records[j], JobFence());
        }
        // Started before the main-thread work below, so that both run side by side.
        batch.KickJobs();
    }
    // The renderers without a binding take the main-thread path while the jobs run.
    UpdateUnboundSkinnedRenderers(unbound.Get(), unboundCount, sceneBounds, updateCounter);
    // Every fence must be waited for before returning: the records live on this stack, and the
    // renderer lists are freed when the function ends.
    for (int j = jobCount; j-- > 0;)
        WaitForJobFence(fences[j]);
}

// Fills the world matrix, transform type and both boxes of the record from the binding alone. The
// boxes come from the bones if the binding asks for it and the matrices can be had, otherwise from
// the stored local box. Only info and sceneBounds are written, so jobs can share the binding.
void SkinnedMeshRendererManager::UpdateRendererTransformAndBounds(const SkinnedRendererBinding& binding, RendererTransformInfo& info,
    AABB* sceneBounds) const
{
    const TransformHierarchy& hierarchy = *binding.rendererTransform.hierarchy;
    const int32_t root = binding.rootSlot;
    const uint32_t scaleKind = hierarchy.GetWorldScaleKind(root);
    Matrix4x4f world;
    CalculateGlobalMatrix(hierarchy, root, world);
    world.Get(3, 0) = world.Get(3, 1) = world.Get(3, 2) = 0.0f;
    world.Get(3, 3) = 1.0f;

    // Skinned vertices come out in the root's rotated space: they are drawn with its rotation and
    // translation only, and local bounds are taken relative to that matrix.
    Matrix4x4f localToRender;
    // Stays identity when the render matrix equals the full world matrix, which is so without
    // scale and for scaled renderers that are not skinned.
    localToRender.SetIdentity();
    if (binding.skinned || scaleKind == 0)
    {
        Vector3f position;
        Quaternionf rotation;
        CalculateGlobalPositionAndRotation(hierarchy, root, position, rotation);
        info.worldMatrix.SetTranslationRotation(position, rotation);
        // The scale is gone from the render matrix, but a mirrored root still flips the triangles,
        // so the odd-negative bit is kept and the other scale bits are dropped.
        info.transformType = int32_t(scaleKind & kTransformScaleOddNegative);
        // The inverse of rotation and translation times the full matrix leaves just the scale.
        // Under a uniform scale of 2, a local box with centre (0.5, 1, 0) and extent (1, 2, 0.5)
        // becomes centre (1, 2, 0) and extent (2, 4, 1).
        if (scaleKind != 0)
        {
            Matrix4x4f inverseRender;
            inverseRender.SetInverseTranslationRotation(position, rotation);
            MultiplyMatrices4x4Scalar(inverseRender, world, localToRender);
        }
    }
    else
    {
        info.worldMatrix = world;
        info.transformType = int32_t(scaleKind);
    }

    bool fromBones = false;
    if (binding.boundsFromBones && binding.boundsCount > 0)
    {
        SkinnedMatrixScratch list(binding.transformCount);
        Matrix4x4f* matrices = list.Get();
        if (matrices != nullptr)
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            if (binding.kind == kSkinnedBindingAnimatorPose)
            {
                // Entry 0 is the world entry, so the pose is written from entry 1 on. That way
                // boundsBoneIndex means the same for both kinds of binding.
                matrices[0] = identity;
                // A copy, because setting the output changes the job, and the binding's own one
                // may be in use on other threads.
                AnimatorPoseJob pose = *binding.animatorPose;
                SetAnimatorPoseJobOutput(pose, matrices + 1);
                fromBones = RunAnimatorPose(pose);
            }
            else
            {
                // With identity as the root matrix the results are plain world matrices, so the
                // boxes below come out in world space.
                ComputeBindingMatrices(binding, identity, matrices);
                fromBones = true;
            }
        }
        if (fromBones)
        {
            BoundsMinMax box = EmptyBoundsMinMax();
            for (int32_t n = 0; n < binding.boundsCount; ++n)
            {
                AABB placed;
                // Each bone's box is stored in the bone's space and placed by its matrix; the
                // union of the placed boxes is the world box.
                TransformAABB(binding.boneBounds[n], matrices[binding.boundsBoneIndex[n]], placed);
                EncloseAABB(box, placed);
            }
            info.worldAABB = MinMaxToAABB(box);
            // Into the root's full frame, through an inverse that survives a zero scale.
            const Matrix4x4f inverse(InvertMatrix3x3Robust(Matrix3x3f(world)));
            // The inverse has no translation, so the root's position is subtracted first. For a
            // root at x = 4 with scale 2, a box with centre 10 and extent 3 gives offset 6, then
            // local centre 3 and extent 1.5.
            const Vector3f offset = info.worldAABB.m_Center - Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
            TransformAABB(AABB(offset, info.worldAABB.m_Extent), inverse, info.localAABB);
        }
    }
    // Also reached when the scratch matrices or the animator pose fail, so the boxes are always
    // written.
    if (!fromBones)
    {
        TransformAABB(binding.localAABB, localToRender, info.localAABB);
        TransformAABB(binding.localAABB, world, info.worldAABB);
    }
    if (sceneBounds != nullptr)
        *sceneBounds = info.worldAABB;
}

// Has to run on a registry before its first update pass, or skinned renderers get neither frame
// preparation nor updates.
void RegisterSkinnedRendererUpdates(RendererUpdateRegistry& registry)
{
    registry.RegisterRendererType(kRendererTypeSkinnedMesh, UpdateSkinnedRendererTransforms, CreateSkinnedRendererUpdateData,
        CreateSingleSkinnedRendererUpdateData, FinishSkinnedRendererUpdate);
    registry.SetPrepareCallback(kRendererTypeSkinnedMesh, PrepareSkinnedRenderers);
}
