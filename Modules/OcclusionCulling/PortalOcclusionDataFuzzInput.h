// The portal occlusion data fuzzer's input: the bytes are baked data handed to the module's loader;
// data it accepts is queried from inside its first cell with a portal closed, in one and in six
// jobs, merged and used to cull boxes. Damaged data must give the warning, never a crash.
#pragma once

#include "Modules/OcclusionCulling/Kit/PortalKit.h"
#include "Modules/OcclusionCulling/PortalOcclusionCulling.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Tools/DataWriter/PortalOcclusionData.h"

#include <cstdint>
#include <string>
#include <vector>

// Turns a block of bytes into a run over the loader, the portal states and the cell queries, and
// builds the seeds that start that run. Bytes the loader refuses end the run at once. Accepted
// bytes are viewed a second time as kit data, and that view feeds the queries until the baked
// block is unloaded at the end. The seeds come from the writer, so they reach past the loader's
// first checks better than random bytes would.
struct PortalOcclusionDataFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

#include <algorithm>

// Gate 1 is shut and any other number is open. In the row-of-six seed this shuts the portal
// between cells 1 and 2.
inline bool PortalOcclusionFuzzGates(const void*, int32_t gate) { return gate != 1; }

inline void RunPortalOcclusionDataFuzzInput(const uint8_t* bytes, size_t size)
{
    PortalOcclusionCullingModule module;
    BakedOcclusionData* baked = module.LoadOcclusionData(bytes, size);
    if (baked == nullptr)
        return;
    const PortalKitData* data = PortalKitFromStoredBytes(reinterpret_cast<const uint8_t*>(baked));
    const int objects = module.GetObjectCount(baked);
    // The bound is inclusive, so the index just past the last object is asked for too: with 2
    // objects, i runs 0, 1, 2. The cap of 64 keeps a huge count from stalling the run.
    for (int i = 0; i <= objects && i < 64; ++i)
        module.GetObjectUserID(baked, i);
    if (OcclusionPortalStates* states = module.CreatePortalStates(baked, INT32_MAX))
        module.ReleasePortalStates(states);

    // A camera at the first cell's centre looking along +z, so that the flood has somewhere to go.
    Vector3f position(0, 0, 0);
    Matrix4x4f projection;
    projection.SetPerspective(90, 1.0f, 0.1f, 1000);
    Plane planes[kMaxCullingPlanes];
    ExtractFrustumPlanes(projection, planes);
    // At least one word and one slot, so the buffers have an element even when the data holds no
    // cells or objects.
    std::vector<uint32_t> bits(std::max<uint32_t>(PortalKitCellWords(PortalKitCellCount(data)), 1));
    std::vector<int32_t> found(size_t(std::max(objects, 1)));
    std::vector<uint8_t> scratch(kPortalKitScratchBytes);
    for (int cell = 0; cell < int(PortalKitCellCount(data)) && cell < 4; ++cell)
    {
        PortalKitQuery query = {};
        query.planes = planes;
        query.planeCount = 6;
        query.gates = PortalKitGates{PortalOcclusionFuzzGates, nullptr};
        query.scratch = scratch.data();
        query.scratchSize = scratch.size();
        query.position = position;
        // The single job and the six run one after another here, so they can share the bits, the
        // list and the scratch memory.
        for (int jobs : {1, 6})
        {
            for (int job = 0; job < jobs; ++job)
            {
                int32_t count = 0;
                PortalKitQueryPortals(data, query, bits.data(), job, jobs, found.data(), count);
                for (int32_t i = 0; i < count; ++i)
                    PortalKitObjectUserID(data, found[size_t(i)]);
                PortalKitBoxMeetsCells(data, bits.data(), AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
            }
        }
        // The next round's position: after cell 0, z is 10.5, which in the row-of-six seed lies
        // just inside cell 1 (10 to 20).
        position = Vector3f(0, 0, float(cell + 1) * 10.0f + 0.5f);
    }
    // The unload comes last because the kit data is a view of this same block.
    module.UnloadOcclusionData(baked);
}

inline std::vector<PortalOcclusionDataFuzzSeed> MakePortalOcclusionDataFuzzSeeds()
{
    std::vector<PortalOcclusionDataFuzzSeed> seeds;
    seeds.push_back({"two-rooms", WritePortalOcclusionData(MakeTwoRoomPortalScene(0))});
    seeds.push_back({"two-rooms-big-endian", WritePortalOcclusionData(MakeTwoRoomPortalScene(1), true)});
    seeds.push_back({"other-version", WritePortalOcclusionData(MakeTwoRoomPortalScene(0), false, 2)});
    PortalBakeScene row;
    for (int c = 0; c < 6; ++c)
        row.cells.push_back({{-5, -5, float(c * 10)}, {5, 5, float(c * 10 + 10)}});
    // Portal c straddles the wall between its two cells: for c = 0, z runs from 9.9 to 10.1 around
    // the wall at 10.
    for (int c = 0; c + 1 < 6; ++c)
        row.portals.push_back({{{-2, -2, c * 10 + 9.9f}, {2, 2, c * 10 + 10.1f}}, c, c + 1, c});
    // Object 3 spans z 15 to 19 and lists cells 1 and 2; object 11 lists cell 5 twice, because the
    // second cell is held at 5.
    for (int i = 0; i < 12; ++i)
        row.objects.push_back({{{-1, -1, float(i * 5)}, {1, 1, float(i * 5 + 4)}}, i, {i / 2, std::min(5, i / 2 + 1)}});
    seeds.push_back({"row-of-six", WritePortalOcclusionData(row)});
    seeds.push_back({"empty", WritePortalOcclusionData(PortalBakeScene())});
    return seeds;
}
