// The effectors on the real library: the random generator, contact tracking, the collider mask
// and the platform's one-way and side judgement.
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Throws small boxes at a static one-way platform and reads back the box's height or the
    // platform's contact records, after one check of the random generator that needs no world.
    // Each platform test builds its own PlatformScene, so no contact or setting carries over
    // between tests. Settings are changed before the box is made, which means its first contact is
    // already judged by them. Tests that inspect a live contact step one at a time until a record
    // appears.
    TEST(XorShift128, SeedZeroGivesTheKnownWords)
    {
        XorShift128 random;
        EXPECT_EQ(random.x, 0u);
        EXPECT_EQ(random.y, 1u);
        EXPECT_EQ(random.z, 1812433254u);
        EXPECT_EQ(random.w, 1900727103u);
        // The copy is taken before Next changes the state. With x at 0, t is 0 too, so the
        // expected word reduces to w ^ (w >> 19).
        XorShift128 copy = random;
        const uint32_t t = copy.x ^ (copy.x << 11);
        EXPECT_EQ(random.Next(), copy.w ^ (copy.w >> 19) ^ t ^ (t >> 8));
        // The unit value of the largest word rounds to exactly 1.
        EXPECT_EQ(float(0x7FFFFFu) * 1.1920930e-7f, 1.0f);
    }

    // A static platform (a box used by the effector) at the origin, 4 wide and 0.5 high.
    struct PlatformScene
    {
        Physics2DWorld world;
        GameObject* platformObject = nullptr;
        PlatformEffector2D* platform = nullptr;
        BoxCollider2D* platformBox = nullptr;

        PlatformScene()
        {
            platformObject = world.MakeObject("Platform", Vector3f(0, 0, 0));
            platform = world.Add<PlatformEffector2D>(platformObject);
            platformBox = world.Add<BoxCollider2D>(platformObject);
            // The top face is at y = 0.25, so a box 0.5 high rests with its centre at 0.5, the
            // height the landing test expects.
            platformBox->SetSize(Vector2f(4.0f, 0.5f));
            platformBox->SetUsedByEffector(true);
        }
        // A gravity scale of 0 keeps the thrown velocity constant until something is hit, and a
        // negative one accelerates the box upwards.
        GameObject* Box(const char* name, const Vector3f& position, const Vector2f& velocity, float gravityScale = 1.0f)
        {
            GameObject* object = world.MakeObject(name, position);
            Rigidbody2D* body = world.Add<Rigidbody2D>(object);
            world.Add<BoxCollider2D>(object)->SetSize(Vector2f(0.5f, 0.5f));
            body->SetGravityScale(gravityScale);
            body->SetVelocity(velocity);
            return object;
        }
        float Y(GameObject* object) { return Physics2DWorld::BodyOf(object)->GetBody()->GetPosition().y; }
    };

    TEST(PlatformEffector2D, ABoxFromAboveLandsAndOneFromBelowPassesThrough)
    {
        struct Case
        {
            const char* name;
            float startY, velocityY, gravityScale;
            bool passes;
        };
        // The scale of -1 keeps the rising box accelerating away after it has passed; normal
        // gravity would in time bring it back down onto the platform.
        const Case cases[] = {{"falling", 1.0f, -2.0f, 1.0f, false}, {"rising", -1.0f, 6.0f, -1.0f, true}};
        for (const Case& c : cases)
        {
            PlatformScene scene;
            GameObject* box = scene.Box(c.name, Vector3f(0, c.startY, 0), Vector2f(0, c.velocityY), c.gravityScale);
            scene.world.Steps(100);
            if (c.passes)
                EXPECT_GT(scene.Y(box), 0.5f) << c.name;
            else
                EXPECT_NEAR(scene.Y(box), 0.5f, 0.03f) << c.name;
            // The records follow the contacts: a body that passed through has none left.
            EXPECT_EQ(scene.platform->GetContacts().size(), c.passes ? 0u : 1u) << c.name;
        }
    }

    TEST(PlatformEffector2D, ARisingBoxStaysLetThroughWhileItFallsBackInside)
    {
        PlatformScene scene;
        // The box's top starts at -0.35, a gap of 0.1 below the platform's underside, so contact
        // comes within a few steps.
        GameObject* box = scene.Box("Rising", Vector3f(0, -0.6f, 0), Vector2f(0, 3.0f), 0.0f);
        for (int i = 0; i < 20 && scene.platform->GetContacts().empty(); ++i)
            scene.world.Steps(1);
        ASSERT_EQ(scene.platform->GetContacts().size(), 1u);
        // The pointer is held across the steps below, which is valid only while the library keeps
        // this contact alive.
        b2Contact* contact = scene.platform->GetContacts()[0].contact;
        EXPECT_TRUE(scene.world.manager->GetLayerWorld()->IsSuppressed(contact));
        // Turned back while inside: still disabled until the contact ends.
        Physics2DWorld::BodyOf(box)->SetVelocity(Vector2f(0, -1.0f));
        scene.world.Steps(3);
        EXPECT_FALSE(contact->IsEnabled());
    }

    TEST(PlatformEffector2D, ArcZeroDisablesEveryContactAndSidesGetNoFrictionNorBounce)
    {
        {
            PlatformScene scene;
            // Arc 0 suppresses contacts without looking at their normal, so even a box from above
            // falls through.
            scene.platform->SetSurfaceArc(0.0f);
            GameObject* box = scene.Box("Falling", Vector3f(0, 1.0f, 0), Vector2f(0, -2.0f));
            scene.world.Steps(60);
            EXPECT_LT(scene.Y(box), 0.0f);
        }
        {
            PlatformScene scene;
            scene.platform->SetUseOneWay(false);
            // The box's left face starts at 2.25, just off the platform's right face at 2, and
            // without gravity it stays level, so the contact normal is horizontal.
            GameObject* box = scene.Box("Side", Vector3f(2.5f, 0, 0), Vector2f(-3.0f, 0), 0.0f);
            for (int i = 0; i < 30 && scene.platform->GetContacts().empty(); ++i)
                scene.world.Steps(1);
            ASSERT_EQ(scene.platform->GetContacts().size(), 1u);
            EXPECT_EQ(scene.platform->GetContacts()[0].contact->GetFriction(), 0.0f);
            EXPECT_EQ(scene.platform->GetContacts()[0].contact->GetRestitution(), 0.0f);
            (void)box;
        }
    }

    TEST(Effector2D, MaskZeroKeepsEveryColliderAwayWhateverTheLayers)
    {
        PlatformScene scene;
        // With one-way off, falling through can only come from the mask.
        scene.platform->SetUseOneWay(false);
        scene.platform->SetColliderMask(0);
        GameObject* box = scene.Box("Falling", Vector3f(0, 1.0f, 0), Vector2f(0, -2.0f));
        scene.world.Steps(60);
        EXPECT_LT(scene.Y(box), 0.0f);
        // The mask refuses the pair before a contact begins, so there is no record at all, not
        // merely a disabled contact.
        EXPECT_TRUE(scene.platform->GetContacts().empty());
    }

    TEST(Effector2D, ADisabledEffectorStillRecordsButDoesNotJudge)
    {
        PlatformScene scene;
        scene.platform->SetEnabled(false);
        // The same throw as the rising case that passes; only the disabled effector changes the
        // outcome. Upward gravity keeps the box pressed to the underside, so its contact lasts.
        GameObject* box = scene.Box("Rising", Vector3f(0, -1.0f, 0), Vector2f(0, 6.0f), -1.0f);
        scene.world.Steps(60);
        // Not let through: it stops under the platform, and its contact is recorded.
        EXPECT_LT(scene.Y(box), 0.0f);
        EXPECT_EQ(scene.platform->GetContacts().size(), 1u);
    }
}
