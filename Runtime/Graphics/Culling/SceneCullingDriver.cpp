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
#include <new>

namespace
{
    SceneLightCuller* s_LightCuller = nullptr;

    // One job data block per pass: the rows, the per-range outputs and the per-type flags. The
    // sub-jobs are one batch of slots, as many per non-empty row as the split can give ranges; each
    // slot works out its row's split from the culled count itself and does nothing past the row's
    // range count, so the batch follows the culling directly, with no planning job in between.
    struct alignas(16) RendererCallbackJobData
    {
        struct Row
        {
            const VisibleList* visible;
            const SceneRendererEntry* entries;
            int32_t entryCount;
            dynamic_array<int32_t> outputs[kMaxCallbackJobRanges];
        };
        Row rows[kRendererListCount];
        uint8_t perTypeFlags[kRendererTypeSlotCount];
        // Whether any type has callbacks: without, only the will-render bit of an entry decides and
        // its provider need not be read.
        uint8_t anyPerType;
        SceneCullingResults* results;
        int32_t rowCount;
        // The rows with renderers, in order, and the slots each has.
        int32_t slotRows[kRendererListCount];
        int32_t slotRowCount;
        int32_t slotsPerRow;
    };

    bool IsWanted(const RendererCallbackJobData& data, const SceneRendererEntry& entry)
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

    // A row's ranges over its culled visible list: every slot of the row computes the same split.
    int SplitVisibleRow(const RendererCallbackJobData& data, int32_t count, BlockRange* ranges)
    {
        if (count <= 0)
            return 0;
        const int rangeCount = SplitIntoJobRanges(ranges, count, kMinimumIndicesPerCallbackJob);
        return rangeCount > data.slotsPerRow ? SplitIntoFixedJobRanges(ranges, count, data.slotsPerRow) : rangeCount;
    }

    void RangeJob(void* userData, unsigned slot)
    {
        RendererCallbackJobData& data = *static_cast<RendererCallbackJobData*>(userData);
        RendererCallbackJobData::Row& row = data.rows[data.slotRows[slot / static_cast<unsigned>(data.slotsPerRow)]];
        const int range = static_cast<int>(slot % static_cast<unsigned>(data.slotsPerRow));
        BlockRange ranges[kMaxCallbackJobRanges];
        if (range >= SplitVisibleRow(data, row.visible->count, ranges))
            return;
        const BlockRange& block = ranges[range];
        dynamic_array<int32_t>& out = row.outputs[range];
        for (int32_t p = block.startIndex; p < block.startIndex + block.rangeSize; ++p)
        {
            const int32_t index = row.visible->indices[p];
            if (index >= 0 && index < row.entryCount && IsWanted(data, row.entries[index]))
            {
                // Room for the whole range at the first wanted one: no growth after it, and no
                // allocation for a range that wants none.
                if (out.capacity() == 0)
                    out.reserve(static_cast<size_t>(block.rangeSize));
                out.push_back(p);
            }
        }
    }

    // After every range: the lists in visible-list order (the ranges ascend with the slot, and a
    // slot past its row's ranges left its output empty), then the job data goes.
    void CombineJob(void* userData)
    {
        RendererCallbackJobData* data = static_cast<RendererCallbackJobData*>(userData);
        SceneCullingResults& results = *data->results;
        for (int r = 0; r < data->rowCount; ++r)
        {
            RendererCallbackJobData::Row& row = data->rows[r];
            for (int j = 0; j < data->slotsPerRow; ++j)
            {
                for (int32_t p : row.outputs[j])
                {
                    const SceneRendererEntry& entry = row.entries[row.visible->indices[p]];
                    if ((entry.lodGroupWord & kSceneRendererWillRenderObject) != 0)
                        results.willRender.push_back(entry.provider);
                    const uint8_t type = entry.provider->GetRendererType();
                    if (type < kRendererTypeSlotCount && data->perTypeFlags[type] != 0)
                        results.perType[type].push_back(entry.provider);
                }
            }
        }
        data->~RendererCallbackJobData();
        KAVRI_FREE(kMemTempJobAlloc, data);
    }

    void ReportTableChanged() { ReportLogEntry(kCullingTableChangedMessage, 0, __FILE__, __LINE__, kLogModeAssert); }
}

void SetSceneLightCuller(SceneLightCuller* culler) { s_LightCuller = culler; }
SceneLightCuller* GetSceneLightCuller() { return s_LightCuller; }

SceneCullingResults::SceneCullingResults()
    : output{}
    , willRender(kMemTempJobAlloc)
    , lightCullingFlags{0, 0}
    , lightOutput(nullptr)
{
    for (dynamic_array<RenderNodeProvider*>& list : perType)
        list.set_memory_label(kMemTempJobAlloc);
    for (dynamic_array<int32_t>& storage : visibleStorage)
        storage.set_memory_label(kMemTempJobAlloc);
}

void FillSceneRendererNodeLists(SceneCullingParameters& parameters, const SceneRendererTable& table)
{
    parameters.renderers[0] = RendererList{table.GetBounds(), table.GetEntries(), table.GetStaticCount()};
    parameters.renderers[1] = RendererList{table.GetDynamicBounds(), table.GetDynamicEntries(), table.GetDynamicCount()};
}

void ScheduleVisibleRendererCollection(const SceneCullingParameters& parameters, SceneCullingResults& results)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RendererCallbackJobData), 16);
    RendererCallbackJobData* data = new (memory) RendererCallbackJobData();
    data->results = &results;
    data->rowCount = kRendererListCount;
    data->slotRowCount = 0;
    for (int r = 0; r < kRendererListCount; ++r)
    {
        RendererCallbackJobData::Row& row = data->rows[r];
        row.visible = &results.output.visible[r];
        row.entries = parameters.renderers[r].entries;
        row.entryCount = parameters.renderers[r].count;
        for (dynamic_array<int32_t>& out : row.outputs)
            out.set_memory_label(kMemTempJobAlloc);
        // A list without renderers has nothing visible that could be wanted.
        if (row.entryCount > 0)
            data->slotRows[data->slotRowCount++] = r;
    }
    // With no renderers at all one idle slot still runs the batch, whose combine step frees the data.
    if (data->slotRowCount == 0)
        data->slotRows[data->slotRowCount++] = 0;
    // The most ranges the split gives a list of any length with these workers.
    data->slotsPerRow = std::clamp(CalculateJobCountNoMinimum(1 << 24, 1), 1, kMaxCallbackJobRanges);
    // The callback lists change on this thread only, so they are read here rather than in the jobs.
    const EngineEventCallbacks& events = GetEngineEventCallbacks();
    data->anyPerType = 0;
    for (int t = 0; t < kRendererTypeSlotCount; ++t)
    {
        data->perTypeFlags[t] = events.rendererCulling[t].GetCount() != 0 ? 1 : 0;
        data->anyPerType |= data->perTypeFlags[t];
    }
    ScheduleJobBatchWithDependency(results.rendererCallbackFence, RangeJob, data, data->slotRowCount * data->slotsPerRow, &results.sceneCullingFence, CombineJob);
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

    // 1. The culling tests.
    JobFence occlusionFence;
    if (results.output.occlusionEnabled != 0)
        ScheduleOcclusionQueryJobs(occlusionFence, parameters, results.output);
    JobFenceList cullingFences;
    ScheduleSceneCullingJobs(cullingFences, occlusionFence, parameters, results.output);
    results.sceneCullingFence = cullingFences.GetFence();
    // 2. The renderers somebody asked about.
    ScheduleVisibleRendererCollection(parameters, results);
    // 3. Lights; extra light providers read the collected lists.
    if (lightCulling)
    {
        if (GetEngineEventCallbacks().lightCulling.GetCount() != 0)
            WaitForJobFence(results.rendererCallbackFence);
        CullLights(parameters, results);
    }
    // 4, 6. The callback jobs are waited for before the after-cull list: scripts answering
    // "OnBecameVisible" may refresh entry fields (layer, shadow mode) that those jobs read.
    WaitForJobFence(cullingFences.GetFence());
    ClearJobFence(results.sceneCullingFence);
    WaitForJobFence(results.rendererCallbackFence);
    if (lightCulling && s_LightCuller != nullptr && results.lightCullingFlags[0] != 0)
        s_LightCuller->WaitForRendererReads(results);
    if (table != nullptr && (!table->IsLocked() || table->GetEntryCount() != entryCount))
        ReportTableChanged();
    // 5. The after-cull list (the table's became-visible step among it), still under the lock.
    GetEngineEventCallbacks().sceneCulling.Invoke(static_cast<void*>(results.output.visible), static_cast<void*>(const_cast<RendererList*>(parameters.renderers)));
    if (table != nullptr)
        table->Lock(false);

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
