// The engine class table registered as the player does: class tree numbering and type questions.
#include "Runtime/Objects/EngineClassRecords.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

namespace
{
    struct EngineRegistry
    {
        TypeRegistry registry;
        EngineRegistry()
        {
            TypeRegistrationDesc desc = {};
            desc.init = kTypeRecordObject;
            desc.init.runtimeTypeIndex = kInvalidRuntimeTypeIndex;
            desc.init.className = "Object";
            desc.init.persistentTypeID = 0;
            desc.init.isAbstract = 1;
            desc.type = &kTypeRecordObject;
            registry.Register(desc);
            RegisterCoreClasses(registry);
            registry.AssignRuntimeTypeIndices();
        }
        // The records are process-wide: numbering them for this registry changed the numbers the
        // process's registry gave them, so give those back for the tests that run after.
        ~EngineRegistry()
        {
            if (TypeRegistry* process = GetTypeRegistry())
                process->AssignRuntimeTypeIndices();
        }
    };
}

TEST(EngineClassRecords, RegisteredTreeHasDocumentedNumbering)
{
    EngineRegistry engine;
    EXPECT_EQ(216u, engine.registry.GetRuntimeTypeCount());
    EXPECT_EQ(0u, kTypeRecordObject.runtimeTypeIndex);
    EXPECT_EQ(204u, kTypeRecordObject.descendantCount);
    EXPECT_EQ(114u, kTypeRecordTransform.runtimeTypeIndex);
    EXPECT_EQ(172u, kTypeRecordGameManager.runtimeTypeIndex);
    EXPECT_EQ(31u, kTypeRecordGameManager.descendantCount);
    EXPECT_EQ(203u, kTypeRecordRenderPassAttachment.runtimeTypeIndex);
}

TEST(EngineClassRecords, TypeQuestionsNeedNoCompilerTypeInformation)
{
    EngineRegistry engine;
    struct Case
    {
        const TypeRecord* type;
        const TypeRecord* base;
        bool derived;
    };
    const Case kCases[] = {
        {&kTypeRecordRectTransform, &kTypeRecordTransform, true},
        {&kTypeRecordTransform, &kTypeRecordTransform, true},
        {&kTypeRecordTransform, &kTypeRecordRectTransform, false},
        {&kTypeRecordHingeJoint, &kTypeRecordJoint, true},
        {&kTypeRecordCubemap, &kTypeRecordTexture, true},
        {&kTypeRecordCamera, &kTypeRecordRenderer, false},
        {&kTypeRecordFixedJoint2D, &kTypeRecordBehaviour, true},
        {&kTypeRecordInt, &kTypeRecordObject, false},
    };
    for (const Case& entry : kCases)
        EXPECT_EQ(entry.derived, entry.type->IsDerivedFrom(entry.base)) << entry.type->className << " / " << entry.base->className;
}

TEST(EngineClassRecords, AbstractManagerBasesHaveFactoriesThatProduceNothing)
{
    EngineRegistry engine;
    const TypeRecord* kNullFactories[] = {&kTypeRecordBehaviour, &kTypeRecordEditorExtension, &kTypeRecordGameManager,
        &kTypeRecordGlobalGameManager, &kTypeRecordLevelGameManager, &kTypeRecordGUIElement, &kTypeRecordNamedObject, &kTypeRecordRenderer};
    for (const TypeRecord* type : kNullFactories)
    {
        ASSERT_NE(nullptr, type->factory) << type->className;
        EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordObject, type, 0, kMemBaseObject, kCreateObjectDefault)) << type->className;
        EXPECT_TRUE(type->isAbstract) << type->className;
    }
    EXPECT_EQ(nullptr, kTypeRecordCollider.factory);
}

TEST(EngineClassRecords, ReferenceScanExclusionIsPerClass)
{
    EngineRegistry engine;
    const TypeAttributeQuery& query = GetExcludeFromReferenceScanQuery();
    EXPECT_TRUE(query.Contains(kTypeRecordTexture2D.runtimeTypeIndex));
    EXPECT_TRUE(query.Contains(kTypeRecordMonoScript.runtimeTypeIndex));
    EXPECT_FALSE(query.Contains(kTypeRecordMovieTexture.runtimeTypeIndex));
    EXPECT_FALSE(query.Contains(kTypeRecordTextAsset.runtimeTypeIndex));
}

TEST(EngineClassRecords, ValueTypesAreRegisteredWithSizeZero)
{
    EngineRegistry engine;
    EXPECT_EQ(&kTypeRecordVoid, engine.registry.FindTypeByName("void"));
    EXPECT_EQ(&kTypeRecordRootMotionData, engine.registry.FindTypeByPersistentID(100006));
    EXPECT_EQ(0, kTypeRecordVector3f.size);
    EXPECT_EQ(nullptr, kTypeRecordVector3f.base);
}
