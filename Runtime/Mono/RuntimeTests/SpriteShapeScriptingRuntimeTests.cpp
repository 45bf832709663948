// The sprite-shape call against the real latest runtime: the managed records reach the generator
// in the layout it reads (a closed square with a fill and one edge sprite lists [0, 1]), its
// refusal arrives as an ArgumentException with its text, and a missing mesh as a
// NullReferenceException.
#include "Modules/SpriteShape/SpriteShapeUtility.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs managed fixture methods in an embedded Mono runtime while a recording device takes the
// place of the graphics device, then compares the strings they return with expected text. The
// device is swapped in before the native objects are created and swapped out after the test body
// has deleted them. Managed code receives the objects as scripting wrappers, so the mesh it fills
// can be checked directly on the native side.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void FreeNothing() {}

class SpriteShapeScripting : public ModuleScriptingTest
{
protected:
    SpriteShapeScripting()
        : ModuleScriptingTest("KavriEngine.SpriteShapeModule.dll", "KavriTestSpriteShapeFixtures.dll", RegisterSpriteShapeInternalCalls, FreeNothing)
    {
    }
    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        SetThreadGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The recording device is a member of this fixture, so both pointers must be put back
        // before it is destroyed or they would dangle.
        SetBackendGfxDevice(m_SavedBackend);
        SetThreadGfxDevice(m_SavedDevice);
        ModuleScriptingTest::TearDown();
    }
    // The argument count selects the overload, three for Generate and none for WithoutMesh. An
    // exception that escapes the managed method fails the test, so fixtures must catch expected
    // ones and return their text. The result is cast unchecked, so the method must return a
    // string.
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* fixtures = runtime.FindClass(m_FixturesImage, "KavriTest.SpriteShapes", "SpriteShapeFixtures");
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
        EXPECT_NE(fixtures, nullptr);
        std::string failure;
        MonoObject* result = runtime.Invoke(runtime.FindMethod(fixtures, method, int(arguments.size())), nullptr, arguments.data(), &failure);
        EXPECT_TRUE(failure.empty()) << method << ": " << failure;
        return result != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(result)) : std::string("(null)");
    }
    template<class T>
    T* Make()
    {
        EnsureEngineClassesNumbered();
        T* object;
        // A plain if would have to compile both constructor calls for every T.
        if constexpr (std::is_same_v<T, Texture2D>)
            object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        else
            object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
        // The sprite later refers to its texture by this ID, so it must be assigned before
        // Initialize.
        Object::AssignInstanceID(object);
        object->Reset();
        return object;
    }
    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};
}

TEST_F(SpriteShapeScripting, ASquareWithFillAndOneEdgeSpriteListsBothBuckets)
{
    Texture2D* fill = Make<Texture2D>();
    ASSERT_TRUE(fill->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    Texture2D* edgeTexture = Make<Texture2D>();
    ASSERT_TRUE(edgeTexture->InitTexture(32, 32, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    Sprite* edge = Make<Sprite>();
    edge->Initialize(edgeTexture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
    Mesh* mesh = Make<Mesh>();
    const std::string result = Call("Generate", {GetOrCreateScriptingWrapper(mesh), GetOrCreateScriptingWrapper(edge), GetOrCreateScriptingWrapper(fill)});
    EXPECT_EQ(result, "0,1");
    EXPECT_EQ(mesh->GetSubMeshCount(), 2u);
    // Two triangles cover a square with at most six vertices, so a higher count points to edge
    // geometry too.
    EXPECT_GT(mesh->GetVertexCount(), 6u);
    EXPECT_EQ(Call("Refused", {GetOrCreateScriptingWrapper(mesh)}), "metaData array size must match points array size.");
    EXPECT_EQ(Call("WithoutMesh", {}), "NullReferenceException");
    // Deletion reverses creation, so the sprite goes before the texture it refers to.
    DeleteObject(mesh);
    edge->CleanupBeforeDestroy();
    DeleteObject(edge);
    DeleteObject(edgeTexture);
    DeleteObject(fill);
}
