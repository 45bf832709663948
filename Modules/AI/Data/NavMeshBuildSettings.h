// The build settings record of one agent type: what a surface of the tile mesh was built with,
// its defaults, its stored form, and the validation that turns requested settings into usable ones.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct AABB;

struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags;

    NavMeshBuildDebugSettings() : m_Flags(0) {}

    static const char* GetTypeString() { return "NavMeshBuildDebugSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Align();
    }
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

    static const char* GetTypeString() { return "NavMeshBuildSettings"; }
    // Version 2: thirteen 4-byte values, the debug flags and three alignment bytes. A field the
    // stored data lacks keeps its value.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
        transfer.Transfer(agentHeight, "agentHeight");
        transfer.Transfer(agentSlope, "agentSlope");
        transfer.Transfer(agentClimb, "agentClimb");
        transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
        transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
        transfer.Transfer(minRegionArea, "minRegionArea");
        transfer.Transfer(manualCellSize, "manualCellSize");
        transfer.Transfer(cellSize, "cellSize");
        transfer.Transfer(manualTileSize, "manualTileSize");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(accuratePlacement, "accuratePlacement");
        transfer.Transfer(debug, "debug");
    }
};

// The stored form is thirteen 4-byte values, the flags byte and three alignment bytes.
static_assert(sizeof(NavMeshBuildSettings) == 56, "stored as 56 bytes");
static_assert(offsetof(NavMeshBuildSettings, cellSize) == 36, "stored layout");
static_assert(offsetof(NavMeshBuildSettings, tileSize) == 44, "stored layout");
static_assert(offsetof(NavMeshBuildSettings, debug) == 52, "stored layout");

// The settings a build uses for the requested ones; each correction and doubtful value appends
// one message to report when it is given (null: no text is built). Only bounds' extent y is read.
void ValidateNavMeshBuildSettings(NavMeshBuildSettings& out, dynamic_array<EngineString>* report, const NavMeshBuildSettings& requested,
    const AABB& bounds);

// The 56-byte image the tile hash reads: the thirteen values, the flags byte and three zero
// bytes, never the record's padding.
void NavMeshBuildSettingsImage(const NavMeshBuildSettings& settings, uint8_t (&image)[56]);
