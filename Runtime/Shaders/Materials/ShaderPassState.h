// ShaderPassState: the global keywords and global shader values a pass is applied against, and
// the one global instance holding the current global shader state.
#pragma once

#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

struct ShaderPassState
{
    explicit ShaderPassState(MemLabel label) : globalValues(label) {}
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;

    // Snapshots for render loops, command buffers and variant collections.
    void CopyFrom(const ShaderPassState& source);

    uint32_t leadingWord = 0;
    ShaderKeywordSet keywords;
    PropertySheet globalValues;
    uint8_t flagByte = 1;
};

// Created when the engine initialises graphics and destroyed at engine cleanup.
void CreateGlobalShaderPassState();
void DestroyGlobalShaderPassState();
// Null before creation and after destruction.
ShaderPassState* GetGlobalShaderPassState();
