// The process-wide camera registry.
#include "Runtime/Camera/CameraRegistry.h"

CameraRegistry& GetCameraRegistry()
{
    static CameraRegistry s_Registry;
    return s_Registry;
}
