// WebCamTexture: the portable layer of camera textures: the requested size, frame rate and device
// name, the name a texture falls back to, the registry of capture devices that make their own
// textures, and the device list (the platform's cameras, then the registered devices). The
// platform capture derives from it and fills the buffer each frame.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <cstdint>

inline constexpr const char* kNoCameraAvailable = "no camera available.";

struct WebCamDeviceRecord
{
    EngineString name;
    int32_t flags = 0;
};

class WebCamTexture;
// Makes the texture for a registered device.
typedef WebCamTexture* (*WebCamTextureFactory)(const EngineString& deviceName);
// The platform's cameras, appended in its order; the platform installs it (null: none).
typedef void (*WebCamPlatformEnumerator)(dynamic_array<WebCamDeviceRecord>& out);
void SetWebCamPlatformEnumerator(WebCamPlatformEnumerator enumerator);
// The platform's own camera texture (with its instance id) for a device that is not registered;
// the platform installs it (null: the portable class, which captures nothing).
typedef WebCamTexture* (*WebCamPlatformFactory)();
void SetWebCamPlatformFactory(WebCamPlatformFactory factory);

class WebCamTexture : public BaseVideoTexture
{
public:
    WebCamTexture(MemLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // The platform capture's class decodes its newest frame here; the portable layer has none.
    void Update() override {}

    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetDevice(const EngineString& name) { m_DeviceName = name; }
    const EngineString& GetDevice() const { return m_DeviceName; }
    // The device name when set, else the platform's first camera, else "no camera available.".
    EngineString GetDefaultDeviceName() const;

    // The texture a script's constructor makes: a registered device's own, else the platform's,
    // else one of this class; reset, loaded, given the request and a device name (the default for an empty one).
    static WebCamTexture* Create(const EngineString& deviceName, int32_t width, int32_t height, float fps);

    // The registry: names compare byte by byte; a name registers once; unregistering removes every
    // record of the name and keeps the others' order.
    static bool IsDeviceRegistered(const EngineString& name);
    static void RegisterDevice(const EngineString& name, int32_t flags, WebCamTextureFactory factory);
    static void UnregisterDevice(const EngineString& name);
    // The first record's factory for the name; null when none is registered.
    static WebCamTexture* CreateRegisteredDevice(const EngineString& name);
    // The platform's cameras, then every registered device not yet listed (flags 1 when its
    // record's first flag byte is set, else 0).
    static void GetDevices(dynamic_array<WebCamDeviceRecord>& out);

private:
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    EngineString m_DeviceName;
};
