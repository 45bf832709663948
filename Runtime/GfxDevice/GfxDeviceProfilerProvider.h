// The profiler's GPU timing over the calling thread's device, installed while a device is
// registered.
#pragma once

// SetGfxDevice installs it with a device and removes it without one.
void InstallGfxDeviceProfilerProvider(bool deviceRegistered);
