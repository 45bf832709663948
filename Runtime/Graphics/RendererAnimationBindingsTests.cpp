// The renderer animation bindings through the module they register with: the three registrations,
// material-slot and material-property paths, slot reads and writes held to the material count,
// property writes into the renderer's own sheet (colours flagged), the emission notification rule
// and the receive-shadows thresholds; nothing without a module.
#include "Runtime/Graphics/RendererAnimationBindings.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleInterfacesTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A function-local static holds the record because the callback installed in SetUp captures
// nothing and so cannot reach the fixture. It outlives a single test, which is why SetUp clears
// it. Each entry pairs the notified renderer with its four colour floats.
std::vector<std::pair<Renderer*, std::vector<float>>>& EmissionCalls()
{
    static std::vector<std::pair<Renderer*, std::vector<float>>> calls;
    return calls;
}

// Runs each test against bindings registered afresh with a recording module. The installed module,
// the registered bindings and the emission callback are all global state, so TearDown has to undo
// everything SetUp installs.
class RendererAnimationBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Drops leftovers before this test's module is installed, so that a withdrawal cannot land
        // in its registrations; the first test expects exactly three entries there.
        CleanupRendererAnimationBindings();
        SetAnimationModule(&module);
        // Has to follow SetAnimationModule, since without a module the initialisation registers
        // nothing and Binding() would dereference null.
        InitializeRendererAnimationBindings();
        EmissionCalls().clear();
        SetRendererEmissionChangedFunction([](Renderer& renderer, const float color[4]) {
            // The floats are copied, so the record does not depend on the pointer once the
            // callback has returned.
            EmissionCalls().push_back({&renderer, std::vector<float>(color, color + 4)});
        });
    }
    void TearDown() override
    {
        SetRendererEmissionChangedFunction(nullptr);
        // Runs while the module is still installed, so the withdrawal reaches it. The global
        // pointer is cleared afterwards, because the module is a member and dies with the fixture.
        CleanupRendererAnimationBindings();
        SetAnimationModule(nullptr);
    }
    // There is no null check: valid only while the bindings are registered, and only for one of
    // the three registered binding types.
    const IAnimationBinding& Binding(int type) { return *GetRendererAnimationBinding(type); }
    // A curve on the path bound as the module binds one; false when the binding refuses it.
    bool Bind(int type, const char* path, bool pptr, Object& target, BoundCurve& curve, GenericBinding* out = nullptr)
    {
        GenericBinding binding = {};
        // A refused path returns here, leaving both the curve and the optional output as the
        // caller passed them.
        if (!Binding(type).BindPath(binding, EngineString(path, kMemString), pptr))
            return false;
        // The caller gets the binding with the name hash in its attribute, while the curve below
        // ends up with the name's id; the path test compares the two.
        if (out != nullptr)
            *out = binding;
        curve = BoundCurve{};
        curve.bindType = uint32_t(type);
        // The curve's field takes a non-const pointer although the registered bindings are handed
        // out as const, hence the cast.
        curve.customBinding = const_cast<IAnimationBinding*>(&Binding(type));
        curve.targetObject = &target;
        // A null type counts as a refusal as well, so false can come from either the path or the
        // target.
        return Binding(type).GetBoundType(&target, binding, curve) != nullptr;
    }

    BindingRecordingAnimationModule module;
    SceneObjects objects;
};
} // namespace

TEST_F(RendererAnimationBindingsTest, ThreeBindingsAreRegisteredForEveryRenderer)
{
    ASSERT_EQ(3u, module.registrations.size());
    // The order matters: entry i of the recorded registrations is compared with entry i here.
    const int expected[3] = {kBindRendererFirst, kBindRendererSecond, kBindRendererShadows};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(&kTypeRecordRenderer, module.registrations[size_t(i)].type);
        EXPECT_EQ(expected[i], module.registrations[size_t(i)].bindingType);
        EXPECT_EQ(GetRendererAnimationBinding(expected[i]), module.registrations[size_t(i)].binding);
    }
    CleanupRendererAnimationBindings();
    EXPECT_EQ(nullptr, GetRendererAnimationBinding(kBindRendererFirst));
    // Withdrawal shows up as a further registration with a null binding, so the last record made
    // by the cleanup must carry null.
    EXPECT_EQ(nullptr, module.registrations.back().binding) << "withdrawn before being freed";
    SetAnimationModule(nullptr);
    InitializeRendererAnimationBindings();
    EXPECT_EQ(nullptr, GetRendererAnimationBinding(kBindRendererSecond)) << "no module, no binding";
}

TEST_F(RendererAnimationBindingsTest, MaterialSlotPathsAndSlotsHeldToTheMaterialCount)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "slots");
    // Two materials make slots 0 and 1 valid; index 5 used below lies beyond them.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(1, 4242);
    struct Case
    {
        const char* path;
        bool pptr;
        bool binds;
    };
    // Each refused case breaks one condition: a float curve instead of an object reference, a
    // negative index, a missing closing bracket, and a prefix that lacks the "s".
    for (const Case& c : {Case{"m_Materials.Array.data[1]", true, true}, Case{"m_Materials.Array.data[1]", false, false},
             Case{"m_Materials.Array.data[-1]", true, false}, Case{"m_Materials.Array.data[1", true, false}, Case{"m_Material.Array.data[1]", true, false}})
    {
        BoundCurve curve;
        EXPECT_EQ(c.binds, Bind(kBindRendererFirst, c.path, c.pptr, *renderer, curve)) << c.path << " " << c.pptr;
    }
    BoundCurve one, five;
    ASSERT_TRUE(Bind(kBindRendererFirst, "m_Materials.Array.data[1]", true, *renderer, one));
    // Binding slot 5 succeeds although the renderer has two materials. The path alone decides the
    // binding; the count is applied at each read and write, so it may change after binding.
    ASSERT_TRUE(Bind(kBindRendererFirst, "m_Materials.Array.data[5]", true, *renderer, five));
    const IAnimationBinding& binding = Binding(kBindRendererFirst);
    EXPECT_EQ(4242, binding.GetPPtrValue(one));
    binding.SetPPtrValue(one, 77);
    EXPECT_EQ(77, renderer->GetMaterial(1));
    EXPECT_EQ(0, binding.GetPPtrValue(five)) << "beyond the material count";
    // The write must be dropped and must not grow the material array to reach slot 5.
    binding.SetPPtrValue(five, 99);
    EXPECT_EQ(2, renderer->GetMaterialCount()) << "a write beyond the count changes nothing";
}

TEST_F(RendererAnimationBindingsTest, MaterialPropertyPathsBindTheirComponentAndKind)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "paths");
    struct Case
    {
        const char* path;
        bool pptr;
        bool binds;
        const char* name;
        uint32_t component, kind;
    };
    // The suffix letter gives both component and kind: r, g, b, a select a colour and x, y, z, w a
    // vector, each as 0 to 3, and no suffix means a plain float. The last four rows are refused
    // for a two-letter suffix, an unknown letter, a wrong prefix and an object-reference curve.
    const Case cases[] = {
        {"material._Color.r", false, true, "_Color", 0, kRendererMaterialColorComponent},
        {"material._MainTex_ST.z", false, true, "_MainTex_ST", 2, kRendererMaterialVectorComponent},
        {"material._Glossiness", false, true, "_Glossiness", 0, kRendererMaterialFloat},
        {"material._Color.a", false, true, "_Color", 3, kRendererMaterialColorComponent},
        {"material._Color.rg", false, false, "", 0, 0},
        {"material._Color.q", false, false, "", 0, 0},
        {"materials._Color.r", false, false, "", 0, 0},
        {"material._Color.r", true, false, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        BoundCurve curve;
        GenericBinding binding;
        const bool bound = Bind(kBindRendererSecond, c.path, c.pptr, *renderer, curve, &binding);
        ASSERT_EQ(c.binds, bound) << c.path;
        if (!bound)
            continue;
        // The top four bits are kind times four plus component: "_Color.a" gives 1 * 4 + 3 = 7,
        // "_MainTex_ST.z" gives 0 * 4 + 2 = 2 and "_Glossiness" gives 2 * 4 + 0 = 8. The hash
        // keeps only its low 28 bits.
        EXPECT_EQ(RendererMaterialAttribute(ComputePropertyNameHash(c.name), c.component, c.kind), binding.attribute) << c.path;
        // For this binding targetAddress carries the packed attribute word and not an address, so
        // it is only converted back to an integer and never dereferenced.
        const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(curve.targetAddress));
        EXPECT_EQ(uint32_t(PropertyNameToID(c.name)), word & kRendererMaterialNameMask) << "the bound word holds the name's id";
        // Swapping the hash for the id must leave component and kind in the top four bits as they
        // were.
        EXPECT_EQ(binding.attribute >> 28, word >> 28);
    }
}

TEST_F(RendererAnimationBindingsTest, WritesGoIntoTheRenderersOwnSheetAndReadBackFromIt)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "sheet");
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());
    BoundCurve red, glossiness, offset;
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._Color.r", false, *renderer, red));
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._Glossiness", false, *renderer, glossiness));
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._MainTex_ST.z", false, *renderer, offset));
    const IAnimationBinding& binding = Binding(kBindRendererSecond);
    EXPECT_EQ(0.0f, binding.GetFloatValue(red)) << "no sheet and no material: 0";
    binding.SetFloatValue(red, 0.25f);
    const PropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet) << "the write made the renderer's sheet";
    // A single colour component is stored inside a four-float vector entry, so the lookup uses the
    // vector kind and not the float kind.
    const int entry = sheet->FindEntry(PropertyNameToID("_Color"), kPropertyKindVector);
    ASSERT_GE(entry, 0);
    float color[4];
    sheet->GetVectorAt(entry, color);
    EXPECT_FLOAT_EQ(0.25f, color[0]);
    // Green was never written; the entry made for red must hold zero there.
    EXPECT_EQ(0.0f, color[1]);
    EXPECT_FLOAT_EQ(0.25f, binding.GetFloatValue(red));
    binding.SetFloatValue(glossiness, 0.75f);
    binding.SetFloatValue(offset, -2.0f);
    EXPECT_EQ(0.75f, binding.GetFloatValue(glossiness));
    EXPECT_EQ(-2.0f, binding.GetFloatValue(offset));
}

// Without a value in the renderer's sheet a read takes the first slot whose material has the
// property: empty slots, objects that are no material and materials without it are passed over.
// The materials are made at runtime (negative ids), so only the live map knows them.
TEST_F(RendererAnimationBindingsTest, ReadsWithoutASheetValueSearchTheSlotMaterials)
{
    TestRendererType(); // registered before the material classes assign the runtime type indices
    TestShaders shaders;
    TestShaderRecipe bare;
    // Only this shader has "_Other", so reading 9 below proves that slot 2 is searched and was
    // passed over for the other names only because it lacks them.
    bare.floats = {{"_Other", 9.0f}};
    TestShaderRecipe lit;
    lit.floats = {{"_Glossiness", 0.5f}};
    lit.vectors = {{"_Color", {0.1f, 0.2f, 0.3f, 0.4f}}, {"_MainTex_ST", {1.0f, 1.0f, 0.0f, 0.0f}}};
    Material* without = shaders.MakeMaterial(shaders.MakeShader("Test/Bare", bare), "without");
    Material* first = shaders.MakeMaterial(shaders.MakeShader("Test/Lit", lit), "first");
    Material* second = shaders.MakeMaterial(shaders.MakeShader("Test/Lit2", lit), "second");
    // The second material gets values unlike the first's, so a read that picked the wrong slot
    // would show.
    const float secondColor[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    second->SetVector(PropertyID("_Color"), secondColor);
    second->SetFloat(PropertyID("_Glossiness"), 0.25f);
    const float offset[4] = {1.0f, 1.0f, 3.5f, -1.5f};
    first->SetVector(PropertyID("_MainTex_ST"), offset);
    // Checks the setup: the search cases mean nothing unless slot 3 has the property and slot 2
    // lacks it.
    ASSERT_TRUE(first->HasProperty(PropertyID("_Glossiness")));
    ASSERT_FALSE(without->HasProperty(PropertyID("_Glossiness")));

    TestRenderer* renderer = MakeTestRenderer(objects, "slots");
    renderer->SetMaterialCount(5);
    renderer->SetMaterial(0, 0);
    // The renderer's own id resolves to a live object that is not a material, which the search has
    // to skip.
    renderer->SetMaterial(1, renderer->GetInstanceID());
    renderer->SetMaterial(2, without->GetInstanceID());
    renderer->SetMaterial(3, first->GetInstanceID());
    renderer->SetMaterial(4, second->GetInstanceID());

    const IAnimationBinding& binding = Binding(kBindRendererSecond);
    struct Case
    {
        const char* path;
        float value;
    };
    // "_Color.r" passes slots 0 to 2 and takes 0.1 from slot 3, not 0.9 from slot 4. A name that
    // no material has reads 0, both as a float and as a vector component.
    for (const Case& c : {Case{"material._Color.r", 0.1f}, Case{"material._Color.g", 0.2f}, Case{"material._Color.a", 0.4f},
             Case{"material._Glossiness", 0.5f}, Case{"material._MainTex_ST.z", 3.5f}, Case{"material._MainTex_ST.w", -1.5f},
             Case{"material._Other", 9.0f}, Case{"material._Missing", 0.0f}, Case{"material._Missing.x", 0.0f}})
    {
        BoundCurve curve;
        ASSERT_TRUE(Bind(kBindRendererSecond, c.path, false, *renderer, curve)) << c.path;
        EXPECT_FLOAT_EQ(c.value, binding.GetFloatValue(curve)) << c.path;
    }

    // The renderer's own value wins over every material; other names still come from the slots.
    BoundCurve green, glossiness;
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._Color.g", false, *renderer, green));
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._Glossiness", false, *renderer, glossiness));
    // The write puts only "_Color" into the renderer's sheet, so "_Glossiness" still comes from
    // slot 3.
    binding.SetFloatValue(green, 0.65f);
    EXPECT_FLOAT_EQ(0.65f, binding.GetFloatValue(green));
    EXPECT_FLOAT_EQ(0.5f, binding.GetFloatValue(glossiness));

    // With the first lit slot emptied the read falls through to the next material that has it.
    renderer->SetMaterial(3, 0);
    EXPECT_FLOAT_EQ(0.25f, binding.GetFloatValue(glossiness));
    // Slots 0 to 2 remain, and none of them has "_Glossiness"; slot 4, which gave 0.25 just
    // before, is now out of reach.
    renderer->SetMaterialCount(3);
    EXPECT_FLOAT_EQ(0.0f, binding.GetFloatValue(glossiness)) << "slots beyond the count are not searched";
}

TEST_F(RendererAnimationBindingsTest, OnlyTheBlueOfAnEmissionColourOnARealtimeLightmapNotifies)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "emission");
    BoundCurve red, blue;
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._EmissionColor.r", false, *renderer, red));
    ASSERT_TRUE(Bind(kBindRendererSecond, "material._EmissionColor.b", false, *renderer, blue));
    const IAnimationBinding& binding = Binding(kBindRendererSecond);
    // Index -1 leaves the renderer without a realtime lightmap, so even a blue write stays silent;
    // index 3 below supplies one.
    renderer->SetLightmapIndex(-1, 1);
    binding.SetFloatValue(blue, 0.5f);
    EXPECT_TRUE(EmissionCalls().empty()) << "no realtime lightmap";
    renderer->SetLightmapIndex(3, 1);
    binding.SetFloatValue(red, 0.25f);
    EXPECT_TRUE(EmissionCalls().empty()) << "red does not notify";
    binding.SetFloatValue(blue, 0.75f);
    // One call carries the whole colour: red 0.25 from the earlier silent write and blue 0.75 from
    // this one.
    ASSERT_EQ(1u, EmissionCalls().size());
    EXPECT_EQ(renderer, EmissionCalls()[0].first);
    EXPECT_FLOAT_EQ(0.25f, EmissionCalls()[0].second[0]);
    EXPECT_FLOAT_EQ(0.75f, EmissionCalls()[0].second[2]);
}

TEST_F(RendererAnimationBindingsTest, ReceiveShadowsSwitchesBeyondAThousandth)
{
    TestRenderer* renderer = MakeTestRenderer(objects, "shadows");
    GenericBinding generic = {};
    const IAnimationBinding& table = Binding(kBindRendererShadows);
    ASSERT_TRUE(table.BindPath(generic, EngineString("m_ReceiveShadows", kMemString), false));
    BoundCurve curve = {};
    curve.targetObject = renderer;
    table.GetBoundType(renderer, generic, curve);
    struct Case
    {
        float value;
        bool on;
    };
    // Only the distance from zero counts, so -0.5 switches on while -0.0005 does not. On and off
    // alternate, so each write after the first has to change the state to pass.
    for (const Case& c : {Case{0.0005f, false}, Case{1.0f, true}, Case{-0.0005f, false}, Case{-0.5f, true}, Case{0.0f, false}})
    {
        table.SetFloatValue(curve, c.value);
        EXPECT_EQ(c.on, renderer->GetReceiveShadows()) << c.value;
        // The read gives the switch and not the written number: after writing -0.5 it returns 1.
        EXPECT_EQ(c.on ? 1.0f : 0.0f, table.GetFloatValue(curve));
    }
}
