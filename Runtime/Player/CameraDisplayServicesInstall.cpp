// What cameras ask of the displays: the rendering size of a display other than the main one.
// Installed by static registration beside the other camera services.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Player/Displays.h"

namespace
{
bool DisplaySize(int32_t display, int32_t* width, int32_t* height)
{
    const DisplayRecord* record = GetDisplayRecord(display);
    if (record == nullptr)
        return false;
    *width = record->renderingWidth;
    *height = record->renderingHeight;
    return true;
}

const bool s_CameraDisplayServicesInstalled = (SetCameraDisplaySizeQuery(DisplaySize), true);
}
