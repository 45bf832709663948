// Test support: the input form of the wind zone stored-form fuzzer and its seeds: byte 0 bit 0
// the type-tree read (a tree blob follows), bit 1 big-endian data; the rest is the data.
#pragma once

#include "Modules/Wind/WindZone.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct WindZoneFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Reads one input, computes the zone's wind on a few boxes and writes it back; aborts on a
// broken invariant (a stored value changed by the round trip).
inline void RunWindZoneFuzzInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const bool typeTree = (data[0] & 1) != 0;
    const bool bigEndian = (data[0] & 2) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    if (typeTree && !tree.ReadBlob(cursor, end, bigEndian))
        return;
    if (cursor == end || (!typeTree && bigEndian))
        return;
    const std::vector<uint8_t> bytes(cursor, end);
    WindZone* zone = KAVRI_NEW(WindZone, kMemBaseObject)(kMemBaseObject);
    if (typeTree)
        ReadWithTypeTree(*zone, tree, bytes, bigEndian ? kSwapEndianOption : 0u);
    else
        ReadWithStreamTransfer(*zone, bytes);
    for (float t : {0.0f, 1.0f, 1000.0f})
        (void)zone->ComputeWindForce(AABB(Vector3f(t, 0, 1), Vector3f(1, 2, 3)), t);
    Vector4f direction;
    (void)zone->GetWindDirection(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), direction);
    WindZone* again = KAVRI_NEW(WindZone, kMemBaseObject)(kMemBaseObject);
    ReadWithStreamTransfer(*again, WriteWithStreamTransfer(*zone));
    const float a = again->GetRadius(), b = zone->GetRadius();
    if (again->GetMode() != zone->GetMode() || (a != b && !(std::isnan(a) && std::isnan(b))))
        abort();
    KAVRI_DELETE(again, kMemBaseObject);
    KAVRI_DELETE(zone, kMemBaseObject);
}

inline std::vector<WindZoneFuzzSeed> MakeWindZoneFuzzSeeds()
{
    std::vector<WindZoneFuzzSeed> seeds;
    WindZone* zone = KAVRI_NEW(WindZone, kMemBaseObject)(kMemBaseObject);
    zone->SetMode(kWindZoneSpherical);
    zone->SetRadius(7.5f);
    zone->SetWindPulseMagnitude(2.0f);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*zone);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*zone, tree, 0);
    auto add = [&](const std::string& name, uint8_t flags, bool withTree, const std::vector<uint8_t>& body) {
        WindZoneFuzzSeed seed{name, {flags}};
        if (withTree)
        {
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            tree.WriteBlob(blob, (flags & 2) != 0);
            seed.bytes.insert(seed.bytes.end(), blob.begin(), blob.end());
        }
        seed.bytes.insert(seed.bytes.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    add("zone-stream", 0, false, bytes);
    add("zone-typetree", 1, true, bytes);
    add("zone-typetree-be", 3, true, WriteWithStreamTransfer(*zone, kSwapEndianOption));
    KAVRI_DELETE(zone, kMemBaseObject);
    return seeds;
}
