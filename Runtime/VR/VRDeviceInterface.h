// VRDeviceInterface: what the active VR device offers the graphics device. The device itself is
// the module interface reached through GetVRDevice (Runtime/Objects/ModuleInterfaces.h); none
// exists in this player yet.
#pragma once

#include <cstdint>

class VRDeviceInterface
{
public:
    virtual ~VRDeviceInterface() {}
    // Forwards a device event with its data word to the VR plug-in.
    virtual void SendPluginEvent(int32_t eventId, int32_t data) = 0;
    // The VR device is active and paces presentation itself.
    virtual bool HandlesFramePacing() const { return false; }
    // True when the VR device decides whether the viewport covers the whole target (its answer
    // in outFullTarget); false leaves the test to the graphics device.
    virtual bool HandlesViewportFullTargetTest(bool& outFullTarget) const { return false; }
    // The loaded plug-in's answer to an event query (a pointer-sized value), 0 when it has none.
    // Event 21 asks for the Vulkan physical device the plug-in wants used (0: no preference).
    virtual intptr_t QueryPluginEvent(int32_t eventCode) { return 0; }
    // The quality level's anti-aliasing or vertical sync changed: the eye textures are rebuilt.
    virtual void RequestEyeTextureRebuild() {}
};
