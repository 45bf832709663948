// Lens flares fade with the active scene's fog: the flare manager asks for the density here,
// installed by static registration so that the linked player always has it.
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

namespace
{
    float QueryFlareFogDensity()
    {
        const RenderSettings* settings = GetRenderSettings();
        return settings != nullptr && settings->m_Fog ? settings->m_FogDensity : 0.0f;
    }

    const bool s_FlareFogInstalled = (SetFlareFogDensityFunction(QueryFlareFogDensity), true);
}
