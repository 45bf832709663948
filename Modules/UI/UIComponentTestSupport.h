// Test support of the UI components: the classes initialised as the engine does (their change
// systems, message handlers and the UI manager), user-interface game objects with rect transforms
// made through the real component path, and quad meshes.
#pragma once

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformTestUtilities.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void EnsureUIClasses()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    EnsureTransformClasses();
    if (GetGameObjectLists() == nullptr)
        GameObject::InitializeClass();
    if (RectTransform::GetPositionChangeSystem() == -1)
        RectTransform::InitializeClass();
    CanvasRenderer::InitializeClass();
    CanvasGroup::InitializeClass();
    Canvas::InitializeClass();
    GetMessageHandlers()->BuildMessageHandlerTable();
}

// Whether the engine's table routes the message to objects of the class.
inline bool HasMessageHandler(const TypeRecord& type, const MessageIdentifier& message)
{
    const MessageHandlers::ClassEntry* entry = GetMessageHandlers()->GetClassEntry(type.runtimeTypeIndex);
    return entry != nullptr && entry->HasHandler(message.messageID);
}

// The UI classes' message handlers, registered again when a fixture rebuilt the engine's table.
inline void EnsureUIMessageHandlers()
{
    if (HasMessageHandler(kTypeRecordCanvasRenderer, kCanvasGroupChanged))
        return;
    MessageHandlers* table = GetMessageHandlers();
    Canvas::RegisterMessageHandlers(*table);
    CanvasRenderer::RegisterMessageHandlers(*table);
    CanvasGroup::RegisterMessageHandlers(*table);
    table->BuildMessageHandlerTable();
}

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
        GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(gameObject);
        gameObject->Reset();
        gameObject->SetName(name);
        RectTransform* rect = KAVRI_NEW(RectTransform, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(rect);
        rect->Reset();
        gameObject->AddComponentInternal(rect);
        if (parent != nullptr)
            Transform::SetParent(rect, parent->GetTransform(), Transform::kLocalPositionStays);
        else
            m_Roots.push_back(gameObject->GetInstanceID());
        if (active)
            gameObject->Activate();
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
        Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(mesh);
        mesh->Reset();
        const Vector3f vertices[4] = {Vector3f(x, y, z), Vector3f(x + w, y, z), Vector3f(x + w, y + h, z), Vector3f(x, y + h, z)};
        mesh->SetVertices(vertices, 4);
        const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t s = 0; s < subMeshes; ++s)
            mesh->SetIndices(triangles, 6, s, kPrimitiveTriangles, true, 0);
        mesh->RecalculateBounds();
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
