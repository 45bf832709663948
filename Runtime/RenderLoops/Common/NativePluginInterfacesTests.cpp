// The plugin-facing renderer services: the graphics interface's functions, rendering-extension
// events and queries, and shader-compiler plugins with their keywords, masks and offers.
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/RuntimeRegistrationRows.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The tests drive process-wide plugin state: they register stub functions, send events, queries or
// offers, and compare what the stubs logged. Each stub appends a line to this shared log, so one
// comparison checks who was called, in what order and with which arguments. The fixture empties
// the plugin lists, the event ids and the log, so no test depends on an earlier one. The last test
// needs no fixture, as it only reads the registration table.
std::vector<std::string> s_Calls;

class NativePluginInterfacesTest : public ::testing::Test
{
protected:
    // Clearing up front as well as in the destructor gives a test empty lists even after code
    // outside this fixture has registered plugins. The first id expected below, 12, relies on the
    // reset.
    NativePluginInterfacesTest()
    {
        ClearNativePluginFunctions();
        ResetPluginEventIdsForTests();
        s_Calls.clear();
    }
    ~NativePluginInterfacesTest() override
    {
        ClearNativePluginFunctions();
        ResetPluginEventIdsForTests();
        // The renderer kind is global and the interface test changes it to 17. That test also
        // expects 4 at its start, so the value is put back here.
        SetPluginRendererKind(4);
    }
};

void DeviceEventA(int32_t type) { s_Calls.push_back("A " + std::to_string(type)); }
void DeviceEventB(int32_t type) { s_Calls.push_back("B " + std::to_string(type)); }

TEST_F(NativePluginInterfacesTest, TheGraphicsInterfaceReservesIdsReportsTheRendererAndListsDeviceCallbacks)
{
    GraphicsPluginInterface* graphics = GetGraphicsPluginInterface();
    EXPECT_EQ(12, graphics->ReserveEventIds(3));
    // The two results differ by 1, the count asked for by this second call, not by the 3 of the
    // first.
    EXPECT_EQ(13, graphics->ReserveEventIds(1));
    EXPECT_EQ(4, graphics->QueryRendererKind());
    SetPluginRendererKind(17);
    EXPECT_EQ(17, graphics->QueryRendererKind());

    FixedCallbackList<int32_t>& list = GetEngineEventCallbacks().graphicsDeviceEvent;
    // The engine's list is shared and the fixture does not clear it, so counts are compared with
    // what was there before.
    const uint32_t before = list.GetCount();
    graphics->AddDeviceEventCallback(DeviceEventA);
    graphics->AddDeviceEventCallback(DeviceEventB);
    // Adding a function twice keeps two entries, which is why the count rises by 3 and not 2.
    graphics->AddDeviceEventCallback(DeviceEventA);
    EXPECT_EQ(before + 3, list.GetCount());
    // The first entry of A goes; B and the second A keep their order.
    graphics->RemoveDeviceEventCallback(DeviceEventA);
    list.Invoke(2);
    EXPECT_EQ((std::vector<std::string>{"B 2", "A 2"}), s_Calls);
    // One removal takes one entry, so A needs this second call before the list is back at its
    // starting count.
    graphics->RemoveDeviceEventCallback(DeviceEventA);
    graphics->RemoveDeviceEventCallback(DeviceEventB);
    EXPECT_EQ(before, list.GetCount());
}

int32_t AnswerZero(int32_t query) { s_Calls.push_back("zero " + std::to_string(query)); return 0; }
int32_t AnswerOne(int32_t query) { s_Calls.push_back("one " + std::to_string(query)); return 1; }
int32_t AnswerTwo(int32_t query) { s_Calls.push_back("two " + std::to_string(query)); return 2; }
// Only a non-null pointer adds the word data, so the log shows whether the sender's pointer
// arrived.
void EventFirst(int32_t event, void* data) { s_Calls.push_back("first " + std::to_string(event) + (data != nullptr ? " data" : "")); }
void EventSecond(int32_t event, void*) { s_Calls.push_back("second " + std::to_string(event)); }

TEST_F(NativePluginInterfacesTest, RenderingPluginQueriesByMode)
{
    struct Case
    {
        std::vector<RenderingExtQueryFunction> plugins;
        int32_t mode;
        int32_t expected;
        // Counted apart from the result, since 0 is ambiguous: AnswerOne gives 0 in mode 0 after
        // one call and 0 in mode 3 with no call at all.
        size_t calls;
    };
    // Answers 2 and 1 give 2 in mode 0, 3 in mode 1 and 0 in mode 2, each time with both plugins
    // asked. Modes 3 and -1 ask nobody and give 0.
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{}, 1, 0, 0},
        {{AnswerZero}, 0, 1, 1},
        {{AnswerOne}, 0, 0, 1},
        {{AnswerTwo, AnswerOne}, 0, 2, 2},
        {{AnswerTwo, AnswerOne}, 1, 3, 2},
        {{AnswerZero, nullptr}, 1, 0, 1},
        {{AnswerTwo, AnswerOne}, 2, 0, 2},
        {{AnswerOne}, 3, 0, 0},
        {{AnswerOne}, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Registrations add up, so plugins left from the previous case would answer in this one
        // too.
        ClearNativePluginFunctions();
        s_Calls.clear();
        // A null in the table means a plugin without a query. It gets EventFirst instead, because
        // a plugin with no function at all is not kept, and the case needs it in the list to show
        // that it is skipped.
        for (RenderingExtQueryFunction query : c.plugins)
            AddRenderingExtensionPlugin(nullptr, query == nullptr ? EventFirst : nullptr, query);
        EXPECT_EQ(c.expected, QueryRenderingPlugins(7, c.mode)) << c.plugins.size() << " plugins, mode " << c.mode;
        EXPECT_EQ(c.calls, s_Calls.size()) << c.plugins.size() << " plugins, mode " << c.mode;
    }
}

TEST_F(NativePluginInterfacesTest, RenderingEventsReachEveryPluginInOrderDirectlyAndThroughTheDevice)
{
    AddRenderingExtensionPlugin(nullptr, nullptr, nullptr); // nothing to call: not kept
    AddRenderingExtensionPlugin(reinterpret_cast<void*>(1), EventFirst, nullptr);
    // This plugin has a query but no event function: it counts among the three kept, yet leaves no
    // line in the event log.
    AddRenderingExtensionPlugin(reinterpret_cast<void*>(2), nullptr, AnswerOne);
    AddRenderingExtensionPlugin(reinterpret_cast<void*>(3), EventSecond, AnswerZero);
    ASSERT_EQ(3u, GetRenderingExtensionPluginCount());
    EXPECT_EQ(reinterpret_cast<void*>(1), GetRenderingExtensionPlugins()[0].handle);
    int data = 0;
    SendRenderingExtensionEvent(3, &data);
    EXPECT_EQ((std::vector<std::string>{"first 3 data", "second 3"}), s_Calls);

    s_Calls.clear();
    SendRenderingExtensionEventThroughDevice(&data); // no device: nothing
    EXPECT_TRUE(s_Calls.empty());
    NullGfxDevice device(kMemGfxDevice);
    SetThreadGfxDevice(&device);
    SendRenderingExtensionEventThroughDevice(&data);
    // The device is a local object, so the thread's pointer to it is taken back before the test
    // ends.
    SetThreadGfxDevice(nullptr);
    // The call through the device takes no event number; the plugins receive 6.
    EXPECT_EQ((std::vector<std::string>{"first 6 data", "second 6"}), s_Calls);
}

// Shader-compiler plugins: configure (event 4) declares keywords and masks; an offer (event 2)
// is answered by filling the result slot.
int s_Answer;
// The plugin signature carries no user data, so each stub's identity and behaviour are template
// arguments and each combination is a function of its own.
template <int Id, uint32_t FirstMask, uint32_t SecondMask, bool DefinesKeyword, bool Answers>
void ShaderPlugin(int32_t event, void* data)
{
    if (event == kShaderCompilerExtEventConfigure)
    {
        ShaderCompilerExtensionConfigInterface* config = static_cast<ShaderCompilerExtensionConfigInterface*>(data);
        // A null name does not count as a keyword: plugin 9 defines nothing else and is not kept.
        config->DefineKeyword(nullptr);
        // Ids other than 1 share the second name, so plugins 1, 2 and 3 together define two
        // keywords.
        if (DefinesKeyword)
            config->DefineKeyword(Id == 1 ? "KAVRI_PLUGIN_KEYWORD_ONE" : "KAVRI_PLUGIN_KEYWORD_TWO");
        config->AddFirstTypeMask(FirstMask);
        config->AddSecondTypeMask(SecondMask);
        return;
    }
    if (event == kShaderCompilerExtEventOffer)
    {
        ShaderCompilerExtensionRequest* request = static_cast<ShaderCompilerExtensionRequest*>(data);
        s_Calls.push_back("offer " + std::to_string(Id) + " " + std::to_string(request->typeBits) + " " +
            std::to_string(request->recordWord0) + " " + std::to_string(request->recordWord2) + " " + std::to_string(request->extra));
        // A non-null slot is the answer; the address of s_Answer lets the test recognise it.
        if (Answers)
            *request->result = &s_Answer;
        return;
    }
    s_Calls.push_back("event " + std::to_string(Id) + " " + std::to_string(event));
}

TEST_F(NativePluginInterfacesTest, ShaderCompilerPluginsWithoutKeywordsAreNotKeptAndOffersStopAtTheFirstAnswer)
{
    RegisterShaderCompilerExtension(nullptr, ShaderPlugin<9, 0xFF, 0xFF, false, true>); // masks but no keyword
    RegisterShaderCompilerExtension(nullptr, ShaderPlugin<1, 0x1, 0x4, true, false>);
    RegisterShaderCompilerExtension(nullptr, ShaderPlugin<2, 0x8, 0x6, true, true>);
    RegisterShaderCompilerExtension(nullptr, ShaderPlugin<3, 0x0, 0x2, true, true>);
    ASSERT_EQ(3u, GetShaderCompilerExtensionPluginCount());
    const ShaderCompilerExtensionConfig& joined = GetShaderCompilerExtensionConfig();
    // The masks of the kept plugins are or-ed: 0x1, 0x8 and 0x0 give 0x9, and 0x4, 0x6 and 0x2
    // give 0x6. Had plugin 9 been kept, both would be 0xFF.
    EXPECT_EQ(0x9u, joined.firstTypeMask);
    EXPECT_EQ(0x6u, joined.secondTypeMask);
    const uint32_t one = GetOrCreateShaderKeyword("KAVRI_PLUGIN_KEYWORD_ONE");
    const uint32_t two = GetOrCreateShaderKeyword("KAVRI_PLUGIN_KEYWORD_TWO");
    EXPECT_TRUE(joined.keywords.IsEnabled(one));
    EXPECT_TRUE(joined.keywords.IsEnabled(two));
    EXPECT_EQ(2, joined.keywords.Count());
    ShaderKeywordSet asked;
    EXPECT_FALSE(KeywordsUsedByShaderCompilerExtensions(asked));
    asked.Enable(two);
    EXPECT_TRUE(KeywordsUsedByShaderCompilerExtensions(asked));
    // The argument is a bit index, not a mask: 0x9 has bits 0 and 3, so 3 is found and 1 is not.
    // An index past the mask's width, such as 40, is answered with false.
    EXPECT_TRUE(AnyShaderCompilerExtensionForFirstMask(3));
    EXPECT_FALSE(AnyShaderCompilerExtensionForFirstMask(1));
    EXPECT_TRUE(AnyShaderCompilerExtensionForSecondMask(1));
    EXPECT_FALSE(AnyShaderCompilerExtensionForSecondMask(0));
    EXPECT_FALSE(AnyShaderCompilerExtensionForSecondMask(40));

    // Type bit 2 interests plugins 1 and 2; plugin 1 does not answer, plugin 2 does.
    const uint32_t record[3] = {11, 12, 13};
    void* result = nullptr;
    bool offered = true;
    OfferToShaderCompilerExtensions(&result, record, 0x4, 99, offered);
    // The plugins see 68, or 0x44: the offered 0x4 with 0x40 added.
    EXPECT_EQ((std::vector<std::string>{"offer 1 68 11 13 99", "offer 2 68 11 13 99"}), s_Calls);
    EXPECT_EQ(&s_Answer, result);
    EXPECT_TRUE(offered);
    // Not offered when the flag is clear; a bit nobody takes leaves the flag clear.
    s_Calls.clear();
    result = nullptr;
    offered = false;
    // Plugins 2 and 3 both take 0x2, so the empty log is due to the clear flag alone.
    OfferToShaderCompilerExtensions(&result, record, 0x2, 0, offered);
    EXPECT_TRUE(s_Calls.empty());
    offered = true;
    OfferToShaderCompilerExtensions(&result, record, 0x1, 0, offered);
    EXPECT_FALSE(offered);

    s_Calls.clear();
    // Unlike an offer, a plain event goes to all three plugins.
    SendShaderCompilerExtensionEvent(5, nullptr);
    EXPECT_EQ((std::vector<std::string>{"event 1 5", "event 2 5", "event 3 5"}), s_Calls);
}

TEST_F(NativePluginInterfacesTest, TheLoadersFunctionsFillBothLists)
{
    RegisterNativePluginFunctions(reinterpret_cast<void*>(5), reinterpret_cast<void*>(EventFirst), nullptr,
        reinterpret_cast<void*>(ShaderPlugin<1, 0x1, 0x1, true, false>));
    // A library with none of the functions adds to neither list, so both counts stay at 1.
    RegisterNativePluginFunctions(reinterpret_cast<void*>(6), nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, GetRenderingExtensionPluginCount());
    EXPECT_EQ(1u, GetShaderCompilerExtensionPluginCount());
    EXPECT_EQ(reinterpret_cast<void*>(5), GetShaderCompilerExtensionPlugins()[0].handle);
    ClearNativePluginFunctions();
    EXPECT_EQ(0u, GetRenderingExtensionPluginCount());
    EXPECT_EQ(0u, GetShaderCompilerExtensionPluginCount());
}
}

// The render loops' registrations exist in this build: the scalable buffer set's clean-up, the
// plugin interface registry and the graphics interface (registered by the player's plug-in
// side), the rendering-plugin list, the shader-compiler list and the shader-compiler configuration.
TEST(RenderLoopsRegistrations, TheRenderLoopsRowsArePresent)
{
    for (int position = 74; position <= 79; ++position)
    {
        const RuntimeRegistrationRow* row = GetRuntimeRegistrationRow(position);
        // An assert, not an expectation, because the row is dereferenced next.
        ASSERT_NE(nullptr, row) << position;
        EXPECT_TRUE(row->presentInBuild) << position;
        EXPECT_STREQ("Render loops", row->subsystem) << position;
    }
}
