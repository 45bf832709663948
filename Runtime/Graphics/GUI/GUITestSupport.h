// Test support of the GUI tests: the drawing fixture's recording device, the two GUI shaders as
// test shaders in an installed shader name map, textures made to order, and vertex reads from the
// chunks the device kept.
#pragma once

#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Sets up and undoes the process-wide state that GUI drawing depends on: the cached GUI materials,
// the matrix state and the shader name map. SetUp clears what an earlier test may have left, makes
// both GUI shaders and installs a map that holds them; TearDown puts the previous map back and
// deletes the textures made by the test. The remaining helpers read vertices and draw counts from
// the recording device. A derived fixture has to call the base SetUp first and the base TearDown
// last.
class GUITest : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        TestShaderRecipe recipe;
        recipe.textures = {"_MainTex"};
        // One subshader with two passes, so a GUI element is drawn twice from a single chunk.
        recipe.subShaderPasses = {{"FORWARD", "FORWARD"}};
        guiShader = shaders.MakeShader("Hidden/Internal-GUITexture", recipe);
        roundedShader = shaders.MakeShader("Hidden/Internal-GUIRoundedRect", recipe);
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        shaders.Own(mapper);
        // Kept so that TearDown can put it back; it may be null.
        m_PreviousMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        mapper->AddShader(*guiShader);
        mapper->AddShader(*roundedShader);
    }
    void TearDown() override
    {
        // The materials are handed over before ForgetGUIMaterials() drops them, as the getters
        // could not be relied on to return them afterwards.
        if (Material* material = GetGUITextureMaterial())
            shaders.Own(material);
        if (Material* material = GetGUIRoundedRectMaterial())
            shaders.Own(material);
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        SetManagerByIndex(kManagerScriptMapper, m_PreviousMapper);
        for (Texture2D* texture : textures)
            DeleteObject(texture);
        textures.clear();
        DrawingTest::TearDown();
    }

    // The fixture keeps the texture and deletes it in TearDown, so a test must not delete it. A
    // failed initialisation is reported, but the texture is still returned.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        Object::AssignInstanceID(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        textures.push_back(texture);
        return texture;
    }

    static GUIVertex VertexOf(const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk, size_t index)
    {
        GUIVertex vertex;
        // Copied byte by byte because the chunk is kept as plain bytes with no promise of
        // alignment for a GUIVertex. The index has to be below the chunk's vertex count; nothing
        // checks it.
        std::memcpy(&vertex, chunk.vertices.data() + index * sizeof(GUIVertex), sizeof(GUIVertex));
        return vertex;
    }

    RecordingDynamicGeometryBuffer& Buffer() { return device.GetRecordingGeometryBuffer(); }
    // Counts entries in the device's call log, so clearing the log sets it back to zero.
    size_t DrawCount() const { return device.CallsStartingWith("DrawChunk").size(); }

    TestShaders shaders;
    Shader* guiShader = nullptr;
    Shader* roundedShader = nullptr;
    ScriptMapper* mapper = nullptr;
    std::vector<Texture2D*> textures;

private:
    GameManager* m_PreviousMapper = nullptr;
};

// With scenes: an 800 x 600 screen, an empty element registry, and elements and cameras made to order.
class GUISceneTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 800, *h = 600; });
        // Destroying first matters: creating alone would keep an existing registry along with its
        // ids and pending changes.
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
    }
    void TearDown() override
    {
        SetCameraScreenSizeQuery(nullptr);
        GUITest::TearDown();
    }

    // An enabled GUITexture on an active game object of the layer, centred at (x, y) in viewport
    // units with the scale and inset, at local z depth.
    GUITexture* MakeElement(Texture* texture, Vector3f position, Vector3f scale, const Rectf& inset, uint32_t layer = 0)
    {
        GameObject* gameObject = objects.MakeGameObject("Element", nullptr, false);
        gameObject->SetLayer(layer);
        gameObject->GetTransform()->SetLocalPosition(position);
        gameObject->GetTransform()->SetLocalScale(scale);
        GUITexture* element = objects.Make<GUITexture>();
        // Has to come before the texture and inset are set, because Reset puts the inset back to
        // zero.
        element->Reset();
        gameObject->AddComponentInternal(element);
        element->SetTexture(texture);
        element->m_PixelInset = inset;
        // Activated last, when the layer, transform, texture and inset are all in place.
        gameObject->Activate();
        return element;
    }
    // A camera over the whole screen with a GUI layer.
    GUILayer* MakeCameraWithLayer(Camera** cameraOut = nullptr)
    {
        // The camera and its layer share one game object, since each is looked up there as the
        // other's component.
        GameObject* gameObject = objects.MakeGameObject("Camera", nullptr, false);
        Camera* camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        GUILayer* layer = objects.Make<GUILayer>();
        gameObject->AddComponentInternal(layer);
        gameObject->Activate();
        if (cameraOut != nullptr)
            *cameraOut = camera;
        return layer;
    }

    SceneObjects objects;
};
