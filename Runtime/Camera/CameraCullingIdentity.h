// The camera's part of the record that a query of renderer objects receives when the camera is
// cleaned up: whoever asks fills the first word, the camera the rest.
#pragma once

#include <cstdint>

struct CameraCullingIdentity
{
    // Left to the caller.
    int32_t callerValue;
    uint32_t cullingMask;
    int32_t cameraInstanceID;
    // Never set by a camera.
    uint8_t flag;
};
