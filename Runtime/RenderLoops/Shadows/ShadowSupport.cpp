#include "Runtime/RenderLoops/Shadows/ShadowSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"

bool HasScreenSpaceShadowSupport()
{
    // Every device of this player renders into textures; depth sampling and comparison remain.
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasNativeDepthTexture && caps.hasNativeShadowMap;
}

bool AreShadowsEnabled(bool requireDistance)
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    if (!HasScreenSpaceShadowSupport() || settings == nullptr || settings->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || settings->GetCurrent().shadowDistance > 0.0f;
}
