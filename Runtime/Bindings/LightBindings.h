// The internal calls of KavriEngine.Light. So far the two that read and write the current quality
// level's pixel light count (the light component itself is not bound yet).
#pragma once

#include <cstdint>

// The registrar of the core table's Light group (installed by static registration).
void RegisterLightBindings();

int32_t Light_get_pixelLightCount();
void Light_set_pixelLightCount(int32_t value);
