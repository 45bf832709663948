// NavMeshBuildSettings: the validation's corrections and messages in check order (the cases
// follow the algorithm: a steep slope also trips the step-height check, and a tiny manual voxel
// also trips the agent-size check), and the 56-byte hash image.
#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Runtime/Math/AABB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> Messages(const dynamic_array<EngineString>& report)
    {
        std::vector<std::string> texts;
        for (const EngineString& text : report)
            texts.push_back(text.c_str());
        return texts;
    }

    const char kSmallRadius[] = "The agent radius you've set is really small, this can slow down the build.\nIf you intended to allow the agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake.";
}

TEST(NavMeshBuildSettings, ValidationCorrectsAndExplainsInCheckOrder)
{
    struct Case
    {
        const char* name;
        void (*change)(NavMeshBuildSettings&);
        float boundsExtentY;
        std::vector<std::string> messages;
        void (*check)(const NavMeshBuildSettings&);
    };
    const Case cases[] = {
        {"defaults", [](NavMeshBuildSettings&) {}, 1000.0f, {},
            [](const NavMeshBuildSettings& o) {
                EXPECT_FLOAT_EQ(1.0f / 6.0f, o.cellSize);
                EXPECT_EQ(256, o.tileSize);
            }},
        {"tiny automatic radius", [](NavMeshBuildSettings& s) { s.agentRadius = 0.01f; s.agentSlope = 89.0f; }, 100000.0f,
            {kSmallRadius, "The maximum slope should be set to less than 60.0 degrees to prevent NavMesh build artifacts on slopes."},
            [](const NavMeshBuildSettings& o) {
                EXPECT_FLOAT_EQ(0.05f, o.agentRadius);
                EXPECT_FLOAT_EQ(0.1f / 6.0f, o.cellSize);
            }},
        {"negative manual radius", [](NavMeshBuildSettings& s) { s.manualCellSize = 1; s.agentRadius = -1.0f; }, 1.0f,
            {"The agent radius must be larger than 0.",
                "The number of voxels per agent radius is too small. The agent may not avoid walls and ledges properly. Consider using a voxel size less than 0.0000 (2 voxels per agent radius)."},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(0.0f, o.agentRadius); }},
        {"steep slope", [](NavMeshBuildSettings& s) { s.agentSlope = 70.0f; }, 1.0f,
            {"The maximum slope should be set to less than 60.0 degrees to prevent NavMesh build artifacts on slopes.",
                "Step Height conflicts with Max Slope. This makes some slopes unwalkable.\nConsider decreasing Max Slope to < 51.340 degrees.\nOr, increase Step Height to > 0.833."},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(70.0f, o.agentSlope); }},
        {"negative slope and height", [](NavMeshBuildSettings& s) { s.agentSlope = -1.0f; s.agentHeight = 0.0f; s.agentClimb = 0.0f; }, 1.0f,
            {"The agent height must be larger than zero.", "The agent max slope must be larger than zero."},
            [](const NavMeshBuildSettings& o) {
                EXPECT_FLOAT_EQ(0.001f, o.agentHeight);
                EXPECT_EQ(0.0f, o.agentSlope);
            }},
        {"step equal to height", [](NavMeshBuildSettings& s) { s.agentClimb = 2.0f; }, 1.0f,
            {"Step height should be less than agent height.\nClamping step height to 2.0 internally when baking."},
            [](const NavMeshBuildSettings& o) {
                EXPECT_EQ(2.0f - 1.1920929e-07f, o.agentClimb);
                EXPECT_LT(o.agentClimb, 2.0f);
            }},
        {"manual tile 15", [](NavMeshBuildSettings& s) { s.manualTileSize = 1; s.tileSize = 15; }, 1.0f, {"Tile size must be in range 16 - 1024."},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(16, o.tileSize); }},
        {"manual tile 1025", [](NavMeshBuildSettings& s) { s.manualTileSize = 1; s.tileSize = 1025; }, 1.0f, {"Tile size must be in range 16 - 1024."},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(1024, o.tileSize); }},
        {"manual tile 16", [](NavMeshBuildSettings& s) { s.manualTileSize = 1; s.tileSize = 16; }, 1.0f, {},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(16, o.tileSize); }},
        {"manual tile 1024", [](NavMeshBuildSettings& s) { s.manualTileSize = 1; s.tileSize = 1024; }, 1.0f, {},
            [](const NavMeshBuildSettings& o) { EXPECT_EQ(1024, o.tileSize); }},
        {"automatic tile", [](NavMeshBuildSettings& s) { s.tileSize = 3; }, 1.0f, {}, [](const NavMeshBuildSettings& o) { EXPECT_EQ(256, o.tileSize); }},
        {"tiny manual voxel", [](NavMeshBuildSettings& s) { s.manualCellSize = 1; s.cellSize = 0.005f; }, 1.0f,
            {"The voxel size must be larger than 0.0100.",
                "The number of voxels per agent height is too high. This will reduce the accuracy of the navmesh. Consider using voxel size of at least 0.0160.",
                "The number of voxels per agent radius is too high. It can cause excessive build times. Consider using voxel size closer to 0.0625 (8 voxels per radius).",
                "The NavMesh may not be generated properly as the ratio between Agent size and voxel size is large. Try setting voxel size to larger than 0.019."},
            [](const NavMeshBuildSettings& o) { EXPECT_FLOAT_EQ(0.01f, o.cellSize); }},
        {"tall scene", [](NavMeshBuildSettings&) {}, 10000.0f,
            {"The NavMesh may not be generated properly as the vertical dimension of your Scene is too large. Try limiting the vertical size to less than 5461.0."},
            [](const NavMeshBuildSettings&) {}},
        {"NaN radius fires nothing", [](NavMeshBuildSettings& s) { s.manualCellSize = 1; s.agentRadius = NAN; }, 1.0f, {},
            [](const NavMeshBuildSettings& o) { EXPECT_TRUE(std::isnan(o.agentRadius)); }},
    };
    for (const Case& c : cases)
    {
        NavMeshBuildSettings requested;
        c.change(requested);
        const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, c.boundsExtentY, 1));
        NavMeshBuildSettings out;
        dynamic_array<EngineString> report(kMemTempAlloc);
        ValidateNavMeshBuildSettings(out, &report, requested, bounds);
        EXPECT_EQ(c.messages, Messages(report)) << c.name;
        c.check(out);
        // Without a report the corrections are the same.
        NavMeshBuildSettings silent;
        ValidateNavMeshBuildSettings(silent, nullptr, requested, bounds);
        EXPECT_EQ(0, std::memcmp(&out, &silent, sizeof(out))) << c.name;
        // The fields validation never touches stay as requested.
        EXPECT_EQ(requested.minRegionArea, out.minRegionArea) << c.name;
        EXPECT_EQ(requested.manualCellSize, out.manualCellSize) << c.name;
    }
}

TEST(NavMeshBuildSettings, HashImageIsTheFieldsAndZeroPaddingNeverTheStructsBytes)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 7;
    settings.debug.m_Flags = 3;
    // Garbage in the record's padding must not reach the image.
    reinterpret_cast<uint8_t*>(&settings)[53] = 0xAB;
    reinterpret_cast<uint8_t*>(&settings)[55] = 0xCD;
    uint8_t image[56];
    NavMeshBuildSettingsImage(settings, image);
    int32_t id;
    float radius, cell;
    int32_t tile;
    std::memcpy(&id, image, 4);
    std::memcpy(&radius, image + 4, 4);
    std::memcpy(&cell, image + 36, 4);
    std::memcpy(&tile, image + 44, 4);
    EXPECT_EQ(7, id);
    EXPECT_EQ(0.5f, radius);
    EXPECT_EQ(1.0f / 6.0f, cell);
    EXPECT_EQ(256, tile);
    EXPECT_EQ(3, image[52]);
    EXPECT_EQ(0, image[53]);
    EXPECT_EQ(0, image[54]);
    EXPECT_EQ(0, image[55]);
}
