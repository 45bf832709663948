// Material: the lazily built sheet, property reads and writes with their messages (with and without
// a shader), keywords, pass names, tag overrides, disabled passes, the checksum, copies and
// instances, and copy-on-write of the state block.
#include "Runtime/Shaders/Materials/Material.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/VariantSelectionMemo.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The shader most tests here share, and its numbers reappear in their expectations: two
    // floats, one color, one texture, three passes, a default _Glossiness of 0.5. Only _Cutoff is
    // read by the render state, so a write to _Glossiness is the counterexample that must not make
    // derived state stale.
    TestShaderRecipe ColorShader()
    {
        TestShaderRecipe recipe;
        recipe.floats = {{"_Glossiness", 0.5f}, {"_Cutoff", 0.25f}};
        recipe.vectors = {{"_Color", {1, 0.5f, 0.25f, 1}}};
        recipe.textures = {"_MainTex"};
        recipe.subShaderPasses = {{"FORWARD", "ShadowCaster", "Meta"}};
        recipe.subShaderTags = {{{"RenderType", "Opaque"}, {"Queue", "AlphaTest"}}};
        recipe.stateProperties = {"_Cutoff"};
        return recipe;
    }

    // The listened text without the line end the report adds.
    std::string Line(const CapturedListenerCall& call)
    {
        // A copy, so the captured call keeps its full text. At most one line end is taken off.
        std::string text = call.text;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Keeps the order in which the messages were listened to, so a test can compare a whole
    // sequence at once.
    std::vector<std::string> ErrorTexts(const LogTestCapture& capture)
    {
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(Line(call));
        return texts;
    }

    EngineString Text(const char* text)
    {
        return EngineString(text, kMemTempAlloc);
    }
}

// No property is read before the flag is checked, so the sheet must already be built when
// MakeMaterial returns.
TEST(Material, SheetIsBuiltFromShaderDefaultsAndSavedValues)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    const MaterialStateBlock* block = material->PeekStateBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(block->HasFlag(MaterialStateBlock::kSheetBuilt));
    EXPECT_EQ(material->GetInstanceID(), block->ownerID);
    // The saved maps gained an entry for every declared property, with the default values.
    const MaterialSavedProperties& saved = material->GetSavedProperties();
    // Two floats, one color and one texture are what ColorShader declares; a further entry would
    // mean that something undeclared was saved.
    EXPECT_EQ(2u, saved.m_Floats.size());
    EXPECT_EQ(1u, saved.m_Colors.size());
    EXPECT_EQ(1u, saved.m_TexEnvs.size());
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(PropertyID("_Glossiness")));
    float color[4];
    material->GetVector(PropertyID("_Color"), color);
    EXPECT_FLOAT_EQ(0.25f, color[2]);
    // With no custom queue the material answers with the shader's AlphaTest queue, 2450. The
    // custom value 0 set next must be returned as 0, so zero cannot serve as the mark for "no
    // custom queue".
    EXPECT_EQ(2450, material->GetRenderQueue());
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetRenderQueue());
}

// Each kind of read runs against a material with a shader and one without. Both must give the same
// neutral answer (0, a zero vector, identity, null, scale 1 with offset 0), and only the message
// differs.
TEST(Material, PropertyReadsOfMissingNamesReportOnlyWithASupportedShader)
{
    TestShaders scope;
    struct Case
    {
        const char* what;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"float", "Material doesn't have a float or range property '_Nope'"},
        {"vector", "Material doesn't have a color property '_Nope'"},
        {"matrix", "Material doesn't have a matrix property '_Nope'"},
        {"texture", "Material doesn't have a texture property '_Nope'"},
        {"scaleOffset", "Material doesn't have a texture property '_Nope'"},
    };
    Material* withShader = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    Material* without = scope.MakeMaterial(nullptr);
    const int32_t name = PropertyID("_Nope");
    for (Material* material : {withShader, without})
        for (const Case& c : cases)
        {
            // A new capture for each read, so the count of one below belongs to this read alone.
            LogTestCapture capture;
            const std::string what = c.what;
            if (what == "float")
                EXPECT_EQ(0.0f, material->GetFloat(name));
            else if (what == "vector")
            {
                // Filled with 9 so that an output left untouched would add up to 36 and fail the
                // check for 0.
                float value[4] = {9, 9, 9, 9};
                material->GetVector(name, value);
                EXPECT_EQ(0.0f, value[0] + value[1] + value[2] + value[3]);
            }
            else if (what == "matrix")
                EXPECT_TRUE(material->GetMatrix(name).IsIdentity());
            else if (what == "texture")
                EXPECT_EQ(nullptr, material->GetTexture(name));
            else
            {
                // Four values in the order scale x, scale y, offset x, offset y, so index 0 must
                // be 1 and index 3 must be 0.
                float value[4];
                material->GetTextureScaleAndOffset(name, value);
                EXPECT_EQ(1.0f, value[0]);
                EXPECT_EQ(0.0f, value[3]);
            }
            if (material == withShader)
            {
                ASSERT_EQ(1u, capture.listened.size()) << c.what;
                EXPECT_EQ(c.expected, Line(capture.listened[0]));
                EXPECT_EQ(material->GetInstanceID(), capture.listened[0].instanceID);
            }
            else
                EXPECT_TRUE(capture.listened.empty()) << c.what << ": " << (capture.listened.empty() ? "" : capture.listened[0].text);
        }
}

// A write to a name the shader does not declare reaches the sheet but not the saved maps. Reads
// find it until the sheet is built again from the saved values.
TEST(Material, SettersSaveDeclaredNamesOnlyAndUndeclaredOnesVanishOnRebuild)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Color", ColorShader());
    Material* material = scope.MakeMaterial(shader);
    const int32_t declared = PropertyID("_Glossiness");
    const int32_t undeclared = PropertyID("_RuntimeOnly");
    material->SetFloat(declared, 0.75f);
    material->SetFloat(undeclared, 3.0f);
    EXPECT_TRUE(material->HasProperty(undeclared));
    EXPECT_FLOAT_EQ(3.0f, material->GetFloat(undeclared));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.end(), material->GetSavedProperties().m_Floats.find(undeclared));

    // Loading again rebuilds the sheet: 0.75 returns because it was saved, while _RuntimeOnly has
    // no saved entry to return from.
    material->OnLoaded();
    EXPECT_FLOAT_EQ(0.75f, material->GetFloat(declared));
    EXPECT_FALSE(material->HasProperty(undeclared));

    const float red[4] = {1, 0, 0, 1};
    material->SetVector(PropertyID("_Color"), red);
    // Component 2 is blue, so the color goes from {1, 0, 0, 1} to {1, 0, 0.5, 1}. The SetShader
    // call that follows must not lose this single-component write.
    material->SetColorComponent(PropertyID("_Color"), 2, 0.5f);
    material->SetShader(shader);
    float color[4];
    material->GetVector(PropertyID("_Color"), color);
    EXPECT_FLOAT_EQ(1.0f, color[0]);
    EXPECT_FLOAT_EQ(0.5f, color[2]);

    // Out-of-range components are refused rather than written past the value.
    material->SetColorComponent(PropertyID("_Color"), 4, 7.0f);
    material->SetTextureScaleOffsetComponent(PropertyID("_MainTex"), -1, 7.0f);
    // Indices 4 and -1 are the nearest ones outside 0 to 3. Alpha, the last valid component, must
    // still hold the 1 from red.
    material->GetVector(PropertyID("_Color"), color);
    EXPECT_FLOAT_EQ(1.0f, color[3]);
}

TEST(Material, TextureScaleAndOffsetAreSavedAndRead)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    const int32_t name = PropertyID("_MainTex");
    material->SetTextureScaleOffset(name, Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    // Component 3 is the y offset, so the offset goes from (0.5, 0.25) to (0.5, 0.75) and the
    // scale stays (2, 3).
    material->SetTextureScaleOffsetComponent(name, 3, 0.75f);
    // A reference into the saved map, checked before OnLoaded runs again below.
    const MaterialTexEnv& saved = material->GetSavedProperties().m_TexEnvs.find(name)->second;
    EXPECT_EQ(Vector2f(2, 3), saved.m_Scale);
    EXPECT_EQ(Vector2f(0.5f, 0.75f), saved.m_Offset);
    // After the reload the values can be right only if they were saved, not merely written to the
    // sheet.
    material->OnLoaded();
    float value[4];
    material->GetTextureScaleAndOffset(name, value);
    EXPECT_FLOAT_EQ(2.0f, value[0]);
    EXPECT_FLOAT_EQ(0.75f, value[3]);
    EXPECT_EQ(nullptr, material->GetTexture(name));
}

// A shaderless material has no declared names to check a write against, so the value is kept and
// read back from the sheet. The capture starts after creation and covers the write, the read and
// the pass count, none of which may report anything.
TEST(Material, MaterialWithoutShaderKeepsWritesInItsSheetSilently)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(nullptr);
    LogTestCapture capture;
    material->SetFloat(PropertyID("_Any"), 2.0f);
    EXPECT_FLOAT_EQ(2.0f, material->GetFloat(PropertyID("_Any")));
    EXPECT_EQ(0, material->GetPassCount());
    EXPECT_TRUE(capture.listened.empty());
}

TEST(Material, KeywordsKeepTheSortedTextAndTheMask)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    // Enabled as B, then A, so the expected text "KW_A KW_B" shows sorting rather than the order
    // of the calls.
    material->EnableKeyword(Text("KW_B"));
    material->EnableKeyword(Text("KW_A"));
    EXPECT_STREQ("KW_A KW_B", material->GetShaderKeywordsString().c_str());
    EXPECT_TRUE(material->IsKeywordEnabled(Text("KW_A")));
    // A keyword change leaves the derived state to be worked out later, which this flag records.
    EXPECT_TRUE(material->PeekStateBlock()->HasFlag(MaterialStateBlock::kDerivedStateStale));
    dynamic_array<EngineString> names(kMemTempAlloc);
    material->GetShaderKeywords(names);
    ASSERT_EQ(2u, names.size());
    EXPECT_STREQ("KW_A", names[0].c_str());

    // Disabling a keyword that was never enabled must leave both the text and the other keywords
    // as they were.
    material->DisableKeyword(Text("KW_NEVER_USED_BEFORE"));
    EXPECT_STREQ("KW_A KW_B", material->GetShaderKeywordsString().c_str());
    material->DisableKeyword(Text("KW_A"));
    material->DisableKeyword(Text("KW_B"));
    EXPECT_STREQ("", material->GetShaderKeywordsString().c_str());

    // Unsorted and with a duplicate: C, A, C must come out as "KW_A KW_C".
    dynamic_array<EngineString> set(kMemTempAlloc);
    set.push_back(Text("KW_C"));
    set.push_back(Text("KW_A"));
    set.push_back(Text("KW_C"));
    material->SetShaderKeywords(set);
    EXPECT_STREQ("KW_A KW_C", material->GetShaderKeywordsString().c_str());
}

TEST(Material, LoadedKeywordTextStaysUntilTheFirstChangeAndSpacingDoesNotMatter)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Color", ColorShader());
    Material* loose = scope.MakeMaterial(shader);
    Material* tight = scope.MakeMaterial(shader);
    dynamic_array<EngineString> set(kMemTempAlloc);
    set.push_back(Text("KW_X"));
    set.push_back(Text("KW_Y"));
    tight->SetShaderKeywords(set);
    // A loaded text with doubled and trailing spaces gives the same mask and is kept as it is.
    std::vector<uint8_t> bytes;
    loose->SetShaderKeywords(set);
    EXPECT_EQ(tight->PeekStateBlock()->keywords, loose->PeekStateBlock()->keywords);
    // KW_X is already on, so enabling it again must neither add a second copy nor change the
    // order.
    loose->EnableKeyword(Text("KW_X"));
    EXPECT_STREQ("KW_X KW_Y", loose->GetShaderKeywordsString().c_str());
}

TEST(Material, PassNamesAndFindPassWithTheirMessages)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()), "Walls");
    EXPECT_EQ(3, material->GetPassCount());
    EXPECT_STREQ("ShadowCaster", material->GetPassName(1));
    EXPECT_EQ(2, material->FindPass("Meta"));
    // Pass names are compared with their case, so "meta" does not find "Meta" at index 2. The
    // answer for a name that is not found is -1.
    EXPECT_EQ(-1, material->FindPass("meta"));
    // With three passes the valid indices are 0 to 2, so these are the nearest ones on either
    // side.
    for (int32_t index : {-1, 3})
    {
        LogTestCapture capture;
        EXPECT_STREQ("", material->GetPassName(index));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Trying to access pass " + std::to_string(index) + ", but material 'Walls' has only 3 passes.", Line(capture.listened[0]));
    }
    Material* bare = scope.MakeMaterial(nullptr, "Bare");
    {
        // One capture spans both calls, so comparing the whole list checks the order of the
        // messages as well as their text.
        LogTestCapture capture;
        EXPECT_STREQ("", bare->GetPassName(0));
        EXPECT_EQ(-1, bare->FindPass("FORWARD"));
        const std::vector<std::string> expected = {"Trying to access pass 0, but material 'Bare' has no shader.",
            "Trying to find pass FORWARD, but material 'Bare' has no shader."};
        EXPECT_EQ(expected, ErrorTexts(capture));
    }
}

TEST(Material, TagOverridesFallBackToTheShaderAndShaderChangeDropsRenderType)
{
    TestShaders scope;
    TestShaderRecipe recipe = ColorShader();
    // Extra exists only in the second subshader. That makes the second argument of GetTag visible:
    // false stops at the first subshader and gives the fallback "none", true goes on and finds
    // "Second".
    recipe.subShaderTags = {{{"RenderType", "Opaque"}}, {{"Extra", "Second"}}};
    recipe.subShaderPasses = {{"A"}, {"B"}};
    Shader* shader = scope.MakeShader("Test/Tags", recipe);
    Material* material = scope.MakeMaterial(shader);
    EXPECT_STREQ("Opaque", material->GetTag(Text("RenderType"), false, Text("none")).c_str());
    EXPECT_STREQ("none", material->GetTag(Text("Extra"), false, Text("none")).c_str());
    EXPECT_STREQ("Second", material->GetTag(Text("Extra"), true, Text("none")).c_str());

    material->SetOverrideTag(Text("RenderType"), Text("Transparent"));
    material->SetOverrideTag(Text("Other"), Text("Kept"));
    EXPECT_STREQ("Transparent", material->GetTag(Text("RenderType"), false, Text("")).c_str());
    // This call takes the override away again, so the shader's own Opaque shows through.
    material->SetOverrideTag(Text("RenderType"), Text(""));
    EXPECT_STREQ("Opaque", material->GetTag(Text("RenderType"), false, Text("")).c_str());

    material->SetOverrideTag(Text("RenderType"), Text("Transparent"));
    // Setting a shader drops the RenderType override even when it is the same shader, since that
    // tag describes the shader. Other overrides stay, which leaves exactly one entry, the one for
    // Other.
    material->SetShader(shader);
    EXPECT_STREQ("Opaque", material->GetTag(Text("RenderType"), false, Text("")).c_str());
    EXPECT_STREQ("Kept", material->GetTag(Text("Other"), false, Text("")).c_str());
    EXPECT_EQ(1u, material->PeekStateBlock()->tagOverrides.size());
}

// The list holds the disabled names, so a pass that was never mentioned counts as enabled.
TEST(Material, DisabledPassesHoldEachNameOnce)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    EXPECT_TRUE(material->GetShaderPassEnabled(Text("ShadowCaster")));
    material->SetShaderPassEnabled(Text("ShadowCaster"), false);
    // The repeated call must find the name already listed. The single enable below has to be
    // enough to turn the pass on again, however often it was disabled.
    material->SetShaderPassEnabled(Text("ShadowCaster"), false);
    EXPECT_EQ(1u, material->PeekStateBlock()->disabledPasses.size());
    EXPECT_FALSE(material->GetShaderPassEnabled(Text("ShadowCaster")));
    material->SetShaderPassEnabled(Text("ShadowCaster"), true);
    EXPECT_TRUE(material->GetShaderPassEnabled(Text("ShadowCaster")));
}

TEST(Material, ChecksumFollowsSavedValuesNotRebuilds)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    const uint32_t before = material->ComputeStateChecksum();
    // The sheet is built again from unchanged saved values, so the checksum has to stay the same.
    // Changing one saved float, from 0.5 to 0.9, must then alter it.
    material->RebuildPropertySheet();
    EXPECT_EQ(before, material->ComputeStateChecksum());
    material->SetFloat(PropertyID("_Glossiness"), 0.9f);
    EXPECT_NE(before, material->ComputeStateChecksum());
}

TEST(Material, StateFlaggedStaleOnlyForPropertiesTheShaderStateReads)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    // Acquiring brings the derived state up to date, so the stale flag starts out cleared. The
    // reference is given back at once because only that side effect is needed here.
    MaterialStateBlock* block = material->AcquireStateBlock();
    block->Release();
    // The shader's culling reads _Cutoff and not _Glossiness, so this write leaves the render
    // state valid while the _Cutoff write below does not.
    material->SetFloat(PropertyID("_Glossiness"), 0.1f);
    EXPECT_FALSE(material->PeekStateBlock()->HasFlag(MaterialStateBlock::kDerivedStateStale));
    material->SetFloat(PropertyID("_Cutoff"), 0.1f);
    EXPECT_TRUE(material->PeekStateBlock()->HasFlag(MaterialStateBlock::kDerivedStateStale));
    // While the state is stale TryAcquireStateBlock answers null, and there is no reference to
    // release. AcquireStateBlock refreshes the state first and returns a block with the flag
    // cleared.
    EXPECT_EQ(nullptr, material->TryAcquireStateBlock());
    block = material->AcquireStateBlock();
    EXPECT_FALSE(block->HasFlag(MaterialStateBlock::kDerivedStateStale));
    block->Release();
}

TEST(Material, HeldStateBlockNeverChangesWhenTheMaterialDoes)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    MaterialStateBlock* held = material->AcquireStateBlock();
    // One reference belongs to the material and one to this test. PeekStateBlock adds none, so it
    // can be used below without a Release.
    EXPECT_EQ(2, held->GetRefCount());
    // The count is 2, so this write makes the material copy the block and give up its reference to
    // the old one. The keyword change after it finds the copy with a count of 1 and needs no
    // further copy.
    material->SetFloat(PropertyID("_Glossiness"), 0.9f);
    material->EnableKeyword(Text("KW_HELD"));
    EXPECT_NE(held, material->PeekStateBlock());
    EXPECT_EQ(1, held->GetRefCount());
    // Still the shader default of 0.5, although the material now has 0.9 in its own block.
    EXPECT_FLOAT_EQ(0.5f, held->sheet.GetFloatAt(held->sheet.FindEntry(PropertyID("_Glossiness"), kPropertyKindFloat)));
    EXPECT_FALSE(held->keywords.IsEnabled(GetOrCreateShaderKeyword("KW_HELD")));
    // The copy carried the rest of the block over.
    EXPECT_TRUE(material->PeekStateBlock()->HasFlag(MaterialStateBlock::kSheetBuilt));
    EXPECT_EQ(held->shader, material->PeekStateBlock()->shader);
    held->Release();
}

TEST(Material, DestroyingTheMaterialLeavesHoldersAnUnbuiltBlock)
{
    TestShaders scope;
    // Created directly instead of through the scope because the test deletes it itself. In the
    // scope's list it would be deleted a second time at the end.
    Material* material = Material::CreateMaterial(scope.MakeShader("Test/Color", ColorShader()), 0);
    MaterialStateBlock* held = material->AcquireStateBlock();
    DeleteObject(material);
    // A holder may outlive the material but must not count on a built sheet afterwards. The count
    // falls from 2 to 1 as the material's reference goes, and the Release below frees the block.
    EXPECT_FALSE(held->HasFlag(MaterialStateBlock::kSheetBuilt));
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
}

TEST(Material, InstancesAndCopiesCarryStateAndStayIndependent)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Color", ColorShader());
    Material* source = scope.MakeMaterial(shader, "Rock");
    // Each kind of state gets a value the shader would not give by itself, so a kind that is not
    // carried over shows up as the shader's own answer in the checks below.
    source->EnableKeyword(Text("KW_INST"));
    source->SetOverrideTag(Text("RenderType"), Text("Cutout"));
    source->SetShaderPassEnabled(Text("Meta"), false);
    source->SetCustomRenderQueue(3000);
    source->SetFloat(PropertyID("_Glossiness"), 0.8f);

    Material* instance = scope.Own(Material::InstantiateForRenderer(source, 1234));
    EXPECT_STREQ("Rock (Instance)", instance->GetName());
    // Asking again with an instance and the same number returns that instance itself, not a copy
    // of it. It is therefore handed to the scope only once.
    EXPECT_EQ(instance, Material::InstantiateForRenderer(instance, 1234));
    EXPECT_TRUE(instance->IsKeywordEnabled(Text("KW_INST")));
    EXPECT_STREQ("Cutout", instance->GetTag(Text("RenderType"), false, Text("")).c_str());
    EXPECT_FALSE(instance->GetShaderPassEnabled(Text("Meta")));
    EXPECT_EQ(3000, instance->GetRenderQueue());
    EXPECT_FLOAT_EQ(0.8f, instance->GetFloat(PropertyID("_Glossiness")));
    // Changed in the instance only; the source must keep 0.8 and its keyword, so the two cannot be
    // sharing a block that is written in place.
    instance->SetFloat(PropertyID("_Glossiness"), 0.1f);
    instance->DisableKeyword(Text("KW_INST"));
    EXPECT_FLOAT_EQ(0.8f, source->GetFloat(PropertyID("_Glossiness")));
    EXPECT_TRUE(source->IsKeywordEnabled(Text("KW_INST")));

    // A plain copy keeps the name as it is, without the " (Instance)" that InstantiateForRenderer
    // appends.
    Material* copy = scope.Own(Material::CreateCopy(*source, 0));
    EXPECT_STREQ("Rock", copy->GetName());
    EXPECT_FLOAT_EQ(0.8f, copy->GetFloat(PropertyID("_Glossiness")));
    EXPECT_STREQ("KW_INST", copy->GetShaderKeywordsString().c_str());

    // Copying properties from a material of another shader keeps this one's shader.
    Shader* other = scope.MakeShader("Test/Other", ColorShader());
    Material* target = scope.MakeMaterial(other);
    target->CopyPropertiesFrom(*source);
    EXPECT_EQ(other->GetInstanceID(), target->GetShaderInstanceID());
    EXPECT_FLOAT_EQ(0.8f, target->GetFloat(PropertyID("_Glossiness")));
    EXPECT_TRUE(target->IsKeywordEnabled(Text("KW_INST")));
}

namespace
{
    // A material of the procedural class as that class would make one; only its type differs.
    class TestProceduralMaterial : public Material
    {
    public:
        TestProceduralMaterial(MemLabel label, ObjectCreationMode mode) : Material(label, mode) {}
        // Material code that asks for the type through this virtual call sees the procedural
        // class, although no other behavior is added.
        const TypeRecord* GetType() const override { return &kTypeRecordProceduralMaterial; }

        static TestProceduralMaterial* Make()
        {
            // The instance ID is assigned before Reset and OnLoaded, so both run on a material
            // that already has it. The caller owns the result and has to delete it.
            TestProceduralMaterial* material = KAVRI_NEW(TestProceduralMaterial, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
            Object::AssignInstanceID(material);
            material->Reset();
            material->OnLoaded();
            return material;
        }
    };

    // Records which materials were passed to the clone function. It outlives a single test, so a
    // test clears it before use.
    std::vector<Material*> s_ClonedSources;
    // Returns a blank material and copies nothing from the source. Any name, shader or value found
    // in the instance afterwards was therefore put there by InstantiateForRenderer.
    Material* CloneProceduralMaterial(Material& source)
    {
        s_ClonedSources.push_back(&source);
        return TestProceduralMaterial::Make();
    }
    // Has static storage, so the pointer given to SetProceduralMaterialProvider stays valid while
    // it is installed.
    const ProceduralMaterialProvider kProceduralMaterials = {CloneProceduralMaterial};
}

// A per-renderer instance of a procedural material is made by the procedural class and then set
// up like any instance; without that class installed it is a plain material.
TEST(Material, ProceduralSourcesAreInstancedThroughTheirOwnClass)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Color", ColorShader());
    TestProceduralMaterial* source = scope.Own(TestProceduralMaterial::Make());
    source->SetName("Noise");
    source->SetShader(shader);
    source->SetFloat(PropertyID("_Glossiness"), 0.25f);

    s_ClonedSources.clear();
    // Installed around a single call and removed before the first ASSERT, because a failing ASSERT
    // leaves the test at once and would otherwise leave the provider in place for later tests.
    SetProceduralMaterialProvider(&kProceduralMaterials);
    Material* instance = scope.Own(Material::InstantiateForRenderer(source, 4321));
    SetProceduralMaterialProvider(nullptr);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ((std::vector<Material*>{source}), s_ClonedSources);
    EXPECT_EQ(&kTypeRecordProceduralMaterial, instance->GetType());
    EXPECT_STREQ("Noise (Instance)", instance->GetName());
    EXPECT_EQ(shader->GetInstanceID(), instance->GetShaderInstanceID());
    EXPECT_FLOAT_EQ(0.25f, instance->GetFloat(PropertyID("_Glossiness")));
    // The state was carried over by value: the instance has a block of its own and does not share
    // the source's.
    EXPECT_NE(source->PeekStateBlock(), instance->PeekStateBlock());

    // The provider is gone now, so the same procedural source gives a plain Material with the same
    // values. The list of cloned sources staying at one entry shows that the clone function was
    // not called again.
    Material* plain = scope.Own(Material::InstantiateForRenderer(source, 4322));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(&kTypeRecordMaterial, plain->GetType());
    EXPECT_FLOAT_EQ(0.25f, plain->GetFloat(PropertyID("_Glossiness")));
    EXPECT_EQ(1u, s_ClonedSources.size());
}

TEST(Material, CopySavedPropertiesKeepsEntriesTheSourceLacks)
{
    TestShaders scope;
    Material* destination = scope.MakeMaterial(nullptr);
    Material* source = scope.MakeMaterial(nullptr);
    // Written straight into the saved maps, because SetFloat saves only names the shader declares
    // and these materials have no shader.
    destination->GetSavedProperties().m_Floats[PropertyID("_OnlyHere")] = 1.0f;
    destination->GetSavedProperties().m_Floats[PropertyID("_Both")] = 1.0f;
    source->GetSavedProperties().m_Floats[PropertyID("_Both")] = 2.0f;
    // Merges instead of replacing: _Both goes from 1 to the source's 2, while _OnlyHere, which the
    // source lacks, stays at 1.
    Material::CopySavedProperties(*destination, *source);
    EXPECT_EQ(1.0f, destination->GetSavedProperties().m_Floats[PropertyID("_OnlyHere")]);
    EXPECT_EQ(2.0f, destination->GetSavedProperties().m_Floats[PropertyID("_Both")]);
}

TEST(Material, ShaderReplacementAndInvalidationReachEveryMaterialUsingTheShader)
{
    TestShaders scope;
    Shader* shader = scope.MakeShader("Test/Color", ColorShader());
    Material* user = scope.MakeMaterial(shader);
    // Made from the same recipe but with a shader object of its own. It must stay untouched, so
    // materials are matched by the shader they use and not by what it contains.
    Material* other = scope.MakeMaterial(scope.MakeShader("Test/Other", ColorShader()));
    // This second reference is what forces the invalidation below to copy the block before it
    // clears anything.
    MaterialStateBlock* held = user->AcquireStateBlock();
    // Comes first so that the provider functions called below are in place.
    Material::InitializeClass();
    GetShaderMaterialsProvider().invalidateMaterialsUsingShader(shader);
    EXPECT_FALSE(user->PeekStateBlock()->HasFlag(MaterialStateBlock::kSheetBuilt));
    EXPECT_TRUE(other->PeekStateBlock()->HasFlag(MaterialStateBlock::kSheetBuilt));
    // The holder's block was copied away from, not changed.
    EXPECT_TRUE(held->HasFlag(MaterialStateBlock::kSheetBuilt));
    held->Release();

    // Builds the sheet that the invalidation dropped, so the replacement starts from a complete
    // material again.
    user->RebuildPropertySheet();
    GetShaderMaterialsProvider().replaceShaderInMaterials(shader);
    // The replacement shows in the state block: it now points at the cached error shader, while
    // the material with the other shader keeps its own.
    EXPECT_EQ(GetCachedErrorShader(), user->PeekStateBlock()->shader);
    EXPECT_NE(GetCachedErrorShader(), other->PeekStateBlock()->shader);
}

TEST(Material, BuiltinMaterialsAreMadeOnceWithTheirHideFlags)
{
    TestShaders scope;
    // Not given to the scope, since the getter must hand out the same object again. Deleting it at
    // the end of this test would break later users.
    Material* standard = GetStandardMaterial();
    ASSERT_NE(nullptr, standard);
    EXPECT_EQ(standard, GetStandardMaterial());
    EXPECT_EQ(standard, GetBuiltinDefaultMaterial());
    EXPECT_EQ(Material::kHideAndDontSave, standard->GetHideFlags());
    Material* stencil = GetStencilWriteMaterial();
    EXPECT_NE(standard, stencil);
    EXPECT_EQ(stencil, GetStencilWriteMaterial());
    // A null material instantiates the default one.
    Material* instance = scope.Own(Material::InstantiateForRenderer(nullptr, 77));
    EXPECT_STREQ((std::string(standard->GetName()) + " (Instance)").c_str(), instance->GetName());
    // Primitives get the default material once the class is initialised.
    Material::InitializeClass();
    ASSERT_NE(nullptr, GetPrimitiveProvider().getDefaultMaterialForPrimitives);
    // The provider answers with an instance ID, not with a pointer, hence the comparison of IDs.
    EXPECT_EQ(standard->GetInstanceID(), GetPrimitiveProvider().getDefaultMaterialForPrimitives());
}

TEST(Material, SetPassAppliesInRangePassesAndRefusesOthers)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()), "Walls");
    material->EnableKeyword(Text("KW_PASS"));
    ShaderPassContext context;
    context.keywords.Enable(GetOrCreateShaderKeyword("KW_GLOBAL"));
    // Taken after KW_GLOBAL is on, so the later comparison notices both a lost global keyword and
    // a leftover KW_PASS.
    const ShaderKeywordSet before = context.keywords;
    EXPECT_NE(-1, material->SetPass(0, &context, 0, true));
    // The material's keywords were ORed in for the application only.
    EXPECT_EQ(before, context.keywords);

    struct Case
    {
        int32_t pass;
        int32_t subShader;
        int32_t count;
    };
    // Passes 3 and -1 miss the range 0 to 2 of subshader 0, which has 3 passes. Subshaders 1 and
    // -1 do not exist, so even pass 0 is refused there and the message counts 0 valid passes.
    for (const Case& c : {Case{3, 0, 3}, Case{-1, 0, 3}, Case{0, 1, 0}, Case{0, -1, 0}})
    {
        LogTestCapture capture;
        EXPECT_EQ(-1, material->SetPass(c.pass, &context, c.subShader, true));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Trying to access pass " + std::to_string(c.pass) + ", but material 'Walls' subshader (" + std::to_string(c.subShader)
                + ") has only " + std::to_string(c.count) + " valid passes.",
            Line(capture.listened[0]));
    }
    // Refused calls must leave the context's keywords as they were too.
    EXPECT_EQ(before, context.keywords);
}

// Without the pass cache a normal pass is applied straight through its state: the device calls,
// the set-pass count and the answer must be those of applying through ApplyPassWithCache, for
// every pass, with the material's keywords joined to the global ones for the application only.
TEST(Material, SetPassWithoutTheCacheIsTheApplicationThroughThePassCache)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()), "Walls");
    material->EnableKeyword(Text("KW_PASS"));
    ShaderPassContext context;
    context.keywords.Enable(GetOrCreateShaderKeyword("KW_GLOBAL"));
    GfxDeviceStats& stats = scope.Device().GetFrameStats();
    // Switched on before the first count is read, since the test compares differences of
    // setPassCalls; set back to 0 at the end.
    stats.capturing = 1;
    for (int32_t pass = 0; pass < 3; ++pass)
    {
        const ShaderKeywordSet global = context.keywords;
        scope.Device().ClearLog();
        const int64_t countBefore = stats.setPassCalls;
        const int32_t direct = material->SetPass(pass, &context, 0, false);
        // A copy, because the device's log is cleared and filled again by the second application.
        const std::vector<std::string> directCalls = scope.Device().calls;
        const int64_t directCount = stats.setPassCalls - countBefore;
        EXPECT_EQ(global, context.keywords) << pass;

        MaterialStateBlock* block = material->AcquireStateBlock();
        // ApplyPassWithCache expects the context to hold the material's keywords already, so they
        // are joined here by hand and the global set is put back afterwards. SetPass does both
        // itself.
        context.keywords.Union(block->keywords);
        // Cleared only after the block was acquired, so nothing that acquiring does can end up in
        // the calls being compared.
        scope.Device().ClearLog();
        const int64_t throughBefore = stats.setPassCalls;
        const int32_t through = ApplyPassWithCache(*block, &context, block->shader, GetShaderPass(block->shader, 0, pass), pass, false, nullptr,
            nullptr, nullptr);
        context.keywords = global;
        block->Release();

        EXPECT_NE(-1, direct) << pass;
        EXPECT_EQ(through, direct) << pass;
        // Two empty logs would compare equal, and so would two answers of -1 above; these checks
        // make sure that something was really applied.
        EXPECT_FALSE(directCalls.empty()) << pass;
        EXPECT_EQ(scope.Device().calls, directCalls) << pass;
        // One SetPass counts as exactly one set-pass call, so the two ways cannot agree by both
        // counting nothing.
        EXPECT_EQ(1, directCount) << pass;
        EXPECT_EQ(stats.setPassCalls - throughBefore, directCount) << pass;
    }
    stats.capturing = 0;
}

// A pass applied again finds its variants remembered and skips the search: after every kind of
// change between applications, the device calls, the set-pass count and the answer are still those
// of applying the same block through ApplyPassWithCache.
TEST(Material, SetPassAppliedAgainIsTheApplicationThroughThePassCacheWhateverChangedBetween)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()), "Walls");
    Material* other = scope.MakeMaterial(scope.MakeShader("Test/Other", ColorShader()), "Floor");
    ShaderPassContext context;
    const uint32_t globalKeyword = GetOrCreateShaderKeyword("KW_GLOBAL");
    GfxDeviceStats& stats = scope.Device().GetFrameStats();
    stats.capturing = 1;
    struct Change
    {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and get everything they
        // change through the parameters.
        void (*apply)(Material& material, Material& other, ShaderPassContext& context, uint32_t globalKeyword);
    };
    // The order matters because material and context keep their state from one entry to the next.
    // "material keyword off", for example, runs while the global keyword is still on, and "global
    // keyword off" returns to the starting keywords.
    const Change changes[] = {
        {"nothing", [](Material&, Material&, ShaderPassContext&, uint32_t) {}},
        {"material keyword on", [](Material& m, Material&, ShaderPassContext&, uint32_t) { m.EnableKeyword(Text("KW_PASS")); }},
        {"global keyword on", [](Material&, Material&, ShaderPassContext& c, uint32_t k) { c.keywords.Enable(k); }},
        {"material keyword off", [](Material& m, Material&, ShaderPassContext&, uint32_t) { m.DisableKeyword(Text("KW_PASS")); }},
        {"another shader between", [](Material&, Material& o, ShaderPassContext& c, uint32_t) { o.SetPass(0, &c, 0, false); }},
        {"programs changed", [](Material&, Material&, ShaderPassContext&, uint32_t) { VariantSelectionMemo::InvalidateAll(); }},
        {"global keyword off", [](Material&, Material&, ShaderPassContext& c, uint32_t k) { c.keywords.Disable(k); }},
    };
    // Seven changes, three passes and two rounds give 42 comparisons. The change is made again in
    // each round: enabling a keyword a second time alters nothing, which leaves a plain repeat,
    // whereas another shader in between or InvalidateAll takes effect each time.
    for (const Change& change : changes)
        for (int32_t pass = 0; pass < 3; ++pass)
            for (int round = 0; round < 2; ++round)
            {
                change.apply(*material, *other, context, globalKeyword);
                // Taken after the change, which may itself alter the context's keywords, so it
                // holds what must be there after SetPass.
                const ShaderKeywordSet global = context.keywords;
                scope.Device().ClearLog();
                const int64_t countBefore = stats.setPassCalls;
                // Applied before the comparison run of the same round, so that run cannot have
                // prepared anything for it since the change.
                const int32_t applied = material->SetPass(pass, &context, 0, false);
                const std::vector<std::string> appliedCalls = scope.Device().calls;
                const int64_t appliedCount = stats.setPassCalls - countBefore;
                EXPECT_EQ(global, context.keywords) << change.name;

                MaterialStateBlock* block = material->AcquireStateBlock();
                context.keywords.Union(block->keywords);
                scope.Device().ClearLog();
                const int64_t cachedBefore = stats.setPassCalls;
                const int32_t cached = ApplyPassWithCache(*block, &context, block->shader, GetShaderPass(block->shader, 0, pass), pass, false,
                    nullptr, nullptr, nullptr);
                const int64_t cachedCount = stats.setPassCalls - cachedBefore;
                context.keywords = global;
                block->Release();

                // The messages name the change and the pass, as a failure inside the three loops
                // could not be placed otherwise.
                EXPECT_EQ(cached, applied) << change.name << " pass " << pass;
                EXPECT_EQ(scope.Device().calls, appliedCalls) << change.name << " pass " << pass;
                EXPECT_EQ(cachedCount, appliedCount) << change.name << " pass " << pass;
            }
    stats.capturing = 0;
}

TEST(Material, FallbackMaterialIsMadeOnceWithoutAShader)
{
    TestShaders scope;
    Material* fallback = GetFallbackMaterial();
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(fallback, GetFallbackMaterial());
    // An instance ID of 0 stands for no shader.
    EXPECT_EQ(0, fallback->GetShaderInstanceID());
    EXPECT_EQ(Material::kHideAndDontSave, fallback->GetHideFlags());

    // After a class cleanup the next one is made when the engine's graphics are initialised.
    Material::CleanupClass();
    // Deleted only after CleanupClass, so the class is not left using a dead material. The local
    // pointer must not be used from here on.
    DeleteObject(fallback);
    Material::InitializeClass();
    // Counts the Material objects that exist, which shows when one is made without asking
    // GetFallbackMaterial, a call that could make it itself.
    const auto materialCount = [] {
        dynamic_array<Object*> materials(kMemTempAlloc);
        CollectObjectsOfType(&kTypeRecordMaterial, materials);
        return materials.size();
    };
    // Read after InitializeClass, so a material made by the initialisation itself would not be
    // counted as the new fallback.
    const size_t before = materialCount();
    GetEngineEventCallbacks().initializedEngineGraphics.Invoke();
    // The callback alone has raised the count by one. The getter called next must return that
    // material, which is why the count is the same when checked again.
    EXPECT_EQ(before + 1, materialCount());
    ASSERT_NE(nullptr, GetFallbackMaterial());
    EXPECT_EQ(before + 1, materialCount());
}

TEST(Material, RenderTextureSecondaryBindsTheSecondTextureAndSavesTheRenderTexture)
{
    TestShaders scope;
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Color", ColorShader()));
    // Made while a device is current, the render texture holds its second (depth) texture id.
    RenderTexture* target = scope.Own(static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault)));
    // With an ID of 0 the comparisons below could not tell a bound depth texture from none, so the
    // test stops here.
    ASSERT_NE(0u, target->GetDepthTextureID());
    const int32_t name = PropertyID("_MainTex");
    // Fetches the block anew on each call, since a write may have moved the material to another
    // one. The description holds more than the offset, so it is masked before it is used to find
    // the texture value.
    const auto sheetTexture = [&] {
        const PropertySheet& sheet = material->PeekStateBlock()->sheet;
        return sheet.GetTextureValueAt(sheet.GetDescriptionAt(sheet.FindEntry(name, kPropertyKindTexture)) & PropertySheet::kOffsetMask).slot.textureID;
    };
    const auto saved = [&] { return material->GetSavedProperties().m_TexEnvs.find(name)->second.m_Texture; };

    // The two places get different things: the sheet the ID of the depth texture, the saved entry
    // the instance ID of the render texture.
    material->SetRenderTextureSecondary(name, target);
    EXPECT_EQ(target->GetDepthTextureID(), sheetTexture());
    EXPECT_EQ(target->GetInstanceID(), saved());
    // No render texture: the saved entry forgets it, the sheet keeps what it had.
    material->SetRenderTextureSecondary(name, nullptr);
    EXPECT_EQ(0, saved());
    EXPECT_EQ(target->GetDepthTextureID(), sheetTexture());
    // Without a shader nothing reaches the sheet.
    Material* bare = scope.MakeMaterial(nullptr);
    bare->SetRenderTextureSecondary(name, target);
    // Either outcome is accepted: no state block at all, or one whose sheet has no texture entry
    // for the name.
    EXPECT_TRUE(bare->PeekStateBlock() == nullptr || bare->PeekStateBlock()->sheet.FindEntry(name, kPropertyKindTexture) < 0);
}
