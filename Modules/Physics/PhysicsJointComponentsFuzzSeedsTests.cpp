// The seed corpora of the joint and controller stored-form fuzzer and of the cooked-mesh fuzzer,
// written by our own classes and cooking, and what the seeds must do: whole stored forms read back
// in full, version-1 reads and cut forms keep the object sound, whole cooked bytes make a mesh and
// cut ones none. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the tests also write the seeds to
// FuzzCorpus/PhysicsJointComponents/ and FuzzCorpus/CookedCollisionMesh/ there.
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsFuzzSeedTestSupport.h"
#include "Modules/Physics/PhysicsJointFuzzSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Turns objects made by the engine into fuzzer input and checks that input before it is saved. For
// stored forms, Seeds makes one object of each class, and Add turns it into six seeds: three
// readers, each whole and cut, so 42 in all. The first test then decodes byte 0 as the fuzz entry
// does and reads the rest into a fresh object. The second test cooks two meshes both ways for
// eight more seeds. Each test writes its corpus last, so a failed ASSERT in the test body leaves
// it unwritten.
class JointStoredFormSeeds : public PhysicsSeedFixture
{
protected:
    template<class T>
    T* Made()
    {
        // New also puts the object in m_Objects, so TearDown deletes it and callers must not.
        // Reset comes before the setters in Seeds, so it cannot undo a value they chose.
        T* object = New<T>();
        object->Reset();
        return object;
    }
    static void Add(std::vector<PhysicsFuzzSeed>& seeds, const std::string& name, uint8_t selector, Object& object)
    {
        // The reader bits are ORed onto the class number, so it must stay within the low three
        // bits. Class 3 gives first bytes 3 (stream), 11 (3 + 8, tree) and 27 (3 + 8 + 16, tree as
        // version 1); the stored bytes behind them are the same.
        AddSeeds(seeds, name, selector, object,
            {{uint8_t(0), "-stream"}, {kPhysicsFuzzTypeTree, "-tree"}, {uint8_t(kPhysicsFuzzTypeTree | kPhysicsJointFuzzVersion1), "-tree-v1"}});
    }
    std::vector<PhysicsFuzzSeed> Seeds()
    {
        std::vector<PhysicsFuzzSeed> seeds;
        // The number given to Add must be the class's position in the table of
        // PhysicsJointFuzzClass. If the two drift apart, the bytes of one class are read into an
        // object of another.
        HingeJoint* hinge = Made<HingeJoint>();
        hinge->SetAnchor(Vector3f(0.5f, 0, 0));
        hinge->SetBreakForce(500);
        hinge->SetUseLimits(true);
        Add(seeds, "hinge", 0, *hinge);
        FixedJoint* fixed = Made<FixedJoint>();
        fixed->SetBreakTorque(20);
        Add(seeds, "fixed", 1, *fixed);
        SpringJoint* spring = Made<SpringJoint>();
        spring->SetSpring(40);
        spring->SetMaxDistance(2);
        Add(seeds, "spring", 2, *spring);
        CharacterJoint* character = Made<CharacterJoint>();
        character->SetSwingAxis(Vector3f(0, 0, 1));
        Add(seeds, "character", 3, *character);
        ConfigurableJoint* configurable = Made<ConfigurableJoint>();
        configurable->SetMassScale(2);
        Add(seeds, "configurable", 4, *configurable);
        MeshCollider* mesh = Made<MeshCollider>();
        mesh->SetCookingOptions(6);
        Add(seeds, "meshcollider", 5, *mesh);
        CharacterController* controller = Made<CharacterController>();
        controller->SetMinMoveDistance(0.01f);
        controller->SetCenter(Vector3f(0, 1, 0));
        Add(seeds, "controller", 6, *controller);
        return seeds;
    }
};

TEST_F(JointStoredFormSeeds, WholeFormsReadBackVersionOneAndCutFormsStaySound)
{
    PhysicsWorld world;
    const std::vector<PhysicsFuzzSeed> seeds = Seeds();
    for (const PhysicsFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const TypeRecord* type = PhysicsJointFuzzClass(seed.bytes[0]);
        ASSERT_NE(type, nullptr);
        Object* loaded = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(loaded);
        // The selector is not part of the stored form, so it is dropped here. A cut seed is the
        // front half and still has it: 41 stored bytes make a seed of 42 and a cut of 21, the
        // selector and 20 bytes.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        const bool tree = (seed.bytes[0] & kPhysicsFuzzTypeTree) != 0;
        const bool version1 = (seed.bytes[0] & kPhysicsJointFuzzVersion1) != 0;
        // Nothing in the bytes marks a cut seed, so this test depends on the name suffix that
        // AddSeeds gives.
        const bool cut = seed.name.find("-cut") != std::string::npos;
        const bool past = ReadPhysicsFuzzInput(*loaded, tree, data.data(), data.size(), version1 ? 1 : 0);
        // Cut data may run past its end, and a version-1 read may interpret the same bytes
        // differently, so only whole forms of the current version must match.
        if (!cut && !version1)
        {
            EXPECT_FALSE(past);
            // A field the reader skipped would keep the fresh object's value, and the comparison
            // shows it wherever the seed holds another value.
            EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
        }
        // Whatever was read, the object writes a whole stored form again.
        EXPECT_FALSE(WriteWithStreamTransfer(*loaded).empty());
    }
    WritePhysicsFuzzSeeds("PhysicsJointComponents", seeds);
}

TEST(CookedMeshSeeds, WholeCookedBytesMakeMeshesAndCutOnesNone)
{
    PhysicsWorld world;
    std::vector<PhysicsFuzzSeed> seeds;
    Mesh* cube = world.MakeCubeMesh(0.5f, "Cube");
    // A wedge of six corners: the triangle (0,0), (4,0), (4,2) at z = 0 and again at z = 3. The
    // two ends and three sides of two triangles each make 8 triangles, 24 indices.
    Mesh* ramp = world.MakeMesh({Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 2, 0), Vector3f(0, 0, 3), Vector3f(4, 0, 3), Vector3f(4, 2, 3)},
        {0, 2, 1, 3, 4, 5, 0, 3, 5, 0, 5, 2, 1, 2, 5, 1, 5, 4, 0, 1, 4, 0, 4, 3}, "Ramp");
    for (Mesh* mesh : {cube, ramp})
        for (bool convex : {false, true})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            CookMeshToBytes(*mesh, convex, false, false, bytes);
            ASSERT_FALSE(bytes.empty());
            const std::string name = std::string(mesh->GetName()) + (convex ? "-convex" : "-triangles");
            SCOPED_TRACE(name);
            PxBase* made = CreateMeshFromCookedData(convex, bytes.data(), uint32_t(bytes.size()));
            ASSERT_NE(made, nullptr);
            made->release();
            // The buffer stays whole and only the stated size is halved, so a null result shows
            // that the size is respected.
            EXPECT_EQ(CreateMeshFromCookedData(convex, bytes.data(), uint32_t(bytes.size() / 2)), nullptr);
            std::vector<uint8_t> seed(bytes.begin(), bytes.end());
            // Byte 0 means something else in this corpus: 1 for convex bytes, 0 for triangle
            // bytes.
            seed.insert(seed.begin(), uint8_t(convex ? 1 : 0));
            seeds.push_back({name, seed});
            seeds.push_back({name + "-cut", std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() / 2)});
        }
    WritePhysicsFuzzSeeds("CookedCollisionMesh", seeds);
}
}
