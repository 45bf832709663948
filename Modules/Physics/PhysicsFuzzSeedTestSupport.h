// What the seed tests of the physics fuzzers share: seeds by name made from our own classes' stored
// forms behind a selector byte (whole and cut in half), the objects made for them, and the writing
// of the seeds into a corpus folder when KAVRI_WRITE_FUZZ_SEEDS names the module's folder.
#pragma once

#include "Modules/Physics/PhysicsFuzzSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct PhysicsFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

class PhysicsSeedFixture : public ::testing::Test
{
protected:
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(ProduceObject(T::GetTypeRecord(), T::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    // For each reader (its selector bits and the tag of its seeds' names): the stored form behind
    // the selector, whole and cut in half.
    static void AddSeeds(std::vector<PhysicsFuzzSeed>& seeds, const std::string& name, uint8_t selector, Object& object,
        std::initializer_list<std::pair<uint8_t, const char*>> readers)
    {
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(object);
        for (const std::pair<uint8_t, const char*>& reader : readers)
        {
            std::vector<uint8_t> seed = bytes;
            seed.insert(seed.begin(), uint8_t(selector | reader.first));
            const std::string tag = name + reader.second;
            seeds.push_back({tag, seed});
            seeds.push_back({tag + "-cut", std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() / 2)});
        }
    }
    std::vector<Object*> m_Objects;
};

inline void WritePhysicsFuzzSeeds(const char* corpus, const std::vector<PhysicsFuzzSeed>& seeds)
{
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const PhysicsFuzzSeed& seed : seeds)
    {
        const std::string path = std::string(folder) + "/FuzzCorpus/" + corpus + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        std::fclose(file);
    }
}
