// The order ribbon trails connect particles in: the groups of one sub-emitter source tag from the
// highest tag down, inside a group from the oldest particle to the youngest.
#pragma once

#include <cstdint>

struct TrailOrderRecord
{
    uint32_t index;
    // agePercent / invStartLifetime (age in seconds x 100), as its bit pattern.
    uint32_t key;
    // The particle's source tag when ribbons split by sub-emitter source, else 0.
    uint32_t tag;
};
static_assert(sizeof(TrailOrderRecord) == 12, "three words");

// Whether a comes before b: a greater tag, or an equal tag and a greater key (unsigned compares).
inline bool TrailOrderBefore(const TrailOrderRecord& a, const TrailOrderRecord& b)
{
    return a.tag != b.tag ? a.tag > b.tag : a.key > b.key;
}

// Sorts the records in place with the engine's introsort (insertion sort below 32 records, heap
// sort once the depth budget is spent); equal records keep no particular order.
void SortTrailParticles(TrailOrderRecord* first, TrailOrderRecord* end, int32_t budget);
