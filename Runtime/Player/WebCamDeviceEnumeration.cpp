// Hands the Video4Linux2 camera list and the Linux camera texture to the camera textures' portable
// layer while the runtime runs.
#include "Runtime/Player/LinuxWebCamTexture.h"
#include "Runtime/Textures/WebCamTexture.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
void EnumerateForTextures(dynamic_array<WebCamDeviceRecord>& out)
{
    dynamic_array<WebCamDeviceEntry> devices(kMemWebCam);
    GetWebCamDevices(devices, true);
    for (const WebCamDeviceEntry& device : devices)
        out.push_back(WebCamDeviceRecord{device.name, device.flags});
}

WebCamTexture* MakeLinuxTexture()
{
    return LinuxWebCamTexture::Make();
}

void Install(void*)
{
    SetWebCamPlatformEnumerator(EnumerateForTextures);
    SetWebCamPlatformFactory(MakeLinuxTexture);
}

void Remove(void*)
{
    SetWebCamPlatformEnumerator(nullptr);
    SetWebCamPlatformFactory(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_WebCamEnumeration(Install, Remove, 0);
}
