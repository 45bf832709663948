// ShaderPassContext: what applying a shader pass carries besides the pass itself.
#pragma once

#include <cstdint>

struct ShaderPassContext
{
    // Set while a built-in pass (the clear quad's) is applied.
    uint8_t overrideByte = 0;
};
