// Validation of the build settings: every correction is applied whether or not a report is asked
// for; the messages follow the checks in their order. Single precision throughout, as the build.
#include "Modules/AI/Data/NavMeshBuildSettings.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>

namespace
{
    const float kPi = 3.14159265358979323846f;

    void Report(dynamic_array<EngineString>* report, const EngineString& message)
    {
        if (report != nullptr)
            report->push_back(message);
    }

    // Whole voxel counts as the checks compare them: NaN gives no count (its check does not fire),
    // values beyond the integer range saturate instead of overflowing.
    bool CeilToInt(float value, int& out)
    {
        if (std::isnan(value))
            return false;
        const float c = std::ceil(value);
        out = c >= 2147483520.0f ? 2147483647 : (c <= -2147483520.0f ? -2147483647 : int(c));
        return true;
    }
}

void ValidateNavMeshBuildSettings(NavMeshBuildSettings& out, dynamic_array<EngineString>* report, const NavMeshBuildSettings& requested,
    const AABB& bounds)
{
    const NavMeshBuildSettings& s = requested;
    out = requested;
    const bool manualCell = s.manualCellSize != 0;

    bool radiusRaised = false;
    if (manualCell)
    {
        if (s.agentRadius < 0.0f)
        {
            out.agentRadius = 0.0f;
            Report(report, EngineString("The agent radius must be larger than 0."));
        }
    }
    else if (s.agentRadius < 0.05f)
    {
        out.agentRadius = 0.05f;
        radiusRaised = true;
        Report(report, EngineString("The agent radius you've set is really small, this can slow down the build.\n"
                                    "If you intended to allow the agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake."));
    }

    if (s.agentHeight < 0.001f)
    {
        out.agentHeight = 0.001f;
        Report(report, EngineString("The agent height must be larger than zero."));
    }

    if (s.agentSlope < 0.0f)
    {
        out.agentSlope = 0.0f;
        Report(report, EngineString("The agent max slope must be larger than zero."));
    }
    else if (s.agentSlope > 60.0f && report != nullptr)
        Report(report, Format("The maximum slope should be set to less than %.1f degrees to prevent NavMesh build artifacts on slopes.", double(60.0f)));

    if (s.agentClimb >= out.agentHeight)
    {
        out.agentClimb = out.agentHeight - 1.1920929e-07f;
        if (report != nullptr)
            Report(report, Format("Step height should be less than agent height.\nClamping step height to %.1f internally when baking.", double(out.agentHeight)));
    }

    if (manualCell)
    {
        if (s.cellSize < 0.01f)
        {
            out.cellSize = 0.01f;
            if (report != nullptr)
                Report(report, Format("The voxel size must be larger than %.4f.", double(0.01f)));
        }
        const float perHeight = std::floor(out.agentHeight / (out.cellSize * 0.5f));
        if (perHeight > 250.0f && report != nullptr)
            Report(report, Format("The number of voxels per agent height is too high. This will reduce the accuracy of the navmesh. Consider using voxel size of at least %.4f.",
                               double((out.agentHeight / 250.0f) * 2.0f)));
        const float perRadius = out.agentRadius / out.cellSize;
        if (perRadius < 1.0f)
        {
            if (report != nullptr)
                Report(report, Format("The number of voxels per agent radius is too small. The agent may not avoid walls and ledges properly. Consider using a voxel size less than %.4f (2 voxels per agent radius).",
                                   double(0.5f * out.agentRadius)));
        }
        else if (perRadius > 8.0f && report != nullptr)
            Report(report, Format("The number of voxels per agent radius is too high. It can cause excessive build times. Consider using voxel size closer to %.4f (8 voxels per radius).",
                               double(0.125f * out.agentRadius)));
    }
    else
        out.cellSize = (2.0f * out.agentRadius) / 6.0f;

    if (s.manualTileSize != 0)
    {
        if (s.tileSize <= 15 || s.tileSize > 1024)
        {
            out.tileSize = s.tileSize <= 15 ? 16 : 1024;
            if (report != nullptr)
                Report(report, Format("Tile size must be in range %d - %d.", 16, 1024));
        }
    }
    else
        out.tileSize = 256;

    if (!manualCell && radiusRaised)
        return;

    const float c = out.cellSize;
    const float h = c * 0.5f;
    int climbVoxels = 0, slopeVoxels = 0;
    const bool counted = CeilToInt(out.agentClimb / h, climbVoxels) && CeilToInt(std::tan(out.agentSlope / 180.0f * kPi) * c * 2.0f / h, slopeVoxels);
    if (counted && climbVoxels < slopeVoxels && report != nullptr)
        Report(report, Format("Step Height conflicts with Max Slope. This makes some slopes unwalkable.\nConsider decreasing Max Slope to < %.3f degrees.\nOr, increase Step Height to > %.3f.",
                           double(std::atan(float(climbVoxels) * h / (2.0f * c)) / kPi * 180.0f), double(float(slopeVoxels - 1) * h)));

    int voxels = 0;
    if (CeilToInt((out.agentHeight + out.agentClimb) / h, voxels) && voxels > 255 && report != nullptr)
        Report(report, Format("The NavMesh may not be generated properly as the ratio between Agent size and voxel size is large. Try setting voxel size to larger than %.3f.",
                           double(((s.agentHeight + s.agentClimb) / 255.0f) * 2.0f)));

    if (CeilToInt(2.0f * bounds.GetExtent().y / h, voxels) && voxels > 65534 && report != nullptr)
        Report(report, Format("The NavMesh may not be generated properly as the vertical dimension of your Scene is too large. Try limiting the vertical size to less than %.1f.",
                           double(std::floor(h * 65535.0f))));
}

void NavMeshBuildSettingsImage(const NavMeshBuildSettings& settings, uint8_t (&image)[56])
{
    std::memset(image, 0, sizeof(image));
    const int32_t ints[] = {settings.agentTypeID, settings.manualCellSize, settings.manualTileSize, settings.tileSize, settings.accuratePlacement};
    const float floats[] = {settings.agentRadius, settings.agentHeight, settings.agentSlope, settings.agentClimb, settings.ledgeDropHeight,
        settings.maxJumpAcrossDistance, settings.minRegionArea, settings.cellSize};
    // Field by field in declared order.
    uint8_t* at = image;
    auto put = [&at](const void* value) { std::memcpy(at, value, 4); at += 4; };
    put(&ints[0]);
    for (int i = 0; i < 7; ++i)
        put(&floats[i]);
    put(&ints[1]);
    put(&floats[7]);
    put(&ints[2]);
    put(&ints[3]);
    put(&ints[4]);
    *at = settings.debug.m_Flags;
}
