// Built-in component requirements turned into per-class sets over the registered class tree.
#include "Runtime/Objects/ComponentRequirements.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

namespace
{
    struct RequirementFixture
    {
        TypeRegistry registry;
        ComponentRequirementSets sets;
        RequirementFixture()
        {
            TypeRegistrationDesc desc = {};
            desc.init.className = "Object";
            desc.init.persistentTypeID = 0;
            desc.init.isAbstract = 1;
            desc.type = &kTypeRecordObject;
            registry.Register(desc);
            RegisterCoreClasses(registry);
            registry.AssignRuntimeTypeIndices();
            sets.Build(registry, GetBuiltinComponentRequirements());
        }
    };
}

TEST(ComponentRequirements, DerivedClassGetsItsBaseRequirements)
{
    RequirementFixture fixture;
    EXPECT_TRUE(fixture.sets.Requires(&kTypeRecordHingeJoint, &kTypeRecordRigidbody));
    EXPECT_TRUE(fixture.sets.Requires(&kTypeRecordConfigurableJoint, &kTypeRecordRigidbody));
    EXPECT_FALSE(fixture.sets.Requires(&kTypeRecordHingeJoint, &kTypeRecordTransform));
}

TEST(ComponentRequirements, TextMeshNeedsExactlyTransformAndMeshRenderer)
{
    RequirementFixture fixture;
    const dynamic_array<const TypeRecord*>* set = fixture.sets.GetRequirements(&kTypeRecordTextMesh);
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(2u, set->size());
    EXPECT_EQ(&kTypeRecordMeshRenderer, (*set)[0]);
    EXPECT_EQ(&kTypeRecordTransform, (*set)[1]);
}

TEST(ComponentRequirements, TableRulesHoldForTheirClasses)
{
    RequirementFixture fixture;
    struct Case
    {
        const TypeRecord* component;
        const TypeRecord* required;
    };
    const Case kCases[] = {
        {&kTypeRecordCanvas, &kTypeRecordRectTransform}, {&kTypeRecordFlareLayer, &kTypeRecordCamera},
        {&kTypeRecordCloth, &kTypeRecordSkinnedMeshRenderer}, {&kTypeRecordCloth, &kTypeRecordTransform},
        {&kTypeRecordAudioEchoFilter, &kTypeRecordAudioBehaviour}, {&kTypeRecordWheelJoint2D, &kTypeRecordRigidbody2D},
        {&kTypeRecordTilemapCollider2D, &kTypeRecordTilemap}, {&kTypeRecordVideoPlayer, &kTypeRecordTransform},
        {&kTypeRecordSpriteMask, &kTypeRecordTransform}, {&kTypeRecordTrailRenderer, &kTypeRecordTransform},
    };
    for (const Case& entry : kCases)
        EXPECT_TRUE(fixture.sets.Requires(entry.component, entry.required)) << entry.component->className << " needs " << entry.required->className;
    EXPECT_FALSE(fixture.sets.Requires(&kTypeRecordTransform, &kTypeRecordTransform));
}

TEST(ComponentRequirements, PairsWithUnregisteredClassesAreSkipped)
{
    RequirementFixture fixture;
    ComponentRequirementTable table = GetBuiltinComponentRequirements();
    size_t skipped = 0;
    for (size_t i = 0; i < table.count; ++i)
        skipped += table.entries[i].component->HasValidRuntimeTypeIndex() ? 0 : 1;
    EXPECT_EQ(6u, skipped);
    EXPECT_EQ(nullptr, fixture.sets.GetRequirements(table.entries[table.count - 1].component));
}

TEST(ComponentRequirements, ProcessTablesAreFilledOnlyWhenBuiltAfterNumbering)
{
    EXPECT_EQ(nullptr, GetComponentRequirementSets().GetRequirements(&kTypeRecordObject));
    RegisterCoreClasses();
    GetTypeRegistry()->AssignRuntimeTypeIndices();
    BuildComponentRequirementTables();
    EXPECT_TRUE(GetComponentRequirementSets().Requires(&kTypeRecordCanvas, &kTypeRecordRectTransform));
    EXPECT_TRUE(GetComponentRequirementSets().Requires(&kTypeRecordSpringJoint, &kTypeRecordRigidbody));
}
