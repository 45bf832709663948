// The built-in component rules turned into per-class tables over the registered class tree.
#include "Runtime/Objects/ComponentRequirements.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
    // Owns a private registry and tables built over it, so the lookup tests don't depend on the
    // process's tables. The type records themselves are global and carry the runtime indices, so
    // constructing a fixture renumbers them for everyone.
    struct RequirementFixture
    {
        TypeRegistry registry;
        ComponentRequirementTables tables{kMemResource};
        RequirementFixture()
        {
            TypeRegistrationDesc desc = {};
            desc.init.className = "Object";
            desc.init.persistentTypeID = 0;
            desc.init.isAbstract = 1;
            desc.type = &kTypeRecordObject;
            registry.Register(desc);
            RegisterCoreClasses(registry);
            // Numbering has to precede Build, because the class sets are kept sorted by runtime
            // type index.
            registry.AssignRuntimeTypeIndices();
            tables.Build(registry, GetBuiltinComponentRequirements());
        }
        // The records are shared with the process's registry: give them its numbering back.
        ~RequirementFixture()
        {
            // A count of zero means the process's registry was never numbered, so there is no
            // numbering to give back.
            if (GetTypeRegistry()->GetRuntimeTypeCount() != 0)
                GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
    };

    // Sorting by name makes the expected sets independent of the runtime numbering.
    std::set<std::string> NamesOf(const ComponentClassSet& set)
    {
        std::set<std::string> names;
        for (const TypeRecord* type : set)
            names.insert(type->className);
        return names;
    }

    // The process's registry numbered and the process's tables rebuilt from scratch.
    void FreshProcessTables()
    {
        // Component stands in for all core classes here: if its ID is already known, an earlier
        // caller registered them and they must not be registered again.
        if (GetTypeRegistry()->FindTypeByPersistentID(kTypeRecordComponent.persistentTypeID) == nullptr)
            RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
        // Tables built earlier may be sorted by indices that have since changed. Dropping them and
        // starting empty makes the next lookup build against the numbering just assigned.
        CleanupComponentRequirementTables();
        InitComponentRequirementTables();
    }
}

// Whole sets are compared, so a surplus class fails as well as a missing one. Only direct
// requirements count: HingeJoint yields Rigidbody alone, although Rigidbody in turn needs
// Transform. Classes such as LODGroup must give an empty set.
TEST(ComponentRequirements, RequirementSetsHoldExactlyTheListedClasses)
{
    RequirementFixture fixture;
    struct Case
    {
        const TypeRecord* type;
        std::set<std::string> required;
    };
    const Case kCases[] = {
        {&kTypeRecordMeshRenderer, {"Transform"}},
        {&kTypeRecordTextMesh, {"Transform", "MeshRenderer"}},
        {&kTypeRecordHingeJoint, {"Rigidbody"}},
        {&kTypeRecordConfigurableJoint, {"Rigidbody"}},
        {&kTypeRecordCanvas, {"RectTransform"}},
        {&kTypeRecordCloth, {"Transform", "SkinnedMeshRenderer"}},
        {&kTypeRecordAudioEchoFilter, {"AudioBehaviour"}},
        {&kTypeRecordWheelJoint2D, {"Transform", "Rigidbody2D"}},
        {&kTypeRecordTilemapCollider2D, {"Transform", "Tilemap"}},
        {&kTypeRecordFlareLayer, {"Camera"}},
        {&kTypeRecordConstantForce2D, {"Rigidbody2D"}},
        {&kTypeRecordTransform, {}},
        {&kTypeRecordLODGroup, {}},
    };
    for (const Case& entry : kCases)
        EXPECT_EQ(entry.required, NamesOf(fixture.tables.GetRequired(entry.type))) << entry.type->className;
}

TEST(ComponentRequirements, RequirementSetIsOrderedByRuntimeTypeIndex)
{
    RequirementFixture fixture;
    const ComponentClassSet& set = fixture.tables.GetRequired(&kTypeRecordTextMesh);
    // An assertion that ends the test, since the next line indexes both elements.
    ASSERT_EQ(2u, set.size());
    // Bisection relies on this order; the strict comparison also rules out the same class stored
    // twice.
    EXPECT_LT(set[0]->runtimeTypeIndex, set[1]->runtimeTypeIndex);
    EXPECT_TRUE(ComponentClassSetContains(set, &kTypeRecordMeshRenderer));
    EXPECT_FALSE(ComponentClassSetContains(set, &kTypeRecordMeshFilter));
}

// A conflict spreads to classes derived from the first class, while the second is stored as named:
// BoxCollider lists Collider2D, not BoxCollider2D. Nothing is mirrored either: Effector2D lists
// Rigidbody, but Rigidbody does not list Effector2D. Pairs that exclude each other both ways, such
// as MeshFilter and TextMesh, need an entry for each direction.
TEST(ComponentRequirements, ConflictSetsSpreadOverDerivedClassesInOneDirection)
{
    RequirementFixture fixture;
    struct Case
    {
        const TypeRecord* type;
        std::set<std::string> conflicting;
    };
    const Case kCases[] = {
        {&kTypeRecordAreaEffector2D, {"Effector2D", "Rigidbody", "Collider"}},
        {&kTypeRecordEffector2D, {"Effector2D", "Rigidbody", "Collider"}},
        {&kTypeRecordConstantForce2D, {"Rigidbody", "Collider", "Joint"}},
        {&kTypeRecordRigidbody2D, {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
        {&kTypeRecordBoxCollider2D, {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
        {&kTypeRecordHingeJoint2D, {"Rigidbody", "Collider", "Joint", "ConstantForce"}},
        {&kTypeRecordRigidbody, {"Rigidbody2D", "Collider2D", "Joint2D"}},
        {&kTypeRecordBoxCollider, {"Rigidbody2D", "Collider2D", "Joint2D"}},
        {&kTypeRecordMeshFilter, {"TextMesh", "SpriteRenderer", "TilemapRenderer"}},
        {&kTypeRecordTextMesh, {"MeshFilter"}},
        {&kTypeRecordMeshRenderer, {"SpriteRenderer", "TilemapRenderer"}},
        {&kTypeRecordSpriteRenderer, {"MeshFilter", "MeshRenderer", "TilemapRenderer"}},
        {&kTypeRecordTilemapRenderer, {"MeshFilter", "MeshRenderer", "SpriteRenderer"}},
        {&kTypeRecordLight, {}},
    };
    for (const Case& entry : kCases)
        EXPECT_EQ(entry.conflicting, NamesOf(fixture.tables.GetConflicting(entry.type))) << entry.type->className;
}

// Permission isn't passed between base and derived classes: HingeJoint is allowed while Joint is
// not, and BoxCollider while Collider is not.
TEST(ComponentRequirements, MultipleInstancesOnlyForListedClassesExactly)
{
    RequirementFixture fixture;
    struct Case
    {
        const TypeRecord* type;
        bool allowed;
    };
    const Case kCases[] = {
        {&kTypeRecordBoxCollider, true}, {&kTypeRecordMonoBehaviour, true}, {&kTypeRecordAudioSource, true},
        {&kTypeRecordHingeJoint, true}, {&kTypeRecordCapsuleCollider2D, true}, {&kTypeRecordSkybox, true},
        {&kTypeRecordCollider, false}, {&kTypeRecordAudioReverbZone, false}, {&kTypeRecordRigidbody, false},
        {&kTypeRecordTransform, false}, {&kTypeRecordJoint, false}, {&kTypeRecordLODGroup, false},
    };
    for (const Case& entry : kCases)
        EXPECT_EQ(entry.allowed, fixture.tables.AllowsMultiple(entry.type)) << entry.type->className;
}

TEST(ComponentRequirements, RowsWithUnregisteredClassesAreSkipped)
{
    // The fixture must exist before the rows are counted, because its numbering decides which
    // records have a valid index.
    RequirementFixture fixture;
    ComponentRequirementTable table = GetBuiltinComponentRequirements();
    size_t skipped = 0;
    // Counts rows, not classes, and looks only at the component side; a row whose required class
    // alone is unregistered adds nothing.
    for (size_t i = 0; i < table.count; ++i)
        skipped += table.entries[i].component->HasValidRuntimeTypeIndex() ? 0 : 1;
    EXPECT_EQ(6u, skipped);
    // Depends on the order of the static table: the last row must name a component whose set stays
    // empty, so appending a row for registered classes breaks this check.
    EXPECT_TRUE(fixture.tables.GetRequired(table.entries[table.count - 1].component).empty());
    EXPECT_FALSE(fixture.tables.GetRequired(&kTypeRecordRigidbody).size() > 1);
}

TEST(ComponentRequirements, ConflictWithUnregisteredClassIsIgnored)
{
    RequirementFixture fixture;
    TypeRecord unregistered;
    // Light has no built-in conflicts, so anything wrongly added would show up in its set. Both
    // argument positions are tried.
    fixture.tables.AddComponentConflict(fixture.registry, &kTypeRecordLight, &unregistered);
    fixture.tables.AddComponentConflict(fixture.registry, &unregistered, &kTypeRecordLight);
    EXPECT_TRUE(fixture.tables.GetConflicting(&kTypeRecordLight).empty());
    EXPECT_TRUE(fixture.tables.GetConflicting(&unregistered).empty());
}

TEST(ComponentRequirements, CollectRecursiveYieldsClassAndEverythingItNeeds)
{
    RequirementFixture fixture;
    ComponentClassSet set(kMemTempAlloc);
    fixture.tables.CollectRequiredRecursive(&kTypeRecordTextMesh, set);
    EXPECT_EQ((std::set<std::string>{"TextMesh", "Transform", "MeshRenderer"}), NamesOf(set));
    // Collection adds to the caller's set and stops at classes already in it, so leftovers from
    // the first call would distort the second.
    set.clear();
    fixture.tables.CollectRequiredRecursive(&kTypeRecordFlareLayer, set);
    // FlareLayer requires only Camera directly; Transform arrives through Camera.
    EXPECT_EQ((std::set<std::string>{"FlareLayer", "Camera", "Transform"}), NamesOf(set));
}

TEST(ComponentRequirements, CollectRecursiveEndsOnMutualRequirements)
{
    RequirementFixture fixture;
    const ComponentRequirement rows[] = {
        {&kTypeRecordLight, &kTypeRecordCamera},
        {&kTypeRecordCamera, &kTypeRecordLight},
        {&kTypeRecordHalo, &kTypeRecordHalo},
    };
    // Build replaces the earlier contents: Camera's built-in need for Transform is gone from the
    // result below.
    fixture.tables.Build(fixture.registry, ComponentRequirementTable{rows, 3});
    ComponentClassSet set(kMemTempAlloc);
    // Light goes in first, then Camera; Camera asks for Light again, which is already present, so
    // the recursion ends. Halo, requiring itself, stops one step in.
    fixture.tables.CollectRequiredRecursive(&kTypeRecordLight, set);
    EXPECT_EQ((std::set<std::string>{"Light", "Camera"}), NamesOf(set));
    set.clear();
    fixture.tables.CollectRequiredRecursive(&kTypeRecordHalo, set);
    EXPECT_EQ((std::set<std::string>{"Halo"}), NamesOf(set));
}

TEST(ComponentRequirements, ProcessTablesAreBuiltByTheFirstLookup)
{
    FreshProcessTables();
    EXPECT_TRUE(ComponentClassSetContains(FindRequiredComponents(&kTypeRecordCanvas), &kTypeRecordRectTransform));
    EXPECT_TRUE(ComponentClassSetContains(FindRequiredComponents(&kTypeRecordSpringJoint), &kTypeRecordRigidbody));
    EXPECT_TRUE(ComponentClassSetContains(FindConflictingComponents(&kTypeRecordPointEffector2D), &kTypeRecordEffector2D));
    EXPECT_TRUE(AllowsMultipleInstances(&kTypeRecordSphereCollider));
    ComponentClassSet set(kMemTempAlloc);
    CollectRequiredComponentsRecursive(&kTypeRecordHingeJoint, set);
    // Two levels deep: HingeJoint needs Rigidbody, which needs Transform.
    EXPECT_EQ((std::set<std::string>{"HingeJoint", "Rigidbody", "Transform"}), NamesOf(set));
}

TEST(ComponentRequirements, LookupBeforeTheInitialiserCreatesTheTables)
{
    FreshProcessTables();
    // Cleanup without a following init leaves no tables at all, so the next lookup has to create
    // them as well as fill them.
    CleanupComponentRequirementTables();
    EXPECT_TRUE(ComponentClassSetContains(FindRequiredComponents(&kTypeRecordTextMesh), &kTypeRecordMeshRenderer));
    // A null class is a valid question: it gets false here and an empty set below.
    EXPECT_FALSE(AllowsMultipleInstances(nullptr));
    EXPECT_TRUE(FindConflictingComponents(nullptr).empty());
}
