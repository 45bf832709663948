// The engine's runtime initialise/cleanup registrations as a fixed table, in registration order:
// each row's order number fixes when its global state is created and torn down.
#pragma once

#include <cstddef>
#include <cstdint>

struct RuntimeRegistrationRow
{
    int32_t position;
    int32_t order;
    const char* name;
    const char* subsystem;
    // The registration exists in this build (the others wait for their subsystems).
    bool presentInBuild;
};

const RuntimeRegistrationRow* GetRuntimeRegistrationRows();
size_t GetRuntimeRegistrationRowCount();
// Null outside 1..126.
const RuntimeRegistrationRow* GetRuntimeRegistrationRow(int position);
