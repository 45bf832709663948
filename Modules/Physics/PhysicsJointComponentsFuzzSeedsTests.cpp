// The seed corpora of the joint and controller stored-form fuzzer and of the cooked-mesh fuzzer,
// written by our own classes and cooking, and what the seeds must do: whole stored forms read back
// in full, version-1 reads and cut forms keep the object sound, whole cooked bytes make a mesh and
// cut ones none. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the tests also write the seeds to
// FuzzCorpus/PhysicsJointComponents/ and FuzzCorpus/CookedCollisionMesh/ there.
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsJointFuzzSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct JointFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

void WriteSeeds(const char* corpus, const std::vector<JointFuzzSeed>& seeds)
{
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const JointFuzzSeed& seed : seeds)
    {
        const std::string path = std::string(folder) + "/FuzzCorpus/" + corpus + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        std::fclose(file);
    }
}

class JointStoredFormSeeds : public ::testing::Test
{
protected:
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(ProduceObject(T::GetTypeRecord(), T::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    void Add(std::vector<JointFuzzSeed>& seeds, const std::string& name, uint8_t selector, Object& object)
    {
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(object);
        for (uint8_t reader : {uint8_t(0), kPhysicsFuzzTypeTree, uint8_t(kPhysicsFuzzTypeTree | kPhysicsJointFuzzVersion1)})
        {
            std::vector<uint8_t> seed = bytes;
            seed.insert(seed.begin(), uint8_t(selector | reader));
            const std::string tag = name + (reader == 0 ? "-stream" : (reader & kPhysicsJointFuzzVersion1) != 0 ? "-tree-v1" : "-tree");
            seeds.push_back({tag, seed});
            seeds.push_back({tag + "-cut", std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() / 2)});
        }
    }
    std::vector<JointFuzzSeed> Seeds()
    {
        std::vector<JointFuzzSeed> seeds;
        HingeJoint* hinge = New<HingeJoint>();
        hinge->SetAnchor(Vector3f(0.5f, 0, 0));
        hinge->SetBreakForce(500);
        hinge->SetUseLimits(true);
        Add(seeds, "hinge", 0, *hinge);
        FixedJoint* fixed = New<FixedJoint>();
        fixed->SetBreakTorque(20);
        Add(seeds, "fixed", 1, *fixed);
        SpringJoint* spring = New<SpringJoint>();
        spring->SetSpring(40);
        spring->SetMaxDistance(2);
        Add(seeds, "spring", 2, *spring);
        CharacterJoint* character = New<CharacterJoint>();
        character->SetSwingAxis(Vector3f(0, 0, 1));
        Add(seeds, "character", 3, *character);
        ConfigurableJoint* configurable = New<ConfigurableJoint>();
        configurable->SetMassScale(2);
        Add(seeds, "configurable", 4, *configurable);
        MeshCollider* mesh = New<MeshCollider>();
        mesh->SetCookingOptions(6);
        Add(seeds, "meshcollider", 5, *mesh);
        CharacterController* controller = New<CharacterController>();
        controller->SetMinMoveDistance(0.01f);
        controller->SetCenter(Vector3f(0, 1, 0));
        Add(seeds, "controller", 6, *controller);
        return seeds;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(JointStoredFormSeeds, WholeFormsReadBackVersionOneAndCutFormsStaySound)
{
    PhysicsWorld world;
    const std::vector<JointFuzzSeed> seeds = Seeds();
    for (const JointFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        const TypeRecord* type = PhysicsJointFuzzClass(seed.bytes[0]);
        ASSERT_NE(type, nullptr);
        Object* loaded = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(loaded);
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        const bool tree = (seed.bytes[0] & kPhysicsFuzzTypeTree) != 0;
        const bool version1 = (seed.bytes[0] & kPhysicsJointFuzzVersion1) != 0;
        const bool cut = seed.name.find("-cut") != std::string::npos;
        const bool past = ReadPhysicsFuzzInput(*loaded, tree, data.data(), data.size(), version1 ? 1 : 0);
        if (!cut && !version1)
        {
            EXPECT_FALSE(past);
            EXPECT_EQ(data, WriteWithStreamTransfer(*loaded));
        }
        // Whatever was read, the object writes a whole stored form again.
        EXPECT_FALSE(WriteWithStreamTransfer(*loaded).empty());
    }
    WriteSeeds("PhysicsJointComponents", seeds);
}

TEST(CookedMeshSeeds, WholeCookedBytesMakeMeshesAndCutOnesNone)
{
    PhysicsWorld world;
    std::vector<JointFuzzSeed> seeds;
    Mesh* cube = world.MakeCubeMesh(0.5f, "Cube");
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
            EXPECT_EQ(CreateMeshFromCookedData(convex, bytes.data(), uint32_t(bytes.size() / 2)), nullptr);
            std::vector<uint8_t> seed(bytes.begin(), bytes.end());
            seed.insert(seed.begin(), uint8_t(convex ? 1 : 0));
            seeds.push_back({name, seed});
            seeds.push_back({name + "-cut", std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() / 2)});
        }
    WriteSeeds("CookedCollisionMesh", seeds);
}
}
