// The immediate-mode GUI's scripting interface against the real latest runtime and our
// "KavriEngine.IMGUIModule.dll": the managed classes reach their native records (a new style's
// defaults, an event's empty command name, a style state that keeps its style alive), a call on a
// style whose native record is gone raises NullReferenceException "GetRef", and the managed
// methods native code calls back are all found under their names.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/IMGUI/GUIManagedCallbacks.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Makes managed GUI objects by class name, runs their methods through the embedding calls and
// checks the results. An exception thrown on the managed side comes back as text in a failure
// string, so a test can expect either an empty string or a named exception. The fixture opens the
// module assembly once and shares its image through a static. The helpers look classes up in that
// image, so SetUp has to succeed before they are used.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterGUIScriptingBindings()
{
    // The comma operator turns the registration call into an initializer, so it runs once per
    // process however many tests construct the fixture.
    static const bool registered = (RegisterIMGUIBindings(), true);
    (void)registered;
}

// The module assemblies sit beside each other in the build's managed folder.
std::string IMGUIAssemblyPath()
{
    // Only the last occurrence is replaced, so a folder of the same name earlier in the path stays
    // as it is. The path must contain the text: otherwise rfind gives npos and replace throws.
    std::string path = KAVRI_MANAGED_TEXT_RENDERING_MODULE;
    const std::string text = "TextRenderingModule";
    path.replace(path.rfind(text), text.size(), "IMGUIModule");
    return path;
}

class IMGUIScripting : public ScriptFixtureTest
{
protected:
    IMGUIScripting() : ScriptFixtureTest("KavriTest", "Unused", RegisterGUIScriptingBindings) {}

    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        // A skip or an early return in the base's SetUp ends only that function, so this one has
        // to stop by itself before it touches the runtime.
        if (m_Manager == nullptr || IsSkipped())
            return;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        if (s_Module == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), IMGUIAssemblyPath().c_str());
            ASSERT_NE(nullptr, assembly);
            s_Module = runtime.Table().mono_assembly_get_image(assembly);
        }
        ASSERT_NE(nullptr, s_Module);
    }

    MonoClass* Class(const char* name) { return MonoTestRuntime::Get().FindClass(s_Module, "KavriEngine", name); }

    MonoObject* New(const char* className)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* klass = Class(className);
        EXPECT_NE(nullptr, klass) << className;
        if (klass == nullptr)
            return nullptr;
        // mono_object_new only allocates the object. The parameterless constructor runs in the
        // init call after it, and that is where a style gets the native record the tests rely on.
        MonoObject* object = runtime.Table().mono_object_new(runtime.GetDomain(), klass);
        runtime.Table().mono_runtime_object_init(object);
        return object;
    }

    MonoObject* Call(MonoObject* self, const char* className, const char* method, void** arguments, int count, std::string* failure)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        return runtime.Invoke(runtime.FindMethod(Class(className), method, count), self, arguments, failure);
    }

    bool CallBool(MonoObject* self, const char* className, const char* method)
    {
        std::string failure;
        MonoObject* result = Call(self, className, method, nullptr, 0, &failure);
        EXPECT_EQ("", failure) << method;
        // A bool comes back boxed, so its byte is read through the unboxed address. A null result
        // counts as false.
        return result != nullptr && *static_cast<uint8_t*>(MonoTestRuntime::Get().Table().mono_object_unbox(result)) != 0;
    }

    static MonoImage* s_Module;
};
MonoImage* IMGUIScripting::s_Module = nullptr;
} // namespace

TEST_F(IMGUIScripting, NewStyleDefaultsAndEventCommandName)
{
    MonoObject* style = New("GUIStyle");
    ASSERT_NE(nullptr, style);
    EXPECT_TRUE(CallBool(style, "GUIStyle", "get_stretchWidth"));
    EXPECT_FALSE(CallBool(style, "GUIStyle", "get_stretchHeight"));
    EXPECT_TRUE(CallBool(style, "GUIStyle", "get_richText"));

    MonoObject* event = New("Event");
    ASSERT_NE(nullptr, event);
    std::string failure;
    MonoObject* name = Call(event, "Event", "get_commandName", nullptr, 0, &failure);
    EXPECT_EQ("", failure);
    ASSERT_NE(nullptr, name) << "an event without a command gives the empty string, not null";
    EXPECT_EQ("", MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(name)));
}

TEST_F(IMGUIScripting, ACallOnAStyleWithoutItsRecordRaisesGetRef)
{
    MonoObject* style = New("GUIStyle");
    ASSERT_NE(nullptr, style);
    std::string failure;
    // The style's own release: the record goes and the pointer is cleared.
    Call(style, "GUIStyle", "Cleanup", nullptr, 0, &failure);
    ASSERT_EQ("", failure);
    void* pointer = nullptr;
    // The style's first field, right after the object header, holds the address of its native
    // record. Copying the bytes out reads it without going through managed code.
    std::memcpy(&pointer, reinterpret_cast<uint8_t*>(style) + kManagedFirstFieldOffset, sizeof(pointer));
    EXPECT_EQ(nullptr, pointer);
    Call(style, "GUIStyle", "get_name", nullptr, 0, &failure);
    EXPECT_NE(std::string::npos, failure.find("NullReferenceException")) << failure;
    EXPECT_NE(std::string::npos, failure.find("GetRef")) << failure;
}

TEST_F(IMGUIScripting, AStateTakenFromAStyleKeepsItAlive)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoObject* style = New("GUIStyle");
    ASSERT_NE(nullptr, style);
    std::string failure;
    MonoObject* state = Call(style, "GUIStyle", "get_normal", nullptr, 0, &failure);
    ASSERT_EQ("", failure);
    ASSERT_NE(nullptr, state);
    // The handle roots the state only. The style has no handle, so the state's own reference is
    // what must carry it through the collections.
    uint32_t handle = runtime.Table().mono_gchandle_new(state, 0);
    style = nullptr;
    for (int i = 0; i < 3; ++i)
        runtime.Table().mono_gc_collect(runtime.Table().mono_gc_max_generation());
    MonoObject* kept = runtime.Table().mono_gchandle_get_target(handle);
    ASSERT_NE(nullptr, kept);
    // Alpha starts at 0, so the 1 expected below can only have been written by the call.
    float color[4] = {0, 0, 0, 0};
    void* arguments[] = {color};
    Call(kept, "GUIStyleState", "INTERNAL_get_textColor", arguments, 1, &failure);
    EXPECT_EQ("", failure);
    // A new style's states are black and opaque.
    EXPECT_FLOAT_EQ(0.0f, color[0]);
    EXPECT_FLOAT_EQ(1.0f, color[3]);
    // A handle that is not freed would keep the state, and the style behind it, alive for later
    // tests.
    runtime.Table().mono_gchandle_free(handle);
}

TEST_F(IMGUIScripting, TheCallbacksAreFoundUnderTheirNames)
{
    // Releasing first makes the lookup below start afresh instead of reusing entries from earlier
    // work.
    ReleaseGUIManagedCallbacks();
    const GUIManagedCallbacks& callbacks = GetGUIManagedCallbacks();
    // Each entry has its own EXPECT, so one run reports all the names that were not found.
    EXPECT_NE(nullptr, callbacks.makeMasterEventCurrent);
    EXPECT_NE(nullptr, callbacks.callWindowDelegate);
    EXPECT_NE(nullptr, callbacks.guiSkin);
    EXPECT_NE(nullptr, callbacks.guiStyle);
    EXPECT_NE(nullptr, callbacks.getGUITargetAttrValue);
    EXPECT_NE(nullptr, callbacks.endContainerGUIFromException);
    EXPECT_NE(nullptr, callbacks.endGUIFromException);
    EXPECT_NE(nullptr, callbacks.processEvent);
    EXPECT_NE(nullptr, callbacks.beginGUI);
    EXPECT_NE(nullptr, callbacks.endGUI);
    EXPECT_NE(nullptr, callbacks.removeCapture);
    EXPECT_NE(nullptr, callbacks.takeCapture);
    ReleaseGUIManagedCallbacks();
}
