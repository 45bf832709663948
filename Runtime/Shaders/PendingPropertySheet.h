// PendingPropertySheet: a property sheet filled per draw batch together with entries whose value
// bytes are already in the sheet but whose names and descriptions are not yet in its sections;
// one merge puts them all in place, so later sections move once instead of once per entry.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

struct PendingPropertyEntry
{
    int32_t kind;
    int32_t name;
    uint32_t description;
};

struct PendingPropertySheet
{
    explicit PendingPropertySheet(MemLabel label) : sheet(label), pending(label) {}

    PropertySheet sheet;
    dynamic_array<PendingPropertyEntry> pending;

    // Appends the value bytes of a float, vector or matrix entry (count elements) and notes the
    // entry; false for any other kind or a count outside 1..1023.
    bool AddPending(PropertyKind kind, int32_t name, const float* values, int count);
    bool IsPending(int32_t name, PropertyKind kind) const;
    // Every pending entry goes to the end of its section in the order noted; values and hashes
    // are untouched.
    void FlushPending();
};
