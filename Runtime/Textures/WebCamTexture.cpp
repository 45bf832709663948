// Camera textures' portable layer: registration, the default device name, the device registry and
// the device list.
#include "Runtime/Textures/WebCamTexture.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <cstring>

namespace
{
// Creates camera textures and lists cameras from two sources: a platform enumerator and factory
// installed through setters, and a process-wide registry of named devices with their own
// factories. Create asks the registry first, then the platform factory, then the plain engine
// class, and finally applies the requested size, rate and device name. The registry holds a name
// once, and names are compared byte by byte.
struct RegisteredWebCam
{
    EngineString name;
    int32_t flags;
    WebCamTextureFactory factory;
};

// A function-local static, so the list exists at its first use, whatever the order of static
// initialisation.
dynamic_array<RegisteredWebCam>& Registry()
{
    static dynamic_array<RegisteredWebCam> registry(kMemWebCam);
    return registry;
}

WebCamPlatformEnumerator s_Enumerator = nullptr;
WebCamPlatformFactory s_Factory = nullptr;

bool SameName(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

Object* ProduceWebCamTexture(MemLabel label, ObjectCreationMode mode)
{
    return KAVRI_NEW(WebCamTexture, label)(label, mode);
}

// Evaluated for its side effect: it ties the factory and object size to the type record during
// static initialisation.
const bool s_WebCamTextureFunctions = SetEngineClassFunctions(kTypeRecordWebCamTexture, ProduceWebCamTexture, sizeof(WebCamTexture));
}

void SetWebCamPlatformEnumerator(WebCamPlatformEnumerator enumerator)
{
    s_Enumerator = enumerator;
}

void SetWebCamPlatformFactory(WebCamPlatformFactory factory)
{
    s_Factory = factory;
}

const TypeRecord* WebCamTexture::GetTypeRecord()
{
    (void)s_WebCamTextureFunctions;
    return &kTypeRecordWebCamTexture;
}

WebCamTexture::WebCamTexture(MemLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture() = default;

// A name already set wins. Otherwise the first platform camera is used; registered devices are not
// considered.
EngineString WebCamTexture::GetDefaultDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    dynamic_array<WebCamDeviceRecord> devices(kMemWebCam);
    if (s_Enumerator != nullptr)
        s_Enumerator(devices);
    return devices.empty() ? EngineString(kNoCameraAvailable) : devices[0].name;
}

WebCamTexture* WebCamTexture::Create(const EngineString& deviceName, int32_t width, int32_t height, float fps)
{
    WebCamTexture* texture = CreateRegisteredDevice(deviceName);
    // Also reached when the name is registered with a null factory, because the lookup returns
    // null for that too.
    if (texture == nullptr && s_Factory != nullptr)
        texture = s_Factory();
    if (texture == nullptr)
        texture = static_cast<WebCamTexture*>(ProduceObject(GetTypeRecord(), GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded();
    texture->SetRequestedWidth(width);
    texture->SetRequestedHeight(height);
    texture->SetRequestedFPS(fps);
    texture->SetDevice(deviceName.empty() ? texture->GetDefaultDeviceName() : deviceName);
    return texture;
}

bool WebCamTexture::IsDeviceRegistered(const EngineString& name)
{
    for (const RegisteredWebCam& record : Registry())
        if (SameName(record.name, name))
            return true;
    return false;
}

// The first registration of a name stays; a later one with other flags or another factory is
// ignored.
void WebCamTexture::RegisterDevice(const EngineString& name, int32_t flags, WebCamTextureFactory factory)
{
    if (IsDeviceRegistered(name))
        return;
    Registry().push_back(RegisteredWebCam{name, flags, factory});
}

void WebCamTexture::UnregisterDevice(const EngineString& name)
{
    dynamic_array<RegisteredWebCam>& registry = Registry();
    // Walks backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = registry.size(); i-- > 0;)
        if (SameName(registry[i].name, name))
            registry.erase(registry.begin() + i);
}

WebCamTexture* WebCamTexture::CreateRegisteredDevice(const EngineString& name)
{
    for (const RegisteredWebCam& record : Registry())
        if (SameName(record.name, name))
            return record.factory != nullptr ? record.factory(name) : nullptr;
    return nullptr;
}

// Appends to out without clearing it. A registered device is added only if its name is not listed
// yet, and just the low byte of its flags counts: 0x100 gives 0, 0x101 gives 1.
void WebCamTexture::GetDevices(dynamic_array<WebCamDeviceRecord>& out)
{
    if (s_Enumerator != nullptr)
        s_Enumerator(out);
    for (const RegisteredWebCam& record : Registry())
    {
        bool listed = false;
        for (const WebCamDeviceRecord& device : out)
            listed = listed || SameName(device.name, record.name);
        if (!listed)
            out.push_back(WebCamDeviceRecord{record.name, (record.flags & 0xFF) != 0 ? 1 : 0});
    }
}
