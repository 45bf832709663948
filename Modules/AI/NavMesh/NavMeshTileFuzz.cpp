// Fuzz entry for navigation tile blobs: the input is one blob. It is loaded into a tile mesh (a
// damaged one must be refused with its status, never read outside), queried and walked when it
// loads, and sent through both byte-order conversions and back.
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cmath>
#include <cstring>

namespace
{
    // Compares whole status words, not single bits, so success with a detail bit set, or a failure
    // carrying two details, is refused and the caller traps. For example 0x80000001 (failure,
    // wrong magic) passes, while 0x80000003 does not.
    bool IsLoadStatus(NavMeshStatus status)
    {
        switch (status)
        {
            case kNavMeshSuccess:
            case kNavMeshFailure:
            case kNavMeshFailure | kNavMeshWrongMagic:
            case kNavMeshFailure | kNavMeshWrongVersion:
            case kNavMeshFailure | kNavMeshOutOfMemory:
            case kNavMeshFailure | kNavMeshInvalidParam:
                return true;
            default:
                return false;
        }
    }

    // Keeps the bounds usable as query input, whatever floats the blob holds: NaN and infinities
    // become 0 and the rest stay within plus or minus 1e6, so later sums and differences remain
    // finite. The finite test has to come first, because fmin(1e6, NaN) returns 1e6 and would turn
    // a NaN into a far corner.
    Vector3f Clamped(const Vector3f& v)
    {
        Vector3f out;
        for (int a = 0; a < 3; ++a)
            out[a] = std::isfinite(v[a]) ? std::fmax(-1e6f, std::fmin(1e6f, v[a])) : 0.0f;
        return out;
    }

    // Runs the query calls over one loaded tile. Their geometric results are not compared with
    // anything; the calls only have to return without tripping the sanitizer. tileRef must come
    // from a successful LoadTile, since the tile and its header are dereferenced without a test.
    void Exercise(NavMesh& mesh, NavMeshPolyRef tileRef)
    {
        const NavMeshTile* tile = mesh.GetTileFromRef(tileRef);
        const NavMeshTileHeader& h = *tile->header;
        const Vector3f lo = Clamped(Vector3f(h.bmin[0], h.bmin[1], h.bmin[2]));
        const Vector3f hi = Clamped(Vector3f(h.bmax[0], h.bmax[1], h.bmax[2]));
        const Vector3f center = (lo + hi) * 0.5f;
        // Half the box size plus one unit per axis, so a flat tile still gets a box with volume.
        // fabs covers blobs whose minimum lies above their maximum: lo.x = 5 and hi.x = 1 give 2 +
        // 1 = 3.
        const Vector3f extents = Vector3f(std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z)) * 0.5f + Vector3f(1, 1, 1);

        NavMeshOffMeshLinkDesc desc{};
        desc.start = lo;
        desc.end = hi;
        desc.up = Vector3f(0, 1, 0);
        desc.costModifier = -1;
        desc.direction = kLinkDirectionBidirectional;
        desc.flags = 1;
        desc.agentTypeID = h.agentTypeID;
        // The first link keeps the zero width of the value-initialized desc, the second gets width
        // 2, so both forms are tried. Neither is removed here, so the second Exercise call runs on
        // a mesh that has already been given the first call's links.
        const NavMeshPolyRef pointLink = mesh.AddOffMeshLink(desc, 1.0f, 1.0f);
        desc.width = 2.0f;
        const NavMeshPolyRef wideLink = mesh.AddOffMeshLink(desc, 1.0f, 1.0f);

        NavMeshQuery query;
        if (!query.Init(&mesh, 128))
            return;
        NavMeshQueryFilter filter;
        filter.agentTypeID = h.agentTypeID;
        NavMeshPolyRef start = 0, end = 0;
        // Preset to the box corners so that both positions hold defined values even when no
        // polygon is found near them.
        Vector3f startPos = lo, endPos = hi;
        query.FindNearestPoly(lo, extents, filter, &start, &startPos);
        query.FindNearestPoly(hi, extents, filter, &end, &endPos);
        NavMeshPolyRef refs[64];
        int count = 0;
        query.QueryPolygons(center, extents, filter, &count, refs, 64);

        Vector3f out;
        float height;
        // At most 8 of the up to 64 polygons found are probed, which bounds the time spent on one
        // input.
        for (int i = 0; i < count && i < 8; ++i)
        {
            query.ProjectToPoly(refs[i], center, &out);
            query.SnapToPolySurface(&out, refs[i], center);
            query.SampleHeight(refs[i], center, &height);
            // Each boundary segment takes two points, hence 48 vectors for a limit of 24 segments.
            Vector3f segments[2 * 24];
            NavMeshPolyRef segmentRefs[24];
            int segmentCount = 0;
            query.GetPolyBoundarySegments(refs[i], filter, segments, segmentRefs, &segmentCount, 24);
        }
        // Reference 0 names nothing, and everything below starts from this polygon.
        if (start == 0)
            return;

        // With no end polygon the search runs from start to start, so the sliced search is still
        // entered.
        NavMeshStatus status = query.InitPathSearch(start, end != 0 ? end : start, startPos, endPos, filter);
        // Bounded to 64 updates with a budget of 8 each, 512 in total. A search still in progress
        // after that is finalized as it stands.
        for (int slice = 0; slice < 64 && NavMeshStatusInProgress(status); ++slice)
            status = query.UpdatePathSearch(8, nullptr);
        int pathCount = 0;
        NavMeshPolyRef path[64];
        // The corner calculation needs a path with at least one polygon, so it runs only when
        // finalizing and copying both succeed and leave a positive count.
        if (NavMeshStatusSucceeded(query.FinalizePathSearch(&pathCount)) && NavMeshStatusSucceeded(query.CopyPathSearchResult(path, &pathCount, 64)) && pathCount > 0)
        {
            Vector3f corners[16];
            uint8_t flags[16];
            NavMeshPolyRef cornerRefs[16];
            int cornerCount = 0;
            query.CalculateCorners(startPos, endPos, path, pathCount, corners, flags, cornerRefs, &cornerCount, 16);
        }

        NavMeshRaycastHit hit;
        NavMeshPolyRef visited[32];
        int visitedCount = 0;
        query.Raycast(start, startPos, endPos, filter, &hit, visited, &visitedCount, 32);
        query.SlideAlongSurface(start, startPos, endPos, filter, &out, visited, &visitedCount, 32);
        float distance;
        Vector3f normal;
        query.FindClosestEdge(start, startPos, filter, &distance, &out, &normal, nullptr);
        NavMeshPolyRef parents[32];
        query.CollectLocalPolys(start, startPos, 4.0f, filter, visited, parents, &visitedCount, 32);
        Vector3f left, right;
        query.GetPortal(start, pointLink, &left, &right);
        query.GetPortal(start, wideLink, &left, &right);
        mesh.GetOffMeshLinkPortal(start, wideLink, end, center, &left, &right);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // LoadTile takes the size as int32_t, so anything above 0x7FFFFFFF would turn negative in the
    // cast.
    if (size > 0x7FFFFFFF)
        return 0;
    // A copy of exactly the input's size, aligned as blobs are, so that the sanitizer sees any
    // read past its end.
    dynamic_array<uint8_t, 16> blob(kMemTempAlloc);
    blob.resize_uninitialized(size);
    // An empty input may come with a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (size != 0)
        std::memcpy(blob.data(), data, size);

    {
        // The inner scope destroys the mesh before the byte-order part, while the blob, declared
        // outside it, outlives the mesh.
        NavMesh mesh;
        NavMeshBuildSettings settings;
        const int plain = mesh.AddSurface(1, settings, Vector3f::zero, Quaternionf::identity());
        NavMeshPolyRef tileRef = 0;
        const NavMeshStatus status = mesh.LoadTile(blob.data(), int32_t(size), 0, plain, &tileRef);
        // A trap kills the process, which is how the fuzzer learns of a broken expectation that is
        // not a memory error.
        if (!IsLoadStatus(status))
            __builtin_trap();
        if (status == kNavMeshSuccess)
        {
            // The same blob once more, in a turned and moved surface beside it.
            const float s = std::sqrt(0.5f);
            // Two components of sqrt(0.5) have squares adding up to 1, so the rotation is of unit
            // length.
            const int placed = mesh.AddSurface(1, settings, Vector3f(3, 1, -2), Quaternionf(0, s, 0, s));
            NavMeshPolyRef placedRef = 0;
            // Bytes accepted once must be accepted again: the outcome may not depend on the
            // surface's placement or on the tile already loaded.
            if (mesh.LoadTile(blob.data(), int32_t(size), 0, placed, &placedRef) != kNavMeshSuccess)
                __builtin_trap();
            Exercise(mesh, tileRef);
            Exercise(mesh, placedRef);
            // Evaluated left to right: the first unload must succeed, and the second, with the now
            // stale reference, must not. The placed tile stays loaded, so the mesh destructor also
            // runs with a tile in it.
            if (mesh.UnloadTile(tileRef, plain, nullptr, nullptr) != kNavMeshSuccess || mesh.UnloadTile(tileRef, plain, nullptr, nullptr) == kNavMeshSuccess)
                __builtin_trap();
        }
    }

    // Out to the other byte order and back gives the same bytes.
    dynamic_array<uint8_t, 16> swapped(blob);
    // Done for refused blobs too, so both conversions must cope with damaged headers. The calls
    // are mirrored, data then header on the way out and header then data on the way back, so both
    // data passes see the header in its original byte order.
    NavMeshDataSwapEndian(swapped.data(), swapped.size());
    NavMeshHeaderSwapEndian(swapped.data(), swapped.size());
    NavMeshHeaderSwapEndian(swapped.data(), swapped.size());
    NavMeshDataSwapEndian(swapped.data(), swapped.size());
    if (size != 0 && std::memcmp(swapped.data(), blob.data(), size) != 0)
        __builtin_trap();
    return 0;
}
