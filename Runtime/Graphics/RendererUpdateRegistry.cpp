// The renderer update registry: per-type slots over the transform change dispatch.
#include "Runtime/Graphics/RendererUpdateRegistry.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
    // Whatever this points to at cleanup is destroyed and freed under kMemRenderer, so a registry
    // installed through the setter from other storage has to be taken out before then.
    RendererUpdateRegistry* s_Registry = nullptr;

    void CreateRegistry(void*)
    {
        // Aligned raw memory with a placement new, which is why DestroyRegistry calls the
        // destructor by hand before it frees the block.
        void* memory = KavriMallocAligned(sizeof(RendererUpdateRegistry), kMemRenderer, 16, __FILE__, __LINE__);
        s_Registry = new (memory) RendererUpdateRegistry();
    }
    void DestroyRegistry(void*)
    {
        if (s_Registry == nullptr)
            return;
        s_Registry->~RendererUpdateRegistry();
        KavriFree(s_Registry, kMemRenderer);
        s_Registry = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_RegistryLifetime(CreateRegistry, DestroyRegistry, 0);

    // Carries one slot's pass through the dispatch's untyped user pointer. It lives on the stack
    // of UpdateAllRenderers for the length of the ForEachChangedTransform call.
    struct SlotPass
    {
        RendererUpdateCallback update;
        RendererUpdateData* data;
        uint64_t mask;
    };

    // Adapts the dispatch's callback to a renderer update. The masks handed in by the dispatch are
    // ignored; the update gets a pointer to the pass's single mask, so it must read one value, not
    // one per transform.
    void DispatchBatch(void* userData, int jobIndex, const TransformHierarchyRef* refs, const uint64_t*, int count)
    {
        const SlotPass& pass = *static_cast<const SlotPass*>(userData);
        pass.update(pass.data, jobIndex, refs, &pass.mask, count);
    }

    // Without a game object or transform the result has a null hierarchy and index -1, so callers
    // test the hierarchy before they index its arrays.
    TransformHierarchyRef TransformRefOf(const Renderer& renderer)
    {
        GameObject* gameObject = renderer.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        return transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
    }

    // The order of the tests matters: the first guards the array read and the second keeps a
    // negative index out of SystemBit.
    bool IsWatched(const TransformHierarchyRef& ref, int systemIndex)
    {
        return ref.hierarchy != nullptr && systemIndex >= 0 && (ref.hierarchy->m_InterestMasks[ref.index] & TransformChangeDispatch::SystemBit(systemIndex)) != 0;
    }
}

RendererUpdateRegistry* GetRendererUpdateRegistry() { return s_Registry; }
void SetRendererUpdateRegistry(RendererUpdateRegistry* registry) { s_Registry = registry; }

RendererUpdateRegistry::RendererUpdateRegistry()
    : m_Slots{}
    , m_RendererSystemsMask(0)
    , m_ProcessedFrame(0)
    , m_CurrentFrame(0)
{
    // Zero is a valid system index, so the zeroed slots need -1 to mean that no system is
    // assigned.
    for (Slot& slot : m_Slots)
        slot.systemIndex = -1;
}

RendererUpdateRegistry::~RendererUpdateRegistry()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    for (Slot& slot : m_Slots)
    {
        // Slots that share a system hold the same index, and only the owner unregisters it, so it
        // is released once.
        if (slot.ownsSystem && dispatch != nullptr)
            dispatch->UnregisterSystem(slot.systemIndex);
    }
}

// Gives a type its callbacks and a dispatch system. Types with the same update, createAll and
// destroy share one system: if the first got index 5, the second also gets 5 but with ownsSystem
// 0. createOne takes no part in the comparison.
void RendererUpdateRegistry::RegisterRendererType(int typeIndex, RendererUpdateCallback update, RendererCreateAllCallback createAll,
    RendererCreateOneCallback createOne, RendererDestroyCallback destroy)
{
    if (typeIndex < 0 || typeIndex >= kRendererTypeSlotCount)
        return;
    Slot& slot = m_Slots[typeIndex];
    slot.update = update;
    slot.createAll = createAll;
    slot.createOne = createOne;
    slot.destroy = destroy;
    for (int i = 0; i < kRendererTypeSlotCount; ++i)
    {
        const Slot& other = m_Slots[i];
        // The slot itself is passed over because its callbacks were just stored and would match.
        // Slots without a system have nothing to share.
        if (i == typeIndex || other.update != update || other.createAll != createAll || other.destroy != destroy || other.systemIndex < 0)
            continue;
        slot.systemIndex = other.systemIndex;
        slot.ownsSystem = 0;
        return;
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Without a dispatch, or when registering yields a negative index, the slot owns nothing and
    // UpdateAllRenderers leaves it out.
    slot.systemIndex = dispatch != nullptr ? dispatch->RegisterSystem(0xF) : -1;
    slot.ownsSystem = slot.systemIndex >= 0 ? 1 : 0;
    // Read again after a registration so that QueueRendererUpdate knows the new system's bit. The
    // sharing path returns earlier, as it adds no system.
    if (dispatch != nullptr)
        m_RendererSystemsMask = dispatch->GetInterestMask(kTransformInterestExplicit);
}

void RendererUpdateRegistry::SetPrepareCallback(int typeIndex, RendererPrepareCallback prepare)
{
    if (typeIndex >= 0 && typeIndex < kRendererTypeSlotCount)
        m_Slots[typeIndex].prepare = prepare;
}

// Null for a type outside the slot range, so callers check before they use the result.
const RendererUpdateRegistry::Slot* RendererUpdateRegistry::SlotOf(const Renderer& renderer) const
{
    const uint8_t type = renderer.GetRendererType();
    return type < kRendererTypeSlotCount ? &m_Slots[type] : nullptr;
}

// Goes through all slots, including those that share a system, since a prepare callback belongs to
// a type and not to a system.
void RendererUpdateRegistry::PrepareUpdates(SceneRendererTable& table)
{
    for (const Slot& slot : m_Slots)
    {
        if (slot.prepare != nullptr)
            slot.prepare(table, m_CurrentFrame);
    }
}

// Works in stages: create the records for all owning slots, run each slot's pass over the changed
// transforms, destroy the records, then settle the table's matrices once per frame. All records
// exist before the first pass starts and outlive the last one.
void RendererUpdateRegistry::UpdateAllRenderers(SceneRendererTable& table)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    RendererUpdateData* data[kRendererTypeSlotCount] = {};
    for (int i = 0; i < kRendererTypeSlotCount; ++i)
    {
        const Slot& slot = m_Slots[i];
        // Only owners run. A slot that shares a system is served by the owner's pass, and a second
        // pass would repeat the work.
        if (!slot.ownsSystem || slot.createAll == nullptr)
            continue;
        data[i] = slot.createAll(table, kMemTempAlloc);
        // Replaces the -1 from creation before any pass runs, because UpdateRendererTransforms
        // hands this stamp to each renderer.
        if (data[i] != nullptr)
            data[i]->updateStamp = m_CurrentFrame;
    }
    for (int i = 0; i < kRendererTypeSlotCount && dispatch != nullptr; ++i)
    {
        const Slot& slot = m_Slots[i];
        // A null entry marks a slot that was skipped above or whose record could not be created.
        if (data[i] == nullptr || slot.update == nullptr)
            continue;
        SlotPass pass = {slot.update, data[i], TransformChangeDispatch::SystemBit(slot.systemIndex)};
        dispatch->ForEachChangedTransform(pass.mask, DispatchBatch, &pass, nullptr);
    }
    // Separate from the passes, so a record is also released when there is no dispatch or the slot
    // has no update callback.
    for (int i = 0; i < kRendererTypeSlotCount; ++i)
    {
        if (data[i] != nullptr && m_Slots[i].destroy != nullptr)
            m_Slots[i].destroy(data[i], kMemTempAlloc);
    }
    // With processed frame 4 and current frame 5 the matrices are settled for 4 and the mark moves
    // to 5; another call in frame 5 then skips this.
    if (m_ProcessedFrame < m_CurrentFrame)
    {
        table.SettleMatrices(m_ProcessedFrame);
        m_ProcessedFrame = m_CurrentFrame;
    }
}

// True only when the type's system watches the transform and its changed bit is clear. Without
// that interest a clear bit says nothing, so the answer is false and the caller updates.
bool RendererUpdateRegistry::IsTransformUpToDate(const Renderer& renderer) const
{
    const Slot* slot = SlotOf(renderer);
    if (slot == nullptr || slot->systemIndex < 0)
        return false;
    const TransformHierarchyRef ref = TransformRefOf(renderer);
    if (!IsWatched(ref, slot->systemIndex))
        return false;
    return (ref.hierarchy->m_ChangedMasks[ref.index] & TransformChangeDispatch::SystemBit(slot->systemIndex)) == 0;
}

// Brings a single renderer up to date outside the regular pass, by running its type's batch
// callback on a list of one transform. The changed bit is not cleared here.
void RendererUpdateRegistry::UpdateRendererIfChanged(Renderer& renderer, SceneRendererTable& table)
{
    const Slot* slot = SlotOf(renderer);
    if (slot == nullptr)
        return;
    if (IsTransformUpToDate(renderer))
        return;
    if (slot->createOne == nullptr || slot->update == nullptr)
        return;
    RendererUpdateData* data = slot->createOne(table, &renderer, kMemTempAlloc);
    if (data == nullptr)
        return;
    data->updateStamp = m_CurrentFrame;
    // Without a handle the table's bounds are not written.
    const int32_t handle = renderer.GetSceneHandle();
    // Valid positions run from 0 to GetEntryCount() - 1. UpdateRendererTransforms rejects only
    // negative handles, so the upper limit has to be enforced here.
    if (handle < 0 || handle >= table.GetEntryCount())
        data->boundsArray = nullptr;
    const TransformHierarchyRef ref = TransformRefOf(renderer);
    // Mask 0 stands for a type without a system; UpdateRendererTransforms accepts such renderers
    // only under that mask.
    const uint64_t mask = slot->systemIndex >= 0 ? TransformChangeDispatch::SystemBit(slot->systemIndex) : 0;
    // With no transform there is nothing to update, but the record still has to reach the destroy
    // call below.
    if (ref.hierarchy != nullptr)
        slot->update(data, 0, &ref, &mask, 1);
    if (slot->destroy != nullptr)
        slot->destroy(data, kMemTempAlloc);
}

void RendererUpdateRegistry::QueueRendererUpdate(Renderer& renderer)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const TransformHierarchyRef ref = TransformRefOf(renderer);
    if (dispatch == nullptr || ref.hierarchy == nullptr)
        return;
    // Every renderer system watching the transform sees the change, not only the caller's type.
    const uint64_t bits = ref.hierarchy->m_InterestMasks[ref.index] & m_RendererSystemsMask;
    // With interest bits 0110 and renderer systems 0011 only 0010 is set; the remaining interested
    // system is not a renderer's and is not told.
    ref.hierarchy->m_ChangedMasks[ref.index] |= bits;
    // The hierarchy's own mask collects the same bits, so it is kept in step with the
    // per-transform masks before the hierarchy is queued.
    ref.hierarchy->m_ChangedSystems |= bits;
    dispatch->QueueHierarchy(ref);
}

void RendererUpdateRegistry::RegisterRendererForUpdates(Renderer& renderer)
{
    const Slot* slot = SlotOf(renderer);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const TransformHierarchyRef ref = TransformRefOf(renderer);
    if (slot == nullptr || slot->systemIndex < 0 || dispatch == nullptr || ref.hierarchy == nullptr)
        return;
    // Has to come before the queueing, which sets changed bits only for systems already in the
    // transform's interest mask. The queueing then makes a newly registered renderer count as
    // changed although its transform has not moved.
    dispatch->SetSystemInterested(ref.hierarchy, ref.index, slot->systemIndex, true);
    QueueRendererUpdate(renderer);
}

// Withdraws the system's interest in the transform, unless another renderer on the same game
// object still depends on it. Interest is kept per transform and system, not per renderer.
void RendererUpdateRegistry::UnregisterRendererFromUpdates(Renderer& renderer)
{
    const Slot* slot = SlotOf(renderer);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const TransformHierarchyRef ref = TransformRefOf(renderer);
    if (slot == nullptr || slot->systemIndex < 0 || dispatch == nullptr || ref.hierarchy == nullptr)
        return;
    // Renderers sharing the system on the same game object keep the interest.
    GameObject* gameObject = renderer.GetGameObjectPtr();
    for (size_t i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        // The type test must come before the static_cast below, since the component list holds
        // other kinds of component too.
        if (component == &renderer || component == nullptr || !component->GetType()->IsDerivedFrom(Renderer::GetTypeRecord()))
            continue;
        const Renderer* other = static_cast<const Renderer*>(component);
        const Slot* otherSlot = SlotOf(*other);
        // Compares systems and not types, because two renderer types may share one. A renderer
        // that is not in the scene does not hold on to the interest.
        if (other->IsInScene() && otherSlot != nullptr && otherSlot->systemIndex == slot->systemIndex)
            return;
    }
    dispatch->SetSystemInterested(ref.hierarchy, ref.index, slot->systemIndex, false);
}

namespace
{
    // How far ahead each link of the chain transform, game object, component list, component is
    // asked for: moved transforms lie scattered over the heap, and each link is only known once
    // the one before it has arrived.
    inline constexpr int kTransformPrefetchAhead = 16;
    // For entry 20 the transform is asked for at step 4, the game object at 12, the component list
    // at 16 and the components at 18, so each link has some steps to arrive before the next one
    // reads it.
    inline constexpr int kGameObjectPrefetchAhead = 8;
    inline constexpr int kComponentListPrefetchAhead = 4;
    inline constexpr int kComponentPrefetchAhead = 2;

    // An explicit instruction: the optimiser drops __builtin_prefetch in this loop as dead code.
    inline void AskForLine(const void* address) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address))); }

    inline Transform* TransformAt(const TransformHierarchyRef& ref) { return ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr; }

    inline GameObject* GameObjectAt(const TransformHierarchyRef& ref)
    {
        Transform* transform = TransformAt(ref);
        return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }

    // Only asks: the reads it makes are of links asked for earlier, and a wrong guess costs time only.
    void PrefetchUpdateChain(const TransformHierarchyRef* refs, int i, int count)
    {
        // Each distance is checked against the count, so the end of a batch reads nothing beyond
        // refs. A batch of 10 never reaches the transform stage, as 0 + 16 is already too far.
        if (i + kTransformPrefetchAhead < count)
        {
            if (Transform* transform = TransformAt(refs[i + kTransformPrefetchAhead]))
                AskForLine(transform);
        }
        if (i + kGameObjectPrefetchAhead < count)
        {
            if (GameObject* gameObject = GameObjectAt(refs[i + kGameObjectPrefetchAhead]))
                AskForLine(gameObject);
        }
        if (i + kComponentListPrefetchAhead < count)
        {
            GameObject* gameObject = GameObjectAt(refs[i + kComponentListPrefetchAhead]);
            // An empty list has no storage worth asking for.
            if (gameObject != nullptr && gameObject->GetComponentCount() != 0)
                AskForLine(gameObject->GetComponents().data());
        }
        if (i + kComponentPrefetchAhead < count)
        {
            GameObject* gameObject = GameObjectAt(refs[i + kComponentPrefetchAhead]);
            const size_t components = gameObject != nullptr ? gameObject->GetComponentCount() : 0;
            // At most four components are asked for, which bounds the cost for a game object with
            // many; the update itself still visits all of them.
            for (size_t c = 0; c < components && c < 4; ++c)
                if (Component* component = gameObject->GetComponentAtIndex(c))
                    AskForLine(component);
        }
    }
}

// The update callback for renderer types: for each transform it walks the game object's components
// and updates the renderers that this pass serves. It is used both for whole batches and, through
// UpdateRendererIfChanged, for a single transform.
void UpdateRendererTransforms(RendererUpdateData* data, int, const TransformHierarchyRef* refs, const uint64_t* systemMask, int count)
{
    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    for (int i = 0; i < count; ++i)
    {
        PrefetchUpdateChain(refs, i, count);
        const TransformHierarchyRef& ref = refs[i];
        Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        // An entry without a hierarchy, transform or game object is passed over, and the rest of
        // the batch goes on.
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr || !component->GetType()->IsDerivedFrom(Renderer::GetTypeRecord()))
                continue;
            Renderer& renderer = *static_cast<Renderer*>(component);
            // Only the renderers this pass's system serves; mask 0 serves the types without one.
            if (registry != nullptr && renderer.GetRendererType() < kRendererTypeSlotCount)
            {
                const int32_t system = registry->GetSlot(renderer.GetRendererType()).systemIndex;
                // One game object can carry renderers of different systems, and each system has
                // its own pass. With system 5, only a mask containing bit 5 updates the renderer
                // here. Without a registry, or with a type outside the slots, this filter is not
                // applied.
                const bool served = system < 0 ? *systemMask == 0 : (TransformChangeDispatch::SystemBit(system) & *systemMask) != 0;
                if (!served)
                    continue;
            }
            const int32_t handle = renderer.GetSceneHandle();
            // A null box means that there is no table entry to write; the renderer's own transform
            // info is still updated.
            AABB* bounds = data->boundsArray != nullptr && handle >= 0 ? data->boundsArray + handle : nullptr;
            renderer.UpdateTransformInfo(data->updateStamp, bounds);
        }
    }
}
