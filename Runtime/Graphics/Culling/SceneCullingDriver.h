// CullScene: one scene culling pass for a camera or a scripted cull. The camera's culling jobs fill
// the five visible lists, each range also picking out its visible renderers somebody must be told about; then,
// on the main thread, the after-cull list, "OnWillRenderObject" under the table's lock, a second
// renderer update and the per-type lists, in that order.
#pragma once

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobFence.h"

#include <cstdint>

class RenderNodeQueue;
class SceneRendererTable;
struct LightCullingOutput;
struct RenderNodeExtractionContext;

inline constexpr const char kCullingTableChangedMessage[] = "The scene renderer table changed while culling jobs read it";

struct SceneCullingResults
{
    SceneCullingResults();

    JobFence sceneCullingFence;
    // The visible lists of the five node lists; their indices live in visibleStorage.
    SceneCullingOutput output;
    // Providers whose game objects receive "OnWillRenderObject", in visible-list order.
    dynamic_array<RenderNodeProvider*> willRender;
    // Per renderer type, the visible providers of types whose culling list has callbacks.
    dynamic_array<RenderNodeProvider*> perType[kRendererTypeSlotCount];
    dynamic_array<int32_t> visibleStorage[kRendererListCount];
    // One byte per table entry: the culling jobs' after-cull states for the table's after-cull step,
    // and the entries they make newly visible, ascending; statesWritten when both cover the table.
    // The table takes the states by exchanging buffers, so they are kept in the table's label and,
    // after the step, hold the table's former states.
    dynamic_array<uint8_t> visibleMarks;
    dynamic_array<int32_t> newlyVisible;
    bool statesWritten;
    // Set when light culling ran.
    uint8_t lightCullingFlags[2];
    // Where the installed light culler writes the visible lights; null culls none.
    LightCullingOutput* lightOutput;
    // Between PrepareVisibleRendererCollection and FinishVisibleRendererCollection.
    struct VisibleRendererCollection* collection;
    // Called once on this thread while the culling jobs run, before the light step: set-up that the
    // later steps read and the jobs do not, done in the jobs' time rather than ahead of them.
    void (*whileCulling)(void* userData);
    void* whileCullingUserData;
};

// Culls the lights of a pass; the visible-light culling installs it (Runtime/Camera/Culling/VisibleLights.h).
class SceneLightCuller
{
public:
    virtual ~SceneLightCuller() {}
    virtual int GetLightCount() = 0;
    virtual void CullLights(const SceneCullingParameters& parameters, SceneCullingResults& results) = 0;
    // Waits for the light step's jobs that read the renderer lists (shadow casters): the table
    // may change once the pass ends.
    virtual void WaitForRendererReads(SceneCullingResults& results) {}
};
void SetSceneLightCuller(SceneLightCuller* culler);
// The installed light step (the camera module installs one at start-up), for a caller that puts it back.
SceneLightCuller* GetSceneLightCuller();

// Node lists 0 and 1 from the table's static and dynamic entries.
void FillSceneRendererNodeLists(SceneCullingParameters& parameters, const SceneRendererTable& table);

// cameraParameters and cameraSection are handed to the per-type lists unchanged.
// lightCulling: also cull lights. Returns when every result is delivered.
void CullScene(const SceneCullingParameters& parameters, void* cameraParameters, void* cameraSection, bool lightCulling, SceneCullingResults& results);

// The will-render and per-type lists: prepared before the culling jobs are scheduled (each range
// job collects its own survivors), finished on this thread once they are done.
void PrepareVisibleRendererCollection(const SceneCullingParameters& parameters, SceneCullingResults& results);
void FinishVisibleRendererCollection(SceneCullingResults& results);
// With the table locked: "OnWillRenderObject" to each provider's renderer.
void SendWillRenderObject(const dynamic_array<RenderNodeProvider*>& providers);
// Makes every node of list 3 (the camera's intermediate renderers) visible, then culls lights.
void FillIdentityVisibleListAndCullLights(const SceneCullingParameters& parameters, bool lightCulling, SceneCullingResults& results);

// Render-node extraction from a finished cull: the renderer tables and LOD data of its parameters,
// the visible lists of its results, no job batch; null when nothing is visible. The results'
// index storage must outlive the extraction.
RenderNodeExtractionContext* ScheduleRenderNodeExtractionFromCullResults(RenderNodeQueue& queue, const SceneCullingParameters& parameters,
    const SceneCullingResults& results, uint32_t flags);
// The same, finished at once: whether the queue's node count changed.
bool ExtractRenderNodeQueue(const SceneCullingParameters& parameters, const SceneCullingResults& results, uint32_t flags, RenderNodeQueue& queue);
