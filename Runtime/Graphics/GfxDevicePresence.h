// Whether the main graphics device exists; the device layer sets it when it creates and destroys it.
#pragma once

bool HasGfxDevice();
void SetGfxDevicePresent(bool present);
