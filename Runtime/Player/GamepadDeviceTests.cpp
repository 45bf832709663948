// Tests of a game controller's device object on SDL virtual controllers with vendor and product
// ids: SDL's mapping in the normal form, a configuration handed back to SDL, the USB names of
// SDL's GUID, and the answers without a handle.
#include "Runtime/Player/GamepadDevice.h"

#include "Modules/JSONSerialize/ControllerMappingJson.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Input/UsbDeviceNames.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Static, because TestUsbIdsPath hands out a pointer to the path pointer, and both must outlive
// the call.
std::string s_UsbIdsPath;
const char* s_UsbIdsPathPointer = nullptr;
const char* const* TestUsbIdsPath(size_t& count)
{
    // Taken afresh on each call, since assigning a new path can move the string's buffer.
    s_UsbIdsPathPointer = s_UsbIdsPath.c_str();
    count = 1;
    return &s_UsbIdsPathPointer;
}

// The unbound elements of the normal form, split around a and b: ten here and nine in
// kTailElements, which with a and b make 21. The order matters because the tests compare whole
// strings.
const char kEmptyElements[] = "leftx:,lefty:,lefttrigger:,rightx:,righty:,righttrigger:,dpdown:,dpup:,dpleft:,dpright:,";
const char kTailElements[] = "x:,y:,leftshoulder:,rightshoulder:,back:,guide:,start:,leftstick:,rightstick:,";

// Gives each test an open SDL virtual controller with a known GUID and a mapping that binds only a
// and b, on top of the temporary files of the base fixture.
class GamepadDeviceTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "SDL's controller layer did not start: " << SDL_GetError();
        // TearDown also runs after a skipped SetUp; this flag keeps it from undoing SDL work that
        // never began.
        started = true;
        SetControllerMappingJsonFunction(ReadControllerMappingFromJson);

        SDL_VirtualJoystickDesc desc;
        // Fields not set below, such as the callbacks, must be zero rather than stack garbage.
        std::memset(&desc, 0, sizeof(desc));
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // SDL puts the vendor and product ids into the GUID, where the USB name lookup finds them;
        // the usb.ids lines in the tests repeat them as 1a2b and 3c4d.
        desc.vendor_id = 0x1A2B;
        desc.product_id = 0x3C4D;
        desc.name = "Test Pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        guid = SDL_JoystickGetDeviceGUID(index);
        // A GUID is 16 bytes: 32 hex digits and the terminator.
        char text[33];
        SDL_JoystickGetGUIDString(guid, text, sizeof(text));
        guidText = text;
        // Only "a" and "b" bound, before the controller is opened (SDL appends its own pieces after the
        // trailing comma).
        ASSERT_GE(SDL_GameControllerAddMapping((guidText + ",Pad,a:b0,b:b1,").c_str()), 0) << SDL_GetError();
        controller = SDL_GameControllerOpen(index);
        ASSERT_NE(nullptr, controller) << SDL_GetError();
    }
    void TearDown() override
    {
        if (started)
        {
            // The handle and the index are checked separately because a failed assertion in SetUp
            // can leave a device attached but not opened. The controller is closed before its
            // device is detached.
            if (controller != nullptr)
                SDL_GameControllerClose(controller);
            if (index >= 0)
                SDL_JoystickDetachVirtual(index);
            // These hooks outlive the fixture, so they are reset before another test can run with
            // them.
            SetControllerMappingJsonFunction(nullptr);
            SetUsbIdsPathsFunction(nullptr);
            ReleaseUsbDeviceNames();
            SDL_Quit();
        }
        FileSystemTestFixture::TearDown();
    }

    bool started = false;
    // Stays -1 until a device is attached; a test that plugs in again must store the new index
    // here, since TearDown detaches this one.
    int index = -1;
    SDL_JoystickGUID guid;
    std::string guidText;
    SDL_GameController* controller = nullptr;
};
}

TEST_F(GamepadDeviceTest, SDLsMappingComesBackInTheNormalForm)
{
    GamepadDevice device(controller);
    EngineString configuration("before");
    ASSERT_TRUE(device.GetDeviceConfiguration(configuration));
    EXPECT_EQ(guidText + ",Pad," + kEmptyElements + "a:b0,b:b1," + kTailElements, configuration.c_str());

    // The text is emptied although the answer is false, because this controller's mapping is
    // readable.
    EngineString control("before");
    EXPECT_FALSE(device.GetControlConfiguration(3, control));
    EXPECT_STREQ("", control.c_str());
    char command[4] = {};
    EXPECT_EQ(0, device.SendOutput(7, command, sizeof(command)));
}

TEST_F(GamepadDeviceTest, AConfigurationGoesToSDLForTheGuidItNames)
{
    GamepadDevice device(controller);
    // Moves a from b0 to b1, binds x to b2, sets start to null and leaves b out; the null and the
    // missing element must both come back empty.
    std::string json = "{\"guid\":\"" + guidText + "\",\"name\":\"Renamed\",\"a\":\"b1\",\"x\":\"b2\",\"start\":null}";
    ASSERT_TRUE(device.SetDeviceConfiguration(EngineString(json.c_str())));
    char* stored = SDL_GameControllerMappingForGUID(guid);
    ASSERT_NE(nullptr, stored);
    // SDL allocates the returned string, so it is copied first and then released with SDL_free.
    std::string storedText = stored;
    SDL_free(stored);
    EXPECT_NE(std::string::npos, storedText.find("Renamed")) << storedText;
    EXPECT_NE(std::string::npos, storedText.find("x:b2")) << storedText;

    EngineString configuration;
    // The controller was opened before the change, yet its mapping must already be the new one,
    // without reopening.
    ASSERT_TRUE(device.GetDeviceConfiguration(configuration));
    EXPECT_EQ(guidText + ",Renamed," + kEmptyElements + "a:b1,b:,x:b2,y:,leftshoulder:,rightshoulder:,back:,guide:,start:,leftstick:,rightstick:,",
        configuration.c_str());
}

TEST_F(GamepadDeviceTest, UsbNamesComeFromSDLsGuid)
{
    // In the usb.ids format a vendor line is followed by its products, each indented by a tab.
    MakeFile("usb.ids", "1a2b  Maker\n\t3c4d  Pad\n");
    s_UsbIdsPath = Full("usb.ids");
    SetUsbIdsPathsFunction(TestUsbIdsPath);
    // Drops any names loaded earlier, so that the lookup reads the file just written.
    ReleaseUsbDeviceNames();
    JoystickGuid bytes;
    // The two GUID types are separate, so the raw bytes are copied; the assertion stops the build
    // if their sizes ever differ.
    static_assert(sizeof(bytes.data) == sizeof(guid.data));
    std::memcpy(bytes.data, guid.data, sizeof(bytes.data));
    EngineString manufacturer, product, version;
    ASSERT_TRUE(LookupUsbDeviceNames(bytes, manufacturer, product, version));
    EXPECT_STREQ("Maker", manufacturer.c_str());
    EXPECT_STREQ("Pad", product.c_str());
    EXPECT_STREQ("0", version.c_str());
}

// Needs no fixture: without a handle the mapping read returns before it asks SDL for anything.
TEST(GamepadDevice, WithoutAHandleNothingIsReadAndNothingChanges)
{
    GamepadDevice device(nullptr);
    EngineString out("kept");
    EXPECT_FALSE(device.GetDeviceConfiguration(out));
    // Unlike with a readable mapping, the text is kept here, because it is cleared only after a
    // successful read.
    EXPECT_FALSE(device.GetControlConfiguration(0, out));
    EXPECT_STREQ("kept", out.c_str());
}

namespace
{
std::vector<std::pair<int32_t, std::string>> s_Announced;
std::vector<uint32_t> s_EventTypes;
void RecordAnnounced(int32_t deviceId, const char* descriptor, size_t length)
{
    // The text is copied by its given length, so the record does not rely on a terminator or on
    // the caller's buffer afterwards.
    s_Announced.emplace_back(deviceId, std::string(descriptor, length));
}
// Walks a packed run of events of varying size. Each starts with a 4-byte type and a 4-byte size,
// and the size leads to the next event: one of 24 bytes at offset 0 puts the next at 24. memcpy
// reads the fields without assuming alignment.
void RecordEventTypes(int32_t count, const void* events)
{
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t type, size;
        std::memcpy(&type, at, 4);
        std::memcpy(&size, at + 4, 4);
        s_EventTypes.push_back(type);
        at += size;
    }
}
}

TEST_F(GamepadDeviceTest, MouseKeyboardAndAnAddedControllerAreAnnouncedWithTheirDescriptors)
{
    // Releasing before creating starts the registry afresh; the ids 1, 2 and 3 expected below
    // depend on that.
    ReleaseNativeInputDeviceRegistry();
    ReleaseNativeInputState();
    CreateNativeInputState();
    CreateNativeInputDeviceRegistry();
    SetInputDeviceDescriptorWriter(WriteInputDeviceDescriptorJson);
    SetDeviceDiscoveredReceiver(RecordAnnounced);
    SetInputEventReceiverProvider(RecordEventTypes);
    SetHasDeviceDiscoveredCallback(true);
    s_Announced.clear();
    s_EventTypes.clear();
    // Only the vendor is listed this time, so the manufacturer comes from the file but the product
    // name cannot.
    MakeFile("usb.ids", "1a2b  Maker\n");
    s_UsbIdsPath = Full("usb.ids");
    SetUsbIdsPathsFunction(TestUsbIdsPath);
    ReleaseUsbDeviceNames();

    ReportMouseDevice();
    ReportKeyboardDevice();
    EXPECT_EQ(1, GetMouseDeviceId());
    EXPECT_EQ(2, GetKeyboardDeviceId());

    SDL_Event added = {};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For an added device SDL's which field is the device index, not the instance id.
    added.cdevice.which = index;
    PlatformEvent event;
    std::memcpy(event.bytes, &added, sizeof(event.bytes));
    const int32_t deviceId = OnGamepadAdded(event);
    EXPECT_EQ(3, deviceId);
    // Announcing the same controller again returns its existing id, and the three announcements
    // counted below show that no second one is sent.
    EXPECT_EQ(deviceId, OnGamepadAdded(event));
    SendNativeInputEvents();

    ASSERT_EQ(3u, s_Announced.size());
    EXPECT_EQ(WriteInputDeviceDescriptorJson(MakeMouseDescriptor()).c_str(), s_Announced[0].second);
    EXPECT_EQ(WriteInputDeviceDescriptorJson(MakeKeyboardDescriptor()).c_str(), s_Announced[1].second);
    // The product is not in the database: SDL's controller name stands in for it.
    const std::string expected = std::string("{\"interface\":\"SDL\",\"type\":\"Gamepad\",\"product\":\"")
        + SDL_GameControllerNameForIndex(index) + "\",\"manufacturer\":\"Maker\",\"serial\":\"\",\"version\":\"0\",\"sdlJoystickID\":"
        + std::to_string(SDL_JoystickGetDeviceInstanceID(index)) + "}";
    EXPECT_EQ(3, s_Announced[2].first);
    EXPECT_EQ(expected, s_Announced[2].second);
    // Exactly one event is recorded, although three devices were announced.
    EXPECT_EQ((std::vector<uint32_t>{0x44434F4E}), s_EventTypes);

    // Unplugged and plugged in again: SDL gives it a new instance id, so it becomes a second device;
    // the first keeps its entry until shutdown.
    ASSERT_EQ(0, SDL_JoystickDetachVirtual(index));
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1A2B;
    desc.product_id = 0x3C4D;
    desc.name = "Test Pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    added.cdevice.which = index;
    // The event holds a copy of the SDL structure, so the new index has to be copied in again.
    std::memcpy(event.bytes, &added, sizeof(event.bytes));
    EXPECT_EQ(4, OnGamepadAdded(event));
    // Both instance ids are still mapped: unplugging removed nothing, and only
    // ReleaseGamepadDevices empties the map.
    EXPECT_EQ(2, GetControllerDeviceMap().Count());

    ReleaseGamepadDevices();
    EXPECT_EQ(0, GetControllerDeviceMap().Count());
    // Clears the hooks this test installed itself; TearDown resets only the mapping reader and the
    // USB path.
    SetDeviceDiscoveredReceiver(nullptr);
    SetInputEventReceiverProvider(nullptr);
    SetInputDeviceDescriptorWriter(nullptr);
}
