// The stored Material: properties written sorted by name whatever the ids, missing entries added
// on write, tags and disabled passes through their names, round trips through the stream and the
// type-tree reader, and the older saved-property block whose keys are "FastPropertyName" nodes.
#include "Runtime/Shaders/Materials/Material.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    EngineString Text(const char* text)
    {
        return EngineString(text, kMemTempAlloc);
    }

    // The string is built from the whole byte range, so zero bytes from lengths and padding do not
    // end the search early.
    bool Contains(const std::vector<uint8_t>& bytes, const char* text)
    {
        const std::string all(bytes.begin(), bytes.end());
        return all.find(text) != std::string::npos;
    }

    // Gives the offset of the first occurrence, or npos if the text is absent.
    size_t Position(const std::vector<uint8_t>& bytes, const char* text)
    {
        const std::string all(bytes.begin(), bytes.end());
        return all.find(text);
    }

    // A material of the older layout: saved-property keys as "FastPropertyName" nodes.
    struct OldKey
    {
        EngineString name{kMemTempAlloc};
        // Has the same type name and child as the reader's legacy key, so the tree built from it
        // has the shape of older data.
        static const char* GetTypeString() { return "FastPropertyName"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
        bool operator==(const OldKey& other) const { return name == other.name; }
    };
    struct OldSheet
    {
        TransferPairList<OldKey, float> m_TexEnvsUnused;
        TransferPairList<OldKey, float> m_Floats;
        TransferPairList<OldKey, ColorRGBAf> m_Colors;
        static const char* GetTypeString() { return "KavriPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 2 is what sends the reader into its legacy branch, which accepts anything up
            // to 2.
            transfer.SetVersion(2);
            transfer.Transfer(m_Floats, "m_Floats");
            transfer.Transfer(m_Colors, "m_Colors");
        }
    };
    // Holds fewer fields than the current layout: no lightmap flags, render queue, tags or
    // disabled passes. This lets a test see what a load does with fields that are absent.
    struct OldMaterial
    {
        EngineString m_Name{kMemTempAlloc};
        PPtr<Shader> m_Shader;
        EngineString m_ShaderKeywords{kMemTempAlloc};
        OldSheet m_SavedProperties;
        static const char* GetTypeString() { return "Material"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(4);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_Shader, "m_Shader");
            transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
            transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        }
    };
}

TEST(MaterialTransfer, SavedPropertiesAreWrittenInNameOrderWhateverTheIds)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(nullptr);
    // Registered in reverse order, so that the later name has the smaller id.
    const int32_t second = PropertyID("_TransferOrderB");
    const int32_t first = PropertyID("_TransferOrderA");
    // Checks the premise. If the ids ran in the same order as the names, writing by id would pass
    // as well and the test would prove nothing.
    ASSERT_LT(second, first);
    material->GetSavedProperties().m_Floats[first] = 1.0f;
    material->GetSavedProperties().m_Floats[second] = 2.0f;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*material);
    // Checked before the positions are compared, because a missing name has npos rather than an
    // offset.
    ASSERT_TRUE(Contains(bytes, "_TransferOrderA"));
    EXPECT_LT(Position(bytes, "_TransferOrderA"), Position(bytes, "_TransferOrderB"));
}

TEST(MaterialTransfer, RoundTripKeepsKeywordsTagsPassesAndValues)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Stored", TestShaderRecipe());
    Material* material = scope.MakeMaterial(shader, "Stored");
    // Loaded text is written back byte for byte, even with its odd spacing.
    Material* loaded = scope.MakeMaterial(shader);
    material->EnableKeyword(Text("KW_ONE"));
    material->SetOverrideTag(Text("RenderType"), Text("Fade"));
    material->SetShaderPassEnabled(Text("ShadowCaster"), false);
    // The values differ from those of a new material, whose queue is -1 and lightmap flags are 4,
    // so a field that was not carried over shows up.
    material->SetCustomRenderQueue(2999);
    material->SetLightmapFlags(2);
    material->SetDoubleSidedGI(true);
    material->GetSavedProperties().m_Floats[PropertyID("_Stored")] = 4.5f;
    material->GetSavedProperties().m_Colors[PropertyID("_StoredColor")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    MaterialTexEnv texEnv;
    texEnv.m_Scale = Vector2f(2, 2);
    material->GetSavedProperties().m_TexEnvs[PropertyID("_StoredTex")] = texEnv;

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*material);
    // The reader must consume exactly what was written. A field read too short or too long would
    // change this count.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    loaded->OnLoaded();
    EXPECT_STREQ("Stored", loaded->GetName());
    EXPECT_EQ(shader->GetInstanceID(), loaded->GetShaderInstanceID());
    EXPECT_STREQ("KW_ONE", loaded->GetShaderKeywordsString().c_str());
    EXPECT_TRUE(loaded->IsKeywordEnabled(Text("KW_ONE")));
    EXPECT_STREQ("Fade", loaded->GetTag(Text("RenderType"), false, Text("")).c_str());
    EXPECT_FALSE(loaded->GetShaderPassEnabled(Text("ShadowCaster")));
    EXPECT_EQ(2999, loaded->GetCustomRenderQueue());
    EXPECT_EQ(2u, loaded->GetLightmapFlags());
    EXPECT_TRUE(loaded->GetDoubleSidedGI());
    EXPECT_EQ(4.5f, loaded->GetSavedProperties().m_Floats[PropertyID("_Stored")]);
    // Exact comparison is right here, since the float is stored and read back without conversion.
    EXPECT_EQ(0.3f, loaded->GetSavedProperties().m_Colors[PropertyID("_StoredColor")].b);
    EXPECT_EQ(Vector2f(2, 2), loaded->GetSavedProperties().m_TexEnvs[PropertyID("_StoredTex")].m_Scale);
    // Writing the loaded material again covers what the checks above leave out, including the
    // order of the properties.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

    // The type-tree reader gives the same material.
    Material* viaTree = scope.MakeMaterial(nullptr);
    // The tree comes from the current layout, so its sheet has version 3 and the reader takes the
    // string-key path, not the legacy one.
    TypeTree tree = BuildTypeTree(*material, "Material", 0);
    ReadWithTypeTree(*viaTree, tree, bytes);
    viaTree->OnLoaded();
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));
    // A stored colour's node and its channels carry their flags.
    const std::string dump = DumpTree(tree);
    // 2097152 is 0x200000, the flag the colour pair gives to "second", and 16 bytes are the four
    // floats.
    EXPECT_NE(std::string::npos, dump.find("second Type:ColorRGBA ByteSize:16 MetaFlag:2097152 ")) << dump;
    // The channel shows 2097153: the colour node's 2097152 plus its own flag 1.
    EXPECT_NE(std::string::npos, dump.find("r Type:float ByteSize:4 MetaFlag:2097153 ")) << dump;
}

TEST(MaterialTransfer, UnbuiltMaterialStillWritesEveryShaderProperty)
{
    TestShaders scope;
    TestShaderRecipe recipe;
    recipe.floats = {{"_WrittenWithoutSheet", 0.5f}};
    Shader* shader = scope.MakeShader("Test/Unbuilt", recipe);
    Material* target = scope.MakeMaterial(shader);
    // With the sheet and the saved entries both gone, the name can reach the bytes only through
    // the shader's defaults, which the writer adds before it stores anything.
    target->ClearPropertySheet();
    target->GetSavedProperties().Clear();
    EXPECT_TRUE(Contains(WriteWithStreamTransfer(*target), "_WrittenWithoutSheet"));
}

TEST(MaterialTransfer, StoredEmptyTagValueIsAnOverrideThatReadersIgnore)
{
    TestShaders scope;
    TestShaderRecipe recipe;
    // The shader has a value of its own for the tag, so the last check can tell a skipped override
    // from a missing tag.
    recipe.subShaderTags = {{{"RenderType", "Opaque"}}};
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Tags", recipe));
    material->SetOverrideTag(Text("RenderType"), Text("Fade"));
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*material);
    const size_t at = Position(bytes, "Fade");
    // Needed before at - 4 is used as an index. The length word of "Fade" is 04 00 00 00, so
    // clearing its first byte makes the whole length zero.
    ASSERT_NE(std::string::npos, at);
    // "Fade" stored as an empty value: its length word and four bytes become a zero-length string.
    bytes[at - 4] = 0;
    // Four characters fill one word and have no padding after them, so taking them out keeps all
    // later fields aligned.
    bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
    Material* loaded = scope.MakeMaterial(nullptr);
    ReadWithStreamTransfer(*loaded, bytes);
    // The override survives the load even though its value is empty. This is an ASSERT because the
    // next line indexes the first entry.
    ASSERT_EQ(1u, loaded->PeekStateBlock()->tagOverrides.size());
    EXPECT_EQ(0, loaded->PeekStateBlock()->tagOverrides[0].value);
    loaded->OnLoaded();
    // An override with value 0 does not hide the shader's tag, so the lookup goes on to "Opaque".
    EXPECT_STREQ("Opaque", loaded->GetTag(Text("RenderType"), false, Text("")).c_str());
}

TEST(MaterialTransfer, OlderSavedPropertyBlockLoadsTheSameMaps)
{
    TestShaders scope;
    OldMaterial old;
    old.m_Name = "Old";
    // The double and the trailing space are deliberate: the text must come back unchanged and
    // still split into two keywords.
    old.m_ShaderKeywords = "KW_OLD  KW_OLDER ";
    OldKey key;
    key.name = "_OldFloat";
    old.m_SavedProperties.m_Floats.Append(key, 1.5f);
    key.name = "_OldColor";
    old.m_SavedProperties.m_Colors.Append(key, ColorRGBAf(1, 2, 3, 4));
    const std::vector<uint8_t> bytes = TransferToBytes(old, false, 0);
    // Built from the old object, so it describes the older fields and versions. The bytes can be
    // read only with this tree, because a plain stream read expects the current layout.
    const TypeTree tree = BuildTypeTree(old, "Material", 0);

    Material* material = scope.MakeMaterial(nullptr);
    ReadWithTypeTree(*material, tree, bytes);
    material->OnLoaded();
    EXPECT_STREQ("Old", material->GetName());
    EXPECT_STREQ("KW_OLD  KW_OLDER ", material->GetShaderKeywordsString().c_str());
    EXPECT_TRUE(material->IsKeywordEnabled(Text("KW_OLDER")));
    EXPECT_EQ(1.5f, material->GetSavedProperties().m_Floats[PropertyID("_OldFloat")]);
    // The channels were given as 1, 2, 3, 4 in the order r, g, b, a, so b must be 3; a swapped
    // channel would show.
    EXPECT_EQ(3.0f, material->GetSavedProperties().m_Colors[PropertyID("_OldColor")].b);
    // Fields the old layout lacks keep their construction values.
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(4u, material->GetLightmapFlags());
}
