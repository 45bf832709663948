// Contacts and messages on the stock library, told to a recording native component: the pair hash,
// the state machine, who hears what and in which order, and the refusals inside handlers.
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Modules/Physics2D/Physics2DBreakableJoint.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    struct HeardMessage
    {
        std::string text; // "<message> <receiver tag>"
        intptr_t argument;
        Collider2D* receiverSide;
    };
    std::vector<HeardMessage>& Heard()
    {
        static std::vector<HeardMessage> heard;
        return heard;
    }
    std::function<void(int)>& OnHeard()
    {
        static std::function<void(int)> callback;
        return callback;
    }

    void Record(Object* receiver, int messageID, MessageData* data)
    {
        RecordingComponent* component = static_cast<RecordingComponent*>(receiver);
        Collider2D* side = nullptr;
        if (data != nullptr && data->type == &kTypeRecordCollision2D)
            side = reinterpret_cast<const ContactRecord*>(data->data)->receiver;
        Heard().push_back({std::string(GetMessageIdentifier(messageID)->messageName) + " " + component->tag, data != nullptr ? data->data : 0, side});
        if (OnHeard())
            OnHeard()(messageID);
    }

    // The module's handlers plus a recorder of the seven messages on the recording components.
    class ContactMessages
    {
    public:
        ContactMessages()
        {
            Heard().clear();
            OnHeard() = nullptr;
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            Rigidbody2D::InitializeClass();
            Collider2D::InitializeClass();
            for (const MessageIdentifier* message :
                {&kCollisionEnter2D, &kCollisionExit2D, &kCollisionStay2D, &kTriggerEnter2D, &kTriggerExit2D, &kTriggerStay2D, &kJointBreak2D})
                table->RegisterMessageHandler(&kTypeRecordMeshFilter, *message, &Record, nullptr);
            table->BuildMessageHandlerTable();
        }
        ~ContactMessages()
        {
            OnHeard() = nullptr;
            GetMessageHandlers()->ClearMessageHandlers();
            GetMessageHandlers()->BuildMessageHandlerTable();
        }
        static std::vector<std::string> Texts()
        {
            std::vector<std::string> texts;
            for (const HeardMessage& message : Heard())
                texts.push_back(message.text);
            return texts;
        }
    };

    int Count(const std::vector<std::string>& texts, const std::string& text) { return int(std::count(texts.begin(), texts.end(), text)); }
}

TEST(Physics2DContacts, PairHashesAreThoseOfTheTable)
{
    struct
    {
        int32_t first, second;
        uint32_t stored;
    } const cases[] = {{-10, 4, 0xA9B0E4C8u}, {2, 5, 0x98338478u}};
    for (const auto& c : cases)
        EXPECT_EQ(c.stored, ComputeColliderPairHash(c.first, c.second) & ~3u) << c.first << ", " << c.second;
}

// Two colliders that touch and separate before the contacts are processed give Enter then Exit in
// one dispatch, and the record is gone afterwards; the relative velocity is the second collider's
// body minus the first's.
TEST(Physics2DContacts, TouchingAndSeparatingInOneStepSendsEnterThenExit)
{
    Physics2DWorld world;
    ContactMessages messages;
    GameObject* a = world.MakeBall("A", Vector3f(0, 0, 0), 0.5f);
    GameObject* b = world.MakeBall("B", Vector3f(0.9f, 0, 0), 0.5f);
    world.objects.AddRecorder(a, "a");
    world.objects.AddRecorder(b, "b");
    world.settings->SetGravity(Vector2f(0, 0));
    Physics2DWorld::BodyOf(b)->GetBody()->SetLinearVelocity(b2Vec2(2, 0));
    Box2DWorld& layer = *world.manager->GetLayerWorld();
    layer.Step(0.02f, 8, 3);
    ASSERT_EQ(1, world.manager->GetContacts().size());
    const ContactRecord& record = world.manager->GetContacts().begin()->value;
    EXPECT_EQ(kContactEntered, record.state);
    ASSERT_EQ(1u, record.points.size());
    const Collider2D* firstCollider = record.firstCollider;
    const b2Body* firstBody = firstCollider->GetBody();
    const b2Body* secondBody = record.secondCollider->GetBody();
    const b2Vec2 expected = secondBody->GetLinearVelocity() - firstBody->GetLinearVelocity();
    EXPECT_NEAR(expected.x, record.points[0].relativeVelocity0.x, 0.05f);
    layer.SetTransform(Physics2DWorld::BodyOf(b)->GetBody(), b2Vec2(5, 0), 0);
    layer.Step(0.02f, 8, 3);
    world.manager->ProcessContacts(nullptr, true);
    // The pair's first collider (the smaller instance id) is told first, then its side's body.
    const bool aFirst = firstCollider == Physics2DWorld::CircleOf(a);
    const std::string first = aFirst ? "a" : "b", second = aFirst ? "b" : "a";
    EXPECT_EQ((std::vector<std::string>{"OnCollisionEnter2D " + first, "OnCollisionEnter2D " + second, "OnCollisionExit2D " + first,
                  "OnCollisionExit2D " + second}),
        ContactMessages::Texts());
    EXPECT_EQ(firstCollider, Heard()[0].receiverSide);
    EXPECT_NE(firstCollider, Heard()[1].receiverSide);
    EXPECT_EQ(0, world.manager->GetContacts().size());
}

// A pair resting with both bodies asleep hears no Stay; waking one brings Stay back. The collider
// and its body on one game object hear each message once.
TEST(Physics2DContacts, StayStopsWhileBothSleepAndEachMessageArrivesOncePerObject)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 1.2f, 0), 0.25f);
    world.objects.AddRecorder(ball, "ball");
    world.Steps(30);
    std::vector<std::string> texts = ContactMessages::Texts();
    EXPECT_EQ(1, Count(texts, "OnCollisionEnter2D ball")) << "once although the body shares the object";
    EXPECT_GT(Count(texts, "OnCollisionStay2D ball"), 0);
    world.Steps(100);
    ASSERT_TRUE(Physics2DWorld::BodyOf(ball)->IsSleeping());
    Heard().clear();
    world.Steps(10);
    EXPECT_EQ(0, Count(ContactMessages::Texts(), "OnCollisionStay2D ball"));
    Physics2DWorld::BodyOf(ball)->SetSleeping(false);
    world.Steps(1);
    EXPECT_EQ(1, Count(ContactMessages::Texts(), "OnCollisionStay2D ball"));
}

// Two colliders under one parent body: the parent's game object hears once per colliding pair.
TEST(Physics2DContacts, AParentBodyHearsOncePerCollidingPair)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Ground", Vector3f(0, -10, 0), 10.0f, kRigidbodyStatic);
    GameObject* parent = world.MakeObject("Parent", Vector3f(0, 0.6f, 0));
    world.Add<Rigidbody2D>(parent);
    world.objects.AddRecorder(parent, "parent");
    for (float x : {-0.5f, 0.5f})
    {
        GameObject* child = world.MakeObject("Child", Vector3f(x, 0.6f, 0), parent);
        world.Add<CircleCollider2D>(child)->SetRadius(0.3f);
    }
    EXPECT_EQ(2, Physics2DWorld::BodyOf(parent)->GetAttachedColliderCount());
    world.Steps(20);
    EXPECT_EQ(2, Count(ContactMessages::Texts(), "OnCollisionEnter2D parent"));
}

// A trigger pair tells each side the other collider.
TEST(Physics2DContacts, TriggersTellEachSideTheOtherCollider)
{
    Physics2DWorld world;
    ContactMessages messages;
    GameObject* zone = world.MakeBall("Zone", Vector3f(0, 0, 0), 1.0f, kRigidbodyStatic);
    Physics2DWorld::CircleOf(zone)->SetIsTrigger(true);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0.5f, 0), 0.25f);
    world.objects.AddRecorder(zone, "zone");
    world.objects.AddRecorder(ball, "ball");
    world.Steps(1);
    const std::vector<std::string> texts = ContactMessages::Texts();
    ASSERT_EQ(2u, texts.size());
    const bool zoneFirst = Physics2DWorld::CircleOf(zone)->GetInstanceID() < Physics2DWorld::CircleOf(ball)->GetInstanceID();
    EXPECT_EQ(zoneFirst ? "OnTriggerEnter2D zone" : "OnTriggerEnter2D ball", texts[0]) << "the smaller instance id is told first";
    const intptr_t toZone = Heard()[zoneFirst ? 0 : 1].argument;
    const intptr_t toBall = Heard()[zoneFirst ? 1 : 0].argument;
    EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<Object*>(Physics2DWorld::CircleOf(ball))), toZone);
    EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<Object*>(Physics2DWorld::CircleOf(zone))), toBall);
}

// A collider whose shape changes while it still touches sends neither Exit nor a new Enter.
TEST(Physics2DContacts, AShapeChangeThatStillTouchesSendsNoNewEnter)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0.74f, 0), 0.25f);
    world.objects.AddRecorder(ball, "ball");
    world.Steps(5);
    ASSERT_EQ(1, Count(ContactMessages::Texts(), "OnCollisionEnter2D ball"));
    Physics2DWorld::CircleOf(ball)->SetRadius(0.3f);
    world.Steps(5);
    const std::vector<std::string> texts = ContactMessages::Texts();
    EXPECT_EQ(1, Count(texts, "OnCollisionEnter2D ball"));
    EXPECT_EQ(0, Count(texts, "OnCollisionExit2D ball"));
}

// Disabling a collider sends its pending Exit at once (callbacks on disable is on).
TEST(Physics2DContacts, DisablingAColliderSendsItsExitAtOnce)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0.74f, 0), 0.25f);
    world.objects.AddRecorder(ball, "ball");
    world.Steps(3);
    Heard().clear();
    Physics2DWorld::CircleOf(ball)->SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"OnCollisionExit2D ball"}), ContactMessages::Texts());
    EXPECT_EQ(0, Physics2DWorld::CircleOf(ball)->GetShapeCount());
}

// A handler that steps the world or destroys a collider at once is refused: the warning and
// false, the object model's refusal; the dispatch goes on.
TEST(Physics2DContacts, HandlersCannotSimulateOrDestroyImmediately)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.settings->m_AutoSimulation = false;
    GameObject* post = world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0.74f, 0), 0.25f);
    world.objects.AddRecorder(ball, "ball");
    world.objects.AddRecorder(post, "post");
    bool simulated = true;
    OnHeard() = [&](int messageID) {
        if (messageID != kCollisionEnter2D.messageID)
            return;
        simulated = world.manager->Simulate(0.02f);
        DestroyObjectImmediate(Physics2DWorld::CircleOf(post), false);
    };
    LogTestCapture capture;
    ASSERT_TRUE(world.manager->Simulate(0.02f));
    OnHeard() = nullptr;
    EXPECT_FALSE(simulated);
    const std::vector<std::string> texts = capture.ListenedTexts();
    EXPECT_EQ(2, Count(texts, kSimulateFromCallbackMessage));
    EXPECT_EQ(2, Count(texts, kDestroyComponentDisallowedMessage));
    EXPECT_NE(nullptr, Physics2DWorld::CircleOf(post)) << "the collider is still there";
    EXPECT_EQ(2, Count(ContactMessages::Texts(), "OnCollisionEnter2D ball") + Count(ContactMessages::Texts(), "OnCollisionEnter2D post"));
    EXPECT_EQ(0u, GetDisallowedCallFlags() & kDisallowDestroyImmediate) << "restored after the dispatch";
}

// Ignored pairs: (c, c) and (null, c) change nothing, the pair is found either way round, and an
// ignored pair never collides.
TEST(Physics2DContacts, IgnoredPairsNeverCollide)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 1.0f, 0), 0.25f);
    Collider2D* post = Physics2DWorld::CircleOf(world.objects.MakeGameObject("Unused"));
    EXPECT_EQ(nullptr, post);
    Collider2D* a = Physics2DWorld::CircleOf(ball);
    Collider2D* b = nullptr;
    for (b2Body* body = world.manager->GetWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_staticBody && body->GetFixtureList() != nullptr)
            b = GetFixtureCollider(body->GetFixtureList());
    ASSERT_NE(nullptr, b);
    world.manager->IgnoreCollision(a, a, true);
    world.manager->IgnoreCollision(nullptr, a, true);
    EXPECT_EQ(0, world.manager->GetIgnoredPairCount());
    world.manager->IgnoreCollision(a, b, true);
    world.manager->IgnoreCollision(b, a, true);
    EXPECT_EQ(1, world.manager->GetIgnoredPairCount());
    EXPECT_TRUE(world.manager->GetIgnoreCollision(b, a));
    world.Steps(60);
    EXPECT_LT(ball->GetTransform()->GetPosition().y, 0.0f) << "fell through the post";
    EXPECT_TRUE(ContactMessages::Texts().empty());
}

// The layer matrix decides by the colliders' layers.
TEST(Physics2DContacts, TheLayerMatrixKeepsIgnoredLayersApart)
{
    Physics2DWorld world;
    world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 1.0f, 0), 0.25f);
    ball->SetLayer(9);
    world.settings->IgnoreLayerCollision(0, 9, true);
    world.Steps(60);
    EXPECT_LT(ball->GetTransform()->GetPosition().y, 0.0f);
}

namespace
{
    // A joint of the breakable list with fixed reactions; its game object hears "OnJointBreak2D".
    class FakeJoint : public RecordingComponent, public BreakableJoint2D
    {
    public:
        explicit FakeJoint(MemLabel label) : RecordingComponent(label) { m_BreakableLink.owner = static_cast<BreakableJoint2D*>(this); }
        ~FakeJoint() override { m_BreakableLink.Unlink(); }
        Component& GetJointComponent() override { return *this; }
        float GetBreakForce() const override { return breakForce; }
        float GetBreakTorque() const override { return breakTorque; }
        float GetReactionForceMagnitude(float) const override { return force; }
        float GetReactionTorque(float) const override { return torque; }
        float breakForce = INFINITY, breakTorque = INFINITY, force = 0.0f, torque = 0.0f;
    };
}

// The break walk: force 10 against a limit of 10 holds, 10.5 breaks; a torque of -50 never breaks
// a limit of 5. A script that unlinks the next joint from its break message is honoured: the walk
// finds every joint again by instance id. A broken joint is destroyed after its message.
TEST(Physics2DContacts, JointsBreakOverTheirLimitsAndTheWalkSurvivesItsScripts)
{
    Physics2DWorld world;
    ContactMessages messages;
    world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    std::vector<GameObject*> holders;
    auto makeJoint = [&](const char* tag, float breakForce, float force, float breakTorque, float torque) {
        GameObject* holder = world.MakeObject(tag, Vector3f(0, 0, 0));
        holders.push_back(holder);
        FakeJoint* joint = KAVRI_NEW(FakeJoint, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(joint);
        joint->tag = tag;
        joint->breakForce = breakForce;
        joint->force = force;
        joint->breakTorque = breakTorque;
        joint->torque = torque;
        holder->AddComponentInternal(joint);
        world.manager->AddBreakableJoint(joint->m_BreakableLink);
        return joint;
    };
    makeJoint("holds", 10.0f, 10.0f, INFINITY, 0.0f);
    const int32_t breaksID = makeJoint("breaks", 10.0f, 10.5f, INFINITY, 0.0f)->GetInstanceID();
    makeJoint("negative torque", INFINITY, 0.0f, 5.0f, -50.0f);
    FakeJoint* unlinked = makeJoint("unlinked", 1.0f, 2.0f, INFINITY, 0.0f);
    OnHeard() = [&](int) { world.manager->RemoveBreakableJoint(unlinked->m_BreakableLink); };
    world.Steps(1);
    OnHeard() = nullptr;
    const std::vector<std::string> texts = ContactMessages::Texts();
    EXPECT_EQ((std::vector<std::string>{"OnJointBreak2D breaks"}), texts) << "one joint broke; the unlinked one was skipped";
    EXPECT_EQ(nullptr, FindObjectByInstanceID(breaksID)) << "destroyed after its message";
    EXPECT_FALSE(unlinked->m_BreakableLink.IsLinked());
    for (GameObject* holder : holders)
        for (size_t c = holder->GetComponentCount(); c-- > 1;)
            DestroyObjectImmediate(holder->GetComponentAtIndex(c), false);
}
