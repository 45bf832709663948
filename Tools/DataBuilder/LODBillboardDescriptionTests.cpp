// The builder's LOD group and billboard entries: the group's levels name renderers of its own
// hierarchy by object name, the billboard is a quad card over a one-colour atlas drawn with the
// billboard shader; bad entries are refused with their place.
#include "Tools/DataBuilder/LODBillboardDescription.h"

#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// RapidJSON's Parse copies the strings it reads into the document's own allocator, so the JSON
// text need not outlive the result. A Document can be moved but not copied, which is why the local
// is returned directly.
rapidjson::Document Parse(const char* json)
{
    rapidjson::Document document;
    document.Parse(json);
    return document;
}

// Fixture that stands in for the builder's object factory. Make records each object it produces in
// made, and TearDown deletes them, so a test must not delete an object it obtained from here.
class LODBillboardDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesNumbered(); }
    void TearDown() override
    {
        // Deletes in the reverse of the order of making. MakeObject makes a game object before its
        // transform, and the tests make parents before children, so later objects go before the
        // ones they were attached to.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObject(*it);
    }
    Object* Make(const TypeRecord* type)
    {
        // The same record is passed twice, so the object is produced as exactly the requested
        // type. Reset then runs before the object is handed out.
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        made.push_back(object);
        return object;
    }
    std::function<Object*(const TypeRecord*)> Maker()
    {
        // The returned function captures this fixture, so objects made by the code under test also
        // land in made and are deleted with the rest. It must not be kept beyond the fixture's
        // life.
        return [this](const TypeRecord* type) { return Make(type); };
    }
    // A game object with its transform under parent (none: a root).
    GameObject& MakeObject(const char* name, Transform* parent, Transform*& transform)
    {
        GameObject* gameObject = static_cast<GameObject*>(Make(&kTypeRecordGameObject));
        transform = static_cast<Transform*>(Make(&kTypeRecordTransform));
        gameObject->SetName(name);
        // The transform is attached first, so it precedes any renderer or LOD group that a test
        // adds to the object later.
        gameObject->AppendComponentWithoutNotification(transform);
        if (parent != nullptr)
        {
            // The link is written by hand in both directions: the child's parent here and the
            // parent's child list on the next line. With only the first, a walk downwards from the
            // parent would not reach this object.
            transform->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(transform);
        }
        return *gameObject;
    }
    MeshRenderer& AddRenderer(GameObject& gameObject)
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(Make(&kTypeRecordMeshRenderer));
        gameObject.AppendComponentWithoutNotification(renderer);
        return *renderer;
    }

    std::vector<Object*> made;
};
} // namespace

TEST_F(LODBillboardDescriptionTest, TheGroupsLevelsListTheNamedRenderersOfItsHierarchy)
{
    LODGroupObjectDescription description;
    std::string error;
    // The parsed document is a temporary that dies at the end of this statement. The description
    // can still be used afterwards because it holds the renderer names as its own strings.
    ASSERT_TRUE(ReadLODGroupDescription(Parse(R"({"lodGroup": {"size": 2.5, "lods": [
        {"screenRelativeHeight": 0.6, "renderers": ["Near", "Tower"]}, {"screenRelativeHeight": 0.02, "renderers": ["Far"]}]}})"),
        description, "object", error))
        << error;
    ASSERT_TRUE(description.present);
    Transform* towerTransform = nullptr;
    Transform* childTransform = nullptr;
    Transform* grandchildTransform = nullptr;
    // Builds a chain of three, Tower over Near over Far, so that the levels name the group's own
    // object, a child and a grandchild.
    GameObject& tower = MakeObject("Tower", nullptr, towerTransform);
    GameObject& near = MakeObject("Near", towerTransform, childTransform);
    GameObject& far = MakeObject("Far", childTransform, grandchildTransform);
    MeshRenderer& towerRenderer = AddRenderer(tower);
    MeshRenderer& nearRenderer = AddRenderer(near);
    MeshRenderer& farRenderer = AddRenderer(far);
    std::vector<Component*> added;
    // The component is added first and its levels are set in a second call, because the levels can
    // only be resolved once the named objects and their renderers exist.
    ASSERT_TRUE(AddLODGroupComponent(description, tower, Maker(), added, error)) << error;
    ASSERT_EQ(1u, added.size());
    ASSERT_TRUE(SetLODGroupLevels(description, tower, *towerTransform, error)) << error;

    LODGroup* group = static_cast<LODGroup*>(added[0]);
    EXPECT_EQ(group, tower.GetComponentOfExactType(&kTypeRecordLODGroup));
    EXPECT_FLOAT_EQ(2.5f, group->GetSize());
    ASSERT_EQ(2, group->GetLODCount());
    EXPECT_FLOAT_EQ(0.6f, group->GetLOD(0).screenRelativeHeight);
    EXPECT_FLOAT_EQ(0.02f, group->GetLOD(1).screenRelativeHeight);
    ASSERT_EQ(2u, group->GetLOD(0).renderers.size());
    // Renderers keep the order of the names in the description, not that of the hierarchy: "Near"
    // is listed first and so takes slot 0, although Tower is its parent.
    EXPECT_EQ(nearRenderer.GetInstanceID(), group->GetLOD(0).renderers[0].renderer.GetInstanceID());
    EXPECT_EQ(towerRenderer.GetInstanceID(), group->GetLOD(0).renderers[1].renderer.GetInstanceID()) << "the group's own object counts";
    ASSERT_EQ(1u, group->GetLOD(1).renderers.size());
    EXPECT_EQ(farRenderer.GetInstanceID(), group->GetLOD(1).renderers[0].renderer.GetInstanceID()) << "a grandchild counts";
}

TEST_F(LODBillboardDescriptionTest, ALevelNamingNoRendererOfTheHierarchyIsRefused)
{
    LODGroupObjectDescription description;
    std::string error;
    // Reading succeeds although neither name can be resolved, since no hierarchy exists yet at
    // this point; names are only matched in SetLODGroupLevels. The entry also leaves out "size",
    // which is accepted.
    ASSERT_TRUE(ReadLODGroupDescription(Parse(R"({"lodGroup": {"lods": [{"screenRelativeHeight": 0.5, "renderers": ["Bare"]},
        {"screenRelativeHeight": 0.1, "renderers": ["Elsewhere"]}]}})"),
        description, "object", error))
        << error;
    Transform* rootTransform = nullptr;
    Transform* bareTransform = nullptr;
    Transform* otherTransform = nullptr;
    GameObject& root = MakeObject("Tower", nullptr, rootTransform);
    // Bare is inside the hierarchy but gets no renderer, while Elsewhere has a renderer but no
    // parent. Each one breaks a single condition, so the two refusals can be told apart.
    MakeObject("Bare", rootTransform, bareTransform);
    AddRenderer(MakeObject("Elsewhere", nullptr, otherTransform));
    std::vector<Component*> added;
    ASSERT_TRUE(AddLODGroupComponent(description, root, Maker(), added, error)) << error;
    EXPECT_FALSE(SetLODGroupLevels(description, root, *rootTransform, error));
    EXPECT_EQ("lodGroup.lods[0]: no object \"Bare\" with a renderer in the hierarchy", error) << "an object without a renderer";
    // An empty list is accepted for a level, so clearing level 0 lets the second call get as far
    // as lods[1]. The whole message is compared, which also shows that the earlier error is
    // replaced and not appended to.
    description.lods[0].renderers.clear();
    EXPECT_FALSE(SetLODGroupLevels(description, root, *rootTransform, error));
    EXPECT_EQ("lodGroup.lods[1]: no object \"Elsewhere\" with a renderer in the hierarchy", error) << "an object outside the hierarchy";
}

TEST_F(LODBillboardDescriptionTest, TheBillboardIsAQuadCardOverAOneColourAtlas)
{
    BillboardObjectDescription description;
    std::string error;
    ASSERT_TRUE(ReadBillboardDescription(
        Parse(R"({"billboard": {"width": 2, "height": 3, "bottom": -0.5, "color": [0.1, 0.9, 0.2, 1], "textureSize": 4}})"), description, "object", error))
        << error;
    Transform* transform = nullptr;
    GameObject& card = MakeObject("Card", nullptr, transform);
    Shader* shader = static_cast<Shader*>(Make(&kTypeRecordShader));
    std::vector<Component*> added;
    std::vector<Object*> assets;
    ASSERT_TRUE(AddBillboardComponents(description, card, Maker(), shader, added, assets, error)) << error;
    ASSERT_EQ(1u, added.size());
    // The positions in assets are relied on below: the texture is 0, the material 1 and the
    // billboard asset 2.
    ASSERT_EQ(3u, assets.size());
    BillboardRenderer* renderer = static_cast<BillboardRenderer*>(added[0]);
    Texture2D* texture = static_cast<Texture2D*>(assets[0]);
    Material* material = static_cast<Material*>(assets[1]);
    BillboardAsset* asset = static_cast<BillboardAsset*>(assets[2]);
    // The static_casts above check nothing at run time. This assertion confirms the real types
    // before any member is called through those pointers.
    ASSERT_TRUE(renderer->Is<BillboardRenderer>() && texture->Is<Texture2D>() && material->Is<Material>() && asset->Is<BillboardAsset>());

    EXPECT_EQ(asset->GetInstanceID(), renderer->GetBillboard());
    EXPECT_EQ(asset, renderer->GetCachedAsset());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0)) << "the renderer draws its asset's material";
    EXPECT_EQ(shader, material->GetShader());
    EXPECT_EQ(texture->GetInstanceID(), material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture);
    EXPECT_FLOAT_EQ(2.0f, asset->GetWidth());
    EXPECT_FLOAT_EQ(3.0f, asset->GetHeight());
    EXPECT_FLOAT_EQ(-0.5f, asset->GetBottom());
    // A quad has four corners and is drawn as two triangles of three indices each, hence 4
    // vertices and 6 indices.
    EXPECT_EQ(4u, asset->GetVertexCount());
    EXPECT_EQ(6u, asset->GetIndexCount());
    ASSERT_EQ(1u, asset->GetImageCount());
    const Vector4f& image = asset->GetData().imageTexCoords[0];
    EXPECT_EQ(Vector4f(0, 0, 1, 1), image) << "the one image covers the atlas";

    // A textureSize of 4 gives 4 x 4 = 16 texels, so the array holds exactly mip level 0. Changing
    // the size in the JSON means changing this array and the count passed below.
    ColorRGBA32 texels[16];
    ASSERT_TRUE(texture->GetPixels32(0, texels, 16));
    for (const ColorRGBA32& texel : texels)
    {
        // Channels are scaled by 255 and rounded to the nearest byte: 0.1 gives 25.5 and is stored
        // as 26, 0.9 gives 229.5 and is stored as 230, 0.2 gives 51 and 1 gives 255.
        EXPECT_EQ(26, texel.r);
        EXPECT_EQ(230, texel.g);
        EXPECT_EQ(51, texel.b);
        EXPECT_EQ(255, texel.a);
    }
}

TEST_F(LODBillboardDescriptionTest, BadEntriesAreRefusedWithTheirPlace)
{
    // Several rows sit just outside a limit: nine levels where eight are allowed, a second height
    // equal to the first where heights must fall, a textureSize of 257 where 256 is the largest,
    // and a colour channel of 2.
    struct Case
    {
        const char* json;
        // The start of the expected message, not all of it, so a row can stop at the place and
        // leave the wording open.
        const char* error;
    } cases[] = {
        {R"({"lodGroup": 1})", "object.lodGroup: expected an object"},
        {R"({"lodGroup": {}})", "object.lodGroup.lods: expected 1 to 8 levels"},
        {R"({"lodGroup": {"lods": []}})", "object.lodGroup.lods: expected 1 to 8 levels"},
        {R"({"lodGroup": {"lods": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}})", "object.lodGroup.lods: expected 1 to 8 levels"},
        {R"({"lodGroup": {"lods": [{"renderers": []}]}})", "object.lodGroup.lods[0]: expected an object with"},
        {R"({"lodGroup": {"lods": [{"screenRelativeHeight": 1.5}]}})", "object.lodGroup.lods[0].screenRelativeHeight"},
        {R"({"lodGroup": {"lods": [{"screenRelativeHeight": 0.2}, {"screenRelativeHeight": 0.2}]}})",
            "object.lodGroup.lods[1].screenRelativeHeight: expected a height below"},
        {R"({"lodGroup": {"lods": [{"screenRelativeHeight": 0.2, "renderers": [3]}]}})", "object.lodGroup.lods[0].renderers"},
        {R"({"lodGroup": {"size": 0, "lods": [{"screenRelativeHeight": 0.2}]}})", "object.lodGroup.size"},
        {R"({"billboard": []})", "object.billboard: expected an object"},
        {R"({"billboard": {"width": 0}})", "object.billboard.width"},
        {R"({"billboard": {"color": [1, 1, 1]}})", "object.billboard.color"},
        {R"({"billboard": {"color": [1, 1, 1, 2]}})", "object.billboard.color"},
        {R"({"billboard": {"textureSize": 257}})", "object.billboard.textureSize"},
    };
    for (const Case& c : cases)
    {
        // Both descriptions and the error text are fresh for each case, so nothing carries over
        // from the row before.
        LODGroupObjectDescription group;
        BillboardObjectDescription billboard;
        std::string error;
        const rapidjson::Document document = Parse(c.json);
        // A document holds only one of the two entries, and a reader accepts a document without
        // its own. For a "billboard" row the first call therefore passes and the second must fail;
        // for a "lodGroup" row the first failure skips the second call and leaves its message in
        // place.
        EXPECT_FALSE(ReadLODGroupDescription(document, group, "object", error) && ReadBillboardDescription(document, billboard, "object", error))
            << c.json;
        // find returns 0 only when the message begins with the expected text. An empty message
        // gives npos and fails the check too.
        EXPECT_EQ(0u, error.find(c.error)) << c.json << ": " << error;
    }
}
