// The seed corpus of the physics stored-form fuzzer, written by the classes themselves, and the
// stored forms' read rules: old versions, renamed fields, layer matrices of other lengths and
// truncated data. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes the seeds
// to FuzzCorpus/PhysicsComponents/ there.
#include "Modules/Physics/PhysicsFuzzSeedTestSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks how the physics classes read their stored forms, using objects built by the fixture.
// Seeds configures one object per class and turns each into named seeds, which the round-trip test
// reads into a fresh object and writes back for comparison. The other tests cut a stream short or
// write small structs that imitate older layouts, then read these through a type tree into today's
// classes. The version structs use literal field names and version numbers, because those are what
// the conversion code matches on.
class PhysicsStoredForms : public PhysicsSeedFixture
{
protected:
    // Each object is added once for the binary reader and once with the type-tree bit, under a
    // name ending that tells them apart.
    static void Add(std::vector<PhysicsFuzzSeed>& seeds, const std::string& name, uint8_t selector, Object& object)
    {
        AddSeeds(seeds, name, selector, object, {{uint8_t(0), "-stream"}, {kPhysicsFuzzTypeTree, "-tree"}});
    }
    // The number passed to Add is the class index from bits 0-2 of byte 0, so it must follow the
    // order that PhysicsFuzzClass uses; a wrong one would read the bytes into another class.
    std::vector<PhysicsFuzzSeed> Seeds()
    {
        std::vector<PhysicsFuzzSeed> seeds;
        PhysicsManager* manager = New<PhysicsManager>();
        manager->SetStoredSettings(Vector3f(0, -3, 1), 1.5f, 0.25f, 0.02f, 12, 3);
        manager->SetQueriesHitBackfaces(true);
        Add(seeds, "manager", 0, *manager);
        PhysicMaterial* material = New<PhysicMaterial>();
        material->SetName("Ice");
        material->SetDynamicFriction(0.05f);
        material->SetBounciness(0.5f);
        material->SetFrictionCombine(2);
        Add(seeds, "material", 1, *material);
        Rigidbody* body = New<Rigidbody>();
        body->SetMass(4);
        body->SetConstraints(kFreezeRotation | kFreezePositionX);
        body->SetInterpolation(kExtrapolate);
        Add(seeds, "rigidbody", 2, *body);
        BoxCollider* box = New<BoxCollider>();
        box->SetSize(Vector3f(1, 2, 3));
        box->SetIsTrigger(true);
        Add(seeds, "box", 3, *box);
        SphereCollider* sphere = New<SphereCollider>();
        sphere->SetRadius(2.5f);
        Add(seeds, "sphere", 4, *sphere);
        CapsuleCollider* capsule = New<CapsuleCollider>();
        capsule->SetDirection(2);
        capsule->SetHeight(3);
        Add(seeds, "capsule", 5, *capsule);
        return seeds;
    }
};

TEST_F(PhysicsStoredForms, WholeSeedsReadBackInFullThroughBothReaders)
{
    PhysicsWorld world;
    const std::vector<PhysicsFuzzSeed> seeds = Seeds();
    for (const PhysicsFuzzSeed& seed : seeds)
    {
        // Seeds marked as cut are left out, since this test expects a complete read.
        if (seed.name.find("-cut") != std::string::npos)
            continue;
        SCOPED_TRACE(seed.name);
        const TypeRecord* type = PhysicsFuzzClass(seed.bytes[0]);
        Object* loaded = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(loaded);
        // Byte 0 selects class and reader and is not part of the object's data.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        // False means that no truncation was met; the cut stream in the next test returns true.
        EXPECT_FALSE(ReadPhysicsFuzzInput(*loaded, (seed.bytes[0] & kPhysicsFuzzTypeTree) != 0, data.data(), data.size()));
        // The comparison is with the binary form for both readers, so a tree seed must hold the
        // same object bytes as a stream seed.
        EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
    }
    WritePhysicsFuzzSeeds("PhysicsComponents", seeds);
}

TEST_F(PhysicsStoredForms, TruncationIsReportedAndKeepsTheObjectsValues)
{
    PhysicsWorld world;
    Rigidbody* source = New<Rigidbody>();
    source->SetMass(4);
    source->SetCollisionDetectionMode(kCollisionDetectionContinuous);
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    // Only the last four bytes go, yet the mass must also stay at the target's 1 instead of the
    // source's 4: a short read is undone as a whole, not just for the missing field.
    bytes.resize(bytes.size() - 4);
    Rigidbody* target = New<Rigidbody>();
    // Differs from the source's mode, so a value taken over from the cut data would show.
    target->SetCollisionDetectionMode(kCollisionDetectionContinuousDynamic);
    PhysicsLogCapture log;
    EXPECT_TRUE(ReadPhysicsFuzzInput(*target, false, bytes.data(), bytes.size()));
    EXPECT_FALSE(log.lines.empty()) << "the reader reports the read past the end";
    // The body's values stay as they were, not the half-read ones.
    EXPECT_EQ(target->GetStoredMass(), 1.0f);
    EXPECT_EQ(target->GetCollisionDetectionMode(), int(kCollisionDetectionContinuousDynamic));
}

// Older stored layouts of the manager, written with their own trees.
struct ManagerVersion1
{
    float gravity[3] = {0, -5, 0};
    bool raycastsHitTriggers = false;
    std::vector<uint32_t> matrix;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        Vector3f g(gravity[0], gravity[1], gravity[2]);
        transfer.Transfer(g, "m_Gravity");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        // Pads after the one-byte bool so that the array that follows starts aligned.
        transfer.Align();
        dynamic_array<uint32_t> rows(kMemTempAlloc);
        rows.assign(matrix.data(), matrix.data() + matrix.size());
        transfer.Transfer(rows, "m_LayerCollisionMatrix");
    }
};

struct ManagerVersion3
{
    bool enablePCM = true;
    float bounce = 7.0f;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        // The spelling is the stored field name and has to stay as it is for the rename to be
        // tested.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(enablePCM, "m_EnablePCM");
        transfer.Align();
    }
};

TEST_F(PhysicsStoredForms, OldManagerVersionsConvertAndTheMatrixBecomes32Rows)
{
    PhysicsWorld world;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> rows;
        uint32_t row5;
        uint32_t row31;
    };
    // With eight rows stored, row 5 keeps its 0xF0 and the absent row 31 is filled with all bits
    // set. With forty, the result is cut to 32 rows and row 31 is still the stored 0x11.
    const Case cases[] = {
        {"eight rows", {1, 2, 3, 4, 5, 0xF0, 7, 8}, 0xF0, 0xFFFFFFFFu},
        {"forty rows", std::vector<uint32_t>(40, 0x11u), 0x11u, 0x11u},
    };
    for (const Case& c : cases)
    {
        ManagerVersion1 layout;
        layout.matrix = c.rows;
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> data = WriteStoredLayout(layout, "PhysicsManager", tree);
        PhysicsManager* manager = New<PhysicsManager>();
        // Set to the opposite of the stored false, so the check below proves that the old field
        // was read.
        manager->SetQueriesHitTriggers(true);
        ReadWithTypeTree(*manager, tree, data);
        EXPECT_FALSE(manager->GetQueriesHitTriggers()) << c.name;
        EXPECT_EQ(manager->GetGravity().y, -5.0f) << c.name;
        // Stops the test on a wrong size, since the checks below read rows 5 and 31.
        ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u) << c.name;
        EXPECT_EQ(manager->GetLayerCollisionMask(5), c.row5) << c.name;
        EXPECT_EQ(manager->GetLayerCollisionMask(31), c.row31) << c.name;
    }
    ManagerVersion3 layout;
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> data = WriteStoredLayout(layout, "PhysicsManager", tree);
    PhysicsManager* manager = New<PhysicsManager>();
    ReadWithTypeTree(*manager, tree, data);
    // The stored enablePCM flag, true here, is expected to arrive as contacts generation 1.
    EXPECT_EQ(manager->GetContactsGeneration(), 1);
    EXPECT_EQ(manager->GetBounceThreshold(), 7.0f) << "the old field name reads into the new one";
}

struct RigidbodyVersion1
{
    bool freeze = true;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        // A stored mass of 0 is below the allowed minimum, which the test uses to check the
        // correction.
        float mass = 0;
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(freeze, "m_FreezeRotation");
        transfer.Align();
    }
};

struct BoxVersion1
{
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        // Extents are half sizes: (0.5, 1, 2) must come back as the size (1, 2, 4).
        Vector3f extents(0.5f, 1, 2);
        transfer.Transfer(extents, "m_Extents");
    }
};

TEST_F(PhysicsStoredForms, OldBodyAndBoxFieldsConvert)
{
    PhysicsWorld world;
    RigidbodyVersion1 bodyLayout;
    TypeTree bodyTree(kMemTempAlloc);
    const std::vector<uint8_t> bodyData = WriteStoredLayout(bodyLayout, "Rigidbody", bodyTree);
    Rigidbody* body = New<Rigidbody>();
    ReadWithTypeTree(*body, bodyTree, bodyData);
    EXPECT_EQ(body->GetConstraints(), int(kFreezeRotation));
    // The mass is checked only after this call, which is expected to raise the stored 0 to
    // kMinimumMass.
    body->CheckConsistency();
    EXPECT_EQ(body->GetStoredMass(), kMinimumMass);
    BoxVersion1 boxLayout;
    TypeTree boxTree(kMemTempAlloc);
    const std::vector<uint8_t> boxData = WriteStoredLayout(boxLayout, "BoxCollider", boxTree);
    BoxCollider* box = New<BoxCollider>();
    ReadWithTypeTree(*box, boxTree, boxData);
    EXPECT_EQ(box->GetSize().x, 1.0f);
    EXPECT_EQ(box->GetSize().y, 2.0f);
    EXPECT_EQ(box->GetSize().z, 4.0f);
}
}
