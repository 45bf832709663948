// The builder's sprite-shape entries: the mesh renderer gets one sprite material per sub-mesh (the
// fill first), each holding a texture painted in its colour; bad entries are refused with their
// place.
#include "Tools/DataBuilder/SpriteShapeDescription.h"

#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// Parses the text as the whole scene object and names it "object", which is why the expected
// messages in this file start with that word.
bool Read(const char* json, SpriteShapeObjectDescription& out, std::string& error)
{
    rapidjson::Document document;
    document.Parse(json);
    return ReadSpriteShapeObjectDescription(document, out, "object", error);
}

// Stands in for the builder's make callback. Each object is also recorded in made, which owns it
// for the test, so that the clean-up loop can delete it.
Object* Make(const TypeRecord* type, std::vector<Object*>& made)
{
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    made.push_back(object);
    return object;
}
}

TEST(SpriteShapeDescription, MaterialsHoldTheFillThenTheEdgeTexture)
{
    EnsureEngineClassesNumbered();
    SpriteShapeObjectDescription description;
    std::string error;
    // The half-transparent edge checks the rounding of colours as well: 0.5 has to become 128,
    // where plain truncation would give 127.
    ASSERT_TRUE(Read(R"({"mesh": "Quad", "spriteShape": {"textureSize": 4, "fillColor": [1, 0, 0, 1], "edgeColor": [0, 0, 1, 0.5]}})",
        description, error))
        << error;
    ASSERT_TRUE(description.present);

    std::vector<Object*> made;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(Make(&kTypeRecordMeshRenderer, made));
    Shader* shader = static_cast<Shader*>(Make(&kTypeRecordShader, made));
    std::vector<Object*> assets;
    ASSERT_TRUE(AddSpriteShapeMaterials(description, "Shape", *renderer, shader, [&made](const TypeRecord* type) { return Make(type, made); },
        assets, error))
        << error;
    ASSERT_EQ(4u, assets.size());
    ASSERT_EQ(2, renderer->GetMaterialCount());
    const uint8_t expected[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 128}};
    for (int i = 0; i < 2; ++i)
    {
        // Assets come in texture and material pairs: indices 0 and 1 belong to the fill, 2 and 3
        // to the edge.
        Material* material = static_cast<Material*>(assets[size_t(i) * 2 + 1]);
        Texture2D* texture = static_cast<Texture2D*>(assets[size_t(i) * 2]);
        EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(i));
        EXPECT_EQ(shader, material->GetShader());
        EXPECT_EQ(texture->GetInstanceID(), material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture);
        ASSERT_EQ(4, texture->GetDataWidth());
        const uint8_t* pixels = texture->GetUniquePixelData();
        ASSERT_NE(nullptr, pixels);
        // A textureSize of 4 gives 4 x 4 = 16 pixels, and each must hold the same colour because
        // the textures are solid.
        for (int p = 0; p < 16; ++p)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(expected[i][c], pixels[p * 4 + c]) << "material " << i << " pixel " << p;
    }
    // The textures and materials in assets came from the same callback, so made already holds
    // them. Deleting through assets too would free them twice.
    for (Object* object : made)
        DeleteObject(object);
}

TEST(SpriteShapeDescription, BadEntriesAreRefusedWithTheirPlace)
{
    // Each entry breaks one rule: no mesh, not an object, a size below the minimum of 1, three
    // components instead of four, and a component above 1.
    struct Case
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"spriteShape": {}})", "object.spriteShape: needs the object's \"mesh\""},
        {R"({"mesh": "Quad", "spriteShape": 3})", "object.spriteShape: expected an object"},
        {R"({"mesh": "Quad", "spriteShape": {"textureSize": 0}})", "object.spriteShape.textureSize"},
        {R"({"mesh": "Quad", "spriteShape": {"fillColor": [1, 0, 0]}})", "object.spriteShape.fillColor"},
        {R"({"mesh": "Quad", "spriteShape": {"edgeColor": [1, 0, 0, 2]}})", "object.spriteShape.edgeColor"},
    };
    for (const Case& c : cases)
    {
        SpriteShapeObjectDescription out;
        std::string error;
        EXPECT_FALSE(Read(c.json, out, error)) << c.json;
        // Position 0 means the message starts with the expected text. The cases can therefore give
        // just the place and leave the wording after it free to change.
        EXPECT_EQ(0u, error.find(c.error)) << error;
    }
}
