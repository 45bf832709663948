// The build settings record of one agent type: what a surface of the tile mesh was built with.
// For now the record and its defaults; its stored form and validation come with the navigation
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags;

    NavMeshBuildDebugSettings() : m_Flags(0) {}
};

struct NavMeshBuildSettings
{
    int32_t agentTypeID;
    float agentRadius;
    float agentHeight;
    float agentSlope;
    float agentClimb;
    float ledgeDropHeight;
    float maxJumpAcrossDistance;
    float minRegionArea;
    int32_t manualCellSize;
    float cellSize;
    int32_t manualTileSize;
    int32_t tileSize;
    int32_t accuratePlacement;
    NavMeshBuildDebugSettings debug;

    NavMeshBuildSettings()
    {
        // Whole-record clear first: the alignment bytes after the debug flags are stored too.
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        agentRadius = 0.5f;
        agentHeight = 2.0f;
        agentSlope = 45.0f;
        agentClimb = 0.4f;
        minRegionArea = 2.0f;
        cellSize = 1.0f / 6.0f;
        tileSize = 256;
    }
};

// The stored form is thirteen 4-byte values, the flags byte and three alignment bytes.
static_assert(sizeof(NavMeshBuildSettings) == 56, "stored as 56 bytes");
static_assert(offsetof(NavMeshBuildSettings, cellSize) == 36, "stored layout");
static_assert(offsetof(NavMeshBuildSettings, tileSize) == 44, "stored layout");
static_assert(offsetof(NavMeshBuildSettings, debug) == 52, "stored layout");
