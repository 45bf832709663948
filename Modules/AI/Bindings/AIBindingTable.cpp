// The six groups of the navigation module's internal calls in their registration order, and the
// native layouts of the records that cross as plain memory.
#include "Modules/AI/Bindings/AIBindings.h"

#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cstddef>

// Hands the module's internal calls to the scripting runtime and describes the records that cross
// as raw memory. RegisterAIBindings runs six registrars; each fetches its own file's table and
// passes it to RegisterGroup, which registers the entries one by one. GetAIBindingGroups gives out
// the same tables as data, each paired with its registrar's name, and registers nothing. The group
// order is written out separately for the two routes, so a new group has to be added to both at
// the same position. The layout table stands apart from this and is only read.
static_assert(sizeof(NavMeshHit) == 36, "crosses as a 36-byte record");
// Two 12-byte vectors and five four-byte fields make 24 + 20 = 44; a new or widened member stops
// the build here.
static_assert(sizeof(NavMeshLinkData) == 44, "crosses as a 44-byte record");
// Fourteen four-byte fields, 14 * 4 = 56, matching the fourteen entries listed for this record in
// kLayouts.
static_assert(sizeof(NavMeshBuildSettings) == 56, "crosses as the 56-byte settings");

namespace
{
void RegisterGroup(const AIBindingEntry* entries, int count)
{
    // A count of zero registers nothing.
    for (int i = 0; i < count; ++i)
        RegisterInternalCall(entries[i].name, entries[i].function);
}


// Pairs a native member with its managed field name. The offset follows the native struct by
// itself, but the name is plain text and often differs, as with cellSize and "m_VoxelSize", so a
// rename on the managed side must be repeated here.
#define KAVRI_FIELD(Type, member, name) {name, int(offsetof(Type, member))}
// Each row holds at most 15 fields, because the array has 16 slots and a null name must end it.
// The build settings, the longest row, use 14 plus the terminator.
const AIRecordLayout kLayouts[] = {
    {"NavMeshHit", int(sizeof(NavMeshHit)),
        {KAVRI_FIELD(NavMeshHit, position, "m_Position"), KAVRI_FIELD(NavMeshHit, normal, "m_Normal"), KAVRI_FIELD(NavMeshHit, distance, "m_Distance"),
            KAVRI_FIELD(NavMeshHit, mask, "m_Mask"), KAVRI_FIELD(NavMeshHit, hit, "m_Hit"), {nullptr, 0}}},
    {"NavMeshLinkData", int(sizeof(NavMeshLinkData)),
        {KAVRI_FIELD(NavMeshLinkData, startPosition, "m_StartPosition"), KAVRI_FIELD(NavMeshLinkData, endPosition, "m_EndPosition"),
            KAVRI_FIELD(NavMeshLinkData, costModifier, "m_CostModifier"), KAVRI_FIELD(NavMeshLinkData, bidirectional, "m_Bidirectional"),
            KAVRI_FIELD(NavMeshLinkData, width, "m_Width"), KAVRI_FIELD(NavMeshLinkData, area, "m_Area"),
            KAVRI_FIELD(NavMeshLinkData, agentTypeID, "m_AgentTypeID"), {nullptr, 0}}},
    {"OffMeshLinkData", int(sizeof(OffMeshLinkData)),
        {KAVRI_FIELD(OffMeshLinkData, valid, "m_Valid"), KAVRI_FIELD(OffMeshLinkData, activated, "m_Activated"),
            KAVRI_FIELD(OffMeshLinkData, ownerInstanceID, "m_InstanceID"), KAVRI_FIELD(OffMeshLinkData, linkType, "m_LinkType"),
            KAVRI_FIELD(OffMeshLinkData, startPosition, "m_StartPos"), KAVRI_FIELD(OffMeshLinkData, endPosition, "m_EndPos"), {nullptr, 0}}},
    {"NavMeshBuildSource", int(sizeof(NavMeshBuildSource)),
        {KAVRI_FIELD(NavMeshBuildSource, transform, "m_Transform"), KAVRI_FIELD(NavMeshBuildSource, size, "m_Size"),
            KAVRI_FIELD(NavMeshBuildSource, shape, "m_Shape"), KAVRI_FIELD(NavMeshBuildSource, area, "m_Area"),
            KAVRI_FIELD(NavMeshBuildSource, instanceID, "m_InstanceID"), KAVRI_FIELD(NavMeshBuildSource, componentID, "m_ComponentID"), {nullptr, 0}}},
    {"NavMeshBuildMarkup", int(sizeof(NavMeshBuildMarkup)),
        {KAVRI_FIELD(NavMeshBuildMarkup, overrideArea, "m_OverrideArea"), KAVRI_FIELD(NavMeshBuildMarkup, area, "m_Area"),
            KAVRI_FIELD(NavMeshBuildMarkup, ignoreFromBuild, "m_IgnoreFromBuild"), KAVRI_FIELD(NavMeshBuildMarkup, root, "m_InstanceID"), {nullptr, 0}}},
    {"NavMeshBuildSettings", int(sizeof(NavMeshBuildSettings)),
        {KAVRI_FIELD(NavMeshBuildSettings, agentTypeID, "m_AgentTypeID"), KAVRI_FIELD(NavMeshBuildSettings, agentRadius, "m_AgentRadius"),
            KAVRI_FIELD(NavMeshBuildSettings, agentHeight, "m_AgentHeight"), KAVRI_FIELD(NavMeshBuildSettings, agentSlope, "m_AgentSlope"),
            KAVRI_FIELD(NavMeshBuildSettings, agentClimb, "m_AgentClimb"), KAVRI_FIELD(NavMeshBuildSettings, ledgeDropHeight, "m_LedgeDropHeight"),
            KAVRI_FIELD(NavMeshBuildSettings, maxJumpAcrossDistance, "m_MaxJumpAcrossDistance"),
            KAVRI_FIELD(NavMeshBuildSettings, minRegionArea, "m_MinRegionArea"), KAVRI_FIELD(NavMeshBuildSettings, manualCellSize, "m_OverrideVoxelSize"),
            KAVRI_FIELD(NavMeshBuildSettings, cellSize, "m_VoxelSize"), KAVRI_FIELD(NavMeshBuildSettings, manualTileSize, "m_OverrideTileSize"),
            KAVRI_FIELD(NavMeshBuildSettings, tileSize, "m_TileSize"), KAVRI_FIELD(NavMeshBuildSettings, accuratePlacement, "m_AccuratePlacement"),
            KAVRI_FIELD(NavMeshBuildSettings, debug, "m_Debug"), {nullptr, 0}}},
};
#undef KAVRI_FIELD

// Builds the group array on the first call and returns the same static array afterwards, so the
// pointer stays valid for callers to keep.
const AIBindingGroup* Groups(int& count)
{
    static AIBindingGroup groups[6];
    static bool filled = false;
    if (!filled)
    {
        // Parallel to names below: index i must mean the same group in both arrays.
        const AIBindingEntry* (*tables[6])(int&) = {GetNavMeshPathBindingTable, GetNavMeshAgentBindingTable, GetNavMeshBindingTable,
            GetNavMeshBuilderBindingTable, GetOffMeshLinkBindingTable, GetNavMeshObstacleBindingTable};
        const char* names[6] = {"RegisterNavMeshPathBindings", "RegisterNavMeshAgentBindings", "RegisterNavMeshBindings",
            "RegisterNavMeshBuilderBindings", "RegisterOffMeshLinkBindings", "RegisterNavMeshObstacleBindings"};
        for (int i = 0; i < 6; ++i)
        {
            groups[i].registrar = names[i];
            // The table function returns the entries and writes their number straight into the
            // group's count.
            groups[i].entries = tables[i](groups[i].count);
        }
        filled = true;
    }
    // Set outside the first-call block, since each caller passes its own count.
    count = 6;
    return groups;
}
}

const AIBindingGroup* GetAIBindingGroups(int& count) { return Groups(count); }

// Each registrar walks its own group's table in order.
#define KAVRI_AI_REGISTRAR(Name, Table) \
    void Name() \
    { \
        int count = 0; \
        const AIBindingEntry* entries = Table(count); \
        RegisterGroup(entries, count); \
    }
// The function names made here are the same ones Groups lists as text; renaming one means changing
// both.
KAVRI_AI_REGISTRAR(RegisterNavMeshPathBindings, GetNavMeshPathBindingTable)
KAVRI_AI_REGISTRAR(RegisterNavMeshAgentBindings, GetNavMeshAgentBindingTable)
KAVRI_AI_REGISTRAR(RegisterNavMeshBindings, GetNavMeshBindingTable)
KAVRI_AI_REGISTRAR(RegisterNavMeshBuilderBindings, GetNavMeshBuilderBindingTable)
KAVRI_AI_REGISTRAR(RegisterOffMeshLinkBindings, GetOffMeshLinkBindingTable)
KAVRI_AI_REGISTRAR(RegisterNavMeshObstacleBindings, GetNavMeshObstacleBindingTable)
#undef KAVRI_AI_REGISTRAR

void RegisterAIBindings()
{
    // Path calls go first and obstacle calls last, the same order as the arrays in Groups.
    RegisterNavMeshPathBindings();
    RegisterNavMeshAgentBindings();
    RegisterNavMeshBindings();
    RegisterNavMeshBuilderBindings();
    RegisterOffMeshLinkBindings();
    RegisterNavMeshObstacleBindings();
}

const AIRecordLayout* GetAIRecordLayouts(int& count)
{
    // Counts records, six here, not fields; a reader walks a record's fields until the null name.
    count = int(sizeof(kLayouts) / sizeof(kLayouts[0]));
    return kLayouts;
}
