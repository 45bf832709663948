// The scene renderer table: entries, queued changes, holes, visibility and the static rebuild.
#include "Runtime/Graphics/SceneRendererTable.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <utility>

namespace
{
    // The visibility states read sixteen at a time.
    inline constexpr int32_t kVisibilityBlockStates = 16;
    // UpdateVisibilityStates steps a block by adding each byte to itself, which is this shift.
    // With other bit positions the block path and the one-by-one path would give different states.
    static_assert(kVisibleThisFrame << 1 == kVisibleLastFrame, "a state's step moves this frame's bit to last frame's");

    // The load takes any address but reads a full sixteen bytes, so callers first make sure that
    // many states remain.
    inline __m128i LoadVisibilityBlock(const uint8_t* states) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(states)); }

    // Whether a state of the block equals state.
    inline bool HasState(__m128i block, uint8_t state)
    {
        // Compares whole bytes, not bits: a state that holds the wanted bit together with another
        // one does not match. Both callers depend on this to find entries that are newly visible
        // or have just gone out of view.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(state)))) != 0;
    }

    // The provider and the lookup are installed from outside and may be null; their users check
    // for that and then treat the table as having no static part.
    SceneOcclusionProvider* s_OcclusionProvider = nullptr;
    SceneRendererLookup s_RendererLookup = nullptr;
    SceneRendererTable* s_Table = nullptr;

    void CullingFinishedCallback(void* table, void* visibleLists, void*)
    {
        static_cast<SceneRendererTable*>(table)->OnCullingFinished(static_cast<const VisibleList*>(visibleLists));
    }

    void CreateTable(void*)
    {
        // The table is built in place in aligned memory, so DestroyTable has to run the destructor
        // by hand and free with the same label.
        void* memory = KavriMallocAligned(sizeof(SceneRendererTable), kMemRenderer, 16, __FILE__, __LINE__);
        s_Table = new (memory) SceneRendererTable();
    }
    void DestroyTable(void*)
    {
        if (s_Table == nullptr)
            return;
        s_Table->~SceneRendererTable();
        KavriFree(s_Table, kMemRenderer);
        s_Table = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_TableLifetime(CreateTable, DestroyTable, 0);
    // The bool exists so that the accessor is installed during static initialisation; the comma
    // expression drops the call's result.
    const bool s_BoundsAccessorInstalled = (SetSceneRendererBoundsAccessor(GetSceneRendererTableBounds), true);
}

// Casts const away because update callbacks hold the table as const and still write world bounds
// into it.
AABB* GetSceneRendererTableBounds(const SceneRendererTable& table) { return const_cast<SceneRendererTable&>(table).GetBounds(); }

void SetSceneOcclusionProvider(SceneOcclusionProvider* provider) { s_OcclusionProvider = provider; }
SceneOcclusionProvider* GetSceneOcclusionProvider() { return s_OcclusionProvider; }
void SetSceneRendererLookup(SceneRendererLookup lookup) { s_RendererLookup = lookup; }
SceneRendererTable* GetSceneRendererTable() { return s_Table; }

void PlayerLoopRendererTableUpdate()
{
    if (s_Table != nullptr)
        s_Table->UpdateVisibilityStates();
}
void PlayerLoopClearIntermediateRenderers()
{
    if (s_Table != nullptr)
        s_Table->ClearIntermediateRenderers();
}
// Changes the pointer alone; no table is created or destroyed here.
void SetSceneRendererTable(SceneRendererTable* table) { s_Table = table; }

SceneRendererTable::SceneRendererTable()
    : m_PendingAdditions(kMemDynamicArray)
    , m_PendingRemovals(kMemDynamicArray)
    , m_Entries(kMemDynamicArray)
    , m_Bounds(kMemDynamicArray)
    , m_Visibility(kMemDynamicArray)
    , m_MarkedVisibleLists(nullptr)
    , m_VisibleStates(nullptr)
    , m_NewlyVisible(nullptr)
    , m_NewlyVisibleCount(0)
    , m_PortalState(nullptr)
    , m_OcclusionData(nullptr)
    , m_LockDepth(0)
    , m_RebuildNeeded(0)
{
    // Registers the object's address, so the table must stay where it is until the destructor
    // unregisters the same pair.
    GetEngineEventCallbacks().sceneCulling.Register(CullingFinishedCallback, this);
}

SceneRendererTable::~SceneRendererTable()
{
    // Both steps work on the entry arrays and, for the portal state, on the provider, so they run
    // before the members are destroyed.
    ClearIntermediateRenderers();
    InvalidateStaticData(false);
    GetEngineEventCallbacks().sceneCulling.Unregister(CullingFinishedCallback, this);
}

// Entries, bounds and visibility are parallel arrays: the returned index is the handle into all
// three, and they must grow, shrink and move together. A null provider makes a hole, which keeps a
// place but is not enabled.
int32_t SceneRendererTable::AppendEntry(RenderNodeProvider* provider, int layer)
{
    SceneRendererEntry entry = {};
    entry.sceneCullingMask = kDefaultSceneCullingMask;
    entry.provider = provider;
    entry.layer = layer;
    // -1 marks an entry that stands for no occlusion object; RebuildStaticData also reads it as
    // not yet claimed.
    entry.staticIndex = -1;
    entry.dynamicOccludee = 1;
    entry.flags = provider != nullptr ? kSceneRendererEnabled : 0;
    m_Entries.push_back(entry);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return static_cast<int32_t>(m_Entries.size()) - 1;
}

// Returns the new handle, or -1 when the table is locked and the addition was queued. A queued
// renderer gets its turn in ApplyPendingChanges, which has it re-evaluate its membership.
int32_t SceneRendererTable::AddRenderer(Renderer* renderer)
{
    if (!IsLocked())
        return AppendEntry(renderer, renderer->GetLayer());

    PendingAddition* record = nullptr;
    // A renderer has at most one live record, so a repeated add reuses it. Records cancelled
    // earlier hold null and do not match.
    for (size_t i = m_PendingAdditions.size(); i-- > 0;)
    {
        if (m_PendingAdditions[i].renderer == renderer)
        {
            record = &m_PendingAdditions[i];
            break;
        }
    }
    if (record == nullptr)
    {
        m_PendingAdditions.push_back(PendingAddition{renderer, 1});
        record = &m_PendingAdditions.back();
    }
    record->add = 1;
    RenderNodeProvider* provider = renderer;
    // If the renderer's old entry still waits for removal, add becomes 0 and the renderer is
    // re-evaluated after the removals. For example, entry 5 is removed and its renderer added
    // again under one lock: the removal first resets the handle to -1, then the renderer can enter
    // anew.
    for (int32_t index : m_PendingRemovals)
    {
        if (m_Entries[index].provider == provider)
            record->add = 0;
    }
    return -1;
}

// To be called after an entry has changed its place. Holes and providers without a renderer
// component store no handle, so they are passed over.
void SceneRendererTable::SetHandleOf(int32_t index)
{
    RenderNodeProvider* provider = m_Entries[index].provider;
    if (provider == nullptr)
        return;
    if (Renderer* renderer = provider->GetRendererComponent())
        renderer->SetSceneHandle(index);
}

// Returns the provider of the entry, or null for a bad handle or a hole. The entry is queued,
// turned into a hole or really removed, depending on the lock and the occlusion data. The removed
// renderer's own handle is not reset here.
RenderNodeProvider* SceneRendererTable::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetEntryCount())
    {
        ErrorString(kInvalidSceneHandleMessage);
        return nullptr;
    }
    SceneRendererEntry& entry = m_Entries[handle];
    RenderNodeProvider* provider = entry.provider;
    if (IsLocked())
    {
        // Cancels a queued addition of the same renderer, so that a remove following an add leaves
        // it out. The record is set to null instead of erased, and ApplyPendingChanges skips it.
        for (PendingAddition& addition : m_PendingAdditions)
        {
            if (addition.renderer != nullptr && addition.renderer->GetSceneHandle() == handle)
                addition.renderer = nullptr;
        }
        // The entry stays in place until the lock is gone, and this bit keeps visibility
        // notifications away from it meanwhile.
        entry.lodGroupWord |= kSceneRendererRemovalPending;
        // An index is queued once. A second removal of it would hit whichever entry had been moved
        // into the gap.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return provider;
    }

    if (m_OcclusionData != nullptr && handle < GetStaticCount())
    {
        // Static entries keep their place: occlusion results index them.
        entry.provider = nullptr;
        entry.flags = 0;
        m_Visibility[handle] = 0;
        return provider;
    }
    const int32_t last = GetEntryCount() - 1;
    // The last entry fills the gap, which keeps the arrays dense without shifting the rest.
    // Removing 2 of five entries moves entry 4 to place 2, tells its renderer the new handle 2 and
    // leaves four entries.
    if (handle != last && m_Entries[last].provider != nullptr)
    {
        m_Entries[handle] = m_Entries[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        SetHandleOf(handle);
    }
    // Uninitialised resizing is enough, as the arrays only shrink here.
    m_Entries.resize_uninitialized(last);
    m_Bounds.resize_uninitialized(last);
    m_Visibility.resize_uninitialized(last);
    return provider;
}

void SceneRendererTable::RemoveFromPendingAdditions(Renderer* renderer)
{
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer == renderer)
        {
            // Cleared, not erased, and the search can stop: AddRenderer keeps one record per
            // renderer.
            addition.renderer = nullptr;
            return;
        }
    }
}

void SceneRendererTable::ForgetPendingRemoval(RenderNodeProvider* provider)
{
    for (int32_t index : m_PendingRemovals)
    {
        // The index stays queued but no longer leads to the provider, so applying the removal
        // later makes no call on it.
        if (index < GetEntryCount() && m_Entries[index].provider == provider)
            m_Entries[index].provider = nullptr;
    }
}

int32_t SceneRendererTable::GetStaticCount() const
{
    if (m_OcclusionData == nullptr || s_OcclusionProvider == nullptr)
        return 0;
    // Static entries fill the front of the table, one per occlusion object. The minimum keeps the
    // count inside the table: 100 objects over 80 entries give 80.
    return std::min(s_OcclusionProvider->GetObjectCount(m_OcclusionData), GetEntryCount());
}

void SceneRendererTable::SetPortalOpen(int portalIndex, bool open)
{
    if (s_OcclusionProvider != nullptr && m_OcclusionData != nullptr)
        s_OcclusionProvider->SetPortalOpen(m_OcclusionData, m_PortalState, portalIndex, open);
}

void SceneRendererTable::SettleMatrices(int32_t frame)
{
    for (SceneRendererEntry& entry : m_Entries)
    {
        // Equality picks the renderers whose last update was in exactly this frame. One that moved
        // in frame 1 and then rested is settled with frame 1 and not touched again for later
        // frames.
        if (entry.provider != nullptr && entry.provider->GetLastUpdateFrame() == frame)
            entry.provider->UpdatePreviousTransform();
    }
}

// List 0 must be the current static range and list 1 the dynamic one. Pointers and counts are
// compared, not contents, so lists taken before the entry array was reallocated or a count changed
// no longer match.
bool SceneRendererTable::HoldsRendererLists(const RendererList* renderers) const
{
    return renderers[0].entries == GetEntries() && renderers[0].count == GetStaticCount() && renderers[1].entries == GetDynamicEntries() &&
        renderers[1].count == GetDynamicCount();
}

void SceneRendererTable::OnCullingFinished(const VisibleList* visible)
{
    const int32_t staticCount = GetStaticCount();
    const int32_t count = GetEntryCount();
    // Every table hears every pass: one without entries has nothing to mark.
    if (visible != nullptr && count > 0 && visible == m_MarkedVisibleLists && m_VisibleStates != nullptr)
    {
        // Only the listed entries can be in the state that sends: the walk below visits them alone,
        // in the same order, with the same checks at the time of the visit. The states are taken
        // once: a second call in the pass finds them gone and walks the lists, which marks nothing
        // new and sends nothing twice.
        dynamic_array<uint8_t>& states = *m_VisibleStates;
        m_VisibleStates = nullptr;
        // Swapping avoids the copy, but it exchanges buffers between the owners, so both must have
        // the same size and memory label. Otherwise the states are copied, up to the shorter
        // length.
        if (states.size() == static_cast<size_t>(count) && states.get_memory_label() == m_Visibility.get_memory_label())
            m_Visibility.swap(states);
        else
            std::memcpy(m_Visibility.data(), states.data(), std::min(states.size(), static_cast<size_t>(count)));
        // A notified object may add or remove renderers. Under the lock these changes are queued,
        // so the collected indices keep naming the same entries.
        Lock(true);
        for (int32_t k = 0; k < m_NewlyVisibleCount; ++k)
            SendBecameVisibleIfNew(m_NewlyVisible[k]);
        Lock(false);
        return;
    }
    if (visible != nullptr && count > 0)
    {
        for (int32_t i = 0; i < visible[0].count; ++i)
        {
            const int32_t index = visible[0].indices[i];
            if (index >= 0 && index < count)
                m_Visibility[index] |= kVisibleThisFrame;
        }
        for (int32_t i = 0; i < visible[1].count; ++i)
        {
            // Dynamic indices count from the end of the static part: with 100 static entries,
            // dynamic index 3 is entry 103.
            const int32_t index = staticCount + visible[1].indices[i];
            if (index >= 0 && index < count)
                m_Visibility[index] |= kVisibleThisFrame;
        }
    }
    Lock(true);
    // Notifications may queue changes but never move entries while the lock is held. Sixteen states
    // at a time: most blocks hold no newly visible entry, and those that do are walked one by one.
    for (int32_t first = 0; first < count; first += kVisibilityBlockStates)
    {
        const int32_t end = std::min(count, first + kVisibilityBlockStates);
        // A short block at the end is not loaded, as that would read past the array. With 20
        // entries, 0 to 15 are tested together and 16 to 19 one by one.
        if (end - first == kVisibilityBlockStates && !HasState(LoadVisibilityBlock(m_Visibility.data() + first), kVisibleThisFrame))
            continue;
        for (int32_t i = first; i < end; ++i)
            SendBecameVisibleIfNew(i);
    }
    Lock(false);
}

void SceneRendererTable::SendBecameVisibleIfNew(int32_t index)
{
    // The state must be exactly this frame's bit. An entry also seen last frame carries last
    // frame's bit, and one already notified in this frame carries the sent bit, so neither is told
    // again. The removal bit is read at the visit because an earlier notification may have just
    // queued this entry.
    if (index < 0 || index >= GetEntryCount() || m_Visibility[index] != kVisibleThisFrame || m_Entries[index].provider == nullptr ||
        (m_Entries[index].lodGroupWord & kSceneRendererRemovalPending) != 0)
        return;
    m_Entries[index].provider->BecameVisible();
    m_Visibility[index] |= kBecameVisibleSent;
}

// Ends a frame for the visibility states. An entry seen once goes from this frame's bit to last
// frame's; if the next frame does not see it, the following call sends BecameInvisible and clears
// the state.
void SceneRendererTable::UpdateVisibilityStates()
{
    Lock(true);
    for (int32_t first = 0; first < GetEntryCount(); first += kVisibilityBlockStates)
    {
        // A block without an entry that went out of view takes every state's step at once: this
        // frame's bit doubled into last frame's, everything else dropped. Such blocks run on in a
        // loop of their own, with the table's size and states in locals: no call is made there,
        // and the byte stores would otherwise have them reloaded for every block.
        const int32_t count = GetEntryCount();
        uint8_t* states = m_Visibility.data();
        while (count - first >= kVisibilityBlockStates)
        {
            const __m128i block = LoadVisibilityBlock(states + first);
            // Exactly last frame's bit means seen then and not now, so this block needs a call and
            // goes to the loop below.
            if (HasState(block, kVisibleLastFrame))
                break;
            const __m128i seen = _mm_and_si128(block, _mm_set1_epi8(kVisibleThisFrame));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(states + first), _mm_add_epi8(seen, seen));
            first += kVisibilityBlockStates;
        }
        if (first >= count)
            break;
        for (int32_t i = first; i < GetEntryCount() && i < first + kVisibilityBlockStates; ++i)
        {
            // The reference stays valid across BecameInvisible because the lock keeps the arrays
            // from growing or shrinking.
            uint8_t& state = m_Visibility[i];
            if (state == kVisibleLastFrame && m_Entries[i].provider != nullptr && (m_Entries[i].lodGroupWord & kSceneRendererRemovalPending) == 0)
                m_Entries[i].provider->BecameInvisible();
            // The sent bit is dropped too. An entry that stays in view is still not announced
            // again, since last frame's bit then keeps its state from matching.
            state = (state & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
        }
    }
    Lock(false);
    // Has to follow the unlock, as it returns at once on a locked table. Locks nest by depth, so
    // under an outer lock the changes stay queued for a later call.
    ApplyPendingChanges();
}

// Works in three steps: additions without an old entry, then removals, then additions that had to
// wait for their old entry to go.
void SceneRendererTable::ApplyPendingChanges()
{
    if (IsLocked())
        return;
    // Re-evaluation may queue nothing (unlocked) but may add: work on a moved-out copy.
    dynamic_array<PendingAddition> additions(kMemDynamicArray);
    std::swap(additions, m_PendingAdditions);
    for (const PendingAddition& addition : additions)
    {
        if (addition.add == 1 && addition.renderer != nullptr)
            addition.renderer->ReevaluateSceneMembership();
    }
    if (!m_PendingRemovals.empty())
    {
        dynamic_array<int32_t> removals(kMemDynamicArray);
        std::swap(removals, m_PendingRemovals);
        // With removals 1 and 4 of five entries, going backwards drops 4 and then moves 3 into
        // place 1. Going forwards would move 4 into place 1 and then skip handle 4 as out of
        // range, leaving a removed entry in the table.
        std::sort(removals.begin(), removals.end());
        // From the back, so that moving the last entry never disturbs a removal still to come.
        for (size_t i = removals.size(); i-- > 0;)
        {
            const int32_t handle = removals[i];
            if (handle >= GetEntryCount())
                continue;
            RenderNodeProvider* provider = m_Entries[handle].provider;
            Renderer* renderer = provider != nullptr ? provider->GetRendererComponent() : nullptr;
            // Reset before the removal and only if the renderer still names this entry; afterwards
            // the same index may belong to the entry moved here.
            if (renderer != nullptr && renderer->GetSceneHandle() == handle)
                renderer->SetSceneHandle(-1);
            // A static entry remains as a hole and keeps this word, so the bit has to be cleared
            // by hand.
            m_Entries[handle].lodGroupWord &= ~kSceneRendererRemovalPending;
            RemoveRenderer(handle);
        }
    }
    for (const PendingAddition& addition : additions)
    {
        if (addition.add == 0 && addition.renderer != nullptr)
            addition.renderer->ReevaluateSceneMembership();
    }
}

void SceneRendererTable::ApplyPendingChangesAndRebuild()
{
    // Queued changes go first, so that the rebuild finds renderers under their settled handles.
    ApplyPendingChanges();
    if (m_RebuildNeeded)
    {
        m_RebuildNeeded = 0;
        RebuildStaticData();
    }
}

// Turns the table into a purely dynamic one. The argument merely records a wish for a rebuild,
// which ApplyPendingChangesAndRebuild carries out; RebuildStaticData passes false so that it does
// not request itself again.
void SceneRendererTable::InvalidateStaticData(bool requestRebuild)
{
    if (requestRebuild)
        m_RebuildNeeded = 1;
    if (m_PortalState != nullptr && s_OcclusionProvider != nullptr)
        s_OcclusionProvider->FreePortalState(m_PortalState);
    m_PortalState = nullptr;
    // Must be null before the holes are removed below: with occlusion data set, RemoveRenderer
    // would keep them in place.
    m_OcclusionData = nullptr;
    for (SceneRendererEntry& entry : m_Entries)
        entry.staticIndex = -1;
    if (s_OcclusionProvider != nullptr)
        s_OcclusionProvider->ResetPortalIndices();
    // Without occlusion data holes are removed like any entry.
    for (int32_t i = 0; i < GetEntryCount();)
    {
        // The index stays put after a removal, because place i now holds the former last entry, or
        // is still a hole if the last one was a hole too. From A, hole, B, hole the first step
        // drops the end, the second moves B to place 1, leaving A, B.
        if (m_Entries[i].provider == nullptr)
            RemoveRenderer(i);
        else
            ++i;
    }
}

void SceneRendererTable::SwapEntries(int32_t a, int32_t b)
{
    std::swap(m_Entries[a], m_Entries[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    // Both renderers changed places, so both stored handles have to follow, or later lookups would
    // reach the other's bounds.
    SetHandleOf(a);
    SetHandleOf(b);
}

// Arranges the table so that entry i stands for occlusion object i, with the dynamic entries
// behind. Objects without a usable renderer get a hole, so the indices in occlusion results fit
// without a translation table.
void SceneRendererTable::RebuildStaticData()
{
    InvalidateStaticData(false);
    SceneOcclusionProvider* occlusion = s_OcclusionProvider;
    // Without a provider, or under a lock that forbids moving entries, the table stays without a
    // static part.
    if (occlusion == nullptr || IsLocked())
        return;
    const void* data = occlusion->GetActiveOcclusionData();
    if (data == nullptr)
        return;

    const int32_t rendererCount = std::max(occlusion->GetRendererCount(data), 0);
    // Filled with 0, which below means that no id was gathered for the place. The ids of scenes
    // skipped in the loop therefore end as holes.
    dynamic_array<int32_t> ids(static_cast<size_t>(rendererCount), 0, kMemTempAlloc);
    const int sceneCount = occlusion->GetLoadedSceneCount(data);
    for (int scene = 0; scene < sceneCount; ++scene)
    {
        int32_t first = 0, count = 0;
        const int32_t* sceneIDs = nullptr;
        if (!occlusion->GetLoadedSceneRenderers(data, scene, first, sceneIDs, count) || sceneIDs == nullptr || first < 0)
            continue;
        // A scene record that claims more than the data holds is cut at the data's end.
        for (int32_t i = 0; i < count && first + i < rendererCount; ++i)
            ids[first + i] = sceneIDs[i];
    }

    const int objectCount = std::max(occlusion->GetObjectCount(data), 0);
    for (int i = 0; i < objectCount; ++i)
    {
        const int32_t t = occlusion->GetObjectUserValue(data, i);
        Renderer* renderer = nullptr;
        // Only values naming one of the gathered ids count; -1 and beyond are holes.
        if (t >= 0 && t < rendererCount && s_RendererLookup != nullptr && ids[t] != 0)
            renderer = s_RendererLookup(ids[t]);
        // A renderer that is not in the table has handle -1 and its object becomes a hole as well.
        const int32_t handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // A renderer named twice keeps its first static index; the second place becomes a hole.
        if (handle >= 0 && handle < GetEntryCount() && m_Entries[handle].staticIndex == -1)
        {
            m_Entries[handle].staticIndex = i;
            continue;
        }
        // Appended at the end for now and moved by the swaps below. With it each object index from
        // 0 up is held by exactly one entry, so every swap target lies inside the table.
        const int32_t hole = AppendEntry(nullptr, 0);
        m_Bounds[hole] = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_Entries[hole].staticIndex = i;
    }

    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        // Each swap puts one entry at its final place, so this ends within the entry count.
        while (m_Entries[i].staticIndex != -1 && m_Entries[i].staticIndex != i)
            SwapEntries(i, m_Entries[i].staticIndex);
    }
    // Set last, so that the static count stays 0 while entries are still being appended and
    // swapped.
    m_OcclusionData = data;
    m_PortalState = occlusion->CreatePortalState(data);
}
