// The data builder's 2D collider entries: each kind read from its JSON and made as the engine's
// collider with the described values, and entries refused with the place and the reason.
#include "Tools/DataBuilder/Physics2DDescription.h"

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

namespace
{
    // Parses short JSON entries with ReadPhysics2DObject, turns the good ones into components on a
    // fresh game object with AddPhysics2DComponents, and compares the collider's values with the
    // JSON. The refusal test stops after reading and looks only at where the error points. Objects
    // made along the way are collected in one list shared by the Build calls of a test, which the
    // test itself must empty at its end.
    bool Read(const char* json, Physics2DObjectDescription& out, std::string& error)
    {
        // The parsed document dies when this call returns, so out can be used afterwards only if
        // it holds copies and no references into the JSON.
        rapidjson::Document document;
        document.Parse(json);
        return ReadPhysics2DObject(document, out, "object", error);
    }

    // Returns the last component added, cast to Collider2D without a check, or null when none was
    // added. A failed EXPECT does not stop the test, so callers must test for null and for the
    // exact type before casting further.
    Collider2D* Build(const Physics2DObjectDescription& description, SceneObjects& objects, std::vector<Object*>& made)
    {
        GameObject* gameObject = objects.MakeGameObject("Built", nullptr, false);
        std::vector<Component*> added;
        std::string error;
        EXPECT_TRUE(AddPhysics2DComponents(description, *gameObject,
            [&made](const TypeRecord* type) {
                Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
                // Reset runs before the object is handed back, so the described values are written
                // over the reset state and are not wiped by it.
                object->Reset();
                // Records each produced object, not just the collider that Build returns, so that
                // the test can delete them all.
                made.push_back(object);
                return object;
            },
            added, error))
            << error;
        return added.empty() ? nullptr : static_cast<Collider2D*>(added.back());
    }
}

TEST(Physics2DDescription, BoxCapsuleAndEdgeEntriesBuildTheirColliders)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    std::vector<Object*> made;
    std::string error;
    Physics2DObjectDescription box;
    ASSERT_TRUE(Read(R"({"collider2D": {"type": "box", "size": [2, 0.5], "edgeRadius": 0.1, "offset": [1, 0], "autoTiling": true}})", box, error)) << error;
    Collider2D* boxCollider = Build(box, objects, made);
    ASSERT_TRUE(boxCollider != nullptr && boxCollider->Is<BoxCollider2D>());
    EXPECT_EQ(Vector2f(2, 0.5f), static_cast<BoxCollider2D*>(boxCollider)->GetSize());
    EXPECT_FLOAT_EQ(0.1f, static_cast<BoxCollider2D*>(boxCollider)->GetEdgeRadius());
    EXPECT_EQ(Vector2f(1, 0), boxCollider->m_Offset);
    EXPECT_TRUE(static_cast<BoxCollider2D*>(boxCollider)->GetAutoTiling());

    Physics2DObjectDescription capsule;
    ASSERT_TRUE(Read(R"({"collider2D": {"type": "capsule", "size": [1, 2], "direction": "horizontal"}})", capsule, error)) << error;
    Collider2D* capsuleCollider = Build(capsule, objects, made);
    ASSERT_TRUE(capsuleCollider != nullptr && capsuleCollider->Is<CapsuleCollider2D>());
    EXPECT_EQ(kCapsuleDirectionHorizontal, static_cast<CapsuleCollider2D*>(capsuleCollider)->GetDirection());
    EXPECT_EQ(Vector2f(1, 2), static_cast<CapsuleCollider2D*>(capsuleCollider)->GetSize());

    Physics2DObjectDescription edge;
    ASSERT_TRUE(Read(R"({"collider2D": {"type": "edge", "points": [[-1.5, 0], [0, 1], [1.5, 0]]}})", edge, error)) << error;
    Collider2D* edgeCollider = Build(edge, objects, made);
    ASSERT_TRUE(edgeCollider != nullptr && edgeCollider->Is<EdgeCollider2D>());
    // This has to be an ASSERT: the next line indexes point 1, which needs the count to be right.
    ASSERT_EQ(3, static_cast<EdgeCollider2D*>(edgeCollider)->GetPointCount());
    EXPECT_EQ(Vector2f(0, 1), static_cast<EdgeCollider2D*>(edgeCollider)->GetPoints()[1]);
    for (Object* object : made)
    {
        // A component is detached from its game object before deletion, so the game object's
        // pointer is no longer held while the component goes away.
        if (object->Is<Component>())
            static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
        DeleteObject(object);
    }
}

TEST(Physics2DDescription, BadColliderEntriesAreRefusedWithTheirPlace)
{
    // Each case breaks one rule: an unknown type or direction, an edge of a single point, a point
    // with one number, a size with one number, a number where a boolean belongs, and autoTiling on
    // a circle.
    struct Case
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"collider2D": {"type": "triangle"}})", "object.collider2D.type"},
        {R"({"collider2D": {"type": "capsule", "direction": "sideways"}})", "object.collider2D.direction"},
        {R"({"collider2D": {"type": "edge", "points": [[0, 0]]}})", "object.collider2D.points"},
        {R"({"collider2D": {"type": "edge", "points": [[0, 0], [1]]}})", "object.collider2D.points"},
        {R"({"collider2D": {"type": "box", "size": [1]}})", "object.collider2D.size"},
        {R"({"collider2D": {"type": "box", "autoTiling": 1}})", "object.collider2D.autoTiling"},
        {R"({"collider2D": {"type": "circle", "autoTiling": true}})", "object.collider2D.autoTiling"},
    };
    for (const Case& c : cases)
    {
        Physics2DObjectDescription out;
        std::string error;
        EXPECT_FALSE(Read(c.json, out, error)) << c.json;
        // find gives 0 only when the message begins with the place. The wording after it is left
        // unchecked, so it may change without breaking this test.
        EXPECT_EQ(0u, error.find(c.error)) << error;
    }
}
