// Test support of the UI components over UIObjectTestSupport.h: recorded messages, a scene that
// owns the user-interface objects a test makes, and a fixture with materials and elements.
#pragma once

#include "Modules/UI/UIObjectTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Routes a message to recording components (SceneTestLog gets "<message> <tag>"), beside the
// handlers the engine's classes registered.
inline void RecordMessageOnRecorders(const MessageIdentifier& message)
{
    EnsureUIMessageHandlers();
    if (HasMessageHandler(kTypeRecordMeshFilter, message))
        return;
    MessageHandlers* table = GetMessageHandlers();
    table->RegisterMessageHandler(&kTypeRecordMeshFilter, message,
        [](Object* receiver, int messageID, MessageData*) {
            SceneTestLog().push_back(std::string(GetMessageIdentifier(messageID)->messageName) + " " + static_cast<RecordingComponent*>(receiver)->tag);
        },
        nullptr);
    table->BuildMessageHandlerTable();
}

// A recording component (tag) on the game object, destroyed with it.
inline RecordingComponent* AddRecorder(GameObject* gameObject, const char* tag)
{
    RecordingComponent* recorder = KAVRI_NEW(RecordingComponent, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(recorder);
    recorder->tag = tag;
    gameObject->AddComponentInternal(recorder);
    return recorder;
}

// Owns the game objects a test makes (destroyed with their components at the end).
class UIScene
{
public:
    UIScene()
    {
        EnsureUIClasses();
        EnsureUIMessageHandlers();
    }
    ~UIScene()
    {
        for (size_t i = m_Roots.size(); i-- > 0;)
        {
            if (Object* object = FindObjectByInstanceID(m_Roots[i], true))
                DestroyObjectHighLevel(object);
        }
        for (Mesh* mesh : m_Meshes)
            DestroyObjectHighLevel(mesh);
    }

    // A game object with a rect transform under the parent (a root when null).
    GameObject* MakeObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = MakeUIGameObject(name, parent, active);
        if (parent == nullptr)
            m_Roots.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    template<class T>
    T* Add(GameObject* gameObject)
    {
        EngineString error;
        Component* component = AddComponent(*gameObject, T::GetTypeRecord(), nullptr, &error);
        EXPECT_NE(nullptr, component) << error.c_str();
        return static_cast<T*>(component);
    }

    Canvas* MakeCanvas(const char* name, int32_t mode, GameObject* parent = nullptr)
    {
        GameObject* gameObject = MakeObject(name, parent);
        Canvas* canvas = Add<Canvas>(gameObject);
        canvas->SetRenderMode(mode);
        return canvas;
    }

    // A quad from (x, y) to (x + w, y + h) at z in its own space: 4 vertices, 6 indices.
    Mesh* MakeQuadMesh(float x, float y, float w, float h, float z = 0.0f, uint32_t subMeshes = 1)
    {
        Mesh* mesh = MakeUIQuadMesh(x, y, w, h, z, subMeshes);
        m_Meshes.push_back(mesh);
        return mesh;
    }

    Canvas* CanvasOf(GameObject* gameObject) { return static_cast<Canvas*>(gameObject->GetComponentOfType(&kTypeRecordCanvas)); }

private:
    std::vector<int32_t> m_Roots;
    std::vector<Mesh*> m_Meshes;
};

// A fixture with a scene, a test shader with "_MainTex" and two materials of it, and elements:
// canvas renderers carrying a quad and one material.
class UIElementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        recipe.floats = {{"_UseClipRect", 0.0f}};
        shader = shaders.MakeShader("UI/Test", recipe);
        material = shaders.MakeMaterial(shader, "UI Test");
        other = shaders.MakeMaterial(shader, "UI Other");
    }

    CanvasRenderer* MakeElement(const char* name, GameObject* parent, float x, float y, float w, float h, Material* m = nullptr)
    {
        GameObject* gameObject = scene.MakeObject(name, parent);
        CanvasRenderer* renderer = scene.Add<CanvasRenderer>(gameObject);
        renderer->SetMesh(scene.MakeQuadMesh(x, y, w, h));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m != nullptr ? m : material, 0);
        return renderer;
    }

    // One canvas update with its batch jobs finished.
    static void Update(Canvas* canvas)
    {
        canvas->UpdateCanvas(false);
        canvas->WaitForBatches();
    }

    static const CanvasRenderRecord& RecordOf(const CanvasRenderer* renderer)
    {
        const CanvasRenderHandle& handle = renderer->GetMainHandle();
        return handle.list->GetRecords()[handle.recordIndex];
    }

    UIScene scene;
    TestShaders shaders;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Material* other = nullptr;
};
