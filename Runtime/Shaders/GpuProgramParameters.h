// GpuProgramParameters: what a GPU program stage needs of its parameter description when the
// device prepares the stage's values: writing them from two property sources into one byte buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class GpuProgram;
class PropertySheet;

class GpuProgramParameters
{
public:
    virtual ~GpuProgramParameters() {}
    // Appends the stage's values, looked up in the sheet and then the second source.
    virtual void PrepareValues(const PropertySheet* properties, const void* secondSource, dynamic_array<uint8_t>& buffer) const = 0;
};

// One shader stage of a pass: its program and the parameters that program reads.
struct GpuProgramStageEntry
{
    GpuProgram* program;
    const GpuProgramParameters* parameters;
};

inline constexpr int kShaderStageEntryCount = 6;
