// ShaderPassContext: what applying a shader pass carries besides the pass itself: the keyword set
// variants are chosen for, the global property sheet values fall back to, and the flag that
// command buffers and blits set while they draw.
#pragma once

#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

struct ShaderPassContext
{
    ShaderPassContext() : properties(kMemShader) {}
    ShaderPassContext(const ShaderPassContext&) = delete;
    ShaderPassContext& operator=(const ShaderPassContext&) = delete;

    // Snapshots for render loops, command buffers and variant collections.
    void CopyFrom(const ShaderPassContext& source)
    {
        if (&source == this)
            return;
        word = source.word;
        keywords = source.keywords;
        properties.CopyFrom(source.properties);
        overrideByte = source.overrideByte;
    }

    uint32_t word = 0;
    // Global and per-draw keywords.
    ShaderKeywordSet keywords;
    // The global sheet: values the local sheet of a draw lacks.
    PropertySheet properties;
    // Set while command buffers, blits or a built-in pass (the clear quad's) draw: the pass then
    // applies its own stencil state instead of only the reference.
    uint8_t overrideByte = 0;
};
// The material layer's name for the same record.
typedef ShaderPassContext ShaderPassState;

// The process-wide context: its sheet supplies the values of every pass's key-0 device states and
// receives the textures grab passes fill.
ShaderPassContext& GetDefaultPassContext();
