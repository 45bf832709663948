// Test support of the GUI tests: the drawing fixture's recording device, the two GUI shaders as
// test shaders in an installed shader name map, textures made to order, and vertex reads from the
// chunks the device kept.
#pragma once

#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
        recipe.subShaderPasses = {{"FORWARD", "FORWARD"}};
        guiShader = shaders.MakeShader("Hidden/Internal-GUITexture", recipe);
        roundedShader = shaders.MakeShader("Hidden/Internal-GUIRoundedRect", recipe);
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        shaders.Own(mapper);
        m_PreviousMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        mapper->AddShader(*guiShader);
        mapper->AddShader(*roundedShader);
    }
    void TearDown() override
    {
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
        std::memcpy(&vertex, chunk.vertices.data() + index * sizeof(GUIVertex), sizeof(GUIVertex));
        return vertex;
    }

    RecordingDynamicGeometryBuffer& Buffer() { return device.GetRecordingGeometryBuffer(); }
    size_t DrawCount() const { return device.CallsStartingWith("DrawChunk").size(); }

    TestShaders shaders;
    Shader* guiShader = nullptr;
    Shader* roundedShader = nullptr;
    ScriptMapper* mapper = nullptr;
    std::vector<Texture2D*> textures;

private:
    GameManager* m_PreviousMapper = nullptr;
};
