// The scene culling driver and its renderer callback jobs.
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"

#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <emmintrin.h>
#include <new>

// One collection per pass: the rows, the wanted entries of each culling range and the per-type
// flags. The culling jobs fill a range's list from the survivors they just tested, so no jobs
// of its own run after the culling; the lists are put together on this thread once it ends.
struct alignas(16) VisibleRendererCollection
{
    struct Row
    {
        const SceneRendererEntry* entries;
        int32_t entryCount;
        // Entry indices, in visible-list order within each range.
        dynamic_array<int32_t> wanted[kMaxSceneCullingRanges];
    };
    Row rows[kRendererListCount];
    // When lists 0 and 1 are the culled table's own, a byte per table entry holding the table's
    // states as the pass began, where each range adds its survivors' visible bit (else null); the
    // table's static and whole counts.
    uint8_t* visibleMarks;
    int32_t staticCount;
    int32_t entryCount;
    // Per range of lists 0 and 1, the table entries whose state the cull makes exactly
    // kVisibleThisFrame, ascending.
    dynamic_array<int32_t> newlyVisible[2][kMaxSceneCullingRanges];
    // The entries the ranges wrote, and whether a survivor lay outside its range (a custom
    // filter's doing): the states stand for the whole table only with every entry written once
    // and none astray.
    std::atomic<int32_t> writtenStates;
    std::atomic<uint8_t> strayMarks;
    uint8_t perTypeFlags[kRendererTypeSlotCount];
    // Whether any type has callbacks: without, only the will-render bit of an entry decides and
    // its provider need not be read.
    uint8_t anyPerType;
};

namespace
{
    SceneLightCuller* s_LightCuller = nullptr;

    bool IsWanted(const VisibleRendererCollection& data, const SceneRendererEntry& entry)
    {
        if (entry.provider == nullptr)
            return false;
        if ((entry.lodGroupWord & kSceneRendererWillRenderObject) != 0)
            return true;
        if (data.anyPerType == 0)
            return false;
        const uint8_t type = entry.provider->GetRendererType();
        return type < kRendererTypeSlotCount && data.perTypeFlags[type] != 0;
    }

    // A range's wanted entries, written through a pointer and sized once at the end: the lists of
    // neighbouring ranges share cache lines, and their size words are not written for each entry.
    // The list gets room for the whole range at its first entry, so a range that wants none
    // allocates nothing.
    class WantedWriter
    {
    public:
        WantedWriter(dynamic_array<int32_t>& out, int32_t rangeCount) : m_Out(out), m_RangeCount(rangeCount), m_Count(out.size()) {}
        ~WantedWriter()
        {
            if (m_Out.capacity() != 0)
                m_Out.resize_uninitialized(m_Count);
        }
        void Append(int32_t index)
        {
            if (m_Out.capacity() < m_Count + static_cast<size_t>(m_RangeCount))
                m_Out.reserve(m_Count + static_cast<size_t>(m_RangeCount));
            m_Out.data()[m_Count++] = index;
        }

    private:
        dynamic_array<int32_t>& m_Out;
        int32_t m_RangeCount;
        size_t m_Count;
    };

    // From the culling job of the range: each range writes only its own list.
    void CollectWantedInRange(void* userData, int listIndex, int rangeIndex, const VisibleList& survivors)
    {
        VisibleRendererCollection& data = *static_cast<VisibleRendererCollection*>(userData);
        if (listIndex < 0 || listIndex >= kRendererListCount || rangeIndex < 0 || rangeIndex >= kMaxSceneCullingRanges)
            return;
        VisibleRendererCollection::Row& row = data.rows[listIndex];
        WantedWriter out(row.wanted[rangeIndex], survivors.count);
        for (int32_t k = 0; k < survivors.count; ++k)
        {
            const int32_t index = survivors.indices[k];
            if (index >= 0 && index < row.entryCount && IsWanted(data, row.entries[index]))
                out.Append(index);
        }
    }

    // From the culling job of the range, after CollectWantedInRange: the table's after-cull states
    // of the range's entries, as the table would make them (list 1 lies behind the static entries),
    // and those that become newly visible. Ranges hold distinct entries, so each byte has one
    // writer and one reader.
    void WriteStatesOfRange(void* userData, int listIndex, int rangeIndex, int start, int end, const VisibleList& survivors)
    {
        VisibleRendererCollection& data = *static_cast<VisibleRendererCollection*>(userData);
        if (data.visibleMarks == nullptr || listIndex < 0 || listIndex >= 2 || rangeIndex < 0 || rangeIndex >= kMaxSceneCullingRanges)
            return;
        const int32_t offset = listIndex == 0 ? 0 : data.staticCount;
        const int32_t first = std::clamp(offset + start, 0, data.entryCount);
        const int32_t last = std::clamp(offset + end, first, data.entryCount);
        uint8_t* states = data.visibleMarks;
        for (int32_t k = 0; k < survivors.count; ++k)
        {
            const int32_t mark = offset + survivors.indices[k];
            if (mark >= first && mark < last)
                states[mark] |= kVisibleThisFrame;
            else if (mark >= 0 && mark < data.entryCount)
                data.strayMarks.store(1, std::memory_order_relaxed);
        }
        dynamic_array<int32_t>& newlyVisible = data.newlyVisible[listIndex][rangeIndex];
        const __m128i sending = _mm_set1_epi8(static_cast<char>(kVisibleThisFrame));
        int32_t i = first;
        for (; i + 16 <= last; i += 16)
        {
            uint32_t mask = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states + i)), sending)));
            for (; mask != 0; mask &= mask - 1)
                newlyVisible.push_back(i + __builtin_ctz(mask));
        }
        for (; i < last; ++i)
        {
            if (states[i] == kVisibleThisFrame)
                newlyVisible.push_back(i);
        }
        data.writtenStates.fetch_add(last - first, std::memory_order_relaxed);
    }

    void ReportTableChanged() { ReportLogEntry(kCullingTableChangedMessage, 0, __FILE__, __LINE__, kLogModeAssert); }
}

void SetSceneLightCuller(SceneLightCuller* culler) { s_LightCuller = culler; }
SceneLightCuller* GetSceneLightCuller() { return s_LightCuller; }

SceneCullingResults::SceneCullingResults()
    : output{}
    , willRender(kMemTempJobAlloc)
    , newlyVisible(kMemTempJobAlloc)
    , statesWritten(false)
    , lightCullingFlags{0, 0}
    , lightOutput(nullptr)
    , collection(nullptr)
    , whileCulling(nullptr)
    , whileCullingUserData(nullptr)
{
    for (dynamic_array<RenderNodeProvider*>& list : perType)
        list.set_memory_label(kMemTempJobAlloc);
    for (dynamic_array<int32_t>& storage : visibleStorage)
        storage.set_memory_label(kMemTempJobAlloc);
    visibleMarks.set_memory_label(kMemTempJobAlloc);
}

void FillSceneRendererNodeLists(SceneCullingParameters& parameters, const SceneRendererTable& table)
{
    parameters.renderers[0] = RendererList{table.GetBounds(), table.GetEntries(), table.GetStaticCount()};
    parameters.renderers[1] = RendererList{table.GetDynamicBounds(), table.GetDynamicEntries(), table.GetDynamicCount()};
}

void PrepareVisibleRendererCollection(const SceneCullingParameters& parameters, SceneCullingResults& results)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(VisibleRendererCollection), 16);
    VisibleRendererCollection* data = new (memory) VisibleRendererCollection();
    for (int r = 0; r < kRendererListCount; ++r)
    {
        VisibleRendererCollection::Row& row = data->rows[r];
        row.entries = parameters.renderers[r].entries;
        row.entryCount = parameters.renderers[r].count;
        for (dynamic_array<int32_t>& out : row.wanted)
            out.set_memory_label(kMemTempJobAlloc);
    }
    for (dynamic_array<int32_t>* lists : data->newlyVisible)
        for (int range = 0; range < kMaxSceneCullingRanges; ++range)
            lists[range].set_memory_label(kMemTempJobAlloc);
    // The callback lists change on this thread only, so they are read here rather than in the jobs.
    const EngineEventCallbacks& events = GetEngineEventCallbacks();
    data->anyPerType = 0;
    for (int t = 0; t < kRendererTypeSlotCount; ++t)
    {
        data->perTypeFlags[t] = events.rendererCulling[t].GetCount() != 0 ? 1 : 0;
        data->anyPerType |= data->perTypeFlags[t];
    }
    data->visibleMarks = nullptr;
    data->staticCount = 0;
    data->entryCount = 0;
    data->writtenStates.store(0, std::memory_order_relaxed);
    data->strayMarks.store(0, std::memory_order_relaxed);
    results.collection = data;
    results.output.culledRange = CollectWantedInRange;
    results.output.culledSpan = nullptr;
    results.output.culledRangeUserData = data;
}

void FinishVisibleRendererCollection(SceneCullingResults& results)
{
    VisibleRendererCollection* data = results.collection;
    if (data == nullptr)
        return;
    results.collection = nullptr;
    results.output.culledRange = nullptr;
    results.output.culledSpan = nullptr;
    results.output.culledRangeUserData = nullptr;
    results.newlyVisible.clear();
    results.statesWritten = data->visibleMarks != nullptr && data->strayMarks.load(std::memory_order_relaxed) == 0 &&
        data->writtenStates.load(std::memory_order_relaxed) == data->entryCount;
    if (results.statesWritten)
    {
        size_t total = 0;
        for (const dynamic_array<int32_t>* lists : data->newlyVisible)
            for (int range = 0; range < kMaxSceneCullingRanges; ++range)
                total += lists[range].size();
        results.newlyVisible.resize_uninitialized(total);
        int32_t* out = results.newlyVisible.data();
        for (const dynamic_array<int32_t>* lists : data->newlyVisible)
            for (int range = 0; range < kMaxSceneCullingRanges; ++range)
                out = std::copy(lists[range].begin(), lists[range].end(), out);
    }
    for (const VisibleRendererCollection::Row& row : data->rows)
    {
        for (const dynamic_array<int32_t>& wanted : row.wanted)
        {
            for (int32_t index : wanted)
            {
                const SceneRendererEntry& entry = row.entries[index];
                if ((entry.lodGroupWord & kSceneRendererWillRenderObject) != 0)
                    results.willRender.push_back(entry.provider);
                const uint8_t type = entry.provider->GetRendererType();
                if (type < kRendererTypeSlotCount && data->perTypeFlags[type] != 0)
                    results.perType[type].push_back(entry.provider);
            }
        }
    }
    data->~VisibleRendererCollection();
    KAVRI_FREE(kMemTempJobAlloc, data);
}

void SendWillRenderObject(const dynamic_array<RenderNodeProvider*>& providers)
{
    SceneRendererTable* table = GetSceneRendererTable();
    if (table != nullptr)
        table->Lock(true);
    for (RenderNodeProvider* provider : providers)
    {
        Renderer* renderer = provider != nullptr ? provider->GetRendererComponent() : nullptr;
        if (renderer != nullptr)
            renderer->SendMessage(kWillRenderObjectMessage, nullptr);
    }
    if (table != nullptr)
        table->Lock(false);
}

namespace
{
    void CullLights(const SceneCullingParameters& parameters, SceneCullingResults& results)
    {
        const bool extraLights = GetEngineEventCallbacks().lightCulling.GetCount() != 0;
        if (s_LightCuller == nullptr || (!extraLights && s_LightCuller->GetLightCount() == 0))
        {
            results.lightCullingFlags[0] = results.lightCullingFlags[1] = 0;
            return;
        }
        s_LightCuller->CullLights(parameters, results);
    }
}

void FillIdentityVisibleListAndCullLights(const SceneCullingParameters& parameters, bool lightCulling, SceneCullingResults& results)
{
    const int32_t count = parameters.renderers[3].count;
    dynamic_array<int32_t>& storage = results.visibleStorage[3];
    storage.resize_uninitialized(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        storage[i] = i;
    results.output.visible[3] = VisibleList{storage.data(), count > 0 ? count : 0, 0};
    if (lightCulling)
        CullLights(parameters, results);
}

void CullScene(const SceneCullingParameters& parameters, void* cameraParameters, void* cameraSection, bool lightCulling, SceneCullingResults& results)
{
    SceneRendererTable* table = GetSceneRendererTable();
    // The jobs read the table's entries until step 6: nothing may move them meanwhile.
    const int32_t entryCount = table != nullptr ? table->GetEntryCount() : 0;
    if (table != nullptr)
        table->Lock(true);

    // Results may be reused from pass to pass: the lists start empty, the storage stays.
    results.willRender.clear();
    for (dynamic_array<RenderNodeProvider*>& list : results.perType)
        list.clear();
    for (int i = 0; i < kRendererListCount; ++i)
    {
        const int32_t count = parameters.renderers[i].count;
        results.visibleStorage[i].resize_uninitialized(static_cast<size_t>(count > 0 ? count : 0));
        results.output.visible[i] = VisibleList{results.visibleStorage[i].data(), 0, 0};
    }

    // 1, 2. The culling tests; each culling range also picks out its visible renderers somebody
    // asked about.
    JobFence occlusionFence;
    if (results.output.occlusionEnabled != 0)
        ScheduleOcclusionQueryJobs(occlusionFence, parameters, results.output);
    PrepareVisibleRendererCollection(parameters, results);
    // The table's after-cull states are made by the ranges that find the visible entries, off this
    // thread, into a copy of its states in the results' own bytes: the table's states are neither
    // written nor read by the jobs, so a faulty step that grows the table meanwhile harms nothing.
    const bool jobMarks = table != nullptr && entryCount > 0 && table->HoldsRendererLists(parameters.renderers);
    if (jobMarks)
    {
        // In the table's own label, so that the table can take the marked states as they are.
        if (results.visibleMarks.get_memory_label() != table->GetVisibilityStatesLabel())
        {
            results.visibleMarks.clear_dealloc();
            results.visibleMarks.set_memory_label(table->GetVisibilityStatesLabel());
        }
        results.visibleMarks.resize_uninitialized(static_cast<size_t>(entryCount));
        std::memcpy(results.visibleMarks.data(), table->GetVisibilityStates(), static_cast<size_t>(entryCount));
        results.collection->visibleMarks = results.visibleMarks.data();
        results.collection->staticCount = table->GetStaticCount();
        results.collection->entryCount = entryCount;
        results.output.culledSpan = WriteStatesOfRange;
    }
    JobFenceList cullingFences;
    ScheduleSceneCullingJobs(cullingFences, occlusionFence, parameters, results.output);
    results.sceneCullingFence = cullingFences.GetFence();
    if (results.whileCulling != nullptr)
        results.whileCulling(results.whileCullingUserData);
    // 3. Lights; extra light providers read the collected lists.
    if (lightCulling)
    {
        if (GetEngineEventCallbacks().lightCulling.GetCount() != 0)
        {
            WaitForJobFence(cullingFences.GetFence());
            FinishVisibleRendererCollection(results);
        }
        CullLights(parameters, results);
    }
    // 4, 6. The collection ends before the after-cull list: scripts answering "OnBecameVisible"
    // may refresh entry fields (layer, shadow mode) that it reads.
    WaitForJobFence(cullingFences.GetFence());
    ClearJobFence(results.sceneCullingFence);
    FinishVisibleRendererCollection(results);
    if (lightCulling && s_LightCuller != nullptr && results.lightCullingFlags[0] != 0)
        s_LightCuller->WaitForRendererReads(results);
    const bool tableChanged = table != nullptr && (!table->IsLocked() || table->GetEntryCount() != entryCount);
    if (tableChanged)
        ReportTableChanged();
    // 5. The after-cull list (the table's became-visible step among it), still under the lock.
    // A table that changed meanwhile marks its lists itself, at its entries' present places.
    if (jobMarks && !tableChanged && results.statesWritten)
        table->SetVisibleStates(results.output.visible, &results.visibleMarks, results.newlyVisible.data(), static_cast<int32_t>(results.newlyVisible.size()));
    GetEngineEventCallbacks().sceneCulling.Invoke(static_cast<void*>(results.output.visible), static_cast<void*>(const_cast<RendererList*>(parameters.renderers)));
    if (table != nullptr)
    {
        table->SetVisibleStates(nullptr, nullptr, nullptr, 0);
        table->Lock(false);
    }

    // 7, 8. Scripts may move objects in "OnWillRenderObject".
    SendWillRenderObject(results.willRender);
    RendererUpdateRegistry* registry = GetRendererUpdateRegistry();
    if (registry != nullptr && table != nullptr)
        registry->UpdateAllRenderers(*table);

    // 9.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    for (int t = 0; t < kRendererTypeSlotCount; ++t)
    {
        dynamic_array<RenderNodeProvider*>& list = results.perType[t];
        if (list.empty())
            continue;
        events.rendererCulling[t].Invoke(static_cast<void*>(list.data()), reinterpret_cast<void*>(static_cast<uintptr_t>(list.size())), cameraParameters, cameraSection);
    }
}

RenderNodeExtractionContext* ScheduleRenderNodeExtractionFromCullResults(RenderNodeQueue& queue, const SceneCullingParameters& parameters,
    const SceneCullingResults& results, uint32_t flags)
{
    return ScheduleRenderNodeExtraction(queue, parameters.renderers, results.output.visible, parameters.lodData, flags, nullptr);
}

bool ExtractRenderNodeQueue(const SceneCullingParameters& parameters, const SceneCullingResults& results, uint32_t flags, RenderNodeQueue& queue)
{
    return FinishRenderNodeExtraction(ScheduleRenderNodeExtractionFromCullResults(queue, parameters, results, flags));
}
