// The drawing orders of the render loops: the entries of the depth-pass and replacement-pass job
// lists with their orders and sort jobs, and the deferred order of render objects.
#pragma once

#include <cstdint>

class Shader;
struct RenderNode;
struct RenderObjectData;

inline constexpr uint32_t kDefaultRenderSortingWord = 0x80008000u;
// The sorting-group word with no group: the upper 20 bits all ones.
inline constexpr int32_t kNoSortingGroupWord = int32_t(0xFFFFF000u);

struct DepthPassEntry
{
    uint64_t passKey;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
};

struct ReplacementPassEntry
{
    uint64_t passKey;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
    uint32_t sortingWord = kDefaultRenderSortingWord;
    int32_t sortingGroupWord = kNoSortingGroupWord;
    uint16_t secondarySortValue;
};

// Pass key, then material index.
bool DepthPassEntryLess(const DepthPassEntry& a, const DepthPassEntry& b);
// Sorting word (unsigned), pass key, then the secondary sort value descending.
bool ReplacementPassEntryLess(const ReplacementPassEntry& a, const ReplacementPassEntry& b);

void SortDepthPassEntries(DepthPassEntry* first, DepthPassEntry* last, int budget);
void SortReplacementPassEntries(ReplacementPassEntry* first, ReplacementPassEntry* last, int budget);

// A sort job's record (TempJobAlloc); the job sorts with budget = count and frees the record.
template<typename Entry>
struct RenderEntrySortJobData
{
    Entry* first;
    Entry* end;
    int32_t count;
};
void DepthPassEntrySortJob(void* userData);
void ReplacementPassEntrySortJob(void* userData);

struct DeferredSortContext
{
    uint8_t frontToBack;
    const RenderNode* nodes;
};
bool CompareDeferredRenderObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b);
