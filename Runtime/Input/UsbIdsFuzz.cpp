// Fuzz target: any bytes read as a USB ID database, then looked up by GUIDs taken from the input.
#include "Runtime/Input/UsbDeviceNames.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReleaseUsbDeviceNames();
    LoadUsbIdsText(reinterpret_cast<const char*>(data), size);
    JoystickGuid guid = {};
    if (size != 0)
        std::memcpy(guid.data, data, size < sizeof(guid.data) ? size : sizeof(guid.data));
    EngineString manufacturer, product, version;
    LookupUsbDeviceNames(guid, manufacturer, product, version);
    ReleaseUsbDeviceNames();
    return 0;
}
