// Gives the device layer's capability queries the fallback chains of the format table.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

// Gives the device layer a function that reads a format's fallback from the format table. A static
// registration object holds the callbacks that set and clear it. Format numbers cross unchanged,
// so both sides must count the same formats.
static_assert(kGraphicsFormatCount == static_cast<int>(kGfxFormatCount), "one graphics format numbering");

namespace
{
    GfxFormat TableFallback(GfxFormat format)
    {
        return GetGfxFormatDesc(format).fallbackFormat;
    }

    void InstallFallbackProvider(void*)
    {
        SetGraphicsFormatFallbackProvider(TableFallback);
    }

    void RemoveFallbackProvider(void*)
    {
        SetGraphicsFormatFallbackProvider(nullptr);
    }

    RegisterRuntimeInitializeAndCleanup s_FallbackRegistration(InstallFallbackProvider, RemoveFallbackProvider, 0);
}
