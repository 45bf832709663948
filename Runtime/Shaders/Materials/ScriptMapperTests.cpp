// The shader name map: exact lookups, the legacy-name table, the hidden-shader tie-break, moving
// an id to another name, the stored form with its preload switch, and the dependency lookup.
#include "Runtime/Shaders/Materials/ScriptMapper.h"

#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    EngineString Text(const char* text)
    {
        return EngineString(text, kMemTempAlloc);
    }

    struct Mapper
    {
        Mapper() : mapper(kMemManager) {}
        ScriptMapper mapper;
    };
}

TEST(ScriptMapper, ExactNamesThenTheLegacyTable)
{
    TestShaders scope;
    Shader* legacy = scope.MakeShader("Legacy Shaders/Diffuse", TestShaderRecipe());
    Shader* own = scope.MakeShader("Specular", TestShaderRecipe());
    Mapper m;
    m.mapper.AddShader(*legacy);
    m.mapper.AddNamedShader(Text("Specular"), own->GetInstanceID());
    EXPECT_EQ(legacy, m.mapper.LookUpShader(Text("Diffuse")));
    EXPECT_EQ(legacy, m.mapper.LookUpShader(Text(" Diffuse")));
    EXPECT_EQ(nullptr, m.mapper.LookUpShader(Text("diffuse")));
    EXPECT_EQ(nullptr, m.mapper.LookUpShader(Text("Nothing/Here")));
    // An old name with its own entry is found directly.
    EXPECT_EQ(own, m.mapper.LookUpShader(Text("Specular")));
    EXPECT_STREQ("Legacy Shaders/Transparent/Cutout/Soft Edge Unlit", FindLegacyShaderName("Transparent/Cutout/Soft Edge Unlit"));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", FindLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));
}

TEST(ScriptMapper, HiddenShadersLoseTiesAndUnloadableEntriesAreSkipped)
{
    TestShaders scope;
    Shader* low = scope.MakeShader("Dup", TestShaderRecipe());
    Shader* high = scope.MakeShader("Dup", TestShaderRecipe());
    Mapper m;
    m.mapper.AddNamedShader(Text("Dup"), high->GetInstanceID());
    m.mapper.AddNamedShader(Text("Dup"), low->GetInstanceID());
    // Read back, the entries of one name are in instance-id order: the higher id wins.
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(m.mapper);
    Mapper read;
    ReadWithStreamTransfer(read.mapper, bytes);
    Shader* higher = low->GetInstanceID() > high->GetInstanceID() ? low : high;
    Shader* lower = higher == low ? high : low;
    EXPECT_EQ(higher, read.mapper.LookUpShader(Text("Dup")));
    higher->SetHideFlags(0x7F);
    EXPECT_EQ(lower, read.mapper.LookUpShader(Text("Dup")));
    lower->SetHideFlags(Material::kHideAndDontSave);
    EXPECT_EQ(lower, read.mapper.LookUpShader(Text("Dup")));
    lower->SetHideFlags(0);
    higher->SetHideFlags(0);
    // An id that names nothing is passed over.
    read.mapper.AddNamedShader(Text("Dup"), 987654321);
    EXPECT_EQ(higher, read.mapper.LookUpShader(Text("Dup")));
}

TEST(ScriptMapper, AddingAnIdUnderAnotherNameMovesIt)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Moving", TestShaderRecipe());
    Mapper m;
    m.mapper.AddNamedShader(Text("Old/Name"), shader->GetInstanceID());
    m.mapper.AddNamedShader(Text("New/Name"), shader->GetInstanceID());
    EXPECT_EQ(nullptr, m.mapper.LookUpShader(Text("Old/Name")));
    EXPECT_EQ(shader, m.mapper.LookUpShader(Text("New/Name")));
    EXPECT_EQ(1u, m.mapper.GetShaders().GetObjectToName().size());
    EXPECT_EQ(1u, m.mapper.GetShaders().GetNameToObject().size());
}

TEST(ScriptMapper, PreloadSwitchGatesTheStoredTable)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Kept", TestShaderRecipe());
    Mapper m;
    m.mapper.AddShader(*shader);
    const std::vector<uint8_t> skipped = WriteWithStreamTransfer(m.mapper, ScriptMapper::kSkipShadersUnlessPreloaded);
    ASSERT_EQ(1u, skipped.size());
    EXPECT_EQ(0, skipped[0]);
    Mapper filled;
    filled.mapper.AddShader(*shader);
    ReadWithStreamTransfer(filled.mapper, skipped, ScriptMapper::kSkipShadersUnlessPreloaded);
    EXPECT_EQ(shader, filled.mapper.LookUpShader(Text("Kept")));

    m.mapper.SetPreloadShaders(true);
    const std::vector<uint8_t> full = WriteWithStreamTransfer(m.mapper, ScriptMapper::kSkipShadersUnlessPreloaded);
    EXPECT_GT(full.size(), 1u);
    Mapper again;
    again.mapper.SetPreloadShaders(true);
    ReadWithStreamTransfer(again.mapper, full, ScriptMapper::kSkipShadersUnlessPreloaded);
    EXPECT_EQ(shader, again.mapper.LookUpShader(Text("Kept")));
    EXPECT_TRUE(again.mapper.GetPreloadShaders());
}

TEST(ScriptMapper, DependencyLookupWithAndWithoutTheList)
{
    TestShaders scope;
    Shader* listed = scope.MakeShader("Legacy Shaders/VertexLit", TestShaderRecipe());
    Shader* mapped = scope.MakeShader("Only/InMap", TestShaderRecipe());
    dynamic_array<PPtr<Shader>> ids(kMemTempAlloc);
    ids.push_back(PPtr<Shader>(0));
    ids.push_back(PPtr<Shader>(listed->GetInstanceID()));
    EXPECT_EQ(listed, FindDependencyShader(Text("VertexLit"), ids, true));
    EXPECT_EQ(nullptr, FindDependencyShader(Text("Only/InMap"), ids, true));
    EXPECT_EQ(2u, ids.size());

    ScriptMapper* mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
    ASSERT_NE(nullptr, mapper);
    scope.Own(mapper);
    GameManager* previous = GetManagerByIndexOrNull(kManagerScriptMapper);
    SetManagerByIndex(kManagerScriptMapper, mapper);
    mapper->AddShader(*mapped);
    EXPECT_EQ(mapped, FindDependencyShader(Text("Only/InMap"), ids, false));
    EXPECT_EQ(mapped, FindDependencyShader(Text("Only/InMap"), ids, false));
    EXPECT_EQ(3u, ids.size());
    SetManagerByIndex(kManagerScriptMapper, previous);
}

// The hashed index must find every name exactly, through growth and collisions, and names that
// are prefixes of others, differ in one byte or are empty must never answer for each other.
TEST(ScriptMapper, EveryNameIsFoundExactlyAmongManyAndLookalikesMiss)
{
    TestShaders scope;
    Mapper m;
    std::vector<std::pair<std::string, Shader*>> named;
    const char* lookalikes[] = {"", "A", "AB", "ABC", "ABD", "ABC ", "abc", "Group/Shader", "Group/Shader/", "Group/Shade"};
    for (const char* name : lookalikes)
        named.emplace_back(name, scope.MakeShader(name, TestShaderRecipe()));
    for (int i = 0; i < 300; ++i)
    {
        const std::string name = "Many/Shader " + std::to_string(i);
        named.emplace_back(name, scope.MakeShader(name.c_str(), TestShaderRecipe()));
    }
    for (const auto& [name, shader] : named)
        m.mapper.AddNamedShader(Text(name.c_str()), shader->GetInstanceID());
    // Read back too: the stored form rebuilds the index in one go.
    Mapper read;
    ReadWithStreamTransfer(read.mapper, WriteWithStreamTransfer(m.mapper));
    for (const Mapper* mapper : {&m, &read})
    {
        for (const auto& [name, shader] : named)
            EXPECT_EQ(shader, mapper->mapper.LookUpShader(Text(name.c_str()))) << '"' << name << '"';
        for (const char* missing : {"ABCD", "B", "Many/Shader 300", "Many/Shader", "Many/Shader 1 ", "Group"})
            EXPECT_EQ(nullptr, mapper->mapper.LookUpShader(Text(missing))) << '"' << missing << '"';
    }
    // Moving an id away leaves its old name empty and the others untouched.
    m.mapper.AddNamedShader(Text("Moved"), named[3].second->GetInstanceID());
    EXPECT_EQ(nullptr, m.mapper.LookUpShader(Text("ABC")));
    EXPECT_EQ(named[3].second, m.mapper.LookUpShader(Text("Moved")));
    EXPECT_EQ(named[4].second, m.mapper.LookUpShader(Text("ABD")));
}

// A found shader is kept for the next lookup of its name: destroying it, putting a new shader or
// another kind of object under its id, or unrelated objects coming and going must never let a
// lookup return a stale shader. Random steps (fixed seed) against resolving the id every time,
// with lookups from another thread in between.
TEST(ScriptMapper, KeptShadersFollowDestructionAndReplacementOfTheirIds)
{
    EnsureMaterialClassesRegistered();
    const int kNames = 40;
    Mapper m;
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    std::vector<Object*> live(kNames, nullptr);
    auto produce = [](const TypeRecord* type, int32_t id) { return ProduceObject(&kTypeRecordObject, type, id, kMemShader, kCreateObjectDefault); };
    for (int i = 0; i < kNames; ++i)
    {
        live[i] = produce(&kTypeRecordShader, 0);
        ASSERT_NE(nullptr, live[i]);
        ids.push_back(live[i]->GetInstanceID());
        names.push_back("Kept/Shader " + std::to_string(i));
        m.mapper.AddNamedShader(Text(names.back().c_str()), ids.back());
    }
    auto expected = [&](int i) { return ResolveShader(ids[i]); };
    std::mt19937 random(7801);
    int replaced = 0;
    int destroyed = 0;
    for (int step = 0; step < 4000; ++step)
    {
        const int i = int(random() % kNames);
        const uint32_t action = random() % 20;
        if (action < 11)
        {
            ASSERT_EQ(expected(i), m.mapper.LookUpShader(Text(names[i].c_str()))) << "step " << step;
        }
        else if (action < 14)
        {
            if (live[i] != nullptr)
                ++destroyed;
            DeleteObject(live[i]);
            live[i] = nullptr;
        }
        else if (action < 17)
        {
            if (live[i] == nullptr)
            {
                // Mostly a new shader under the old id, sometimes an object of another kind.
                live[i] = produce(action == 16 ? &kTypeRecordScriptMapper : &kTypeRecordShader, ids[i]);
                ASSERT_NE(nullptr, live[i]);
                ++replaced;
            }
        }
        else if (action < 19)
        {
            DeleteObject(produce(&kTypeRecordShader, 0));
        }
        else
        {
            std::vector<Shader*> want;
            for (int n = 0; n < kNames; ++n)
                want.push_back(expected(n));
            std::vector<Shader*> got(kNames, nullptr);
            std::thread reader([&] {
                for (int n = 0; n < kNames; ++n)
                    got[n] = m.mapper.LookUpShader(Text(names[n].c_str()));
            });
            reader.join();
            ASSERT_EQ(want, got) << "step " << step;
        }
    }
    EXPECT_GT(replaced, 100);
    EXPECT_GT(destroyed, 100);
    for (Object* object : live)
        DeleteObject(object);
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(nullptr, m.mapper.LookUpShader(Text(names[i].c_str())));
}
